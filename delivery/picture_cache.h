// Decoded pictures kept for their intervals on the video's time line, the
// least recently used let go first once their bytes pass the budget. Each
// entry holds a frame of its own that shares its picture with the frame
// handed out (host::VideoFrameShare), so keeping a picture copies nothing,
// and what is drawn on a frame handed out never reaches the one kept.
#pragma once

#include <cstdint>
#include <list>
#include <map>

#include "norvogmfile3/unknown.h"

namespace component {

class PictureCache {
 public:
  struct Picture {
    platform::ComPtr<platform::IUnknown> frame;  // the cache's own frame
    double start = 0.0;                          // ms
    double end = 0.0;                            // ms, the next picture's start
  };

  // 0 keeps nothing; a smaller budget lets pictures go at once.
  void SetBudget(int64_t bytes);
  int64_t Budget() const { return budget_; }
  bool Enabled() const { return budget_ > 0; }

  // Keeps frame for [start, end) (replacing a picture kept at that start),
  // `bytes` of picture; a picture larger than the budget is not kept.
  void Keep(platform::ComPtr<platform::IUnknown> frame, double start, double end, int64_t bytes);
  // The picture whose interval holds t ms (start <= t + slack < end);
  // null when none is kept. A picture found counts as used.
  const Picture* Find(double t, double slackMs);
  void Clear();

  int64_t Bytes() const { return bytes_; }
  int32_t Count() const { return static_cast<int32_t>(byStart_.size()); }

 private:
  struct Entry {
    Picture picture;
    int64_t bytes = 0;
    std::list<int64_t>::iterator use;  // its place in uses_
  };
  // Starts are whole 100-ns units at heart: keyed so, two times that differ
  // only by the rounding of their millisecond values are one picture.
  static int64_t Key(double ms);
  void Drop(std::map<int64_t, Entry>::iterator at);
  void Trim();

  int64_t budget_ = 0;
  int64_t bytes_ = 0;
  std::map<int64_t, Entry> byStart_;
  std::list<int64_t> uses_;  // keys, most recently used first
};

}  // namespace component
