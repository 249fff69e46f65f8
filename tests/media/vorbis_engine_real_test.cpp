// The Vorbis engine of the host audio decoder fed a re-packaged chain whose
// first link's setup header is damaged and whose second link is whole: it
// says why while the first link cannot be decoded, starts afresh at the
// second link's first page, and decodes that link to oggdec's samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "hostmedia/audio/audio_pcm.h"
#include "hostmedia/audio/audio_vorbis.h"
#include "media_oracles.h"
#include "scratch_dir.h"
#include "tests/support/page_rewriter.h"

namespace {

namespace fs = std::filesystem;

std::string ReferencePath(const std::string& file) {
  const char* v = std::getenv("NORV_REFERENCE_MEDIA_DIR");
  return (v != nullptr ? std::string(v) : std::string()) + "/" + file;
}

std::vector<int16_t> Oggdec(const std::string& path) {
  const std::string wav = (media::ScratchDir("norv-vorbis-engine-") / "oggdec.wav").string();
  if (media::Run({"oggdec", "-Q", "-o", wav, path}).exitCode != 0) return {};
  return media::WavSamples(wav);
}

TEST(VorbisEngine, ABrokenLinkFailsAndTheNextLinkDecodes) {
  const std::string source = ReferencePath("vb_oggenc_q3.ogg");
  testsupport::PageRewriter broken = testsupport::PageRewriter::FromFile(source);
  bool damaged = false;
  for (testsupport::RawPage& page : broken.Pages()) {
    static const char kSetup[] = "\x05vorbis";
    for (size_t k = 0; !damaged && k + 12 <= page.body.size(); ++k) {
      if (std::memcmp(&page.body[k], kSetup, 7) != 0) continue;
      for (size_t i = k + 7; i < k + 12; ++i) page.body[i] = 0xFF;
      damaged = true;
    }
  }
  ASSERT_TRUE(damaged);
  testsupport::PageRewriter whole = testsupport::PageRewriter::FromFile(source);
  for (testsupport::RawPage& page : whole.Pages()) page.serial ^= 0x5A5A5A5Au;
  const testsupport::Bytes first = broken.Build();
  const testsupport::Bytes second = whole.Build();

  std::unique_ptr<hostmedia::audio::Engine> engine = hostmedia::audio::CreateVorbisEngine();
  hostmedia::audio::PcmSink sink;
  engine->Feed(first.data(), first.size(), sink);
  EXPECT_NE(engine->Failure().find("libvorbis refused header 3"), std::string::npos) << engine->Failure();
  EXPECT_TRUE(sink.Take().empty());

  // The second link in small pieces: its first page alone already ends
  // the failure, before its headers are complete.
  std::vector<uint8_t> pcm;
  for (size_t at = 0; at < second.size(); at += 1000) {
    engine->Feed(second.data() + at, std::min<size_t>(1000, second.size() - at), sink);
    EXPECT_TRUE(engine->Failure().empty()) << "at byte " << at << ": " << engine->Failure();
    const std::vector<uint8_t> got = sink.Take();
    pcm.insert(pcm.end(), got.begin(), got.end());
  }
  engine->Finish(sink);
  sink.Flush();
  const std::vector<uint8_t> rest = sink.Take();
  pcm.insert(pcm.end(), rest.begin(), rest.end());

  // The engine hands out every decoded sample; oggdec cuts the link to its
  // last granule position, so its samples are the decode's first ones.
  const std::vector<int16_t> expected = Oggdec(source);
  ASSERT_FALSE(expected.empty());
  ASSERT_GE(pcm.size() / 2, expected.size());
  int worst = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    int16_t v = 0;
    std::memcpy(&v, &pcm[2 * i], 2);
    worst = std::max(worst, std::abs(v - expected[i]));
  }
  EXPECT_LE(worst, 2);
}

}  // namespace
