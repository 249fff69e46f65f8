// Vorbis streams edited the way cutters and editors leave them, on files
// from several writers: a first granule position below the samples decoded
// through its page (a start trim) and a forward jump of the granule
// positions with no page lost. The truth is the reference decoder's (oggdec)
// decode of the file before the edit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "component_probe.h"
#include "media_oracles.h"
#include "scratch_dir.h"
#include "tests/support/page_rewriter.h"

namespace {

using media::Component;
using media::MediaPath;

// FfmpegWithVideo: the Theora and Vorbis file of the made media, which a
// host can seek.
enum class Writer { Oggenc, Gstreamer, Ffmpeg, FfmpegWithVideo };
enum class Edit { StartTrim, ForwardJump };

struct EditCase {
  const char* name;
  Writer writer;
  Edit edit;
  int64_t samples;  // cut from the start, or added to the granule positions from the middle on
};

std::ostream& operator<<(std::ostream& os, const EditCase& c) { return os << c.name; }

// Stereo white noise at 44100 Hz by the writer: three seconds (six of
// ffmpeg's, whose pages hold a second each).
std::string Original(Writer w) {
  if (w == Writer::FfmpegWithVideo) return MediaPath("tl_theora25.ogv");
  const std::filesystem::path dir = media::ScratchDir("norv-vorbis-edit-");
  const char* name = w == Writer::Oggenc ? "oggenc.ogg" : w == Writer::Gstreamer ? "gst.ogg" : "ffmpeg.ogg";
  const std::string out = (dir / name).string();
  if (std::filesystem::exists(out)) return out;
  media::CommandResult r;
  if (w == Writer::Ffmpeg) {
    r = media::Run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "anoisesrc=d=6:c=white:r=44100:a=0.3:seed=4",
                    "-ac", "2", "-c:a", "libvorbis", out});
  } else if (w == Writer::Oggenc) {
    const std::string wav = (dir / "noise.wav").string();
    r = media::Run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "anoisesrc=d=3:c=white:r=44100:a=0.3:seed=3",
                    "-ac", "2", "-c:a", "pcm_s16le", wav});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    r = media::Run({"oggenc", "-Q", wav, "-o", out});
  } else {
    r = media::Run({"gst-launch-1.0", "-q", "audiotestsrc", "num-buffers=130", "wave=white-noise", "!",
                    "audio/x-raw,rate=44100,channels=2", "!", "audioconvert", "!", "vorbisenc", "!", "oggmux", "!",
                    "filesink", "location=" + out});
  }
  EXPECT_EQ(r.exitCode, 0) << r.out;
  return out;
}

// oggdec's decode of the unedited file.
std::vector<int16_t> Truth(const std::string& path) {
  const std::string raw = (media::ScratchDir("norv-vorbis-edit-") / "truth.raw").string();
  const media::CommandResult r = media::Run({"oggdec", "-Q", "-R", "-o", raw, path});
  EXPECT_EQ(r.exitCode, 0) << r.out;
  const std::string bytes = media::ReadWholeFile(raw);
  std::vector<int16_t> pcm(bytes.size() / 2);
  std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
  return pcm;
}

std::string Edited(const EditCase& c, const std::string& original) {
  testsupport::PageRewriter file = testsupport::PageRewriter::FromFile(original);
  uint32_t vorbis = 0;
  bool found = false;
  for (const testsupport::RawPage& p : file.Pages()) {
    if (p.bos && p.body.size() >= 7 && std::memcmp(p.body.data() + 1, "vorbis", 6) == 0) {
      vorbis = p.serial;
      found = true;
    }
  }
  EXPECT_TRUE(found);
  std::vector<size_t> data;  // the stream's pages after its headers
  for (const size_t i : file.PagesOf(vorbis)) {
    if (file.Pages()[i].sequence >= 2 && file.Pages()[i].granule >= 0) data.push_back(i);
  }
  EXPECT_GE(data.size(), 3u);
  for (size_t k = 0; k < data.size(); ++k) {
    testsupport::RawPage& p = file.Pages()[data[k]];
    if (c.edit == Edit::StartTrim) p.granule -= c.samples;
    if (c.edit == Edit::ForwardJump && k >= data.size() / 2) p.granule += c.samples;
  }
  const std::string out = (media::ScratchDir("norv-vorbis-edit-") / (std::string(c.name) + ".ogg")).string();
  file.Write(out);
  return out;
}

class VorbisEdit : public testing::TestWithParam<EditCase> {};

// A start trim cuts the samples from the stream's beginning: what is handed
// out is the reference decode without its first samples, from the open and
// after a seek to 0. A forward jump with no page lost moves nothing: the
// audio before it stays in place, and the stream plays on to its end.
TEST_P(VorbisEdit, SamplesWhereTheGranulePositionsPutThem) {
  const EditCase& c = GetParam();
  const std::string original = Original(c.writer);
  const std::vector<int16_t> truth = Truth(original);
  ASSERT_GT(truth.size(), 2u * 44100u);
  std::vector<int16_t> expected = truth;
  if (c.edit == Edit::StartTrim) expected.erase(expected.begin(), expected.begin() + 2 * c.samples);

  Component file;
  ASSERT_TRUE(file.Open(Edited(c, original)));
  double duration = 0.0;
  file->get_audioDuration(&duration);
  EXPECT_NEAR(duration, static_cast<double>(expected.size() / 2) * 1000.0 / 44100.0, 0.1);
  int channels = 0;
  uint32_t rate = 0;
  const std::vector<int16_t> pcm = file.AllAudio(4096, &channels, &rate);
  ASSERT_EQ(channels, 2);
  ASSERT_EQ(pcm.size(), expected.size());
  // The host decodes Vorbis with another decoder than oggdec's libvorbis:
  // their float rounding differs by a step at most. A sample out of place
  // in the noise differs by thousands.
  const auto same = [](int16_t a, int16_t b) { return std::abs(a - b) <= 2; };
  size_t first = 0;
  while (first < pcm.size() && same(pcm[first], expected[first])) ++first;
  EXPECT_EQ(first, pcm.size()) << "differs from sample " << first / 2;

  for (const double t : {0.0, 1500.0}) {
    SCOPED_TRACE("Seek(" + std::to_string(t) + ")");
    if (file->Seek(t) != platform::S_OK) continue;  // an audio-only file has no video to seek
    const size_t at = static_cast<size_t>(t * 44.1) * 2;
    const std::vector<int16_t> got = file.Samples(4410);
    ASSERT_EQ(got.size(), 2u * 4410u);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin() + static_cast<ptrdiff_t>(at), same));
  }
}

INSTANTIATE_TEST_SUITE_P(
    RealFiles, VorbisEdit,
    testing::Values(EditCase{"OggencStartTrim", Writer::Oggenc, Edit::StartTrim, 1000},
                    EditCase{"GstreamerStartTrim", Writer::Gstreamer, Edit::StartTrim, 1500},
                    EditCase{"FfmpegStartTrim", Writer::Ffmpeg, Edit::StartTrim, 1000},
                    EditCase{"FfmpegWithVideoStartTrim", Writer::FfmpegWithVideo, Edit::StartTrim, 2500},
                    EditCase{"OggencForwardJump", Writer::Oggenc, Edit::ForwardJump, 44100},
                    EditCase{"GstreamerForwardJump", Writer::Gstreamer, Edit::ForwardJump, 44100},
                    EditCase{"FfmpegForwardJump", Writer::Ffmpeg, Edit::ForwardJump, 44100}),
    [](const testing::TestParamInfo<EditCase>& i) { return std::string(i.param.name); });

// --- the stream's end ------------------------------------------------------------------

// How the stream's last page is left: its end-of-stream mark moved to an
// empty page after it (one that completes no packet) with a granule
// position of its own or none, or taken off (a capture cut off).
enum class EndEdit { EmptyEosPage, EmptyEosPageWithoutGranule, NoEndOfStream };

struct EndCase {
  const char* name;
  Writer writer;
  EndEdit edit;
  int64_t granuleShift;  // the empty page's granule position against the last data page's
};

std::ostream& operator<<(std::ostream& os, const EndCase& c) { return os << c.name; }

std::string EndEdited(const EndCase& c, const std::string& original) {
  testsupport::PageRewriter file = testsupport::PageRewriter::FromFile(original);
  uint32_t vorbis = 0;
  for (const testsupport::RawPage& p : file.Pages()) {
    if (p.bos && p.body.size() >= 7 && std::memcmp(p.body.data() + 1, "vorbis", 6) == 0) vorbis = p.serial;
  }
  const std::vector<size_t> pages = file.PagesOf(vorbis);
  EXPECT_FALSE(pages.empty());
  if (pages.empty()) return {};
  const size_t lastIndex = pages.back();
  testsupport::RawPage& last = file.Pages()[lastIndex];
  EXPECT_TRUE(last.eos);
  last.eos = false;
  if (c.edit != EndEdit::NoEndOfStream) {
    testsupport::RawPage empty;
    empty.eos = true;
    empty.serial = vorbis;
    empty.sequence = last.sequence + 1;
    empty.granule = c.edit == EndEdit::EmptyEosPageWithoutGranule ? -1 : last.granule + c.granuleShift;
    file.Pages().insert(file.Pages().begin() + static_cast<ptrdiff_t>(lastIndex) + 1, empty);
  }
  const std::string out = (media::ScratchDir("norv-vorbis-edit-") / (std::string(c.name) + ".ogg")).string();
  file.Write(out);
  return out;
}

class VorbisStreamEnd : public testing::TestWithParam<EndCase> {};

// Only the granule position of the page that completes the stream's last
// packet, marked as the stream's end, cuts the end of that packet's block
// (the Vorbis I specification; libvorbis trims only a packet marked end of
// stream). An empty end-of-stream page after it completes no packet and so
// carries no position, whatever its granule field says; a stream with no
// end mark plays its last packet whole. oggdec's decode of the edited file
// is the truth: its count is the duration and the samples handed out.
TEST_P(VorbisStreamEnd, LastPacketCutOnlyByTheEndOfStreamPage) {
  const EndCase& c = GetParam();
  const std::string edited = EndEdited(c, Original(c.writer));
  ASSERT_FALSE(edited.empty());
  const std::vector<int16_t> expected = Truth(edited);
  ASSERT_GT(expected.size(), 2u * 44100u);
  Component file;
  ASSERT_TRUE(file.Open(edited));
  file->put_dataTrackNumber(-1);
  double duration = 0.0;
  file->get_audioDuration(&duration);
  EXPECT_EQ(std::llround(duration * 44.1), static_cast<int64_t>(expected.size() / 2)) << duration << " ms";
  int channels = 0;
  uint32_t rate = 0;
  const std::vector<int16_t> pcm = file.AllAudio(4096, &channels, &rate);
  ASSERT_EQ(channels, 2);
  ASSERT_EQ(pcm.size(), expected.size());
  const auto same = [](int16_t a, int16_t b) { return std::abs(a - b) <= 2; };
  size_t first = 0;
  while (first < pcm.size() && same(pcm[first], expected[first])) ++first;
  EXPECT_EQ(first, pcm.size()) << "differs from sample " << first / 2;
}

INSTANTIATE_TEST_SUITE_P(
    RealFiles, VorbisStreamEnd,
    testing::Values(EndCase{"OggencEmptyEosPage", Writer::Oggenc, EndEdit::EmptyEosPage, 0},
                    EndCase{"OggencEmptyEosPageGranuleBefore", Writer::Oggenc, EndEdit::EmptyEosPage, -500},
                    EndCase{"OggencEmptyEosPageGranuleAfter", Writer::Oggenc, EndEdit::EmptyEosPage, 5000},
                    EndCase{"OggencEmptyEosPageWithoutGranule", Writer::Oggenc, EndEdit::EmptyEosPageWithoutGranule, 0},
                    EndCase{"OggencNoEndOfStream", Writer::Oggenc, EndEdit::NoEndOfStream, 0},
                    EndCase{"GstreamerEmptyEosPage", Writer::Gstreamer, EndEdit::EmptyEosPage, 0},
                    EndCase{"GstreamerNoEndOfStream", Writer::Gstreamer, EndEdit::NoEndOfStream, 0},
                    EndCase{"FfmpegEmptyEosPageGranuleBefore", Writer::Ffmpeg, EndEdit::EmptyEosPage, -300},
                    EndCase{"FfmpegWithVideoEmptyEosPageWithoutGranule", Writer::FfmpegWithVideo,
                            EndEdit::EmptyEosPageWithoutGranule, 0},
                    EndCase{"FfmpegWithVideoNoEndOfStream", Writer::FfmpegWithVideo, EndEdit::NoEndOfStream, 0}),
    [](const testing::TestParamInfo<EndCase>& i) { return std::string(i.param.name); });

}  // namespace
