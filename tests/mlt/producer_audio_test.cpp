// Audio through MLT's C++ API: each position hands out the samples MLT
// gives it (mlt_audio_calculate_frame_samples at the track's rate), from
// the sample MLT puts it at, so that consecutive positions run on and a
// jump lands on its exact sample; the track chosen by audio_index, s16 or
// float.
#include "component_truth.h"
#include "mlt_support.h"

#include <gtest/gtest.h>

namespace mlttest {
namespace {

struct AudioCase {
  const char* file;
  int profileNum, profileDen;
  int audioIndex;  // the stream; its track is audioIndex - 1 (the video is stream 0)
  int rate, channels;
  std::vector<int> positions;
};

void PrintTo(const AudioCase& c, std::ostream* os) { *os << c.file << " stream " << c.audioIndex; }

class AudioSamples : public ::testing::TestWithParam<AudioCase> {};

TEST_P(AudioSamples, EachPositionGetsMltsCountFromItsOwnSample) {
  const AudioCase& c = GetParam();
  const std::string path = MediaPath(c.file);
  const TruthAudio truth = ReadTruthAudio(path, c.audioIndex - 1);
  ASSERT_EQ(truth.rate, c.rate);
  ASSERT_EQ(truth.channels, c.channels);
  auto profile = MakeProfile(160, 120, c.profileNum, c.profileDen);
  Mlt::Producer producer(*profile, "norvogm", path.c_str());
  ASSERT_TRUE(producer.is_valid());
  producer.set("audio_index", c.audioIndex);
  const double fps = static_cast<double>(c.profileNum) / c.profileDen;
  const auto ffps = static_cast<float>(fps);
  for (int p : c.positions) {
    SCOPED_TRACE("position " + std::to_string(p));
    auto frame = FrameAt(producer, p);
    // Asked for as a consumer at 48 kHz stereo asks: the track's own rate
    // and channels come back, for MLT to resample.
    const Audio a = AudioOf(*frame, fps, 48000, 2);
    ASSERT_EQ(a.format, mlt_audio_s16);
    ASSERT_EQ(a.frequency, c.rate);
    ASSERT_EQ(a.channels, c.channels);
    ASSERT_EQ(a.samples, mlt_audio_calculate_frame_samples(ffps, c.rate, p));
    const int64_t first = mlt_audio_calculate_samples_to_position(ffps, c.rate, p);
    EXPECT_TRUE(a.s16 == truth.Samples(first, a.samples)) << "not the samples from " << first;
  }
}

const std::vector<int> kRun = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 40, 41, 42, 43, 44, 45, 12, 11, 10, 60, 3, 70, 71};

INSTANTIATE_TEST_SUITE_P(
    Files, AudioSamples,
    ::testing::Values(AudioCase{"tl_xvid25.ogm", 25, 1, 1, 44100, 2, kRun},
                      // 48 kHz in a 29.97 profile: 1602, 1601, ...; PCM and MP3
                      AudioCase{"ntsc48.ogm", 30000, 1001, 1, 48000, 2, kRun},
                      AudioCase{"ntsc48.ogm", 30000, 1001, 2, 48000, 2, kRun},
                      // the second audio track of another file, PCM at 22.05 kHz
                      AudioCase{"tl_bframes.ogm", 30000, 1001, 2, 22050, 2, kRun},
                      AudioCase{"tl_theora2997.ogv", 30000, 1001, 1, 44100, 2, kRun},
                      AudioCase{"tl_theora25.ogv", 25, 1, 1, 44100, 2, kRun},
                      // Vorbis in OGM (1.3 s: silence after it)
                      AudioCase{"tl_vorbis_in_ogm.ogm", 25, 1, 1, 44100, 2, kRun},
                      // a track that starts late, cut by ogmsplit
                      AudioCase{"tl_part.ogm", 25, 1, 1, 44100, 2, {0, 1, 2, 3, 20, 21, 5, 6, 40, 0}},
                      // a 25 fps file in a 29.97 profile
                      AudioCase{"tl_xvid25.ogm", 30000, 1001, 1, 44100, 2, kRun}));

// The counts MLT gives 29.97 fps at 48 kHz: 8008 samples every five frames.
// (AC-3, whose samples are not compared: FFmpeg's decoder dithers, so a
// decode started elsewhere differs in its low bits.)
TEST(AudioCounts, NtscAt48kRunsOneThousandSixHundredAndOneOrTwo) {
  const std::string path = MediaPath("tl_bframes.ogm");
  auto profile = MakeProfile(160, 120, 30000, 1001);
  Mlt::Producer producer(*profile, "norvogm", path.c_str());
  ASSERT_TRUE(producer.is_valid());
  int total = 0;
  for (int p = 0; p < 5; ++p) {
    const Audio a = AudioOf(*FrameAt(producer, p), 30000.0 / 1001.0, 48000, 2);
    EXPECT_TRUE(a.samples == 1601 || a.samples == 1602) << a.samples;
    total += a.samples;
  }
  EXPECT_EQ(total, 8008);
}

// float is planar, the same samples scaled to [-1, 1).
TEST(AudioFormats, FloatIsTheSameSamplesPlanar) {
  const std::string path = MediaPath("tl_xvid25.ogm");
  auto profile = MakeProfile(160, 120, 25, 1);
  Mlt::Producer producer(*profile, "norvogm", path.c_str());
  ASSERT_TRUE(producer.is_valid());
  const Audio s = AudioOf(*FrameAt(producer, 30), 25.0, 44100, 2, mlt_audio_s16);
  const Audio f = AudioOf(*FrameAt(producer, 30), 25.0, 44100, 2, mlt_audio_float);
  ASSERT_EQ(f.format, mlt_audio_float);
  ASSERT_EQ(f.samples, s.samples);
  ASSERT_EQ(f.planar.size(), s.s16.size());
  int wrong = 0;
  for (int i = 0; i < s.samples; ++i) {
    for (int c = 0; c < 2; ++c) {
      if (f.planar[static_cast<size_t>(c) * s.samples + i] != s.s16[static_cast<size_t>(i) * 2 + c] / 32768.0f) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// audio_index -1: no audio of ours; a file's audio-only producer (Vorbis)
// reads from any position too, though it cannot seek.
TEST(AudioTracks, NoneAndAudioOnly) {
  auto profile = MakeProfile(160, 120, 25, 1);
  Mlt::Producer withVideo(*profile, "norvogm", MediaPath("tl_xvid25.ogm").c_str());
  ASSERT_TRUE(withVideo.is_valid());
  withVideo.set("audio_index", -1);
  EXPECT_TRUE(mlt_frame_is_test_audio(FrameAt(withVideo, 3)->get_frame()));

  const std::string path = MediaPath("vorbis.ogg");
  const TruthAudio truth = ReadTruthAudio(path, 0);
  Mlt::Producer audioOnly(*profile, "norvogm", path.c_str());
  ASSERT_TRUE(audioOnly.is_valid());
  EXPECT_EQ(audioOnly.get_int("video_index"), -1);
  EXPECT_EQ(audioOnly.get_int("audio_index"), 0);
  for (int p : {0, 1, 2, 30, 31, 10, 11, 0}) {
    const Audio a = AudioOf(*FrameAt(audioOnly, p), 25.0, truth.rate, truth.channels);
    const int64_t first = mlt_audio_calculate_samples_to_position(25.0f, truth.rate, p);
    EXPECT_TRUE(a.s16 == truth.Samples(first, a.samples)) << "position " << p;
  }
}

}  // namespace
}  // namespace mlttest
