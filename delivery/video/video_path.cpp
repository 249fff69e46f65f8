// The video path's controls, its part of opening and closing a file, and
// its seeks.
#include "delivery/video/video_path.h"

#include "container/time_math.h"
#include "delivery/host_objects.h"
#include "norvogmfile3/colour_formats.h"
#include "norvogmfile3/errors.h"

namespace component {

using platform::ComPtr;
using platform::HRESULT;
using platform::IUnknown;
using platform::VARIANT_BOOL;

bool VideoPath::CreateControls() {
  videoDecoderCtl = CreateHostObject<host::VideoDecoder>(host::CLSID_VideoDecoder, host::IID_VideoDecoder);
  if (!videoDecoderCtl) return false;
  videoFormatCtl = CreateHostObject<host::VideoFormat>(host::CLSID_VideoFormat, host::IID_VideoFormat);
  if (!videoFormatCtl) return false;
  ComPtr<IUnknown> subObject;
  return platform::SUCCEEDED(videoDecoderCtl->GetTransformFilter(subObject.Put())) && subObject &&
         platform::SUCCEEDED(subObject->QueryInterface(host::IID_FrameTransformFilter,
                                                       frameTransformFilterRef.PutVoid())) &&
         frameTransformFilterRef;
}

void VideoPath::ReleaseControls() {
  // The frames kept are the host media library's: they go before its
  // controls do.
  scrub.Reset();
  videoDecoderCtl.Reset();
  videoFormatCtl.Reset();
  frameTransformFilterRef.Reset();
}

int32_t VideoPath::Describe() {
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
  return SetupVideoDecoder();
}

void VideoPath::Opened(bool decodes) {
  videoFormatCtl->SetCodec(0);
  if (!decodes) return;
  hasVideo = platform::VARIANT_TRUE;
  videoDuration = container::UnitsToMs(catalogue.Duration());
  SetDefaultCacheBudget();
}

void VideoPath::ForgetTracks() {
  rawVideo = 0;
  hasVideo = platform::VARIANT_FALSE;
  videoDuration = 0.0;
  videoInputFormat = platform::BITMAPINFOHEADER{};
  videoOutputFormat = platform::BITMAPINFOHEADER{};
  sampleDiscontinuity = platform::VARIANT_FALSE;
}

void VideoPath::ForgetFormat() {
  videoFormatCtl->SetCodec(0);
  videoFormatCtl->SetFourCC(0);
  videoFormatCtl->SetColorFormat(host::kColorI420);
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
}

void VideoPath::Close() {
  // A decoder that will not stop is stopped again before the next set-up.
  videoDecoderCtl->Stop();
  CloseDecompressor();
  frameQueue.clear();
  linkFrames.clear();
  decoderLink = 0;
  scrub.Reset();
  videoRestart = 1;
  videoTime = 0.0;
}

platform::HRESULT VideoPath::Seek(double x) {
  if (!hasVideo) return errors_.ReportError(kErrorInvalidOperation);
  if (!(x > 0)) x = 0;
  if (x > videoDuration) x = videoDuration;
  videoRestart = 1;
  scrub.PutBack().Reset();
  const double t = x;
  scrub.NoteRequest(t);
  // A picture kept from an earlier decoding is handed out as it is; the
  // decoder stays where it is, to run on from there.
  if (ComPtr<host::MediaSample> kept = CachedFrame(t, false)) {
    scrub.PutBack().Reset();
    kept.As(platform::IID_IUnknown, &scrub.PutBack());
    scrub.SetInStep(false);
    videoTime = t;
    return platform::S_OK;
  }
  if (!PositionDecoder(t)) {
    // The reader cannot be put on the last page: a target at the end
    // puts the video at its end rather than leaving it where it was.
    if (t >= videoDuration) videoTime = videoDuration;
    return platform::S_OK;
  }
  videoTime = t;
  return platform::S_OK;
}

double VideoPath::NextFrameStart() const {
  double st = 0.0;
  ComPtr<host::MediaSample> s;
  const ComPtr<IUnknown>& next = scrub.PutBack();
  if (!next || platform::FAILED(next->QueryInterface(host::IID_MediaSample, s.PutVoid())) || !s ||
      platform::FAILED(s->GetStartTime(&st))) {
    return 0.0;
  }
  return st;
}

}  // namespace component
