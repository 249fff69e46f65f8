// The PCM of one open component object, by sample: a read that starts where
// the last one ended reads on, any other seeks to its first sample (files
// without video, which cannot be sought, start again from 0 and read up to
// it).
#pragma once

#include "component_loader.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace norvmlt {

class AudioReader {
 public:
  // file: an open component object; seekable whether it has video.
  AudioReader(File file, bool seekable);

  // Selects audio track `track`; its rate and channels, 0 when none.
  bool SelectTrack(int32_t track, int* rate, int* channels);

  // count sample frames from sample `first`, interleaved signed 16-bit;
  // silence where the track has none (past its end).
  std::vector<int16_t> Read(int64_t first, int count);

  struct Counts {
    int64_t seeks = 0;
    int64_t reads = 0;
  };
  Counts counts() const;

 private:
  bool MoveTo(int64_t first);
  int ReadInto(int16_t* out, int count);

  mutable std::mutex mutex_;
  File file_;
  bool seekable_;
  int32_t track_ = -1;
  int rate_ = 0;
  int channels_ = 0;
  int64_t next_ = 0;
  Counts counts_;
};

}  // namespace norvmlt
