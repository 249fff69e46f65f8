// A track the decoder cannot decode is a failure, not silence: Vorbis files
// from oggenc whose setup header is damaged (its page checksum made again,
// so the damage is in the header itself) or whose header page has a bad
// checksum (so the page is lost, as ffmpeg and oggdec lose it). `ogmread
// audio` exits 1 with the decoder's reason and leaves no WAV file behind;
// the component's ReadAudioSamples (0) returns its error 2.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "component_probe.h"
#include "media_oracles.h"
#include "ogmread_runner.h"
#include "scratch_dir.h"
#include "tests/support/page_rewriter.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Scratch() { return media::ScratchDir("norv-decode-failure-"); }

std::string ReferencePath(const std::string& file) {
  const char* v = std::getenv("NORV_REFERENCE_MEDIA_DIR");
  return (v != nullptr ? std::string(v) : std::string()) + "/" + file;
}

enum class Damage {
  SetupHeaderBytes,  // the codebook count and sync pattern overwritten
  HeaderPageChecksum,  // the comment and setup page's checksum broken
};

struct FailureCase {
  const char* name;
  const char* file;
  Damage damage;
  const char* reason;  // what the message must say
};

std::ostream& operator<<(std::ostream& os, const FailureCase& c) { return os << c.name; }

const FailureCase kFailureCases[] = {
    {"DamagedSetupHeader", "vb_oggenc_q3.ogg", Damage::SetupHeaderBytes,
     "libvorbis refused header 3 of the Vorbis stream"},
    {"DamagedSetupHeaderBesideTheora", "th_centred360.ogv", Damage::SetupHeaderBytes,
     "libvorbis refused header 3 of the Vorbis stream"},
    {"HeaderPageBadChecksum", "vb_oggenc_qm1.ogg", Damage::HeaderPageChecksum,
     "libvorbis refused header 2 of the Vorbis stream"},
};

// The damaged copy; its page checksums are made again except where the
// damage is the checksum itself.
std::string Damaged(const FailureCase& c) {
  testsupport::PageRewriter file = testsupport::PageRewriter::FromFile(ReferencePath(c.file));
  std::vector<testsupport::RawPage>& pages = file.Pages();
  size_t setupPage = pages.size();
  size_t setupAt = 0;
  for (size_t i = 0; i < pages.size() && setupPage == pages.size(); ++i) {
    const testsupport::Bytes& b = pages[i].body;
    static const char kSetup[] = "\x05vorbis";
    for (size_t at = 0; at + 7 <= b.size(); ++at) {
      if (std::equal(kSetup, kSetup + 7, b.begin() + static_cast<std::ptrdiff_t>(at))) {
        setupPage = i;
        setupAt = at;
        break;
      }
    }
  }
  EXPECT_LT(setupPage, pages.size()) << c.file;
  const std::string out = (Scratch() / (std::string(c.name) + fs::path(c.file).extension().string())).string();
  if (setupPage == pages.size()) return out;
  testsupport::Bytes bytes;
  if (c.damage == Damage::SetupHeaderBytes) {
    for (size_t k = 7; k < 12; ++k) pages[setupPage].body[setupAt + k] = 0xFF;
    file.Write(out);
    return out;
  }
  bytes = file.Build();
  // The page's checksum field sits 22 bytes into the page.
  size_t at = 0;
  for (size_t i = 0; i < setupPage; ++i) at += pages[i].Serialise().size();
  bytes[at + 22] ^= 0x55;
  std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
  return out;
}

class DecodeFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(DecodeFailure, OgmreadAudioFailsWithTheDecodersReason) {
  const FailureCase& c = GetParam();
  const std::string path = Damaged(c);
  const fs::path wav = Scratch() / (std::string(c.name) + ".wav");
  const clitest::Outcome r = clitest::RunOgmreadIn(Scratch(), {"audio", "-q", path, "-o", wav.string()});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("audio track 0 cannot be decoded"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(wav));
}

TEST_P(DecodeFailure, ComponentReturnsItsErrorForAPiece) {
  const FailureCase& c = GetParam();
  const std::string path = Damaged(c);
  media::Component file;
  ASSERT_TRUE(file.Open(path)) << std::hex << file.hr;
  // Pieces as the decoder gives them: the time line's silence may come
  // first, then the decoder's failure, never decoded audio.
  platform::HRESULT hr = platform::S_OK;
  for (int i = 0; i < 1000 && hr == platform::S_OK; ++i) {
    platform::ComPtr<platform::IUnknown> piece;
    hr = file->ReadAudioSamples(0, piece.Put());
    if (hr == platform::S_OK && !piece) break;
  }
  EXPECT_EQ(hr, static_cast<platform::HRESULT>(0x80040302));
}

INSTANTIATE_TEST_SUITE_P(ReferenceFiles, DecodeFailure, testing::ValuesIn(kFailureCases),
                         [](const testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.name); });

}  // namespace
