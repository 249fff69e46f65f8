// The streams a scan does not use are listed with what they carry and why:
// codecs the reader does not know, a second video, a header that cannot be
// read; a file of such streams alone is unusable and still lists them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/container/scan_helpers.h"

namespace norvtest {
namespace {

using testsupport::OggFileBuilder;
using testsupport::OgmAudio;
using testsupport::OgmHeaderPacket;
using testsupport::OgmVideo;
using testsupport::TheoraIdentPacket;
using testsupport::TheoraInfo;

Bytes WithMagic(const std::string& magic, size_t size = 40) {
  Bytes b(magic.begin(), magic.end());
  b.resize(size, 0x5A);
  return b;
}

struct SkipCase {
  const char* name;
  // A first page before the skipped one (a video, for the second-video
  // cases); none when empty.
  Bytes before;
  Bytes first;
  const char* text;
};

std::ostream& operator<<(std::ostream& os, const SkipCase& c) { return os << c.name; }

class SkippedStreams : public testing::TestWithParam<SkipCase> {};

TEST_P(SkippedStreams, AreListedWithWhatTheyCarry) {
  const SkipCase& c = GetParam();
  constexpr uint32_t kUsed = 0x10;
  constexpr uint32_t kVideo = 0x20;
  constexpr uint32_t kSkipped = 0x30;
  OggFileBuilder b;
  b.Page(kUsed, 0, {OgmHeaderPacket(OgmAudio("0055", 44100, 2, 16000))});
  if (!c.before.empty()) b.Page(kVideo, 0, {c.before});
  b.Page(kSkipped, 0, {c.first});
  b.Page(kSkipped, 0, {Bytes(10, 1)});
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  EXPECT_EQ(f.outcome, container::ScanOutcome::Finished);
  ASSERT_EQ(f.ogm.SkippedStreams().size(), 1u);
  EXPECT_EQ(f.ogm.SkippedStreams()[0].serial, static_cast<int32_t>(kSkipped));
  EXPECT_EQ(f.ogm.SkippedStreams()[0].Text(), c.text);
  EXPECT_EQ(f.catalogue.AudioCount(), 1u);
}

const Bytes kBrokenVorbis = {0x01, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 9, 9, 9};
const Bytes kShortTheora = [] {
  Bytes t = TheoraIdentPacket(TheoraInfo{});
  t.resize(41);
  return t;
}();

INSTANTIATE_TEST_SUITE_P(
    Cases, SkippedStreams,
    testing::Values(
        SkipCase{"Dirac", {}, WithMagic(std::string("BBCD\0", 5)), "Dirac video is not supported"},
        SkipCase{"Vp8", {}, WithMagic("OVP80"), "VP8 video is not supported"},
        SkipCase{"Kate", {}, WithMagic(std::string("\x80kate\0\0\0", 8)), "Kate text is not supported"},
        SkipCase{"Skeleton", {}, testsupport::SkeletonHeadPacket(), "Skeleton metadata is not supported"},
        SkipCase{"Unknown", {}, WithMagic("XYZW"), "a stream of an unknown kind is not supported"},
        SkipCase{"OgmOfUnknownType", {}, OgmHeaderPacket([] {
                   auto h = OgmVideo("XVID", 400000, 8, 8);
                   h.streamType = "index";
                   return h;
                 }()),
                 "an OGM stream of type \"index\" is not supported"},
        SkipCase{"VorbisHeaderRefused", {}, kBrokenVorbis, "Vorbis audio has a header that cannot be read"},
        SkipCase{"TheoraHeaderCut", {}, kShortTheora, "Theora video has a header that cannot be read"},
        SkipCase{"SecondTheora", TheoraIdentPacket(TheoraInfo{}), TheoraIdentPacket(TheoraInfo{}),
                 "a second Theora video is not used (one video stream is read)"},
        SkipCase{"SecondOgmVideo", OgmHeaderPacket(OgmVideo("XVID", 400000, 8, 8)),
                 OgmHeaderPacket(OgmVideo("DIV3", 400000, 8, 8)),
                 "a second OGM video (DIV3) is not used (one video stream is read)"}),
    [](const testing::TestParamInfo<SkipCase>& i) { return std::string(i.param.name); });

// A file whose only stream is Dirac video holds nothing to read: the scan
// says so and still names what it found.
TEST(SkippedStreamsAlone, FileOfUnknownStreamsIsUnusableAndListsThem) {
  OggFileBuilder b;
  b.Page(5, 0, {WithMagic(std::string("BBCD\0", 5))});
  b.Page(6, 0, {WithMagic("OVP80")});
  b.Page(5, 0, {Bytes(20, 3)});
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  EXPECT_EQ(f.outcome, container::ScanOutcome::Unusable);
  ASSERT_EQ(f.ogm.SkippedStreams().size(), 2u);
  EXPECT_EQ(f.ogm.SkippedStreams()[0].Text(), "Dirac video is not supported");
  EXPECT_EQ(f.ogm.SkippedStreams()[1].Text(), "VP8 video is not supported");
}

}  // namespace
}  // namespace norvtest
