// The media catalogue on its own: track lists, out-of-range indexes, reset.
#include <gtest/gtest.h>

#include <ostream>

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

  c.SetAudioTrack(2, SomeTrack());
  c.AddAudioBytes(100, 2);
  c.SetAudioBitRate(2, 999);
  c.SetAudioDuration(2, 10000000);
  c.SetTextTrack(1, TextTrackInfo{5});
  c.SetTextDuration(1, 5000);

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
  c.SetTextDuration(0, 3000);

  c.FreeTracks();
  c.Reset();
  ExpectInitial(c);

  // The text track's duration went with it.
  const uint32_t t = c.AddTextTrack();
  EXPECT_EQ(c.TextDuration(t), 0);
}

}  // namespace
