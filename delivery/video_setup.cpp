// How the open file's video packets become pictures: copied, decoded by the
// host's video decoder, or given to an installed decompressor.
#include <new>

#include "component/ogm_file3.h"
#include "platform/safearray.h"

namespace component {

using platform::MakeFourCC;

namespace {

// One pairing of a stream's four-character code with the host decoder's codec id. Several codes
// may share an id, but a code should appear once, because the lookup stops at the first match.
struct CodecRow {
  uint32_t fourCC;
  int32_t id;
};

constexpr CodecRow kHostCodecs[] = {
    {MakeFourCC('X', 'V', 'I', 'D'), 1},   {MakeFourCC('D', 'I', 'V', 'X'), 1},
    {MakeFourCC('3', 'I', 'V', 'X'), 1},   {MakeFourCC('3', 'I', 'V', '2'), 1},
    {MakeFourCC('M', 'P', '4', 'V'), 1},   {MakeFourCC('M', 'P', 'G', '1'), 21},
    {MakeFourCC('M', 'P', 'G', '2'), 21},  {MakeFourCC('H', '2', '6', '3'), 256},
    {MakeFourCC('H', '2', '6', '4'), 257}, {MakeFourCC('X', '2', '6', '4'), 257},
    {MakeFourCC('S', 'V', 'Q', '1'), 258}, {MakeFourCC('S', 'V', 'Q', '3'), 259},
    {MakeFourCC('D', 'V', 'S', 'D'), 260}, {MakeFourCC('d', 'v', 's', 'd'), 260},
    {MakeFourCC('M', 'J', 'P', 'G'), 261}, {MakeFourCC('D', 'X', '5', '0'), 262},
    {MakeFourCC('M', 'P', 'G', '4'), 263}, {MakeFourCC('M', 'P', '4', '2'), 264},
    {MakeFourCC('D', 'I', 'V', '3'), 265}, {MakeFourCC('M', 'P', '4', '3'), 265},
    {MakeFourCC('C', 'V', 'I', 'D'), 266}, {MakeFourCC('c', 'v', 'i', 'd'), 266},
    {MakeFourCC('I', 'V', '3', '2'), 268}, {MakeFourCC('I', '2', '6', '3'), 269},
    {MakeFourCC('F', 'L', 'V', '1'), 270}, {MakeFourCC('H', 'F', 'Y', 'U'), 275},
    {MakeFourCC('C', 'Y', 'U', 'V'), 282}, {MakeFourCC('c', 'y', 'u', 'v'), 282},
    {MakeFourCC('H', '2', '6', '1'), 283}, {MakeFourCC('A', 'S', 'V', '1'), 284},
    {MakeFourCC('A', 'S', 'V', '2'), 285}, {MakeFourCC('Q', '1', '.', '1'), 286},
    {MakeFourCC('V', 'P', '6', 'F'), 300}, {MakeFourCC('V', 'P', '6', '0'), 301},
    {MakeFourCC('V', 'P', '6', '1'), 301}, {MakeFourCC('W', 'M', 'V', '3'), 305},
    {MakeFourCC('T', 'H', 'E', 'O'), 306},
};

constexpr uint32_t kIYUV = MakeFourCC('I', 'Y', 'U', 'V');

}  // namespace

// Scans the table from the top. The result 0 means "no host codec", so no row may carry 0 as its
// id.
int32_t HostCodecId(uint32_t fourCC) {
  for (const CodecRow& row : kHostCodecs) {
    if (row.fourCC == fourCC) return row.id;
  }
  return 0;
}

int32_t COGMFile3::SetupVideoDecoder() {
  if (!ogm) return kErrorNone;
  try {
    int32_t state = 0;
    videoDecoderCtl->GetState(&state);
    if (state == 2) videoDecoderCtl->Stop();
  } catch (...) {
    // A decoder that faults here is set up all the same.
  }

  const uint32_t fourCC = videoInputFormat.biCompression;
  if (fourCC == 0) {
    switch (catalogue.VideoBitCount()) {
      case 16: videoFormatCtl->SetColorFormat(0x800); break;
      case 24: videoFormatCtl->SetColorFormat(0x200); break;
      case 32: videoFormatCtl->SetColorFormat(0x40); break;
      default: break;
    }
    rawVideo = 1;
    return kErrorNone;
  }
  if (fourCC == kIYUV) {
    rawVideo = 1;
    return kErrorNone;
  }

  const int32_t id = HostCodecId(fourCC);
  picturesReorder = CodecReorders(id);
  if (id == 0) {
    videoFormatCtl->SetColorFormat(static_cast<int32_t>(0x80000200u));
    decompressor = OpenDecompressor();
    if (decompressor == nullptr) return kErrorVideoFormat;
    if (CreateStaging(static_cast<int32_t>(videoInputFormat.biSizeImage)) == nullptr) {
      platform::ICClose(decompressor);
      decompressor = nullptr;
      return kErrorMemory;
    }
    return kErrorNone;
  }

  try {
    if (id == 306) {
      platform::SAFEARRAY* headers = nullptr;
      const int32_t total = ogm->GetTheoraHeaders(&headers);
      if (total > 0) {
        ComPtr<host::TheoraVideoFormat> theora =
            CreateHostObject<host::TheoraVideoFormat>(host::CLSID_TheoraVideoFormat, host::IID_TheoraVideoFormat);
        if (theora) {
          theora->Init();
          theora->CopyFrom(videoFormatCtl.Get());
          theora->SetHeaders(headers);
          ComPtr<host::VideoFormat> format;
          // The object made at construction stays in use unless the new one
          // answers as a video format.
          if (platform::SUCCEEDED(theora.As(host::IID_VideoFormat, &format)) && format) {
            videoFormatCtl = format;
          }
        }
      }
      platform::SafeArrayDestroy(headers);
    }
    videoFormatCtl->SetCodec(id);
    ForgetPendingFrames();
    const HRESULT r = videoDecoderCtl->OpenWithFormat(videoFormatCtl.Get());
    int32_t code = 0;
    videoDecoderCtl->GetOutputFormat(&code);
    videoFormatCtl->SetColorFormat(code);
    if (r == platform::E_OUTOFMEMORY) return kErrorMemory;
    if (platform::FAILED(r)) return kErrorVideoFormat;
    if (platform::FAILED(videoDecoderCtl->Start())) return kErrorVideoFormat;
    return kErrorNone;
  } catch (const std::bad_alloc&) {
    // Out of memory is no fault of the format: the open says so.
    return kErrorMemory;
  } catch (...) {
    return kErrorVideoFormat;
  }
}

// Tries the installed video decompressors in index order and returns the first that accepts both
// the query and the begin message. The caller owns the handle, which has already begun
// decompressing, so CloseDecompressor must end it. Returns null when the list runs out.
platform::HIC COGMFile3::OpenDecompressor() {
  platform::ICINFO info{};
  for (uint32_t i = 0; platform::ICInfo(platform::ICTYPE_VIDEO, i, &info); ++i) {
    platform::HIC h = platform::ICOpen(platform::ICTYPE_VIDEO, info.fccHandler, platform::ICMODE_DECOMPRESS);
    if (h == nullptr) continue;
    // No output format is passed, so the question is just whether the input can be read. Zero
    // means yes.
    if (platform::ICSendMessage(h, platform::ICM_DECOMPRESS_QUERY,
                                reinterpret_cast<intptr_t>(&videoInputFormat), 0) != 0) {
      platform::ICClose(h);
      continue;
    }
    // A first guess at the output: the input's header, uncompressed, at least 16 bits deep, with
    // three bytes a pixel. For 320x240 that is 230400 bytes. The product is formed in 64 bits so
    // that it can't overflow a signed 32-bit value midway.
    videoOutputFormat = videoInputFormat;
    videoOutputFormat.biCompression = 0;
    if (videoOutputFormat.biBitCount < 16) videoOutputFormat.biBitCount = 16;
    videoOutputFormat.biSizeImage = static_cast<uint32_t>(static_cast<int64_t>(videoInputFormat.biWidth) *
                                                          videoInputFormat.biHeight * 3);
    // The decompressor may overwrite the guess with its own output format, so this must precede
    // the begin message, which passes the result.
    platform::ICSendMessage(h, platform::ICM_DECOMPRESS_GET_FORMAT,
                            reinterpret_cast<intptr_t>(&videoInputFormat),
                            reinterpret_cast<intptr_t>(&videoOutputFormat));
    if (platform::ICSendMessage(h, platform::ICM_DECOMPRESS_BEGIN,
                                reinterpret_cast<intptr_t>(&videoInputFormat),
                                reinterpret_cast<intptr_t>(&videoOutputFormat)) == 0) {
      return h;
    }
    platform::ICClose(h);
  }
  return nullptr;
}

// Makes a memory block backed by the paging file rather than by a named file, and returns its
// view. On failure it returns null with both handle and view null, and stagingSize is not updated.
void* COGMFile3::CreateStaging(int32_t size) {
  stagingMapping = platform::CreateFileMappingW(platform::INVALID_HANDLE_VALUE, nullptr,
                                                platform::PAGE_READWRITE, 0,
                                                static_cast<uint32_t>(size), nullptr);
  if (stagingMapping == nullptr) return nullptr;
  stagingView = platform::MapViewOfFile(stagingMapping, platform::FILE_MAP_ALL_ACCESS, 0, 0,
                                        static_cast<uint32_t>(size));
  if (stagingView == nullptr) {
    platform::CloseHandle(stagingMapping);
    stagingMapping = nullptr;
    return nullptr;
  }
  stagingSize = static_cast<uint32_t>(size);
  return stagingView;
}

// Unmaps the view before closing its mapping. Each member is cleared, so a second call, or one
// after a failed CreateStaging, does nothing.
void COGMFile3::ReleaseStaging() {
  if (stagingView != nullptr) platform::UnmapViewOfFile(stagingView);
  stagingView = nullptr;
  stagingSize = 0;
  if (stagingMapping != nullptr) platform::CloseHandle(stagingMapping);
  stagingMapping = nullptr;
}

// The end message pairs with the begin sent in OpenDecompressor and must come before the close.
// Staging memory goes with the decompressor; without one, this returns early and leaves staging
// alone.
void COGMFile3::CloseDecompressor() {
  if (decompressor == nullptr) return;
  platform::ICSendMessage(decompressor, platform::ICM_DECOMPRESS_END, 0, 0);
  platform::ICClose(decompressor);
  decompressor = nullptr;
  ReleaseStaging();
}

}  // namespace component
