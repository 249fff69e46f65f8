// Vorbis decodes wherever libvorbis decodes it, to the reference decoder's
// values (oggdec, within 2 steps) and its sample count: files from oggenc at
// several qualities, rates and channel counts, GStreamer's vorbisenc and
// libtheora's encoder_example, and files whose setup header asks for what
// libavcodec's decoder refuses or decodes otherwise: oggenc's six channels
// at -q -1 (an LFE floor that ends below its residue), and setup headers
// rewritten to the same samples with a codebook stored as lookup type 2 (as
// the libVorbis 1.0 beta encoders stored them) or with residues reaching
// beyond their blocks, and a stream written field by field with a codebook
// of a single entry. Through the component and through `ogmread audio`.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "component_probe.h"
#include "media_oracles.h"
#include "ogmread_runner.h"
#include "scratch_dir.h"
#include "tests/support/vorbis_setup_rewrite.h"
#include "tests/support/vorbis_synthetic.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Scratch() { return media::ScratchDir("norv-vorbis-reference-"); }

std::string ReferencePath(const std::string& file) {
  const char* v = std::getenv("NORV_REFERENCE_MEDIA_DIR");
  return (v != nullptr ? std::string(v) : std::string()) + "/" + file;
}

// The channels of 1 to 8 in the order Vorbis I codes them, and the order of
// WAVE's channel mask, which a WAVE file's channels follow.
const char* const kVorbisOrder[8] = {"FC",
                                     "FL FR",
                                     "FL FC FR",
                                     "FL FR BL BR",
                                     "FL FC FR BL BR",
                                     "FL FC FR BL BR LFE",
                                     "FL FC FR SL SR BC LFE",
                                     "FL FC FR SL SR BL BR LFE"};
const char kWaveMaskOrder[] = "FL FR FC LFE BL BR FLC FRC BC SL SR";

std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> out;
  for (size_t at = 0; at < s.size();) {
    const size_t end = std::min(s.find(' ', at), s.size());
    out.push_back(s.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// oggdec's decode: interleaved 16-bit samples, channels in WAVE order. Its
// raw output is taken, in Vorbis's order, and put into WAVE's here: the WAV
// files of oggdec 1.4.2 order six channels otherwise.
std::vector<int16_t> Oggdec(const std::string& path, int channels) {
  const std::string raw = (Scratch() / "oggdec.raw").string();
  fs::remove(raw);
  const media::CommandResult r = media::Run({"oggdec", "-Q", "-R", "-b", "16", "-e", "0", "-s", "1", "-o", raw, path});
  if (r.exitCode != 0 || channels < 1 || channels > 8) return {};
  const std::string bytes = media::ReadWholeFile(raw);
  std::vector<int16_t> vorbis(bytes.size() / 2);
  if (!vorbis.empty()) std::memcpy(vorbis.data(), bytes.data(), vorbis.size() * 2);
  const std::vector<std::string> coded = Words(kVorbisOrder[channels - 1]);
  const std::vector<std::string> mask = Words(kWaveMaskOrder);
  std::vector<std::string> wave = coded;
  std::sort(wave.begin(), wave.end(), [&](const std::string& a, const std::string& b) {
    return std::find(mask.begin(), mask.end(), a) < std::find(mask.begin(), mask.end(), b);
  });
  const size_t n = static_cast<size_t>(channels);
  std::vector<int16_t> out(vorbis.size() / n * n);
  for (size_t k = 0; k < n; ++k) {
    const size_t from = static_cast<size_t>(std::find(coded.begin(), coded.end(), wave[k]) - coded.begin());
    for (size_t i = 0; i < out.size() / n; ++i) out[i * n + k] = vorbis[i * n + from];
  }
  return out;
}

struct Difference {
  int worst = 0;
  size_t at = 0;
};

Difference Compare(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  Difference d;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    const int x = std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    if (x > d.worst) d = {x, i};
  }
  return d;
}

enum class Rewrite {
  kNone,
  kLookupType2,      // a codebook rewritten as lookup type 2
  kResiduesWidened,  // every residue's end moved on by `widen`
  kSynthetic,        // no file: a stream written field by field (widen 1: a
                     // codebook of a single entry; 0: of two, the same vector)
};

// What libavcodec's decoder does with the file as ffmpeg decodes it.
enum class Lavc {
  kAgrees,   // within 2 steps of oggdec
  kRefuses,  // "Codebook lookup type not supported"
  kDiffers,  // other samples or fewer
};

struct VorbisCase {
  const char* name;
  const char* file;
  int channels;
  uint32_t sampleRate;
  Rewrite rewrite;
  uint32_t widen;
  Lavc lavc;
};

std::ostream& operator<<(std::ostream& os, const VorbisCase& c) { return os << c.name; }

const VorbisCase kVorbisCases[] = {
    {"OggencQ3", "vb_oggenc_q3.ogg", 2, 44100, Rewrite::kNone, 0, Lavc::kAgrees},
    {"OggencQMinus1Mono", "vb_oggenc_qm1.ogg", 1, 22050, Rewrite::kNone, 0, Lavc::kAgrees},
    {"OggencQ10SixChannels", "vb_oggenc_q10.ogg", 6, 48000, Rewrite::kNone, 0, Lavc::kAgrees},
    {"OggencFullBand", "vb_oggenc_full.ogg", 2, 44100, Rewrite::kNone, 0, Lavc::kAgrees},
    {"Oggenc8kHz", "vb_oggenc_8k.ogg", 1, 8000, Rewrite::kNone, 0, Lavc::kAgrees},
    {"Oggenc192kHz", "vb_oggenc_192k.ogg", 2, 192000, Rewrite::kNone, 0, Lavc::kAgrees},
    {"GstVorbisenc", "vb_gst.ogg", 2, 32000, Rewrite::kNone, 0, Lavc::kAgrees},
    {"EncoderExampleWithTheora", "th_centred360.ogv", 2, 44100, Rewrite::kNone, 0, Lavc::kAgrees},
    // The LFE channel's floor covers 16 bins, its residue 24.
    {"OggencQMinus1SixChannels", "vb_oggenc_qm1x6.ogg", 6, 44100, Rewrite::kNone, 0, Lavc::kDiffers},
    {"LookupType2", "vb_oggenc_q3.ogg", 2, 44100, Rewrite::kLookupType2, 0, Lavc::kRefuses},
    {"LookupType2Mono", "vb_oggenc_qm1.ogg", 1, 22050, Rewrite::kLookupType2, 0, Lavc::kRefuses},
    {"LookupType2SixChannels", "vb_oggenc_q10.ogg", 6, 48000, Rewrite::kLookupType2, 0, Lavc::kRefuses},
    {"LookupType2WithTheora", "th_centred360.ogv", 2, 44100, Rewrite::kLookupType2, 0, Lavc::kRefuses},
    // Beyond the block by less than half a partition (libavcodec reads a
    // partition less) and by more (it drops the packet).
    {"ResiduesBeyondTheBlockALittle", "vb_oggenc_full.ogg", 2, 44100, Rewrite::kResiduesWidened, 8, Lavc::kDiffers},
    {"ResiduesBeyondTheBlock", "vb_oggenc_full.ogg", 2, 44100, Rewrite::kResiduesWidened, 44, Lavc::kDiffers},
    {"SyntheticTwoEntryCodebook", "", 1, 44100, Rewrite::kSynthetic, 0, Lavc::kAgrees},
    {"SyntheticSingleEntryCodebook", "", 1, 44100, Rewrite::kSynthetic, 1, Lavc::kDiffers},
};

// ffmpeg's decode of the first audio stream: 16-bit samples in WAVE order.
std::vector<int16_t> Ffmpeg(const std::string& path, std::string* log) {
  const std::string raw = (Scratch() / "ffmpeg.raw").string();
  fs::remove(raw);
  const media::CommandResult r = media::Run(
      {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", path, "-map", "0:a:0", "-f", "s16le", raw}, true);
  *log = r.out;
  const std::string bytes = media::ReadWholeFile(raw);
  std::vector<int16_t> pcm(bytes.size() / 2);
  if (!pcm.empty()) std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
  return pcm;
}

class VorbisReference : public testing::TestWithParam<VorbisCase> {
 protected:
  void SetUp() override {
    const VorbisCase& c = GetParam();
    path_ = ReferencePath(c.file);
    if (c.rewrite == Rewrite::kSynthetic) {
      path_ = (Scratch() / (std::string(c.name) + ".ogg")).string();
      testsupport::SyntheticVorbis how;
      how.singleEntryBook = c.widen == 1;
      const testsupport::Bytes bytes = testsupport::WriteSyntheticVorbis(how);
      std::ofstream(path_, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    } else if (c.rewrite != Rewrite::kNone) {
      const std::string original = path_;
      path_ = (Scratch() / (std::string(c.name) + fs::path(c.file).extension().string())).string();
      ASSERT_TRUE(c.rewrite == Rewrite::kLookupType2 ? testsupport::WriteWithLookupType2(original, path_)
                                                     : testsupport::WriteWithResiduesWidened(original, path_, c.widen))
          << original;
      // The reference decoder hears the same samples as in the original.
      ASSERT_EQ(Oggdec(path_, c.channels), Oggdec(original, c.channels));
    }
    expected_ = Oggdec(path_, c.channels);
    ASSERT_FALSE(expected_.empty()) << "oggdec decoded nothing from " << path_;

    // What the file is made for: libavcodec's decoder agrees with the
    // reference, refuses the file or decodes it otherwise.
    std::string log;
    const std::vector<int16_t> lavc = Ffmpeg(path_, &log);
    const bool refused = log.find("Codebook lookup type not supported") != std::string::npos;
    // (ffmpeg may hand out a last packet's samples past the stream's end.)
    const bool agrees = lavc.size() >= expected_.size() && Compare(lavc, expected_).worst <= 2;
    switch (c.lavc) {
      case Lavc::kAgrees: ASSERT_TRUE(agrees) << "worst " << Compare(lavc, expected_).worst; break;
      case Lavc::kRefuses: ASSERT_TRUE(refused) << log.substr(0, 300); break;
      case Lavc::kDiffers: ASSERT_TRUE(!refused && !agrees) << log.substr(0, 300); break;
    }
  }

  void ExpectReference(const std::vector<int16_t>& got, int channels) const {
    ASSERT_EQ(got.size() / static_cast<size_t>(channels), expected_.size() / static_cast<size_t>(channels))
        << "sample frames against oggdec's";
    const Difference d = Compare(got, expected_);
    EXPECT_LE(d.worst, 2) << "at sample " << d.at / static_cast<size_t>(channels) << ", channel "
                          << d.at % static_cast<size_t>(channels);
  }

  std::string path_;
  std::vector<int16_t> expected_;
};

TEST_P(VorbisReference, ComponentGivesOggdecsSamples) {
  const VorbisCase& c = GetParam();
  media::Component file;
  ASSERT_TRUE(file.Open(path_)) << std::hex << file.hr;
  int channels = 0;
  uint32_t rate = 0;
  const std::vector<int16_t> got = file.AllAudio(1001, &channels, &rate);
  ASSERT_EQ(channels, c.channels);
  ASSERT_EQ(rate, c.sampleRate);
  ExpectReference(got, c.channels);
}

TEST_P(VorbisReference, OgmreadWavHoldsOggdecsSamples) {
  const VorbisCase& c = GetParam();
  const std::string wav = (Scratch() / (std::string(c.name) + ".wav")).string();
  const clitest::Outcome r = clitest::RunOgmreadIn(Scratch(), {"audio", "-q", path_, "-o", wav});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ExpectReference(media::WavSamples(wav), c.channels);
}

INSTANTIATE_TEST_SUITE_P(ReferenceFiles, VorbisReference, testing::ValuesIn(kVorbisCases),
                         [](const testing::TestParamInfo<VorbisCase>& i) { return std::string(i.param.name); });

}  // namespace
