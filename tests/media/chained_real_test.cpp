// Chained files (links one after another, as `cat` of two Ogg files makes
// them) through the component with our host media library behind it: the
// links play in sequence, each link starting where the longest stream of the
// link before ends. A link's video continues the video track; its audio
// continues the audio track of its format, and audio of another format is a
// track of its own at its link's time. The truth is each link file on its
// own: oggdec and opusdec decode it, ffmpeg gives its pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "component_probe.h"
#include <norvogmfile3/norvogmfile3.h>
#include "media_oracles.h"
#include "scratch_dir.h"

namespace {

using media::Component;
using media::MediaPath;
using platform::S_OK;

enum class Decoder { Oggdec, Opusdec };

struct ChainCase {
  const char* name;
  const char* file;
  // The link files, in the chain's order.
  std::vector<const char*> links;
  Decoder decoder;
  int channels;  // of the first audio track
  uint32_t rate;
  // Per audio track, in the order `info` lists them: the links whose audio
  // it plays.
  std::vector<std::vector<size_t>> tracks;
  // The links whose video the video track plays (none: no video).
  std::vector<size_t> video;
  // The most a sample may differ from the reference decoder's
  // (libavcodec's Vorbis decoder against libvorbis's).
  int tolerance;
};

std::ostream& operator<<(std::ostream& os, const ChainCase& c) { return os << c.name; }

const std::filesystem::path& Scratch() { return media::ScratchDir("norv_chained_"); }

constexpr double kFps = 25.0;

struct Pcm {
  std::vector<int16_t> samples;
  int channels = 0;
  uint32_t rate = 0;
};

// The samples, channels and rate of a WAV file.
Pcm ReadWav(const std::string& path) {
  Pcm out;
  const std::string bytes = media::ReadWholeFile(path);
  for (size_t at = 12; at + 8 <= bytes.size();) {
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (bytes.compare(at, 4, "fmt ") == 0 && at + 16 <= bytes.size()) {
      uint16_t channels = 0;
      std::memcpy(&channels, bytes.data() + at + 10, 2);
      std::memcpy(&out.rate, bytes.data() + at + 12, 4);
      out.channels = channels;
    }
    if (bytes.compare(at, 4, "data") == 0) {
      const size_t n = std::min<size_t>(size, bytes.size() - at - 8) / 2;
      out.samples.resize(n);
      std::memcpy(out.samples.data(), bytes.data() + at + 8, n * 2);
      return out;
    }
    at += 8 + size + (size & 1);
  }
  return out;
}

// The reference decoder's decode of one link file.
Pcm Reference(Decoder d, const std::string& link) {
  const std::string out = (Scratch() / (link + ".wav")).string();
  std::vector<std::string> argv;
  if (d == Decoder::Oggdec) {
    argv = {"oggdec", "-Q", "-o", out, MediaPath(link)};
  } else {
    argv = {"opusdec", "--quiet", "--rate", "48000", "--no-dither", MediaPath(link), out};
  }
  const media::CommandResult r = media::Run(argv);
  EXPECT_EQ(r.exitCode, 0) << argv[0] << " on " << link;
  return ReadWav(out);
}

// What the chain's links hold, from the truth of each link file.
struct Links {
  std::vector<Pcm> audio;
  std::vector<std::vector<std::string>> pictures;  // ffmpeg's MD5 of each
  std::vector<double> start;                       // seconds on the time line
};

Links Truth(const ChainCase& c) {
  Links l;
  double at = 0.0;
  for (const char* link : c.links) {
    l.audio.push_back(Reference(c.decoder, link));
    const std::string name = link;
    const bool video = name.size() > 4 && name.compare(name.size() - 4, 4, ".ogv") == 0;
    l.pictures.push_back(video ? media::FfmpegFrameMd5s(MediaPath(link), "yuv420p") : std::vector<std::string>{});
    l.start.push_back(at);
    // A link ends with its longest stream.
    const Pcm& a = l.audio.back();
    const double audio = a.channels > 0 && a.rate > 0
                             ? static_cast<double>(a.samples.size() / static_cast<size_t>(a.channels)) / a.rate
                             : 0.0;
    at += std::max(audio, static_cast<double>(l.pictures.back().size()) / kFps);
  }
  return l;
}

// Audio track t as its links place it: silence up to each link's start,
// then the link's decode.
std::vector<int16_t> TrackReference(const ChainCase& c, const Links& l, size_t t, int* channels, uint32_t* rate) {
  std::vector<int16_t> out;
  const Pcm& first = l.audio[c.tracks[t].front()];
  *channels = first.channels;
  *rate = first.rate;
  for (const size_t link : c.tracks[t]) {
    const size_t start = static_cast<size_t>(std::floor(l.start[link] * first.rate + 0.5)) *
                         static_cast<size_t>(first.channels);
    if (out.size() < start) out.resize(start, 0);
    out.insert(out.end(), l.audio[link].samples.begin(), l.audio[link].samples.end());
  }
  return out;
}

int WorstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t from = 0) {
  int worst = 0;
  for (size_t i = 0; i < a.size() && from + i < b.size(); ++i) {
    worst = std::max(worst, std::abs(static_cast<int>(a[i]) - static_cast<int>(b[from + i])));
  }
  return worst;
}

class Chained : public testing::TestWithParam<ChainCase> {};
// The chains with video.
class ChainedVideo : public Chained {};

// Each audio track plays its links one after the other, each at its link's
// start, as the reference decoder decodes the link files (the trims of each
// link its own); its duration is what it hands out.
TEST_P(Chained, AudioPlaysTheLinksInSequence) {
  const ChainCase& c = GetParam();
  const Links l = Truth(c);
  Component file;
  ASSERT_TRUE(file.Open(MediaPath(c.file))) << std::hex << file.hr;
  int32_t tracks = 0;
  ASSERT_EQ(file->get_audioTracksCount(&tracks), S_OK);
  ASSERT_EQ(static_cast<size_t>(tracks), c.tracks.size());
  for (size_t t = 0; t < c.tracks.size(); ++t) {
    SCOPED_TRACE("track " + std::to_string(t));
    int channels = 0;
    uint32_t rate = 0;
    const std::vector<int16_t> expected = TrackReference(c, l, t, &channels, &rate);
    ASSERT_EQ(file->put_audioTrackNumber(static_cast<int32_t>(t)), S_OK);
    int gotChannels = 0;
    uint32_t gotRate = 0;
    const std::vector<int16_t> got = file.AllAudio(4096, &gotChannels, &gotRate);
    EXPECT_EQ(gotChannels, channels);
    EXPECT_EQ(gotRate, rate);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_LE(WorstDifference(got, expected), c.tolerance);
    double duration = 0.0;
    ASSERT_EQ(file->get_audioDuration(&duration), S_OK);
    EXPECT_NEAR(duration, static_cast<double>(expected.size() / static_cast<size_t>(channels)) * 1000.0 / rate, 0.01);
  }
}

// The frame nearest a link's start: pictures stay on the video's frame
// grid.
double FrameStart(double linkStart) { return std::floor(linkStart * kFps + 0.5) / kFps; }

// The video plays its links' pictures one after the other, each link's
// first picture at the link's start (the frame nearest it) and the others
// one frame apart; a link's last picture lasts until the next link starts.
TEST_P(ChainedVideo, VideoPlaysTheLinksInSequence) {
  const ChainCase& c = GetParam();
  const Links l = Truth(c);
  Component file;
  ASSERT_TRUE(file.Open(MediaPath(c.file))) << std::hex << file.hr;
  const std::vector<media::Picture> pictures = file.AllPictures();
  size_t k = 0;
  double end = 0.0;
  for (const size_t link : c.video) {
    for (size_t f = 0; f < l.pictures[link].size(); ++f, ++k) {
      ASSERT_LT(k, pictures.size());
      SCOPED_TRACE("link " + std::to_string(link) + " frame " + std::to_string(f));
      EXPECT_NEAR(pictures[k].startMs, (FrameStart(l.start[link]) + static_cast<double>(f) / kFps) * 1000.0, 0.01);
      EXPECT_EQ(pictures[k].md5, l.pictures[link][f]);
    }
    end = FrameStart(l.start[link]) + static_cast<double>(l.pictures[link].size()) / kFps;
  }
  EXPECT_EQ(pictures.size(), k);
  EXPECT_NEAR(file.VideoDuration(), end * 1000.0, 0.01);
}

// A seek into any link hands out the sample the time names (round(t × rate
// / 1000) of the links' decode) and, with video, the picture shown then:
// the seeks taken from the first link to the last, then (opened afresh, so
// that no picture kept from the first pass answers) from the last link back
// to the first. (The component seeks a file by its video; `ogmread audio
// --start` on a chain without one: ChainedCli.)
TEST_P(ChainedVideo, SeeksLandInTheirLink) {
  const ChainCase& c = GetParam();
  const Links l = Truth(c);
  int channels = 0;
  uint32_t rate = 0;
  const std::vector<int16_t> expected = TrackReference(c, l, 0, &channels, &rate);
  const int32_t count = static_cast<int32_t>(rate / 100);  // 10 ms
  const double endMs = static_cast<double>(expected.size() / static_cast<size_t>(channels)) * 1000.0 / rate;
  std::vector<double> targets;
  for (const size_t link : c.tracks[0]) {
    for (const double into : {0.0, 3.0, 123.4, 240.0, 610.0}) {
      const double t = l.start[link] * 1000.0 + into;
      if (t + 10.0 <= endMs) targets.push_back(t);
    }
  }
  for (const bool back : {false, true}) {
    Component file;
    ASSERT_TRUE(file.Open(MediaPath(c.file))) << std::hex << file.hr;
    if (back) std::reverse(targets.begin(), targets.end());
    for (const double t : targets) {
      SCOPED_TRACE("Seek(" + std::to_string(t) + ")");
      ASSERT_EQ(file->Seek(t), S_OK);
      const size_t first = static_cast<size_t>(std::floor(t * rate / 1000.0 + 0.5));
      const std::vector<int16_t> got = file.Samples(count);
      ASSERT_EQ(got.size(), static_cast<size_t>(count) * static_cast<size_t>(channels));
      EXPECT_LE(WorstDifference(got, expected, first * static_cast<size_t>(channels)), c.tolerance);
      // The picture shown at t: the last one starting at or before it
      // (none after the video's end).
      std::string shown;
      double videoEnd = 0.0;
      for (const size_t v : c.video) {
        for (size_t f = 0; f < l.pictures[v].size(); ++f) {
          if ((FrameStart(l.start[v]) + static_cast<double>(f) / kFps) * 1000.0 <= t + 1e-6) shown = l.pictures[v][f];
        }
        videoEnd = (FrameStart(l.start[v]) + static_cast<double>(l.pictures[v].size()) / kFps) * 1000.0;
      }
      if (t >= videoEnd) continue;
      media::Picture picture;
      ASSERT_TRUE(file.NextPicture(&picture));
      EXPECT_EQ(picture.md5, shown);
    }
  }
}

const ChainCase kAudioChains[] = {
    {"OggencNewSerials", "vorbis_ab.ogg", {"v44a.ogg", "v44b.ogg"}, Decoder::Oggdec, 2, 44100, {{0, 1}}, {}, 2},
    {"OggencOtherRate", "vorbis_rates.ogg", {"v44a.ogg", "v48.ogg"}, Decoder::Oggdec, 2, 44100, {{0}, {1}}, {}, 2},
    {"OggencSameSerials", "vorbis_twice.ogg", {"v44a.ogg", "v44a.ogg"}, Decoder::Oggdec, 2, 44100, {{0, 1}}, {}, 2},
    {"Opusenc", "opus_ab.opus", {"op48a.opus", "op48b.opus"}, Decoder::Opusdec, 2, 48000, {{0, 1}}, {}, 0},
    {"OpusencMono", "opus_mono.opus", {"op48a.opus", "op16m.opus"}, Decoder::Opusdec, 2, 48000, {{0}, {1}}, {}, 0},
};

const ChainCase kVideoChains[] = {
    {"FfmpegNewSerials", "tv_new.ogv", {"tv1.ogv", "tv2.ogv"}, Decoder::Oggdec, 2, 44100, {{0, 1}}, {0, 1}, 2},
    {"FfmpegSameSerials", "tv_same.ogv", {"tv1.ogv", "tv3.ogv"}, Decoder::Oggdec, 2, 44100, {{0, 1}}, {0, 1}, 2},
    {"FfmpegTwice", "tv_twice.ogv", {"tv1.ogv", "tv1.ogv"}, Decoder::Oggdec, 2, 44100, {{0, 1}}, {0, 1}, 2},
    // ffmpeg's libtheora writes other setup headers than GStreamer's
    // theoraenc (other quantisation and Huffman tables): each link's
    // pictures are decoded with its own, in either order, and a link with
    // the first one's headers after one with others.
    {"GstreamerThenFfmpeg", "gst_ff.ogv", {"gst.ogv", "tv2.ogv"}, Decoder::Oggdec, 2, 44100, {{0, 1}}, {0, 1}, 2},
    {"FfmpegThenGstreamer", "ff_gst.ogv", {"tv2.ogv", "gst.ogv"}, Decoder::Oggdec, 2, 44100, {{0, 1}}, {0, 1}, 2},
    {"GstreamerFfmpegGstreamer",
     "gst_ff_gst.ogv",
     {"gst.ogv", "tv2.ogv", "gst.ogv"},
     Decoder::Oggdec,
     2,
     44100,
     {{0, 1, 2}},
     {0, 1, 2},
     2},
    // oggenc's Vorbis (its last page cut inside its last block) beside
    // video: a seek's pre-roll starts the reading on the first link's last
    // page, whose cut must still be made.
    {"OggzMerged", "oggz_ab.ogv", {"va.ogv", "vb.ogv"}, Decoder::Oggdec, 2, 44100, {{0, 1}}, {0, 1}, 2},
    // The second link starts between two frames: its pictures are on the
    // frame grid, its audio is not, and the third link starts where the
    // second one's audio and video end on their own.
    {"OggzFfmpegOggz",
     "oggz_ff_oggz.ogv",
     {"va.ogv", "tv2.ogv", "va.ogv"},
     Decoder::Oggdec,
     2,
     44100,
     {{0, 1, 2}},
     {0, 1, 2},
     2},
};

std::string CaseName(const testing::TestParamInfo<ChainCase>& i) { return i.param.name; }

INSTANTIATE_TEST_SUITE_P(Audio, Chained, testing::ValuesIn(kAudioChains), CaseName);
INSTANTIATE_TEST_SUITE_P(Video, Chained, testing::ValuesIn(kVideoChains), CaseName);
INSTANTIATE_TEST_SUITE_P(Files, ChainedVideo, testing::ValuesIn(kVideoChains), CaseName);

// `ogmread info` lists the chain's tracks with the durations of all links,
// and `ogmread audio --start` on a chain of audio alone starts in the later
// link at the sample the time names.
TEST(ChainedCli, InfoAndAudioCoverAllLinks) {
  const media::CommandResult info = media::Run({OGMREAD_PATH, "info", "-q", MediaPath("tv_new.ogv")});
  ASSERT_EQ(info.exitCode, 0) << info.out;
  // testsrc2's 2 s and 1.2 s of pictures; the audio ends with the video.
  EXPECT_NE(info.out.find("Video: THEO, 160x120, 25.0 fps, 0 bits, duration 00:00:03.200"), std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("Audio 0: Vorbis (format 0x674F), 44100 Hz, 2 channels, 16 bits, duration 00:00:03.200"),
            std::string::npos)
      << info.out;
  EXPECT_EQ(info.out.find("Audio 1"), std::string::npos) << info.out;
  EXPECT_EQ(info.out.find("Skipped"), std::string::npos) << info.out;

  // A later link's video of another picture format is not taken, and
  // named; one with other setup headers alone is.
  const media::CommandResult skipped = media::Run({OGMREAD_PATH, "info", "-q", MediaPath("gst444_ff.ogv")});
  ASSERT_EQ(skipped.exitCode, 0) << skipped.out;
  EXPECT_NE(skipped.out.find("Skipped: a later link's Theora video is of another format"), std::string::npos)
      << skipped.out;
  EXPECT_EQ(skipped.out.find("Audio 1"), std::string::npos) << skipped.out;
  const media::CommandResult taken = media::Run({OGMREAD_PATH, "info", "-q", MediaPath("gst_ff.ogv")});
  ASSERT_EQ(taken.exitCode, 0) << taken.out;
  EXPECT_EQ(taken.out.find("Skipped"), std::string::npos) << taken.out;

  const ChainCase& c = kAudioChains[0];
  int channels = 0;
  uint32_t rate = 0;
  const std::vector<int16_t> expected = TrackReference(c, Truth(c), 0, &channels, &rate);
  const std::string out = (Scratch() / "start.wav").string();
  for (const double t : {1400.0, 1712.5}) {
    SCOPED_TRACE("--start " + std::to_string(t));
    const media::CommandResult r =
        media::Run({OGMREAD_PATH, "audio", "-q", "--start", std::to_string(t), MediaPath(c.file), "-o", out});
    ASSERT_EQ(r.exitCode, 0);
    const Pcm got = ReadWav(out);
    const size_t first = static_cast<size_t>(std::floor(t * rate / 1000.0 + 0.5)) * static_cast<size_t>(channels);
    ASSERT_LT(first, expected.size());
    EXPECT_EQ(got.samples.size(), expected.size() - first);
    EXPECT_LE(WorstDifference(got.samples, expected, first), c.tolerance);
  }
}

// A chain of two OGM files (ogmmerge's XVID 3 s, PCM 3.5 s and SRT): the
// second link starts where the first link's audio ends; its pictures start
// at the frame nearest that, its samples right there, and its cues at
// their own times after it, as `ogmread subs` writes them. With the text
// track off every picture is ffmpeg's decode of the AVI that was muxed;
// with it on, a picture differs from that exactly when its start lies in
// one of the cues (each lasting as long as its packet says).
TEST(ChainedOgm, SecondLinkStartsWhereTheFirstEnds) {
  const std::vector<media::SrtCue> cues = media::ReadSrt(MediaPath("ogm.srt"));
  ASSERT_EQ(cues.size(), 2u);
  const std::vector<std::string> pictures = media::FfmpegFrameMd5s(MediaPath("ogm.avi"), "yuv420p");
  ASSERT_FALSE(pictures.empty());
  const Pcm source = ReadWav(MediaPath("ogm.wav"));
  ASSERT_GT(source.channels, 0);
  const double audio = static_cast<double>(source.samples.size() / static_cast<size_t>(source.channels)) / source.rate;
  const double link = std::max(audio, static_cast<double>(pictures.size()) / kFps);

  Component file;
  ASSERT_TRUE(file.Open(MediaPath("ogm_twice.ogm"))) << std::hex << file.hr;
  EXPECT_NEAR(file.VideoDuration(), (FrameStart(link) + static_cast<double>(pictures.size()) / kFps) * 1000.0, 0.01);
  const std::vector<media::Picture> got = file.AllPictures();
  Component plain;
  ASSERT_TRUE(plain.Open(MediaPath("ogm_twice.ogm"))) << std::hex << plain.hr;
  plain->put_dataTrackNumber(-1);
  const std::vector<media::Picture> bare = plain.AllPictures();
  ASSERT_EQ(got.size(), 2 * pictures.size());
  ASSERT_EQ(bare.size(), got.size());
  for (size_t k = 0; k < got.size(); ++k) {
    SCOPED_TRACE("frame " + std::to_string(k) + " at " + std::to_string(got[k].startMs) + " ms");
    const double start = k < pictures.size() ? 0.0 : FrameStart(link);
    EXPECT_NEAR(got[k].startMs, (start + static_cast<double>(k % pictures.size()) / kFps) * 1000.0, 0.01);
    EXPECT_EQ(bare[k].startMs, got[k].startMs);
    const std::string& decoded = pictures[k % pictures.size()];
    EXPECT_EQ(bare[k].md5, decoded);
    const double shift = k < pictures.size() ? 0.0 : link * 1000.0;
    const bool inCue = std::any_of(cues.begin(), cues.end(), [&](const media::SrtCue& c) {
      return static_cast<double>(c.startMs) + shift <= got[k].startMs + 0.01 &&
             got[k].startMs + 0.01 < static_cast<double>(c.endMs) + shift;
    });
    if (inCue) {
      EXPECT_NE(got[k].md5, decoded) << "no subtitle drawn";
    } else {
      EXPECT_EQ(got[k].md5, decoded) << "a subtitle drawn outside its cue";
    }
  }
  int channels = 0;
  uint32_t rate = 0;
  const std::vector<int16_t> pcm = file.AllAudio(4410, &channels, &rate);
  std::vector<int16_t> expected = source.samples;
  expected.insert(expected.end(), source.samples.begin(), source.samples.end());
  EXPECT_EQ(pcm.size(), expected.size());
  EXPECT_EQ(WorstDifference(pcm, expected), 0);

  // Both links' cues; then a text track that only the second link has.
  for (const bool both : {true, false}) {
    const std::string name = both ? "ogm_twice" : "ogm_late_text";
    SCOPED_TRACE(name);
    const std::string out = (Scratch() / (name + ".srt")).string();
    const media::CommandResult r = media::Run({OGMREAD_PATH, "subs", MediaPath(name + ".ogm"), "-o", out});
    ASSERT_EQ(r.exitCode, 0);
    const std::vector<media::SrtCue> written = media::ReadSrt(out);
    ASSERT_EQ(written.size(), (both ? 2 : 1) * cues.size());
    for (size_t i = 0; i < written.size(); ++i) {
      SCOPED_TRACE("cue " + std::to_string(i));
      const media::SrtCue& cue = cues[i % cues.size()];
      const double shift = both && i < cues.size() ? 0.0 : link * 1000.0;
      EXPECT_NEAR(static_cast<double>(written[i].startMs), static_cast<double>(cue.startMs) + shift, 1.0);
      EXPECT_NEAR(static_cast<double>(written[i].endMs), static_cast<double>(cue.endMs) + shift, 1.0);
      EXPECT_EQ(written[i].text, cue.text);
    }
  }
}

}  // namespace
