// Frame rates as MLT holds them (a fraction) and the frame slot of a
// position: which of the file's frames covers the time of a position at the
// profile's rate.
#pragma once

#include <cstdint>

namespace norvmlt {

struct Rate {
  int64_t num = 0;
  int64_t den = 1;
};

// The fraction a file's rate stands for. An OGM header stores the frame
// period in 100-ns units, so 29.97 fps arrives as 10^7 / 333667: rates
// within 1e-4 of a whole number, or of a whole number times 1000/1001,
// are those; any other rate is the nearest fraction with a denominator up to
// 1001. None (0/1) for a rate that is not positive and finite.
Rate ExactRate(double fps);

// floor(position * file / profile): the file's frame whose interval, at the
// file's own rate, holds the position's time at the profile's rate.
int64_t SlotOfPosition(int64_t position, Rate profile, Rate file);

}  // namespace norvmlt
