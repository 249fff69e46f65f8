// Opening and closing files.
#include "component/ogm_file3.h"
#include "container/time_math.h"
#include "norvogmfile3/bstr.h"
#include "norvogmfile3/wide_string.h"
#include "norvogmfile3/colour_formats.h"
#include "platform/crt_io.h"

namespace component {

using platform::S_OK;

HRESULT COGMFile3::OpenFile(platform::BSTR fileName) {
  // The host's handlers may drop the last reference to the object while
  // the progress event runs: it lives on until the open has returned. (The
  // reference goes after the lock, in reverse order of declaration.)
  const ComPtr<IUnknown> keepAlive(outerUnknown);
  MemberCall call(*this);
  // An open from inside the progress event would replace the file being
  // scanned.
  if (InsideProgressEvent()) return ReportError(kErrorInvalidOperation);
  const HRESULT hr = GuardMemory([&]() -> HRESULT {
    Self()->CloseFile();
    ForgetFileProperties();
    catalogue.FreeTracks();
    catalogue.Reset();
    SetFile(std::make_unique<OpenOgm>(&catalogue));

    auto fail = [this](int32_t code) {
      SetFile(nullptr);
      return ReportError(code);
    };

    // A null name is an empty path, which cannot be opened.
    const platform::WCHAR empty[] = {0};
    // A name no file can have (a NUL inside it, a surrogate that is not one
    // of the escaped bytes of a name) is refused, not cut or replaced.
    if (fileName != nullptr) {
      const uint32_t length = platform::SysStringLen(fileName);
      std::string narrow;
      if (platform::WideLength(fileName) != length ||
          !platform::FileNameFromWide(std::u16string_view(fileName, length), &narrow)) {
        return fail(kErrorInvalidArgument);
      }
    }
    if (!ogm->Open(fileName != nullptr ? fileName : empty)) {
      // A file the system could not open or read says why, and which file;
      // one that opened and is no Ogg is a plain format error.
      const int reason = ogm->OpenError();
      if (reason == 0) return fail(kErrorFileFormat);
      const std::u16string detail = u"Cannot open \"" + std::u16string(platform::BstrView(fileName)) + u"\": " +
                                    platform::WideFromUtf8(crt::OpenFailureText(reason));
      SetFile(nullptr);
      return ReportError(kErrorFileFormat, detail);
    }
    openCancelled = false;
    const container::ScanOutcome scanned = ogm->Scan(this);
    // CloseFile, or a handler that threw, during the last event cancels
    // too, even where no later event was raised to carry it.
    if (openCancelled) return fail(kErrorOpenCancelled);
    switch (scanned) {
      case container::ScanOutcome::Finished: break;
      case container::ScanOutcome::Cancelled: return fail(kErrorOpenCancelled);
      case container::ScanOutcome::OutOfMemory: return fail(kErrorMemory);
      case container::ScanOutcome::Unusable: return fail(kErrorFileFormat);
    }

    formatsDescribeFile = true;
    audioPath.Open();

    hasVideo = platform::VARIANT_FALSE;
    if (ogm->HasVideo()) {
      videoInputFormat = platform::BITMAPINFOHEADER{};
      videoInputFormat.biSize = sizeof(platform::BITMAPINFOHEADER);
      videoInputFormat.biWidth = catalogue.Width();
      videoInputFormat.biHeight = catalogue.Height();
      videoInputFormat.biPlanes = 1;
      videoInputFormat.biBitCount = static_cast<uint16_t>(catalogue.VideoBitCount());
      videoInputFormat.biCompression = catalogue.FourCC();
      videoInputFormat.biSizeImage = static_cast<uint32_t>(catalogue.BufferSize());

      // The format control's setters only store values: their results are
      // not looked at, as nothing in the open depends on them.
      videoFormatCtl->SetCodec(0);
      videoFormatCtl->SetFourCC(videoInputFormat.biCompression);
      videoFormatCtl->SetColorFormat(host::kColorI420);
      videoFormatCtl->SetWidth(videoInputFormat.biWidth);
      videoFormatCtl->SetHeight(videoInputFormat.biHeight);
      videoFormatCtl->SetAspectX(catalogue.AspectX());
      videoFormatCtl->SetAspectY(catalogue.AspectY());
      videoFormatCtl->SetFrameRate(static_cast<double>(catalogue.FrameRate()));
      videoFormatCtl->SetBitRate(catalogue.BitRate());
      // Hosts read the stored bit count from the format object, where the
      // format control keeps one.
      ComPtr<host::VideoFormatBitCount> bitCount;
      if (platform::SUCCEEDED(videoFormatCtl.As(host::IID_VideoFormatBitCount, &bitCount)) && bitCount) {
        bitCount->SetBitCount(catalogue.VideoBitCount());
      }

      const int32_t r = SetupVideoDecoder();
      // Theora whose headers are damaged or missing cannot be decoded; the
      // file's audio still can, and the file opens without its video.
      const bool audioStays = r == kErrorVideoFormat && ogm->VideoIsTheora() && audioPath.TrackCount() > 0;
      if (r != kErrorNone && !audioStays) return fail(r);
      videoFormatCtl->SetCodec(0);
      if (r == kErrorNone) {
        hasVideo = platform::VARIANT_TRUE;
        videoDuration = container::UnitsToMs(catalogue.Duration());
        SetDefaultCacheBudget();
      }
    }

    subtitlePath.Open();

    status = kStatusOpen;
    // What the handlers' failures left is no failure of the open.
    platform::SetErrorInfo(0, nullptr);
    return S_OK;
  });
  // Nothing of a file that did not open is kept (running out of memory
  // part way included).
  if (status != kStatusOpen) {
    SetFile(nullptr);
    scrub.Reset();
  }
  return hr;
}

void COGMFile3::SetFile(std::unique_ptr<OpenOgm> file) {
  ogm = std::move(file);
  audioPath.SetReader(ogm.get());
  subtitlePath.SetReader(ogm.get());
}

void COGMFile3::ForgetFileProperties() {
  rawVideo = 0;
  hasVideo = platform::VARIANT_FALSE;
  audioPath.ForgetTracks();
  subtitlePath.ForgetTracks();
  videoDuration = 0.0;
  videoInputFormat = platform::BITMAPINFOHEADER{};
  videoOutputFormat = platform::BITMAPINFOHEADER{};
  sampleDiscontinuity = platform::VARIANT_FALSE;
  if (!formatsDescribeFile) return;
  // The format objects describe no file until the new one is set up.
  formatsDescribeFile = false;
  videoFormatCtl->SetCodec(0);
  videoFormatCtl->SetFourCC(0);
  videoFormatCtl->SetColorFormat(2);
  videoFormatCtl->SetWidth(0);
  videoFormatCtl->SetHeight(0);
  videoFormatCtl->SetAspectX(0);
  videoFormatCtl->SetAspectY(0);
  videoFormatCtl->SetFrameRate(0.0);
  videoFormatCtl->SetBitRate(0);
  ComPtr<host::VideoFormatBitCount> bitCount;
  if (platform::SUCCEEDED(videoFormatCtl.As(host::IID_VideoFormatBitCount, &bitCount)) && bitCount) {
    bitCount->SetBitCount(0);
  }
  audioPath.ForgetFormat();
}

HRESULT COGMFile3::CloseFile() {
  MemberCall call(*this);
  // From inside the progress event: the file being opened is not kept.
  if (InsideProgressEvent()) {
    openCancelled = true;
    return S_OK;
  }
  if (status == kStatusClosed) return S_OK;
  SetFile(nullptr);
  // A decoder that will not stop is stopped again before the next set-up.
  videoDecoderCtl->Stop();
  CloseDecompressor();
  frameQueue.clear();
  scrub.Reset();
  audioPath.Close();
  subtitlePath.Close();
  videoRestart = 1;
  videoTime = 0.0;
  status = kStatusClosed;
  return S_OK;
}

}  // namespace component
