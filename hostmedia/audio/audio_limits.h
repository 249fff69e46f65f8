// The channel counts and sample rates our audio decoder takes.
#pragma once

#include <cstdint>

namespace hostmedia::audio {

// More channels than this are refused everywhere.
inline constexpr int kMaxChannels = 64;
// So are higher sample rates: no audio format goes above this, and resampling
// to or from a rate of a corrupt record would make thousands of times the
// samples it was given.
inline constexpr uint32_t kMaxSampleRate = 768000;

}  // namespace hostmedia::audio
