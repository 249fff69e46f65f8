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
  decoder_ = CreateHostObject<host::VideoDecoder>(host::CLSID_VideoDecoder, host::IID_VideoDecoder);
  if (!decoder_) return false;
  format_ = CreateHostObject<host::VideoFormat>(host::CLSID_VideoFormat, host::IID_VideoFormat);
  if (!format_) return false;
  ComPtr<IUnknown> subObject;
  return platform::SUCCEEDED(decoder_->GetTransformFilter(subObject.Put())) && subObject &&
         platform::SUCCEEDED(subObject->QueryInterface(host::IID_FrameTransformFilter,
                                                       transformFilter_.PutVoid())) &&
         transformFilter_;
}

void VideoPath::ReleaseControls() {
  // The frames kept are the host media library's: they go before its
  // controls do.
  scrub_.Reset();
  decoder_.Reset();
  format_.Reset();
  transformFilter_.Reset();
}

int32_t VideoPath::Describe() {
  inputFormat_ = platform::BITMAPINFOHEADER{};
  inputFormat_.biSize = sizeof(platform::BITMAPINFOHEADER);
  inputFormat_.biWidth = catalogue_.Width();
  inputFormat_.biHeight = catalogue_.Height();
  inputFormat_.biPlanes = 1;
  inputFormat_.biBitCount = static_cast<uint16_t>(catalogue_.VideoBitCount());
  inputFormat_.biCompression = catalogue_.FourCC();
  inputFormat_.biSizeImage = static_cast<uint32_t>(catalogue_.BufferSize());

  // The format control's setters only store values: their results are
  // not looked at, as nothing in the open depends on them.
  format_->SetCodec(0);
  format_->SetFourCC(inputFormat_.biCompression);
  format_->SetColorFormat(host::kColorI420);
  format_->SetWidth(inputFormat_.biWidth);
  format_->SetHeight(inputFormat_.biHeight);
  format_->SetAspectX(catalogue_.AspectX());
  format_->SetAspectY(catalogue_.AspectY());
  format_->SetFrameRate(static_cast<double>(catalogue_.FrameRate()));
  format_->SetBitRate(catalogue_.BitRate());
  // Hosts read the stored bit count from the format object, where the
  // format control keeps one.
  ComPtr<host::VideoFormatBitCount> bitCount;
  if (platform::SUCCEEDED(format_.As(host::IID_VideoFormatBitCount, &bitCount)) && bitCount) {
    bitCount->SetBitCount(catalogue_.VideoBitCount());
  }
  return SetupVideoDecoder();
}

void VideoPath::Opened(bool decodes) {
  format_->SetCodec(0);
  if (!decodes) return;
  active_ = platform::VARIANT_TRUE;
  duration_ = container::UnitsToMs(catalogue_.Duration());
  SetDefaultCacheBudget();
}

void VideoPath::ForgetTracks() {
  raw_ = 0;
  active_ = platform::VARIANT_FALSE;
  duration_ = 0.0;
  inputFormat_ = platform::BITMAPINFOHEADER{};
  outputFormat_ = platform::BITMAPINFOHEADER{};
  sampleDiscontinuity_ = platform::VARIANT_FALSE;
}

void VideoPath::ForgetFormat() {
  format_->SetCodec(0);
  format_->SetFourCC(0);
  format_->SetColorFormat(host::kColorI420);
  format_->SetWidth(0);
  format_->SetHeight(0);
  format_->SetAspectX(0);
  format_->SetAspectY(0);
  format_->SetFrameRate(0.0);
  format_->SetBitRate(0);
  ComPtr<host::VideoFormatBitCount> bitCount;
  if (platform::SUCCEEDED(format_.As(host::IID_VideoFormatBitCount, &bitCount)) && bitCount) {
    bitCount->SetBitCount(0);
  }
}

void VideoPath::Close() {
  // A decoder that will not stop is stopped again before the next set-up.
  decoder_->Stop();
  CloseDecompressor();
  frameQueue_.clear();
  linkFrames_.clear();
  decoderLink_ = 0;
  scrub_.Reset();
  restart_ = 1;
  time_ = 0.0;
}

platform::HRESULT VideoPath::Seek(double x) {
  if (!active_) return errors_.ReportError(kErrorInvalidOperation);
  if (!(x > 0)) x = 0;
  if (x > duration_) x = duration_;
  restart_ = 1;
  scrub_.PutBack().Reset();
  const double t = x;
  scrub_.NoteRequest(t);
  // A picture kept from an earlier decoding is handed out as it is; the
  // decoder stays where it is, to run on from there.
  if (ComPtr<host::MediaSample> kept = CachedFrame(t, false)) {
    scrub_.PutBack().Reset();
    kept.As(platform::IID_IUnknown, &scrub_.PutBack());
    scrub_.SetInStep(false);
    time_ = t;
    return platform::S_OK;
  }
  if (!PositionDecoder(t)) {
    // The reader cannot be put on the last page: a target at the end
    // puts the video at its end rather than leaving it where it was.
    if (t >= duration_) time_ = duration_;
    return platform::S_OK;
  }
  time_ = t;
  return platform::S_OK;
}

double VideoPath::NextFrameStart() const {
  double st = 0.0;
  ComPtr<host::MediaSample> s;
  const ComPtr<IUnknown>& next = scrub_.PutBack();
  if (!next || platform::FAILED(next->QueryInterface(host::IID_MediaSample, s.PutVoid())) || !s ||
      platform::FAILED(s->GetStartTime(&st))) {
    return 0.0;
  }
  return st;
}

}  // namespace component
