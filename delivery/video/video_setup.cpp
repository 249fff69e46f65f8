// How the open file's video packets become pictures: copied, decoded by the
// host's video decoder, or given to an installed decompressor.
#include <new>

#include "delivery/video/video_path.h"

#include "delivery/host_objects.h"
#include "delivery/video/theora_headers.h"
#include "norvogmfile3/codec_ids.h"
#include "norvogmfile3/colour_formats.h"
#include "norvogmfile3/safearray.h"

namespace component {

using platform::ComPtr;
using platform::HRESULT;
using platform::IUnknown;
using platform::VARIANT_BOOL;

using platform::MakeFourCC;

namespace {

struct CodecRow {
  uint32_t fourCC;
  int32_t id;
};

constexpr CodecRow kHostCodecs[] = {
    {MakeFourCC('X', 'V', 'I', 'D'), host::kCodecMpeg4},
    {MakeFourCC('D', 'I', 'V', 'X'), host::kCodecMpeg4},
    {MakeFourCC('3', 'I', 'V', 'X'), host::kCodecMpeg4},
    {MakeFourCC('3', 'I', 'V', '2'), host::kCodecMpeg4},
    {MakeFourCC('M', 'P', '4', 'V'), host::kCodecMpeg4},
    {MakeFourCC('M', 'P', 'G', '1'), host::kCodecMpeg12},
    {MakeFourCC('M', 'P', 'G', '2'), host::kCodecMpeg12},
    // As ffmpeg writes them: decoded and reordered by the host, not left to
    // an installed decompressor that hands each picture out a packet late.
    {MakeFourCC('m', 'p', 'g', '1'), host::kCodecMpeg12},
    {MakeFourCC('m', 'p', 'g', '2'), host::kCodecMpeg12},
    {MakeFourCC('H', '2', '6', '3'), host::kCodecH263},
    {MakeFourCC('H', '2', '6', '4'), host::kCodecH264},
    {MakeFourCC('X', '2', '6', '4'), host::kCodecH264},
    {MakeFourCC('S', 'V', 'Q', '1'), host::kCodecSvq1},
    {MakeFourCC('S', 'V', 'Q', '3'), host::kCodecSvq3},
    {MakeFourCC('D', 'V', 'S', 'D'), host::kCodecDv},
    {MakeFourCC('d', 'v', 's', 'd'), host::kCodecDv},
    {MakeFourCC('M', 'J', 'P', 'G'), host::kCodecMjpeg},
    {MakeFourCC('D', 'X', '5', '0'), host::kCodecDivx5},
    {MakeFourCC('M', 'P', 'G', '4'), host::kCodecMsMpeg4v1},
    {MakeFourCC('M', 'P', '4', '2'), host::kCodecMsMpeg4v2},
    {MakeFourCC('D', 'I', 'V', '3'), host::kCodecMsMpeg4v3},
    {MakeFourCC('M', 'P', '4', '3'), host::kCodecMsMpeg4v3},
    {MakeFourCC('C', 'V', 'I', 'D'), host::kCodecCinepak},
    {MakeFourCC('c', 'v', 'i', 'd'), host::kCodecCinepak},
    {MakeFourCC('I', 'V', '3', '2'), host::kCodecIndeo3},
    {MakeFourCC('I', '2', '6', '3'), host::kCodecIntelH263},
    {MakeFourCC('F', 'L', 'V', '1'), host::kCodecFlv1},
    {MakeFourCC('H', 'F', 'Y', 'U'), host::kCodecHuffyuv},
    {MakeFourCC('C', 'Y', 'U', 'V'), host::kCodecCyuv},
    {MakeFourCC('c', 'y', 'u', 'v'), host::kCodecCyuv},
    {MakeFourCC('H', '2', '6', '1'), host::kCodecH261},
    {MakeFourCC('A', 'S', 'V', '1'), host::kCodecAsv1},
    {MakeFourCC('A', 'S', 'V', '2'), host::kCodecAsv2},
    {MakeFourCC('Q', '1', '.', '1'), host::kCodecQ11},
    {MakeFourCC('V', 'P', '6', 'F'), host::kCodecVp6f},
    {MakeFourCC('V', 'P', '6', '0'), host::kCodecVp6},
    {MakeFourCC('V', 'P', '6', '1'), host::kCodecVp6},
    {MakeFourCC('W', 'M', 'V', '3'), host::kCodecWmv3},
    {MakeFourCC('T', 'H', 'E', 'O'), host::kCodecTheora},
};

constexpr uint32_t kIYUV = MakeFourCC('I', 'Y', 'U', 'V');

}  // namespace

int32_t HostCodecId(uint32_t fourCC) {
  for (const CodecRow& row : kHostCodecs) {
    if (row.fourCC == fourCC) return row.id;
  }
  return 0;
}

int32_t VideoPath::SetupVideoDecoder() {
  if (!reader_) return kErrorNone;
  try {
    int32_t state = 0;
    decoder_->GetState(&state);
    if (state == host::kDecoderStarted) decoder_->Stop();
  } catch (...) {
    // A decoder that faults here is set up all the same.
  }

  const uint32_t fourCC = inputFormat_.biCompression;
  if (fourCC == 0) {
    switch (catalogue_.VideoBitCount()) {
      case 16: format_->SetColorFormat(host::kColorRgb565); break;
      case 24: format_->SetColorFormat(host::kColorBgr24); break;
      case 32: format_->SetColorFormat(host::kColorBgrx32); break;
      default: break;
    }
    raw_ = 1;
    return kErrorNone;
  }
  if (fourCC == kIYUV) {
    raw_ = 1;
    return kErrorNone;
  }

  const int32_t id = HostCodecId(fourCC);
  picturesReorder_ = CodecReorders(id);
  mpeg12Pictures_ = id == host::kCodecMpeg12;
  if (id == 0) {
    format_->SetColorFormat(host::kColorDecompressedBgr24);
    decompressor_ = OpenDecompressor();
    if (decompressor_ == nullptr) return kErrorVideoFormat;
    if (CreateStaging(static_cast<int32_t>(inputFormat_.biSizeImage)) == nullptr) {
      platform::ICClose(decompressor_);
      decompressor_ = nullptr;
      return kErrorMemory;
    }
    return kErrorNone;
  }

  try {
    if (id == host::kCodecTheora) {
      // The object made at construction stays in use unless the new one
      // answers as a video format.
      if (ComPtr<host::VideoFormat> format = TheoraFormat(0, nullptr)) format_ = format;
      decoderLink_ = 0;
    }
    format_->SetCodec(id);
    ForgetPendingFrames();
    const HRESULT r = decoder_->OpenWithFormat(format_.Get());
    int32_t code = 0;
    decoder_->GetOutputFormat(&code);
    format_->SetColorFormat(code);
    if (r == platform::E_OUTOFMEMORY) return kErrorMemory;
    if (platform::FAILED(r)) return kErrorVideoFormat;
    if (platform::FAILED(decoder_->Start())) return kErrorVideoFormat;
    return kErrorNone;
  } catch (const std::bad_alloc&) {
    // Out of memory is no fault of the format: the open says so.
    return kErrorMemory;
  } catch (...) {
    return kErrorVideoFormat;
  }
}

ComPtr<host::VideoFormat> VideoPath::TheoraFormat(size_t link, bool* headersTaken) {
  if (headersTaken != nullptr) *headersTaken = false;
  platform::SAFEARRAY* headers = nullptr;
  const int32_t total = TheoraHeadersArray(*reader_, &headers, link);
  ComPtr<host::VideoFormat> format;
  if (total > 0) {
    ComPtr<host::TheoraVideoFormat> theora =
        CreateHostObject<host::TheoraVideoFormat>(host::CLSID_TheoraVideoFormat, host::IID_TheoraVideoFormat);
    if (theora) {
      theora->Init();
      theora->CopyFrom(format_.Get());
      const HRESULT set = theora->SetHeaders(headers);
      if (headersTaken != nullptr) *headersTaken = platform::SUCCEEDED(set);
      if (platform::FAILED(theora.As(host::IID_VideoFormat, &format))) format.Reset();
    }
  }
  platform::SafeArrayDestroy(headers);
  return format;
}

platform::HIC VideoPath::OpenDecompressor() {
  platform::ICINFO info{};
  for (uint32_t i = 0; platform::ICInfo(platform::ICTYPE_VIDEO, i, &info); ++i) {
    platform::HIC h = platform::ICOpen(platform::ICTYPE_VIDEO, info.fccHandler, platform::ICMODE_DECOMPRESS);
    if (h == nullptr) continue;
    if (platform::ICSendMessage(h, platform::ICM_DECOMPRESS_QUERY,
                                reinterpret_cast<intptr_t>(&inputFormat_), 0) != 0) {
      platform::ICClose(h);
      continue;
    }
    outputFormat_ = inputFormat_;
    outputFormat_.biCompression = 0;
    if (outputFormat_.biBitCount < 16) outputFormat_.biBitCount = 16;
    outputFormat_.biSizeImage = static_cast<uint32_t>(static_cast<int64_t>(inputFormat_.biWidth) *
                                                          inputFormat_.biHeight * 3);
    platform::ICSendMessage(h, platform::ICM_DECOMPRESS_GET_FORMAT,
                            reinterpret_cast<intptr_t>(&inputFormat_),
                            reinterpret_cast<intptr_t>(&outputFormat_));
    if (platform::ICSendMessage(h, platform::ICM_DECOMPRESS_BEGIN,
                                reinterpret_cast<intptr_t>(&inputFormat_),
                                reinterpret_cast<intptr_t>(&outputFormat_)) == 0) {
      return h;
    }
    platform::ICClose(h);
  }
  return nullptr;
}

void* VideoPath::CreateStaging(int32_t size) {
  stagingMapping_ = platform::CreateFileMappingW(platform::INVALID_HANDLE_VALUE, nullptr,
                                                platform::PAGE_READWRITE, 0,
                                                static_cast<uint32_t>(size), nullptr);
  if (stagingMapping_ == nullptr) return nullptr;
  stagingView_ = platform::MapViewOfFile(stagingMapping_, platform::FILE_MAP_ALL_ACCESS, 0, 0,
                                        static_cast<uint32_t>(size));
  if (stagingView_ == nullptr) {
    platform::CloseHandle(stagingMapping_);
    stagingMapping_ = nullptr;
    return nullptr;
  }
  stagingSize_ = static_cast<uint32_t>(size);
  return stagingView_;
}

void VideoPath::ReleaseStaging() {
  if (stagingView_ != nullptr) platform::UnmapViewOfFile(stagingView_);
  stagingView_ = nullptr;
  stagingSize_ = 0;
  if (stagingMapping_ != nullptr) platform::CloseHandle(stagingMapping_);
  stagingMapping_ = nullptr;
}

void VideoPath::CloseDecompressor() {
  if (decompressor_ == nullptr) return;
  platform::ICSendMessage(decompressor_, platform::ICM_DECOMPRESS_END, 0, 0);
  platform::ICClose(decompressor_);
  decompressor_ = nullptr;
  ReleaseStaging();
}

}  // namespace component
