// A track the decoder cannot decode is a failure, not silence: Vorbis files
// from oggenc whose setup header is damaged (its page checksum made again,
// so the damage is in the header itself) or whose header page has a bad
// checksum (so the page is lost, as ffmpeg and oggdec lose it). `ogmread
// audio` exits 1 with the decoder's reason and leaves no WAV file behind;
// the component's ReadAudioSamples (0) returns its error 2.
//
// Damage to a Theora stream's headers stays with the video: with the page of
// its comment and setup headers lost (dropped, or a bad checksum) the file
// still opens, its audio decodes to oggdec's samples, and ogmread names the
// video as not supported; with its setup header damaged the video gives no
// picture and `ogmread video` fails, while the audio plays on; a stream of
// its headers alone is a video of no time, which gives no frame and no
// failure. A video left unread is listed among the file's skipped streams.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "component_probe.h"
#include <norvogmfile3/norvogmfile3.h>
#include "media_oracles.h"
#include "ogmread_runner.h"
#include "scratch_dir.h"
#include "tests/support/page_rewriter.h"

#include <cstring>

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

// --- Theora headers -----------------------------------------------------------

enum class TheoraDamage {
  HeaderPageDropped,
  HeaderPageChecksum,
  SetupHeaderBytes,
  FramesDropped,  // the headers alone: a video of no time
};

struct TheoraCase {
  const char* name;
  TheoraDamage damage;
  bool videoOpens;  // the stream still opens as the file's video
  int videoExit;    // of `ogmread video`
};

std::ostream& operator<<(std::ostream& os, const TheoraCase& c) { return os << c.name; }

const TheoraCase kTheoraCases[] = {
    {"HeaderPageDropped", TheoraDamage::HeaderPageDropped, false, 1},
    {"HeaderPageBadChecksum", TheoraDamage::HeaderPageChecksum, false, 1},
    {"SetupHeaderDamaged", TheoraDamage::SetupHeaderBytes, true, 1},
    // Nothing to decode is no failure.
    {"HeadersOnly", TheoraDamage::FramesDropped, true, 0},
};

// th_centred360.ogv (Theora + Vorbis from encoder_example) with the page of
// its Theora comment and setup headers damaged.
std::string DamagedTheora(const TheoraCase& c) {
  testsupport::PageRewriter file = testsupport::PageRewriter::FromFile(ReferencePath("th_centred360.ogv"));
  std::vector<testsupport::RawPage>& pages = file.Pages();
  static const char kSetup[] = "\x82theora";
  size_t page = pages.size();
  size_t at = 0;
  for (size_t i = 0; i < pages.size() && page == pages.size(); ++i) {
    const testsupport::Bytes& b = pages[i].body;
    for (size_t k = 0; k + 7 <= b.size(); ++k) {
      if (std::memcmp(&b[k], kSetup, 7) == 0) {
        page = i;
        at = k;
        break;
      }
    }
  }
  EXPECT_LT(page, pages.size());
  const std::string out = (Scratch() / (std::string("theora_") + c.name + ".ogv")).string();
  if (page == pages.size()) return out;
  if (c.damage == TheoraDamage::FramesDropped) {
    const uint32_t theora = pages[page].serial;
    std::vector<size_t> frames;
    for (size_t i = 0; i < pages.size(); ++i) {
      if (pages[i].serial == theora && pages[i].granule != 0) frames.push_back(i);
    }
    file.Drop(frames);
    file.Write(out);
    return out;
  }
  if (c.damage == TheoraDamage::HeaderPageDropped) {
    file.Drop({page});
    file.Write(out);
    return out;
  }
  if (c.damage == TheoraDamage::SetupHeaderBytes) {
    for (size_t k = at + 7; k < std::min(at + 60, pages[page].body.size()); ++k) pages[page].body[k] = 0xFF;
    file.Write(out);
    return out;
  }
  testsupport::Bytes bytes = file.Build();
  size_t offset = 0;
  for (size_t i = 0; i < page; ++i) offset += pages[i].Serialise().size();
  bytes[offset + 22] ^= 0x55;
  std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
  return out;
}

// oggdec's decode of the file's Vorbis track (WAVE order).
std::vector<int16_t> OggdecPcm(const std::string& path) {
  const std::string wav = (Scratch() / "oggdec.wav").string();
  fs::remove(wav);
  if (media::Run({"oggdec", "-Q", "-o", wav, path}).exitCode != 0) return {};
  return media::WavSamples(wav);
}

class TheoraDamageIsLocal : public testing::TestWithParam<TheoraCase> {};

TEST_P(TheoraDamageIsLocal, TheAudioStaysUsable) {
  const TheoraCase& c = GetParam();
  const std::string path = DamagedTheora(c);
  const std::vector<int16_t> expected = OggdecPcm(path);
  ASSERT_FALSE(expected.empty());

  media::Component file;
  ASSERT_TRUE(file.Open(path)) << std::hex << file.hr;
  int32_t videos = -1;
  file->get_videoTracksCount(&videos);
  EXPECT_EQ(videos, c.videoOpens ? 1 : 0);
  int channels = 0;
  uint32_t rate = 0;
  const std::vector<int16_t> got = file.AllAudio(4096, &channels, &rate);
  ASSERT_EQ(got.size(), expected.size());
  int worst = 0;
  for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - expected[i]));
  EXPECT_LE(worst, 2);
}

TEST_P(TheoraDamageIsLocal, OgmreadNamesTheVideoAndWritesTheAudio) {
  const TheoraCase& c = GetParam();
  const std::string path = DamagedTheora(c);
  const clitest::Outcome video = clitest::RunOgmreadIn(Scratch(), {"video", "-q", "--md5", path});
  EXPECT_EQ(video.exitCode, c.videoExit) << video.err;
  const clitest::Outcome info = clitest::RunOgmreadIn(Scratch(), {"info", "-q", path});
  EXPECT_EQ(info.exitCode, 0) << info.err;
  if (c.videoExit == 0) {
    EXPECT_EQ(video.out, "");
  } else if (c.videoOpens) {
    EXPECT_NE(video.err.find("the video track cannot be decoded"), std::string::npos) << video.err;
  } else {
    const std::string named = "THEO video, 360x240, is not supported";
    EXPECT_NE(video.err.find(named), std::string::npos) << video.err;
    EXPECT_NE(info.out.find("Video: none (the " + named), std::string::npos) << info.out;
  }
  EXPECT_NE(info.out.find("Audio 0: Vorbis"), std::string::npos) << info.out;
  const fs::path wav = Scratch() / (std::string("theora_") + c.name + ".wav");
  const clitest::Outcome audio = clitest::RunOgmreadIn(Scratch(), {"audio", "-q", path, "-o", wav.string()});
  EXPECT_EQ(audio.exitCode, 0) << audio.err;
  EXPECT_TRUE(fs::exists(wav));
}

// A video left unread is listed among the skipped streams with why, by the
// track catalogue and by `ogmread info` (its text and its JSON); a video
// that opens is not.
TEST_P(TheoraDamageIsLocal, AnUnreadVideoIsListedAsSkipped) {
  const TheoraCase& c = GetParam();
  const std::string path = DamagedTheora(c);
  uint32_t theora = 0;
  const testsupport::PageRewriter pages = testsupport::PageRewriter::FromFile(path);
  for (const testsupport::RawPage& page : pages.Pages()) {
    if (page.bos && page.body.size() >= 7 && std::memcmp(page.body.data(), "\x80theora", 7) == 0) theora = page.serial;
  }
  ASSERT_NE(theora, 0u);
  const std::string listed = "Theora video has headers its decoder cannot be set up from";

  media::Component file;
  ASSERT_TRUE(file.Open(path)) << std::hex << file.hr;
  platform::ComPtr<component::ITrackCatalogue> catalogue;
  ASSERT_EQ(file->QueryInterface(component::IID_ITrackCatalogue, catalogue.PutVoid()), platform::S_OK);
  int32_t count = -1;
  ASSERT_EQ(catalogue->GetSkippedCount(&count), platform::S_OK);
  const clitest::Outcome info = clitest::RunOgmreadIn(Scratch(), {"info", "-q", path});
  const clitest::Outcome json = clitest::RunOgmreadIn(Scratch(), {"info", "-q", "--json", path});
  ASSERT_EQ(info.exitCode, 0) << info.err;
  ASSERT_EQ(json.exitCode, 0) << json.err;
  if (c.videoOpens) {
    EXPECT_EQ(count, 0);
    EXPECT_EQ(info.out.find("Skipped:"), std::string::npos) << info.out;
    EXPECT_NE(json.out.find("\"skipped\": []"), std::string::npos) << json.out;
    return;
  }
  ASSERT_EQ(count, 1);
  int32_t serial = 0;
  int32_t size = 0;
  ASSERT_EQ(catalogue->GetSkipped(0, &serial, nullptr, 0, &size), platform::S_OK);
  std::string text(static_cast<size_t>(size), '\0');
  ASSERT_EQ(catalogue->GetSkipped(0, &serial, reinterpret_cast<uint8_t*>(text.data()), size, &size), platform::S_OK);
  EXPECT_EQ(static_cast<uint32_t>(serial), theora);
  EXPECT_EQ(text, listed);
  const std::string line = listed + " (serial " + std::to_string(serial) + ")";
  EXPECT_NE(info.out.find("Skipped: " + line + "\n"), std::string::npos) << info.out;
  EXPECT_NE(json.out.find("\"skipped\": [\"" + line + "\"]"), std::string::npos) << json.out;
}

// The unread video is listed in the place of its first page among the
// other skipped streams: here between one whose first page comes before it
// and one whose first page comes after.
TEST(TheoraDamage, TheUnreadVideoIsListedInThePlaceOfItsFirstPage) {
  const std::string damaged = DamagedTheora(kTheoraCases[0]);
  testsupport::PageRewriter file = testsupport::PageRewriter::FromFile(damaged);
  std::vector<testsupport::RawPage>& pages = file.Pages();
  size_t theora = pages.size();
  for (size_t i = 0; i < pages.size(); ++i) {
    if (pages[i].bos && pages[i].body.size() >= 7 && std::memcmp(pages[i].body.data(), "\x80theora", 7) == 0) theora = i;
  }
  ASSERT_LT(theora, pages.size());
  const auto first = [](uint32_t serial, const std::string& magic) {
    testsupport::RawPage p;
    p.serial = serial;
    p.bos = true;
    p.granule = 0;
    testsupport::Bytes b(magic.begin(), magic.end());
    b.resize(32, 0);
    p.SetPieces({{b, true}});
    return p;
  };
  const uint32_t theoraSerial = pages[theora].serial;
  pages.insert(pages.begin() + static_cast<std::ptrdiff_t>(theora) + 1, first(0x2222, "OVP80"));
  pages.insert(pages.begin() + static_cast<std::ptrdiff_t>(theora), first(0x1111, "BBCD"));
  const std::string path = (Scratch() / "theora_between.ogv").string();
  file.Write(path);

  media::Component opened;
  ASSERT_TRUE(opened.Open(path)) << std::hex << opened.hr;
  platform::ComPtr<component::ITrackCatalogue> catalogue;
  ASSERT_EQ(opened->QueryInterface(component::IID_ITrackCatalogue, catalogue.PutVoid()), platform::S_OK);
  int32_t count = 0;
  ASSERT_EQ(catalogue->GetSkippedCount(&count), platform::S_OK);
  ASSERT_EQ(count, 3);
  std::vector<uint32_t> serials;
  for (int32_t i = 0; i < count; ++i) {
    int32_t serial = 0;
    int32_t size = 0;
    ASSERT_EQ(catalogue->GetSkipped(i, &serial, nullptr, 0, &size), platform::S_OK);
    serials.push_back(static_cast<uint32_t>(serial));
  }
  EXPECT_EQ(serials, (std::vector<uint32_t>{0x1111, theoraSerial, 0x2222}));
}

INSTANTIATE_TEST_SUITE_P(ReferenceFiles, TheoraDamageIsLocal, testing::ValuesIn(kTheoraCases),
                         [](const testing::TestParamInfo<TheoraCase>& i) { return std::string(i.param.name); });

}  // namespace
