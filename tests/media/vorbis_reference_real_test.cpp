// Vorbis decodes wherever libvorbis decodes it, to the reference decoder's
// values (oggdec, within 2 steps) and its sample count: files from oggenc at
// several qualities, rates and channel counts, GStreamer's vorbisenc and
// libtheora's encoder_example, and the same files with a codebook stored as
// lookup type 2 (as the libVorbis 1.0 beta encoders stored them), which
// libavcodec's decoder refuses. Through the component and through
// `ogmread audio`.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "component_probe.h"
#include "media_oracles.h"
#include "ogmread_runner.h"
#include "scratch_dir.h"
#include "tests/support/vorbis_setup_rewrite.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Scratch() { return media::ScratchDir("norv-vorbis-reference-"); }

std::string ReferencePath(const std::string& file) {
  const char* v = std::getenv("NORV_REFERENCE_MEDIA_DIR");
  return (v != nullptr ? std::string(v) : std::string()) + "/" + file;
}

std::vector<int16_t> WavPcm(const std::string& path);

// oggdec's decode: interleaved 16-bit samples, channels in WAVE order (its
// raw output keeps Vorbis's order; its WAV files are in WAVE's).
std::vector<int16_t> Oggdec(const std::string& path) {
  const std::string wav = (Scratch() / "oggdec.wav").string();
  fs::remove(wav);
  const media::CommandResult r = media::Run({"oggdec", "-Q", "-o", wav, path});
  if (r.exitCode != 0) return {};
  return WavPcm(wav);
}

// The PCM of a WAV file (after its "data" chunk header).
std::vector<int16_t> WavPcm(const std::string& path) {
  const std::string bytes = media::ReadWholeFile(path);
  const size_t data = bytes.find("data");
  std::vector<int16_t> pcm;
  if (data == std::string::npos || data + 8 > bytes.size()) return pcm;
  pcm.resize((bytes.size() - data - 8) / 2);
  std::memcpy(pcm.data(), bytes.data() + data + 8, pcm.size() * 2);
  return pcm;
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

struct VorbisCase {
  const char* name;
  const char* file;
  int channels;
  uint32_t sampleRate;
  bool lookupType2;  // a codebook rewritten as lookup type 2
};

std::ostream& operator<<(std::ostream& os, const VorbisCase& c) { return os << c.name; }

const VorbisCase kVorbisCases[] = {
    {"OggencQ3", "vb_oggenc_q3.ogg", 2, 44100, false},
    {"OggencQMinus1Mono", "vb_oggenc_qm1.ogg", 1, 22050, false},
    {"OggencQ10SixChannels", "vb_oggenc_q10.ogg", 6, 48000, false},
    {"GstVorbisenc", "vb_gst.ogg", 2, 32000, false},
    {"EncoderExampleWithTheora", "th_centred360.ogv", 2, 44100, false},
    {"LookupType2", "vb_oggenc_q3.ogg", 2, 44100, true},
    {"LookupType2Mono", "vb_oggenc_qm1.ogg", 1, 22050, true},
    {"LookupType2SixChannels", "vb_oggenc_q10.ogg", 6, 48000, true},
    {"LookupType2WithTheora", "th_centred360.ogv", 2, 44100, true},
};

class VorbisReference : public testing::TestWithParam<VorbisCase> {
 protected:
  void SetUp() override {
    const VorbisCase& c = GetParam();
    path_ = ReferencePath(c.file);
    if (c.lookupType2) {
      const std::string original = path_;
      path_ = (Scratch() / (std::string(c.name) + fs::path(c.file).extension().string())).string();
      ASSERT_TRUE(testsupport::WriteWithLookupType2(original, path_)) << original;
      // What the file is made for: libavcodec's decoder refuses it, and the
      // reference decoder hears the same samples as in the original.
      const media::CommandResult lavc = media::Run(
          {"ffmpeg", "-nostdin", "-v", "error", "-i", path_, "-map", "0:a:0", "-f", "s16le", "-"}, true);
      ASSERT_NE(lavc.out.find("Codebook lookup type not supported"), std::string::npos) << lavc.out.substr(0, 300);
      ASSERT_EQ(Oggdec(path_), Oggdec(original));
    }
    expected_ = Oggdec(path_);
    ASSERT_FALSE(expected_.empty()) << "oggdec decoded nothing from " << path_;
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
  ExpectReference(WavPcm(wav), c.channels);
}

INSTANTIATE_TEST_SUITE_P(ReferenceFiles, VorbisReference, testing::ValuesIn(kVorbisCases),
                         [](const testing::TestParamInfo<VorbisCase>& i) { return std::string(i.param.name); });

}  // namespace
