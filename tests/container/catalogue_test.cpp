// The media catalogue on its own: track lists, out-of-range indexes, reset,
// and the text duration rule that keeps a text track's time running across
// restarts and jumps of its times.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "container/media_catalogue.h"

namespace {

using container::AudioTrackInfo;
using container::MediaCatalogue;
using container::TextTrackInfo;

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

void ExpectZeroTrack(const AudioTrackInfo* a) {
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->channels, 0);
  EXPECT_EQ(a->bitRate, 0);
  EXPECT_EQ(a->sampleRate, 0u);
  EXPECT_EQ(a->duration, 0);
  EXPECT_EQ(a->bytes, 0u);
  EXPECT_EQ(a->formatTag, 0u);
  EXPECT_EQ(a->bitsPerSample, 0);
  EXPECT_FALSE(a->isVorbis);
}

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

  c.SetAudioTrack(2, SomeTrack());
  c.AddAudioBytes(100, 2);
  c.SetAudioBitRate(2, 999);
  c.SetAudioDuration(2, 10000000);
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
  c.SetVideoDuration(10000000);
  const uint32_t a = c.AddAudioTrack();
  c.SetAudioTrack(a, SomeTrack());
  c.AddAudioBytes(500, a);
  c.AddTextTrack();
  c.AdvanceTextDuration(0, 3000);
  c.AdvanceTextDuration(0, 1000);  // a restart: leaves gap state behind

  c.FreeTracks();
  c.Reset();
  ExpectInitial(c);

  // The text track's discontinuity state went with it: in a new track the
  // first time is taken as it comes, and steady times after it are not a
  // restart.
  const uint32_t t = c.AddTextTrack();
  c.AdvanceTextDuration(t, 4000);
  EXPECT_EQ(c.TextDuration(t), 4000);
  c.AdvanceTextDuration(t, 8000);
  EXPECT_EQ(c.TextDuration(t), 8000);
}

// The text duration rule, one run of page times a case (milliseconds).
struct TextDurationCase {
  const char* name;
  std::vector<int64_t> times;
  std::vector<int64_t> durations;
};

void PrintTo(const TextDurationCase& c, std::ostream* os) { *os << c.name; }

class TextDurationRule : public testing::TestWithParam<TextDurationCase> {};

TEST_P(TextDurationRule, FollowsTimesAndContinuesAtDiscontinuities) {
  const TextDurationCase& k = GetParam();
  ASSERT_EQ(k.times.size(), k.durations.size());
  MediaCatalogue c;
  const uint32_t index = c.AddTextTrack();
  for (size_t i = 0; i < k.times.size(); ++i) {
    c.AdvanceTextDuration(index, k.times[i]);
    EXPECT_EQ(c.TextDuration(index), k.durations[i]) << "after time " << k.times[i];
  }
}

static_assert(container::kTextDiscontinuityGapMs == 1, "the cases below continue 1 ms on");

INSTANTIATE_TEST_SUITE_P(
    Cases, TextDurationRule,
    testing::Values(
        TextDurationCase{"RestartContinuesOneMsLater", {0, 400, 800, 0, 400}, {0, 400, 800, 801, 1201}},
        // From 1 s to 6 s: 6 s / 5 > 1 s, so the track goes on at 1 s + 1 ms.
        TextDurationCase{"JumpBeyondFiveTimesIsADiscontinuity", {1000, 6000, 6400}, {1000, 1001, 1401}},
        TextDurationCase{"JumpToExactlyFiveTimesIsNot", {1000, 5000}, {1000, 5000}},
        // The division truncates: 5004 / 5 is still 1000.
        TextDurationCase{"FiveTimesComparedAfterTruncatingDivision", {1000, 5004}, {1000, 5004}},
        TextDurationCase{"OneUnitBeyondFiveTimes", {1000, 5005}, {1000, 1001}},
        // Nothing was stamped before: any first time is taken as it comes.
        TextDurationCase{"FirstTimeIsTakenAsItIs", {90000, 90400}, {90000, 90400}},
        TextDurationCase{"EqualTimesAreNotARestart", {400, 400, 800}, {400, 400, 800}}),
    [](const testing::TestParamInfo<TextDurationCase>& param) { return std::string(param.param.name); });

TEST(MediaCatalogue, TextDurationNeverRunsBackwards) {
  MediaCatalogue c;
  const uint32_t i = c.AddTextTrack();
  const std::vector<int64_t> times = {5000, 6000, 1000, 2000, 90000, 91000};
  int64_t last = 0;
  for (size_t n = 0; n < times.size(); ++n) {
    c.AdvanceTextDuration(i, times[n]);
    const int64_t d = c.TextDuration(i);
    EXPECT_GE(d, last) << "after time " << times[n];
    if (n > 0 && times[n] > times[n - 1] && times[n] / 5 <= times[n - 1]) {
      EXPECT_EQ(d - last, times[n] - times[n - 1]) << "steady times advance one for one";
    }
    last = d;
  }
}

}  // namespace
