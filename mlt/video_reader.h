// The pictures of one open component object, for positions asked for in
// any order and from any thread: the frame that covers a frame slot of the
// file. The next position reads on (ReadVideo); any other jump seeks.
#pragma once

#include "component_loader.h"
#include "picture.h"

#include <cstdint>
#include <mutex>

namespace norvmlt {

class VideoReader {
 public:
  // file: an open component object with video; fps its frame rate,
  // durationMs its video's length, width x height its pictures' size.
  VideoReader(File file, double fps, double durationMs, int width, int height);

  // The picture of the frame that covers the start of the file's frame
  // `slot`, asked for at MLT position `position`.
  Picture PictureAt(int64_t position, int64_t slot);

  // Selects the text track drawn on the pictures (negative: none).
  void SelectSubtitles(int32_t track);

  // How often the reader sought and read, for tests and benchmarks.
  struct Counts {
    int64_t seeks = 0;
    int64_t reads = 0;
  };
  Counts counts() const;

 private:
  bool Covers(double ms) const { return current_ && ms >= start_ && ms < end_; }
  bool ReadNext();

  mutable std::mutex mutex_;
  File file_;
  double periodMs_;
  double durationMs_;
  int width_;
  int height_;
  platform::ComPtr<platform::IUnknown> current_;
  double start_ = 0.0;
  double end_ = 0.0;
  int64_t lastPosition_ = -2;
  Counts counts_;
};

}  // namespace norvmlt
