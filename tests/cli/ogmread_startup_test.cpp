// What ogmread loads: the commands that only read the container or the
// component's formats load no decoding library (FFmpeg, FreeType,
// fontconfig, nor our host media module that brings them), and a command
// that decodes loads them and decodes. Seen from outside, in the dynamic
// loader's own account of every object it maps (LD_DEBUG=files). And what
// ogmread says when the host media module is missing or cannot be loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "media_oracles.h"
#include "ogmread_runner.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Scratch() { return media::ScratchDir("ogmread_startup_"); }

const std::string kSample = std::string(NORV_SAMPLES_DIR) + "/demo.ogm";

// Prefixes of the objects that belong to decoding and drawing.
const char* const kHeavy[] = {"libavcodec",  "libavformat", "libavutil",     "libswscale",    "libswresample",
                              "libfreetype", "libfontconfig", "NorvHostMedia", "NorvExport"};

struct Traced {
  clitest::Outcome outcome;
  std::set<std::string> loaded;  // file names of every object mapped, by every process traced
  bool sawOgmread = false;       // the trace covers ogmread itself
};

// Runs ogmread with the loader's trace going to files of the scratch folder.
Traced RunTraced(const std::string& name, const std::vector<std::string>& args) {
  const fs::path dir = Scratch() / ("trace_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::vector<std::string> argv = {"/usr/bin/env", "LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + (dir / "ld").string(),
                                   OGMREAD_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string errPath = (Scratch() / "stderr.txt").string();
  const media::CommandResult r = media::Run(argv, false, errPath);
  Traced t;
  t.outcome = clitest::Outcome{r.exitCode, r.out, media::ReadWholeFile(errPath)};
  // "  12345:	file=libogg.so.0 [0];  needed by /path/ogmread [0]"
  const std::regex file(R"(file=(\S+) \[)");
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    const std::string text = media::ReadWholeFile(e.path().string());
    if (text.find("needed by " + std::string(OGMREAD_PATH)) != std::string::npos) t.sawOgmread = true;
    for (std::sregex_iterator m(text.begin(), text.end(), file), end; m != end; ++m) {
      t.loaded.insert(fs::path((*m)[1].str()).filename().string());
    }
  }
  return t;
}

std::vector<std::string> HeavyAmong(const std::set<std::string>& loaded) {
  std::vector<std::string> found;
  for (const std::string& f : loaded) {
    for (const char* prefix : kHeavy) {
      if (f.rfind(prefix, 0) == 0) found.push_back(f);
    }
  }
  return found;
}

struct LightCase {
  const char* name;
  std::vector<std::string> args;
};

class LightCommands : public testing::TestWithParam<LightCase> {};

TEST_P(LightCommands, LoadNoDecodingLibrary) {
  const LightCase& c = GetParam();
  const Traced t = RunTraced(c.name, c.args);
  ASSERT_EQ(t.outcome.exitCode, 0) << t.outcome.err;
  ASSERT_TRUE(t.sawOgmread) << "the loader's trace does not cover ogmread";
  // By their versioned names (libnorv_platform.so.3).
  for (const char* linked : {"libnorv_platform.so.", "libnorv_hostmedia.so."}) {
    EXPECT_TRUE(std::any_of(t.loaded.begin(), t.loaded.end(),
                            [linked](const std::string& f) { return f.rfind(linked, 0) == 0; }))
        << "the trace misses " << linked << "N, which ogmread links";
  }
  EXPECT_EQ(HeavyAmong(t.loaded), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Ogmread, LightCommands,
    testing::Values(LightCase{"Help", {"--help"}},
                    LightCase{"Info", {"info", "-q", kSample}},
                    LightCase{"InfoJson", {"info", "--json", kSample}},
                    LightCase{"Subs", {"subs", kSample, "-o", (Scratch() / "demo.srt").string()}},
                    LightCase{"CompressedAudio",
                              {"audio", kSample, "--track", "1", "--compressed", "-o",
                               (Scratch() / "track1.ac3").string()}}),
    [](const testing::TestParamInfo<LightCase>& param) { return std::string(param.param.name); });

// The same trace sees the libraries come in with decoding, so that an empty
// list above is not just a trace that missed them.
TEST(DecodingCommands, LoadTheHostMediaModuleAndDecode) {
  const Traced t = RunTraced("VideoMd5", {"video", kSample, "--count", "3", "--md5"});
  ASSERT_EQ(t.outcome.exitCode, 0) << t.outcome.err;
  const std::vector<std::string> heavy = HeavyAmong(t.loaded);
  for (const char* want : {"NorvHostMedia.so", "libavcodec", "libswscale", "libfreetype"}) {
    EXPECT_TRUE(std::any_of(heavy.begin(), heavy.end(),
                            [want](const std::string& f) { return f.rfind(want, 0) == 0; }))
        << want << " not loaded";
  }
  const std::regex line(R"(\d+\.\d{3} \d+\.\d{3} [0-9a-f]{32}\n)");
  int lines = 0;
  for (std::sregex_iterator m(t.outcome.out.begin(), t.outcome.out.end(), line), end; m != end; ++m) ++lines;
  EXPECT_EQ(lines, 3) << t.outcome.out;
}

// video --compressed writes through the export module and libavformat
// (which brings what Debian's build of it links, FreeType among them), and
// decodes nothing: the host media module stays out.
TEST(ExportCommands, LoadTheExportModuleAlone) {
  const std::string avi = (Scratch() / "demo.avi").string();
  const Traced t = RunTraced("VideoCompressed", {"video", kSample, "--compressed", "-o", avi});
  ASSERT_EQ(t.outcome.exitCode, 0) << t.outcome.err;
  const std::vector<std::string> heavy = HeavyAmong(t.loaded);
  for (const char* want : {"NorvExport.so", "libavformat"}) {
    EXPECT_TRUE(std::any_of(heavy.begin(), heavy.end(),
                            [want](const std::string& f) { return f.rfind(want, 0) == 0; }))
        << want << " not loaded";
  }
  for (const char* unwanted : {"NorvHostMedia", "libswscale"}) {
    EXPECT_FALSE(std::any_of(heavy.begin(), heavy.end(),
                             [unwanted](const std::string& f) { return f.rfind(unwanted, 0) == 0; }))
        << unwanted << " loaded";
  }
  EXPECT_GT(fs::file_size(avi), 0u);
}

// Without the module: what needs no decoding still works; what needs the
// controls says what is missing.
struct MissingCase {
  const char* name;
  std::string module;  // NORV_HOSTMEDIA_MODULE
  std::vector<std::string> args;
  int exitCode;
  std::vector<std::string> told;  // in the message on stderr
};

class WithoutHostMedia : public testing::TestWithParam<MissingCase> {};

TEST_P(WithoutHostMedia, SaysWhatIsMissing) {
  const MissingCase& c = GetParam();
  std::vector<std::string> argv = {"/usr/bin/env", "NORV_HOSTMEDIA_MODULE=" + c.module, OGMREAD_PATH};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  const std::string errPath = (Scratch() / "stderr.txt").string();
  const media::CommandResult r = media::Run(argv, false, errPath);
  const std::string err = media::ReadWholeFile(errPath);
  EXPECT_EQ(r.exitCode, c.exitCode) << err;
  for (const std::string& t : c.told) {
    EXPECT_NE(err.find(t), std::string::npos) << "no \"" << t << "\" in: " << err;
  }
  if (c.told.empty()) {
    EXPECT_EQ(err, "");
  }
}

const std::string kNoModule = "/nonexistent/norv/NorvHostMedia.so";
// A file that is there but is no module.
const std::string kNotAModule = std::string(NORV_SAMPLES_DIR) + "/demo.srt";

INSTANTIATE_TEST_SUITE_P(
    Ogmread, WithoutHostMedia,
    testing::Values(
        MissingCase{"NotInstalledInfo", kNoModule, {"info", "-q", kSample}, 1,
                    {"ogmread: " + kSample + ": Control not installed.", "NorvHostMedia.so is not installed",
                     kNoModule}},
        MissingCase{"NotInstalledSubs", kNoModule, {"subs", kSample, "-o", (Scratch() / "m.srt").string()}, 0, {}},
        MissingCase{"NotLoadableInfo", kNotAModule, {"info", "-q", kSample}, 0, {}},
        MissingCase{"NotLoadableVideo", kNotAModule, {"video", kSample, "--count", "1", "--md5"}, 1,
                    {"ogmread: " + kSample + ": Cannot load", kNotAModule}}),
    [](const testing::TestParamInfo<MissingCase>& param) { return std::string(param.param.name); });

}  // namespace
