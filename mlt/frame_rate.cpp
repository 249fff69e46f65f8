#include "frame_rate.h"

#include <cmath>

namespace norvmlt {

namespace {

__extension__ typedef __int128 Wide;

constexpr double kTolerance = 1e-4;
constexpr int64_t kLargestDenominator = 1001;

bool Near(double a, double b) { return std::fabs(a - b) <= kTolerance * b; }

// The convergents of fps's continued fraction, up to the largest
// denominator allowed.
Rate NearestFraction(double fps) {
  int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
  double x = fps;
  for (int i = 0; i < 32; ++i) {
    const double a = std::floor(x);
    if (a > 1e12) break;
    const int64_t ai = static_cast<int64_t>(a);
    const int64_t p2 = ai * p1 + p0;
    const int64_t q2 = ai * q1 + q0;
    if (q2 > kLargestDenominator) break;
    p0 = p1;
    q0 = q1;
    p1 = p2;
    q1 = q2;
    const double frac = x - a;
    if (frac < 1e-12) break;
    x = 1.0 / frac;
  }
  if (q1 == 0) return {static_cast<int64_t>(std::llround(fps)), 1};
  return {p1, q1};
}

}  // namespace

Rate ExactRate(double fps) {
  if (!(fps > 0) || !std::isfinite(fps) || fps > 1e6) return {0, 1};
  const double whole = std::round(fps);
  if (whole >= 1 && Near(fps, whole)) return {static_cast<int64_t>(whole), 1};
  const double ntsc = std::round(fps * 1.001);
  if (ntsc >= 1 && Near(fps, ntsc * 1000.0 / 1001.0)) return {static_cast<int64_t>(ntsc) * 1000, 1001};
  return NearestFraction(fps);
}

int64_t SlotOfPosition(int64_t position, Rate profile, Rate file) {
  if (position <= 0 || profile.num <= 0 || profile.den <= 0 || file.num <= 0 || file.den <= 0) return 0;
  const Wide n = static_cast<Wide>(position) * profile.den * file.num;
  const Wide d = static_cast<Wide>(profile.num) * file.den;
  return static_cast<int64_t>(n / d);
}

}  // namespace norvmlt
