// The time line a host builds from what the component hands out, on real
// files: a frame-counter picture, so that every frame is found by its hash
// in ffmpeg's decode of the AVI it was made from (or of the Theora file
// itself), and white noise, so that any stretch of audio is found again in
// ffmpeg's decode. Frame k must start at k frame periods and last one,
// every frame must come out, a seek must land on the frame and the sample
// asked for, subtitles must sit on the frames of their cues, and a file
// whose streams all start late must play as the same file starting at 0.
#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "component_probe.h"
#include "media_oracles.h"
#include "scratch_dir.h"

namespace {

using media::Component;
using media::IndexOf;
using media::MediaPath;
using media::Picture;


// One frame period of the file's video in ms: the time base ffprobe gives
// its video stream (the OGM header's time unit, Theora's frame rate).
double FramePeriodMs(const std::string& path) {
  const media::FfprobeInfo info = media::RunFfprobe(path);
  const auto video = info.OfType("video");
  if (video.empty() || video.front()->timeBaseDen == 0) return 0.0;
  return 1000.0 * static_cast<double>(video.front()->timeBaseNum) /
         static_cast<double>(video.front()->timeBaseDen);
}

// Frame k of the truth: ffmpeg's decode of the file the video came from.
struct Truth {
  std::vector<std::string> frames;
  double period = 0.0;
};

const Truth& TruthOf(const std::string& file, const std::string& source) {
  static std::map<std::string, Truth> cache;
  auto it = cache.find(file);
  if (it != cache.end()) return it->second;
  Truth t;
  t.frames = media::FfmpegFrameMd5s(MediaPath(source), "yuv420p");
  t.period = FramePeriodMs(MediaPath(file));
  return cache.emplace(file, std::move(t)).first->second;
}

struct FileCase {
  const char* name;
  const char* file;
  const char* source;  // what ffmpeg decodes for the pictures
};

std::ostream& operator<<(std::ostream& os, const FileCase& c) { return os << c.name; }

const FileCase kFiles[] = {
    // ogmmerge ends its first video page on frame 3.
    {"Xvid25", "tl_xvid25.ogm", "tl_xvid25.avi"},
    // Stored in decoding order, shown in another; a keyframe's B-pictures
    // before it belong to the group before.
    {"BFrames2997", "tl_bframes.ogm", "tl_bframes.avi"},
    {"H264BFrames", "tl_h264.ogm", "tl_h264.avi"},
    // Every keyframe spans several pages.
    {"Big720x576", "tl_big.ogm", "tl_big.avi"},
    // ffmpeg's Ogg muxer: the first data page holds frame 0 only, the next
    // ones up to 29 frames.
    {"Theora25", "tl_theora25.ogv", "tl_theora25.ogv"},
    {"Theora2997", "tl_theora2997.ogv", "tl_theora2997.ogv"},
};

std::string CaseName(const testing::TestParamInfo<FileCase>& i) { return i.param.name; }

bool OpenWithoutSubtitles(Component& c, const std::string& path) {
  if (!c.Open(path)) return false;
  c->put_dataTrackNumber(-1);
  return true;
}

class Frames : public testing::TestWithParam<FileCase> {};

// Read from the start: every picture, in order, each at its own frame.
TEST_P(Frames, EachAtItsOwnTimeAndNoneLost) {
  const FileCase& c = GetParam();
  const Truth& truth = TruthOf(c.file, c.source);
  ASSERT_FALSE(truth.frames.empty());
  ASSERT_GT(truth.period, 0.0);
  Component file;
  ASSERT_TRUE(OpenWithoutSubtitles(file, MediaPath(c.file)));
  const std::vector<Picture> pictures = file.AllPictures();
  ASSERT_EQ(pictures.size(), truth.frames.size());
  EXPECT_NEAR(file.VideoDuration(), static_cast<double>(truth.frames.size()) * truth.period, 1e-3);
  for (size_t k = 0; k < pictures.size(); ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    ASSERT_FALSE(pictures[k].Blank());
    EXPECT_EQ(pictures[k].md5, truth.frames[k]) << "it is ffmpeg frame " << IndexOf(truth.frames, pictures[k].md5);
    EXPECT_NEAR(pictures[k].startMs, static_cast<double>(k) * truth.period, 1e-3);
    EXPECT_NEAR(pictures[k].durationMs, truth.period, 1e-3);
  }
}

// After Seek(t): the frame whose interval holds t, handed out from t to its
// end, then the frames after it, each at its own time. The seeks follow one
// another on one open file.
TEST_P(Frames, SeekLandsOnTheFrameThatHoldsTheTarget) {
  const FileCase& c = GetParam();
  const Truth& truth = TruthOf(c.file, c.source);
  ASSERT_FALSE(truth.frames.empty());
  const double p = truth.period;
  const double end = static_cast<double>(truth.frames.size()) * p;
  std::vector<double> targets = {0.0,     0.5 * p,   p,         3 * p - 0.01, 7.5 * p,  12 * p,
                                 15 * p,  25 * p - 0.01, 25 * p, 30 * p + 0.3, end - p, end - 0.5};
  std::mt19937 random(17);
  std::uniform_real_distribution<double> anywhere(0.0, end - 0.01);
  for (int i = 0; i < 12; ++i) targets.push_back(anywhere(random));

  Component file;
  ASSERT_TRUE(OpenWithoutSubtitles(file, MediaPath(c.file)));
  for (const double t : targets) {
    SCOPED_TRACE("Seek(" + std::to_string(t) + ")");
    const size_t k = static_cast<size_t>(std::floor(t / p + 1e-9));
    ASSERT_LT(k, truth.frames.size());
    ASSERT_EQ(file->Seek(t), platform::S_OK);
    double now = -1.0;
    file->get_videoCurrentTime(&now);
    EXPECT_EQ(now, t);
    for (size_t j = k; j < k + 3 && j < truth.frames.size(); ++j) {
      Picture picture;
      ASSERT_TRUE(file.NextPicture(&picture));
      EXPECT_EQ(picture.md5, truth.frames[j])
          << "frame " << j << " expected, got ffmpeg frame " << IndexOf(truth.frames, picture.md5);
      const double start = j == k ? t : static_cast<double>(j) * p;
      EXPECT_NEAR(picture.startMs, start, 1e-3) << "frame " << j;
      EXPECT_NEAR(picture.startMs + picture.durationMs, static_cast<double>(j + 1) * p, 1e-3) << "frame " << j;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RealFiles, Frames, testing::ValuesIn(kFiles), CaseName);

// --- audio ---------------------------------------------------------------------

// A file with dropped frames: ogmmerge gives the picture before a run of
// them the run's length. That picture lasts to the next one, and the next
// one is at its own frame, as in the AVI the file was made from.
struct SourceFrame {
  int64_t frame = 0;  // its pts, in frames
  std::string md5;
};

std::vector<SourceFrame> SourceFrames(const std::string& avi) {
  const media::CommandResult r =
      media::Run({"ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-i", avi, "-map", "0:v:0", "-fps_mode",
                  "passthrough", "-pix_fmt", "yuv420p", "-f", "framemd5", "-"});
  std::vector<SourceFrame> out;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    // stream, dts, pts, duration, size, hash
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string f; std::getline(parts, f, ',');) fields.push_back(f);
    if (fields.size() != 6) continue;
    SourceFrame f;
    f.frame = std::stoll(fields[2]);
    f.md5 = fields[5].substr(fields[5].find_first_not_of(' '));
    out.push_back(f);
  }
  return out;
}

TEST(DroppedFrames, ThePictureBeforeARunLastsToTheNextOne) {
  const std::vector<SourceFrame> source = SourceFrames(MediaPath("tl_drops.avi"));
  ASSERT_GT(source.size(), 31u);
  ASSERT_EQ(source[10].frame, 13) << "the AVI should miss frames 10 to 12";
  const double p = FramePeriodMs(MediaPath("tl_drops.ogm"));
  ASSERT_GT(p, 0.0);
  const double end = static_cast<double>(source.back().frame + 1) * p;

  Component file;
  ASSERT_TRUE(OpenWithoutSubtitles(file, MediaPath("tl_drops.ogm")));
  EXPECT_NEAR(file.VideoDuration(), end, 1e-3);
  const std::vector<Picture> pictures = file.AllPictures();
  ASSERT_EQ(pictures.size(), source.size());
  for (size_t i = 0; i < pictures.size(); ++i) {
    SCOPED_TRACE("picture " + std::to_string(i));
    const double start = static_cast<double>(source[i].frame) * p;
    const double next = i + 1 < source.size() ? static_cast<double>(source[i + 1].frame) * p : end;
    EXPECT_EQ(pictures[i].md5, source[i].md5);
    EXPECT_NEAR(pictures[i].startMs, start, 1e-3);
    EXPECT_NEAR(pictures[i].durationMs, next - start, 1e-3);
  }

  // A seek inside the run: the picture before it, to the run's end; then
  // the picture after the run at its own time.
  Component seeking;
  ASSERT_TRUE(OpenWithoutSubtitles(seeking, MediaPath("tl_drops.ogm")));
  const double t = 11.5 * p;
  ASSERT_EQ(seeking->Seek(t), platform::S_OK);
  Picture picture;
  ASSERT_TRUE(seeking.NextPicture(&picture));
  EXPECT_EQ(picture.md5, source[9].md5);
  EXPECT_NEAR(picture.startMs, t, 1e-3);
  EXPECT_NEAR(picture.startMs + picture.durationMs, 13 * p, 1e-3);
  ASSERT_TRUE(seeking.NextPicture(&picture));
  EXPECT_EQ(picture.md5, source[10].md5);
  EXPECT_NEAR(picture.startMs, 13 * p, 1e-3);
}

struct AudioCase {
  const char* name;
  const char* file;
  int track;
  // Largest difference from ffmpeg's continuous decode, in steps. AC-3
  // dithers what it codes with no bits from a random sequence that a
  // restarted decoder draws afresh: the samples are the same ones, not the
  // same values. On white noise a sample off by one would differ by
  // thousands of steps.
  int tolerance;
};

std::ostream& operator<<(std::ostream& os, const AudioCase& c) { return os << c.name; }

const AudioCase kAudio[] = {
    {"Mp3", "tl_xvid25.ogm", 0, 0},     {"Ac3", "tl_bframes.ogm", 0, 600},
    {"Pcm", "tl_bframes.ogm", 1, 0},    {"Vorbis25", "tl_theora25.ogv", 0, 0},
    {"Vorbis2997", "tl_theora2997.ogv", 0, 0},
};

class AudioSeek : public testing::TestWithParam<AudioCase> {};

// After Seek(t) the first sample handed out is sample round(t * rate / 1000)
// of the track's continuous decode, and the ones after it follow.
TEST_P(AudioSeek, FirstSampleIsTheOneAtTheTarget) {
  const AudioCase& c = GetParam();
  const std::vector<int16_t> whole = media::FfmpegPcm(MediaPath(c.file), c.track);
  ASSERT_FALSE(whole.empty());
  Component file;
  ASSERT_TRUE(OpenWithoutSubtitles(file, MediaPath(c.file)));
  file->put_audioTrackNumber(c.track);
  int channels = 0;
  uint32_t rate = 0;
  {
    Component probe;
    ASSERT_TRUE(probe.Open(MediaPath(c.file)));
    probe->put_audioTrackNumber(c.track);
    probe.Samples(1, &channels);
    const media::FfprobeInfo info = media::RunFfprobe(MediaPath(c.file));
    rate = info.OfType("audio").at(static_cast<size_t>(c.track))->sampleRate;
  }
  ASSERT_GT(channels, 0);
  ASSERT_GT(rate, 0u);
  const int64_t total = static_cast<int64_t>(whole.size()) / channels;
  const double durationMs = static_cast<double>(total) * 1000.0 / rate;
  const int32_t count = static_cast<int32_t>(rate / 10);  // 100 ms
  for (const double t : {0.0, 1.0, 123.4, 500.0, 1000.5, 2000.0, 2345.6, durationMs - 300.0}) {
    SCOPED_TRACE("Seek(" + std::to_string(t) + ")");
    ASSERT_EQ(file->Seek(t), platform::S_OK);
    const int64_t first = static_cast<int64_t>(std::floor(t * rate / 1000.0 + 0.5));
    double now = -1.0;
    file->get_audioCurrentTime(&now);
    EXPECT_NEAR(now, static_cast<double>(first) * 1000.0 / rate, 1e-6);
    const std::vector<int16_t> got = file.Samples(count);
    ASSERT_EQ(got.size(), static_cast<size_t>(count) * static_cast<size_t>(channels));
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      const size_t at = static_cast<size_t>(first) * static_cast<size_t>(channels) + i;
      ASSERT_LT(at, whole.size());
      worst = std::max(worst, std::abs(static_cast<int>(got[i]) - static_cast<int>(whole[at])));
    }
    EXPECT_LE(worst, c.tolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(RealFiles, AudioSeek, testing::ValuesIn(kAudio),
                         [](const testing::TestParamInfo<AudioCase>& i) { return std::string(i.param.name); });

// --- subtitles -----------------------------------------------------------------

struct SubtitleCase {
  const char* name;
  const char* file;
  const char* source;
  const char* srt;
};

std::ostream& operator<<(std::ostream& os, const SubtitleCase& c) { return os << c.name; }

const SubtitleCase kSubtitles[] = {
    {"Xvid25", "tl_xvid25.ogm", "tl_xvid25.avi", "tl_xvid25.srt"},
    {"Big720x576", "tl_big.ogm", "tl_big.avi", "tl_big.srt"},
};

// The cue a frame starting at t shows, or -1.
int CueAt(const std::vector<media::SrtCue>& cues, double t) {
  for (size_t i = 0; i < cues.size(); ++i) {
    if (static_cast<double>(cues[i].startMs) <= t && t < static_cast<double>(cues[i].endMs)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

class Subtitles : public testing::TestWithParam<SubtitleCase> {};

// A frame carries a subtitle exactly when its start lies in a cue: it then
// differs from ffmpeg's picture, and every other frame equals it.
TEST_P(Subtitles, OnExactlyTheFramesOfTheirCues) {
  const SubtitleCase& c = GetParam();
  const Truth& truth = TruthOf(c.file, c.source);
  const std::vector<media::SrtCue> cues = media::ReadSrt(MediaPath(c.srt));
  ASSERT_EQ(cues.size(), 3u);
  Component file;
  ASSERT_TRUE(file.Open(MediaPath(c.file)));
  const std::vector<Picture> pictures = file.AllPictures();
  ASSERT_EQ(pictures.size(), truth.frames.size());
  for (size_t k = 0; k < pictures.size(); ++k) {
    const bool drawn = pictures[k].md5 != truth.frames[k];
    EXPECT_EQ(drawn, CueAt(cues, pictures[k].startMs) >= 0) << "frame " << k << " at " << pictures[k].startMs;
  }
}

// After a seek into a cue its subtitle is on the first frame handed out
// and on every frame up to the cue's end; a seek just past the end shows
// none.
TEST_P(Subtitles, AfterASeekFromTheFirstFrame) {
  const SubtitleCase& c = GetParam();
  const Truth& truth = TruthOf(c.file, c.source);
  const std::vector<media::SrtCue> cues = media::ReadSrt(MediaPath(c.srt));
  ASSERT_FALSE(cues.empty());
  const double p = truth.period;
  Component file;
  ASSERT_TRUE(file.Open(MediaPath(c.file)));
  for (const media::SrtCue& cue : cues) {
    const double start = static_cast<double>(cue.startMs);
    const double end = static_cast<double>(cue.endMs);
    for (const double t : {start, start + 1.0, end - 1.0, end}) {
      SCOPED_TRACE("Seek(" + std::to_string(t) + ")");
      ASSERT_EQ(file->Seek(t), platform::S_OK);
      double at = t;
      for (size_t k = static_cast<size_t>(std::floor(t / p + 1e-9)); at < end + 2 * p && k < truth.frames.size();
           ++k) {
        Picture picture;
        ASSERT_TRUE(file.NextPicture(&picture));
        at = picture.startMs;
        EXPECT_EQ(picture.md5 != truth.frames[k], CueAt(cues, at) >= 0) << "frame " << k << " at " << at;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RealFiles, Subtitles, testing::ValuesIn(kSubtitles),
                         [](const testing::TestParamInfo<SubtitleCase>& i) { return std::string(i.param.name); });

// --- where a Vorbis track ends ---------------------------------------------------

struct VorbisEndCase {
  const char* name;
  const char* file;
  // What ffmpeg decodes for each Vorbis track: the file itself. None where
  // ffmpeg cannot read the stream (ogmmerge's Vorbis in OGM).
  std::vector<const char*> oracles;
};

std::ostream& operator<<(std::ostream& os, const VorbisEndCase& c) { return os << c.name; }

class VorbisEnd : public testing::TestWithParam<VorbisEndCase> {};

// A Vorbis track's PCM ends where its stream's last granule position says:
// the padding of its last block is not handed out.
TEST_P(VorbisEnd, AtTheLastGranulePosition) {
  const std::string path = MediaPath(GetParam().file);
  const media::OggWalk walk = media::WalkOgg(path);
  ASSERT_TRUE(walk.ok);
  std::vector<int64_t> ends;  // the last granule position of each Vorbis stream, in file order
  for (const int32_t serial : walk.bosOrder) {
    if (walk.streams.at(serial).kind != media::StreamKind::Vorbis) continue;
    int64_t last = -1;
    for (const media::WalkPage& page : walk.pages) {
      if (page.serial == serial && page.granule > last) last = page.granule;
    }
    ends.push_back(last);
  }
  ASSERT_FALSE(ends.empty());
  Component file;
  ASSERT_TRUE(OpenWithoutSubtitles(file, path));
  int32_t tracks = 0;
  file->get_audioTracksCount(&tracks);
  size_t vorbis = 0;
  for (int32_t t = 0; t < tracks && vorbis < ends.size(); ++t) {
    file->put_audioTrackNumber(t);
    int channels = 0;
    uint32_t rate = 0;
    const std::vector<int16_t> pcm = file.AllAudio(4096, &channels, &rate);
    ASSERT_GT(channels, 0);
    const int64_t samples = static_cast<int64_t>(pcm.size()) / channels;
    EXPECT_EQ(samples, ends[vorbis]) << "track " << t;
    if (vorbis < GetParam().oracles.size()) {
      // ffmpeg's decode holds the same samples. It cuts a stream's end
      // only where a page before the last one tells it the start (not on
      // tl_link2.ogg, whose only audio page is its last): never fewer.
      const std::vector<int16_t> ffmpeg = media::FfmpegPcm(MediaPath(GetParam().oracles[vorbis]), 0);
      ASSERT_GE(ffmpeg.size(), pcm.size()) << "track " << t;
      EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), ffmpeg.begin())) << "track " << t;
    }
    ++vorbis;
  }
  EXPECT_EQ(vorbis, ends.size());
}

INSTANTIATE_TEST_SUITE_P(RealFiles, VorbisEnd,
                         // (Chained files, whose links each end where their own last
                         // granule position says: chained_real_test.)
                         testing::Values(VorbisEndCase{"Native", "tl_theora25.ogv", {"tl_theora25.ogv"}},
                                         VorbisEndCase{"InOgm", "tl_vorbis_in_ogm.ogm", {}}),
                         [](const testing::TestParamInfo<VorbisEndCase>& i) { return std::string(i.param.name); });

// --- a file whose streams all start late ---------------------------------------------

// The page that starts at head in a file's bytes, as libogg sees it.
ogg_page PageAt(unsigned char* head) {
  ogg_page og;
  og.header = head;
  og.header_len = 27 + head[26];
  long body = 0;
  for (int i = 0; i < head[26]; ++i) body += head[27 + i];
  og.body = head + og.header_len;
  og.body_len = body;
  return og;
}

// A copy of the file with every data page's granule position moved on:
// frames by delta.video, samples by delta.audio, text milliseconds by
// delta.text (the header pages keep theirs).
std::string ShiftedCopy(const std::string& path, int64_t video, int64_t audio, int64_t text) {
  const media::OggWalk walk = media::WalkOgg(path);
  EXPECT_TRUE(walk.ok);
  std::string bytes = media::ReadWholeFile(path);
  for (const media::WalkPage& page : walk.pages) {
    if (page.sequence < 2 || page.granule < 0) continue;
    const media::StreamKind kind = walk.streams.at(page.serial).kind;
    const int64_t delta = media::IsVideoKind(kind) ? video : media::IsAudioKind(kind) ? audio : text;
    unsigned char* head = reinterpret_cast<unsigned char*>(&bytes[static_cast<size_t>(page.offset)]);
    const int64_t granule = page.granule + delta;
    for (int i = 0; i < 8; ++i) head[6 + i] = static_cast<unsigned char>(static_cast<uint64_t>(granule) >> (8 * i));
    ogg_page og = PageAt(head);
    ogg_page_checksum_set(&og);
  }
  const std::string out = (media::ScratchDir("norv-timeline-") / "late.ogm").string();
  std::ofstream(out, std::ios::binary) << bytes;
  return out;
}

// Cut from 30 s into a longer stream: 750 frames at 25 frames per second,
// 30 s of samples, 30000 ms of text. The file starts where its streams do,
// so it plays as the original: the same frames with the same subtitles at
// the same times, the same audio, after a seek too.
TEST(LateStart, TheFileIsMovedBackAsAWhole) {
  const std::string original = MediaPath("tl_xvid25.ogm");
  const std::string late = ShiftedCopy(original, 750, 30 * 44100, 30000);
  Component a;
  Component b;
  ASSERT_TRUE(a.Open(original));
  ASSERT_TRUE(b.Open(late));
  EXPECT_EQ(a.VideoDuration(), b.VideoDuration());
  double da = 0.0;
  double db = 0.0;
  a->get_audioDuration(&da);
  b->get_audioDuration(&db);
  EXPECT_EQ(da, db);
  const std::vector<Picture> pa = a.AllPictures();
  const std::vector<Picture> pb = b.AllPictures();
  ASSERT_EQ(pa.size(), pb.size());
  for (size_t k = 0; k < pa.size(); ++k) {
    EXPECT_EQ(pa[k].md5, pb[k].md5) << "frame " << k;
    EXPECT_EQ(pa[k].startMs, pb[k].startMs) << "frame " << k;
  }
  for (const double t : {0.0, 1234.5}) {
    SCOPED_TRACE("Seek(" + std::to_string(t) + ")");
    ASSERT_EQ(a->Seek(t), platform::S_OK);
    ASSERT_EQ(b->Seek(t), platform::S_OK);
    EXPECT_EQ(a.Samples(4410), b.Samples(4410));
    Picture fa;
    Picture fb;
    ASSERT_TRUE(a.NextPicture(&fa));
    ASSERT_TRUE(b.NextPicture(&fb));
    EXPECT_EQ(fa.md5, fb.md5);
  }
}

// An audio track whose granule positions put it 70 s after the video (a
// stream joined late): the video stays where it is, and the audio is 70 s
// of silence, then ffmpeg's decode of the original track, sample for
// sample; a seek into the silence finds its rest, then the same audio.
TEST(LateTrack, SilenceOfAnyLengthBeforeIt) {
  const std::string original = MediaPath("tl_theora25.ogv");
  const int64_t lead = 70 * 44100;
  const std::string late = ShiftedCopy(original, 0, lead, 0);
  const std::vector<int16_t> truth = media::FfmpegPcm(original, 0);
  ASSERT_GT(truth.size(), 44100u);
  Component a;
  Component b;
  ASSERT_TRUE(a.Open(original));
  ASSERT_TRUE(b.Open(late));
  EXPECT_EQ(b.VideoDuration(), a.VideoDuration());
  double duration = 0.0;
  b->get_audioDuration(&duration);
  EXPECT_NEAR(duration, 70000.0 + static_cast<double>(truth.size() / 2) * 1000.0 / 44100.0, 0.1);
  int channels = 0;
  uint32_t rate = 0;
  const std::vector<int16_t> pcm = b.AllAudio(44100, &channels, &rate);
  ASSERT_EQ(channels, 2);
  ASSERT_EQ(pcm.size(), static_cast<size_t>(lead) * 2 + truth.size());
  const auto firstSound = std::find_if(pcm.begin(), pcm.end(), [](int16_t v) { return v != 0; });
  EXPECT_GE(firstSound - pcm.begin(), lead * 2);
  EXPECT_TRUE(std::equal(truth.begin(), truth.end(), pcm.begin() + lead * 2));

  ASSERT_EQ(b->Seek(69990.0), platform::S_OK);
  const std::vector<int16_t> seek = b.Samples(4410 + 441);
  ASSERT_EQ(seek.size(), 2u * (4410 + 441));
  EXPECT_TRUE(std::all_of(seek.begin(), seek.begin() + 2 * 441, [](int16_t v) { return v == 0; }));
  EXPECT_TRUE(std::equal(seek.begin() + 2 * 441, seek.end(), truth.begin()));
}

// The part ogmsplit cut out of a file: its video starts at 0 on the picture
// of the cut, and its audio, whose first granule position lies later, is
// placed there (silence before it). ogmsplit itself puts that position one
// video frame late: within one frame of where the audio really lies.
TEST(SplitPart, AudioStartsWhereItsGranulesPutIt) {
  const std::string part = MediaPath("tl_part.ogm");
  const Truth& source = TruthOf("tl_xvid25.ogm", "tl_xvid25.avi");
  const std::vector<std::string> frames = media::FfmpegFrameMd5s(part, "yuv420p");
  ASSERT_FALSE(frames.empty());
  const int cutFrame = IndexOf(source.frames, frames.front());
  ASSERT_GE(cutFrame, 0);

  Component file;
  ASSERT_TRUE(OpenWithoutSubtitles(file, part));
  Picture first;
  ASSERT_TRUE(file.NextPicture(&first));
  EXPECT_EQ(first.startMs, 0.0);
  EXPECT_EQ(first.md5, frames.front());

  int channels = 0;
  uint32_t rate = 0;
  const std::vector<int16_t> ours = file.AllAudio(4410, &channels, &rate);
  ASSERT_EQ(channels, 2);
  const std::vector<int16_t> decoded = media::FfmpegPcm(part, 0);
  ASSERT_GT(decoded.size(), 20000u);
  // Where ffmpeg's decode of the part begins in ours: what comes before it
  // is the silence before the track's first sample, and the rest is the same.
  size_t lead = 0;
  while (lead < ours.size() && ours[lead] == 0) ++lead;
  const size_t probe = 10000 * 2;
  ptrdiff_t found = -1;
  for (size_t at = 0; at + 64 < ours.size() && at <= lead + probe; at += 2) {
    if (std::equal(ours.begin() + static_cast<ptrdiff_t>(at), ours.begin() + static_cast<ptrdiff_t>(at) + 64,
                   decoded.begin() + static_cast<ptrdiff_t>(probe))) {
      found = static_cast<ptrdiff_t>(at) - static_cast<ptrdiff_t>(probe);
      break;
    }
  }
  ASSERT_GE(found, 0) << "ffmpeg's decode of the part is not in ours";
  for (ptrdiff_t i = 0; i < found; ++i) ASSERT_EQ(ours[static_cast<size_t>(i)], 0) << "sample " << i / 2;
  const double leadMs = static_cast<double>(found / 2) * 1000.0 / rate;

  // Where the part's audio lies in the original, against its first picture.
  const std::vector<int16_t> original = media::FfmpegPcm(MediaPath("tl_xvid25.ogm"), 0);
  ptrdiff_t inOriginal = -1;
  for (size_t at = 0; at + 64 < original.size(); at += 2) {
    if (std::equal(original.begin() + static_cast<ptrdiff_t>(at), original.begin() + static_cast<ptrdiff_t>(at) + 64,
                   decoded.begin() + static_cast<ptrdiff_t>(probe))) {
      inOriginal = static_cast<ptrdiff_t>(at) - static_cast<ptrdiff_t>(probe);
      break;
    }
  }
  ASSERT_GE(inOriginal, 0);
  const double trueLeadMs = static_cast<double>(inOriginal / 2) * 1000.0 / rate - cutFrame * source.period;
  EXPECT_NEAR(leadMs, trueLeadMs, source.period + 0.5);
}

// --- a page lost from the middle of a stream -----------------------------------------

struct LostPageCase {
  const char* name;
  // A made medium; "" for ten seconds of Vorbis noise made here, "quiet"
  // for noise with seven seconds of silence in the middle, by oggenc.
  const char* file;
  bool video;    // a page of the video, else of the audio
  bool refused;  // left in with a version libogg refuses, else cut out
};

std::ostream& operator<<(std::ostream& os, const LostPageCase& c) { return os << c.name; }

// Ten seconds of white noise as Ogg Vorbis, five pages of audio or so.
std::string VorbisNoise() {
  const std::string out = (media::ScratchDir("norv-timeline-") / "noise.ogg").string();
  const media::CommandResult r =
      media::Run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "anoisesrc=d=10:c=white:r=44100:a=0.3:seed=7",
                  "-ac", "2", "-c:a", "libvorbis", out});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  return out;
}

// Two seconds of noise, seven of silence, two of noise, by oggenc: its
// pages end at 4096 bytes or 255 packets, so a page of the silence holds
// 255 packets, almost six seconds, where a page of noise holds half a
// second.
std::string QuietVorbis() {
  const std::filesystem::path dir = media::ScratchDir("norv-timeline-");
  const std::string wav = (dir / "quiet.wav").string();
  const std::string out = (dir / "quiet.ogg").string();
  media::CommandResult r = media::Run(
      {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "anoisesrc=d=2:c=white:r=44100:a=0.3:seed=7", "-f",
       "lavfi", "-i", "anullsrc=r=44100:cl=stereo:d=7", "-f", "lavfi", "-i",
       "anoisesrc=d=2:c=white:r=44100:a=0.3:seed=8", "-filter_complex",
       "[0][1][2]concat=n=3:v=0:a=1,aformat=channel_layouts=stereo", "-c:a", "pcm_s16le", wav});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  r = media::Run({"oggenc", "-Q", wav, "-o", out});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  return out;
}

struct DamagedCopy {
  std::string original;
  std::string path;
  int64_t lostPackets = 0;    // the data packets that ended on the lost page
  int64_t packetsBefore = 0;  // the stream's data packets before it
  int64_t lostSamples = 0;    // an audio page's: the step of the granule positions
  int64_t lostEnd = 0;        // an audio page's: its granule position
};

// A copy of the file without one data page of its video or its audio from
// the middle: a page that starts with a whole packet and ends its last one,
// so that it loses exactly the packets it ends, and not the stream's last
// page (whose granule position a Vorbis stream cuts short).
DamagedCopy LoseOnePage(const LostPageCase& c) {
  DamagedCopy out;
  const bool quiet = std::string(c.file) == "quiet";
  out.original = quiet ? QuietVorbis() : *c.file != 0 ? MediaPath(c.file) : VorbisNoise();
  const media::OggWalk walk = media::WalkOgg(out.original);
  EXPECT_TRUE(walk.ok);
  std::string bytes = media::ReadWholeFile(out.original);
  std::vector<size_t> own;  // the stream's data pages, in file order
  for (size_t i = 0; i < walk.pages.size(); ++i) {
    const media::WalkPage& page = walk.pages[i];
    const media::StreamKind kind = walk.streams.at(page.serial).kind;
    if ((c.video ? media::IsVideoKind(kind) : media::IsAudioKind(kind)) && page.sequence >= 2) own.push_back(i);
  }
  // Of the quiet file, the page that holds the most samples.
  size_t most = 0;
  for (size_t j = 1; quiet && j + 1 < own.size(); ++j) {
    const int64_t step = walk.pages[own[j]].granule - walk.pages[own[j - 1]].granule;
    if (most == 0 || step > walk.pages[own[most]].granule - walk.pages[own[most - 1]].granule) most = j;
  }
  for (size_t j = quiet ? most : std::max<size_t>(own.size() / 2, 1); j + 1 < own.size(); ++j) {
    const media::WalkPage& page = walk.pages[own[j]];
    if (page.continued || walk.pages[own[j + 1]].continued || page.packetsEnded == 0) continue;
    unsigned char* head = reinterpret_cast<unsigned char*>(&bytes[static_cast<size_t>(page.offset)]);
    ogg_page og = PageAt(head);
    if (c.refused) {
      head[4] = 1;
      ogg_page_checksum_set(&og);
    } else {
      bytes.erase(static_cast<size_t>(page.offset), static_cast<size_t>(og.header_len + og.body_len));
    }
    out.lostPackets = page.packetsEnded;
    out.lostSamples = page.granule - walk.pages[own[j - 1]].granule;
    out.lostEnd = page.granule;
    for (size_t k = 0; k < j; ++k) out.packetsBefore += walk.pages[own[k]].packetsEnded;
    break;
  }
  EXPECT_GT(out.lostPackets, 0) << "no page to lose";
  out.path = (media::ScratchDir("norv-timeline-") / (std::string(c.name) + ".ogg")).string();
  std::ofstream(out.path, std::ios::binary) << bytes;
  return out;
}

class LostPage : public testing::TestWithParam<LostPageCase> {};

// What follows the damage keeps its own time: the frames after a lost video
// page start where they do in the whole file (the frame before the gap
// lasts up to them), and a lost audio page leaves silence as long as its
// samples, after which the audio is the whole file's, sample for sample.
// Both streams keep their lengths, and a seek past the damage lands where
// it does in the whole file.
TEST_P(LostPage, WhatFollowsKeepsItsOwnTime) {
  const LostPageCase& c = GetParam();
  const DamagedCopy damaged = LoseOnePage(c);
  ASSERT_GT(damaged.lostPackets, 0);
  Component whole;
  Component hurt;
  ASSERT_TRUE(OpenWithoutSubtitles(whole, damaged.original));
  ASSERT_TRUE(OpenWithoutSubtitles(hurt, damaged.path));
  EXPECT_EQ(hurt.VideoDuration(), whole.VideoDuration());
  double wholeAudio = 0.0;
  double hurtAudio = 0.0;
  whole->get_audioDuration(&wholeAudio);
  hurt->get_audioDuration(&hurtAudio);
  EXPECT_EQ(hurtAudio, wholeAudio);

  const std::vector<Picture> a = whole.AllPictures();
  const std::vector<Picture> b = hurt.AllPictures();
  const size_t lost = c.video ? static_cast<size_t>(damaged.lostPackets) : 0;
  const size_t gapAt = c.video ? static_cast<size_t>(damaged.packetsBefore) : b.size();
  ASSERT_EQ(b.size() + lost, a.size());
  for (size_t k = 0; k < b.size(); ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    const size_t in = k < gapAt ? k : k + lost;
    EXPECT_EQ(b[k].startMs, a[in].startMs);
    // The pictures before the gap are the same; after it the decoder
    // works from what it has until the next keyframe.
    if (k < gapAt) {
      EXPECT_EQ(b[k].md5, a[in].md5);
    }
    const double end = k + 1 < b.size() ? b[k + 1].startMs : a.back().startMs + a.back().durationMs;
    EXPECT_NEAR(b[k].startMs + b[k].durationMs, end, 1e-3);
  }

  int channels = 0;
  uint32_t rate = 0;
  const bool hasVideo = !a.empty();
  if (hasVideo) {
    ASSERT_EQ(whole->Seek(0.0), platform::S_OK);
    ASSERT_EQ(hurt->Seek(0.0), platform::S_OK);
  }
  const std::vector<int16_t> x = whole.AllAudio(4410, &channels, &rate);
  const std::vector<int16_t> y = hurt.AllAudio(4410, &channels, &rate);
  ASSERT_EQ(y.size(), x.size());
  ASSERT_EQ(channels, 2);
  size_t first = 0;
  while (first < x.size() && x[first] == y[first]) ++first;
  if (std::string(c.file) == "quiet") {
    // The lost page held silence: what the damaged file hands out is the
    // whole file's, sample for sample, but for the packets the decoder
    // needs after the gap to find its feet.
    ASSERT_GT(damaged.lostSamples, 4 * 44100) << "the quiet page holds less than the test needs";
    const size_t settled = static_cast<size_t>(damaged.lostEnd) * 2 + 8 * 2048 * 2;
    ASSERT_LT(settled, y.size());
    EXPECT_TRUE(std::equal(y.begin() + static_cast<ptrdiff_t>(settled), y.end(),
                           x.begin() + static_cast<ptrdiff_t>(settled)));
  } else if (!c.video) {
    ASSERT_GT(damaged.lostSamples, 0);
    const size_t gap = static_cast<size_t>(damaged.lostSamples) * 2;
    ASSERT_LT(first + gap, y.size());
    for (size_t i = first; i < first + gap; ++i) ASSERT_EQ(y[i], 0) << "sample " << i / 2;
    // The decoder finds its feet within a few packets of the gap.
    const size_t settled = first + gap + 8 * 2048 * 2;
    ASSERT_LT(settled, y.size());
    EXPECT_TRUE(std::equal(y.begin() + static_cast<ptrdiff_t>(settled), y.end(),
                           x.begin() + static_cast<ptrdiff_t>(settled)));
  } else {
    EXPECT_EQ(first, x.size()) << "the audio differs at sample " << first / 2;
  }

  // Past the damage, a seek lands where it does in the whole file.
  if (!hasVideo) return;
  const double t = 3000.0;
  ASSERT_EQ(whole->Seek(t), platform::S_OK);
  ASSERT_EQ(hurt->Seek(t), platform::S_OK);
  EXPECT_EQ(hurt.Samples(4410), whole.Samples(4410));
  Picture fa;
  Picture fb;
  ASSERT_TRUE(whole.NextPicture(&fa));
  ASSERT_TRUE(hurt.NextPicture(&fb));
  EXPECT_EQ(fb.startMs, fa.startMs);
}

INSTANTIATE_TEST_SUITE_P(RealFiles, LostPage,
                         testing::Values(LostPageCase{"VideoPageRefused", "tl_xvid25.ogm", true, true},
                                         LostPageCase{"VideoPageCut", "tl_xvid25.ogm", true, false},
                                         LostPageCase{"Mp3PageRefused", "tl_xvid25.ogm", false, true},
                                         LostPageCase{"Mp3PageCut", "tl_xvid25.ogm", false, false},
                                         LostPageCase{"VorbisPageRefused", "", false, true},
                                         LostPageCase{"VorbisPageCut", "", false, false},
                                         LostPageCase{"VorbisQuietPageCut", "quiet", false, false},
                                         LostPageCase{"VorbisQuietPageRefused", "quiet", false, true}),
                         [](const testing::TestParamInfo<LostPageCase>& i) { return std::string(i.param.name); });

}  // namespace
