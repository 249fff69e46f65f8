// melt itself: projects of cuts, saved as MLT XML as Shotcut and Kdenlive
// save them, and `melt norvogm:FILE in= out=`, rendered to raw video and
// PCM by MLT's avformat consumer, equal the component's own frames and PCM
// over the same times, frame for frame and sample for sample.
//
// The luma plane is compared: MLT 7.12's avformat consumer does not pass a
// yuv420p picture through unchanged (its V plane comes out wrong, from MLT's
// own avformat producer too), so the pictures go through yuv422 on the way
// out, which keeps the luma and resamples the chroma.
#include "component_truth.h"

#include <gtest/gtest.h>
#include <framework/mlt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace mlttest {
namespace {

namespace fs = std::filesystem;

struct Cut {
  const char* file;
  int in, out;
  int audioIndex = 1;
};

struct Project {
  const char* name;
  int threads;  // MLT's real_time for the render
  int width, height, rateNum, rateDen;
  int fileRateNum, fileRateDen;  // every clip's exact rate
  int audioRate;                 // every clip's audio
  std::vector<Cut> cuts;
};

void PrintTo(const Project& p, std::ostream* os) { *os << p.name; }

// A folder of this process's own for melt's outputs, removed at its end.
class ScratchFolder : public ::testing::Environment {
 public:
  static fs::path Path() { return fs::temp_directory_path() / ("norv-mlt-" + std::to_string(getpid())); }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(Path(), ec);
  }
};
const auto* const kScratch = ::testing::AddGlobalTestEnvironment(new ScratchFolder);

fs::path Scratch(const std::string& name) {
  fs::create_directories(ScratchFolder::Path());
  return ScratchFolder::Path() / name;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a shell command; its exit status (-1 when a signal ended it).
int Shell(const std::string& command) {
  const int status = std::system(("timeout -s KILL 120 " + command).c_str());
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The project as MLT XML: one producer per file, the same producer cut
// again where a file comes back, as editors save a timeline.
std::string ProjectXml(const Project& p) {
  std::ostringstream x;
  x << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mlt LC_NUMERIC=\"C\" version=\"7.12.0\">\n"
    << "  <profile description=\"test\" width=\"" << p.width << "\" height=\"" << p.height
    << "\" progressive=\"1\" sample_aspect_num=\"1\" sample_aspect_den=\"1\" display_aspect_num=\"" << p.width
    << "\" display_aspect_den=\"" << p.height << "\" frame_rate_num=\"" << p.rateNum << "\" frame_rate_den=\""
    << p.rateDen << "\" colorspace=\"601\"/>\n";
  std::vector<std::string> ids;
  for (size_t i = 0; i < p.cuts.size(); ++i) {
    const std::string id = std::string(p.cuts[i].file) + "#" + std::to_string(p.cuts[i].audioIndex);
    bool known = false;
    for (const std::string& k : ids) known = known || k == id;
    if (known) continue;
    ids.push_back(id);
    x << "  <producer id=\"producer" << ids.size() - 1 << "\">\n"
      << "    <property name=\"resource\">" << MediaPath(p.cuts[i].file) << "</property>\n"
      << "    <property name=\"mlt_service\">norvogm</property>\n"
      << "    <property name=\"audio_index\">" << p.cuts[i].audioIndex << "</property>\n"
      << "    <property name=\"shotcut:caption\">" << p.cuts[i].file << "</property>\n  </producer>\n";
  }
  x << "  <playlist id=\"playlist0\">\n";
  for (const Cut& c : p.cuts) {
    const std::string id = std::string(c.file) + "#" + std::to_string(c.audioIndex);
    size_t n = 0;
    while (ids[n] != id) ++n;
    x << "    <entry producer=\"producer" << n << "\" in=\"" << c.in << "\" out=\"" << c.out << "\"/>\n";
  }
  x << "  </playlist>\n  <tractor id=\"tractor0\">\n    <track producer=\"playlist0\"/>\n  </tractor>\n</mlt>\n";
  return x.str();
}

// What the component gives the cuts: each position's frame, and the
// samples MLT gives it, one cut after the other.
void Expected(const Project& p, std::vector<std::vector<uint8_t>>* lumas, std::vector<int16_t>* pcm) {
  const double fps = static_cast<double>(p.rateNum) / p.rateDen;
  const size_t luma = static_cast<size_t>(p.width) * p.height;
  for (const Cut& c : p.cuts) {
    const TruthVideo video = ReadTruthVideo(MediaPath(c.file));
    const TruthAudio audio = ReadTruthAudio(MediaPath(c.file), c.audioIndex - 1);
    ASSERT_EQ(audio.rate, p.audioRate) << c.file;
    for (int pos = c.in; pos <= c.out; ++pos) {
      const int64_t slot = static_cast<int64_t>(pos) * p.rateDen * p.fileRateNum /
                           (static_cast<int64_t>(p.rateNum) * p.fileRateDen);
      const std::vector<uint8_t>& yuv = video.Slot(slot).yuv;
      lumas->emplace_back(yuv.begin(), yuv.begin() + static_cast<ptrdiff_t>(std::min(luma, yuv.size())));
      const auto ffps = static_cast<float>(fps);
      const std::vector<int16_t> s = audio.Samples(mlt_audio_calculate_samples_to_position(ffps, p.audioRate, pos),
                                                   mlt_audio_calculate_frame_samples(ffps, p.audioRate, pos));
      pcm->insert(pcm->end(), s.begin(), s.end());
    }
  }
}

// Compares melt's raw outputs with what is expected.
void CompareRender(const fs::path& video, const fs::path& audio, int width, int height,
                   const std::vector<std::vector<uint8_t>>& lumas, const std::vector<int16_t>& pcm) {
  const std::string v = ReadAll(video);
  const size_t frameBytes = static_cast<size_t>(width) * height * 3 / 2;
  ASSERT_EQ(v.size(), lumas.size() * frameBytes) << "frames rendered";
  int wrong = 0;
  for (size_t i = 0; i < lumas.size(); ++i) {
    if (std::memcmp(v.data() + i * frameBytes, lumas[i].data(), lumas[i].size()) != 0) {
      if (++wrong <= 5) ADD_FAILURE() << "output frame " << i << " is not the component's frame";
    }
  }
  EXPECT_EQ(wrong, 0);
  const std::string a = ReadAll(audio);
  ASSERT_EQ(a.size(), pcm.size() * 2) << "samples rendered";
  size_t firstWrong = pcm.size();
  for (size_t i = 0; i < pcm.size() && firstWrong == pcm.size(); ++i) {
    int16_t s = 0;
    std::memcpy(&s, a.data() + 2 * i, 2);
    if (s != pcm[i]) firstWrong = i;
  }
  EXPECT_EQ(firstWrong, pcm.size()) << "the first sample that differs";
}

// Renders what `melt` is given (at the profile's size, which the consumer
// takes from the project) to raw video and PCM: one render into NUT, whose
// streams ffmpeg then copies out unchanged. (melt sometimes waits for ever
// after an audio-only render, with MLT's own producers too: one render of
// both streams does not.)
// threads: MLT's real_time, negative so that no frame is ever dropped
// (a render that falls behind would drop them otherwise); -2 renders two
// frames at a time.
void Render(const std::string& melt, const fs::path& video, const fs::path& audio, int rate, int threads = -1) {
  const fs::path nut = video.string() + ".nut";
  ASSERT_EQ(Shell(melt + " -consumer avformat:" + nut.string() + " real_time=" + std::to_string(threads) +
                  " f=nut vcodec=rawvideo pix_fmt=yuv420p acodec=pcm_s16le channels=2 frequency=" +
                  std::to_string(rate) + " >/dev/null 2>&1"),
            0);
  ASSERT_EQ(Shell("ffmpeg -nostdin -v error -y -i " + nut.string() + " -map 0:v -c copy -f rawvideo " +
                  video.string() + " -map 0:a -c copy -f s16le " + audio.string()),
            0);
}

// A sanitized build's module cannot be loaded by melt, which does not link
// the sanitizer's runtime (and melt with the runtime preloaded does not
// finish): there the tests through MLT's API, in this process, run the
// producer under the sanitizers, and these are skipped.
#if defined(NORV_ASAN_RUNTIME)
#define NORV_SKIP_UNDER_SANITIZERS() GTEST_SKIP() << "melt cannot load a sanitized module"
#else
#define NORV_SKIP_UNDER_SANITIZERS() (void)0
#endif

class MeltProject : public ::testing::TestWithParam<Project> {
 protected:
  void SetUp() override { NORV_SKIP_UNDER_SANITIZERS(); }
};

class MeltCommandLine : public ::testing::Test {
 protected:
  void SetUp() override { NORV_SKIP_UNDER_SANITIZERS(); }
};

TEST_P(MeltProject, RendersTheComponentsFramesAndSamples) {
  const Project& p = GetParam();
  const fs::path xml = Scratch(std::string(p.name) + ".mlt");
  std::ofstream(xml) << ProjectXml(p);
  const fs::path video = Scratch(std::string(p.name) + ".yuv");
  const fs::path audio = Scratch(std::string(p.name) + ".pcm");
  Render("melt -silent " + xml.string(), video, audio, p.audioRate, p.threads);
  std::vector<std::vector<uint8_t>> lumas;
  std::vector<int16_t> pcm;
  Expected(p, &lumas, &pcm);
  CompareRender(video, audio, p.width, p.height, lumas, pcm);
}

INSTANTIATE_TEST_SUITE_P(
    Projects, MeltProject,
    ::testing::Values(
        // MPEG-4 + MP3 + SRT, an AVI's empty chunks, Vorbis in OGM (ending
        // inside the cut), a part whose audio starts late; the first file
        // cut again, backwards
        Project{"pal_cuts", -1, 160, 120, 25, 1, 25, 1, 44100,
                {{"tl_xvid25.ogm", 10, 30}, {"tl_drops.ogm", 5, 20}, {"tl_vorbis_in_ogm.ogm", 20, 40},
                 {"tl_xvid25.ogm", 60, 70}, {"tl_part.ogm", 0, 15}, {"tl_xvid25.ogm", 40, 44}}},
        // B-frames at 29.97 with 48 kHz audio (1601 and 1602 samples a
        // frame): PCM, and MP3 from a second producer of the same file;
        // rendered by two of MLT's threads at once
        Project{"ntsc_cuts", -2, 160, 120, 30000, 1001, 30000, 1001, 48000,
                {{"ntsc48.ogm", 5, 25}, {"ntsc48.ogm", 61, 80, 2}, {"ntsc48.ogm", 30, 36}, {"ntsc48.ogm", 2, 9, 2}}},
        // the 25 fps file in a 29.97 project: the frames that cover the times
        Project{"pal_in_ntsc", -1, 160, 120, 30000, 1001, 25, 1, 44100,
                {{"tl_xvid25.ogm", 3, 40}, {"tl_xvid25.ogm", 90, 110}}},
        // Theora + Vorbis, by three threads
        Project{"theora", -3, 176, 144, 25, 1, 25, 1, 44100,
                {{"tl_theora25.ogv", 0, 20}, {"tl_theora25.ogv", 50, 74}, {"tl_theora25.ogv", 21, 30}}}));

// melt's own arguments: norvogm:FILE in= out=, in the profile MLT works out
// from the file.
TEST_F(MeltCommandLine, CutsAFileInItsAutomaticProfile) {
  const std::string file = MediaPath("ntsc48.ogm");
  const fs::path xml = Scratch("auto.mlt");
  ASSERT_EQ(Shell("melt -silent norvogm:" + file + " in=12 out=47 -consumer xml:" + xml.string() + " >/dev/null 2>&1"), 0);
  const std::string saved = ReadAll(xml);
  EXPECT_NE(saved.find("frame_rate_num=\"30000\" frame_rate_den=\"1001\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("width=\"160\" height=\"120\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("<property name=\"mlt_service\">norvogm</property>"), std::string::npos) << saved;

  Project p{"command_line", -1, 160, 120, 30000, 1001, 30000, 1001, 48000, {{"ntsc48.ogm", 12, 47}}};
  const fs::path video = Scratch("cli.yuv");
  const fs::path audio = Scratch("cli.pcm");
  const std::string melt = "melt -silent norvogm:" + file + " in=12 out=47";
  Render(melt, video, audio, 48000);
  std::vector<std::vector<uint8_t>> lumas;
  std::vector<int16_t> pcm;
  Expected(p, &lumas, &pcm);
  CompareRender(video, audio, 160, 120, lumas, pcm);
}

// A file the component cannot read ends melt with an error, not a crash.
TEST_F(MeltCommandLine, AFileItCannotReadIsAnErrorNotACrash) {
  const fs::path bad = Scratch("bad.ogm");
  std::ofstream(bad) << "OggS but nothing after it";
  const int rc = Shell("melt -silent norvogm:" + bad.string() + " -consumer null terminate_on_pause=1 >/dev/null 2>&1");
  EXPECT_GE(rc, 0) << "melt was killed by a signal";
  const fs::path truncated = Scratch("truncated.ogm");
  const std::string whole = ReadAll(MediaPath("tl_xvid25.ogm"));
  std::ofstream(truncated, std::ios::binary) << whole.substr(0, whole.size() / 3);
  EXPECT_EQ(Shell("melt -silent norvogm:" + truncated.string() + " -consumer null terminate_on_pause=1 >/dev/null 2>&1"), 0);
}

}  // namespace
}  // namespace mlttest
