// ogmread's component-driven commands run as programs on the real media:
// frames and thumbs against ffprobe, video against ffmpeg's own decode and
// its Y4M demuxer, audio WAV files against ffprobe, ffmpeg's decode and the
// component driven in this process; failures, usage errors, and Ctrl-C
// while a file opens.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ogg/ogg.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/component_session.h"
#include "norvogmfile3/host_ids.h"
#include "norvogmfile3/media_samples.h"
#include "media_oracles.h"
#include "ogmread_runner.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using clitest::Outcome;

const fs::path& Scratch() { return media::ScratchDir("ogmread_media_"); }

Outcome RunOgmread(const std::vector<std::string>& args) { return clitest::RunOgmreadIn(Scratch(), args); }

// A shell pipeline; standard error is discarded.
std::string Pipeline(const std::string& command) { return media::Run({"sh", "-c", command}).out; }

std::string MediaPath(const std::string& file) {
  if (file == "demo.ogm") return std::string(NORV_SAMPLES_DIR) + "/demo.ogm";
  const char* v = std::getenv("NORV_MEDIA_DIR");
  return (v != nullptr ? std::string(v) : std::string()) + "/" + file;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The frame hashes of `ffmpeg -f framemd5` output (the last column).
std::vector<std::string> FramemdHashes(const std::string& text) {
  std::vector<std::string> hashes;
  for (const std::string& line : Lines(text)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t comma = line.rfind(',');
    if (comma != std::string::npos) hashes.push_back(line.substr(line.find_first_not_of(' ', comma + 1)));
  }
  return hashes;
}

struct Md5Line {
  double start = 0;
  double duration = 0;
  std::string hash;
};

std::vector<Md5Line> ParseMd5Lines(const std::string& text) {
  std::vector<Md5Line> frames;
  for (const std::string& line : Lines(text)) {
    Md5Line m;
    char hash[64] = {};
    EXPECT_EQ(std::sscanf(line.c_str(), "%lf %lf %63s", &m.start, &m.duration, hash), 3) << line;
    m.hash = hash;
    EXPECT_EQ(m.hash.size(), 32u) << line;
    frames.push_back(m);
  }
  return frames;
}

constexpr const char* kEmptyMd5 = "d41d8cd98f00b204e9800998ecf8427e";

// What ffprobe says about a picture file: "png,W,H", and whether ffmpeg
// decodes it without a complaint.
std::string ProbePng(const fs::path& p) {
  const std::string q = media::ShellQuote(p.string());
  const std::string probe =
      Pipeline("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 " + q);
  const std::string decode = Pipeline("ffmpeg -nostdin -v error -i " + q + " -f null - 2>&1");
  return probe.substr(0, probe.find('\n')) + (decode.empty() ? "" : " (decode: " + decode + ")");
}

// The component's duration and picture size of a file's video, as `info`
// reports them.
struct VideoFacts {
  int width = 0;
  int height = 0;
  double durationMs = 0;
};

VideoFacts FactsOf(const std::string& path) {
  VideoFacts f;
  cli::ComponentSession s;
  std::string message;
  EXPECT_TRUE(s.Open(path, {}, &message)) << message;
  cli::VideoFormatValues v;
  if (s.File() != nullptr && s.VideoFormat(&v)) {
    f.width = v.width;
    f.height = std::abs(v.height);
    f.durationMs = s.VideoDuration();
  }
  return f;
}

// --- frames and thumbs ------------------------------------------------------------

struct FramesCase {
  const char* name;
  const char* file;
  std::vector<std::string> options;
  std::vector<std::string> names;  // the files expected, in order
};
void PrintTo(const FramesCase& c, std::ostream* os) { *os << c.file; }

class Frames : public ::testing::TestWithParam<FramesCase> {};

// Every time asked for gives one PNG named by it, at the video's size;
// stdout lists them in time order.
TEST_P(Frames, WritesOnePngPerTime) {
  const FramesCase& c = GetParam();
  const std::string path = MediaPath(c.file);
  ASSERT_TRUE(fs::exists(path)) << path << " (is NORV_MEDIA_DIR set?)";
  const VideoFacts facts = FactsOf(path);
  const fs::path dir = Scratch() / (std::string("frames_") + c.name);
  std::vector<std::string> args = {"frames", path, "-o", dir.string()};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const Outcome r = RunOgmread(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> listed;
  for (const std::string& name : c.names) listed.push_back((dir / name).string());
  EXPECT_EQ(Lines(r.out), listed);
  std::vector<std::string> present;
  for (const auto& e : fs::directory_iterator(dir)) present.push_back(e.path().filename().string());
  std::sort(present.begin(), present.end());
  EXPECT_EQ(present, c.names);
  const std::string size = "png," + std::to_string(facts.width) + "," + std::to_string(facts.height);
  for (const std::string& name : c.names) EXPECT_EQ(ProbePng(dir / name), size) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Files, Frames,
    ::testing::Values(
        // Out of order and repeated times; the last one falls in the last
        // frame ([9960, 10000) of 250 frames at 25 fps).
        FramesCase{"DemoAt", "demo.ogm", {"--at", "4000,0,1500.7,4000,9999"},
                   {"frame_00000000ms.png", "frame_00001500ms.png", "frame_00004000ms.png",
                    "frame_00009999ms.png"}},
        // 90 frames at 30000/1001 fps: 3003 ms, so every 700 ms up to 2800.
        FramesCase{"TheoraEvery", "theora_vorbis.ogv", {"--every", "700", "--subtitles", "off"},
                   {"frame_00000000ms.png", "frame_00000700ms.png", "frame_00001400ms.png",
                    "frame_00002100ms.png", "frame_00002800ms.png"}},
        FramesCase{"SecondTextTrack", "two_audio_two_text.ogm", {"--at", "100,1300", "--subtitles", "1"},
                   {"frame_00000100ms.png", "frame_00001300ms.png"}}),
    [](const ::testing::TestParamInfo<FramesCase>& p) { return std::string(p.param.name); });

// A frame inside a subtitle cue differs with subtitles on and off; one
// outside every cue does not.
TEST(Frames, DrawSubtitlesWhenOn) {
  const std::string path = MediaPath("xvid_mp3_srt.ogm");  // cues 500-1500, 2000-3250, 3500-4000 ms
  const fs::path on = Scratch() / "subs_on";
  const fs::path off = Scratch() / "subs_off";
  ASSERT_EQ(RunOgmread({"frames", path, "-o", on.string(), "--at", "100,800"}).exitCode, 0);
  ASSERT_EQ(RunOgmread({"frames", path, "-o", off.string(), "--at", "100,800", "--subtitles", "off"}).exitCode, 0);
  const auto same = [&](const char* name) {
    return media::ReadWholeFile((on / name).string()) == media::ReadWholeFile((off / name).string());
  };
  EXPECT_TRUE(same("frame_00000100ms.png"));
  EXPECT_FALSE(same("frame_00000800ms.png"));
}

struct ThumbsCase {
  const char* name;
  const char* file;
  std::vector<std::string> options;
  int width;  // of the sheet
  int height;
};
void PrintTo(const ThumbsCase& c, std::ostream* os) { *os << c.file; }

class Thumbs : public ::testing::TestWithParam<ThumbsCase> {};

TEST_P(Thumbs, WritesASheetOfTheGridsSize) {
  const ThumbsCase& c = GetParam();
  const fs::path out = Scratch() / (std::string(c.name) + ".png");
  std::vector<std::string> args = {"thumbs", MediaPath(c.file), "-o", out.string()};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const Outcome r = RunOgmread(args);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ProbePng(out), "png," + std::to_string(c.width) + "," + std::to_string(c.height));
  EXPECT_FALSE(fs::exists(out.string() + ".part"));
}

// Pictures of 160 (or --width) pixels keeping the video's shape, 4 pixels
// apart and around.
INSTANTIATE_TEST_SUITE_P(
    Files, Thumbs,
    ::testing::Values(ThumbsCase{"Demo4x4", "demo.ogm", {}, 4 * 164 + 4, 4 * 124 + 4},
                      ThumbsCase{"Theora3x2", "theora_vorbis.ogv", {"--grid", "3x2", "--width", "88"},
                                 3 * 92 + 4, 2 * 76 + 4},
                      ThumbsCase{"Xvid1x5", "xvid_mp3_srt.ogm", {"--grid", "1x5"}, 164 + 4, 5 * 124 + 4}),
    [](const ::testing::TestParamInfo<ThumbsCase>& p) { return std::string(p.param.name); });

// --- video ------------------------------------------------------------------------

class Video : public ::testing::TestWithParam<const char*> {};

// With subtitles off the pictures are libavcodec's own: the MD5 lines equal,
// frame for frame, `ffmpeg -i FILE -f framemd5` (the same decoder, one
// picture a packet in these files), the last frame included; the Y4M
// stream, read back by ffmpeg's demuxer, hashes the same. Frame k starts at
// k / fps and lasts one frame period, and the last one ends at the video's
// duration, which is the frame count over the rate.
TEST_P(Video, Md5AndY4mMatchFfmpegsDecode) {
  const std::string path = MediaPath(GetParam());
  ASSERT_TRUE(fs::exists(path)) << path << " (is NORV_MEDIA_DIR set?)";
  const std::string q = media::ShellQuote(path);
  const std::string ogmread = media::ShellQuote(OGMREAD_PATH);
  const bool theora = std::string(GetParam()) == "theora_vorbis.ogv";
  const double fps = theora ? 30000.0 / 1001.0 : 25.0;
  const Outcome md5 = RunOgmread({"video", path, "--md5", "--subtitles", "off"});
  ASSERT_EQ(md5.exitCode, 0) << md5.err;
  const std::vector<Md5Line> frames = ParseMd5Lines(md5.out);
  ASSERT_GE(frames.size(), 2u);
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_NE(frames[i].hash, kEmptyMd5) << "frame " << i << " has no picture";

  const std::vector<std::string> own = FramemdHashes(
      Pipeline("ffmpeg -nostdin -v error -i " + q + " -map 0:v:0 -pix_fmt yuv420p -f framemd5 -"));
  ASSERT_EQ(own.size(), frames.size());
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(own[i], frames[i].hash) << "frame " << i;

  const std::vector<std::string> y4m = FramemdHashes(
      Pipeline(ogmread + " video " + q + " --y4m --subtitles off | ffmpeg -nostdin -v error -f yuv4mpegpipe -i - "
               "-f framemd5 -"));
  ASSERT_EQ(y4m.size(), frames.size());
  for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(y4m[i], frames[i].hash) << "frame " << i;

  const VideoFacts facts = FactsOf(path);
  const double period = 1000.0 / fps;
  EXPECT_NEAR(facts.durationMs, static_cast<double>(frames.size()) * period, 1e-3);
  // Start and duration are each printed to 3 decimals.
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_NEAR(frames[i].start, static_cast<double>(i) * period, 1e-3) << "frame " << i;
    EXPECT_NEAR(frames[i].duration, period, 2e-3) << "frame " << i;
  }
  EXPECT_NEAR(frames.back().start + frames.back().duration, facts.durationMs, 2e-3);

  // The Y4M header: the video's size and its rate as a fraction.
  const std::string head = Pipeline(ogmread + " video " + q + " --count 1 | head -c 64 | head -n 1");
  const std::string rate = theora ? "F30000:1001" : "F25:1";
  EXPECT_EQ(head, "YUV4MPEG2 W" + std::to_string(facts.width) + " H" + std::to_string(facts.height) + " " + rate +
                      " Ip A0:0 C420jpeg\n");
}

INSTANTIATE_TEST_SUITE_P(Files, Video,
                         ::testing::Values("demo.ogm", "xvid_mp3_srt.ogm", "two_audio_two_text.ogm",
                                           "theora_vorbis.ogv"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           std::string n = p.param;
                           return n.substr(0, n.find('.'));
                         });

// --start seeks: the first frame is the one on screen at the time asked
// for, handed out from that time to its end; --count stops after N frames;
// each picture is the sequential decode's picture of the same frame. 2020 ms
// lies in frame 50 ([2000, 2040) at 25 fps).
TEST(Video, StartAndCount) {
  const std::string path = MediaPath("demo.ogm");
  const Outcome all = RunOgmread({"video", path, "--md5", "--subtitles", "off"});
  const Outcome part = RunOgmread({"video", path, "--md5", "--subtitles", "off", "--start", "2020", "--count", "3"});
  ASSERT_EQ(part.exitCode, 0) << part.err;
  const std::vector<Md5Line> frames = ParseMd5Lines(all.out);
  const std::vector<Md5Line> from = ParseMd5Lines(part.out);
  ASSERT_EQ(from.size(), 3u);
  ASSERT_GT(frames.size(), 52u);
  EXPECT_DOUBLE_EQ(from[0].start, 2020.0);
  EXPECT_DOUBLE_EQ(from[0].duration, 20.0);
  for (size_t i = 0; i < from.size(); ++i) {
    const Md5Line& same = frames[50 + i];
    EXPECT_EQ(from[i].hash, same.hash) << "frame " << 50 + i;
    EXPECT_DOUBLE_EQ(from[i].start + from[i].duration, same.start + same.duration) << "frame " << 50 + i;
    if (i > 0) {
      EXPECT_DOUBLE_EQ(from[i].start, same.start) << "frame " << 50 + i;
    }
  }
}

// With subtitles on, exactly the frames that start within a cue carry the
// drawn text (ogmmerge gave each cue the length of its SRT entry): those
// differ from the frames without subtitles, and every other frame does not.
TEST(Video, SubtitlesChangeTheFramesInCues) {
  const std::string path = MediaPath("xvid_mp3_srt.ogm");
  const std::vector<media::SrtCue> cues = media::ReadSrt(MediaPath("xvid_mp3_srt.srt"));
  ASSERT_EQ(cues.size(), 3u);  // 500-1500, 2000-3250, 3500-4000 ms
  const std::vector<Md5Line> on = ParseMd5Lines(RunOgmread({"video", path, "--md5"}).out);
  const std::vector<Md5Line> off = ParseMd5Lines(RunOgmread({"video", path, "--md5", "--subtitles", "off"}).out);
  ASSERT_EQ(on.size(), off.size());
  ASSERT_FALSE(on.empty());
  for (size_t i = 0; i < on.size(); ++i) {
    const double st = on[i].start;
    const bool inCue = std::any_of(cues.begin(), cues.end(), [&](const media::SrtCue& q) {
      return static_cast<double>(q.startMs) <= st && st < static_cast<double>(q.endMs);
    });
    EXPECT_EQ(on[i].hash != off[i].hash, inCue) << "frame " << i << " at " << st << " ms";
  }
}

// --- audio ------------------------------------------------------------------------

uint32_t Le32(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}
uint16_t Le16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

struct Wav {
  uint16_t tag = 0;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t blockAlign = 0;
  uint16_t bits = 0;
  std::string data;
};

// Reads our WAV files: RIFF, fmt and data chunks, the sizes patched in.
Wav ReadWav(const std::string& bytes) {
  Wav w;
  EXPECT_GE(bytes.size(), 44u);
  if (bytes.size() < 44) return w;
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  const uint32_t fmtSize = Le32(bytes, 16);
  EXPECT_TRUE(fmtSize == 16 || fmtSize == 40) << fmtSize;
  w.tag = Le16(bytes, 20);
  w.channels = Le16(bytes, 22);
  w.rate = Le32(bytes, 24);
  w.blockAlign = Le16(bytes, 32);
  w.bits = Le16(bytes, 34);
  const size_t data = 20 + fmtSize;
  EXPECT_EQ(bytes.substr(data, 4), "data");
  EXPECT_EQ(Le32(bytes, data + 4), bytes.size() - data - 8);
  w.data = bytes.substr(data + 8);
  return w;
}

// The sample frames the component delivers for a track when this process
// drives it: one ReadAudioSamples for more than the whole track, or, for a
// track with fewer than 8 bits per sample in its header, every decoded
// chunk (count 0).
int64_t ComponentDelivers(const std::string& path, int32_t track) {
  cli::ComponentSession s;
  std::string message;
  if (!s.Open(path, {}, &message) || !s.SelectAudioTrack(track, &message)) {
    ADD_FAILURE() << message;
    return -1;
  }
  cli::AudioFormatValues f;
  EXPECT_TRUE(s.AudioFormat(&f));
  const bool byChunk = f.bitsPerSample < 8;
  const auto count = static_cast<int32_t>((s.AudioDuration() + 2000.0) * f.sampleRate / 1000.0);
  int64_t frames = 0;
  for (;;) {
    platform::ComPtr<platform::IUnknown> buffer;
    EXPECT_EQ(s.File()->ReadAudioSamples(byChunk ? 0 : count, buffer.Put()), 0);
    if (!buffer) break;
    platform::ComPtr<host::AudioSample> sample;
    EXPECT_EQ(buffer.As(host::IID_AudioSample, &sample), 0);
    uint8_t* p = nullptr;
    int32_t length = 0;
    sample->GetPointer(&p);
    sample->GetLength(&length);
    const int32_t header = 18 + (p[16] | p[17] << 8);
    const int32_t align = p[12] | p[13] << 8;
    frames += (length - header) / align;
    if (!byChunk) break;
  }
  return frames;
}

struct AudioCase {
  const char* name;
  const char* file;
  int32_t track;
  // Sample frames the WAV may hold beyond ffmpeg's decode: the re-packaged
  // Vorbis stream carries no end granule, so the padding of its last block
  // is decoded too.
  size_t extraFrames;
};
void PrintTo(const AudioCase& c, std::ostream* os) { *os << c.file << " track " << c.track; }

class AudioWav : public ::testing::TestWithParam<AudioCase> {};

// ffprobe reads the WAV as 16-bit PCM with the track's rate and channels;
// it holds exactly the samples the component delivers, and they are
// ffmpeg's own decode of the track (libavcodec in both) as far as both go.
TEST_P(AudioWav, HoldsWhatTheComponentDelivers) {
  const AudioCase& c = GetParam();
  const std::string path = MediaPath(c.file);
  ASSERT_TRUE(fs::exists(path)) << path << " (is NORV_MEDIA_DIR set?)";
  const fs::path out = Scratch() / (std::string(c.name) + ".wav");
  const Outcome r = RunOgmread({"audio", path, "--track", std::to_string(c.track), "-o", out.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");

  const media::FfprobeInfo source = media::RunFfprobe(path);
  const auto tracks = source.OfType("audio");
  ASSERT_LT(static_cast<size_t>(c.track), tracks.size());
  const media::FfprobeInfo made = media::RunFfprobe(out.string());
  ASSERT_EQ(made.streams.size(), 1u);
  EXPECT_EQ(made.streams[0].codecName, "pcm_s16le");
  EXPECT_EQ(made.streams[0].sampleRate, tracks[static_cast<size_t>(c.track)]->sampleRate);
  EXPECT_EQ(made.streams[0].channels, tracks[static_cast<size_t>(c.track)]->channels);

  const Wav wav = ReadWav(media::ReadWholeFile(out.string()));
  ASSERT_GT(wav.blockAlign, 0);
  EXPECT_EQ(wav.tag, wav.channels > 2 ? 0xFFFE : 1);
  EXPECT_EQ(wav.bits, 16);
  EXPECT_EQ(wav.data.size() % wav.blockAlign, 0u);
  const auto frames = static_cast<int64_t>(wav.data.size() / wav.blockAlign);
  EXPECT_GT(frames, 0);
  EXPECT_EQ(frames, ComponentDelivers(path, c.track));
  const std::string decoded = Pipeline("ffmpeg -nostdin -v error -i " + media::ShellQuote(path) + " -map 0:a:" +
                                       std::to_string(c.track) + " -f s16le -");
  ASSERT_GE(decoded.size() + c.extraFrames * wav.blockAlign, wav.data.size());
  const size_t common = std::min(decoded.size(), wav.data.size());
  EXPECT_TRUE(decoded.compare(0, common, wav.data, 0, common) == 0);
}

INSTANTIATE_TEST_SUITE_P(Files, AudioWav,
                         ::testing::Values(AudioCase{"DemoMp3", "demo.ogm", 0, 0},
                                           AudioCase{"DemoAc3", "demo.ogm", 1, 0},
                                           AudioCase{"SecondAc3", "two_audio_two_text.ogm", 1, 0},
                                           AudioCase{"TheoraVorbis", "theora_vorbis.ogv", 0, 2047},
                                           AudioCase{"VorbisOnly", "vorbis.ogg", 0, 2047}),
                         [](const ::testing::TestParamInfo<AudioCase>& p) { return std::string(p.param.name); });

// --start and --duration cut the track to exactly the samples of the
// duration, on files with video (Seek), without (reading ahead), and on an
// AC3 track taken chunk by chunk.
TEST(AudioWav, StartAndDurationCut) {
  struct Cut {
    const char* file;
    int32_t track;
    const char* start;
    const char* duration;
    uint32_t rate;
  };
  for (const Cut& c : {Cut{"demo.ogm", 0, "2000", "1000", 44100}, Cut{"demo.ogm", 1, "2000", "250", 48000},
                       Cut{"vorbis.ogg", 0, "500", "1500", 44100}, Cut{"vorbis.ogg", 0, "0", "0", 44100}}) {
    SCOPED_TRACE(std::string(c.file) + " track " + std::to_string(c.track) + " from " + c.start);
    const fs::path out = Scratch() / "cut.wav";
    const Outcome r = RunOgmread({"audio", MediaPath(c.file), "--track", std::to_string(c.track), "--start", c.start,
                                  "--duration", c.duration, "-o", out.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Wav wav = ReadWav(media::ReadWholeFile(out.string()));
    ASSERT_GT(wav.blockAlign, 0);
    EXPECT_EQ(wav.data.size() / wav.blockAlign, static_cast<size_t>(std::atoi(c.duration)) * c.rate / 1000);
  }
}

// --- failures and usage -------------------------------------------------------------

struct FailureCase {
  const char* name;
  std::vector<std::string> args;  // @DEMO, @VORBIS, @THEORA, @MISSING, @RIFF, @OUT are filled in
  int exitCode;
  const char* message;  // after "ogmread: FILE: "; nullptr for usage errors
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class Failure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(Failure, ExitsWithTheMessage) {
  const FailureCase& c = GetParam();
  const fs::path riff = Scratch() / "riff.ogm";
  std::ofstream(riff, std::ios::binary) << std::string("RIFF\x24\0\0\0WAVEfmt ", 16);
  std::string file;
  std::vector<std::string> args = c.args;
  for (std::string& a : args) {
    const std::string was = a;
    if (a == "@DEMO") a = MediaPath("demo.ogm");
    if (a == "@VORBIS") a = MediaPath("vorbis.ogg");
    if (a == "@THEORA") a = MediaPath("theora_vorbis.ogv");
    if (a == "@MISSING") a = (Scratch() / "missing.ogm").string();
    if (a == "@RIFF") a = riff.string();
    if (a == "@OUT") a = (Scratch() / "failure_out").string();
    if (was != a && was != "@OUT") file = a;
  }
  const Outcome r = RunOgmread(args);
  EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
  if (c.message != nullptr) {
    EXPECT_EQ(r.err, "ogmread: " + file + ": " + c.message + "\n");
  } else {
    EXPECT_NE(r.err.find("Run with --help"), std::string::npos) << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Failure,
    ::testing::Values(
        FailureCase{"FramesMissingFile", {"frames", "@MISSING", "-o", "@OUT"}, 1, "No such file or directory"},
        FailureCase{"ThumbsNotOgg", {"thumbs", "@RIFF", "-o", "@OUT"}, 1, "File format error."},
        FailureCase{"VideoMissingFile", {"video", "@MISSING", "--md5"}, 1, "No such file or directory"},
        FailureCase{"AudioNotOgg", {"audio", "@RIFF", "-o", "@OUT"}, 1, "File format error."},
        FailureCase{"InfoNotOgg", {"info", "@RIFF", "--json"}, 1, "File format error."},
        FailureCase{"AudioBadTrack", {"audio", "@DEMO", "--track", "2", "-o", "@OUT"}, 1,
                    "no audio track 2 (the file has 2: 0 to 1)"},
        FailureCase{"AudioNegativeTrack", {"audio", "@DEMO", "--track", "-1", "-o", "@OUT"}, 1,
                    "no audio track -1 (the file has 2: 0 to 1)"},
        FailureCase{"FramesBadTextTrack", {"frames", "@DEMO", "-o", "@OUT", "--subtitles", "1"}, 1,
                    "no text track 1 (the file has 1: 0 to 0)"},
        FailureCase{"SubtitlesWithoutText", {"video", "@THEORA", "--md5", "--subtitles", "0"}, 1,
                    "the file has no text track"},
        FailureCase{"FramesNoVideo", {"frames", "@VORBIS", "-o", "@OUT"}, 1, "the file has no video track"},
        FailureCase{"ThumbsNoVideo", {"thumbs", "@VORBIS", "-o", "@OUT"}, 1, "the file has no video track"},
        // demo.ogm: 250 frames at 25 fps, 10000 ms.
        FailureCase{"FramesAtPastTheEnd", {"frames", "@DEMO", "-o", "@OUT", "--at", "0,10000"}, 1,
                    "--at 10000 is outside the video (0 to 10000 ms)"},
        FailureCase{"VideoStartPastTheEnd", {"video", "@DEMO", "--md5", "--start", "20000"}, 1,
                    "--start 20000 is outside the video (0 to 10000 ms)"},
        FailureCase{"AtNotANumber", {"frames", "@DEMO", "-o", "@OUT", "--at", "1,x"}, 2, nullptr},
        FailureCase{"AtNegative", {"frames", "@DEMO", "-o", "@OUT", "--at", "-40"}, 2, nullptr},
        FailureCase{"AtAndEvery", {"frames", "@DEMO", "-o", "@OUT", "--at", "1", "--every", "5"}, 2, nullptr},
        FailureCase{"EveryZero", {"frames", "@DEMO", "-o", "@OUT", "--every", "0"}, 2, nullptr},
        FailureCase{"FramesWithoutOutput", {"frames", "@DEMO"}, 2, nullptr},
        FailureCase{"SubtitlesWord", {"frames", "@DEMO", "-o", "@OUT", "--subtitles", "maybe"}, 2, nullptr},
        FailureCase{"GridZero", {"thumbs", "@DEMO", "-o", "@OUT", "--grid", "0x3"}, 2, nullptr},
        FailureCase{"GridOneNumber", {"thumbs", "@DEMO", "-o", "@OUT", "--grid", "4"}, 2, nullptr},
        FailureCase{"Y4mAndMd5", {"video", "@DEMO", "--y4m", "--md5"}, 2, nullptr},
        FailureCase{"CountNegative", {"video", "@DEMO", "--md5", "--count", "-1"}, 2, nullptr},
        FailureCase{"CompressedWithStart", {"audio", "@DEMO", "--compressed", "--start", "5", "-o", "@OUT"}, 2,
                    nullptr},
        FailureCase{"AudioWithoutOutput", {"audio", "@DEMO"}, 2, nullptr}),
    [](const ::testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.name); });

// Every command answers --help with its usage and exit 0.
TEST(Help, EveryCommand) {
  for (const char* command : {"info", "frames", "thumbs", "video", "audio", "subs"}) {
    const Outcome r = RunOgmread({command, "--help"});
    EXPECT_EQ(r.exitCode, 0) << command;
    EXPECT_NE(r.out.find("Usage:"), std::string::npos) << command << "\n" << r.out;
  }
  EXPECT_EQ(RunOgmread({"--help"}).exitCode, 0);
}

// --- Ctrl-C while a file opens ------------------------------------------------------

// An Ogg file of one stream no reader recognises, whose pages lie 4 MB apart
// with holes between them: 8 GB to scan that take almost no disk space.
void WriteSparseOgg(const fs::path& p, int pages) {
  const int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ogg_stream_state os;
  ogg_stream_init(&os, 4242);
  unsigned char payload[64];
  std::memset(payload, 'z', sizeof payload);
  for (int i = 0; i < pages; ++i) {
    ogg_packet packet{};
    packet.packet = payload;
    packet.bytes = sizeof payload;
    packet.b_o_s = i == 0;
    packet.granulepos = i;
    packet.packetno = i;
    ogg_stream_packetin(&os, &packet);
    ogg_page page;
    ASSERT_NE(ogg_stream_flush(&os, &page), 0);
    ASSERT_EQ(lseek(fd, static_cast<off_t>(i) * (4 << 20), SEEK_SET), static_cast<off_t>(i) * (4 << 20));
    ASSERT_EQ(write(fd, page.header, static_cast<size_t>(page.header_len)), page.header_len);
    ASSERT_EQ(write(fd, page.body, static_cast<size_t>(page.body_len)), page.body_len);
  }
  ogg_stream_clear(&os);
  close(fd);
}

// The position of the child's descriptor open on `path`, or -1.
long long ReadPosition(pid_t pid, const fs::path& path) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    if (fs::read_symlink(e.path(), ec) != path) continue;
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + e.path().filename().string());
    std::string key;
    long long pos = -1;
    if (info >> key >> pos && key == "pos:") return pos;
  }
  return -1;
}

// SIGINT arrives once the scan has started reading the file; the next
// progress event cancels the open with the component's own message.
TEST(Interrupt, DuringOpenCancels) {
  const fs::path big = Scratch() / "sparse.ogg";
  WriteSparseOgg(big, 2048);
  const fs::path err = Scratch() / "interrupt_stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string program = OGMREAD_PATH;
  std::string command = "info";
  std::string file = big.string();
  char* argv[] = {program.data(), command.data(), file.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool reading = false;
  while (!reading && std::chrono::steady_clock::now() < deadline) {
    reading = ReadPosition(pid, big) > 0;
    if (!reading) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(reading) << "ogmread never read the file";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_EQ(media::ReadWholeFile(err.string()), "ogmread: " + big.string() + ": File Open is cancelled\n");
}

}  // namespace
