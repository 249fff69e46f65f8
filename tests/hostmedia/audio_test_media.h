// Clips made with the ffmpeg command line for the audio decoder tests, the
// format blocks the component builds for them, and the decoder driven the
// way the component drives it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "norvogmfile3/media_controls.h"
#include "norvogmfile3/unknown.h"

namespace audio_text_test {

// A scratch directory, removed with its files at the end of the process.
const std::string& ScratchDir();
// Runs a shell command; true when it exits with 0.
bool Shell(const std::string& command);
std::vector<uint8_t> ReadFileBytes(const std::string& path);
// ffmpeg's decode of a file (its first audio stream) as s16le; extra
// arguments go before the output (e.g. "-ac 1 -ar 48000").
std::vector<int16_t> FfmpegDecode(const std::string& input, const std::string& extra = "");

// The data and the fmt chunk of a WAVE file.
struct WaveFile {
  std::vector<uint8_t> fmt;
  std::vector<uint8_t> data;
};
WaveFile ReadWave(const std::string& path);

// The audio format block the component builds for a track (through the
// container's own BuildAudioFormat), with cbSize dropped for PCM as the
// component does.
std::vector<uint8_t> ComponentBlock(uint32_t tag, int16_t channels, uint32_t rate, int32_t bits);

// A fresh AudioDecoder made through the class registry.
platform::ComPtr<host::AudioDecoder> NewDecoder();

struct Decoded {
  std::vector<int16_t> pcm;
  // Every output's format record, and the number of outputs that were none.
  std::vector<std::vector<uint8_t>> records;
  int nones = 0;
};

// Feeds bytes behind block in pieces of `piece` bytes, appending what
// comes out to `into`.
void Feed(host::AudioDecoder* decoder, const std::vector<uint8_t>& block,
          const std::vector<uint8_t>& bytes, size_t piece, Decoded* into);
// The end of the stream: what the decoder still holds, added to into.
void Drain(host::AudioDecoder* decoder, Decoded* into);

// The largest absolute difference between a and b over their common
// length.
int MaxDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t offsetA = 0,
                  size_t offsetB = 0);

}  // namespace audio_text_test
