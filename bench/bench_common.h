// What the benchmark programs share: the bare libogg page loop every Ogg
// scan stands on, the seek targets both random-access contenders visit,
// and small timing helpers.
#pragma once

#include <ogg/ogg.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 != 0 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// The floor any Ogg scan stands on: read the file in 32768-byte blocks and
// let libogg find the pages; nothing is done with them. Returns the number
// of pages, 0 when the file cannot be read.
using PageSeek = long (*)(ogg_sync_state*, ogg_page*);

inline uint64_t BareLoop(const char* path, PageSeek seek = ogg_sync_pageseek) {
  constexpr long kBlock = 32768;
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return 0;
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  ogg_page page;
  uint64_t pages = 0;
  for (;;) {
    const long n = seek(&sync, &page);
    if (n > 0) {
      ++pages;
      continue;
    }
    if (n < 0) continue;
    char* buffer = ogg_sync_buffer(&sync, kBlock);
    if (buffer == nullptr) break;
    const size_t got = std::fread(buffer, 1, kBlock, file);
    if (got == 0) break;
    ogg_sync_wrote(&sync, static_cast<long>(got));
  }
  ogg_sync_clear(&sync);
  std::fclose(file);
  return pages;
}

// `count` seek targets in milliseconds, uniform in [lo, hi), from `seed`
// (splitmix64), so that two programs given the same arguments visit the
// same times in the same order.
inline std::vector<double> SeekTargets(int count, uint64_t seed, double lo, double hi) {
  std::vector<double> t;
  t.reserve(static_cast<size_t>(count));
  uint64_t state = seed;
  for (int i = 0; i < count; ++i) {
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    const double unit = static_cast<double>(z >> 11) / 9007199254740992.0;  // [0, 1)
    t.push_back(lo + unit * (hi - lo));
  }
  return t;
}

// Seek targets in milliseconds, one a line, from a file (the request lists
// of bench/scrub); empty when the file cannot be read.
inline std::vector<double> ReadTargets(const char* path) {
  std::vector<double> t;
  FILE* in = std::fopen(path, "r");
  if (in == nullptr) return t;
  double v = 0.0;
  while (std::fscanf(in, "%lf", &v) == 1) t.push_back(v);
  std::fclose(in);
  return t;
}

// FNV-1a over the luma rows of a picture: tells whether two decoders
// handed out the same frame.
inline uint64_t LumaHash(const uint8_t* plane, int pitch, int width, int height) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = plane + static_cast<std::ptrdiff_t>(y) * pitch;
    for (int x = 0; x < width; ++x) {
      h ^= row[x];
      h *= 0x100000001B3ull;
    }
  }
  return h;
}

}  // namespace bench
