// The video path's scrubbing state: the cache of decoded pictures, the
// frame the next ReadVideo hands out first (the one a seek or a skip cut
// at its target), and whether the decoder's next picture is the one the
// host is handed next ("in step") or the host was last served from the
// cache while the decoder stayed where it was, to run on from there.
#pragma once

#include <cstdint>

#include "delivery/picture_cache.h"
#include "norvogmfile3/unknown.h"

namespace component {

// Frame times are whole 100-ns units; sums of their millisecond values
// carry rounding far below that, which no comparison of times may see.
inline constexpr double kTimeSlackMs = 1e-6;

// The share of the machine's memory the default budget stays within.
inline constexpr int64_t kCacheMemoryShareDivisor = 8;

// A request this little before the one before it is a step or a jog back;
// for this many requests after one, the pictures a decoding passes on its
// way to a target are kept.
inline constexpr double kStepBackMs = 4000.0;
inline constexpr int kStepBackRequests = 8;
// The pictures just before a target that are kept all the same.
inline constexpr int kPassedPicturesKept = 2;

class VideoScrub {
 public:
  PictureCache& Cache() { return cache_; }
  const PictureCache& Cache() const { return cache_; }

  // The host's setting: -1 for the default, else bytes.
  void SetHostBudget(int64_t bytes) {
    hostBudget_ = bytes;
    ApplyBudget();
  }
  int64_t HostBudget() const { return hostBudget_; }
  // The default for the open file: the pictures of its longest group of
  // pictures (`pictures` of `pictureBytes` each), within the share of
  // memory; 0 with no file open.
  void SetFileDefault(int64_t pictures, int64_t pictureBytes, int64_t memoryBytes);
  int64_t PictureBytes() const { return pictureBytes_; }

  // The frame the next ReadVideo hands out before any other.
  platform::ComPtr<platform::IUnknown>& PutBack() { return putBack_; }
  const platform::ComPtr<platform::IUnknown>& PutBack() const { return putBack_; }

  bool InStep() const { return inStep_; }
  void SetInStep(bool inStep) { inStep_ = inStep; }

  // The pictures a decoding passes on its way to a target are worth
  // keeping only when the host comes back for them: while it has lately
  // stepped or jogged back, and while nothing is known yet (the first
  // decoding of a file, and the decoder running on over the first few
  // requests). After jumps and moves forward only the last few before the
  // target are kept: keeping the others would cost memory written cold,
  // for pictures never asked for.
  void NoteRequest(double t);
  // A decoding on its way to `target` (frames of `periodMs`) begins, from
  // where the decoder is (`runsOn`) or from a keyframe; or ends.
  void BeginPass(double target, double periodMs, bool runsOn);
  void EndPass() { passing_ = false; }
  // Whether a picture that the decoding passes, ending at `end`, is let go:
  // one that ends before the last few frames before the target.
  bool PassesBy(double end) const { return passing_ && !keepPassed_ && end <= passKeepFrom_ + kTimeSlackMs; }

  // A file closed or opened: nothing of it is kept.
  void Reset();

 private:
  void ApplyBudget() { cache_.SetBudget(hostBudget_ >= 0 ? hostBudget_ : fileDefault_); }

  PictureCache cache_;
  int64_t hostBudget_ = -1;
  int64_t fileDefault_ = 0;
  int64_t pictureBytes_ = 0;
  platform::ComPtr<platform::IUnknown> putBack_;
  bool inStep_ = true;
  bool requested_ = false;
  int requests_ = 0;
  double lastRequest_ = 0.0;
  int sinceStepBack_ = kStepBackRequests + 1;
  bool decoded_ = false;
  bool passing_ = false;
  bool keepPassed_ = true;
  double passKeepFrom_ = 0.0;
};

}  // namespace component
