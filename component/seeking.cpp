// Seek: each path is moved to the same time, the video at once, the audio
// and the subtitles when next used.
#include "component/ogm_file3.h"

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
    position = std::clamp(position, 0.0, std::max(videoPath.Duration(), audioPath.Active() ? audioPath.Duration() : 0.0));
    HRESULT r = videoPath.Seek(position);
    if (platform::FAILED(r)) return r;
    subtitlePath.Seek(position);
    audioPath.Seek(position);
    return S_OK;
  });
}

}  // namespace component
