// The cache of decoded pictures on its own: which picture a time finds,
// which go first when the budget is reached, and that every picture let go
// is released.
#include <gtest/gtest.h>

#include <array>

#include "../platform/counting_object.h"
#include "delivery/picture_cache.h"

namespace {

using component::PictureCache;
using platform::ComPtr;
using platform_test::CountingObject;

constexpr int64_t kPicture = 100;  // bytes of each picture here
constexpr double kSlack = 1e-6;

// Pictures k = 0..n-1 at [40k, 40k + 40) ms, kept in that order.
template <size_t N>
void KeepFrames(PictureCache& cache, std::array<CountingObject, N>& frames) {
  for (size_t k = 0; k < N; ++k) {
    const double start = 40.0 * static_cast<double>(k);
    cache.Keep(ComPtr<platform::IUnknown>(&frames[k]), start, start + 40.0, kPicture);
  }
}

double StartFound(PictureCache& cache, double t) {
  const PictureCache::Picture* p = cache.Find(t, kSlack);
  return p != nullptr ? p->start : -1.0;
}

TEST(PictureCache, FindsThePictureWhoseIntervalHoldsTheTime) {
  // The frames outlive the cache, which releases them when it goes.
  std::array<CountingObject, 3> frames{CountingObject(false), CountingObject(false), CountingObject(false)};
  PictureCache cache;
  cache.SetBudget(10 * kPicture);
  KeepFrames(cache, frames);
  struct Case {
    double t;
    double start;  // -1: none
  } const cases[] = {
      {0.0, 0.0},    {39.9, 0.0},  {40.0, 40.0}, {40.0 - 1e-9, 40.0},  // rounding of a sum is the next one's start
      {119.9, 80.0}, {120.0, -1.0}, {-0.5, -1.0},
  };
  for (const Case& c : cases) EXPECT_EQ(StartFound(cache, c.t), c.start) << "t = " << c.t;
}

TEST(PictureCache, LetsTheLeastRecentlyUsedGoAndReleasesThem) {
  std::array<CountingObject, 3> first{CountingObject(false), CountingObject(false), CountingObject(false)};
  CountingObject later(false);
  PictureCache cache;
  cache.SetBudget(3 * kPicture);
  KeepFrames(cache, first);
  // Picture 0 is used: picture 1 is then the least recently used.
  ASSERT_EQ(StartFound(cache, 10.0), 0.0);
  cache.Keep(ComPtr<platform::IUnknown>(&later), 120.0, 160.0, kPicture);
  EXPECT_EQ(cache.Count(), 3);
  EXPECT_EQ(cache.Bytes(), 3 * kPicture);
  EXPECT_EQ(first[1].refs(), 0u);
  EXPECT_EQ(StartFound(cache, 50.0), -1.0);
  EXPECT_EQ(StartFound(cache, 10.0), 0.0);
  EXPECT_EQ(StartFound(cache, 130.0), 120.0);
  // A smaller budget lets pictures go at once; 0 keeps none.
  cache.SetBudget(kPicture);
  EXPECT_EQ(cache.Count(), 1);
  EXPECT_EQ(StartFound(cache, 130.0), 120.0) << "the one used last stays";
  cache.SetBudget(0);
  EXPECT_EQ(cache.Count(), 0);
  EXPECT_EQ(cache.Bytes(), 0);
  cache.Keep(ComPtr<platform::IUnknown>(&later), 120.0, 160.0, kPicture);
  EXPECT_EQ(cache.Count(), 0);
  for (const CountingObject& f : first) EXPECT_EQ(f.refs(), 0u);
  EXPECT_EQ(later.refs(), 0u);
}

TEST(PictureCache, APictureKeptAgainAtItsStartReplacesTheOldOne) {
  CountingObject a(false);
  CountingObject b(false);
  CountingObject big(false);
  PictureCache cache;
  cache.SetBudget(10 * kPicture);
  cache.Keep(ComPtr<platform::IUnknown>(&a), 0.0, 40.0, kPicture);
  cache.Keep(ComPtr<platform::IUnknown>(&b), 0.0, 40.0, kPicture);
  EXPECT_EQ(cache.Count(), 1);
  EXPECT_EQ(cache.Bytes(), kPicture);
  EXPECT_EQ(a.refs(), 0u);
  const PictureCache::Picture* p = cache.Find(0.0, kSlack);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->frame.Get(), static_cast<platform::IUnknown*>(&b));
  // Nothing kept that the budget cannot hold or that lasts no time.
  cache.Keep(ComPtr<platform::IUnknown>(&big), 40.0, 80.0, 11 * kPicture);
  cache.Keep(ComPtr<platform::IUnknown>(&big), 40.0, 40.0, kPicture);
  EXPECT_EQ(cache.Count(), 1);
  EXPECT_EQ(big.refs(), 0u);
  cache.Clear();
  EXPECT_EQ(b.refs(), 0u);
}

}  // namespace
