// Page timing and the page and packet indexes: first-page entries, pages
// that complete no packet, the Theora granule split, the video start offset,
// text timing against the video, restarts, and rates of zero.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/container/scan_helpers.h"

namespace norvtest {
namespace {

using norvtest::PrintTo;

using testsupport::Filler;
using testsupport::OggFileBuilder;
using testsupport::OgmAudio;
using testsupport::OgmDataPacket;
using testsupport::OgmHeaderPacket;
using testsupport::OgmStreamHeader;
using testsupport::OgmText;
using testsupport::OgmVideo;
using testsupport::Segment;
using testsupport::TheoraIdentPacket;
using testsupport::TheoraInfo;

int64_t At(size_t offset) { return static_cast<int64_t>(offset); }

// The index entries are packed: their fields are copied out before they
// are compared, never bound to references.
void ExpectPage(const PageEntry& e, int64_t time, int64_t offset, int32_t firstPacket) {
  const int64_t t = e.time;
  const int64_t o = e.fileOffset;
  const int32_t p = e.firstPacket;
  EXPECT_EQ(t, time);
  EXPECT_EQ(o, offset);
  EXPECT_EQ(p, firstPacket);
}

void ExpectPacket(const PacketEntry& e, int64_t number, size_t size, int type, bool keyframe) {
  const int64_t n = e.packetNumber;
  const int32_t s = e.size;
  const int t = e.type;
  const bool k = e.keyframe;
  EXPECT_EQ(n, number);
  EXPECT_EQ(s, static_cast<int32_t>(size));
  EXPECT_EQ(t, type);
  EXPECT_EQ(k, keyframe);
}

TheoraInfo Theora25(uint8_t shift) {
  TheoraInfo t;
  t.kfgShift = shift;
  return t;
}

// An OGM audio header at 1000 samples a second: granule 1000 is one second.
Bytes Audio1kHz() { return OgmHeaderPacket(OgmAudio("0001", 1000, 1, 2000)); }

// ---------------------------------------------------------------- first pages

TEST(FirstPageIndex, EveryKindRecordsItsFirstPageAndHeaderPacket) {
  const Bytes theora = TheoraIdentPacket(Theora25(6));
  const Bytes vorbis = testsupport::MakeVorbisHeaders(1, 22050).identification;
  const Bytes ogmAudio = Audio1kHz();
  const Bytes ogmText = OgmHeaderPacket(OgmText());
  const std::vector<std::pair<uint32_t, const Bytes*>> streams = {
      {1, &theora}, {2, &vorbis}, {3, &ogmAudio}, {4, &ogmText}};

  OggFileBuilder b;
  std::vector<size_t> offsets;
  for (const auto& [serial, packet] : streams) offsets.push_back(b.Page(serial, 0, {*packet}));
  std::vector<size_t> second;
  for (const auto& [serial, packet] : streams) second.push_back(b.Page(serial, 0, {Filler(20, 2)}));

  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  for (size_t i = 0; i < streams.size(); ++i) {
    SCOPED_TRACE("serial " + std::to_string(streams[i].first));
    const auto pages = f.PagesOf(static_cast<int32_t>(streams[i].first));
    const auto packets = f.PacketsOf(static_cast<int32_t>(streams[i].first));
    ASSERT_EQ(pages.size(), 2u);
    ASSERT_EQ(packets.size(), 2u);
    ExpectPage(pages[0], 0, At(offsets[i]), 0);
    // Type 1 for every identification packet, Theora's 0x80 included.
    ExpectPacket(packets[0], 0, streams[i].second->size(), 1, false);
    ExpectPage(pages[1], 0, At(second[i]), 1);
  }
}

TEST(FirstPageIndex, OgmVideoTakesTheOtherPacketsOfItsFirstPage) {
  const Bytes header = OgmHeaderPacket(OgmVideo("XVID", 400000, 320, 240));
  const Bytes key = OgmDataPacket(300, true);
  const Bytes delta = OgmDataPacket(40, false);
  Bytes comment = testsupport::OgmCommentPacket();
  comment[0] = 0x0B;  // type 3 with bit 3 set: a keyframe mark only for data packets
  OggFileBuilder b;
  b.Page(7, 0, {header, key, delta, comment});
  const size_t later = b.Page(7, 1, {OgmDataPacket(50, true)});

  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  const auto packets = f.PacketsOf(7);
  ASSERT_EQ(packets.size(), 5u);
  ExpectPacket(packets[0], 0, header.size(), 1, false);
  ExpectPacket(packets[1], 1, key.size(), 0, true);
  ExpectPacket(packets[2], 2, delta.size(), 0, false);
  ExpectPacket(packets[3], 3, comment.size(), 3, false);
  ExpectPacket(packets[4], 4, 51, 0, true);
  const auto pages = f.PagesOf(7);
  ASSERT_EQ(pages.size(), 2u);
  ExpectPage(pages[0], 0, 0, 0);
  ExpectPage(pages[1], 0, At(later), 4);
  EXPECT_EQ(f.catalogue.VideoBytes(), header.size() + key.size() + delta.size() + comment.size() + 51u);
}

TEST(FirstPageIndex, TheoraPacketsAfterTheIdentificationComeWithTheNextPage) {
  const Bytes ident = TheoraIdentPacket(Theora25(6));
  const Bytes comment = testsupport::TheoraCommentPacket();
  const Bytes setup = testsupport::TheoraSetupPacket(90);
  OggFileBuilder b;
  b.Page(6, 0, {ident, comment});
  const size_t next = b.Page(6, 0, {setup});
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  const auto pages = f.PagesOf(6);
  ASSERT_EQ(pages.size(), 2u);
  ExpectPage(pages[0], 0, 0, 0);
  ExpectPage(pages[1], 0, At(next), 1);
  ASSERT_EQ(f.PacketsOf(6).size(), 3u);
  EXPECT_EQ(f.ogm.TheoraHeader(1), comment);
  EXPECT_EQ(f.ogm.TheoraHeader(2), setup);
  EXPECT_EQ(f.catalogue.VideoBytes(), ident.size() + comment.size() + setup.size());
}

// ---------------------------------------------------------------- pages without packets

TEST(PageIndex, PagesCompletingNoPacketAreLeftOut) {
  constexpr uint32_t kSerial = 3;
  const Bytes a = OgmDataPacket(100);
  const Bytes b2 = OgmDataPacket(120);
  const Bytes c = OgmDataPacket(599);  // 600 bytes over two pages
  const Bytes d = OgmDataPacket(799);  // 800 bytes over three pages
  const Bytes e = OgmDataPacket(30);
  const Bytes g = OgmDataPacket(31);
  OggFileBuilder b;
  const size_t p0 = b.Page(kSerial, 0, {Audio1kHz()});
  const size_t p1 = b.Page(kSerial, 1000, {a, b2});
  const size_t pc = b.SplitPacket(kSerial, c, 2000).second;
  b.Pieces(kSerial, -1, {Segment{Bytes(d.begin(), d.begin() + 255), false}});
  b.Pieces(kSerial, -1, {Segment{Bytes(d.begin() + 255, d.begin() + 510), false}});
  const size_t pd = b.Pieces(kSerial, 3000, {Segment{Bytes(d.begin() + 510, d.end()), true}});
  const size_t pe = b.Page(kSerial, 3000, {e});
  const size_t pg = b.Page(kSerial, 3000, {g});

  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  const auto pages = f.PagesOf(kSerial);
  ASSERT_EQ(pages.size(), 6u);
  // An audio page carries the time reached before it.
  ExpectPage(pages[0], 0, At(p0), 0);
  ExpectPage(pages[1], 0, At(p1), 1);
  ExpectPage(pages[2], 10000000, At(pc), 3);
  ExpectPage(pages[3], 20000000, At(pd), 4);
  ExpectPage(pages[4], 30000000, At(pe), 5);
  ExpectPage(pages[5], 30000000, At(pg), 6);  // same time as the page before, in file order
  const auto packets = f.PacketsOf(kSerial);
  ASSERT_EQ(packets.size(), 7u);
  const std::vector<size_t> sizes = {57, a.size(), b2.size(), 600, 800, e.size(), g.size()};
  for (size_t i = 0; i < sizes.size(); ++i) ExpectPacket(packets[i], static_cast<int64_t>(i), sizes[i], i == 0 ? 1 : 0, false);
  EXPECT_EQ(f.catalogue.AudioDuration(0), 30000000);
}

TEST(PageTiming, PageOnWhichNoPacketEndsCountsOneMore) {
  constexpr uint32_t kAudio = 3;
  constexpr uint32_t kVideo = 6;
  OggFileBuilder b;
  b.Page(kVideo, 0, {TheoraIdentPacket(Theora25(0))});
  b.Page(kAudio, 0, {Audio1kHz()});
  // Granule positions on pages that only start a packet: 999 samples and
  // frame 24 are counted as 1000 samples and 25 frames, one second each.
  b.Pieces(kAudio, 999, {Segment{Filler(255), false}});
  b.Pieces(kVideo, 24, {Segment{Filler(255), false}});
  b.Pieces(kAudio, 1999, {Segment{Filler(10), true}});
  b.Pieces(kVideo, 49, {Segment{Filler(10), true}});
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  EXPECT_EQ(f.PageTimes(kAudio), (std::vector<int64_t>{0, 10000000}));
  EXPECT_EQ(f.PageTimes(kVideo), (std::vector<int64_t>{0, 10000000}));
  EXPECT_EQ(f.catalogue.AudioDuration(0), 19990000);
  EXPECT_EQ(f.catalogue.Duration(), 19600000);  // 49 frames
}

// ---------------------------------------------------------------- Theora granules

struct SplitCase {
  const char* name;
  uint8_t shift;
  std::vector<int64_t> granules;  // one data page each
  std::vector<uint8_t> firstBytes;  // of the packet on each page
  std::vector<bool> keyframes;
  int64_t duration;
};

class TheoraGranules : public testing::TestWithParam<SplitCase> {};

TEST_P(TheoraGranules, SplitIntoFrameAndKeyframeMark) {
  const SplitCase& k = GetParam();
  OggFileBuilder b;
  b.Page(6, 0, {TheoraIdentPacket(Theora25(k.shift))});
  b.Page(6, 0, {testsupport::TheoraCommentPacket(), testsupport::TheoraSetupPacket()});
  for (size_t i = 0; i < k.granules.size(); ++i) {
    Bytes frame = Filler(50);
    frame[0] = k.firstBytes[i];
    b.Page(6, k.granules[i], {frame, frame});
  }
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  const auto packets = f.PacketsOf(6);
  ASSERT_EQ(packets.size(), 3 + 2 * k.granules.size());
  std::vector<bool> marks;
  for (const PacketEntry& e : packets) marks.push_back(bool{e.keyframe});
  // The identification packet is not marked; the headers' page has granule
  // 0, a keyframe page.
  std::vector<bool> expected = {false, true, true};
  for (bool mark : k.keyframes) expected.insert(expected.end(), {mark, mark});
  EXPECT_EQ(marks, expected);
  EXPECT_EQ(f.catalogue.Duration(), k.duration);
}

// The packets' own bit 3 is set where the page is not a keyframe page and
// clear where it is, so a mark taken from the packet would show.
INSTANTIATE_TEST_SUITE_P(
    Cases, TheoraGranules,
    testing::Values(
        // (12 << 6) is frame 12, a keyframe; (12 << 6) + 3 is frame 15, three
        // frames after it: 15 / 25 s.
        SplitCase{"ShiftSix", 6, {12 << 6, (12 << 6) + 3}, {0x00, 0x08}, {true, false}, 6000000},
        SplitCase{"ShiftZeroEveryPageIsAKeyframe", 0, {12, 15}, {0x08, 0x08}, {true, true}, 6000000}),
    CaseName<SplitCase>);

// ---------------------------------------------------------------- video start offset

struct StartCase {
  const char* name;
  bool theora;
  int64_t timeUnit;  // OGM only
  std::vector<int64_t> granules;
  int64_t startOffset;
  std::vector<int64_t> pageTimes;
  int64_t duration;
};

class VideoStart : public testing::TestWithParam<StartCase> {};

TEST_P(VideoStart, FirstPageBeyondOneFrameFixesTheOffset) {
  const StartCase& k = GetParam();
  OggFileBuilder b;
  if (k.theora) {
    b.Page(4, 0, {TheoraIdentPacket(Theora25(0))});
  } else {
    b.Page(4, 0, {OgmHeaderPacket(OgmVideo("XVID", k.timeUnit, 320, 240))});
  }
  for (int64_t g : k.granules) b.Page(4, g, {OgmDataPacket(20, true)});
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  EXPECT_EQ(f.ogm.VideoStartOffset(), k.startOffset);
  EXPECT_EQ(f.PageTimes(4), k.pageTimes);
  EXPECT_EQ(f.catalogue.Duration(), k.duration);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VideoStart,
    testing::Values(
        // Frame 750 at 25 fps is 30 s, far beyond one frame plus 10 ms: the
        // video starts from 0 there.
        StartCase{"CutFileStartingAtFrame750", false, 400000, {750, 751, 752}, 300000000,
                  {0, 0, 0, 400000}, 800000},
        // Frame 2 (0.8 s) fixes the offset; the time passed then (0) runs
        // backwards, so the duration goes on one frame after 0.4 s.
        StartCase{"OneFramePerPage", false, 400000, {1, 2, 3, 4}, 800000,
                  {0, 0, 400000, 800000, 1200000}, 1600000},
        // At 100 fps one frame plus 10 ms is exactly frame 2: not beyond it.
        StartCase{"ExactlyOneFramePlusTenMs", false, 100000, {2, 3}, 300000, {0, 0, 200000}, 300000},
        StartCase{"TheoraHasNoStartOffset", true, 0, {750, 751}, 0, {0, 0, 300000000}, 300400000}),
    CaseName<StartCase>);

// ---------------------------------------------------------------- text timing

struct Step {
  bool text;
  int64_t granule;
};

struct TextCase {
  const char* name;
  uint8_t videoShift;
  std::vector<Step> steps;
  int64_t zeroMark;
  int64_t timeOffset;
  std::vector<int64_t> textPageTimes;  // first page included
  int64_t textDuration;
};

class TextTiming : public testing::TestWithParam<TextCase> {};

TEST_P(TextTiming, FollowsGranulesUntilAZeroPageMeetsTheVideo) {
  const TextCase& k = GetParam();
  constexpr uint32_t kVideo = 1;
  constexpr uint32_t kText = 2;
  OggFileBuilder b;
  b.Page(kVideo, 0, {TheoraIdentPacket(Theora25(k.videoShift))});
  b.Page(kText, 0, {OgmHeaderPacket(OgmText())});
  for (const Step& s : k.steps) {
    b.Page(s.text ? kText : kVideo, s.granule, {s.text ? OgmDataPacket(8) : Filler(16)});
  }
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  EXPECT_EQ(f.ogm.TextZeroMark(), k.zeroMark);
  EXPECT_EQ(f.ogm.TextTimeOffset(), k.timeOffset);
  EXPECT_EQ(f.PageTimes(kText), k.textPageTimes);
  EXPECT_EQ(f.catalogue.TextDuration(0), k.textDuration);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextTiming,
    testing::Values(
        // Video at frame 50 (2000 ms) when the text's granule 0 comes: later
        // text pages are stamped 2000 - 500 + 500 and 3000 - 800 + 800 ms.
        TextCase{"ZeroPageAfterVideoMoved", 0,
                 {{false, 50}, {true, 0}, {true, 500}, {false, 75}, {true, 800}},
                 2000, 2200, {0, 0, 2000, 3000}, 3000},
        // A text page carries the time reached with it.
        TextCase{"ZeroPagesOnlyWhileVideoAtZero", 0,
                 {{true, 0}, {true, 1500}, {false, 50}, {true, 2500}},
                 0, 0, {0, 0, 1500, 2500}, 2500},
        TextCase{"NegativeGranuleChangesNothing", 0,
                 {{true, 1000}, {true, -1}, {true, 2000}},
                 0, 0, {0, 1000, 1000, 2000}, 2000},
        // The video's granule shift splits text granules too:
        // 1000 = (15 << 6) + 40, frame 55.
        TextCase{"SplitWithTheVideoShift", 6, {{true, 1000}}, 0, 0, {0, 55}, 55}),
    CaseName<TextCase>);

// ---------------------------------------------------------------- restarts

TEST(PageTiming, ChainedAudioRestartingAtZeroContinuesOneSampleLater) {
  const testsupport::VorbisHeaders h = testsupport::MakeVorbisHeaders(2, 44100);
  OggFileBuilder b;
  b.Page(5, 0, {h.identification});
  b.Page(5, 0, {h.comment, h.setup});
  b.Page(5, 44100, {Filler(100)});
  b.Page(5, 0, {Filler(100)});
  b.Page(5, 44100, {Filler(100)});
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  // One sample at 44100 Hz is 226.76 units: 10000000 + 226 after the restart.
  EXPECT_EQ(f.PageTimes(5), (std::vector<int64_t>{0, 0, 0, 10000000, 10000226}));
  EXPECT_EQ(f.catalogue.AudioDuration(0), 20000226);
}

// ---------------------------------------------------------------- no rate

struct NoRateCase {
  const char* name;
  Bytes header;
  bool video;
  std::vector<int64_t> granules;
};

class NoRate : public testing::TestWithParam<NoRateCase> {};

TEST_P(NoRate, GivesTimesOfZero) {
  const NoRateCase& k = GetParam();
  OggFileBuilder b;
  b.Page(9, 0, {k.header});
  for (int64_t g : k.granules) b.Page(9, g, {OgmDataPacket(400, true)});
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  EXPECT_EQ(f.PageTimes(9), std::vector<int64_t>(k.granules.size() + 1, 0));
  if (k.video) {
    EXPECT_EQ(f.catalogue.Duration(), 0);
    EXPECT_EQ(f.ogm.VideoStartOffset(), 0);
    EXPECT_EQ(f.catalogue.BitRate(), 0);
    EXPECT_GT(f.catalogue.VideoBytes(), 0u);
  } else {
    ASSERT_EQ(f.catalogue.AudioCount(), 1u);
    EXPECT_EQ(f.catalogue.AudioSampleRate(0), 0u);
    EXPECT_EQ(f.catalogue.AudioDuration(0), 0);
    EXPECT_EQ(f.catalogue.AudioBitRate(0), 0);
  }
}

OgmStreamHeader Header(OgmStreamHeader h, int64_t timeUnit, int64_t samplesPerUnit) {
  h.timeUnit = timeUnit;
  h.samplesPerUnit = samplesPerUnit;
  return h;
}

TheoraInfo NoFrameRate() {
  TheoraInfo t = Theora25(0);
  t.frn = 0;
  return t;
}

const std::vector<int64_t> kJumpyGranules = {25, 50, 10, 1000, 0};

INSTANTIATE_TEST_SUITE_P(
    Cases, NoRate,
    testing::Values(
        NoRateCase{"TheoraWithoutFrameRate", TheoraIdentPacket(NoFrameRate()), true, kJumpyGranules},
        NoRateCase{"OgmVideoTimeUnitZero", OgmHeaderPacket(Header(OgmVideo("XVID", 0, 8, 8), 0, 1)), true,
                   kJumpyGranules},
        NoRateCase{"OgmVideoNegativeRate", OgmHeaderPacket(Header(OgmVideo("XVID", 0, 8, 8), 400000, -1)), true,
                   kJumpyGranules},
        NoRateCase{"OgmAudioTimeUnitZero", OgmHeaderPacket(Header(OgmAudio("0055", 0, 2, 0), 0, 44100)), false,
                   {44100, 0, 88200}},
        NoRateCase{"OgmAudioNoSamplesPerUnit", OgmHeaderPacket(Header(OgmAudio("0055", 0, 2, 0), 10000000, 0)),
                   false, {44100, 0, 88200}}),
    CaseName<NoRateCase>);


// ---------------------------------------------------------------- lost pages

// A page missing from a stream leaves a gap in its packet sequence. The
// packets after the gap, on the page that follows it, are still indexed on
// that page and read back, none lost or moved to a later page.
TEST(PageIndex, PacketsAfterALostPageStayOnTheirPage) {
  constexpr uint32_t kSerial = 3;
  const Bytes a = OgmDataPacket(Filler(40, 1));
  const Bytes lost = OgmDataPacket(Filler(50, 2));
  const Bytes c = OgmDataPacket(Filler(60, 3));
  const Bytes d = OgmDataPacket(Filler(70, 4));
  OggFileBuilder b;
  b.Page(kSerial, 0, {Audio1kHz()});
  b.Page(kSerial, 1000, {a});
  const size_t lostAt = b.Page(kSerial, 2000, {lost});
  const size_t lastAt = b.Page(kSerial, 3000, {c, d});
  Bytes file = b.File();
  file.erase(file.begin() + static_cast<std::ptrdiff_t>(lostAt),
             file.begin() + static_cast<std::ptrdiff_t>(lastAt));

  ScannedFile f(file);
  ASSERT_TRUE(f.scanned);
  const auto pages = f.PagesOf(kSerial);
  ASSERT_EQ(pages.size(), 3u);
  ExpectPage(pages[2], 10000000, At(lostAt), 2);
  const auto packets = f.PacketsOf(kSerial);
  ASSERT_EQ(packets.size(), 4u);
  EXPECT_EQ(packets[2].size, static_cast<int32_t>(c.size()));
  EXPECT_EQ(packets[3].size, static_cast<int32_t>(d.size()));
  EXPECT_EQ(f.catalogue.AudioBytes(0), Audio1kHz().size() + a.size() + c.size() + d.size());

  // The byte stream holds every payload that is left, in order.
  f.ogm.SelectAudioTrack(0);
  Bytes stream;
  uint8_t piece[4096];
  while (const uint32_t n = f.ogm.ReadAudioBytes(piece, sizeof piece)) {
    stream.insert(stream.end(), piece, piece + n);
  }
  Bytes expected;
  for (const Bytes* p : {&a, &c, &d}) expected.insert(expected.end(), p->begin() + 1, p->end());
  EXPECT_EQ(stream.size(), expected.size());
  EXPECT_EQ(stream, expected);
}

}  // namespace
}  // namespace norvtest
