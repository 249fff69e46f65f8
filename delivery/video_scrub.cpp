#include "delivery/video_scrub.h"

#include <algorithm>

namespace component {

void VideoScrub::SetFileDefault(int64_t pictures, int64_t pictureBytes, int64_t memoryBytes) {
  pictureBytes_ = pictureBytes > 0 ? pictureBytes : 0;
  int64_t bytes = 0;
  // The group's pictures and the one after it, which a step forward from
  // its last picture decodes.
  if (pictures > 0 && pictureBytes_ > 0) {
    const int64_t count = std::min<int64_t>(pictures + 1, INT64_MAX / pictureBytes_);
    bytes = count * pictureBytes_;
  }
  if (memoryBytes > 0) bytes = std::min(bytes, memoryBytes / kCacheMemoryShareDivisor);
  fileDefault_ = bytes;
  ApplyBudget();
}

void VideoScrub::NoteRequest(double t) {
  if (requested_ && t < lastRequest_ - kTimeSlackMs && lastRequest_ - t <= kStepBackMs) {
    sinceStepBack_ = 0;
  } else if (sinceStepBack_ <= kStepBackRequests) {
    ++sinceStepBack_;
  }
  requested_ = true;
  if (requests_ <= kStepBackRequests) ++requests_;
  lastRequest_ = t;
}

void VideoScrub::BeginPass(double target, double periodMs, bool runsOn) {
  passing_ = true;
  keepPassed_ = !decoded_ || sinceStepBack_ <= kStepBackRequests || (runsOn && requests_ <= kStepBackRequests);
  decoded_ = true;
  passKeepFrom_ = target - kPassedPicturesKept * (periodMs > 0.0 ? periodMs : 0.0);
}

void VideoScrub::Reset() {
  cache_.Clear();
  putBack_.Reset();
  inStep_ = true;
  requested_ = false;
  requests_ = 0;
  lastRequest_ = 0.0;
  sinceStepBack_ = kStepBackRequests + 1;
  decoded_ = false;
  passing_ = false;
  keepPassed_ = true;
  fileDefault_ = 0;
  pictureBytes_ = 0;
  ApplyBudget();
}

}  // namespace component
