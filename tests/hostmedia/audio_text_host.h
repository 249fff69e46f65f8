// Host objects the audio and text tests need besides the classes under
// test: AudioSample and VideoFrame (with FrameInfo) registered under the
// host's class ids, and helpers to make and read them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "norvogmfile3/media_samples.h"
#include "norvogmfile3/media_info.h"
#include "norvogmfile3/unknown.h"

namespace audio_text_test {

// Registers the library's AudioSample and VideoFrame classes (once), or
// stand-ins when the library has none.
void InstallSampleClasses();

// A new AudioSample holding bytes (its length set to their count).
platform::ComPtr<host::AudioSample> MakeAudioSample(const std::vector<uint8_t>& bytes);
// The data bytes of an AudioSample (GetLength of them).
std::vector<uint8_t> SampleBytes(platform::IUnknown* sample);

// A new frame of the given colour format and size, ready for drawing.
platform::ComPtr<host::VideoFrame> MakeFrame(int32_t colorFormat, int32_t width, int32_t height);

}  // namespace audio_text_test
