// The media catalogue on its own: track lists, out-of-range indexes, reset,
// and the duration rule that keeps a track's time running across restarts
// and jumps of its granule positions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "container/media_catalogue.h"

namespace {

using container::AudioTrackInfo;
using container::MediaCatalogue;
using container::TextTrackInfo;

// Holds for a new catalogue and for one that was freed and reset. The time unit is the one value
// here that does not start at zero. With no tracks, even index 0 is out of range, so the per-track
// getters must answer with zeros or null.
void ExpectInitial(const MediaCatalogue& c) {
  EXPECT_EQ(c.TimeUnit(), 10000);
  EXPECT_EQ(c.FrameRate(), 0.0f);
  EXPECT_EQ(c.Width(), 0);
  EXPECT_EQ(c.Height(), 0);
  EXPECT_EQ(c.AspectX(), 0);
  EXPECT_EQ(c.AspectY(), 0);
  EXPECT_EQ(c.Duration(), 0);
  EXPECT_EQ(c.VideoBytes(), 0u);
  EXPECT_EQ(c.BitRate(), 0);
  EXPECT_EQ(c.VideoBitCount(), 0);
  EXPECT_EQ(c.FourCC(), 0u);
  EXPECT_EQ(c.BufferSize(), 0);
  EXPECT_EQ(c.AudioCount(), 0u);
  EXPECT_EQ(c.TextCount(), 0u);
  for (uint32_t i : {0u, 1u, 1000u}) {
    EXPECT_EQ(c.AudioTrack(i), nullptr);
    EXPECT_EQ(c.AudioBytes(i), 0u);
    EXPECT_EQ(c.AudioChannels(i), 0);
    EXPECT_EQ(c.AudioBitRate(i), 0);
    EXPECT_EQ(c.AudioSampleRate(i), 0u);
    EXPECT_EQ(c.AudioDuration(i), 0);
    EXPECT_EQ(c.AudioFormatTag(i), 0u);
    EXPECT_EQ(c.AudioBitsPerSample(i), 0);
    EXPECT_FALSE(c.AudioIsVorbis(i));
    EXPECT_EQ(c.TextDuration(i), 0);
  }
}

// The ASSERT leaves only this helper on a null track, which keeps the reads below from
// dereferencing it; the calling test carries on.
void ExpectZeroTrack(const AudioTrackInfo* a) {
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->channels, 0);
  EXPECT_EQ(a->bitRate, 0);
  EXPECT_EQ(a->sampleRate, 0u);
  EXPECT_EQ(a->duration, 0);
  EXPECT_EQ(a->bytes, 0u);
  EXPECT_EQ(a->gapOffset, 0);
  EXPECT_EQ(a->gapBase, 0);
  EXPECT_EQ(a->lastStamp, 0);
  EXPECT_EQ(a->formatTag, 0u);
  EXPECT_EQ(a->bitsPerSample, 0);
  EXPECT_FALSE(a->isVorbis);
}

// The fields set here are all nonzero, so a write that lands on the wrong track shows up in
// ExpectZeroTrack.
AudioTrackInfo SomeTrack() {
  AudioTrackInfo a;
  a.channels = 2;
  a.bitRate = 128;
  a.sampleRate = 44100;
  a.formatTag = 0x55;
  a.bitsPerSample = 16;
  return a;
}

TEST(MediaCatalogue, FreshCatalogueReportsNothing) {
  MediaCatalogue c;
  ExpectInitial(c);
}

TEST(MediaCatalogue, TracksAreAppendedZeroFilledInOrder) {
  MediaCatalogue c;
  EXPECT_EQ(c.AddAudioTrack(), 0u);
  EXPECT_EQ(c.AddAudioTrack(), 1u);
  EXPECT_EQ(c.AudioCount(), 2u);
  ExpectZeroTrack(c.AudioTrack(0));
  ExpectZeroTrack(c.AudioTrack(1));
  EXPECT_EQ(c.AudioTrack(2), nullptr);

  EXPECT_EQ(c.AddTextTrack(), 0u);
  EXPECT_EQ(c.TextCount(), 1u);
  EXPECT_EQ(c.TextDuration(0), 0);

  // Entries already filled stay as they were when another is appended.
  c.SetAudioTrack(1, SomeTrack());
  EXPECT_EQ(c.AddAudioTrack(), 2u);
  EXPECT_EQ(c.AudioSampleRate(1), 44100u);
  ExpectZeroTrack(c.AudioTrack(2));
}

TEST(MediaCatalogue, IndexAtCountChangesNothing) {
  MediaCatalogue c;
  c.AddAudioTrack();
  c.AddAudioTrack();
  c.AddTextTrack();

  // Index 2 equals the audio count and index 1 the text count, the first invalid values. The calls
  // must neither write to a neighbouring track nor grow the lists.
  c.SetAudioTrack(2, SomeTrack());
  c.AddAudioBytes(100, 2);
  c.SetAudioBitRate(2, 999);
  c.AdvanceAudioDuration(2, 10000000);
  c.SetTextTrack(1, TextTrackInfo{5, 0, 0, 5});
  c.AdvanceTextDuration(1, 5000);

  EXPECT_EQ(c.AudioCount(), 2u);
  EXPECT_EQ(c.TextCount(), 1u);
  EXPECT_EQ(c.AudioTrack(2), nullptr);
  ExpectZeroTrack(c.AudioTrack(0));
  ExpectZeroTrack(c.AudioTrack(1));
  EXPECT_EQ(c.TextDuration(0), 0);
  EXPECT_EQ(c.TextDuration(1), 0);
}

TEST(MediaCatalogue, ResetAfterUseLeavesNoTrace) {
  MediaCatalogue c;
  // Gives the fields nonzero values first, so that one missed by the reset fails ExpectInitial.
  c.SetFrameRate(25.0f);
  c.SetWidth(720);
  c.SetHeight(576);
  c.SetAspectX(4);
  c.SetAspectY(3);
  c.SetBitRate(800000);
  c.SetVideoBitCount(24);
  c.SetFourCC(0x44495658);
  c.SetBufferSize(65536);
  c.AddVideoBytes(1000);
  c.AdvanceVideoDuration(10000000);
  c.AdvanceVideoDuration(0);  // a restart: leaves gap state behind
  const uint32_t a = c.AddAudioTrack();
  c.SetAudioTrack(a, SomeTrack());
  c.AddAudioBytes(500, a);
  c.AddTextTrack();
  c.AdvanceTextDuration(0, 3000);

  // The zero track counts expected next are checked after both calls, FreeTracks and then Reset.
  c.FreeTracks();
  c.Reset();
  ExpectInitial(c);

  // The video's discontinuity state went too: the first time is taken as it
  // comes, and steady times after it are not a restart.
  c.SetFrameRate(25.0f);
  // The frame rate had to be set again because the reset cleared it. Had the earlier restart's
  // state survived, its 10000000 plus one frame of 400000 would be added here, giving 14400000
  // instead of 4000000.
  c.AdvanceVideoDuration(4000000);
  EXPECT_EQ(c.Duration(), 4000000);
  c.AdvanceVideoDuration(8000000);
  EXPECT_EQ(c.Duration(), 8000000);
}

// The duration rule, one track kind and rate a case.
enum class Track { kVideo, kAudio };

// durations[i] is the total expected right after times[i] is fed in. The rate is a double so that
// one field can hold frames per second, samples per second, or values that are not valid rates.
struct DurationCase {
  const char* name;
  Track track;
  double rate;
  std::vector<int64_t> times;
  std::vector<int64_t> durations;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in failure messages
// instead of a raw byte dump.
void PrintTo(const DurationCase& c, std::ostream* os) { *os << c.name; }

class DurationRule : public testing::TestWithParam<DurationCase> {};

// One catalogue takes all the times of a case in order, so each total depends on those before it.
// A time below the previous one, or one whose fifth exceeds it, continues from the last total plus
// one frame or sample; later times then add their distance from that point. In the audio restart
// case, 10000000 follows 0 and still counts as steady: 10000226 + 10000000 = 20000226.
TEST_P(DurationRule, FollowsTimesAndContinuesAtDiscontinuities) {
  const DurationCase& k = GetParam();
  // Guards the indexing of durations in the loop below, which runs over the length of times.
  ASSERT_EQ(k.times.size(), k.durations.size());
  MediaCatalogue c;
  uint32_t index = 0;
  if (k.track == Track::kVideo) {
    c.SetFrameRate(static_cast<float>(k.rate));
  } else {
    index = c.AddAudioTrack();
    AudioTrackInfo info;
    // Converting a negative or NaN double to an unsigned integer is undefined, so cases with such
    // rates must stay on the video track, whose rate is a float.
    info.sampleRate = static_cast<uint32_t>(k.rate);
    c.SetAudioTrack(index, info);
  }
  for (size_t i = 0; i < k.times.size(); ++i) {
    if (k.track == Track::kVideo) {
      c.AdvanceVideoDuration(k.times[i]);
      EXPECT_EQ(c.Duration(), k.durations[i]) << "after time " << k.times[i];
    } else {
      c.AdvanceAudioDuration(index, k.times[i]);
      EXPECT_EQ(c.AudioDuration(index), k.durations[i]) << "after time " << k.times[i];
    }
  }
}

// NaN compares false with everything, so a check such as rate <= 0 would let it through; the case
// using it needs the rate to be rejected in another way.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// One frame at 25 fps is 400000 units; one sample at 44100 Hz is 226.76.
INSTANTIATE_TEST_SUITE_P(
    Cases, DurationRule,
    testing::Values(
        DurationCase{"RestartContinuesOneFrameLater", Track::kVideo, 25.0,
                     {0, 400000, 800000, 0, 400000}, {0, 400000, 800000, 1200000, 1600000}},
        // From 1 s to 6 s: 6 s / 5 > 1 s, so the track goes on at 1 s + one frame.
        DurationCase{"JumpBeyondFiveTimesIsADiscontinuity", Track::kVideo, 25.0,
                     {10000000, 60000000, 60400000}, {10000000, 10400000, 10800000}},
        DurationCase{"JumpToExactlyFiveTimesIsNot", Track::kVideo, 25.0,
                     {10000000, 50000000}, {10000000, 50000000}},
        // The division truncates: 50000004 / 5 is still 10000000.
        DurationCase{"FiveTimesComparedAfterTruncatingDivision", Track::kVideo, 25.0,
                     {10000000, 50000004}, {10000000, 50000004}},
        DurationCase{"OneUnitBeyondFiveTimes", Track::kVideo, 25.0,
                     {10000000, 50000005}, {10000000, 10400000}},
        // Nothing was stamped before: any first time is taken as it comes.
        DurationCase{"FirstTimeIsTakenAsItIs", Track::kVideo, 25.0,
                     {900000000, 900400000}, {900000000, 900400000}},
        DurationCase{"EqualTimesAreNotARestart", Track::kVideo, 25.0,
                     {400000, 400000, 800000}, {400000, 400000, 800000}},
        // 10000000 + 226.76 truncated.
        DurationCase{"AudioRestartContinuesOneSampleLater", Track::kAudio, 44100.0,
                     {10000000, 0, 10000000}, {10000000, 10000226, 20000226}},
        DurationCase{"AudioJumpBeyondFiveTimes", Track::kAudio, 1000.0,
                     {10000000, 60000000, 70000000}, {10000000, 10010000, 20010000}},
        // Without a rate a restart adds no gap, and nothing breaks.
        DurationCase{"VideoRateZeroAddsNoGap", Track::kVideo, 0.0,
                     {10, 5, 7}, {10, 10, 12}},
        DurationCase{"VideoRateNegativeAddsNoGap", Track::kVideo, -25.0,
                     {10, 5}, {10, 10}},
        DurationCase{"VideoRateNotANumberAddsNoGap", Track::kVideo, kNaN,
                     {10, 5}, {10, 10}},
        DurationCase{"AudioRateZeroAddsNoGap", Track::kAudio, 0.0,
                     {10, 5}, {10, 10}}),
    [](const testing::TestParamInfo<DurationCase>& param) { return std::string(param.param.name); });

// Pins no exact total at a discontinuity, only that the duration does not drop. The times hold a
// restart (6000 to 1000) and a jump (2000 to 90000, as 90000 / 5 = 18000 is above 2000).
TEST(MediaCatalogue, TextDurationNeverRunsBackwards) {
  MediaCatalogue c;
  const uint32_t i = c.AddTextTrack();
  const std::vector<int64_t> times = {5000, 6000, 1000, 2000, 90000, 91000};
  int64_t last = 0;
  for (size_t n = 0; n < times.size(); ++n) {
    c.AdvanceTextDuration(i, times[n]);
    const int64_t d = c.TextDuration(i);
    EXPECT_GE(d, last) << "after time " << times[n];
    // Picks out the steady steps, using the same truncating division by five as the duration rule.
    // 5000 to 6000, 1000 to 2000 and 90000 to 91000 qualify, and each must add exactly 1000.
    // Testing n > 0 first keeps times[n - 1] in range.
    if (n > 0 && times[n] > times[n - 1] && times[n] / 5 <= times[n - 1]) {
      EXPECT_EQ(d - last, times[n] - times[n - 1]) << "steady times advance one for one";
    }
    last = d;
  }
}

}  // namespace
