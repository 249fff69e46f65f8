// The time line on files other writers make, and on pages edited as cutters
// and other muxers leave them: Theora pages cut by size (a keyframe on a
// page with P-frames), GStreamer's paging, variable frame rate, subtitles
// far apart and several on one page. The truth is the source's: ffmpeg's
// decode of each file for the pictures, the frames testsrc2 made and the
// ones the selection left out for the times, the SRT for the cues.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "component_probe.h"
#include "container/media_catalogue.h"
#include "container/ogm.h"
#include "media_oracles.h"
#include "norvogmfile3/wide_string.h"
#include "scratch_dir.h"
#include "tests/support/page_rewriter.h"
#include "tests/support/repaginate.h"

namespace {

namespace fs = std::filesystem;
using media::Component;
using media::IndexOf;
using media::Picture;
using testsupport::Bytes;
using testsupport::PageRewriter;

std::string WriterPath(const std::string& file) {
  const char* v = std::getenv("NORV_WRITERS_DIR");
  return (v != nullptr ? std::string(v) : std::string()) + "/" + file;
}

const fs::path& Scratch() { return media::ScratchDir("writers_timeline_"); }

bool OpenWithoutSubtitles(Component& c, const std::string& path) {
  if (!c.Open(path)) return false;
  c->put_dataTrackNumber(-1);
  return true;
}

// --- Theora pages cut by size ----------------------------------------------------

bool IsTheoraIdentification(const Bytes& p) {
  return p.size() >= 42 && p[0] == 0x80 && std::string(p.begin() + 1, p.begin() + 7) == "theora";
}

// The Theora stream's serial in the file, 0 when it has none.
uint32_t TheoraSerial(const PageRewriter& file) {
  for (uint32_t s : file.Serials()) {
    const auto packets = testsupport::StreamPackets(file, s);
    if (!packets.empty() && IsTheoraIdentification(packets.front())) return s;
  }
  return 0;
}

// The file with its Theora pages cut every bodyBytes bytes; each page's
// granule position made from the frames' own keyframe bits, counting from 1
// as Theora 3.2.1 does.
std::string CutTheoraPages(const std::string& source, size_t bodyBytes) {
  PageRewriter file = PageRewriter::FromFile(WriterPath(source));
  const uint32_t serial = TheoraSerial(file);
  const std::vector<Bytes> packets = testsupport::StreamPackets(file, serial);
  if (packets.empty()) return {};
  const int shift = ((packets[0][40] << 8 | packets[0][41]) >> 5) & 31;
  std::vector<int64_t> granules(packets.size(), 0);
  int64_t key = 0;
  for (size_t k = 3; k < packets.size(); ++k) {
    const int64_t frame = static_cast<int64_t>(k - 3) + 1;
    if (!packets[k].empty() && (packets[k][0] & 0x40) == 0) key = frame;
    granules[k] = (key << shift) | (frame - key);
  }
  // The header pages stay: the identification alone, then the other two.
  testsupport::Repaginate(file, serial, 2, bodyBytes, [&](size_t k) { return granules[k]; });
  const fs::path out = Scratch() / (source + ".cut" + std::to_string(bodyBytes) + ".ogv");
  file.Write(out.string());
  return out.string();
}

// How many of the file's Theora pages end on a keyframe with other frames
// before it: the pages the cut must make for the test to mean anything.
int KeyframePagesWithOthers(const std::string& path) {
  const PageRewriter file = PageRewriter::FromFile(path);
  const uint32_t serial = TheoraSerial(file);
  int n = 0;
  Bytes open;
  for (size_t i : file.PagesOf(serial)) {
    std::vector<Bytes> ended;
    for (const testsupport::Segment& s : file.Pages()[i].Pieces()) {
      open.insert(open.end(), s.bytes.begin(), s.bytes.end());
      if (s.packetEnds) {
        ended.push_back(open);
        open.clear();
      }
    }
    if (ended.size() > 1 && !ended.back().empty() && (ended.back()[0] & 0xC0) == 0) ++n;
  }
  return n;
}

struct TheoraCase {
  const char* name;
  const char* file;
  size_t cutAt;  // 0: the pages as the writer made them
};

std::ostream& operator<<(std::ostream& os, const TheoraCase& c) { return os << c.name; }

std::string CaseName(const testing::TestParamInfo<TheoraCase>& i) { return i.param.name; }

const TheoraCase kTheora[] = {
    {"FfmpegPages", "wr_theora_g12.ogv", 0},
    {"CutAt12000Bytes", "wr_theora_g12.ogv", 12000},
    {"CutAt24000Bytes", "wr_theora_g12.ogv", 24000},
    {"GStreamer", "wr_gst_theora.ogv", 0},
};

class TheoraPaging : public testing::TestWithParam<TheoraCase> {
 protected:
  void SetUp() override {
    const TheoraCase& c = GetParam();
    path = c.cutAt == 0 ? WriterPath(c.file) : CutTheoraPages(c.file, c.cutAt);
    ASSERT_FALSE(path.empty());
    if (c.cutAt != 0) {
      ASSERT_GT(KeyframePagesWithOthers(path), 0) << "the cut left every keyframe alone";
    }
    truth = media::FfmpegFrameMd5s(path, "yuv420p");
    ASSERT_EQ(truth.size(), 100u);
  }
  std::string path;
  std::vector<std::string> truth;
  static constexpr double kPeriod = 40.0;
};

TEST_P(TheoraPaging, EveryFrameAtItsTime) {
  Component file;
  ASSERT_TRUE(OpenWithoutSubtitles(file, path));
  EXPECT_NEAR(file.VideoDuration(), 100 * kPeriod, 1e-3);
  const std::vector<Picture> pictures = file.AllPictures();
  ASSERT_EQ(pictures.size(), truth.size());
  for (size_t k = 0; k < pictures.size(); ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    EXPECT_EQ(pictures[k].md5, truth[k]) << "it is ffmpeg frame " << IndexOf(truth, pictures[k].md5);
    EXPECT_NEAR(pictures[k].startMs, static_cast<double>(k) * kPeriod, 1e-3);
  }
}

// A seek decodes from the keyframe before the target: started on a P-frame
// it would give a broken picture.
TEST_P(TheoraPaging, SeekStartsOnARealKeyframe) {
  Component file;
  ASSERT_TRUE(OpenWithoutSubtitles(file, path));
  std::vector<double> targets;
  for (double t = 3990.0; t > 0.0; t -= 170.0) targets.push_back(t);
  targets.push_back(0.0);
  for (const double t : targets) {
    SCOPED_TRACE("Seek(" + std::to_string(t) + ")");
    const size_t k = static_cast<size_t>(std::floor(t / kPeriod));
    ASSERT_EQ(file->Seek(t), platform::S_OK);
    for (size_t j = k; j < k + 1 && j < truth.size(); ++j) {
      Picture picture;
      ASSERT_TRUE(file.NextPicture(&picture));
      EXPECT_EQ(picture.md5, truth[j]) << "frame " << j << " expected, got ffmpeg frame "
                                       << IndexOf(truth, picture.md5);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, TheoraPaging, testing::ValuesIn(kTheora), CaseName);

// --- variable frame rate ------------------------------------------------------------

// testsrc2 made frames 0 to 74 at 25 fps; the selection left out 26 to 50,
// so the file's picture j is source frame j, or j + 25 after the hold.
TEST(VariableFrameRate, EachPictureAtItsSourceTimeAndTheHeldOneLastsToTheNext) {
  const std::string path = WriterPath("wr_vfr.ogv");
  const media::CommandResult r =
      media::Run({"ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-i", path, "-map", "0:v:0", "-fps_mode",
                  "passthrough", "-pix_fmt", "yuv420p", "-f", "framemd5", "-"});
  std::vector<std::string> truth;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    truth.push_back(line.substr(line.find_last_of(' ') + 1));
  }
  ASSERT_EQ(truth.size(), 50u);
  auto sourceFrame = [](size_t j) { return static_cast<double>(j <= 25 ? j : j + 25); };
  constexpr double kPeriod = 40.0;

  Component file;
  ASSERT_TRUE(OpenWithoutSubtitles(file, path));
  EXPECT_NEAR(file.VideoDuration(), 75 * kPeriod, 1e-3);
  const std::vector<Picture> pictures = file.AllPictures();
  ASSERT_EQ(pictures.size(), truth.size());
  for (size_t j = 0; j < pictures.size(); ++j) {
    SCOPED_TRACE("picture " + std::to_string(j));
    EXPECT_EQ(pictures[j].md5, truth[j]);
    EXPECT_NEAR(pictures[j].startMs, sourceFrame(j) * kPeriod, 1e-3);
    const double end = j + 1 < truth.size() ? sourceFrame(j + 1) * kPeriod : 75 * kPeriod;
    EXPECT_NEAR(pictures[j].startMs + pictures[j].durationMs, end, 1e-3);
  }
  // A seek into the hold shows the held picture; one after it, its own.
  for (const auto& [t, j] : std::vector<std::pair<double, size_t>>{{1500.0, 25}, {2050.0, 26}, {2500.0, 37}}) {
    SCOPED_TRACE("Seek(" + std::to_string(t) + ")");
    ASSERT_EQ(file->Seek(t), platform::S_OK);
    Picture picture;
    ASSERT_TRUE(file.NextPicture(&picture));
    EXPECT_EQ(picture.md5, truth[j]) << "got picture " << IndexOf(truth, picture.md5);
  }
}

// --- subtitles -------------------------------------------------------------------------

struct Opened {
  container::MediaCatalogue catalogue;
  container::COgm ogm{&catalogue};
  bool ok = false;
  explicit Opened(const std::string& path) {
    const std::u16string wide = platform::WideFromUtf8(path);
    ok = ogm.Open(wide.c_str()) && ogm.Scan(nullptr) == container::ScanOutcome::Finished;
  }
};

struct Cue {
  int64_t startMs;
  std::string text;
  bool operator==(const Cue&) const = default;
};

void PrintTo(const Cue& c, std::ostream* os) { *os << c.startMs << " " << c.text; }

// The cues the text reader hands out, from the start, with their times.
std::vector<Cue> ReadCues(const std::string& path) {
  Opened f(path);
  std::vector<Cue> out;
  if (!f.ok || !f.ogm.SelectTextTrack(0)) return out;
  for (;;) {
    const uint8_t* data = nullptr;
    bool keyframe = false;
    bool got = false;
    const int32_t n = f.ogm.ReadTextPacket(&data, &keyframe, &got);
    if (!got) break;
    std::string text = n > 0 ? std::string(data, data + n) : std::string();
    while (!text.empty() && (text.back() == '\0' || text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // ogmmerge's leading empty packet at 0 is not a cue.
    if (text.empty() || text == " ") continue;
    out.push_back(Cue{f.ogm.GetTextPreviousTime(), text});
  }
  return out;
}

std::vector<Cue> SrtCues(const std::string& path) {
  std::vector<Cue> out;
  for (const media::SrtCue& c : media::ReadSrt(path)) out.push_back(Cue{c.startMs, c.text});
  return out;
}

// Whether a text page's first packet is a cue with text (ogmmerge writes
// an empty packet where a cue ends and the next does not start at once).
bool HoldsCueText(const testsupport::RawPage& page) {
  const auto pieces = page.Pieces();
  if (pieces.empty() || pieces[0].bytes.empty() || (pieces[0].bytes[0] & 1) != 0) return false;
  const Bytes& b = pieces[0].bytes;
  const size_t lengthBytes = static_cast<size_t>((b[0] >> 6) | ((b[0] & 2) << 1));
  return b.size() > 1 + lengthBytes && b[1 + lengthBytes] != 0;
}

// The file with the text pages from cue `first` to cue `first + 1` (counted
// among the pages that hold a cue's text), and any between, made one page.
std::string MergeCuePages(const std::string& source, size_t first) {
  PageRewriter file = PageRewriter::FromFile(WriterPath(source));
  uint32_t serial = 0;
  for (uint32_t s : file.Serials()) {
    const auto packets = testsupport::StreamPackets(file, s);
    if (!packets.empty() && packets[0].size() > 5 && std::string(packets[0].begin() + 1, packets[0].begin() + 5) == "text") {
      serial = s;
    }
  }
  const std::vector<size_t> pages = file.PagesOf(serial);
  std::vector<size_t> cues;
  for (size_t n = 0; n < pages.size(); ++n) {
    if (HoldsCueText(file.Pages()[pages[n]])) cues.push_back(n);
  }
  if (cues.size() < first + 2) return {};
  const size_t from = cues[first];
  const size_t to = cues[first + 1];
  std::vector<testsupport::Segment> pieces;
  for (size_t n = from; n <= to; ++n) {
    for (const auto& s : file.Pages()[pages[n]].Pieces()) pieces.push_back(s);
  }
  file.Pages()[pages[to]].SetPieces(pieces);
  // The stream's pages after the ones dropped are numbered on without a gap.
  const uint32_t dropped = static_cast<uint32_t>(to - from);
  for (size_t n = to; n < pages.size(); ++n) file.Pages()[pages[n]].sequence -= dropped;
  file.Drop(std::vector<size_t>(pages.begin() + static_cast<std::ptrdiff_t>(from),
                                pages.begin() + static_cast<std::ptrdiff_t>(to)));
  const fs::path out = Scratch() / (source + ".merged" + std::to_string(first) + ".ogm");
  file.Write(out.string());
  return out.string();
}

struct CueCase {
  const char* name;
  const char* file;
  int mergeFirst;  // -1: as ogmmerge wrote it
};

std::ostream& operator<<(std::ostream& os, const CueCase& c) { return os << c.name; }

class Subtitles : public testing::TestWithParam<CueCase> {};

TEST_P(Subtitles, EachCueAtItsOwnStart) {
  const CueCase& c = GetParam();
  const std::string srt = std::string(c.file).substr(0, std::string(c.file).size() - 4) + ".srt";
  const std::vector<Cue> truth = SrtCues(WriterPath(srt));
  ASSERT_EQ(truth.size(), 4u);
  const std::string path = c.mergeFirst < 0 ? WriterPath(c.file) : MergeCuePages(c.file, static_cast<size_t>(c.mergeFirst));
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(ReadCues(path), truth);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, Subtitles,
    testing::Values(
        // 1.5 s, then 12 s: eight times the last; 79 s and 85 s later still.
        CueCase{"FarApart", "wr_subs.ogm", -1},
        // Cues one after another, two of them on one page.
        CueCase{"OneAfterAnother", "wr_cues.ogm", -1}, CueCase{"FirstTwoOnOnePage", "wr_cues.ogm", 0},
        CueCase{"SecondAndThirdOnOnePage", "wr_cues.ogm", 1}),
    [](const testing::TestParamInfo<CueCase>& i) { return std::string(i.param.name); });

}  // namespace

// --- OGM audio ---------------------------------------------------------------------------

struct OgmAudioCase {
  const char* name;
  const char* file;
  const char* truth;      // what ffmpeg decodes for the samples: the file, or its source
  int64_t sourceSamples;  // the samples the source held where the codec keeps them all; 0 otherwise
  // Largest difference from ffmpeg's decode, in steps (AC-3 dithers afresh
  // after a restart: the same samples, not the same values).
  int tolerance;
};

std::ostream& operator<<(std::ostream& os, const OgmAudioCase& c) { return os << c.name; }

const OgmAudioCase kOgmAudio[] = {
    {"Mp3Mpeg1", "wr_mp3_44k.ogm", "wr_mp3_44k.ogm", 0, 0},
    {"Mp3Mpeg2At22050", "wr_mp3_22k.ogm", "wr_mp3_22k.ogm", 0, 0},
    {"Mp3Mpeg2At24000", "wr_mp3_24k.ogm", "wr_mp3_24k.ogm", 0, 0},
    {"Mp3Mpeg25At11025", "wr_mp3_11k.ogm", "wr_mp3_11k.ogm", 0, 0},
    {"Ac3", "wr_ac3.ogm", "wr_ac3.ogm", 0, 1200},
    {"PcmIn11025BytePackets", "wr_pcm.ogm", "wr_pcm.wav", 12 * 44100, 0},
};

class OgmAudio : public testing::TestWithParam<OgmAudioCase> {};

// The duration the host reads is the samples handed out, exactly.
TEST_P(OgmAudio, DurationIsTheSamplesHandedOut) {
  const OgmAudioCase& c = GetParam();
  Component file;
  ASSERT_TRUE(OpenWithoutSubtitles(file, WriterPath(c.file)));
  double durationMs = 0.0;
  file->get_audioDuration(&durationMs);
  int channels = 0;
  uint32_t rate = 0;
  const std::vector<int16_t> pcm = file.AllAudio(4096, &channels, &rate);
  ASSERT_GT(channels, 0);
  ASSERT_GT(rate, 0u);
  const int64_t samples = static_cast<int64_t>(pcm.size()) / channels;
  EXPECT_NEAR(durationMs, static_cast<double>(samples) * 1000.0 / rate, 1e-4) << samples << " samples";
  if (c.sourceSamples > 0) {
    EXPECT_EQ(samples, c.sourceSamples);
  }
}

// After Seek(t) the first sample handed out is sample round(t * rate /
// 1000) of the continuous decode, which is ffmpeg's decode of the file
// (less the Info frame's silence, where ffmpeg hands that out).
TEST_P(OgmAudio, SeekLandsOnTheSampleAtTheTarget) {
  const OgmAudioCase& c = GetParam();
  const std::string path = WriterPath(c.file);
  const std::vector<int16_t> ffmpeg = media::FfmpegPcm(WriterPath(c.truth), 0);
  ASSERT_FALSE(ffmpeg.empty());
  Component file;
  ASSERT_TRUE(OpenWithoutSubtitles(file, path));
  int channels = 0;
  uint32_t rate = 0;
  std::vector<int16_t> whole;
  {
    Component probe;
    ASSERT_TRUE(OpenWithoutSubtitles(probe, path));
    whole = probe.AllAudio(4096, &channels, &rate);
  }
  ASSERT_GT(channels, 0);
  ASSERT_GT(rate, 0u);
  // Where the component's first samples lie in ffmpeg's decode: at 0, or
  // one frame on.
  const size_t ch = static_cast<size_t>(channels);
  size_t lead = SIZE_MAX;
  for (size_t frames : {0u, 576u, 1152u, 1536u}) {
    const size_t at = frames * ch;
    if (at + 20000 * ch > ffmpeg.size() || 20000 * ch > whole.size()) continue;
    int worst = 0;
    for (size_t i = 2000 * ch; i < 20000 * ch; ++i) worst = std::max(worst, std::abs(static_cast<int>(whole[i]) - static_cast<int>(ffmpeg[at + i])));
    if (worst <= c.tolerance) {
      lead = at;
      break;
    }
  }
  ASSERT_NE(lead, SIZE_MAX) << "the component's decode is not ffmpeg's";
  const double end = static_cast<double>(whole.size() / ch) * 1000.0 / rate;
  const int32_t count = static_cast<int32_t>(rate / 20);  // 50 ms
  for (const double t : {0.0, 26.1, 1000.0, 2345.6, 5000.5, 8000.0, 11111.1, end - 100.0}) {
    SCOPED_TRACE("Seek(" + std::to_string(t) + ")");
    ASSERT_EQ(file->Seek(t), platform::S_OK);
    const int64_t first = static_cast<int64_t>(std::floor(t * rate / 1000.0 + 0.5));
    double now = -1.0;
    file->get_audioCurrentTime(&now);
    EXPECT_NEAR(now, static_cast<double>(first) * 1000.0 / rate, 1e-6);
    const std::vector<int16_t> got = file.Samples(count);
    ASSERT_EQ(got.size(), static_cast<size_t>(count) * ch);
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      const size_t at = lead + static_cast<size_t>(first) * ch + i;
      ASSERT_LT(at, ffmpeg.size());
      worst = std::max(worst, std::abs(static_cast<int>(got[i]) - static_cast<int>(ffmpeg[at])));
    }
    EXPECT_LE(worst, c.tolerance);
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, OgmAudio, testing::ValuesIn(kOgmAudio),
                         [](const testing::TestParamInfo<OgmAudioCase>& i) { return std::string(i.param.name); });

// --- a page lost from OGM audio ------------------------------------------------------

// The file with one audio page from the middle cut out: one that starts
// with a whole packet and ends its last, so that it loses the packets it
// ends. The audio stream is the one whose header says "audio".
std::string LoseAudioPage(const OgmAudioCase& c) {
  PageRewriter file = PageRewriter::FromFile(WriterPath(c.file));
  uint32_t audio = 0;
  for (uint32_t s : file.Serials()) {
    const auto packets = testsupport::StreamPackets(file, s);
    if (!packets.empty() && packets.front().size() > 9 && std::string(packets.front().begin() + 1, packets.front().begin() + 6) == "audio") {
      audio = s;
    }
  }
  const std::vector<size_t> pages = file.PagesOf(audio);
  for (size_t j = pages.size() / 2; j + 1 < pages.size(); ++j) {
    const testsupport::RawPage& p = file.Pages()[pages[j]];
    if (p.continued || file.Pages()[pages[j + 1]].continued || p.PacketsEnded() == 0) continue;
    file.Drop({pages[j]});
    const std::string out = (Scratch() / (std::string("lost_") + c.name + ".ogm")).string();
    file.Write(out);
    return out;
  }
  return {};
}

class OgmAudioLostPage : public testing::TestWithParam<OgmAudioCase> {};

// A lost page's samples are a gap of silence, and what follows keeps its
// own time: the track lasts as long as the whole file's, and after the gap
// (once the decoder has found its feet) hands out the whole file's
// samples. The granule positions say how long the gap is, in the units
// they count: ogmmerge's length fields, 1152 a frame for the 576-sample
// frames of MPEG-2 and 2.5 layer III, which the frame headers turn into
// samples.
TEST_P(OgmAudioLostPage, GapOfSilenceAndTheRestInPlace) {
  const OgmAudioCase& c = GetParam();
  const std::string damaged = LoseAudioPage(c);
  ASSERT_FALSE(damaged.empty()) << "no page to lose";
  Component whole;
  Component hurt;
  ASSERT_TRUE(OpenWithoutSubtitles(whole, WriterPath(c.file)));
  ASSERT_TRUE(OpenWithoutSubtitles(hurt, damaged));
  double wholeMs = 0.0;
  double hurtMs = 0.0;
  whole->get_audioDuration(&wholeMs);
  hurt->get_audioDuration(&hurtMs);
  EXPECT_EQ(hurtMs, wholeMs);
  int channels = 0;
  uint32_t rate = 0;
  const std::vector<int16_t> x = whole.AllAudio(4096, &channels, &rate);
  const std::vector<int16_t> y = hurt.AllAudio(4096, &channels, &rate);
  ASSERT_EQ(y.size(), x.size());
  ASSERT_GT(channels, 0);
  size_t first = 0;
  while (first < x.size() && x[first] == y[first]) ++first;
  ASSERT_LT(first, x.size()) << "nothing was lost";
  EXPECT_EQ(y[first], 0) << "no silence where the page was";
  // The last two seconds lie well after the gap.
  const size_t tail = 2 * static_cast<size_t>(rate) * static_cast<size_t>(channels);
  ASSERT_GT(x.size(), first + tail);
  int worst = 0;
  for (size_t i = x.size() - tail; i < x.size(); ++i) worst = std::max(worst, std::abs(x[i] - y[i]));
  EXPECT_LE(worst, c.tolerance);
  // A seek past the gap lands where it does in the whole file.
  const double t = static_cast<double>(x.size() / static_cast<size_t>(channels)) * 1000.0 / rate - 1500.0;
  ASSERT_EQ(whole->Seek(t), platform::S_OK);
  ASSERT_EQ(hurt->Seek(t), platform::S_OK);
  const std::vector<int16_t> a = whole.Samples(static_cast<int32_t>(rate / 10));
  const std::vector<int16_t> b = hurt.Samples(static_cast<int32_t>(rate / 10));
  ASSERT_EQ(b.size(), a.size());
  worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  EXPECT_LE(worst, c.tolerance) << "Seek(" << t << ")";
}

INSTANTIATE_TEST_SUITE_P(Writers, OgmAudioLostPage, testing::ValuesIn(kOgmAudio),
                         [](const testing::TestParamInfo<OgmAudioCase>& i) { return std::string(i.param.name); });

// --- a decoder's delay -----------------------------------------------------------------

// MPEG-2 with B-frames: the decoder hands out each picture one packet
// late; picture k is still at k frame periods, the first at 0, and a seek
// to 0 or into the first frame starts with it.
TEST(DecoderDelay, Mpeg2PictureKAtKPeriods) {
  const std::vector<std::string> truth = media::FfmpegFrameMd5s(WriterPath("wr_mpeg2.avi"), "yuv420p");
  ASSERT_EQ(truth.size(), 75u);
  constexpr double kPeriod = 40.0;
  Component file;
  ASSERT_TRUE(OpenWithoutSubtitles(file, WriterPath("wr_mpeg2.ogm")));
  EXPECT_NEAR(file.VideoDuration(), 75 * kPeriod, 1e-3);
  const std::vector<Picture> pictures = file.AllPictures();
  ASSERT_EQ(pictures.size(), truth.size());
  for (size_t k = 0; k < pictures.size(); ++k) {
    SCOPED_TRACE("frame " + std::to_string(k));
    EXPECT_EQ(pictures[k].md5, truth[k]) << "it is ffmpeg frame " << IndexOf(truth, pictures[k].md5);
    EXPECT_NEAR(pictures[k].startMs, static_cast<double>(k) * kPeriod, 1e-3);
  }
  for (const double t : {0.0, 20.0, 1000.0, 1530.0}) {
    SCOPED_TRACE("Seek(" + std::to_string(t) + ")");
    ASSERT_EQ(file->Seek(t), platform::S_OK);
    Picture picture;
    ASSERT_TRUE(file.NextPicture(&picture));
    EXPECT_EQ(picture.md5, truth[static_cast<size_t>(t / kPeriod)]) << "got frame " << IndexOf(truth, picture.md5);
  }
}
