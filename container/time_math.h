// The conversions of the page timing, made safe for every value a file can
// hold: a rate of 0, a negative or non-finite rate, and results beyond the
// 64-bit range.
#pragma once

#include <cstdint>

namespace container {

// Sums and products of counts a file's headers and granule positions can
// make as large as they like: beyond the int64 range they saturate.
inline int64_t AddSaturating(int64_t a, int64_t b) {
  int64_t r = 0;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? INT64_MAX : INT64_MIN;
}
inline int64_t SubSaturating(int64_t a, int64_t b) {
  int64_t r = 0;
  if (!__builtin_sub_overflow(a, b, &r)) return r;
  return b < 0 ? INT64_MAX : INT64_MIN;
}
inline int64_t MulSaturating(int64_t a, int64_t b) {
  int64_t r = 0;
  if (!__builtin_mul_overflow(a, b, &r)) return r;
  return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
}

// a / b rounded up, for a count a >= 0 and b > 0, without the overflow of
// (a + b - 1) / b when a is near the int64 limit.
inline int64_t CeilDiv(int64_t a, int64_t b) { return a / b + (a % b != 0 ? 1 : 0); }

// Truncates toward zero; values beyond the int64 range saturate, NaN gives 0.
int64_t TruncateToInt64(double v);

// Video and audio times inside the container are counts of 100-ns units;
// the host is given milliseconds as doubles. The one conversion each way:
inline constexpr int64_t kUnitsPerMs = 10000;
inline constexpr int64_t kUnitsPerSecond = 10000000;
inline double UnitsToMs(int64_t units) { return static_cast<double>(units) / static_cast<double>(kUnitsPerMs); }
// Truncated toward zero, saturating.
int64_t MsToUnits(double ms);

// count / rate * 1000.0 * timeUnit, truncated: a frame or sample count as
// 100-ns units. A rate that is 0, negative or not finite gives 0: the track
// then has no measurable time.
int64_t CountToUnits(double count, double rate, int64_t timeUnit);

// The Theora granule split: frame number and keyframe mark.
struct GranuleSplit {
  int64_t frame;
  bool keyframe;
};
GranuleSplit SplitGranule(int64_t granule, int32_t shift);

}  // namespace container
