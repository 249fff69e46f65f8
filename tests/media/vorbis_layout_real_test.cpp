// Vorbis laid out on pages as other muxers, cutters and damage leave it:
// first pages of other streams before the Vorbis one, a Skeleton beside it,
// a damaged page or bytes that are no page between the headers and the
// audio, the headers on many small pages, and a lost page whose last
// packet went on to the next page. Each file decodes through the component
// and through `ogmread audio` to oggdec's samples of the same file (within
// 2 steps), with the time line's silence where a page was lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "component_probe.h"
#include "container/vorbis_blocks.h"
#include "media_oracles.h"
#include "ogmread_runner.h"
#include "scratch_dir.h"
#include "tests/support/page_rewriter.h"
#include "tests/support/repaginate.h"
#include "tests/support/stream_packets.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Bytes;
using testsupport::PageRewriter;
using testsupport::RawPage;

const fs::path& Scratch() { return media::ScratchDir("norv-vorbis-layout-"); }

std::string ReferencePath(const std::string& file) {
  const char* v = std::getenv("NORV_REFERENCE_MEDIA_DIR");
  return (v != nullptr ? std::string(v) : std::string()) + "/" + file;
}

std::vector<int16_t> Oggdec(const std::string& path) {
  const std::string wav = (Scratch() / "oggdec.wav").string();
  fs::remove(wav);
  if (media::Run({"oggdec", "-Q", "-o", wav, path}).exitCode != 0) return {};
  return media::WavSamples(wav);
}

RawPage Page(uint32_t serial, uint32_t sequence, bool bos, bool eos, const Bytes& packet) {
  RawPage p;
  p.serial = serial;
  p.sequence = sequence;
  p.bos = bos;
  p.eos = eos;
  p.granule = 0;
  p.SetPieces({{packet, true}});
  return p;
}

Bytes Magic(const std::string& m, size_t size) {
  Bytes b(m.begin(), m.end());
  b.resize(size, 0);
  return b;
}

// The source's Vorbis stream (its only one): serial and page indexes.
uint32_t VorbisSerial(const PageRewriter& file) { return file.Serials().front(); }

void Renumber(PageRewriter& file, uint32_t serial) {
  uint32_t n = 0;
  for (size_t i : file.PagesOf(serial)) file.Pages()[i].sequence = n++;
}

enum class Layout {
  kOtherStreamsFirst,
  kSkeletonBeside,
  kDamagedPageBeforeAudio,
  kNoPageBeforeAudio,
  kHeadersOnSmallPages,
  kContinuedFromALostPage,
};

struct LayoutCase {
  const char* name;
  Layout layout;
  bool pageLost;  // oggdec's decode is the shorter by the lost page's audio
};

std::ostream& operator<<(std::ostream& os, const LayoutCase& c) { return os << c.name; }

const LayoutCase kLayouts[] = {
    {"OtherStreamsFirst", Layout::kOtherStreamsFirst, false},
    {"SkeletonBeside", Layout::kSkeletonBeside, false},
    {"DamagedPageBeforeAudio", Layout::kDamagedPageBeforeAudio, false},
    {"NoPageBeforeAudio", Layout::kNoPageBeforeAudio, false},
    {"HeadersOnSmallPages", Layout::kHeadersOnSmallPages, false},
    {"ContinuedFromALostPage", Layout::kContinuedFromALostPage, true},
};

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// oggenc's file (the identification header on its own page, comment and
// setup on the next, the audio after them) laid out anew.
std::string MakeLayout(const LayoutCase& c) {
  PageRewriter file = PageRewriter::FromFile(ReferencePath("vb_oggenc_q3.ogg"));
  const uint32_t serial = VorbisSerial(file);
  std::vector<RawPage>& pages = file.Pages();
  const std::string out = (Scratch() / (std::string(c.name) + ".ogg")).string();
  switch (c.layout) {
    case Layout::kOtherStreamsFirst: {
      const std::vector<RawPage> firsts = {Page(0x1111, 0, true, false, Magic("\x80unknown", 24)),
                                           Page(0x2222, 0, true, false, Magic(std::string("\x80kate\0\0\0", 8), 64)),
                                           Page(0x3333, 0, true, false, Magic("OVP80", 26))};
      pages.insert(pages.begin(), firsts.begin(), firsts.end());
      for (uint32_t s : {0x1111u, 0x2222u, 0x3333u}) pages.push_back(Page(s, 1, false, true, {}));
      break;
    }
    case Layout::kSkeletonBeside: {
      const uint32_t skeleton = 0x5151;
      Bytes bone = Magic(std::string("fisbone\0", 8), 52);
      bone[8] = 44;  // where the message header fields start
      std::memcpy(&bone[12], &serial, 4);
      pages.insert(pages.begin(), Page(skeleton, 0, true, false, testsupport::SkeletonHeadPacket()));
      pages.insert(pages.begin() + 2, Page(skeleton, 1, false, false, bone));
      pages.insert(pages.begin() + 3, Page(skeleton, 2, false, true, {}));
      break;
    }
    case Layout::kDamagedPageBeforeAudio:
    case Layout::kNoPageBeforeAudio: {
      // Bytes after the header pages: a copy of the first audio page whose
      // body is damaged (its checksum no longer matches), or no page at all.
      size_t headerBytes = 0;
      for (size_t i = 0; i < 2; ++i) headerBytes += pages[i].Serialise().size();
      Bytes bytes = file.Build();
      Bytes extra = pages[2].Serialise();
      if (c.layout == Layout::kDamagedPageBeforeAudio) {
        extra[extra.size() - 7] ^= 0x5A;
      } else {
        extra.assign(700, 0);
        for (size_t i = 0; i < extra.size(); ++i) extra[i] = static_cast<uint8_t>(i * 37);
      }
      bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(headerBytes), extra.begin(), extra.end());
      WriteBytes(out, bytes);
      return out;
    }
    case Layout::kHeadersOnSmallPages: {
      // Comment and setup on pages of three lacing values each, the last of
      // them ending with the setup header.
      std::vector<testsupport::Segment> pieces;
      for (const testsupport::Segment& s : pages[1].Pieces()) {
        for (size_t at = 0;; at += 255) {
          const size_t n = std::min<size_t>(255, s.bytes.size() - at);
          pieces.push_back({Bytes(s.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                  s.bytes.begin() + static_cast<std::ptrdiff_t>(at + n)),
                            n < 255});
          if (n < 255) break;
        }
      }
      std::vector<RawPage> small;
      for (size_t i = 0; i < pieces.size(); i += 3) {
        RawPage p = pages[1];
        p.continued = i > 0 && !pieces[i - 1].packetEnds;
        const std::vector<testsupport::Segment> three(
            pieces.begin() + static_cast<std::ptrdiff_t>(i),
            pieces.begin() + static_cast<std::ptrdiff_t>(std::min(i + 3, pieces.size())));
        p.SetPieces(three);
        p.granule = std::any_of(three.begin(), three.end(), [](const auto& x) { return x.packetEnds; }) ? 0 : -1;
        small.push_back(p);
      }
      pages.erase(pages.begin() + 1);
      pages.insert(pages.begin() + 1, small.begin(), small.end());
      Renumber(file, serial);
      break;
    }
    case Layout::kContinuedFromALostPage: {
      // The audio on pages cut by size, each page's granule that of its last
      // complete packet; a page whose last packet goes on is lost.
      const std::vector<Bytes> packets = testsupport::StreamPackets(file, serial);
      std::vector<int64_t> granules(packets.size(), 0);
      container::VorbisBlocks blocks;
      int64_t total = 0;
      for (size_t k = 0; k < packets.size(); ++k) {
        ogg_packet p{};
        p.packet = const_cast<unsigned char*>(packets[k].data());
        p.bytes = static_cast<long>(packets[k].size());
        p.b_o_s = k == 0;
        if (k < 3) {
          blocks.AddHeader(p);
          continue;
        }
        total += blocks.Samples(p);
        granules[k] = total;
      }
      granules.back() = pages.back().granule;
      // Pages of a size that leaves some packet going on to the next page.
      const PageRewriter whole = file;
      for (size_t body = 800; body <= 2000; body += 100) {
        file = whole;
        testsupport::Repaginate(file, serial, 2, body, [&](size_t k) { return granules[k]; });
        std::vector<size_t> goesOn;
        const std::vector<size_t> own = file.PagesOf(serial);
        for (size_t j = 3; j + 2 < own.size(); ++j) {
          if (file.Pages()[own[j + 1]].continued) goesOn.push_back(own[j]);
        }
        if (goesOn.empty()) continue;
        file.Drop({goesOn[goesOn.size() / 2]});
        file.Write(out);
        return out;
      }
      return {};
    }
  }
  file.Write(out);
  return out;
}

// Whether got is expected, within 2 steps, but for one run of silence of
// the extra frames where a page was lost (the time line goes on through it).
::testing::AssertionResult MatchesWithSilence(const std::vector<int16_t>& got, const std::vector<int16_t>& expected,
                                              int channels) {
  const size_t ch = static_cast<size_t>(channels);
  if (got.size() < expected.size()) {
    return ::testing::AssertionFailure() << got.size() / ch << " frames, oggdec " << expected.size() / ch;
  }
  const size_t gap = got.size() - expected.size();
  const auto close = [](int a, int b) { return std::abs(a - b) <= 2; };
  size_t first = 0;
  while (first < expected.size() && close(got[first], expected[first])) ++first;
  if (first == expected.size() && gap == 0) return ::testing::AssertionSuccess();
  // The silence may start a little before the first frame that differs
  // (where oggdec's samples are about as quiet).
  for (size_t back = 0; back <= 256 * ch && back <= first; back += ch) {
    const size_t at = (first - first % ch) - back;
    bool silent = true;
    for (size_t i = at; i < at + gap && silent; ++i) silent = got[i] == 0;
    if (!silent) continue;
    bool rest = true;
    for (size_t i = at; i < expected.size() && rest; ++i) rest = close(got[i + gap], expected[i]);
    if (rest) return ::testing::AssertionSuccess() << gap / ch << " frames of silence at frame " << at / ch;
  }
  return ::testing::AssertionFailure() << "differs from oggdec's at frame " << first / ch << " (" << gap / ch
                                       << " frames more)";
}

class VorbisLayout : public testing::TestWithParam<LayoutCase> {
 protected:
  void SetUp() override {
    path_ = MakeLayout(GetParam());
    ASSERT_FALSE(path_.empty());
    expected_ = Oggdec(path_);
    ASSERT_FALSE(expected_.empty()) << "oggdec decoded nothing from " << path_;
  }
  std::string path_;
  std::vector<int16_t> expected_;
};

TEST_P(VorbisLayout, ComponentGivesOggdecsSamples) {
  media::Component file;
  ASSERT_TRUE(file.Open(path_)) << std::hex << file.hr;
  int channels = 0;
  uint32_t rate = 0;
  const std::vector<int16_t> got = file.AllAudio(4096, &channels, &rate);
  ASSERT_EQ(channels, 2);
  EXPECT_TRUE(MatchesWithSilence(got, expected_, channels));
  // The time line goes on through a lost page, silent.
  EXPECT_EQ(got.size() > expected_.size(), GetParam().pageLost);
}

TEST_P(VorbisLayout, OgmreadWavHoldsOggdecsSamples) {
  const std::string wav = (Scratch() / (std::string(GetParam().name) + ".wav")).string();
  const clitest::Outcome r = clitest::RunOgmreadIn(Scratch(), {"audio", "-q", path_, "-o", wav});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(MatchesWithSilence(media::WavSamples(wav), expected_, 2));
}

INSTANTIATE_TEST_SUITE_P(ReferenceFiles, VorbisLayout, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<LayoutCase>& i) { return std::string(i.param.name); });

}  // namespace
