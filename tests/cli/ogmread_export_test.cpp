// `ogmread audio --compressed` and `ogmread subs` run as programs on the real
// media: the files they write against ogmdemux's extractions and ffprobe, and
// their refusals of track numbers the file does not have.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "media_oracles.h"
#include "ogmread_runner.h"

namespace {

namespace fs = std::filesystem;

using clitest::Outcome;

const fs::path& Scratch() { return media::ScratchDir("ogmread_export_"); }

Outcome RunOgmread(const std::vector<std::string>& args) { return clitest::RunOgmreadIn(Scratch(), args); }

std::string MediaPath(const std::string& file) {
  if (file == "demo.ogm") return std::string(NORV_SAMPLES_DIR) + "/demo.ogm";
  const char* v = std::getenv("NORV_MEDIA_DIR");
  return (v != nullptr ? std::string(v) : std::string()) + "/" + file;
}

// What ogmdemux writes for one track: it writes into the current folder
// whatever folder -o names, so it runs in the scratch folder.
std::string Ogmdemux(const std::string& path, const std::vector<std::string>& options,
                     const std::string& outName) {
  static int run = 0;
  const std::string base = "demux_" + std::to_string(++run);
  std::vector<std::string> argv = {"env", "-C", Scratch().string(), "ogmdemux"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.insert(argv.end(), {"-o", base, fs::absolute(path).string()});
  const media::CommandResult r = media::Run(argv, true);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  const fs::path out = Scratch() / (base + "-" + outName);
  EXPECT_TRUE(fs::exists(out)) << out << "\n" << r.out;
  return out.string();
}

// The end of the name ogmdemux gives a track's file: KIND, the track's
// number from 1, a dot and EXT. Built by appending: GCC 12 at -O3 takes
// "a" + std::string for an overlapping copy (-Wrestrict).
std::string DemuxedName(const char* kind, int track, const std::string& ext) {
  std::string name = kind;
  name += std::to_string(track + 1);
  name += '.';
  name += ext;
  return name;
}

struct TrackCase {
  const char* name;
  const char* file;
  int32_t track;
  const char* codec;  // ffprobe's codec name of the track
};
void PrintTo(const TrackCase& c, std::ostream* os) { *os << c.file << " track " << c.track; }
std::string TrackCaseName(const ::testing::TestParamInfo<TrackCase>& p) { return p.param.name; }

// --- audio --------------------------------------------------------------------

class AudioExport : public ::testing::TestWithParam<TrackCase> {};

// MP3 and AC3 tracks come out as the bytes ogmdemux extracts; a Vorbis track
// as an Ogg Vorbis file that ffprobe reads with the track's rate and
// channels; a PCM track as a WAV file.
// -o - writes the same bytes to standard output.
TEST_P(AudioExport, WritesTheTrack) {
  const TrackCase& c = GetParam();
  const std::string path = MediaPath(c.file);
  ASSERT_TRUE(fs::exists(path)) << path << " (is NORV_MEDIA_DIR set?)";
  const fs::path out = Scratch() / (std::string(c.name) + ".out");
  const Outcome r = RunOgmread(
      {"audio", path, "--track", std::to_string(c.track), "--compressed", "-o", out.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  const std::string written = media::ReadWholeFile(out.string());
  ASSERT_FALSE(written.empty());

  const std::string codec = c.codec;
  if (codec == "vorbis") {
    const media::FfprobeInfo source = media::RunFfprobe(path);
    const media::FfprobeInfo made = media::RunFfprobe(out.string());
    const auto audio = source.OfType("audio");
    ASSERT_LT(static_cast<size_t>(c.track), audio.size());
    ASSERT_EQ(made.streams.size(), 1u);
    EXPECT_EQ(made.streams[0].codecType, "audio");
    EXPECT_EQ(made.streams[0].codecName, "vorbis");
    EXPECT_EQ(made.streams[0].sampleRate, audio[static_cast<size_t>(c.track)]->sampleRate);
    EXPECT_EQ(made.streams[0].channels, audio[static_cast<size_t>(c.track)]->channels);
  } else if (codec == "pcm_s16le") {
    // A WAV file that ffprobe reads as the track and that decodes to the
    // samples ffmpeg takes from the OGM.
    const media::FfprobeInfo made = media::RunFfprobe(out.string());
    ASSERT_EQ(made.streams.size(), 1u);
    EXPECT_EQ(made.streams[0].codecName, codec);
    EXPECT_EQ(written.compare(0, 4, "RIFF"), 0);
    const std::string map = "0:a:" + std::to_string(c.track);
    const media::CommandResult ours =
        media::Run({"ffmpeg", "-nostdin", "-v", "error", "-i", out.string(), "-f", "md5", "-"});
    const media::CommandResult theirs =
        media::Run({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", map, "-f", "md5", "-"});
    ASSERT_EQ(theirs.exitCode, 0);
    EXPECT_EQ(ours.out, theirs.out);
  } else {
    const std::string demuxed =
        media::ReadWholeFile(Ogmdemux(path, {"-nv", "-nt", "-a", std::to_string(c.track + 1)},
                                      DemuxedName("a", c.track, codec)));
    EXPECT_EQ(written.size(), demuxed.size());
    EXPECT_TRUE(written == demuxed) << "the written track differs from ogmdemux's";
  }

  const Outcome toStdout =
      RunOgmread({"audio", path, "--track", std::to_string(c.track), "--compressed", "-o", "-"});
  ASSERT_EQ(toStdout.exitCode, 0) << toStdout.err;
  std::string expected = written;
  if (codec == "pcm_s16le" && expected.size() >= 44) {
    // On a pipe the WAV header's sizes stay unknown.
    expected.replace(4, 4, "\xFF\xFF\xFF\xFF");
    expected.replace(40, 4, "\xFF\xFF\xFF\xFF");
  }
  EXPECT_TRUE(toStdout.out == expected) << "stdout differs from the file";
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, AudioExport,
    ::testing::Values(TrackCase{"XvidMp3", "xvid_mp3_srt.ogm", 0, "mp3"},
                      TrackCase{"TwoAudioMp3", "two_audio_two_text.ogm", 0, "mp3"},
                      TrackCase{"TwoAudioAc3", "two_audio_two_text.ogm", 1, "ac3"},
                      TrackCase{"TheoraVorbis", "theora_vorbis.ogv", 0, "vorbis"},
                      TrackCase{"Pcm", "rgb_bottom_up.ogm", 0, "pcm_s16le"},
                      TrackCase{"PcmSecondTrack", "tl_bframes.ogm", 1, "pcm_s16le"},
                      TrackCase{"VorbisOnly", "vorbis.ogg", 0, "vorbis"}),
    TrackCaseName);

// --- Vorbis tracks as Ogg Vorbis files ------------------------------------------------

struct VorbisCase {
  const char* name;
  const char* file;
  int32_t track;
  // A file holding the same Vorbis stream alone, whose decode the output's
  // must equal.
  const char* reference;
  // ffmpeg trims a stream's end only from a page it can place: a stream
  // that is one page long comes out of it whole, so only libvorbis's
  // decode (oggdec) is compared there.
  bool ffmpegTrims;
  // The links of the stream written (a chained track's, each a stream of
  // its own).
  int links = 1;
};
void PrintTo(const VorbisCase& c, std::ostream* os) { *os << c.file << " track " << c.track; }

class VorbisExport : public ::testing::TestWithParam<VorbisCase> {};

std::string Md5Of(const std::vector<std::string>& argv) {
  const media::CommandResult r = media::Run(argv);
  EXPECT_EQ(r.exitCode, 0) << argv.back();
  return r.out;
}

// ogginfo finds nothing to warn of and plays the file for the track's
// duration; ffmpeg and oggdec decode the samples of the source stream.
TEST_P(VorbisExport, IsAProperOggVorbisStream) {
  const VorbisCase& c = GetParam();
  const std::string path = MediaPath(c.file);
  const std::string reference = MediaPath(c.reference);
  ASSERT_TRUE(fs::exists(path)) << path << " (is NORV_MEDIA_DIR set?)";
  const fs::path out = Scratch() / (std::string(c.name) + ".ogg");
  const Outcome r = RunOgmread(
      {"audio", path, "--track", std::to_string(c.track), "--compressed", "-o", out.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;

  const media::CommandResult info = media::Run({"ogginfo", out.string()}, true);
  EXPECT_EQ(info.exitCode, 0) << info.out;
  for (const char* bad : {"WARNING", "Warning", "buggy", "Negative", "ERROR", "Error"}) {
    EXPECT_EQ(info.out.find(bad), std::string::npos) << info.out;
  }
  // "Playback length: 0m:01.300s" (one for each link of a chained track,
  // which plays them in sequence) against info's duration of the track.
  const Outcome json = RunOgmread({"info", "-q", "--json", path});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const size_t key = json.out.find("\"durationMs\"", json.out.find("\"audio\""));
  ASSERT_NE(key, std::string::npos) << json.out;
  size_t at = key;
  for (int32_t i = 0; i < c.track; ++i) at = json.out.find("\"durationMs\"", at + 1);
  const long long durationMs = std::atoll(json.out.c_str() + json.out.find(':', at) + 1);
  long long playedMs = 0;
  int links = 0;
  for (size_t p = info.out.find("Playback length: "); p != std::string::npos;
       p = info.out.find("Playback length: ", p + 1)) {
    int minutes = 0;
    int seconds = 0;
    int ms = 0;
    ASSERT_EQ(std::sscanf(info.out.c_str() + p, "Playback length: %dm:%d.%ds", &minutes, &seconds, &ms), 3);
    playedMs += minutes * 60000LL + seconds * 1000LL + ms;
    ++links;
  }
  EXPECT_EQ(links, c.links) << info.out;
  EXPECT_NEAR(static_cast<double>(playedMs), static_cast<double>(durationMs), links) << info.out;

  if (c.ffmpegTrims) {
    EXPECT_EQ(Md5Of({"ffmpeg", "-nostdin", "-v", "error", "-i", out.string(), "-f", "md5", "-"}),
              Md5Of({"ffmpeg", "-nostdin", "-v", "error", "-i", reference, "-map", "0:a:0", "-f", "md5", "-"}));
  }
  {
    const std::string ours = (Scratch() / (std::string(c.name) + ".raw")).string();
    const std::string theirs = (Scratch() / (std::string(c.name) + ".ref.raw")).string();
    ASSERT_EQ(media::Run({"oggdec", "-Q", "-R", "-o", ours, out.string()}).exitCode, 0);
    ASSERT_EQ(media::Run({"oggdec", "-Q", "-R", "-o", theirs, reference}).exitCode, 0);
    const std::string a = media::ReadWholeFile(ours);
    EXPECT_FALSE(a.empty());
    EXPECT_TRUE(a == media::ReadWholeFile(theirs)) << "oggdec decodes other samples";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, VorbisExport,
    ::testing::Values(VorbisCase{"VorbisOnly", "vorbis.ogg", 0, "vorbis.ogg", true},
                      VorbisCase{"TheoraVorbis", "theora_vorbis.ogv", 0, "theora_vorbis.ogv", true},
                      // ogmmerge's pages of it carry granules whole pages off.
                      VorbisCase{"VorbisInOgm", "tl_vorbis_in_ogm.ogm", 0, "tl_link1.ogg", true},
                      // Both links in sequence, as oggdec decodes the chain (ffmpeg's
                      // decode of a chain runs on past a link's end).
                      VorbisCase{"Chained", "tl_chained.ogg", 0, "tl_chained.ogg", false, 2}),
    [](const ::testing::TestParamInfo<VorbisCase>& p) { return std::string(p.param.name); });

// --- subtitles ------------------------------------------------------------------

std::string SrtClock(int64_t ms) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld,%03lld",
                static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
                static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
  return buf;
}

class SubsExport : public ::testing::TestWithParam<TrackCase> {};

// The SRT holds ogmdemux's entries: the same texts, starts and ends, numbered
// from 1, one blank line after each. (ogmmerge gives every cue a length
// field, so every end here is start plus length.) Without -o it goes to
// standard output.
TEST_P(SubsExport, EqualsOgmdemuxSrt) {
  const TrackCase& c = GetParam();
  const std::string path = MediaPath(c.file);
  ASSERT_TRUE(fs::exists(path)) << path << " (is NORV_MEDIA_DIR set?)";
  const std::vector<media::SrtCue> cues =
      media::ReadSrt(Ogmdemux(path, {"-na", "-nv", "-t", std::to_string(c.track + 1)},
                              DemuxedName("t", c.track, "srt")));
  ASSERT_FALSE(cues.empty());
  std::string expected;
  for (size_t i = 0; i < cues.size(); ++i) {
    expected += std::to_string(i + 1) + "\n" + SrtClock(cues[i].startMs) + " --> " +
                SrtClock(cues[i].endMs) + "\n" + cues[i].text + "\n\n";
  }

  const fs::path out = Scratch() / (std::string(c.name) + ".srt");
  const Outcome r =
      RunOgmread({"subs", path, "--track", std::to_string(c.track), "-o", out.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(media::ReadWholeFile(out.string()), expected);

  const Outcome toStdout = RunOgmread({"subs", path, "--track", std::to_string(c.track)});
  ASSERT_EQ(toStdout.exitCode, 0) << toStdout.err;
  EXPECT_EQ(toStdout.out, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tracks, SubsExport,
    ::testing::Values(TrackCase{"XvidMp3Srt", "xvid_mp3_srt.ogm", 0, "text"},
                      TrackCase{"TwoAudioTwoText_1", "two_audio_two_text.ogm", 0, "text"},
                      TrackCase{"TwoAudioTwoText_2", "two_audio_two_text.ogm", 1, "text"},
                      TrackCase{"Demo", "demo.ogm", 0, "text"}),
    TrackCaseName);

// --- track numbers the file does not have ----------------------------------------

struct BadTrack {
  const char* name;
  const char* command;  // audio or subs
  const char* file;
  int32_t track;
  int32_t tracks;  // how many tracks of that kind the file has (ogminfo's count)
};
void PrintTo(const BadTrack& c, std::ostream* os) {
  *os << c.command << " " << c.file << " " << c.track;
}

class BadTrackNumber : public ::testing::TestWithParam<BadTrack> {};

// One line on standard error, "ogmread: FILE: " and a message that names the
// kind of track and, when the file has tracks of that kind, the number asked
// for and the numbers there are; exit status 1 and no output file.
TEST_P(BadTrackNumber, IsRefused) {
  const BadTrack& c = GetParam();
  const std::string path = MediaPath(c.file);
  ASSERT_TRUE(fs::exists(path)) << path;
  // The track count of the case is the peer's.
  const media::OgminfoInfo og = media::RunOgminfo(path);
  const char kind = std::string(c.command) == "audio" ? 'a' : 't';
  int32_t count = 0;
  for (const auto& [serial, s] : og.streams) count += s.kind == kind ? 1 : 0;
  ASSERT_EQ(count, c.tracks) << og.raw;

  const fs::path out = Scratch() / (std::string(c.name) + ".out");
  std::vector<std::string> args = {c.command, path,        "--track", std::to_string(c.track),
                                   "-o",      out.string()};
  if (kind == 'a') args.push_back("--compressed");
  const Outcome r = RunOgmread(args);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(out));
  const std::string prefix = "ogmread: " + path + ": ";
  ASSERT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.back(), '\n');
  const std::string message = r.err.substr(prefix.size(), r.err.size() - prefix.size() - 1);
  EXPECT_EQ(message.find('\n'), std::string::npos) << r.err;
  EXPECT_NE(message.find(kind == 'a' ? "audio track" : "text track"), std::string::npos) << message;
  if (c.tracks > 0) {
    EXPECT_NE(message.find(std::to_string(c.track)), std::string::npos) << message;
    EXPECT_NE(message.find("0 to " + std::to_string(c.tracks - 1)), std::string::npos) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadTrackNumber,
    ::testing::Values(BadTrack{"AudioOnePastTheLast", "audio", "two_audio_two_text.ogm", 2, 2},
                      BadTrack{"AudioNegative", "audio", "vorbis.ogg", -1, 1},
                      BadTrack{"SubsOnePastTheLast", "subs", "xvid_mp3_srt.ogm", 1, 1},
                      BadTrack{"SubsNegative", "subs", "two_audio_two_text.ogm", -3, 2},
                      BadTrack{"SubsWithoutText", "subs", "vorbis.ogg", 0, 0}),
    [](const ::testing::TestParamInfo<BadTrack>& p) { return std::string(p.param.name); });

}  // namespace
