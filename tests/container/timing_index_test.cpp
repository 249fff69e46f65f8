// Page timing and the page and packet indexes: first-page entries, pages
// that complete no packet, the Theora granule split, video frames and audio
// samples counted packet by packet, where the file starts, text timing
// against the video, and rates of zero.
#include <gtest/gtest.h>

#include <optional>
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

// An OGM PCM header (format tag 1) at 1000 samples a second, mono, 16 bits:
// the samples are counted from the payload, two bytes a sample, so a
// payload of n bytes holds n / 2 whole samples of 10000 units each.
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
  // Frames 0 and 1 are on the first page: this one ends on frame 2.
  const size_t later = b.Page(7, 2, {OgmDataPacket(50, true)});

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
  // The two frames of the first page count: the second page starts with
  // frame 2, 2 / 25 s.
  ExpectPage(pages[1], 800000, At(later), 4);
  EXPECT_EQ(f.catalogue.VideoBytes(), header.size() + key.size() + delta.size() + comment.size() + 51u);
  EXPECT_EQ(f.catalogue.Duration(), 1200000);  // 3 frames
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
  // An audio page carries the first sample that starts on it. Payloads of
  // 100, 120, 599, 799, 30 and 31 bytes (two a sample) run to 220, 819,
  // 1618, 1648 and 1679 bytes: samples 110, 410 (409 ends on the page d
  // starts), 809 and 824 start the data pages, 839 samples in all.
  ExpectPage(pages[0], 0, At(p0), 0);
  ExpectPage(pages[1], 0, At(p1), 1);
  ExpectPage(pages[2], 1100000, At(pc), 3);
  ExpectPage(pages[3], 4100000, At(pd), 4);
  ExpectPage(pages[4], 8090000, At(pe), 5);
  ExpectPage(pages[5], 8240000, At(pg), 6);
  const auto packets = f.PacketsOf(kSerial);
  ASSERT_EQ(packets.size(), 7u);
  const std::vector<size_t> sizes = {57, a.size(), b2.size(), 600, 800, e.size(), g.size()};
  for (size_t i = 0; i < sizes.size(); ++i) ExpectPacket(packets[i], static_cast<int64_t>(i), sizes[i], i == 0 ? 1 : 0, false);
  EXPECT_EQ(f.catalogue.AudioDuration(0), 8390000);  // 839 samples
}

TEST(PageTiming, PageOnWhichNoPacketEndsCountsNoFrameOrSample) {
  constexpr uint32_t kAudio = 3;
  constexpr uint32_t kVideo = 6;
  OggFileBuilder b;
  b.Page(kVideo, 0, {TheoraIdentPacket(Theora25(0))});
  b.Page(kAudio, 0, {Audio1kHz()});
  // Pages that only start a packet, then the pages that complete it: one
  // frame of 265 bytes, and 264 payload bytes of audio (132 samples).
  b.Pieces(kAudio, 999, {Segment{Filler(255), false}});
  b.Pieces(kVideo, 24, {Segment{Filler(255), false}});
  b.Pieces(kAudio, 1999, {Segment{Filler(10), true}});
  b.Pieces(kVideo, 49, {Segment{Filler(10), true}});
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  // The starts come from the pages that complete the packets: granule 49
  // (shift 0, counted from 1) ends on frame 48, 1.92 s; the audio packet
  // starts at sample 1999. Granules 24 and 999 would give 0.92 and 0.999 s.
  const container::StreamClock* audio = f.ogm.ClockOf(kAudio);
  ASSERT_NE(audio, nullptr);
  ASSERT_TRUE(audio->StartKnown());
  EXPECT_DOUBLE_EQ(audio->StartSeconds(), 1.999);
  EXPECT_EQ(f.ogm.FileStartMs(), 1920);
  // The video starts the file; the audio begins 79 samples in.
  EXPECT_EQ(f.PageTimes(kVideo), (std::vector<int64_t>{0, 0}));
  EXPECT_EQ(f.catalogue.Duration(), 400000);  // one frame
  EXPECT_EQ(f.PageTimes(kAudio), (std::vector<int64_t>{790000, 790000}));
  EXPECT_EQ(f.catalogue.AudioDuration(0), 2110000);  // 79 + 132 samples
}

// Text pages are timed by their granules: a page on which no cue ends
// (its granule position should be -1) says nothing of the time.
TEST(PageTiming, TextPageOnWhichNoCueEndsSaysNothing) {
  constexpr uint32_t kText = 4;
  OggFileBuilder b;
  b.Page(kText, 0, {OgmHeaderPacket(OgmText())});
  // ogmmerge's leading packet at granule 0: the text starts at 0.
  b.Page(kText, 0, {OgmDataPacket(Bytes{' '})});
  b.Page(kText, 1000, {OgmDataPacket(Bytes{'a'})});
  b.Pieces(kText, 1999, {Segment{OgmDataPacket(Filler(254)), false}});  // 255 bytes, unfinished
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  EXPECT_EQ(f.ogm.FileStartMs(), 0);
  EXPECT_EQ(f.PageTimes(kText), (std::vector<int64_t>{0, 0, 1000}));
  EXPECT_EQ(f.catalogue.TextDuration(0), 1000);
}

// ---------------------------------------------------------------- Theora granules

// A Theora packet's keyframe mark is its own frame-type bit (0x40 clear:
// an intra frame), however the pages are cut; a page's granule position
// (keyframe << shift | frames since) puts its last frame, so frame numbers
// left out (a held picture, variable frame rate) move the frames after
// them on.
struct TheoraPage {
  int64_t granule;
  std::vector<uint8_t> firstBytes;  // one packet each
};

struct TheoraCase {
  const char* name;
  uint8_t shift;
  std::vector<TheoraPage> pages;
  std::vector<bool> keyframes;  // of the data packets
  std::vector<int64_t> pageTimes;
  int64_t duration;
};

class TheoraFrames : public testing::TestWithParam<TheoraCase> {};

TEST_P(TheoraFrames, KeyframeFromTheFrameTypeBitTimeFromTheGranule) {
  const TheoraCase& k = GetParam();
  OggFileBuilder b;
  b.Page(6, 0, {TheoraIdentPacket(Theora25(k.shift))});
  b.Page(6, 0, {testsupport::TheoraCommentPacket(), testsupport::TheoraSetupPacket()});
  for (const TheoraPage& page : k.pages) {
    std::vector<Bytes> packets;
    for (uint8_t first : page.firstBytes) {
      Bytes frame = Filler(50);
      frame[0] = first;
      packets.push_back(frame);
    }
    b.Page(6, page.granule, packets);
  }
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  const auto packets = f.PacketsOf(6);
  ASSERT_GE(packets.size(), 3u);
  std::vector<bool> marks;
  for (size_t i = 0; i < packets.size(); ++i) {
    // The header packets are no keyframes.
    if (i < 3) {
      EXPECT_FALSE(bool{packets[i].keyframe});
    } else {
      marks.push_back(bool{packets[i].keyframe});
    }
  }
  EXPECT_EQ(marks, k.keyframes);
  EXPECT_EQ(f.PageTimes(6), k.pageTimes);
  EXPECT_EQ(f.catalogue.Duration(), k.duration);
}

// Theora 3.2.1 numbers frames from 1: frame 0 is granule 1 << 6, and the
// keyframe at frame 7 is 8 << 6. Pages: the identification, the other two
// headers, then the data pages.
INSTANTIATE_TEST_SUITE_P(
    Cases, TheoraFrames,
    testing::Values(
        // GStreamer's oggmux puts four frames on a page: a keyframe can end
        // a page whose other frames are P-frames (delta 0), or open one
        // whose granule has a delta.
        TheoraCase{"KeyframeSharesAPageWithPFrames", 6,
                   {{(1 << 6) | 3, {0x00, 0x40, 0x40, 0x40}}, {8 << 6, {0x40, 0x40, 0x40, 0x00}}},
                   {true, false, false, false, false, false, false, true}, {0, 0, 0, 1600000}, 3200000},
        // A shift of 0: the granule is the frame number alone.
        TheoraCase{"ShiftZero", 0, {{2, {0x00, 0x40, 0x40}}, {5, {0x40, 0x00, 0x40}}},
                   {true, false, false, false, true, false}, {0, 0, 0, 1200000}, 2400000},
        // Frames 4 to 7 are left out (ffmpeg -fps_mode passthrough): frame
        // 3 is held, and the frames after the hold are at 8, 9 and 10.
        TheoraCase{"HoldMovesTheFramesAfterIt", 6,
                   {{(1 << 6) | 3, {0x00, 0x40, 0x40, 0x40}}, {(1 << 6) | 9, {0x40, 0x40}}, {(1 << 6) | 10, {0x40}}},
                   {true, false, false, false, false, false, false}, {0, 0, 0, 3200000, 4000000}, 4400000},
        // A granule far ahead that the next one takes back is damage: the
        // frames are counted on.
        TheoraCase{"DamagedGranuleFarAheadMovesNothing", 6,
                   {{(1 << 6) | 3, {0x00, 0x40, 0x40, 0x40}}, {1000 << 6, {0x40, 0x40}}, {(1 << 6) | 6, {0x40}}},
                   {true, false, false, false, false, false, false}, {0, 0, 0, 1600000, 2400000}, 2800000}),
    CaseName<TheoraCase>);

// ---------------------------------------------------------------- video frames and start

// A video page's time is the start of the first frame it completes, frames
// counted packet by packet from the stream's first one; the granule
// positions only say where that first frame lies.
struct FramesCase {
  const char* name;
  bool theora;
  std::vector<std::pair<int64_t, int>> pages;  // granule, packets on the page
  int64_t fileStartMs;
  std::vector<int64_t> pageTimes;
  int64_t duration;
};

class VideoFrames : public testing::TestWithParam<FramesCase> {};

TEST_P(VideoFrames, PagesAreTimedByTheirFirstFrame) {
  const FramesCase& k = GetParam();
  OggFileBuilder b;
  if (k.theora) {
    b.Page(4, 0, {TheoraIdentPacket(Theora25(6))});
    b.Page(4, 0, {testsupport::TheoraCommentPacket(), testsupport::TheoraSetupPacket()});
  } else {
    b.Page(4, 0, {OgmHeaderPacket(OgmVideo("XVID", 400000, 320, 240))});
  }
  for (const auto& [granule, count] : k.pages) {
    std::vector<Bytes> packets;
    for (int i = 0; i < count; ++i) packets.push_back(OgmDataPacket(20, i == 0));
    if (k.theora) {
      for (Bytes& p : packets) p[0] &= 0x7F;  // Theora data packets
    }
    b.Page(4, granule, packets);
  }
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  EXPECT_EQ(f.ogm.FileStartMs(), k.fileStartMs);
  EXPECT_EQ(f.PageTimes(4), k.pageTimes);
  EXPECT_EQ(f.catalogue.Duration(), k.duration);
}

constexpr int64_t kShift6 = int64_t{1} << 6;

INSTANTIATE_TEST_SUITE_P(
    Cases, VideoFrames,
    testing::Values(
        // ogmmerge ends its first data page on frame 3 (4 packets): the
        // granule is the number of the page's last frame, and the video
        // starts at 0.
        FramesCase{"OgmmergePagesOfFourFrames", false, {{3, 4}, {7, 4}, {11, 4}}, 0,
                   {0, 0, 1600000, 3200000}, 4800000},
        // One frame a page: every page one frame on.
        FramesCase{"OneFramePerPage", false, {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 0,
                   {0, 0, 400000, 800000, 1200000}, 1600000},
        // A cut file whose first frame is frame 750 (30 s): the file starts
        // there, so its first frame is at 0.
        FramesCase{"CutFileStartingAtFrame750", false, {{750, 1}, {751, 1}, {752, 1}}, 30000,
                   {0, 0, 400000, 800000}, 1200000},
        // Pages of any size are never a jump in time.
        FramesCase{"PagesOfOneAndThirtyFrames", false, {{0, 1}, {30, 30}, {31, 1}}, 0,
                   {0, 0, 400000, 12400000}, 12800000},
        // The granule positions restart (a joined file): the frames go on.
        FramesCase{"GranulesRestart", false, {{3, 4}, {7, 4}, {3, 4}}, 0,
                   {0, 0, 1600000, 3200000}, 4800000},
        // A jump far ahead (frame 25 to frame 150, beyond five times) is no
        // gap either, nor are two pages ending on the same frame number:
        // frames are counted, not read from the granules.
        FramesCase{"GranulesJumpFarAhead", false, {{0, 1}, {25, 1}, {150, 1}, {151, 1}}, 0,
                   {0, 0, 400000, 800000, 1200000}, 1600000},
        FramesCase{"EqualGranules", false, {{3, 4}, {3, 4}, {7, 4}}, 0,
                   {0, 0, 1600000, 3200000}, 4800000},
        // Theora from 3.2.1 counts a frame's granule from 1: frame 0 has
        // granule 1 << 6, and the page after it ends on frame 25.
        FramesCase{"TheoraCountsFromOne", true, {{kShift6, 1}, {kShift6 + 25, 25}}, 0,
                   {0, 0, 0, 400000}, 10400000},
        // A Theora cut file: frame 750 is its first.
        FramesCase{"TheoraCutFile", true, {{750 * kShift6 + 1, 1}, {750 * kShift6 + 2, 1}}, 30000,
                   {0, 0, 0, 400000}, 800000}),
    CaseName<FramesCase>);

// An OGM video packet lasts the frames its length field says (1, 2 or 4
// bytes), however many: ogmmerge writes a run of an AVI's empty chunks
// there, in 4 bytes when the run needs them.
struct HoldCase {
  const char* name;
  int lengthBytes;
  uint64_t frames;
  int64_t duration;  // of the held packet and one frame after it
};

class OgmHolds : public testing::TestWithParam<HoldCase> {};

TEST_P(OgmHolds, PacketLastsItsLengthField) {
  const HoldCase& k = GetParam();
  OggFileBuilder b;
  b.Page(4, 0, {OgmHeaderPacket(OgmVideo("XVID", 400000, 320, 240))});
  b.Page(4, 0, {OgmDataPacket(Filler(20), true, k.lengthBytes, k.frames)});
  b.Page(4, static_cast<int64_t>(k.frames), {OgmDataPacket(20, false)});
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  EXPECT_EQ(f.catalogue.Duration(), k.duration);
  // Its packet is a data packet whatever the size of its length field.
  const auto packets = f.PacketsOf(4);
  ASSERT_EQ(packets.size(), 3u);
  EXPECT_TRUE(bool{packets[1].keyframe});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OgmHolds,
    testing::Values(HoldCase{"OneByte", 1, 3, 4 * 400000}, HoldCase{"TwoBytes", 2, 300, 301 * 400000},
                    HoldCase{"FourBytes", 4, 70000, int64_t{70001} * 400000},
                    HoldCase{"FourBytesLongerThan65536", 4, 200000, int64_t{200001} * 400000}),
    CaseName<HoldCase>);

// ---------------------------------------------------------------- where the file starts

// A file starts where its earliest video, audio or text stream starts. The
// video and audio streams are placed against that start (one that starts
// later begins that much in; none is moved earlier); text times lose the
// file's start.
//
// Video: XVID at 25 fps, two pages of four frames ending on frames first + 3
// and first + 7. Audio: PCM at 1000 Hz, two pages of one 1000-sample packet
// at granules first and first + 1000. Text: two subtitles at first and
// first + 1000 ms.
struct PlacementCase {
  const char* name;
  std::optional<int64_t> videoFirstFrame;
  std::optional<int64_t> audioFirstSample;
  std::optional<int64_t> textFirstMs;
  int64_t fileStartMs;
  std::vector<int64_t> videoTimes;  // header page included
  int64_t videoDuration;
  std::vector<int64_t> audioTimes;
  int64_t audioDuration;
  int64_t audioLeadSamples;
  std::vector<int64_t> textTimes;
  int64_t textDuration;
};

class FileStart : public testing::TestWithParam<PlacementCase> {};

TEST_P(FileStart, IsTheEarliestStreamStart) {
  const PlacementCase& k = GetParam();
  constexpr uint32_t kVideo = 1;
  constexpr uint32_t kAudio = 2;
  constexpr uint32_t kText = 3;
  OggFileBuilder b;
  if (k.videoFirstFrame) b.Page(kVideo, 0, {OgmHeaderPacket(OgmVideo("XVID", 400000, 320, 240))});
  if (k.audioFirstSample) b.Page(kAudio, 0, {Audio1kHz()});
  if (k.textFirstMs) b.Page(kText, 0, {OgmHeaderPacket(OgmText())});
  const std::vector<Bytes> fourFrames(4, OgmDataPacket(30, true));
  const Bytes second = OgmDataPacket(Filler(2000));  // 1000 samples
  for (int64_t page = 0; page < 2; ++page) {
    if (k.videoFirstFrame) b.Page(kVideo, *k.videoFirstFrame + 4 * page + 3, fourFrames);
    if (k.audioFirstSample) b.Page(kAudio, *k.audioFirstSample + 1000 * page, {second});
    if (k.textFirstMs) b.Page(kText, *k.textFirstMs + 1000 * page, {OgmDataPacket(Bytes{'t'})});
  }
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  EXPECT_EQ(f.ogm.FileStartMs(), k.fileStartMs);
  EXPECT_EQ(f.PageTimes(kVideo), k.videoTimes);
  if (k.videoFirstFrame) {
    EXPECT_EQ(f.catalogue.Duration(), k.videoDuration);
    // A seek to 0 (before a late video's first entry) finds the first
    // frame, stamped where its page is.
    ASSERT_TRUE(f.ogm.SeekVideoTo(0));
    const uint8_t* data = nullptr;
    bool keyframe = false;
    bool got = false;
    f.ogm.ReadVideoPacket(&data, &keyframe, &got);
    ASSERT_TRUE(got);
    EXPECT_EQ(f.ogm.GetVideoPreviousTime(), k.videoTimes.at(1));
    EXPECT_EQ(f.ogm.GetVideoTime(), k.videoTimes.at(1) + 400000);
  }
  EXPECT_EQ(f.PageTimes(kAudio), k.audioTimes);
  if (k.audioFirstSample) {
    EXPECT_EQ(f.catalogue.AudioDuration(0), k.audioDuration);
    ASSERT_TRUE(f.ogm.SelectAudioTrack(0));
    EXPECT_EQ(f.ogm.AudioLeadSamples(), k.audioLeadSamples);
  }
  EXPECT_EQ(f.PageTimes(kText), k.textTimes);
  if (k.textFirstMs) {
    EXPECT_EQ(f.catalogue.TextDuration(0), k.textDuration);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileStart,
    testing::Values(
        // Frame 750 is 30 s; the first subtitle at 29 s starts the file, so
        // the video starts 25 frames (1 s) in, header page included, and
        // runs for 25 + 8 frames.
        PlacementCase{"SubtitleBeforeTheVideoMovesIt", 750, std::nullopt, 29000, 29000,
                      {10000000, 10000000, 11600000}, 13200000, {}, 0, 0, {0, 0, 1000}, 1000},
        PlacementCase{"AudioBeforeTheVideoMovesIt", 75, 2000, std::nullopt, 2000,
                      {10000000, 10000000, 11600000}, 13200000, {0, 0, 10000000}, 20000000, 0, {}, 0},
        // Audio at 3 s, 2 s after the file's start: 2000 samples lead in, so
        // its pages and its end are 2 s later.
        PlacementCase{"LaterAudioBeginsAfterTheFileStart", 25, 3000, std::nullopt, 1000,
                      {0, 0, 1600000}, 3200000, {20000000, 20000000, 30000000}, 40000000, 2000, {}, 0},
        PlacementCase{"LaterSubtitlesKeepTheirDistance", 25, std::nullopt, 5000, 1000,
                      {0, 0, 1600000}, 3200000, {}, 0, 0, {0, 4000, 5000}, 5000},
        // Granule 1 on a page of four frames: the video claims to start two
        // frames before 0. That moves nothing, and the video is not moved
        // earlier either.
        PlacementCase{"StartBeforeZeroMovesNothing", -2, std::nullopt, 3000, 0,
                      {0, 0, 1600000}, 3200000, {}, 0, 0, {0, 3000, 4000}, 4000},
        // Video at 10 s, audio at 9 s, text at 9.5 s.
        PlacementCase{"AllStreamsLate", 250, 9000, 9500, 9000, {10000000, 10000000, 11600000}, 13200000,
                      {0, 0, 10000000}, 20000000, 0, {0, 500, 1500}, 1500}),
    CaseName<PlacementCase>);

// ---------------------------------------------------------------- audio samples

// OGM audio pages: the first holds the header. D is an MP3 packet, Pn a PCM
// packet of n payload bytes (n / 2 samples at 1000 Hz, 10000 units each).
struct AudioPage {
  int64_t granule;
  std::vector<Bytes> packets;
};

struct AudioClockCase {
  const char* name;
  std::vector<AudioPage> pages;
  std::vector<int64_t> pageTimes;
  int64_t duration;
  bool startKnown;
  double startSeconds;
};

class AudioClock : public testing::TestWithParam<AudioClockCase> {};

TEST_P(AudioClock, CountsSamplesPacketByPacket) {
  const AudioClockCase& k = GetParam();
  constexpr uint32_t kAudio = 5;
  OggFileBuilder b;
  for (const AudioPage& p : k.pages) b.Page(kAudio, p.granule, p.packets);
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  EXPECT_EQ(f.PageTimes(kAudio), k.pageTimes);
  EXPECT_EQ(f.catalogue.AudioDuration(0), k.duration);
  const container::StreamClock* clock = f.ogm.ClockOf(kAudio);
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(clock->StartKnown(), k.startKnown);
  if (k.startKnown) {
    EXPECT_DOUBLE_EQ(clock->StartSeconds(), k.startSeconds);
  }
}

Bytes Pcm(size_t payload) { return OgmDataPacket(Filler(payload)); }
Bytes Mp3Header() { return OgmHeaderPacket(OgmAudio("0055", 1000, 1, 2000)); }
Bytes Mp3() { return OgmDataPacket(50); }
// An MPEG audio frame: its header's second and third bytes, then filler up
// to the length the header gives.
Bytes MpegFrame(uint8_t b1, uint8_t b2, size_t length) {
  Bytes f = Filler(length, 0x11);
  f[0] = 0xFF;
  f[1] = b1;
  f[2] = b2;
  f[3] = 0xC4;
  return f;
}
// MPEG-2 layer III at 22050 Hz, 48 kbit/s: 576 samples, 156 bytes; the
// length field says 1152, as ogmmerge writes it.
Bytes Lsf() { return OgmDataPacket(MpegFrame(0xF3, 0x60, 156), true, 2, 1152); }
// MPEG-1 layer II at 48 kHz, 128 kbit/s: 1152 samples, 384 bytes, no length field.
Bytes Layer2() { return OgmDataPacket(MpegFrame(0xFD, 0x84, 384), true); }

INSTANTIATE_TEST_SUITE_P(
    Cases, AudioClock,
    testing::Values(
        // 1000 + 500 samples, then 500 and an odd byte that the next
        // packet's first byte makes a sample: the last page starts with
        // sample 2001, and 4201 bytes are 2100 samples. The granules run
        // backwards (a joined file) and jump far ahead: the count goes on.
        // The first page's granule is its last packet's first sample: 1500
        // - 1000 = 500 is the stream's start.
        AudioClockCase{"PcmCountsItsPayloadBytes",
                       {{0, {Audio1kHz()}}, {1500, {Pcm(2000), Pcm(1000)}}, {1000, {Pcm(1001)}},
                        {900000, {Pcm(200)}}},
                       {0, 0, 15000000, 20010000}, 21000000, true, 0.5},
        // Granule steps of 100 for one packet, 200 for two and 100 again
        // outvote the jump of 7700: 100 samples a packet, six packets.
        AudioClockCase{"Mp3SamplesFromTheGranuleSteps",
                       {{0, {Mp3Header()}}, {1000, {Mp3()}}, {1100, {Mp3()}}, {1300, {Mp3(), Mp3()}},
                        {9000, {Mp3()}}, {9100, {Mp3()}}},
                       {0, 0, 1000000, 2000000, 4000000, 5000000}, 6000000, true, 1.0},
        // One page: its last packet starts at 300, after three packets of
        // 100 samples.
        AudioClockCase{"Mp3OnOnePage", {{0, {Mp3Header()}}, {300, {Mp3(), Mp3(), Mp3(), Mp3()}}}, {0, 0},
                       4000000, true, 0.0},
        // No step forward and no page of several packets: the pages take the
        // largest granule seen before them, the duration the largest one.
        AudioClockCase{"Mp3WithoutAStepFollowsItsGranules", {{0, {Mp3Header()}}, {500, {Mp3()}}, {300, {Mp3()}}},
                       {0, 0, 5000000}, 5000000, false, 0.0},
        // MPEG audio frames say what they hold: 576 samples each, whatever
        // the length fields and the granules counted from them (1152 a
        // frame) say. The second page starts after 1152 samples.
        AudioClockCase{"Mpeg2Layer3FramesHold576",
                       {{0, {OgmHeaderPacket(OgmAudio("0055", 22050, 2, 6000))}}, {1152, {Lsf(), Lsf()}},
                        {3456, {Lsf(), Lsf()}}},
                       {0, 0, 522448}, 1044897, true, 0.0},
        AudioClockCase{"Mpeg1Layer2FramesHold1152",
                       {{0, {OgmHeaderPacket(OgmAudio("0050", 48000, 2, 16000))}}, {1152, {Layer2(), Layer2()}},
                        {2304, {Layer2()}}},
                       {0, 0, 480000}, 720000, true, 0.0},
        // A packet with no payload ends the stream (ogmsplit writes one on
        // its last page, at the granule of the page before): it holds no
        // samples, neither where the granule steps tell them nor where the
        // frames do.
        AudioClockCase{"Mp3EmptyLastPacketHoldsNoSamples",
                       {{0, {Mp3Header()}}, {1000, {Mp3()}}, {1100, {Mp3()}}, {1100, {OgmDataPacket(0)}}},
                       {0, 0, 1000000, 2000000}, 2000000, true, 1.0},
        AudioClockCase{"Layer2EmptyLastPacketHoldsNoSamples",
                       {{0, {OgmHeaderPacket(OgmAudio("0050", 48000, 2, 16000))}}, {1152, {Layer2(), Layer2()}},
                        {1152, {OgmDataPacket(0)}}},
                       {0, 0, 480000}, 480000, true, 0.0},
        // A track of one packet lasts what its length field says (an AC-3
        // frame: 1536 samples).
        AudioClockCase{"OnePacketLastsItsLengthField",
                       {{0, {OgmHeaderPacket(OgmAudio("2000", 48000, 2, 16000))}},
                        {0, {OgmDataPacket(Filler(100), true, 2, 1536)}}},
                       {0, 0}, 320000, true, 0.0}),
    CaseName<AudioClockCase>);

// A Vorbis packet holds a quarter of its block and a quarter of the block
// before it; the first holds nothing. A page's time is the first sample a
// decoder restarted on it hands out: its first packet's samples included.
TEST(PageTiming, VorbisCountsBlockOverlapsAcrossARestart) {
  const testsupport::VorbisHeaders h = testsupport::MakeVorbisHeaders(2, 44100);
  ASSERT_EQ(VorbisBlockSize(h, 0x00), 256);
  ASSERT_EQ(VorbisBlockSize(h, 0x02), 2048);
  const Bytes shortBlock = VorbisAudioPacket(0x00, 60);
  const Bytes longBlock = VorbisAudioPacket(0x02, 120);
  OggFileBuilder b;
  b.Page(5, 0, {h.identification});
  b.Page(5, 0, {h.comment, h.setup});
  // 0 + 576 + 1024 samples; the granule, the sample after them, is one
  // second (44100) later: the stream was cut out of a longer one.
  b.Page(5, 44100 + 1600, {shortBlock, longBlock, longBlock});
  // The granule positions restart (a chained file): 576, then 128 more.
  b.Page(5, 0, {shortBlock});
  b.Page(5, 128, {shortBlock});
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  // 1600 + 576 = 2176 samples: 493424.04 units; 2304: 522448.98.
  EXPECT_EQ(f.PageTimes(5), (std::vector<int64_t>{0, 0, 0, 493424, 522448}));
  EXPECT_EQ(f.catalogue.AudioDuration(0), 522448);
  const container::StreamClock* clock = f.ogm.ClockOf(5);
  ASSERT_NE(clock, nullptr);
  ASSERT_TRUE(clock->StartKnown());
  EXPECT_DOUBLE_EQ(clock->StartSeconds(), 1.0);
  // The audio alone starts the file: its first sample is at 0.
  EXPECT_EQ(f.ogm.FileStartMs(), 1000);
}

// ---------------------------------------------------------------- text timing

struct Step {
  bool text;
  int64_t granule;
  int frames = 1;  // video data packets on the page
};

struct TextCase {
  const char* name;
  uint8_t videoShift;
  std::vector<Step> steps;
  int64_t zeroMark;
  int64_t timeOffset;
  std::vector<int64_t> textPageTimes;  // first page included
  int64_t textDuration;
  int64_t fileStartMs;
};

class TextTiming : public testing::TestWithParam<TextCase> {};

TEST_P(TextTiming, EachPageAtItsGranuleAndARestartContinues) {
  const TextCase& k = GetParam();
  constexpr uint32_t kVideo = 1;
  constexpr uint32_t kText = 2;
  OggFileBuilder b;
  b.Page(kVideo, 0, {TheoraIdentPacket(Theora25(k.videoShift))});
  b.Page(kText, 0, {OgmHeaderPacket(OgmText())});
  for (const Step& s : k.steps) {
    if (s.text) {
      b.Page(kText, s.granule, {OgmDataPacket(8)});
    } else {
      b.Page(kVideo, s.granule, std::vector<Bytes>(static_cast<size_t>(s.frames), Filler(16)));
    }
  }
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  EXPECT_EQ(f.ogm.TextZeroMark(), k.zeroMark);
  EXPECT_EQ(f.ogm.TextTimeOffset(), k.timeOffset);
  EXPECT_EQ(f.PageTimes(kText), k.textPageTimes);
  EXPECT_EQ(f.catalogue.TextDuration(0), k.textDuration);
  EXPECT_EQ(f.ogm.FileStartMs(), k.fileStartMs);
}

// The video runs at 25 fps, shift 0 unless told: a page of n frames ending
// on granule n is frames 0 to n - 1, so the video starts at 0, and the
// text follows the frames counted so far.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextTiming,
    testing::Values(
        // ogmmerge's granule-0 packet leads the text stream: the video has
        // moved to 50 frames (2000 ms) when it comes, but it restarts
        // nothing.
        TextCase{"LeadingZeroPacketRestartsNothing", 0,
                 {{false, 50, 50}, {true, 0}, {true, 500}, {false, 75, 25}, {true, 800}},
                 0, 0, {0, 0, 500, 800}, 800, 0},
        // Granule 0 after a positive one starts the text again (a joined
        // file): the part after it starts where the video has come to,
        // 2000 ms, so its cues at 300 and 800 ms are at 2300 and 2800. The
        // restart page's packet is the part's own granule-0 packet: it is
        // at 2000 too (and so ends the cue before it there, not at 500).
        TextCase{"ZeroAfterAPositiveGranuleRestarts", 0,
                 {{true, 0}, {true, 500}, {false, 50, 50}, {true, 0}, {true, 300}, {false, 75, 25}, {true, 800}},
                 2000, 2000, {0, 0, 500, 2000, 2300, 2800}, 2800, 0},
        // A granule below the last one starts the text again too, at the
        // video time reached (3000 ms): 3000 - 200 is added to the granules.
        TextCase{"GranuleGoingBackRestartsAtTheVideo", 0,
                 {{true, 0}, {true, 1500}, {false, 75, 75}, {true, 200}, {true, 900}},
                 0, 2800, {0, 0, 1500, 3000, 3700}, 3700, 0},
        // A cue ten and more times later than the one before is at its own
        // time, as is the first cue after a long pause in a long file.
        TextCase{"CueFarAfterTheLastIsAtItsOwnGranule", 0,
                 {{true, 0}, {true, 1500}, {true, 12000}, {true, 79000}, {true, 85000}, {true, 900000}},
                 0, 0, {0, 0, 1500, 12000, 79000, 85000, 900000}, 900000, 0},
        // A text page carries the time reached with it.
        TextCase{"ZeroPagesOnlyWhileVideoAtZero", 0,
                 {{true, 0}, {true, 1500}, {false, 50}, {true, 2500}},
                 0, 0, {0, 0, 1500, 2500}, 2500, 0},
        TextCase{"NegativeGranuleChangesNothing", 0,
                 {{false, 1}, {true, 1000}, {true, -1}, {true, 2000}},
                 0, 0, {0, 1000, 1000, 2000}, 2000, 0},
        // Without video frames the first subtitle, at 1000 ms, starts the
        // file: the text times lose 1000.
        TextCase{"FirstSubtitleStartsTheFile", 0, {{true, 1000}, {true, 2000}}, 0, 0, {0, 0, 1000}, 1000, 1000},
        // Text granules are milliseconds whatever the video: a Theora
        // video's granule shift does not split them.
        TextCase{"NotSplitWithTheVideoShift", 6, {{false, 1 << 6}, {true, 1000}}, 0, 0, {0, 1000}, 1000, 0}),
    CaseName<TextCase>);

// A text track lasts to the end of its last cue: the last cue's start
// and what its length field says. Text pages alone (no video), a cue a
// page unless told; each page is {granule, {length field of each cue}},
// -1 for a cue without one.
struct CueEndCase {
  const char* name;
  std::vector<std::pair<int64_t, std::vector<int64_t>>> pages;
  int64_t textDuration;
};

class TextDuration : public testing::TestWithParam<CueEndCase> {};

TEST_P(TextDuration, IsTheEndOfTheLastCue) {
  const CueEndCase& k = GetParam();
  constexpr uint32_t kText = 2;
  OggFileBuilder b;
  b.Page(kText, 0, {OgmHeaderPacket(OgmText())});
  for (const auto& [granule, lengths] : k.pages) {
    std::vector<Bytes> cues;
    for (const int64_t length : lengths) {
      cues.push_back(length < 0 ? OgmDataPacket(Filler(6)) : OgmDataPacket(Filler(6), false, 2, length));
    }
    b.Page(kText, granule, cues);
  }
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  EXPECT_EQ(f.catalogue.TextDuration(0), k.textDuration);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextDuration,
    testing::Values(
        // ogmmerge's granule-0 cue leads; the file starts at 0 with it.
        CueEndCase{"LastCueLastsItsLengthField", {{0, {1}}, {1500, {500}}, {85000, {1000}}}, 86000},
        // A long cue before is cut where the next one starts.
        CueEndCase{"EarlierLongerCueDoesNotCount", {{0, {1}}, {1000, {70000}}, {4000, {200}}}, 4200},
        // Two cues on the last page: the page's granule is the second's start.
        CueEndCase{"LastOfTwoOnOnePage", {{0, {1}}, {2000, {300, 500}}}, 2500},
        CueEndCase{"CueWithoutALengthEndsAtItsStart", {{0, {1}}, {1000, {400}}, {3000, {-1}}}, 3000},
        // The first cue at 1000 ms starts the file: the end moves with it.
        CueEndCase{"FileStartTakenOff", {{1000, {500}}, {2000, {700}}}, 1700}),
    CaseName<CueEndCase>);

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
    EXPECT_EQ(f.ogm.FileStartMs(), 0);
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
  // Each page's granule position is the first sample of its last packet.
  b.Page(kSerial, 0, {a});
  const size_t lostAt = b.Page(kSerial, 20, {lost});
  const size_t lastAt = b.Page(kSerial, 75, {c, d});
  Bytes file = b.File();
  file.erase(file.begin() + static_cast<std::ptrdiff_t>(lostAt),
             file.begin() + static_cast<std::ptrdiff_t>(lastAt));

  ScannedFile f(file);
  ASSERT_TRUE(f.scanned);
  const auto pages = f.PagesOf(kSerial);
  ASSERT_EQ(pages.size(), 3u);
  // a's 40 payload bytes are 20 samples; the lost packet's 25 are a gap
  // in the time line, so c starts at its own sample, 45.
  ExpectPage(pages[2], 450000, At(lostAt), 2);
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


// PCM at 1000 Hz, mono 16 bits, one packet a page, each page's granule
// position the first sample of its packet: pages of 100, 100, 100, 100, 100
// samples, the third lost. Where the granule positions after the gap put
// the fourth page says whether the gap is believed.
struct PcmGapCase {
  const char* name;
  int64_t fourthMoved;  // added to the fourth page's granule position
  int64_t laterMoved;   // added to the granule positions of the pages after it
  int64_t fourthStart;  // the fourth page's first sample, as the reader puts it
};

class PcmGap : public testing::TestWithParam<PcmGapCase> {};

TEST_P(PcmGap, BelievedWhereThePagesAfterItBearItOutAndAPageCouldHoldIt) {
  const PcmGapCase& k = GetParam();
  constexpr uint32_t kSerial = 3;
  OggFileBuilder b;
  b.Page(kSerial, 0, {Audio1kHz()});
  size_t lostAt = 0;
  size_t nextAt = 0;
  for (int p = 0; p < 5; ++p) {
    int64_t granule = 100 * p;
    if (p == 3) granule += k.fourthMoved;
    if (p > 3) granule += k.laterMoved;
    const size_t at = b.Page(kSerial, granule, {OgmDataPacket(Filler(200, static_cast<uint8_t>(p)))});
    if (p == 2) lostAt = at;
    if (p == 3) nextAt = at;
  }
  Bytes file = b.File();
  file.erase(file.begin() + static_cast<std::ptrdiff_t>(lostAt), file.begin() + static_cast<std::ptrdiff_t>(nextAt));
  ScannedFile f(file);
  ASSERT_TRUE(f.scanned);
  const std::vector<int64_t> times = f.PageTimes(kSerial);
  ASSERT_EQ(times.size(), 5u);  // the header's, then four data pages
  EXPECT_EQ(times[3], k.fourthStart * 10000);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PcmGap,
    testing::Values(
        // The lost page's 100 samples: a gap the next page bears out.
        PcmGapCase{"BorneOut", 0, 0, 300},
        // A gap the pages after it bear out, as long as one page of PCM
        // can hold (255 x 255 bytes: 32512 samples).
        PcmGapCase{"AsLongAsAPageHolds", 32412, 32412, 32712},
        // Longer than a page could hold, even borne out: no gap.
        PcmGapCase{"LongerThanAPageHolds", 40000, 40000, 200},
        // A damaged granule position after the gap, which the next page
        // contradicts, makes no gap.
        PcmGapCase{"DamagedAfterTheGap", 5000, 0, 200}),
    CaseName<PcmGapCase>);

}  // namespace
}  // namespace norvtest
