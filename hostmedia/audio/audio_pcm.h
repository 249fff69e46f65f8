// The audio decoder's two ends: the WAVEFORMATEX record that opens every
// compressed piece handed to it, and the 16-bit interleaved PCM it hands
// back behind a PCM format record, converted to the rate and channel count
// the caller asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hostmedia/audio/audio_ffmpeg.h"
#include "hostmedia/audio/audio_limits.h"
#include "norvogmfile3/media_records.h"

namespace hostmedia::audio {

// Size of the fixed part of a WAVEFORMATEX record.
inline constexpr size_t kWaveFormatSize = sizeof(platform::WAVEFORMATEX);

struct WaveFormat {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t samplesPerSec = 0;
  uint32_t avgBytesPerSec = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint16_t cbSize = 0;
};

// Reads the record at the start of n bytes; false when the bytes end before
// the record or before the cbSize extra bytes it announces.
bool ReadWaveFormat(const uint8_t* bytes, size_t n, WaveFormat* format);

// The speaker mask a WAVE_FORMAT_EXTENSIBLE record gives a channel count.
uint32_t DefaultChannelMask(uint32_t channels);

// The record in front of decoded 16-bit PCM: a WAVEFORMATEX (tag 1) for up
// to two channels, a WAVE_FORMAT_EXTENSIBLE of 40 bytes for more.
std::vector<uint8_t> PcmRecord(uint16_t channels, uint32_t sampleRate);

// Collects decoded audio as interleaved signed 16-bit samples at the target
// rate and channel count, resampling and remixing when the stream differs.
class PcmSink {
 public:
  // 0 for either keeps the stream's own value (fixed by the first audio).
  void SetTarget(uint32_t sampleRate, int channels);
  // Forgets the stream: conversion state and collected bytes.
  void Reset();

  // Appends `samples` sample frames in FFmpeg's layout for `format`
  // (planar formats: one pointer a channel). false when they cannot be
  // converted (the audio is then dropped).
  bool Push(const uint8_t* const* planes, int samples, AVSampleFormat format,
            const AVChannelLayout& layout, int sampleRate);

  // What the collected bytes are; valid once anything was pushed.
  int Channels() const noexcept { return outChannels_; }
  uint32_t SampleRate() const noexcept { return static_cast<uint32_t>(outRate_); }
  bool HasOutputFormat() const noexcept { return outChannels_ > 0; }

  // At the end of the stream: collects what the resampler still holds.
  void Flush();

  // Hands the collected bytes over and empties the collection.
  std::vector<uint8_t> Take();

 private:
  bool Configure(AVSampleFormat format, const AVChannelLayout& layout, int sampleRate);
  // Converts the samples (none: drains the delay) onto the collected bytes;
  // the sample frames made, negative on failure.
  int Convert(const uint8_t* const* planes, int samples);

  uint32_t wantRate_ = 0;
  int wantChannels_ = 0;

  // The stream the converter was set up for.
  AVSampleFormat inFormat_ = AV_SAMPLE_FMT_NONE;
  ChannelLayout inLayout_;
  int inRate_ = 0;
  bool passThrough_ = false;
  SwrPtr swr_;

  int outChannels_ = 0;
  int outRate_ = 0;
  ChannelLayout outLayout_;

  std::vector<uint8_t> bytes_;
};

}  // namespace hostmedia::audio
