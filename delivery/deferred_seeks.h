// Where a seek left the audio or the subtitles to be moved to: they are
// moved when next used (the audio read, skipped or its time asked for; the
// first frame drawn with subtitles), not by the seek, so that a seek the
// host follows only with video costs no audio decoding and no text read.
#pragma once

namespace component {

struct DeferredSeek {
  bool pending = false;
  double ms = 0.0;

  void Set(double at) {
    pending = true;
    ms = at;
  }
  void Clear() { *this = DeferredSeek{}; }
};

}  // namespace component
