// Seeking: the video to the keyframe before the target and then decoded
// forward to it, the audio to the page before it; the text moves itself.
#include "component/ogm_file3.h"
#include "container/time_math.h"

#include <algorithm>
#include <cmath>

namespace component {

using platform::S_OK;

HRESULT COGMFile3::Seek(double position) {
  MemberCall call(*this);
  if (InsideProgressEvent()) return ReportError(kErrorInvalidOperation);
  return GuardMemory([&]() -> HRESULT {
    if (status != kStatusOpen) return ReportError(kErrorInvalidOperation);
    if (std::isnan(position)) return ReportError(kErrorInvalidArgument);
    // Every stream is asked for a time within the file: from 0 to the end
    // of its longest stream (the video then stops at its own end).
    position = std::clamp(position, 0.0, std::max(videoDuration, audioPath.Active() ? audioPath.Duration() : 0.0));
    HRESULT r = SeekVideoStream(position);
    if (platform::FAILED(r)) return r;
    subtitlePath.Seek(position);
    audioPath.Seek(position);
    return S_OK;
  });
}

HRESULT COGMFile3::SeekVideoStream(double x) {
  if (!hasVideo) return ReportError(kErrorInvalidOperation);
  if (!(x > 0)) x = 0;
  if (x > videoDuration) x = videoDuration;
  videoRestart = 1;
  scrub.PutBack().Reset();
  const double t = x;
  // A picture kept from an earlier decoding is handed out as it is; the
  // decoder stays where it is, to run on from there.
  if (ComPtr<host::MediaSample> kept = CachedFrame(t, false)) {
    scrub.PutBack().Reset();
    kept.As(platform::IID_IUnknown, &scrub.PutBack());
    scrub.SetInStep(false);
    videoTime = t;
    return S_OK;
  }
  if (!PositionDecoder(t)) {
    // The reader cannot be put on the last page: a target at the end
    // puts the video at its end rather than leaving it where it was.
    if (t >= videoDuration) videoTime = videoDuration;
    return S_OK;
  }
  videoTime = t;
  return S_OK;
}

double COGMFile3::NextFrameStart() const {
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
