// Opening and closing files.
#include "component/ogm_file3.h"
#include "container/time_math.h"
#include "norvogmfile3/colour_formats.h"

namespace component {

using platform::MutexLock;
using platform::S_OK;

HRESULT COGMFile3::OpenFile(platform::BSTR fileName) {
  MutexLock lock(mutex);
  const HRESULT hr = GuardMemory([&]() -> HRESULT {
    Self()->CloseFile();  // always S_OK
    rawVideo = 0;
    catalogue.FreeTracks();
    catalogue.Reset();
    ogm = std::make_unique<OpenOgm>(&catalogue);

    auto fail = [this](int32_t code) {
      ogm.reset();
      return ReportError(code);
    };

    // A null name is an empty path, which cannot be opened.
    const platform::WCHAR empty[] = {0};
    if (!ogm->Open(fileName != nullptr ? fileName : empty)) return fail(kErrorFileFormat);
    switch (ogm->Scan(this)) {
      case container::ScanOutcome::Finished: break;
      case container::ScanOutcome::Cancelled: return fail(kErrorOpenCancelled);
      case container::ScanOutcome::OutOfMemory: return fail(kErrorMemory);
      case container::ScanOutcome::Unusable: return fail(kErrorFileFormat);
    }

    hasAudio = platform::VARIANT_FALSE;
    audioTrackCount = ogm->AudioTrackCount();
    audioTrack = 0;
    ApplyAudioTrack();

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
      const bool audioStays = r == kErrorVideoFormat && ogm->VideoIsTheora() && audioTrackCount > 0;
      if (r != kErrorNone && !audioStays) return fail(r);
      videoFormatCtl->SetCodec(0);
      if (r == kErrorNone) {
        hasVideo = platform::VARIANT_TRUE;
        videoDuration = container::UnitsToMs(catalogue.Duration());
      }
    }

    hasText = platform::VARIANT_FALSE;
    textTrackCount = ogm->TextTrackCount();
    textTrack = 0;
    ApplyTextTrack();

    status = kStatusOpen;
    return S_OK;
  });
  // Nothing of a file that did not open is kept (running out of memory
  // part way included).
  if (status != kStatusOpen) ogm.reset();
  return hr;
}

HRESULT COGMFile3::CloseFile() {
  MutexLock lock(mutex);
  if (status == kStatusClosed) return S_OK;
  ogm.reset();
  // A decoder that will not stop is stopped again before the next set-up.
  videoDecoderCtl->Stop();
  CloseDecompressor();
  frameQueue.clear();
  ForgetSubtitles();
  std::vector<uint8_t>().swap(pcmBuffer);
  pcmCapacity = 0;
  pcmLength = 0;
  silenceOwed = 0;
  audioDrained = false;
  videoRestart = 1;
  audioTrack = 0;
  audioTime = 0.0;
  videoTime = 0.0;
  status = kStatusClosed;
  return S_OK;
}

}  // namespace component
