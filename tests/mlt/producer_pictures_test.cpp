// Pictures through MLT's C++ API: positions fetched in any order give the
// component's frame for their time, at the file's rate and at another, from
// several threads, with subtitles burnt in when asked.
#include "component_truth.h"
#include "mlt_support.h"

#include <gtest/gtest.h>

#include <thread>

namespace mlttest {
namespace {

struct PictureCase {
  const char* file;
  int width, height;
  int profileNum, profileDen;
  // The file's exact rate: position p at the profile's rate lies in the
  // file's frame floor(p * file / profile).
  int fileNum, fileDen;
  std::vector<int> positions;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.file << " at " << c.profileNum << "/" << c.profileDen; }

int64_t FileSlot(const PictureCase& c, int p) {
  return static_cast<int64_t>(p) * c.profileDen * c.fileNum / (static_cast<int64_t>(c.profileNum) * c.fileDen);
}

class Pictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(Pictures, EachPositionGivesTheComponentsFrameForItsTime) {
  const PictureCase& c = GetParam();
  const std::string path = MediaPath(c.file);
  const TruthVideo truth = ReadTruthVideo(path);
  auto profile = MakeProfile(c.width, c.height, c.profileNum, c.profileDen);
  Mlt::Producer producer(*profile, "norvogm", path.c_str());
  ASSERT_TRUE(producer.is_valid());
  for (int p : c.positions) {
    SCOPED_TRACE("position " + std::to_string(p));
    auto frame = FrameAt(producer, p);
    const Image image = ImageOf(*frame);
    ASSERT_EQ(image.format, mlt_image_yuv420p);
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, c.height);
    const TruthFrame& expected = truth.Slot(FileSlot(c, p));
    EXPECT_TRUE(image.bytes == expected.yuv) << "not the frame starting at " << expected.startMs << " ms";
  }
}

// Forwards, backwards, runs of consecutive positions and single jumps.
const std::vector<int> kWalk25 = {0, 1, 2, 3, 50, 51, 52, 10, 9, 8, 99, 98, 0, 63, 64, 65, 30, 31, 97, 5};
const std::vector<int> kWalkDrops = {0, 8, 9, 10, 11, 12, 13, 14, 29, 30, 31, 32, 12, 11, 30, 49, 10, 13};
const std::vector<int> kWalk2997 = {0, 1, 2, 3, 4, 45, 44, 46, 47, 89, 88, 10, 11, 12, 13, 14, 30, 29, 60, 2};
const std::vector<int> kWalkPart = {0, 1, 2, 40, 39, 20, 21, 22, 5, 0};

INSTANTIATE_TEST_SUITE_P(
    Files, Pictures,
    ::testing::Values(
        // ogmmerge: MPEG-4 with MP3 and SRT
        PictureCase{"tl_xvid25.ogm", 160, 120, 25, 1, 25, 1, kWalk25},
        // an AVI whose empty chunks ogmmerge turned into longer packets
        PictureCase{"tl_drops.ogm", 160, 120, 25, 1, 25, 1, kWalkDrops},
        // B-frames at 29.97
        PictureCase{"tl_bframes.ogm", 160, 120, 30000, 1001, 30000, 1001, kWalk2997},
        // Theora + Vorbis
        PictureCase{"tl_theora25.ogv", 176, 144, 25, 1, 25, 1, {0, 1, 2, 40, 41, 74, 73, 20, 21, 3}},
        PictureCase{"tl_theora2997.ogv", 176, 144, 30000, 1001, 30000, 1001, kWalk2997},
        // Vorbis in OGM; the part ogmsplit cut, whose audio starts late
        PictureCase{"tl_vorbis_in_ogm.ogm", 160, 120, 25, 1, 25, 1, kWalk25},
        PictureCase{"tl_part.ogm", 160, 120, 25, 1, 25, 1, kWalkPart},
        // profiles at another rate than the file's: each position the frame
        // that covers its time
        PictureCase{"tl_xvid25.ogm", 160, 120, 30000, 1001, 25, 1,
                    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 60, 61, 62, 63, 64, 65, 119, 30, 29, 28}},
        PictureCase{"tl_bframes.ogm", 160, 120, 25, 1, 30000, 1001,
                    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 70, 74, 73, 40, 41, 42}}));

// The 25 fps file in a 29.97 profile, against the times themselves: the
// frame that holds p * 1001 / 30000 s.
TEST(PicturesAtAnotherRate, CoverThePositionsTime) {
  const std::string path = MediaPath("tl_xvid25.ogm");
  const TruthVideo truth = ReadTruthVideo(path);
  auto profile = MakeProfile(160, 120, 30000, 1001);
  Mlt::Producer producer(*profile, "norvogm", path.c_str());
  ASSERT_TRUE(producer.is_valid());
  EXPECT_EQ(producer.get_length(), 120);  // 4 s at 29.97
  for (int p = 0; p < 120; ++p) {
    auto frame = FrameAt(producer, p);
    const TruthFrame& expected = truth.At(p * 1001.0 / 30.0);
    EXPECT_TRUE(ImageOf(*frame).bytes == expected.yuv) << "position " << p;
  }
}

// MLT's consumers get frames in one thread and render them in several.
TEST(PicturesFromThreads, FramesRenderedConcurrentlyAreTheirOwn) {
  const std::string path = MediaPath("ntsc48.ogm");
  const TruthVideo truth = ReadTruthVideo(path);
  const TruthAudio pcm = ReadTruthAudio(path, 1);
  auto profile = MakeProfile(160, 120, 30000, 1001);
  Mlt::Producer producer(*profile, "norvogm", path.c_str());
  ASSERT_TRUE(producer.is_valid());
  producer.set("audio_index", 2);  // MP3
  const double fps = 30000.0 / 1001.0;
  std::vector<std::unique_ptr<Mlt::Frame>> frames;
  std::vector<int> positions;
  for (int p = 0; p < 90; ++p) positions.push_back(p);
  for (int p = 80; p >= 0; p -= 7) positions.push_back(p);
  for (int p : positions) frames.push_back(FrameAt(producer, p));
  std::vector<int> wrongPictures(4, 0), wrongAudio(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (size_t i = t; i < frames.size(); i += 4) {
        const int p = positions[i];
        if (ImageOf(*frames[i]).bytes != truth.Slot(p).yuv) ++wrongPictures[t];
        const Audio a = AudioOf(*frames[i], fps, pcm.rate, pcm.channels);
        const int64_t first = mlt_audio_calculate_samples_to_position(static_cast<float>(fps), pcm.rate, p);
        if (a.s16 != pcm.Samples(first, a.samples)) ++wrongAudio[t];
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(wrongPictures[t], 0) << "thread " << t;
    EXPECT_EQ(wrongAudio[t], 0) << "thread " << t;
  }
}

// subtitle_index names the text stream burnt in; -1 (the default) none.
TEST(PicturesWithSubtitles, TheChosenTextTrackIsDrawn) {
  const std::string path = MediaPath("tl_xvid25.ogm");
  const TruthVideo plain = ReadTruthVideo(path, -1);
  const TruthVideo drawn = ReadTruthVideo(path, 0);
  auto profile = MakeProfile(160, 120, 25, 1);
  Mlt::Producer producer(*profile, "norvogm", path.c_str());
  ASSERT_TRUE(producer.is_valid());
  EXPECT_EQ(producer.get_int("subtitle_index"), -1);
  // 0.5 - 1.5 s and 2 - 3.25 s carry cues.
  const std::vector<int> positions = {5, 30, 31, 60, 20, 12, 13, 70};
  for (int p : positions) {
    EXPECT_TRUE(ImageOf(*FrameAt(producer, p)).bytes == plain.Slot(p).yuv) << "position " << p;
  }
  producer.set("subtitle_index", 2);
  for (int p : positions) {
    EXPECT_TRUE(ImageOf(*FrameAt(producer, p)).bytes == drawn.Slot(p).yuv) << "position " << p;
  }
  ASSERT_NE(plain.Slot(30).yuv, drawn.Slot(30).yuv);  // the cue shows
  producer.set("subtitle_index", -1);
  EXPECT_TRUE(ImageOf(*FrameAt(producer, 30)).bytes == plain.Slot(30).yuv);
}

// video_index -1: no pictures of ours (MLT's test card); the audio stays.
TEST(PicturesOff, VideoIndexMinusOneGivesNoPicture) {
  const std::string path = MediaPath("tl_xvid25.ogm");
  auto profile = MakeProfile(160, 120, 25, 1);
  Mlt::Producer producer(*profile, "norvogm", path.c_str());
  ASSERT_TRUE(producer.is_valid());
  producer.set("video_index", -1);
  auto frame = FrameAt(producer, 10);
  EXPECT_TRUE(mlt_frame_is_test_card(frame->get_frame()));
  EXPECT_FALSE(mlt_frame_is_test_audio(frame->get_frame()));
  producer.set("video_index", 0);
  EXPECT_FALSE(mlt_frame_is_test_card(FrameAt(producer, 10)->get_frame()));
}

}  // namespace
}  // namespace mlttest
