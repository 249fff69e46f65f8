#include "container/time_math.h"

#include <cmath>
#include <limits>

namespace container {

int64_t TruncateToInt64(double v) {
  if (std::isnan(v)) return 0;
  // 2^63 is exactly representable; anything at or above it saturates.
  constexpr double kLimit = 9223372036854775808.0;
  if (v >= kLimit) return std::numeric_limits<int64_t>::max();
  if (v <= -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

int64_t MsToUnits(double ms) { return TruncateToInt64(ms * static_cast<double>(kUnitsPerMs)); }

int64_t CountToUnits(double count, double rate, int64_t timeUnit) {
  // The negated comparison also catches a NaN rate, which rate <= 0.0 would let through.
  if (!(rate > 0.0) || !std::isfinite(rate)) return 0;
  return TruncateToInt64(count / rate * 1000.0 * static_cast<double>(timeUnit));
}

GranuleSplit SplitGranule(int64_t granule, int32_t shift) {
  if (shift <= 0) return {granule, true};
  // Shifting a 64-bit value by 64 or more is undefined, and 63 would push the mask's bit into the
  // sign.
  if (shift > 62) shift = 62;
  int64_t key = granule >> shift;
  int64_t delta = granule & ((int64_t{1} << shift) - 1);
  // With shift 6, granule 643 gives key 10 and delta 3: frame 13, no keyframe.
  return {static_cast<int64_t>(static_cast<uint64_t>(key) + static_cast<uint64_t>(delta)),
          delta == 0};
}

}  // namespace container
