// Reading a stream back from its indexes: which packets come out, their
// payloads, keyframe marks and times, the stream's last indexed page, the
// OGM length bytes, the page search and both kinds of seek.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "container/stream_reader.h"
#include "tests/container/scan_helpers.h"

namespace norvtest {
namespace {

using norvtest::PrintTo;

using testsupport::Filler;
using testsupport::OggFileBuilder;
using testsupport::OgmAudio;
using testsupport::OgmDataPacket;
using testsupport::OgmHeaderPacket;
using testsupport::OgmText;
using testsupport::OgmVideo;
using testsupport::Segment;

constexpr uint32_t kVideo = 7;
constexpr uint32_t kAudio = 3;
constexpr uint32_t kText = 5;

// One frame at 4 frames per second, in 100-ns units. A power-of-two rate
// keeps every frame time exact in the conversions.
constexpr int64_t kFrame = 2500000;
// One second in 100-ns units; the audio streams below are PCM at 1000
// samples a second, mono, 16 bits: 2000 payload bytes are one second.
constexpr int64_t kSecond = 10000000;

Bytes Slice(const Bytes& b, size_t from, size_t to) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
}

Bytes Tail(const Bytes& b, size_t from) { return Slice(b, from, b.size()); }

Bytes Audio1kHz() { return OgmHeaderPacket(OgmAudio("0001", 1000, 1, 2000)); }

// What one ReadVideoPacket / ReadTextPacket call gave.
struct Delivered {
  Bytes payload;
  bool keyframe;
  int64_t time;
  int64_t previousTime;
};

std::vector<Delivered> ReadAllVideo(container::COgm& ogm) {
  std::vector<Delivered> out;
  for (;;) {
    const uint8_t* data = nullptr;
    bool keyframe = false;
    bool got = false;
    const int32_t n = ogm.ReadVideoPacket(&data, &keyframe, &got);
    if (!got) break;
    Bytes payload = n > 0 ? Bytes(data, data + n) : Bytes{};
    out.push_back(Delivered{payload, keyframe, ogm.GetVideoTime(), ogm.GetVideoPreviousTime()});
  }
  return out;
}

// ---------------------------------------------------------------- OGM video fixture

// An OGM video at 4 frames a second cut out of a longer one: a page's
// granule is the number of its last frame, so A is frame 101 and the file
// starts there (101 / 4 s); A is at 0. Pages and the index entries they
// make, each timed by the frames completed before it:
//
//   page  packets                 granule  entry  time
//   P0    header                  0        0      0
//   P1    comment                 100      1      0
//   P2    A                       101      2      0
//   P3    B, C                    103      3      1 frame
//   P4    first 255 bytes of D    -1       -      (completes nothing)
//   P5    rest of D, E            105      4      3 frames
//   P6    F                       106      5      5 frames
//   P7    G, H                    108      6      6 frames
//
// Packet entries: 0 header, 1 comment, 2 A, 3 B, 4 C, 5 D, 6 E, 7 F, 8 G, 9 H.
// Frame j of A to H (A is 0) is stamped from j to j + 1 frames.
struct VideoFixture {
  Bytes file;
  std::vector<Bytes> payloads;  // A to H
  std::vector<bool> keyframes;  // A to H
};

VideoFixture MakeVideo(bool withKeyframes, uint8_t commentFirstByte = 0x03) {
  VideoFixture v;
  v.keyframes = withKeyframes ? std::vector<bool>{true, true, false, false, true, false, true, false}
                              : std::vector<bool>(8, false);
  // Payload sizes and length-field sizes of A to H.
  const size_t sizes[8] = {20, 30, 25, 400, 10, 15, 12, 18};
  const int lengths[8] = {0, 1, 2, 3, 0, 1, 2, 0};
  std::vector<Bytes> packets;
  for (size_t i = 0; i < 8; ++i) {
    v.payloads.push_back(Filler(sizes[i], static_cast<uint8_t>(10 * (i + 1))));
    packets.push_back(OgmDataPacket(v.payloads[i], v.keyframes[i], lengths[i], 1));
  }
  Bytes comment = testsupport::OgmCommentPacket();
  comment[0] = commentFirstByte;
  const Bytes& d = packets[3];

  OggFileBuilder b;
  b.Page(kVideo, 0, {OgmHeaderPacket(OgmVideo("XVID", kFrame, 320, 240))});
  b.Page(kVideo, 100, {comment});
  b.Page(kVideo, 101, {packets[0]});
  b.Page(kVideo, 103, {packets[1], packets[2]});
  b.Pieces(kVideo, -1, {Segment{Slice(d, 0, 255), false}});
  b.Pieces(kVideo, 105, {Segment{Tail(d, 255), true}, Segment{packets[4], true}});
  b.Page(kVideo, 106, {packets[5]});
  b.Page(kVideo, 108, {packets[6], packets[7]});
  v.file = b.File();
  return v;
}

const std::vector<int64_t> kVideoPageTimes = {0, 0, 0, kFrame, 3 * kFrame, 5 * kFrame, 6 * kFrame};

TEST(VideoReader, DeliversDataPacketsOnlyWithTheirMarksAndTimes) {
  // A comment packet with bit 3 set is still not a data packet.
  const VideoFixture v = MakeVideo(true, 0x0B);
  ScannedFile f(v.file);
  ASSERT_TRUE(f.scanned);
  ASSERT_EQ(f.PageTimes(kVideo), kVideoPageTimes);
  EXPECT_EQ(f.ogm.FileStartMs(), 25250);
  EXPECT_EQ(f.catalogue.Duration(), 8 * kFrame);

  const auto delivered = ReadAllVideo(f.ogm);
  ASSERT_EQ(delivered.size(), 8u);
  // Each frame is stamped with its own start and end, whatever page it
  // came on.
  for (size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE("packet " + std::string(1, static_cast<char>('A' + i)));
    EXPECT_EQ(delivered[i].payload, v.payloads[i]);
    EXPECT_EQ(delivered[i].keyframe, v.keyframes[i]);
    EXPECT_EQ(delivered[i].previousTime, static_cast<int64_t>(i) * kFrame);
    EXPECT_EQ(delivered[i].time, static_cast<int64_t>(i + 1) * kFrame);
  }
  // Nothing more, however often it is asked.
  bool got = true;
  const uint8_t* data = nullptr;
  bool keyframe = false;
  EXPECT_EQ(f.ogm.ReadVideoPacket(&data, &keyframe, &got), 0);
  EXPECT_FALSE(got);
}

TEST(VideoReader, LastIndexedPageIsDeliveredLikeAnyOther) {
  const VideoFixture v = MakeVideo(true);
  {
    ScannedFile f(v.file);
    ASSERT_TRUE(f.scanned);
    container::CStreamReader* r = f.ogm.FindReader(kVideo);
    ASSERT_NE(r, nullptr);
    // Opening took P0. No packet is taken here, so each of P1 to P7 finds
    // one waiting (P4 too), and each is reported, P7 included; then the
    // file ends.
    for (int i = 1; i <= 7; ++i) EXPECT_EQ(r->NextPage(), 1) << "P" << i;
    EXPECT_EQ(r->NextPage(), 0);
    EXPECT_EQ(r->PageCursor(), 6);  // the last entry
  }
  ScannedFile f(v.file);
  ASSERT_TRUE(f.scanned);
  container::CStreamReader* r = f.ogm.FindReader(kVideo);
  ASSERT_NE(r, nullptr);
  const uint8_t* data = nullptr;
  bool keyframe = false;
  bool got = false;
  for (size_t i = 0; i < 6; ++i) {  // A to F
    r->ReadPacket(&data, &keyframe, &got);
    ASSERT_TRUE(got) << i;
  }
  // G and H, the packets of P7, come on the very next calls.
  for (size_t i = 6; i < 8; ++i) {
    const int32_t n = r->ReadPacket(&data, &keyframe, &got);
    ASSERT_TRUE(got) << i;
    ASSERT_EQ(n, static_cast<int32_t>(v.payloads[i].size()));
    EXPECT_EQ(Bytes(data, data + n), v.payloads[i]);
  }
  EXPECT_EQ(r->ReadPacket(&data, &keyframe, &got), 0);
  EXPECT_FALSE(got);
  EXPECT_EQ(r->ReadPacket(&data, &keyframe, &got), 0);
  EXPECT_FALSE(got);
}

// ---------------------------------------------------------------- OGM length bytes

struct LengthCase {
  const char* name;
  int lengthBytes;      // as coded in the first byte
  size_t payloadSize;
  size_t cutTo;         // 0: keep the packet whole
  bool delivered;       // false: passed over like a header packet
  int32_t result;
};

class LengthBytes : public testing::TestWithParam<LengthCase> {};

TEST_P(LengthBytes, PayloadStartsAfterTheLengthField) {
  const LengthCase& k = GetParam();
  const Bytes payload = Filler(k.payloadSize, 0x61);
  Bytes x = OgmDataPacket(payload, true, k.lengthBytes, 0x0102030405060708ull);
  if (k.cutTo != 0) x.resize(k.cutTo);
  const Bytes next = OgmDataPacket(Filler(9, 0x31), false);
  OggFileBuilder b;
  b.Page(kVideo, 0, {OgmHeaderPacket(OgmVideo("XVID", kFrame, 320, 240))});
  b.Page(kVideo, 1, {x});
  b.Page(kVideo, 1, {next});
  b.Page(kVideo, 1, {OgmDataPacket(4, false)});
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);

  const uint8_t sentinel = 0;
  const uint8_t* data = &sentinel;
  bool keyframe = false;
  bool got = false;
  const int32_t n = f.ogm.ReadVideoPacket(&data, &keyframe, &got);
  ASSERT_TRUE(got);
  if (!k.delivered) {
    // Bit 1 of the first byte, part of the length field from 4 bytes on,
    // makes the packet's type 2: the reader passes over it.
    ASSERT_EQ(n, 9);
    EXPECT_EQ(Bytes(data, data + n), Filler(9, 0x31));
    return;
  }
  EXPECT_EQ(n, k.result);
  if (k.result > 0) {
    EXPECT_EQ(Bytes(data, data + n), payload);
    EXPECT_TRUE(keyframe);
  } else {
    // An empty (or short) payload leaves the caller's values alone.
    EXPECT_EQ(data, &sentinel);
    EXPECT_FALSE(keyframe);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LengthBytes,
    testing::Values(LengthCase{"L0", 0, 5, 0, true, 5}, LengthCase{"L1", 1, 5, 0, true, 5},
                    LengthCase{"L2", 2, 5, 0, true, 5}, LengthCase{"L3", 3, 5, 0, true, 5},
                    LengthCase{"L0Empty", 0, 0, 0, true, 0}, LengthCase{"L1Empty", 1, 0, 0, true, 0},
                    LengthCase{"L2Empty", 2, 0, 0, true, 0}, LengthCase{"L3Empty", 3, 0, 0, true, 0},
                    // Two bytes where the first byte announces three length bytes.
                    LengthCase{"L3ShortPacket", 3, 0, 2, true, -2},
                    // Bit 1 of the first byte, the 4 in the field's size,
                    // leaves the packet a data packet.
                    LengthCase{"L4", 4, 5, 0, true, 5}, LengthCase{"L5", 5, 5, 0, true, 5},
                    LengthCase{"L6", 6, 5, 0, true, 5}, LengthCase{"L7", 7, 5, 0, true, 5},
                    LengthCase{"L4Empty", 4, 0, 0, true, 0}),
    CaseName<LengthCase>);

// ---------------------------------------------------------------- SeekToKeyframe

struct KeyframeSeekCase {
  const char* name;
  bool withKeyframes;
  int64_t target;
  bool ok;
  size_t firstDelivered;  // index into A to H
  int64_t packetCursor;   // after the seek
  int64_t time;           // after the seek
  int64_t previousTime;
};

class KeyframeSeek : public testing::TestWithParam<KeyframeSeekCase> {};

TEST_P(KeyframeSeek, NextPacketIsTheKeyframeBeforeTheTarget) {
  const KeyframeSeekCase& k = GetParam();
  const VideoFixture v = MakeVideo(k.withKeyframes);
  ScannedFile f(v.file);
  ASSERT_TRUE(f.scanned);
  ASSERT_EQ(f.PageTimes(kVideo), kVideoPageTimes);
  // Move away from the start first, so the seek has something to undo.
  ReadAllVideo(f.ogm);

  ASSERT_EQ(f.ogm.SeekVideoTo(k.target), k.ok);
  if (!k.ok) return;
  const container::CStreamReader* r = f.ogm.FindReader(kVideo);
  EXPECT_EQ(r->PacketCursor(), k.packetCursor);
  EXPECT_EQ(f.ogm.GetVideoTime(), k.time);
  EXPECT_EQ(f.ogm.GetVideoPreviousTime(), k.previousTime);

  const auto delivered = ReadAllVideo(f.ogm);
  ASSERT_EQ(delivered.size(), 8 - k.firstDelivered);
  for (size_t i = 0; i < delivered.size(); ++i) {
    const size_t frame = k.firstDelivered + i;
    EXPECT_EQ(delivered[i].payload, v.payloads[frame]) << i;
    EXPECT_EQ(delivered[i].keyframe, v.keyframes[frame]) << i;
    // After a seek too, each frame keeps its own stamps.
    EXPECT_EQ(delivered[i].previousTime, static_cast<int64_t>(frame) * kFrame) << i;
    EXPECT_EQ(delivered[i].time, static_cast<int64_t>(frame + 1) * kFrame) << i;
  }
}

// Packet entries: 2 A, 3 B, 4 C, 5 D, 6 E, 7 F, 8 G, 9 H. Keyframes A, B, E, G.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyframeSeek,
    testing::Values(
        // 0 is the time of entries 0 to 2: the last of them, P2, whose A is a keyframe.
        KeyframeSeekCase{"ZeroGivesLastOfTheEqualEntries", true, 0, true, 0, 2, 0, 0},
        // Entry 3 (P3) starts with the keyframe B: no packet is passed over and
        // both times are the entry's.
        KeyframeSeekCase{"KeyframeFirstOnItsPage", true, kFrame, true, 1, 3, kFrame, kFrame},
        // Entry 4 (P5) completes D and E; back over C and D to B on P3.
        KeyframeSeekCase{"BackToAnEarlierPage", true, 4 * kFrame, true, 1, 3, kFrame, kFrame},
        // Entry 5 (P6) holds F; the keyframe E is on P5, which continues D from
        // P4. Positioning there would lose D, so the reader goes back to P3 and
        // passes over B, C and D: both times are then E's own start, frame 4.
        KeyframeSeekCase{"KeyframeOnAContinuedPage", true, 5 * kFrame, true, 4, 6, 4 * kFrame,
                         4 * kFrame},
        // The last entry starts with the keyframe G: its page is read like any
        // other.
        KeyframeSeekCase{"AtTheLastEntry", true, 6 * kFrame, true, 6, 8, 6 * kFrame, 6 * kFrame},
        KeyframeSeekCase{"BeyondTheLastEntry", true, 60 * kFrame, true, 6, 8, 6 * kFrame, 6 * kFrame},
        // Before the first entry's time: the last entry with that time, P2,
        // as for 0.
        KeyframeSeekCase{"BeforeTheFirstEntry", true, -1, true, 0, 2, 0, 0},
        // Without any keyframe the walk ends at the first packet entry, the
        // header, completed on P0: reading starts again from there, with A
        // the first packet delivered.
        KeyframeSeekCase{"NoKeyframeBeforeTheTarget", false, 5 * kFrame, true, 0, 0, 0, 0},
        // From the last entry too, the walk leaves the last page.
        KeyframeSeekCase{"NoKeyframeAtTheLastEntry", false, 6 * kFrame, true, 0, 0, 0, 0}),
    CaseName<KeyframeSeekCase>);

// The comment packet and the head of the keyframe A share P1; A ends on P2,
// B is on P3:
//   entry 0: P0 header (0), entry 1: P1 comment (0), entry 2: P2 A (0),
//   entry 3: P3 B (1 frame)
// A seek to 0 finds entry 2, whose page continues A: the reader has to
// start on P1 and pass over the comment, and A must still come first.
TEST(VideoReader, SeekPassesOverAHeaderPacketWithoutLosingTheKeyframe) {
  const Bytes a = OgmDataPacket(Filler(400, 0x21), true);
  const Bytes bPacket = OgmDataPacket(Filler(20, 0x41), true);
  OggFileBuilder b;
  b.Page(kVideo, 0, {OgmHeaderPacket(OgmVideo("XVID", kFrame, 320, 240))});
  b.Pieces(kVideo, 0, {Segment{testsupport::OgmCommentPacket(), true}, Segment{Slice(a, 0, 255), false}});
  b.Page(kVideo, 0, {Tail(a, 255)});
  b.Page(kVideo, 1, {bPacket});
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  ASSERT_EQ(f.PageTimes(kVideo), (std::vector<int64_t>{0, 0, 0, kFrame}));
  ReadAllVideo(f.ogm);

  ASSERT_TRUE(f.ogm.SeekVideoTo(0));
  const auto delivered = ReadAllVideo(f.ogm);
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered[0].payload, Tail(a, 1));
  EXPECT_EQ(delivered[0].previousTime, 0);
  EXPECT_EQ(delivered[0].time, kFrame);
  EXPECT_EQ(delivered[1].payload, Tail(bPacket, 1));
}

// ---------------------------------------------------------------- Theora

constexpr uint8_t kShift = 6;

// A Theora video at 4 frames a second with granule shift 6, one packet on
// every data page: keyframes at frames 1 and 4.
//
//   page  packets            granule      entry time
//   P0    identification     0            0
//   P1    comment, setup     0            0
//   P2    f1                 (1<<6)       0
//   P3    f2 (empty), f3     (1<<6)+2     1 frame
//   P4    f4                 (4<<6)       3 frames
//   P5    f5                 (4<<6)+1     4 frames
//   P6    f6                 (4<<6)+2     5 frames
Bytes TheoraFile(std::vector<Bytes>& frames) {
  testsupport::TheoraInfo info;
  info.frn = 4;
  info.frd = 1;
  info.kfgShift = kShift;
  frames = {Filler(40, 0x00), Bytes{}, Filler(30, 0x40), Filler(50, 0x00), Filler(20, 0x40),
            Filler(25, 0x40)};
  OggFileBuilder b;
  b.Page(kVideo, 0, {testsupport::TheoraIdentPacket(info)});
  b.Page(kVideo, 0, {testsupport::TheoraCommentPacket(), testsupport::TheoraSetupPacket()});
  b.Page(kVideo, int64_t{1} << kShift, {frames[0]});
  b.Page(kVideo, (int64_t{1} << kShift) + 2, {frames[1], frames[2]});
  b.Page(kVideo, int64_t{4} << kShift, {frames[3]});
  b.Page(kVideo, (int64_t{4} << kShift) + 1, {frames[4]});
  b.Page(kVideo, (int64_t{4} << kShift) + 2, {frames[5]});
  return b.File();
}

TEST(TheoraReader, WholePacketsAndOneFrameAPacket) {
  std::vector<Bytes> frames;
  ScannedFile f(TheoraFile(frames));
  ASSERT_TRUE(f.scanned);
  ASSERT_EQ(f.ogm.FrameDuration(), kFrame);
  ASSERT_EQ(f.PageTimes(kVideo), (std::vector<int64_t>{0, 0, 0, kFrame, 3 * kFrame, 4 * kFrame, 5 * kFrame}));
  // Opening reads no packet: the times have not moved.
  EXPECT_EQ(f.ogm.GetVideoTime(), 0);
  EXPECT_EQ(f.ogm.GetVideoPreviousTime(), 0);

  const bool marks[6] = {true, false, false, true, false, false};
  bool keyframe = true;
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i + 1));
    const uint8_t* data = nullptr;
    bool got = false;
    const bool before = keyframe;
    const int32_t n = f.ogm.ReadVideoPacket(&data, &keyframe, &got);
    // The first read passes over the three headers itself.
    ASSERT_TRUE(got);
    ASSERT_EQ(n, static_cast<int32_t>(frames[i].size()));
    if (n > 0) {
      EXPECT_EQ(Bytes(data, data + n), frames[i]);
    }
    // The empty frame leaves the caller's mark as it was.
    EXPECT_EQ(keyframe, frames[i].empty() ? before : marks[i]);
    EXPECT_EQ(f.ogm.GetVideoTime(), static_cast<int64_t>(i + 1) * kFrame);
    EXPECT_EQ(f.ogm.GetVideoPreviousTime(), static_cast<int64_t>(i) * kFrame);
  }
}

TEST(TheoraReader, TimeRunsOnFromTheSeekPage) {
  std::vector<Bytes> frames;
  ScannedFile f(TheoraFile(frames));
  ASSERT_TRUE(f.scanned);
  ReadAllVideo(f.ogm);
  ASSERT_EQ(f.ogm.GetVideoTime(), 6 * kFrame);
  // 5 frames falls in entry 6 (P6, f6); the keyframe before it is f4 on P4,
  // whose entry time is 3 frames.
  ASSERT_TRUE(f.ogm.SeekVideoTo(5 * kFrame));
  EXPECT_EQ(f.ogm.GetVideoTime(), 3 * kFrame);
  EXPECT_EQ(f.ogm.GetVideoPreviousTime(), 3 * kFrame);
  for (size_t i = 3; i < frames.size(); ++i) {
    const uint8_t* data = nullptr;
    bool keyframe = false;
    bool got = false;
    const int32_t n = f.ogm.ReadVideoPacket(&data, &keyframe, &got);
    ASSERT_TRUE(got);
    EXPECT_EQ(Bytes(data, data + n), frames[i]);
    EXPECT_EQ(keyframe, i == 3);
    // f4 ends frame 4: 3 frames + one frame a packet.
    EXPECT_EQ(f.ogm.GetVideoTime(), static_cast<int64_t>(i + 1) * kFrame);
  }
}

// ---------------------------------------------------------------- OGM text

// A text stream whose granule positions are milliseconds; each subtitle's
// length field holds its duration.
//   P0 header (0), P1 comment (0), P2 "one" (1000), P3 "two" (2500),
//   P4 "three" (4000)
// Alone in the file, the first subtitle starts it at 1000 ms, so the entry
// times are 0, 0, 0, 1500, 3000.
Bytes TextFile() {
  OggFileBuilder b;
  b.Page(kText, 0, {OgmHeaderPacket(OgmText())});
  b.Page(kText, 0, {testsupport::OgmCommentPacket()});
  b.Page(kText, 1000, {OgmDataPacket(Bytes{'o', 'n', 'e'}, false, 2, 1200)});
  b.Page(kText, 2500, {OgmDataPacket(Bytes{'t', 'w', 'o'}, false, 3, 70000)});
  b.Page(kText, 4000, {OgmDataPacket(Bytes{'t', 'h', 'r', 'e', 'e'}, false, 1, 200)});
  return b.File();
}

const std::vector<int64_t> kTextPageTimes = {0, 0, 0, 1500, 3000};

struct Subtitle {
  std::string text;
  int64_t previousTime;
  int64_t time;
  int64_t length;
};

std::vector<Subtitle> ReadAllText(container::COgm& ogm) {
  std::vector<Subtitle> out;
  for (;;) {
    const uint8_t* data = nullptr;
    bool keyframe = false;
    bool got = false;
    const int32_t n = ogm.ReadTextPacket(&data, &keyframe, &got);
    if (!got) break;
    const container::CStreamReader* r = ogm.FindReader(ogm.TextSerial(0));
    out.push_back(Subtitle{n > 0 ? std::string(data, data + n) : std::string(), ogm.GetTextPreviousTime(),
                           r != nullptr ? r->Time() : -1, ogm.GetTextPacketDuration()});
  }
  return out;
}

TEST(TextReader, DeliversSubtitlesStampedWithTheirOwnPage) {
  ScannedFile f(TextFile());
  ASSERT_TRUE(f.scanned);
  EXPECT_EQ(f.ogm.FileStartMs(), 1000);
  ASSERT_EQ(f.PageTimes(kText), kTextPageTimes);
  EXPECT_EQ(f.catalogue.TextDuration(0), 3200);  // 4000 + 200 - 1000: the last cue's end
  const auto subtitles = ReadAllText(f.ogm);
  ASSERT_EQ(subtitles.size(), 3u);
  // From its own page's time to the next page's; the last to its own. The
  // length fields are read whole: 2, 3 and 1 bytes.
  EXPECT_EQ(subtitles[0].text, "one");
  EXPECT_EQ(subtitles[0].previousTime, 0);
  EXPECT_EQ(subtitles[0].time, 1500);
  EXPECT_EQ(subtitles[0].length, 1200);
  EXPECT_EQ(subtitles[1].text, "two");
  EXPECT_EQ(subtitles[1].previousTime, 1500);
  EXPECT_EQ(subtitles[1].time, 3000);
  EXPECT_EQ(subtitles[1].length, 70000);
  EXPECT_EQ(subtitles[2].text, "three");
  EXPECT_EQ(subtitles[2].previousTime, 3000);
  EXPECT_EQ(subtitles[2].time, 3000);
  EXPECT_EQ(subtitles[2].length, 200);
}

// Several cues on one page: the page's granule position is its last cue's
// start; each cue before it ends where the next starts, as its length
// field says it lasts. The stream starts with a cue at 0, so no time is
// moved.
struct SharedPageCase {
  const char* name;
  std::vector<std::pair<int64_t, std::vector<uint64_t>>> pages;  // granule, cue lengths
  std::vector<int64_t> starts;
};

class CuesOnOnePage : public testing::TestWithParam<SharedPageCase> {};

TEST_P(CuesOnOnePage, EachCueAtItsOwnTime) {
  const SharedPageCase& k = GetParam();
  OggFileBuilder b;
  b.Page(kText, 0, {OgmHeaderPacket(OgmText())});
  b.Page(kText, 0, {OgmDataPacket(Bytes{'0'}, false, 2, 100)});
  int cue = 1;
  for (const auto& [granule, lengths] : k.pages) {
    std::vector<Bytes> packets;
    for (uint64_t length : lengths) {
      packets.push_back(OgmDataPacket(Bytes{static_cast<uint8_t>('0' + cue++)}, false, 2, length));
    }
    b.Page(kText, granule, packets);
  }
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  std::vector<int64_t> starts;
  for (const Subtitle& s : ReadAllText(f.ogm)) starts.push_back(s.previousTime);
  EXPECT_EQ(starts, k.starts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CuesOnOnePage,
    testing::Values(
        // Cues of 1 s at 1, 2 and 3 s, the first two on one page.
        SharedPageCase{"TwoOnAPage", {{2000, {1000, 1000}}, {3000, {1000}}}, {0, 1000, 2000, 3000}},
        SharedPageCase{"ThreeOnAPage", {{5000, {500, 1500, 700}}}, {0, 3000, 3500, 5000}},
        // A cue whose length reaches back past the page before starts with
        // that page.
        SharedPageCase{"LengthBeyondThePageBefore", {{1000, {1000}}, {1500, {9000, 500}}}, {0, 1000, 1000, 1500}},
        // A cue that says no length starts with the next.
        SharedPageCase{"NoLength", {{4000, {0, 200}}}, {0, 4000, 4000}}),
    CaseName<SharedPageCase>);

struct TextSeekCase {
  const char* name;
  int64_t targetMs;
  int64_t entryTime;
  size_t firstSubtitle;  // 0 "one", 1 "two", 2 "three"
};

class TextSeek : public testing::TestWithParam<TextSeekCase> {};

TEST_P(TextSeek, PositionsOnThePageAtOrBeforeTheTime) {
  const TextSeekCase& k = GetParam();
  ScannedFile f(TextFile());
  ASSERT_TRUE(f.scanned);
  ASSERT_EQ(f.PageTimes(kText), kTextPageTimes);
  ReadAllText(f.ogm);
  ASSERT_TRUE(f.ogm.SeekTextTo(k.targetMs));
  const container::CStreamReader* r = f.ogm.FindReader(kText);
  EXPECT_EQ(r->Time(), k.entryTime);
  EXPECT_EQ(r->PreviousTime(), k.entryTime);
  const std::vector<std::string> texts = {"one", "two", "three"};
  const auto subtitles = ReadAllText(f.ogm);
  ASSERT_EQ(subtitles.size(), texts.size() - k.firstSubtitle);
  for (size_t i = 0; i < subtitles.size(); ++i) EXPECT_EQ(subtitles[i].text, texts[k.firstSubtitle + i]) << i;
  EXPECT_EQ(subtitles[0].previousTime, k.entryTime);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextSeek,
    testing::Values(TextSeekCase{"InsideAPage", 1600, 1500, 1},  // entry 3: 1500 <= 1600 < 3000
                    // 0 is the time of entries 0 to 2: the last of them, "one".
                    TextSeekCase{"AtZero", 0, 0, 0},
                    TextSeekCase{"BeforeTheFirstEntry", -5, 0, 0},
                    // The last entry is read like any other.
                    TextSeekCase{"AtTheLastEntry", 3000, 3000, 2},
                    TextSeekCase{"BeyondTheLastEntry", 100000, 3000, 2}),
    CaseName<TextSeekCase>);

// ---------------------------------------------------------------- FindPage and SeekToPage

// OGM PCM audio pages with granules 0, 1000, 2000, 2000, 2000, 3000, 3000 and
// one packet each: header, a, b, c, d, e, f. a, b, e and f hold 1000 samples
// (2000 bytes), c and d no audio. Each page carries the
// samples completed before it: entries 0, 0, 1 s, 2 s, 2 s, 2 s, 3 s.
struct AudioPages {
  Bytes file;
  std::vector<Bytes> packets;  // header, a to f
};

AudioPages MakeAudioPages() {
  AudioPages a;
  a.packets.push_back(Audio1kHz());
  const size_t payloads[6] = {2000, 2000, 0, 0, 2000, 2000};
  for (uint8_t i = 0; i < 6; ++i) {
    a.packets.push_back(OgmDataPacket(Filler(payloads[i], static_cast<uint8_t>(16 * i))));
  }
  const int64_t granules[7] = {0, 1000, 2000, 2000, 2000, 3000, 3000};
  OggFileBuilder b;
  for (size_t i = 0; i < 7; ++i) b.Page(kAudio, granules[i], {a.packets[i]});
  a.file = b.File();
  return a;
}

struct FindCase {
  const char* name;
  int64_t target;
  int64_t entry;
};

class PageSearch : public testing::TestWithParam<FindCase> {};

TEST_P(PageSearch, FindsTheLastEntryNotAfterTheTime) {
  const FindCase& k = GetParam();
  const AudioPages a = MakeAudioPages();
  ScannedFile f(a.file);
  ASSERT_TRUE(f.scanned);
  ASSERT_EQ(f.PageTimes(kAudio), (std::vector<int64_t>{0, 0, kSecond, 2 * kSecond, 2 * kSecond,
                                                        2 * kSecond, 3 * kSecond}));
  container::CStreamReader* r = f.ogm.FindReader(kAudio);
  ASSERT_NE(r, nullptr);
  int64_t position = -1;
  ASSERT_TRUE(r->FindPage(k.target, &position));
  EXPECT_EQ(position, k.entry);

  // Take a packet first, so the seek has times to reset.
  ASSERT_TRUE(r->NextPacket());
  ASSERT_TRUE(f.ogm.SeekAudioTo(k.target));
  const int64_t entryTime = f.PageTimes(kAudio)[static_cast<size_t>(k.entry)];
  EXPECT_EQ(r->Time(), entryTime);
  EXPECT_EQ(r->PreviousTime(), entryTime);
  EXPECT_EQ(f.ogm.GetAudioTime(), entryTime);
  // Entry k holds packet k (one packet a page).
  ASSERT_TRUE(r->NextPacket());
  const ogg_packet& p = r->Packet();
  EXPECT_EQ(Bytes(p.packet, p.packet + p.bytes), a.packets[static_cast<size_t>(k.entry)]);
  EXPECT_EQ(r->PreviousTime(), entryTime);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageSearch,
    testing::Values(FindCase{"ZeroGivesTheLastOfTwoEqualEntries", 0, 1},
                    FindCase{"InsideTheFirstSecond", kSecond / 2, 1},
                    FindCase{"ExactlyOnASingleEntry", kSecond, 2},
                    FindCase{"ExactlyOnThreeEqualEntries", 2 * kSecond, 5},
                    FindCase{"AfterTheEqualEntries", 2 * kSecond + 1, 5},
                    FindCase{"JustBeforeTheLastEntry", 3 * kSecond - 1, 5},
                    // The last entry's page is read like any other.
                    FindCase{"AtTheLastEntry", 3 * kSecond, 6},
                    FindCase{"BeyondTheLastEntry", 100 * kSecond, 6},
                    // Before the first entry: sought as its time, 0.
                    FindCase{"BeforeTheFirstEntry", -1, 1}),
    CaseName<FindCase>);

TEST(PageSearch, StreamWithoutEntriesFindsNothing) {
  // A reader that was never opened has no entries at all.
  container::CStreamReader r;
  int64_t position = -1;
  EXPECT_FALSE(r.FindPage(0, &position));
  EXPECT_FALSE(r.SeekToPage(0));
  EXPECT_FALSE(r.SeekToKeyframe(0));
}

// ---------------------------------------------------------------- lost pages

// A page lost from the middle of a stream leaves a gap in its packets and
// in its time line: the packets after it keep the times their pages'
// granule positions give, not times moved up by the lost one. A packet of
// the page of entry k is stamped with entry k + 1, those of the last page
// with the last entry, so the packet before the gap spans it.
TEST(LostPage, AudioAfterTheGapKeepsItsOwnTime) {
  // One second of samples a packet.
  std::vector<Bytes> packets;
  for (uint8_t i = 0; i < 6; ++i) packets.push_back(OgmDataPacket(Filler(2000, i)));
  const Bytes& a = packets[0];
  const Bytes& c = packets[2];
  const Bytes& d = packets[3];
  const Bytes& e = packets[4];
  const Bytes& g = packets[5];
  OggFileBuilder b;
  b.Page(kAudio, 0, {Audio1kHz()});
  b.Page(kAudio, 0, {a});
  const size_t lostAt = b.Page(kAudio, 1000, {packets[1]});
  const size_t nextAt = b.Page(kAudio, 2000, {c});
  b.Page(kAudio, 3000, {d});
  b.Page(kAudio, 4000, {e});
  b.Page(kAudio, 5000, {g});
  Bytes file = b.File();
  file.erase(file.begin() + static_cast<std::ptrdiff_t>(lostAt), file.begin() + static_cast<std::ptrdiff_t>(nextAt));

  ScannedFile f(file);
  ASSERT_TRUE(f.scanned);
  // c starts at its granule position, 2 s, though only a (1 s) is before it.
  ASSERT_EQ(f.PageTimes(kAudio),
            (std::vector<int64_t>{0, 0, 2 * kSecond, 3 * kSecond, 4 * kSecond, 5 * kSecond}));
  EXPECT_EQ(f.catalogue.AudioDuration(0), 6 * kSecond);
  container::CStreamReader* r = f.ogm.FindReader(kAudio);
  ASSERT_NE(r, nullptr);

  const std::vector<const Bytes*> expected = {&a, &c, &d, &e, &g};
  const int64_t times[5] = {2 * kSecond, 3 * kSecond, 4 * kSecond, 5 * kSecond, 5 * kSecond};
  size_t i = 0;
  while (r->NextPacket()) {
    ASSERT_LT(i, expected.size());
    const ogg_packet& p = r->Packet();
    EXPECT_EQ(Bytes(p.packet, p.packet + p.bytes), *expected[i]) << i;
    EXPECT_EQ(r->Time(), times[i]) << i;
    ++i;
  }
  EXPECT_EQ(i, expected.size());
  EXPECT_FALSE(r->NextPacket());
}

// The same stream as a byte stream: a reader that asks to stop at gaps gets
// the bytes up to the lost page, then a call that hands out nothing and
// tells the samples lost, then the rest; one that does not ask reads over
// the gap. A seek starts again with the gaps after its page.
TEST(LostPage, AudioBytesStopAtTheGapWhenAsked) {
  std::vector<Bytes> payloads;
  for (uint8_t k = 1; k <= 4; ++k) payloads.push_back(Filler(2000, k));
  OggFileBuilder b;
  b.Page(kAudio, 0, {Audio1kHz()});
  b.Page(kAudio, 0, {OgmDataPacket(payloads[0])});
  const size_t lostAt = b.Page(kAudio, 1000, {OgmDataPacket(payloads[1])});
  const size_t nextAt = b.Page(kAudio, 2000, {OgmDataPacket(payloads[2])});
  b.Page(kAudio, 3000, {OgmDataPacket(payloads[3])});
  Bytes file = b.File();
  file.erase(file.begin() + static_cast<std::ptrdiff_t>(lostAt), file.begin() + static_cast<std::ptrdiff_t>(nextAt));
  ScannedFile f(file);
  ASSERT_TRUE(f.scanned);
  // Payloads a, c and d back to back, and where each read should start.
  Bytes stream = payloads[0];
  stream.insert(stream.end(), payloads[2].begin(), payloads[2].end());
  stream.insert(stream.end(), payloads[3].begin(), payloads[3].end());
  const auto read = [&](int64_t* gap) {
    uint8_t buffer[3000];
    const uint32_t n = f.ogm.ReadAudioBytes(buffer, sizeof buffer, gap);
    return Bytes(buffer, buffer + n);
  };
  const auto part = [&](size_t from, size_t to) { return Slice(stream, from, to); };

  int64_t gap = -1;
  EXPECT_EQ(read(&gap), part(0, 2000));
  EXPECT_EQ(gap, 0);
  EXPECT_EQ(read(&gap), Bytes{});
  EXPECT_EQ(gap, 1000);
  EXPECT_EQ(read(&gap), part(2000, 5000));
  EXPECT_EQ(gap, 0);
  EXPECT_EQ(read(&gap), part(5000, 6000));
  EXPECT_EQ(read(&gap), Bytes{});
  EXPECT_EQ(gap, 0);

  ASSERT_TRUE(f.ogm.SeekAudioTo(0));
  EXPECT_EQ(read(nullptr), part(0, 3000));
  // Past the gap's page a seek finds no gap before it.
  ASSERT_TRUE(f.ogm.SeekAudioTo(2 * kSecond));
  EXPECT_EQ(read(&gap), part(2000, 5000));
  EXPECT_EQ(gap, 0);
}

// Video with two frames a page, every frame a keyframe, at 4 frames a
// second: data pages D0 to D4 hold frames 0-1, 2-3, 4-5, 6-7 and 8-9.
struct LostVideoCase {
  const char* name;
  bool theora;
  std::vector<int> lost;    // data pages cut out of the file
  bool refused;             // the lost page is left in with a version libogg refuses
  int64_t granuleAfterGap;  // added to the frame numbers of the pages after the gap
  std::vector<int64_t> starts;  // each frame handed out, in frames
  int64_t frames;               // the stream's length, in frames
  int64_t granuleBeforeGap = 0;  // added to the frame number of the page just before it
  bool onlyFirstAfterGap = false;  // granuleAfterGap is added to the first page after it alone
};

Bytes LostVideoFile(const LostVideoCase& k) {
  OggFileBuilder b;
  testsupport::TheoraInfo info;
  info.frn = 4;
  info.frd = 1;
  info.kfgShift = kShift;
  if (k.theora) {
    b.Page(kVideo, 0, {testsupport::TheoraIdentPacket(info)});
    b.Page(kVideo, 0, {testsupport::TheoraCommentPacket(), testsupport::TheoraSetupPacket()});
  } else {
    b.Page(kVideo, 0, {OgmHeaderPacket(OgmVideo("XVID", kFrame, 320, 240))});
    b.Page(kVideo, 0, {testsupport::OgmCommentPacket()});
  }
  std::vector<std::pair<size_t, size_t>> cuts;
  bool pastGap = false;
  for (int d = 0; d < 5; ++d) {
    const bool lost = std::find(k.lost.begin(), k.lost.end(), d) != k.lost.end();
    if (!lost && !k.lost.empty() && d > k.lost.front()) pastGap = true;
    std::vector<Bytes> frames;
    for (int j = 0; j < 2; ++j) {
      const uint8_t fill = static_cast<uint8_t>(2 * d + j + 1);
      frames.push_back(k.theora ? Filler(20, fill & 0x3F) : OgmDataPacket(Filler(20, fill), true));
    }
    const bool justBefore = !k.lost.empty() && d + 1 == k.lost.front();
    const bool firstAfter = !k.lost.empty() && d == k.lost.back() + 1;
    const bool moved = pastGap && (!k.onlyFirstAfterGap || firstAfter);
    const int64_t last = 2 * d + 1 + (moved ? k.granuleAfterGap : 0) + (justBefore ? k.granuleBeforeGap : 0);
    // Theora: every frame a keyframe, numbered from one.
    const int64_t granule = k.theora ? (last + 1) << kShift : last;
    const size_t at = b.Page(kVideo, granule, frames, lost && k.refused ? testsupport::WithVersion(1)
                                                                         : testsupport::PageOptions{});
    if (lost && !k.refused) cuts.emplace_back(at, b.Size());
  }
  Bytes file = b.File();
  for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
    file.erase(file.begin() + static_cast<std::ptrdiff_t>(it->first),
               file.begin() + static_cast<std::ptrdiff_t>(it->second));
  }
  return file;
}

class LostVideo : public testing::TestWithParam<LostVideoCase> {};

TEST_P(LostVideo, FramesAfterTheGapKeepTheirOwnTimes) {
  const LostVideoCase& k = GetParam();
  ScannedFile f(LostVideoFile(k));
  ASSERT_TRUE(f.scanned);
  EXPECT_EQ(f.catalogue.Duration(), k.frames * kFrame);
  const auto delivered = ReadAllVideo(f.ogm);
  std::vector<int64_t> starts;
  for (const Delivered& d : delivered) starts.push_back(d.previousTime / kFrame);
  EXPECT_EQ(starts, k.starts);
  // Each packet is stamped with its own frame; the gap is in the starts.
  for (size_t i = 0; i < delivered.size(); ++i) {
    EXPECT_EQ(delivered[i].time - delivered[i].previousTime, kFrame) << i;
  }
  // A seek to each frame handed out lands on a keyframe at or before it
  // (here the first of its page), on either side of the gap, and reading
  // on from there gives the same frames at the same times.
  for (size_t i = 0; i < k.starts.size(); ++i) {
    SCOPED_TRACE("seek to frame " + std::to_string(k.starts[i]));
    ASSERT_TRUE(f.ogm.SeekVideoTo(k.starts[i] * kFrame));
    const auto after = ReadAllVideo(f.ogm);
    ASSERT_FALSE(after.empty());
    ASSERT_LE(after.size(), delivered.size());
    const size_t from = delivered.size() - after.size();
    EXPECT_LE(from, i);
    EXPECT_GE(from + 1, i);
    for (size_t j = 0; j < after.size(); ++j) {
      EXPECT_EQ(after[j].payload, delivered[from + j].payload) << j;
      EXPECT_EQ(after[j].previousTime, delivered[from + j].previousTime) << j;
      EXPECT_EQ(after[j].time, delivered[from + j].time) << j;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LostVideo,
    testing::Values(
        LostVideoCase{"OgmOnePageCut", false, {2}, false, 0, {0, 1, 2, 3, 6, 7, 8, 9}, 10},
        LostVideoCase{"OgmTwoPagesCut", false, {1, 2}, false, 0, {0, 1, 6, 7, 8, 9}, 10},
        LostVideoCase{"OgmPageRefused", false, {2}, true, 0, {0, 1, 2, 3, 6, 7, 8, 9}, 10},
        LostVideoCase{"TheoraOnePageCut", true, {2}, false, 0, {0, 1, 2, 3, 6, 7, 8, 9}, 10},
        LostVideoCase{"TheoraPageRefused", true, {2}, true, 0, {0, 1, 2, 3, 6, 7, 8, 9}, 10},
        // Granule positions that start again lower after the gap do not
        // move the count: the frames follow one another.
        LostVideoCase{"OgmGranulesBehindAfterTheGap", false, {2}, false, -6, {0, 1, 2, 3, 4, 5, 6, 7}, 8},
        // However far ahead they are, granule positions the pages after
        // the gap bear out are believed (a lost packet may hold a picture
        // for a thousand frames) ...
        LostVideoCase{"OgmGranulesFarAheadAfterTheGap", false, {2}, false, 1000, {0, 1, 2, 3, 1006, 1007, 1008, 1009}, 1010},
        LostVideoCase{"TheoraGranulesFarAheadAfterTheGap", true, {2}, false, 1000, {0, 1, 2, 3, 1006, 1007, 1008, 1009}, 1010},
        // ... but one the next page does not bear out is a damaged field,
        // and makes no gap.
        LostVideoCase{"OgmDamagedGranuleAfterTheGap", false, {2}, false, 1000, {0, 1, 2, 3, 4, 5, 6, 7}, 8, 0, true},
        LostVideoCase{"TheoraDamagedGranuleAfterTheGap", true, {2}, false, 1000, {0, 1, 2, 3, 4, 5, 6, 7}, 8, 0, true},
        // Nor do they where the page before the gap was not where its
        // granule position put it: they do not measure this stream.
        LostVideoCase{"OgmGranulesOffBeforeTheGap", false, {2}, false, 0, {0, 1, 2, 3, 4, 5, 6, 7}, 8, 5}),
    CaseName<LostVideoCase>);

}  // namespace
}  // namespace norvtest
