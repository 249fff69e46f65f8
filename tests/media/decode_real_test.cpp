// The component with our real host media library behind it, on real files
// made by ffmpeg and ogmmerge, against ffmpeg's own decode of the same
// files: every picture ReadVideo hands out, the PCM of every audio track,
// subtitles drawn onto frames, and the first frame after a seek.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "component_probe.h"
#include "hostmedia/video/picture_layout.h"

namespace {

using media::Component;
using media::IndexOf;
using media::MediaPath;
using media::Picture;


// --- video ------------------------------------------------------------------

struct VideoCase {
  const char* name;
  const char* file;
  const char* oracleFile;  // what ffmpeg decodes
  const char* pixFmt;
  int32_t colorFormat;
  bool topDown;
};

std::ostream& operator<<(std::ostream& os, const VideoCase& c) { return os << c.name; }

const VideoCase kVideoCases[] = {
    // B-frames: the decoder reorders, and Drain gives the held-back frames.
    {"XvidBFrames", "xvid_bframes.ogm", "xvid_bframes.ogm", "yuv420p", hostmedia::kColorI420, true},
    {"Div3", "div3.ogm", "div3.ogm", "yuv420p", hostmedia::kColorI420, true},
    // Full-range JPEG pictures, converted to I420 by the decoder as ffmpeg
    // converts them for -pix_fmt yuv420p.
    {"Mjpeg", "mjpg.ogm", "mjpg.ogm", "yuv420p", hostmedia::kColorI420, true},
    {"H264", "h264.ogm", "h264.ogm", "yuv420p", hostmedia::kColorI420, true},
    {"Theora", "theora_vorbis.ogv", "theora_vorbis.ogv", "yuv420p", hostmedia::kColorI420, true},
    // No host codec: the installed decompressor, bottom-up BGR.
    {"Wmv1Decompressor", "wmv1.ogm", "wmv1.ogm", "bgr24", hostmedia::kColorDecompressedBgr24, false},
    // The OGM stream header cannot carry WMV2's set-up bytes, so ffmpeg and
    // the decompressor both decode with the same concealed errors.
    {"Wmv2Decompressor", "wmv2.ogm", "wmv2.ogm", "bgr24", hostmedia::kColorDecompressedBgr24, false},
    // ffmpeg cannot decode uncompressed video from an OGM (its demuxer takes
    // no bit count from the stream header); the AVI the OGM was made from
    // holds the same pictures.
    {"RgbBottomUp", "rgb_bottom_up.ogm", "rgb_bottom_up.avi", "bgr24", hostmedia::kColorBgr24, false},
    {"RgbTopDown", "rgb_top_down.ogm", "rgb_top_down.avi", "bgr24", hostmedia::kColorBgr24, true},
};

class VideoDecode : public testing::TestWithParam<VideoCase> {};

TEST_P(VideoDecode, EveryFrameEqualsFfmpegInOrder) {
  const VideoCase& c = GetParam();
  const std::vector<std::string> expected = media::FfmpegFrameMd5s(MediaPath(c.oracleFile), c.pixFmt);
  ASSERT_FALSE(expected.empty()) << "ffmpeg decoded nothing from " << c.oracleFile;

  Component file;
  ASSERT_TRUE(file.Open(MediaPath(c.file))) << std::hex << file.hr;
  const double duration = file.VideoDuration();
  std::vector<Picture> frames = file.AllPictures();
  ASSERT_FALSE(frames.empty());

  // Every picture is handed out, the last one too, each in its own frame
  // period: the video ends with its last picture, not a blank frame.
  for (const Picture& p : frames) ASSERT_FALSE(p.Blank()) << "blank frame at " << p.startMs;
  const double period = duration / static_cast<double>(frames.size());
  EXPECT_NEAR(frames.back().startMs + frames.back().durationMs, duration, 1e-6);

  for (size_t i = 0; i < frames.size(); ++i) {
    const Picture& p = frames[i];
    EXPECT_EQ(p.colorFormat, c.colorFormat) << "frame " << i;
    EXPECT_EQ(p.topDown, c.topDown) << "frame " << i;
    EXPECT_NEAR(p.startMs, static_cast<double>(i) * period, 1e-3) << "frame " << i;
    EXPECT_NEAR(p.durationMs, period, 1e-3) << "frame " << i;
    EXPECT_EQ(p.md5, i < expected.size() ? expected[i] : std::string("(none)"))
        << "frame " << i << " at " << p.startMs << " ms; found at ffmpeg frame "
        << IndexOf(expected, p.md5) << " of " << expected.size();
  }
  EXPECT_EQ(frames.size(), expected.size());
}

INSTANTIATE_TEST_SUITE_P(RealFiles, VideoDecode, testing::ValuesIn(kVideoCases),
                         [](const testing::TestParamInfo<VideoCase>& i) { return std::string(i.param.name); });

// --- audio ------------------------------------------------------------------

struct AudioCase {
  const char* name;
  const char* file;
  int track;
  int channels;
  uint32_t sampleRate;
  int tolerance;  // largest difference allowed in one sample, in steps
  // Sample frames the component gives beyond ffmpeg's decode at the end
  // (negative: fewer), as a range; the starts are the same.
  int64_t extraMin;
  int64_t extraMax;
};

std::ostream& operator<<(std::ostream& os, const AudioCase& c) { return os << c.name; }

const AudioCase kAudioCases[] = {
    {"Mp3Stereo", "xvid_mp3_srt.ogm", 0, 2, 44100, 0, 0, 0},
    {"Mp3Mono", "two_audio_two_text.ogm", 0, 1, 32000, 0, 0, 0},
    // libavcodec's AC-3 parser holds the last frame back until a following
    // frame starts; it comes out when the track ends.
    {"Ac3", "two_audio_two_text.ogm", 1, 2, 48000, 0, 0, 0},
    {"Pcm", "rgb_bottom_up.ogm", 0, 2, 22050, 0, 0, 0},
    // The re-packaged stream decodes to ffmpeg's samples, and ends where
    // the stream's last granule position says, as ffmpeg cuts it.
    {"VorbisWithTheora", "theora_vorbis.ogv", 0, 2, 48000, 0, 0, 0},
    {"VorbisOnly", "vorbis.ogg", 0, 1, 44100, 0, 0, 0},
};

class AudioDecode : public testing::TestWithParam<AudioCase> {};

TEST_P(AudioDecode, PcmEqualsFfmpeg) {
  const AudioCase& c = GetParam();
  const std::vector<int16_t> expected = media::FfmpegPcm(MediaPath(c.file), c.track);
  ASSERT_FALSE(expected.empty()) << "ffmpeg decoded nothing from " << c.file;

  Component file;
  ASSERT_TRUE(file.Open(MediaPath(c.file))) << std::hex << file.hr;
  if (c.track != 0) file->put_audioTrackNumber(c.track);
  int channels = 0;
  uint32_t rate = 0;
  // An odd count, so that the held-over PCM is exercised on every buffer.
  const std::vector<int16_t> got = file.AllAudio(1001, &channels, &rate);
  ASSERT_EQ(channels, c.channels);
  ASSERT_EQ(rate, c.sampleRate);
  ASSERT_FALSE(got.empty());

  const int64_t extra =
      (static_cast<int64_t>(got.size()) - static_cast<int64_t>(expected.size())) / c.channels;
  EXPECT_GE(extra, c.extraMin) << got.size() << " samples against ffmpeg's " << expected.size();
  EXPECT_LE(extra, c.extraMax) << got.size() << " samples against ffmpeg's " << expected.size();

  const size_t n = std::min(got.size(), expected.size());
  int worst = 0;
  size_t worstAt = 0;
  size_t differing = 0;
  for (size_t i = 0; i < n; ++i) {
    const int d = std::abs(static_cast<int>(got[i]) - static_cast<int>(expected[i]));
    if (d > 0) ++differing;
    if (d > worst) {
      worst = d;
      worstAt = i;
    }
  }
  EXPECT_LE(worst, c.tolerance) << "at sample " << worstAt / static_cast<size_t>(c.channels)
                                << ", channel " << worstAt % static_cast<size_t>(c.channels) << "; "
                                << differing << " of " << n << " values differ";
}

INSTANTIATE_TEST_SUITE_P(RealFiles, AudioDecode, testing::ValuesIn(kAudioCases),
                         [](const testing::TestParamInfo<AudioCase>& i) { return std::string(i.param.name); });

// --- subtitles --------------------------------------------------------------

struct Box {
  int left = 0;
  int right = -1;  // inclusive; right < left: nothing changed
  int top = 0;
  int bottom = -1;
  bool Empty() const { return right < left; }
};

// Pixels of the luma plane that differ between two I420 pictures.
Box ChangedLuma(const Picture& a, const Picture& b) {
  Box box{a.width, -1, a.rows, -1};
  for (int y = 0; y < a.rows; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const size_t i = static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x);
      if (a.bytes[i] == b.bytes[i]) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

// Whether the chroma planes differ outside the box (scaled to chroma).
bool ChromaChangedOutside(const Picture& a, const Picture& b, const Box& box) {
  const int cw = (a.width + 1) / 2;
  const int ch = (a.rows + 1) / 2;
  const size_t luma = static_cast<size_t>(a.width) * static_cast<size_t>(a.rows);
  for (int plane = 0; plane < 2; ++plane) {
    const size_t base = luma + static_cast<size_t>(plane) * static_cast<size_t>(cw * ch);
    for (int y = 0; y < ch; ++y) {
      for (int x = 0; x < cw; ++x) {
        const size_t i = base + static_cast<size_t>(y * cw + x);
        if (a.bytes[i] == b.bytes[i]) continue;
        const bool inside = !box.Empty() && x >= box.left / 2 && x <= box.right / 2 && y >= box.top / 2 &&
                            y <= box.bottom / 2;
        if (!inside) return true;
      }
    }
  }
  return false;
}

// The same file read twice, with its first text track and with none: a
// frame with a subtitle drawn differs only in a box in the lower part of
// the picture, centred; the others are identical, and the cues are drawn
// in the order of the SRT, each on a run of frames.
TEST(SubtitlesDrawn, OnlyInsideACentredBoxAtTheBottom) {
  const std::string path = MediaPath("xvid_mp3_srt.ogm");
  Component on;
  Component off;
  ASSERT_TRUE(on.Open(path));
  ASSERT_TRUE(off.Open(path));
  int32_t track = -2;
  on->get_dataTrackNumber(&track);
  ASSERT_EQ(track, 0);
  off->put_dataTrackNumber(-1);

  const std::vector<Picture> with = on.AllPictures();
  const std::vector<Picture> without = off.AllPictures();
  ASSERT_EQ(with.size(), without.size());
  ASSERT_GT(with.size(), 2u);

  // Runs of consecutive frames with a subtitle drawn, and their boxes.
  struct Run {
    size_t first = 0;
    size_t last = 0;
    Box box;
  };
  std::vector<Run> runs;
  for (size_t i = 0; i + 1 < with.size(); ++i) {
    const Picture& a = with[i];
    const Picture& b = without[i];
    ASSERT_EQ(a.colorFormat, hostmedia::kColorI420);
    ASSERT_EQ(a.bytes.size(), b.bytes.size()) << "frame " << i;
    EXPECT_EQ(a.startMs, b.startMs) << "frame " << i;
    const Box box = ChangedLuma(a, b);
    EXPECT_FALSE(ChromaChangedOutside(a, b, box)) << "frame " << i << " at " << a.startMs << " ms";
    if (box.Empty()) {
      EXPECT_EQ(a.md5, b.md5) << "frame " << i;
      continue;
    }
    EXPECT_GE(box.top, a.rows / 2) << "frame " << i << ": the text reaches into the upper half";
    const int centre2 = box.left + box.right;  // twice the box's centre
    EXPECT_LE(std::abs(centre2 - (a.width - 1)), a.width / 8)
        << "frame " << i << ": box " << box.left << ".." << box.right << " is not centred";
    if (!runs.empty() && runs.back().last + 1 == i) {
      runs.back().last = i;
      Box& r = runs.back().box;
      r.left = std::min(r.left, box.left);
      r.right = std::max(r.right, box.right);
      r.top = std::min(r.top, box.top);
      r.bottom = std::max(r.bottom, box.bottom);
    } else {
      runs.push_back({i, i, box});
    }
  }
  // "First line" and "Second line" are drawn, each on a run of frames
  // lasting about as long as its cue (1000 and 1250 ms at 40 ms a frame);
  // the second, longer text gives a wider box.
  ASSERT_GE(runs.size(), 2u);
  EXPECT_NEAR(static_cast<double>(runs[0].last - runs[0].first + 1), 1000.0 / 40.0, 3.0);
  EXPECT_NEAR(static_cast<double>(runs[1].last - runs[1].first + 1), 1250.0 / 40.0, 3.0);
  EXPECT_GT(runs[1].box.right - runs[1].box.left, runs[0].box.right - runs[0].box.left);
  // Between the runs the frames are identical (checked above), and the
  // first frame shows no subtitle.
  EXPECT_GT(runs[0].first, 0u);
}

// --- seeking ----------------------------------------------------------------

// The frame a read from the start hands out at time t: the last one whose
// span [start, start + duration) holds t.
int CoveringFrame(const std::vector<Picture>& frames, double t) {
  int found = -1;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (!frames[i].Blank() && frames[i].startMs <= t && t < frames[i].startMs + frames[i].durationMs) {
      found = static_cast<int>(i);
    }
  }
  return found;
}

struct SeekCase {
  const char* name;
  const char* file;
  double target;
};

std::ostream& operator<<(std::ostream& os, const SeekCase& c) { return os << c.name; }

// Targets away from frame boundaries. MJPEG: every frame a keyframe, one
// frame per page. DIV3: a keyframe every 12 frames, several frames per page.
const SeekCase kSeekCases[] = {
    {"MjpegMidFrame", "mjpg.ogm", 530.0},
    {"MjpegLate", "mjpg.ogm", 1010.0},
    {"Div3AfterKeyframe", "div3.ogm", 330.0},
    {"Div3BetweenKeyframes", "div3.ogm", 610.0},
    {"Div3OnKeyframePage", "div3.ogm", 810.0},
};

class SeekDecode : public testing::TestWithParam<SeekCase> {};

// After Seek(T) the first frame is the picture a read from the start shows
// at T, which is one of ffmpeg's frames; its start is T and it runs to the
// end of that frame.
TEST_P(SeekDecode, FirstFrameIsThePictureShownAtTheTarget) {
  const SeekCase& c = GetParam();
  const std::string path = MediaPath(c.file);
  const std::vector<std::string> expected = media::FfmpegFrameMd5s(path, "yuv420p");
  Component linear;
  ASSERT_TRUE(linear.Open(path));
  const std::vector<Picture> frames = linear.AllPictures();
  const int at = CoveringFrame(frames, c.target);
  ASSERT_GE(at, 0) << "no frame of a full read covers " << c.target;

  Component sought;
  ASSERT_TRUE(sought.Open(path));
  ASSERT_EQ(sought->Seek(c.target), platform::S_OK);
  double now = 0.0;
  sought->get_videoCurrentTime(&now);
  EXPECT_EQ(now, c.target);
  Picture first;
  ASSERT_TRUE(sought.NextPicture(&first));
  EXPECT_EQ(first.startMs, c.target);
  const Picture& shown = frames[static_cast<size_t>(at)];
  const int seekIndex = IndexOf(expected, first.md5);
  const int readIndex = IndexOf(expected, shown.md5);
  EXPECT_GE(seekIndex, 0) << "the picture after the seek is none of ffmpeg's";
  EXPECT_NEAR(first.startMs + first.durationMs, shown.startMs + shown.durationMs, 1e-6);
  EXPECT_EQ(first.md5, shown.md5) << "the seek shows ffmpeg frame " << seekIndex
                                  << ", a full read shows frame " << readIndex;
}

INSTANTIATE_TEST_SUITE_P(RealFiles, SeekDecode, testing::ValuesIn(kSeekCases),
                         [](const testing::TestParamInfo<SeekCase>& i) { return std::string(i.param.name); });

}  // namespace
