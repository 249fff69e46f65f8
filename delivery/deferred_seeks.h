// Where a seek left the audio and the subtitles to be moved to: they are
// moved when next used (the audio read, skipped or its time asked for; the
// first frame drawn with subtitles), not by the seek, so that a seek the
// host follows only with video costs no audio decoding and no text read.
#pragma once

namespace component {

struct DeferredSeeks {
  bool audio = false;
  double audioMs = 0.0;
  bool text = false;
  double textMs = 0.0;

  void Clear() { *this = DeferredSeeks{}; }
};

}  // namespace component
