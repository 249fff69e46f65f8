// The truth the producer is held to: the component's own frames and PCM,
// read straight through from the file's start with ReadVideo and
// ReadAudioSamples (no seeks), through the public interfaces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mlttest {

struct TruthFrame {
  double startMs = 0.0;
  double endMs = 0.0;
  std::vector<uint8_t> yuv;  // I420, planes packed; empty for the blank frame
};

struct TruthVideo {
  double fps = 0.0;  // the component's rate
  std::vector<TruthFrame> frames;
  // The frame whose interval holds ms (the last one past the end).
  const TruthFrame& At(double ms) const;
  // The frame of the file's frame slot `slot`: the one that holds the
  // slot's middle on the component's time line (whose times are the file's
  // own, rounded to 100 ns).
  const TruthFrame& Slot(int64_t slot) const { return At((static_cast<double>(slot) + 0.5) * 1000.0 / fps); }
};

struct TruthAudio {
  int rate = 0;
  int channels = 0;
  std::vector<int16_t> pcm;  // interleaved
  // count sample frames from `first`, silence past the end.
  std::vector<int16_t> Samples(int64_t first, int count) const;
};

// textTrack: the subtitles drawn, -1 for none.
TruthVideo ReadTruthVideo(const std::string& path, int textTrack = -1);
TruthAudio ReadTruthAudio(const std::string& path, int audioTrack);

// A media file: one of the producer tests' own, or of the real media set
// (NORV_MEDIA_DIR).
std::string MediaPath(const std::string& name);

}  // namespace mlttest
