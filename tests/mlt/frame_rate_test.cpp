// The fraction a file's rate stands for, and the file's frame that covers a
// position's time.
#include "frame_rate.h"

#include <gtest/gtest.h>

namespace norvmlt {
namespace {

struct RateCase {
  double fps;
  int64_t num, den;
};

TEST(ExactRate, NamesTheRateTheHeaderMeant) {
  const RateCase cases[] = {
      {25.0, 25, 1},
      {10000000.0 / 400000, 25, 1},
      {10000000.0 / 333667, 30000, 1001},  // ogmmerge's 29.97
      {10000000.0 / 333666, 30000, 1001},
      {30000.0 / 1001, 30000, 1001},
      {24000.0 / 1001, 24000, 1001},
      {10000000.0 / 417083, 24000, 1001},
      {60000.0 / 1001, 60000, 1001},
      {50.0, 50, 1},
      {12.5, 25, 2},
      {0.0, 0, 1},
      {-5.0, 0, 1},
  };
  for (const RateCase& c : cases) {
    const Rate r = ExactRate(c.fps);
    EXPECT_EQ(r.num, c.num) << c.fps;
    EXPECT_EQ(r.den, c.den) << c.fps;
  }
}

TEST(SlotOfPosition, IsTheFileFrameThatCoversThePositionsTime) {
  const Rate pal{25, 1}, ntsc{30000, 1001};
  for (int64_t p : {0, 1, 17, 100000}) {
    EXPECT_EQ(SlotOfPosition(p, pal, pal), p);
    EXPECT_EQ(SlotOfPosition(p, ntsc, ntsc), p);
  }
  // 29.97 positions over 25 fps frames: 0 1 2 3 4 4 5 6 ...
  const int64_t expected[] = {0, 0, 1, 2, 3, 4, 5, 5, 6, 7};
  for (int64_t p = 0; p < 10; ++p) EXPECT_EQ(SlotOfPosition(p, ntsc, pal), expected[p]) << p;
  // 25 fps positions over 29.97 frames: one skipped now and then
  EXPECT_EQ(SlotOfPosition(5, pal, ntsc), 5);
  EXPECT_EQ(SlotOfPosition(6, pal, ntsc), 7);
  EXPECT_EQ(SlotOfPosition(-3, pal, pal), 0);
}

}  // namespace
}  // namespace norvmlt
