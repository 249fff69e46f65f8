// `ogmread info` run as a program: its JSON and text output, read from the
// component, against the catalogue the container layer builds for the same
// file (every audio track, the subtitle count), its refusals and its usage
// errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "container/media_catalogue.h"
#include "container/ogm.h"
#include "media_oracles.h"
#include "norvogmfile3/wide_string.h"
#include "ogmread_runner.h"

namespace {

namespace fs = std::filesystem;
using container::COgm;
using container::MediaCatalogue;
using nlohmann::json;

using clitest::Outcome;

const fs::path& Scratch() { return media::ScratchDir("ogmread_cli_"); }

Outcome RunOgmread(const std::vector<std::string>& args) { return clitest::RunOgmreadIn(Scratch(), args); }

// An unset variable gives an empty string and no failure here. InfoOnRealFile and Comments assert
// that their file exists and name the variable in the message.
std::string MediaDir() {
  const char* v = std::getenv("NORV_MEDIA_DIR");
  return v != nullptr ? v : "";
}

// The temporary stream is closed at the end of the statement, so the bytes are written out before
// a test changes the file's mode or starts the program.
void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Takes the lowest byte first, so 0x44495658 reads as "XVID".
std::string FourCCText(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

// Durations are printed as whole milliseconds, truncated.
int64_t Ms(int64_t units) { return units / 10000; }

// Splits milliseconds into hours, minutes, seconds and a rest: 3723004 gives 01:02:03.004. Hours
// are not wrapped at 24.
std::string Clock(int64_t ms) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld.%03lld",
                static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
                static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
  return buf;
}

// Comparing whole key sets makes a test fail on an added key as well as on a dropped one. The
// value must be a JSON object, since array iterators have no key.
std::set<std::string> Keys(const json& j) {
  std::set<std::string> k;
  for (auto it = j.begin(); it != j.end(); ++it) k.insert(it.key());
  return k;
}

// Reads a file directly through the container layer, which gives the tests the expected values to
// hold against the program's output.
struct Scanned {
  MediaCatalogue catalogue;
  // Declared after catalogue because it takes that member's address; members are built in
  // declaration order and destroyed in reverse, so the catalogue outlives its user.
  COgm ogm{&catalogue};
  bool ok = false;
  explicit Scanned(const std::string& path) {
    const std::u16string wide = platform::WideFromUtf8(path);
    // The scan runs only if the file opened, and ok needs a scan that ran to its end, so tests
    // must assert ok before trusting the catalogue.
    ok = ogm.Open(wide.c_str()) && ogm.Scan(nullptr) == container::ScanOutcome::Finished;
  }
};

// --- real files ---------------------------------------------------------------

struct FileCase {
  const char* name;
  const char* file;   // in the made media folder, or the demo
  const char* copyAs; // when set, the file is copied to this name first
};

// GoogleTest finds this through the type's namespace and prints the file name for a parameter in
// place of its raw bytes.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.file; }

// Sets path to the file under test, either the source itself or a copy in the scratch folder under
// an awkward name.
class InfoOnRealFile : public ::testing::TestWithParam<FileCase> {
 protected:
  void SetUp() override {
    const FileCase& c = GetParam();
    const std::string source = std::string(c.file) == "demo.ogm"
                                   ? std::string(NORV_SAMPLES_DIR) + "/demo.ogm"
                                   : MediaDir() + "/" + c.file;
    // A fatal failure in SetUp keeps the test body from running, so an absent file gives this
    // message and not a chain of later errors.
    ASSERT_TRUE(fs::exists(source)) << source << " (is NORV_MEDIA_DIR set?)";
    path = source;
    if (c.copyAs != nullptr) {
      // u8path reads the name as UTF-8 whatever the locale. Overwriting is needed because both
      // tests of the case copy to the same name.
      path = (Scratch() / fs::u8path(c.copyAs)).string();
      fs::copy_file(source, path, fs::copy_options::overwrite_existing);
    }
  }
  std::string path;
};

TEST_P(InfoOnRealFile, JsonEqualsCatalogue) {
  const Scanned s(path);
  ASSERT_TRUE(s.ok);
  const MediaCatalogue& cat = s.catalogue;
  const Outcome r = RunOgmread({"info", path, "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  json j;
  ASSERT_NO_THROW(j = json::parse(r.out)) << r.out;

  EXPECT_EQ(Keys(j), (std::set<std::string>{"file", "video", "audio", "text", "subtitles", "skipped"}));
  // The streams not read, as the scan lists them.
  std::vector<std::string> skipped;
  for (const auto& k : s.ogm.SkippedStreams()) {
    skipped.push_back(k.Text() + " (serial " + std::to_string(k.serial) + ")");
  }
  EXPECT_EQ(j.at("skipped").get<std::vector<std::string>>(), skipped);
  // The component's subtitle track count.
  EXPECT_EQ(j.at("subtitles").get<int64_t>(), cat.TextCount());
  EXPECT_EQ(j.at("file").get<std::string>(), path);

  const json& v = j.at("video");
  if (s.ogm.VideoSerial() == -1) {
    EXPECT_TRUE(v.is_null());
  } else {
    ASSERT_TRUE(v.is_object()) << r.out;
    EXPECT_EQ(Keys(v), (std::set<std::string>{"fourcc", "width", "height", "bitCount",
                                              "frameRate", "aspectX", "aspectY", "durationMs",
                                              "bytes", "bitRate", "bufferSize", "language", "title",
                                              "tags"}));
    EXPECT_EQ(v.at("fourcc").get<std::string>(), FourCCText(cat.FourCC()));
    EXPECT_EQ(v.at("width").get<int64_t>(), cat.Width());
    EXPECT_EQ(v.at("height").get<int64_t>(), cat.Height());
    EXPECT_EQ(v.at("bitCount").get<int64_t>(), cat.VideoBitCount());
    // The frame rate is printed so that it reads back as the same float.
    EXPECT_EQ(static_cast<float>(v.at("frameRate").get<double>()), cat.FrameRate());
    EXPECT_EQ(v.at("aspectX").get<int64_t>(), cat.AspectX());
    EXPECT_EQ(v.at("aspectY").get<int64_t>(), cat.AspectY());
    EXPECT_EQ(v.at("durationMs").get<int64_t>(), Ms(cat.Duration()));
    EXPECT_EQ(v.at("bytes").get<uint64_t>(), cat.VideoBytes());
    EXPECT_EQ(v.at("bitRate").get<int64_t>(), cat.BitRate());
    EXPECT_EQ(v.at("bufferSize").get<int64_t>(), cat.BufferSize());
  }

  const json& audio = j.at("audio");
  ASSERT_TRUE(audio.is_array());
  ASSERT_EQ(audio.size(), cat.AudioCount());
  for (uint32_t i = 0; i < cat.AudioCount(); ++i) {
    SCOPED_TRACE("audio track " + std::to_string(i));
    const json& a = audio.at(i);
    EXPECT_EQ(Keys(a), (std::set<std::string>{"formatTag", "vorbis", "channels", "sampleRate",
                                              "bitsPerSample", "durationMs", "bytes", "bitRate",
                                              "language", "title", "tags"}));
    EXPECT_EQ(a.at("formatTag").get<uint64_t>(), cat.AudioFormatTag(i));
    EXPECT_EQ(a.at("vorbis").get<bool>(), cat.AudioIsVorbis(i));
    EXPECT_EQ(a.at("channels").get<int64_t>(), cat.AudioChannels(i));
    EXPECT_EQ(a.at("sampleRate").get<uint64_t>(), cat.AudioSampleRate(i));
    // The component reports 16 bits for a track whose header gives none.
    EXPECT_EQ(a.at("bitsPerSample").get<int64_t>(),
              cat.AudioBitsPerSample(i) == 0 ? 16 : cat.AudioBitsPerSample(i));
    EXPECT_EQ(a.at("durationMs").get<int64_t>(), Ms(cat.AudioDuration(i)));
    EXPECT_EQ(a.at("bytes").get<uint64_t>(), cat.AudioBytes(i));
    EXPECT_EQ(a.at("bitRate").get<int64_t>(), cat.AudioBitRate(i));
  }

  const json& text = j.at("text");
  ASSERT_TRUE(text.is_array());
  ASSERT_EQ(text.size(), cat.TextCount());
  for (uint32_t i = 0; i < cat.TextCount(); ++i) {
    EXPECT_EQ(Keys(text.at(i)), (std::set<std::string>{"durationMs", "language", "title", "tags"}));
    // Text durations are kept in milliseconds already.
    EXPECT_EQ(text.at(i).at("durationMs").get<int64_t>(), cat.TextDuration(i)) << "text " << i;
  }
}

// Checks the line layout of the text form: the file, the video, then one line for each audio and
// text track, with a "none" line where a kind has no track.
TEST_P(InfoOnRealFile, TextListsTheSameTracks) {
  const Scanned s(path);
  ASSERT_TRUE(s.ok);
  const MediaCatalogue& cat = s.catalogue;
  const Outcome r = RunOgmread({"info", path});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<std::string> lines;
  size_t start = 0;
  // Cuts the output at each newline and leaves start just past the last one. Text after the final
  // newline would leave start short of the size, which the next check catches.
  for (size_t nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1) {
    lines.push_back(r.out.substr(start, nl - start));
  }
  EXPECT_EQ(start, r.out.size()) << "output must end with a newline";
  // The 2 stands for the file and video lines. Two audio and two text tracks make 6 lines; one
  // audio track and no text makes 4, since "Text: none" takes a line too.
  const size_t expected = 2 + std::max<size_t>(cat.AudioCount(), 1) +
                          std::max<size_t>(cat.TextCount(), 1);
  ASSERT_EQ(lines.size(), expected) << r.out;
  // The text form writes bytes outside printable ASCII as \xNN.
  std::string shown;
  for (char ch : path) {
    // char may be signed, and a negative value would print as ffffffc3 where \xc3 is wanted. The
    // two bytes of ß therefore come out as \xc3\x9f.
    const unsigned char b = static_cast<unsigned char>(ch);
    if (b >= 0x20 && b < 0x7F) {
      shown.push_back(ch);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", b);
      shown += buf;
    }
  }
  EXPECT_EQ(lines[0], "File: " + shown);
  if (s.ogm.VideoSerial() == -1) {
    EXPECT_EQ(lines[1], "Video: none");
  } else {
    const std::string head = "Video: " + FourCCText(cat.FourCC()) + ", " +
                             std::to_string(cat.Width()) + "x" + std::to_string(cat.Height()) +
                             ",";
    // rfind with position 0 can match only at the start, so this is a prefix test that does not
    // search the rest of the line.
    EXPECT_EQ(lines[1].rfind(head, 0), 0u) << lines[1];
    // Searched for inside the line, because the fields between the size and the duration are not
    // spelled out here.
    EXPECT_NE(lines[1].find("duration " + Clock(Ms(cat.Duration())) + ", " +
                            std::to_string(cat.VideoBytes()) + " bytes"),
              std::string::npos)
        << lines[1];
  }
  size_t line = 2;
  // The "none" line moves the cursor on by one and the loop below then does not run, so line
  // points at the first text line either way.
  if (cat.AudioCount() == 0) {
    EXPECT_EQ(lines[line++], "Audio: none");
  }
  for (uint32_t i = 0; i < cat.AudioCount(); ++i, ++line) {
    EXPECT_EQ(lines[line].rfind("Audio " + std::to_string(i) + ": ", 0), 0u) << lines[line];
    EXPECT_NE(lines[line].find(std::to_string(cat.AudioSampleRate(i)) + " Hz, " +
                               std::to_string(cat.AudioChannels(i)) + " channels"),
              std::string::npos)
        << lines[line];
    EXPECT_NE(lines[line].find("duration " + Clock(Ms(cat.AudioDuration(i))) + ", " +
                               std::to_string(cat.AudioBytes(i)) + " bytes"),
              std::string::npos)
        << lines[line];
  }
  if (cat.TextCount() == 0) {
    EXPECT_EQ(lines[line++], "Text: none");
  }
  for (uint32_t i = 0; i < cat.TextCount(); ++i, ++line) {
    // The whole line must match, so anything printed after the duration fails here, unlike in the
    // audio checks above.
    EXPECT_EQ(lines[line],
              "Text " + std::to_string(i) + ": duration " + Clock(cat.TextDuration(i)));
  }
}

// Each case carries a separate name because test names may hold only letters, digits and
// underscores, which rules out the file names.
INSTANTIATE_TEST_SUITE_P(
    Files, InfoOnRealFile,
    ::testing::Values(FileCase{"XvidMp3Srt", "xvid_mp3_srt.ogm", nullptr},
                      FileCase{"TwoAudioTwoText", "two_audio_two_text.ogm", nullptr},
                      FileCase{"TheoraVorbis", "theora_vorbis.ogv", nullptr},
                      FileCase{"VorbisOnly", "vorbis.ogg", nullptr},
                      FileCase{"Demo", "demo.ogm", nullptr},
                      // A path with spaces, a quote and non-ASCII letters
                      // reaches the file and comes back unchanged.
                      FileCase{"Utf8Path", "vorbis.ogg", "Ünïcödé \"name\" ß.ogg"}),
    [](const ::testing::TestParamInfo<FileCase>& p) { return std::string(p.param.name); });

// --- track comments ------------------------------------------------------------------

// Every track's comment fields, as ffprobe shows them as stream tags:
// "tags" holds them all, "language" and "title" the two that say what a
// track is, and the text output names those two.
class Comments : public ::testing::TestWithParam<const char*> {};

// Uses ffprobe as an independent reader of the same file and pairs its streams with the program's
// tracks by kind and position within the kind. ffprobe must be installed.
TEST_P(Comments, AreTheStreamTagsFfprobeShows) {
  const std::string path = MediaDir() + "/" + GetParam();
  ASSERT_TRUE(fs::exists(path)) << path << " (is NORV_MEDIA_DIR set?)";
  const media::CommandResult probe = media::Run(
      {"ffprobe", "-v", "error", "-show_entries", "stream=codec_type:stream_tags", "-of", "json", path});
  ASSERT_EQ(probe.exitCode, 0);
  std::map<std::string, std::vector<json>> peer;  // codec type -> tags of each stream
  const json probed = json::parse(probe.out);
  for (const json& st : probed["streams"]) {
    // A stream without tags counts as an empty object, which is what the program must print for a
    // track without comments.
    peer[st["codec_type"].get<std::string>()].push_back(st.value("tags", json::object()));
  }
  const Outcome js = RunOgmread({"info", "-q", "--json", path});
  ASSERT_EQ(js.exitCode, 0) << js.err;
  const json info = json::parse(js.out);
  const Outcome text = RunOgmread({"info", "-q", path});
  ASSERT_EQ(text.exitCode, 0) << text.err;

  // The pairs carry ffprobe's word for the kind, "subtitle" where the program says "text", so that
  // they can index peer directly.
  std::vector<std::pair<std::string, json>> tracks;  // ffprobe's kind, our track
  if (!info["video"].is_null()) tracks.emplace_back("video", info["video"]);
  for (const json& a : info["audio"]) tracks.emplace_back("audio", a);
  for (const json& t : info["text"]) tracks.emplace_back("subtitle", t);
  std::map<std::string, size_t> seen;
  int tagged = 0;
  for (const auto& [kind, track] : tracks) {
    // Counts separately for each kind: the second audio track gets 1 even when a video track comes
    // before it.
    const size_t k = seen[kind]++;
    SCOPED_TRACE(kind + " " + std::to_string(k));
    // peer[kind] creates an empty list for a kind ffprobe did not report, so an extra track of
    // ours fails here before the list is indexed.
    ASSERT_LT(k, peer[kind].size());
    const json& want = peer[kind][k];
    EXPECT_EQ(track["tags"], want);
    // Tag names may come in either case. The upper-case one wins if both exist, and with neither
    // the result is null, which the track's field must then be too.
    auto field = [&want](const char* lower, const char* upper) {
      if (want.contains(upper)) return want[upper];
      return want.contains(lower) ? want[lower] : json();
    };
    EXPECT_EQ(track["language"], field("language", "LANGUAGE"));
    EXPECT_EQ(track["title"], field("title", "TITLE"));
    if (track["language"].is_string()) {
      ++tagged;
      // Looks through the whole text output and not the track's own line, so it shows that the
      // language is printed but not beside which track.
      EXPECT_NE(text.out.find(", language " + track["language"].get<std::string>()), std::string::npos)
          << text.out;
    }
    if (track["title"].is_string()) {
      std::string quoted;
      // The text form puts a backslash before quotes and backslashes, so the title a"b must appear
      // as "a\"b".
      for (char c : track["title"].get<std::string>()) {
        if (c == '"' || c == '\\') quoted.push_back('\\');
        quoted.push_back(c);
      }
      EXPECT_NE(text.out.find(", title \"" + quoted + "\""), std::string::npos) << text.out;
    }
  }
  // Without this a fixture that had lost its comments would still pass, since empty tags equal
  // empty tags. At least two tracks must have a language.
  if (std::string(GetParam()).rfind("tagged", 0) == 0) {
    EXPECT_GE(tagged, 2) << "the fixture lost its comments";
  }
}

INSTANTIATE_TEST_SUITE_P(Files, Comments,
                         ::testing::Values("tagged.ogm", "tagged.ogv", "two_audio_two_text.ogm",
                                           "theora_vorbis.ogv", "vorbis.ogg"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           // Test names may not contain a dot. Replacing it and keeping the
                           // extension leaves tagged.ogm and tagged.ogv with different names.
                           std::string name = p.param;
                           for (char& c : name) {
                             if (c == '.') c = '_';
                           }
                           return name;
                         });

// --- files that cannot be read, files that are not Ogg ------------------------------

// A path the system cannot read is told in the system's words; a file that
// is there but is no Ogg is the component's "File format error.".
struct RefusedCase {
  const char* name;
  const char* file;
  // nullptr: the path does not exist; "/": a directory; "-": a file no one
  // may read; otherwise the bytes.
  const char* bytes;
  // Given explicitly because some contents hold zero bytes, where a C string would end. It is used
  // only for cases that write their bytes to a file.
  size_t size;
  const char* message;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.file; }

class Refuses : public ::testing::TestWithParam<RefusedCase> {};

// Runs each command on the same bad path and expects exit code 1, one exact line on stderr and
// nothing on stdout.
TEST_P(Refuses, EveryCommandWithTheMessage) {
  const RefusedCase& c = GetParam();
  const fs::path p = Scratch() / c.file;
  // Clears what an earlier run left, which may be a directory or a file that can no longer be
  // opened for writing.
  fs::remove_all(p);
  // A path that must not exist and an empty file both give "" here, so the last branch below looks
  // at the pointer again to tell them apart.
  const std::string kind = c.bytes == nullptr ? "" : c.bytes;
  if (kind == "/") {
    fs::create_directories(p);
  } else if (kind == "-") {
    WriteFile(p, "OggS");
    fs::permissions(p, fs::perms::none);
  } else if (c.bytes != nullptr) {
    WriteFile(p, std::string(c.bytes, c.size));
  }
  // Root reads any file whatever its mode: the unreadable file is then
  // tried as nobody (setpriv, util-linux).
  std::vector<std::string> prefix;
  // Root ignores file modes, so as root the command would open the file and never report
  // "Permission denied".
  if (kind == "-" && geteuid() == 0) {
    prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    // The unprivileged user needs the execute bit on the scratch folder to reach the file in it;
    // otherwise the folder and not the file would be refused.
    fs::permissions(Scratch(), fs::perms::others_exec, fs::perm_options::add);
  }
  const std::string out = (Scratch() / "refused_out").string();
  // Covers reading, exporting and compressed variants, so a command that handles a failed open in
  // its own way shows up.
  const std::vector<std::vector<std::string>> commands = {
      {"info", p.string()},
      {"info", p.string(), "--json"},
      {"frames", p.string(), "-o", out},
      {"thumbs", p.string(), "-o", out + ".png"},
      {"video", p.string(), "--md5"},
      {"video", p.string(), "--compressed", "-o", out + ".avi"},
      {"audio", p.string(), "-o", out + ".wav"},
      {"audio", p.string(), "--compressed", "-o", out},
      {"subs", p.string()},
  };
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[0] + (args.size() > 2 ? " " + args[2] : ""));
    Outcome r;
    if (prefix.empty()) {
      r = RunOgmread(args);
    } else {
      std::vector<std::string> argv = prefix;
      argv.push_back(OGMREAD_PATH);
      argv.insert(argv.end(), args.begin(), args.end());
      const std::string errPath = (Scratch() / "stderr.txt").string();
      // Removed for each command, so that the text read back afterwards cannot come from the
      // command before.
      fs::remove(errPath);
      const media::CommandResult run = media::Run(argv, false, errPath);
      r = Outcome{run.exitCode, run.out, media::ReadWholeFile(errPath)};
    }
    EXPECT_EQ(r.exitCode, 1);
    // Compares the whole of stderr, so a second message or a further warning fails as well.
    EXPECT_EQ(r.err, "ogmread: " + p.string() + ": " + c.message + "\n");
    EXPECT_EQ(r.out, "");
  }
}

// The byte cases miss a valid start in different ways: no bytes, fewer than four, another format,
// wrong letter case, and a right start with no page behind it.
INSTANTIATE_TEST_SUITE_P(
    Files, Refuses,
    ::testing::Values(RefusedCase{"Missing", "missing.ogm", nullptr, 0, "No such file or directory"},
                      RefusedCase{"Directory", "a_directory.ogm", "/", 1, "Is a directory"},
                      RefusedCase{"Unreadable", "unreadable.ogm", "-", 1, "Permission denied"},
                      RefusedCase{"Empty", "empty.ogm", "", 0, "File format error."},
                      RefusedCase{"ThreeBytesOfOgg", "short.ogm", "Ogg", 3, "File format error."},
                      RefusedCase{"RiffHeader", "riff.ogm", "RIFF\x24\0\0\0WAVEfmt ", 16, "File format error."},
                      RefusedCase{"LowerCaseCapture", "oggs.ogm", "oggS\0\x02\0\0\0\0\0\0\0\0", 14,
                                  "File format error."},
                      // Starts like Ogg but holds no page: read to its end,
                      // it has no stream to read.
                      RefusedCase{"OggWithoutStreams", "capture_only.ogg",
                                  "OggSxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 44, "File format error."}),
    [](const ::testing::TestParamInfo<RefusedCase>& p) { return std::string(p.param.name); });

// --- usage ----------------------------------------------------------------------

class UsageError : public ::testing::TestWithParam<std::vector<std::string>> {};

// Exit code 2 sets wrong arguments apart from the 1 that Refuses expects for a bad file. The
// wording is left open; stderr only has to say something.
TEST_P(UsageError, ExitsWithTwo) {
  std::vector<std::string> args = GetParam();
  for (std::string& a : args) {
    // Filled in when the test runs, because the folder comes from the environment. It names a real
    // media file, so the arguments and not the file should cause the error.
    if (a == "@FILE") a = MediaDir() + "/vorbis.ogg";
  }
  const Outcome r = RunOgmread(args);
  EXPECT_EQ(r.exitCode, 2) << r.out << r.err;
  EXPECT_NE(r.err, "");
}

// In order: no command, a command without its file, an unknown command, an unknown option, and one
// file too many.
INSTANTIATE_TEST_SUITE_P(Arguments, UsageError,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"info"},
                                           std::vector<std::string>{"frobnicate", "@FILE"},
                                           std::vector<std::string>{"info", "--bogus", "@FILE"},
                                           std::vector<std::string>{"info", "@FILE", "@FILE"}));

}  // namespace
