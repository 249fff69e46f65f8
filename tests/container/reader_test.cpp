// Reading a stream back from its indexes: which packets come out, their
// payloads, keyframe marks and times, the stream's last indexed page, the
// OGM length bytes, the page search and both kinds of seek.
#include <gtest/gtest.h>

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
// One second in 100-ns units; the audio streams below run at 1000 samples a
// second, so granule 1000 is one second.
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

// An OGM video at 4 frames a second, cut at frame 100: the comment page
// carries granule 100, which fixes the start offset, so a later page with
// granule 100 + j ends j frames in. Pages and the index entries they make:
//
//   page  packets                 granule  entry  time (reached before it)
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

  const auto delivered = ReadAllVideo(f.ogm);
  ASSERT_EQ(delivered.size(), 8u);
  // A packet completed on the page of entry k is stamped with entry k + 1;
  // those of the last page with the last entry.
  const int64_t times[8] = {kFrame, 3 * kFrame, 3 * kFrame, 5 * kFrame,
                            5 * kFrame, 6 * kFrame, 6 * kFrame, 6 * kFrame};
  int64_t previous = 0;
  for (size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE("packet " + std::string(1, static_cast<char>('A' + i)));
    EXPECT_EQ(delivered[i].payload, v.payloads[i]);
    EXPECT_EQ(delivered[i].keyframe, v.keyframes[i]);
    EXPECT_EQ(delivered[i].time, times[i]);
    EXPECT_EQ(delivered[i].previousTime, previous);
    previous = times[i];
  }
  // Nothing more, however often it is asked.
  bool got = true;
  const uint8_t* data = nullptr;
  bool keyframe = false;
  EXPECT_EQ(f.ogm.ReadVideoPacket(&data, &keyframe, &got), 0);
  EXPECT_FALSE(got);
}

TEST(VideoReader, LastIndexedPageArrivesOnTheNextCall) {
  const VideoFixture v = MakeVideo(true);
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
  // Fetching P7, the last indexed page, reports no packet...
  EXPECT_EQ(r->ReadPacket(&data, &keyframe, &got), 0);
  EXPECT_FALSE(got);
  // ...but it has been submitted: G and H come on the following calls.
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
                    LengthCase{"L4", 4, 5, 0, false, 0}, LengthCase{"L5", 5, 5, 0, false, 0},
                    LengthCase{"L6", 6, 5, 0, false, 0}, LengthCase{"L7", 7, 5, 0, false, 0}),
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
    EXPECT_EQ(delivered[i].payload, v.payloads[k.firstDelivered + i]) << i;
    EXPECT_EQ(delivered[i].keyframe, v.keyframes[k.firstDelivered + i]) << i;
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
        // passes over B, C and D: the times are those D was stamped with.
        KeyframeSeekCase{"KeyframeOnAContinuedPage", true, 5 * kFrame, true, 4, 6, 5 * kFrame,
                         3 * kFrame},
        // The last entry starts with the keyframe G: its page is the last
        // indexed one, and fetching it reports nothing.
        KeyframeSeekCase{"AtTheLastEntry", true, 6 * kFrame, false, 0, 0, 0, 0},
        KeyframeSeekCase{"BeyondTheLastEntry", true, 60 * kFrame, false, 0, 0, 0, 0},
        KeyframeSeekCase{"BeforeTheFirstEntry", true, -1, false, 0, 0, 0, 0},
        // Without any keyframe the walk ends at the first packet entry; the page
        // it moved back to is P1, whose packet cursor is 1 (the comment), and
        // reading starts again with A.
        KeyframeSeekCase{"NoKeyframeBeforeTheTarget", false, 5 * kFrame, true, 0, 1, 0, 0},
        // From the last entry too, the walk leaves the last page.
        KeyframeSeekCase{"NoKeyframeAtTheLastEntry", false, 6 * kFrame, true, 0, 1, 0, 0}),
    CaseName<KeyframeSeekCase>);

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
  // Passing the three headers at opening did not move the time.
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

// A text stream whose granule positions are milliseconds.
//   P0 header (0), P1 comment (0), P2 "one" (1000), P3 "two" (2500), P4 "three" (4000)
// Entry times: 0, 0, 1000, 2500, 4000.
Bytes TextFile() {
  OggFileBuilder b;
  b.Page(kText, 0, {OgmHeaderPacket(OgmText())});
  b.Page(kText, 0, {testsupport::OgmCommentPacket()});
  b.Page(kText, 1000, {OgmDataPacket(Bytes{'o', 'n', 'e'}, false, 2, 1200)});
  b.Page(kText, 2500, {OgmDataPacket(Bytes{'t', 'w', 'o'}, false, 2, 1200)});
  b.Page(kText, 4000, {OgmDataPacket(Bytes{'t', 'h', 'r', 'e', 'e'}, false, 1, 900)});
  return b.File();
}

struct Subtitle {
  std::string text;
  int64_t previousTime;
};

std::vector<Subtitle> ReadAllText(container::COgm& ogm) {
  std::vector<Subtitle> out;
  for (;;) {
    const uint8_t* data = nullptr;
    bool keyframe = false;
    bool got = false;
    const int32_t n = ogm.ReadTextPacket(&data, &keyframe, &got);
    if (!got) break;
    out.push_back(Subtitle{n > 0 ? std::string(data, data + n) : std::string(), ogm.GetTextPreviousTime()});
  }
  return out;
}

TEST(TextReader, DeliversSubtitlesStampedWithTheirOwnPage) {
  ScannedFile f(TextFile());
  ASSERT_TRUE(f.scanned);
  ASSERT_EQ(f.PageTimes(kText), (std::vector<int64_t>{0, 0, 1000, 2500, 4000}));
  const auto subtitles = ReadAllText(f.ogm);
  ASSERT_EQ(subtitles.size(), 3u);
  EXPECT_EQ(subtitles[0].text, "one");
  EXPECT_EQ(subtitles[0].previousTime, 1000);
  EXPECT_EQ(subtitles[1].text, "two");
  EXPECT_EQ(subtitles[1].previousTime, 2500);
  EXPECT_EQ(subtitles[2].text, "three");
  EXPECT_EQ(subtitles[2].previousTime, 4000);
}

TEST(TextReader, SeekPositionsOnThePageAtOrBeforeTheTime) {
  ScannedFile f(TextFile());
  ASSERT_TRUE(f.scanned);
  ReadAllText(f.ogm);
  ASSERT_TRUE(f.ogm.SeekTextTo(2600));  // entry 3: 2500 <= 2600 < 4000
  const container::CStreamReader* r = f.ogm.FindReader(kText);
  EXPECT_EQ(r->Time(), 2500);
  EXPECT_EQ(r->PreviousTime(), 2500);
  const auto subtitles = ReadAllText(f.ogm);
  ASSERT_EQ(subtitles.size(), 2u);
  EXPECT_EQ(subtitles[0].text, "two");
  EXPECT_EQ(subtitles[0].previousTime, 2500);
  EXPECT_EQ(subtitles[1].text, "three");
  // 4000 is the time of the last entry: fetching its page reports nothing.
  EXPECT_FALSE(f.ogm.SeekTextTo(4000));
}

// ---------------------------------------------------------------- FindPage and SeekToPage

// OGM audio pages with granules 0, 1000, 2000, 2000, 2000, 3000, 3000 and one
// packet each: header, a, b, c, d, e, f. Each page carries the time reached
// before it: entries 0, 0, 1 s, 2 s, 2 s, 2 s, 3 s.
struct AudioPages {
  Bytes file;
  std::vector<Bytes> packets;  // header, a to f
};

AudioPages MakeAudioPages() {
  AudioPages a;
  a.packets.push_back(Audio1kHz());
  for (uint8_t i = 0; i < 6; ++i) a.packets.push_back(OgmDataPacket(Filler(8 + i, static_cast<uint8_t>(16 * i))));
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
  bool seeks;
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
  ASSERT_EQ(f.ogm.SeekAudioTo(k.target), k.seeks);
  if (!k.seeks) return;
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
    testing::Values(FindCase{"ZeroGivesTheLastOfTwoEqualEntries", 0, 1, true},
                    FindCase{"InsideTheFirstSecond", kSecond / 2, 1, true},
                    FindCase{"ExactlyOnASingleEntry", kSecond, 2, true},
                    FindCase{"ExactlyOnThreeEqualEntries", 2 * kSecond, 5, true},
                    FindCase{"AfterTheEqualEntries", 2 * kSecond + 1, 5, true},
                    FindCase{"JustBeforeTheLastEntry", 3 * kSecond - 1, 5, true},
                    // The last entry: its page is the last indexed one, so the seek fails.
                    FindCase{"AtTheLastEntry", 3 * kSecond, 6, false},
                    FindCase{"BeyondTheLastEntry", 100 * kSecond, 6, false},
                    FindCase{"BeforeTheFirstEntry", -1, 6, false}),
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

// A page lost from the middle of a stream leaves a gap in its packets. The
// packets after it keep the stamps the index gives them: a packet of the
// page of entry k is stamped with entry k + 1.
TEST(LostPage, StampsAfterTheGapFollowTheIndex) {
  const Bytes a = OgmDataPacket(Filler(40, 1));
  const Bytes lost = OgmDataPacket(Filler(50, 2));
  const Bytes c = OgmDataPacket(Filler(60, 3));
  const Bytes d = OgmDataPacket(Filler(70, 4));
  const Bytes e = OgmDataPacket(Filler(80, 5));
  const Bytes g = OgmDataPacket(Filler(90, 6));
  OggFileBuilder b;
  b.Page(kAudio, 0, {Audio1kHz()});
  b.Page(kAudio, 1000, {a});
  const size_t lostAt = b.Page(kAudio, 2000, {lost});
  const size_t nextAt = b.Page(kAudio, 3000, {c});
  b.Page(kAudio, 4000, {d});
  b.Page(kAudio, 5000, {e});
  b.Page(kAudio, 6000, {g});
  Bytes file = b.File();
  file.erase(file.begin() + static_cast<std::ptrdiff_t>(lostAt), file.begin() + static_cast<std::ptrdiff_t>(nextAt));

  ScannedFile f(file);
  ASSERT_TRUE(f.scanned);
  // Without the lost page the time before c's page is 1 s.
  ASSERT_EQ(f.PageTimes(kAudio),
            (std::vector<int64_t>{0, 0, kSecond, 3 * kSecond, 4 * kSecond, 5 * kSecond}));
  container::CStreamReader* r = f.ogm.FindReader(kAudio);
  ASSERT_NE(r, nullptr);

  const std::vector<const Bytes*> expected = {&a, &c, &d, &e, &g};
  const int64_t times[5] = {kSecond, 3 * kSecond, 4 * kSecond, 5 * kSecond, 5 * kSecond};
  size_t i = 0;
  // Two false results in a row mean the end (the last page's packets come
  // after the first).
  for (int misses = 0; misses < 2 && i <= expected.size();) {
    if (!r->NextPacket()) {
      ++misses;
      continue;
    }
    misses = 0;
    ASSERT_LT(i, expected.size());
    const ogg_packet& p = r->Packet();
    EXPECT_EQ(Bytes(p.packet, p.packet + p.bytes), *expected[i]) << i;
    EXPECT_EQ(r->Time(), times[i]) << i;
    ++i;
  }
  EXPECT_EQ(i, expected.size());
}

}  // namespace
}  // namespace norvtest
