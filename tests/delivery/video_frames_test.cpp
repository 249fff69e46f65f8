// Video frames through ReadVideo and SkipVideo: start times from the frame
// count and durations from the look-ahead, the end of the video, frames a
// delaying decoder still holds, the compressed-sample switch, and the copy
// and decompressor paths with packets that do not fit.
#include <tuple>

#include <gtest/gtest.h>

#include "tests/delivery/delivery_helpers.h"

namespace deliverytest {
namespace {

using hostdoubles::DecompressorDouble;

struct Span {
  double start;
  double duration;  // -1: none set
  bool operator==(const Span&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Span& s) {
  return os << "(" << s.start << ", " << s.duration << ")";
}

std::vector<Span> Spans(const std::vector<Frame>& frames) {
  std::vector<Span> out;
  for (const Frame& f : frames) out.push_back({f.start, f.hasDuration ? f.duration : -1});
  return out;
}

std::vector<int64_t> Packets(const std::vector<Frame>& frames) {
  std::vector<int64_t> out;
  for (const Frame& f : frames) out.push_back(f.packetIndex);
  return out;
}

// ---------------------------------------------------------------- timing

// Frames are counted packet by packet: at 25 frames per second frame k
// starts at 40k ms whatever the granule positions say, and the video lasts
// frames x 40 ms.
struct TimingCase {
  const char* name;
  int frames;
  int framesPerPage;
  std::vector<int64_t> granules;  // one a page; empty: the number of its last frame
  std::vector<int> emptyPackets;  // frames whose packet has no payload
  std::vector<Span> spans;        // what ReadVideo hands out
  std::vector<int64_t> packets;   // the decoder's packet behind each
  double duration;
};

void PrintTo(const TimingCase& k, std::ostream* os) { *os << k.name; }

class FrameTiming : public DeliveryTest, public testing::WithParamInterface<TimingCase> {};

TEST_P(FrameTiming, StartsAndDurationsFromTheFrameCount) {
  const TimingCase& k = GetParam();
  VideoSpec v;
  v.frames = k.frames;
  v.framesPerPage = k.framesPerPage;
  v.granules = k.granules;
  if (!k.emptyPackets.empty()) {
    for (int f = 0; f < k.frames; ++f) v.payloads.push_back(testsupport::Filler(v.packetBytes, static_cast<uint8_t>(f)));
    for (int f : k.emptyPackets) v.payloads[static_cast<size_t>(f)].clear();
  }
  OpenBytes(VideoFile(v));
  ASSERT_DOUBLE_EQ(VideoDuration(), k.duration);

  const std::vector<Frame> frames = ReadAll();
  EXPECT_EQ(Spans(frames), k.spans);
  EXPECT_EQ(Packets(frames), k.packets);
  ASSERT_FALSE(frames.empty());
  EXPECT_TRUE(frames.front().discontinuity) << "the first frame follows the open";
  for (size_t i = 1; i < frames.size(); ++i) EXPECT_FALSE(frames[i].discontinuity) << i;
  // The last picture is handed out itself, not a blank frame in its place.
  EXPECT_EQ(frames.back().colorFormat, doubles.videoDecoder.outputColorFormat);
  // The end: no frame any more, the position stays at the duration.
  EXPECT_DOUBLE_EQ(VideoTime(), k.duration);
  EXPECT_FALSE(Read().present);
  EXPECT_DOUBLE_EQ(VideoTime(), k.duration);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameTiming,
    testing::Values(
        // Frame 4 ends exactly at the duration and is handed out whole.
        TimingCase{"LastFrameEndsAtTheDuration",
                   5, 1, {}, {},
                   {{0, 40}, {40, 40}, {80, 40}, {120, 40}, {160, 40}},
                   {0, 1, 2, 3, 4},
                   200},
        // ogmmerge's pages of four frames, granules 3 and 7: each frame of a
        // page has a time of its own.
        TimingCase{"SeveralFramesAPage",
                   8, 4, {3, 7}, {},
                   {{0, 40}, {40, 40}, {80, 40}, {120, 40}, {160, 40}, {200, 40}, {240, 40}, {280, 40}},
                   {0, 1, 2, 3, 4, 5, 6, 7},
                   320},
        // The last page claims three frames more than it holds: the count,
        // not the granule, gives the times and the duration.
        TimingCase{"GranuleGapMovesNoFrame",
                   6, 1, {0, 1, 2, 3, 4, 7}, {},
                   {{0, 40}, {40, 40}, {80, 40}, {120, 40}, {160, 40}, {200, 40}},
                   {0, 1, 2, 3, 4, 5},
                   240},
        // The granules jump 200 ms ahead after frame 9 and restart at 0
        // after frame 11 (a joined file): the count runs on.
        TimingCase{"GranuleJumpAndRestartKeepTheCount",
                   14, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 0, 1}, {},
                   {{0, 40}, {40, 40}, {80, 40}, {120, 40}, {160, 40}, {200, 40}, {240, 40}, {280, 40},
                    {320, 40}, {360, 40}, {400, 40}, {440, 40}, {480, 40}, {520, 40}},
                   {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
                   560},
        // A video cut out of a longer capture starts at frame 100: the file
        // is moved back to 0.
        TimingCase{"LateStartMovesBackToZero",
                   4, 1, {100, 101, 102, 103}, {},
                   {{0, 40}, {40, 40}, {80, 40}, {120, 40}},
                   {0, 1, 2, 3},
                   160},
        // Packets 2 and 5 carry no payload and make no picture: the picture
        // before each lasts until the next one starts, the last one to the
        // end of the packets (240 ms). Empty packets reach no decoder.
        TimingCase{"EmptyPacketsRepeatThePictureBefore",
                   6, 1, {}, {2, 5},
                   {{0, 40}, {40, 80}, {120, 40}, {160, 80}},
                   {0, 1, 2, 3},
                   240}),
    CaseName<TimingCase>);

// A decoder that answers packets late (reordering, frame threads) is given
// several packets more before each frame comes out; the frames, their times
// and the subtitles drawn on them are those of a decoder without delay.
struct DelayCase {
  const char* name;
  int64_t timeUnit;                // 100 ns units a frame
  std::vector<int64_t> granules;   // empty: one page a frame
  std::vector<TextCue> cues;
};

void PrintTo(const DelayCase& k, std::ostream* os) { *os << k.name; }

struct Delivered {
  std::vector<Span> spans;
  std::vector<int64_t> packets;
  std::vector<std::string> commands;
  std::vector<double> renders;
};

class DecoderDelay : public DeliveryTest,
                     public testing::WithParamInterface<std::tuple<DelayCase, int32_t>> {
 protected:
  Delivered ReadWith(int32_t delay) {
    kept.clear();
    c.Reset();
    doubles.videoDecoder.delay = delay;
    const DelayCase& k = std::get<0>(GetParam());
    VideoSpec v;
    v.timeUnit = k.timeUnit;
    v.frames = k.granules.empty() ? 40 : static_cast<int>(k.granules.size());
    v.granules = k.granules;
    OpenBytes(MediaFile(&v, k.cues));
    Delivered d;
    const std::vector<Frame> frames = ReadAll();
    d.spans = Spans(frames);
    d.packets = Packets(frames);
    if (doubles.TextOverlay() != nullptr) {
      for (const auto& p : doubles.TextOverlay()->params) d.commands.push_back(p.value);
      d.renders = doubles.TextOverlay()->renders;
    }
    return d;
  }
};

TEST_P(DecoderDelay, ChangesNoFrameTimeAndNoSubtitle) {
  const Delivered direct = ReadWith(0);
  const Delivered late = ReadWith(std::get<1>(GetParam()));
  ASSERT_FALSE(direct.spans.empty());
  EXPECT_EQ(late.spans, direct.spans);
  EXPECT_EQ(late.packets, direct.packets);
  EXPECT_EQ(late.commands, direct.commands);
  EXPECT_EQ(late.renders, direct.renders);
  // And those are the counted times: frame i at i x timeUnit (to the
  // 100-ns unit the times are kept in), picture i from packet i.
  const double periodMs = static_cast<double>(std::get<0>(GetParam()).timeUnit) / 10000.0;
  for (size_t i = 0; i < direct.spans.size(); ++i) {
    EXPECT_NEAR(direct.spans[i].start, static_cast<double>(i) * periodMs, 1e-4) << i;
    EXPECT_EQ(direct.packets[i], static_cast<int64_t>(i));
  }
  if (!std::get<0>(GetParam()).cues.empty()) {
    EXPECT_FALSE(direct.commands.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecoderDelay,
    testing::Combine(
        testing::Values(
            // 29.97 frames per second: frame times that are no whole
            // milliseconds.
            DelayCase{"NtscRate", 333667, {}, {}},
            DelayCase{"GranuleJump", 400000, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17}, {}},
            // Pages whose granules repeat, as a muxer writing several
            // frames a page might leave them.
            DelayCase{"SharedPageTimes", 400000, {3, 3, 3, 6, 6, 6, 9, 9, 9, 12, 12, 12, 13, 14}, {}},
            DelayCase{"Subtitles", 400000, {}, {{100, Text("Hello")}, {300, Text("World")}}}),
        testing::Values(1, 3, 7)),
    [](const testing::TestParamInfo<std::tuple<DelayCase, int32_t>>& p) {
      return std::string(std::get<0>(p.param).name) + "Delay" + std::to_string(std::get<1>(p.param));
    });

TEST_F(DeliveryTest, SkippingOverAGranuleJumpLandsOnTheCountedFrame) {
  // The granules jump 200 ms ahead after frame 9; frames are still 40 ms
  // apart, so 410 ms lies in frame 10 ([400, 440)), which is cut to start
  // there, and frame 11 ends the video at 480 ms.
  VideoSpec v;
  v.frames = 12;
  v.granules = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15};
  OpenBytes(VideoFile(v));
  ASSERT_DOUBLE_EQ(VideoDuration(), 480);
  ASSERT_EQ(c->SkipVideo(410), platform::S_OK);
  EXPECT_DOUBLE_EQ(VideoTime(), 410);
  const std::vector<Frame> frames = ReadAll();
  EXPECT_EQ(Spans(frames), (std::vector<Span>{{410, 30}, {440, 40}}));
  EXPECT_EQ(Packets(frames), (std::vector<int64_t>{10, 11}));
  ASSERT_FALSE(frames.empty());
  EXPECT_TRUE(frames[0].discontinuity);
  EXPECT_DOUBLE_EQ(VideoTime(), 480);
}

TEST_F(DeliveryTest, DelayingDecoderLosesNoFrameAtTheEnd) {
  // The decoder holds two pictures back: the last two come from Drain, with
  // their own times; the last lasts to the end of the packets (240 ms).
  doubles.videoDecoder.delay = 2;
  VideoSpec v;
  v.frames = 6;
  OpenBytes(VideoFile(v));
  const std::vector<Frame> frames = ReadAll();
  EXPECT_EQ(Packets(frames), (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Spans(frames), (std::vector<Span>{{0, 40}, {40, 40}, {80, 40}, {120, 40}, {160, 40}, {200, 40}}));
  EXPECT_GE(doubles.VideoDecoder()->CountOf("Drain"), 2u);
  EXPECT_TRUE(doubles.VideoDecoder()->held.empty());
  EXPECT_DOUBLE_EQ(VideoTime(), 240);
}

// ---------------------------------------------------------------- SkipVideo

TEST_F(DeliveryTest, SkipVideoZeroReadsNothingButMarksTheNextFrame) {
  VideoSpec v;
  OpenBytes(VideoFile(v));
  Read();
  ASSERT_FALSE(Read().discontinuity);
  const size_t decoded = doubles.VideoDecoder()->packets.size();
  ASSERT_EQ(c->SkipVideo(0), platform::S_OK);
  EXPECT_EQ(doubles.VideoDecoder()->packets.size(), decoded);
  EXPECT_DOUBLE_EQ(VideoTime(), 80);
  const Frame f = Read();
  EXPECT_DOUBLE_EQ(f.start, 80);
  EXPECT_TRUE(f.discontinuity);
}

TEST_F(DeliveryTest, SkipVideoCutsTheFrameThatCrossesTheTarget) {
  VideoSpec v;
  OpenBytes(VideoFile(v));
  ASSERT_EQ(c->SkipVideo(100), platform::S_OK);
  EXPECT_DOUBLE_EQ(VideoTime(), 100);
  const Frame rest = Read();
  EXPECT_EQ(rest.packetIndex, 2) << "frames 0 and 1 were dropped";
  EXPECT_DOUBLE_EQ(rest.start, 100);
  EXPECT_DOUBLE_EQ(rest.duration, 20);
  EXPECT_TRUE(rest.discontinuity);
  EXPECT_DOUBLE_EQ(VideoTime(), 120);
  const Frame next = Read();
  EXPECT_EQ(next.packetIndex, 3);
  EXPECT_DOUBLE_EQ(next.start, 120);
  EXPECT_FALSE(next.discontinuity);
}

TEST_F(DeliveryTest, SkipVideoToBeforeThePictureStartsStopsAtThePicture) {
  // Packet 0 carries no payload: the first picture starts at 40 ms. A skip
  // to 10 ms keeps it whole and stands at its start.
  VideoSpec v;
  v.frames = 4;
  v.payloads = {Bytes{}, testsupport::Filler(200, 1), testsupport::Filler(200, 2), testsupport::Filler(200, 3)};
  OpenBytes(VideoFile(v));
  ASSERT_EQ(c->SkipVideo(10), platform::S_OK);
  EXPECT_DOUBLE_EQ(VideoTime(), 40);
  const Frame f = Read();
  EXPECT_EQ(f.packetIndex, 0);
  EXPECT_EQ((Span{f.start, f.duration}), (Span{40, 40}));
  EXPECT_TRUE(f.discontinuity);
}

TEST_F(DeliveryTest, SkipVideoRefusesANegativeAmount) {
  VideoSpec v;
  OpenBytes(VideoFile(v));
  Read();
  EXPECT_EQ(c->SkipVideo(-1), kInvalidOperation);
  EXPECT_DOUBLE_EQ(VideoTime(), 40);
  EXPECT_FALSE(Read().discontinuity);
}

// ---------------------------------------------------------------- CompressedVideo

TEST_F(DeliveryTest, CompressedVideoHandsOutThePacketsUndecoded) {
  VideoSpec v;
  OpenBytes(VideoFile(v));
  ASSERT_EQ(c->put_CompressedVideo(platform::VARIANT_TRUE), platform::S_OK);
  const Frame first = Read();
  ASSERT_NE(first.sample, nullptr) << "a compressed sample, not a frame";
  EXPECT_FALSE(first.isVideoFrame);
  EXPECT_EQ(first.sample->state.buffer, testsupport::Filler(200, 0));
  EXPECT_DOUBLE_EQ(first.start, 0);
  EXPECT_DOUBLE_EQ(first.duration, 40);
  EXPECT_FALSE(Read().discontinuity);

  ASSERT_EQ(c->Seek(120), platform::S_OK);
  const Frame after = Read();
  ASSERT_NE(after.sample, nullptr);
  EXPECT_TRUE(after.discontinuity) << "the first sample after a seek";
  EXPECT_DOUBLE_EQ(after.start, 120);
  EXPECT_EQ(after.sample->state.buffer, testsupport::Filler(200, 3));
  const Frame next = Read();
  ASSERT_NE(next.sample, nullptr);
  EXPECT_FALSE(next.discontinuity);
  EXPECT_EQ(doubles.VideoDecoder()->packets.size(), 0u) << "nothing went to the decoder";
}

struct CompressedIgnoredCase {
  const char* name;
  std::string fourCC;
  int16_t bits;
};

void PrintTo(const CompressedIgnoredCase& k, std::ostream* os) { *os << k.name; }

class CompressedVideoIgnored : public DeliveryTest, public testing::WithParamInterface<CompressedIgnoredCase> {};

TEST_P(CompressedVideoIgnored, OnCopyAndDecompressorPaths) {
  DecompressorDouble decompressor;
  VideoSpec v;
  v.fourCC = GetParam().fourCC;
  v.bitsPerSample = GetParam().bits;
  v.width = 4;
  v.height = 4;
  OpenBytes(VideoFile(v));
  ASSERT_EQ(c->put_CompressedVideo(platform::VARIANT_TRUE), platform::S_OK);
  for (int i = 0; i < 3; ++i) {
    const Frame f = Read();
    EXPECT_TRUE(f.isVideoFrame) << i;
    EXPECT_DOUBLE_EQ(f.start, 40.0 * i);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CompressedVideoIgnored,
                         testing::Values(CompressedIgnoredCase{"Copy", "IYUV", 12},
                                         CompressedIgnoredCase{"Decompressor", "WMV2", 24}),
                         CaseName<CompressedIgnoredCase>);

// ---------------------------------------------------------------- copy path

struct CopyCase {
  const char* name;
  std::string fourCC;
  int16_t bits;
  int32_t width;
  int32_t height;
  size_t payload;       // bytes in the packet (filler from 1)
  size_t pictureBytes;  // the frame's buffer
  size_t copied;        // bytes of the packet found at the buffer's start
};

void PrintTo(const CopyCase& k, std::ostream* os) { *os << k.name; }

class CopyPath : public DeliveryTest, public testing::WithParamInterface<CopyCase> {};

TEST_P(CopyPath, CopiesRowsInOrderAndNoMoreThanThePacketHolds) {
  const CopyCase& k = GetParam();
  VideoSpec v;
  v.fourCC = k.fourCC;
  v.bitsPerSample = k.bits;
  v.width = k.width;
  v.height = k.height;
  v.frames = 3;
  const Bytes payload = testsupport::Filler(k.payload, 1);
  v.payloads = {payload, payload, payload};
  OpenBytes(VideoFile(v));
  const Frame f = Read();
  ASSERT_NE(f.frame, nullptr);
  EXPECT_EQ(f.frame->width, k.width);
  EXPECT_EQ(f.frame->height, k.height);
  const Bytes& picture = f.frame->state.buffer;
  ASSERT_EQ(picture.size(), k.pictureBytes);
  Bytes expected(k.pictureBytes, 0);
  std::copy(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(k.copied), expected.begin());
  EXPECT_EQ(picture, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CopyPath,
    testing::Values(CopyCase{"Rgb24", "", 24, 4, 3, 36, 36, 36},
                    CopyCase{"Rgb16", "", 16, 2, 2, 8, 8, 8},
                    CopyCase{"Rgb32", "", 32, 2, 2, 16, 16, 16},
                    // Top-down RGB: as many rows as the height's size, in file order.
                    CopyCase{"Rgb24TopDown", "", 24, 4, -3, 36, 36, 36},
                    // A short packet fills what it holds, the rest stays zero.
                    CopyCase{"Rgb24ShortPacket", "", 24, 4, 3, 20, 36, 20},
                    CopyCase{"Rgb24LongPacket", "", 24, 4, 3, 50, 36, 36},
                    CopyCase{"Iyuv", "IYUV", 12, 4, 2, 12, 12, 12},
                    CopyCase{"IyuvShortPacket", "IYUV", 12, 4, 2, 7, 12, 7}),
    CaseName<CopyCase>);

TEST_F(DeliveryTest, UncopyableBitCountGivesOnlyTheBlankFrame) {
  VideoSpec v;
  v.fourCC = "";
  v.bitsPerSample = 8;
  OpenBytes(VideoFile(v));
  const std::vector<Frame> frames = ReadAll();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(Spans(frames), (std::vector<Span>{{0, 400}}));
  EXPECT_EQ(frames[0].colorFormat, 0x200);
  ASSERT_NE(frames[0].frame, nullptr);
  EXPECT_TRUE(std::all_of(frames[0].frame->state.buffer.begin(), frames[0].frame->state.buffer.end(),
                          [](uint8_t b) { return b == 0; }));
  // After a seek the blank frame covers what is left: [100, 400).
  ASSERT_EQ(c->Seek(100), platform::S_OK);
  EXPECT_EQ(Spans(ReadAll()), (std::vector<Span>{{100, 300}}));
  EXPECT_DOUBLE_EQ(VideoTime(), 400);
}

// ---------------------------------------------------------------- decompressor path

TEST_F(DeliveryTest, PacketLongerThanTheStagingMemoryIsDropped) {
  DecompressorDouble decompressor;
  VideoSpec v;
  v.fourCC = "WMV2";
  v.bufferSize = 100;
  v.width = 4;
  v.height = 4;
  v.frames = 5;
  v.payloads = {testsupport::Filler(50, 1), testsupport::Filler(200, 2), testsupport::Filler(100, 3),
                testsupport::Filler(101, 4), testsupport::Filler(60, 5)};
  OpenBytes(VideoFile(v));
  const std::vector<Frame> frames = ReadAll();
  EXPECT_EQ(decompressor.Inputs(),
            (std::vector<Bytes>{testsupport::Filler(50, 1), testsupport::Filler(100, 3), testsupport::Filler(60, 5)}));
  // Three pictures, from packets 0, 2 and 4: each dropped packet's time is
  // covered by the picture before it.
  EXPECT_EQ(Spans(frames), (std::vector<Span>{{0, 80}, {80, 80}, {160, 40}}));
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].colorFormat, static_cast<int32_t>(0x80000200u));
  EXPECT_EQ(frames[2].colorFormat, static_cast<int32_t>(0x80000200u)) << "the last picture, not a blank frame";
  EXPECT_EQ(frames[0].frame->state.buffer, Bytes(48, 0xA5)) << "the decompressor wrote the picture";
}

TEST_F(DeliveryTest, RejectedPacketIsDroppedAndTheNextTried) {
  hostdoubles::DecompressorSettings s;
  s.decompressResult = platform::ICERR_BADFORMAT;
  DecompressorDouble decompressor(s);
  VideoSpec v;
  v.fourCC = "WMV2";
  v.frames = 3;
  OpenBytes(VideoFile(v));
  // Every packet is rejected: only the blank frame comes.
  const std::vector<Frame> frames = ReadAll();
  EXPECT_EQ(decompressor.Inputs().size(), 3u);
  EXPECT_EQ(Spans(frames), (std::vector<Span>{{0, 120}}));
}

// ---------------------------------------------------------------- frame rate 0

TEST_F(DeliveryTest, FrameRateZeroStillEndsTheStream) {
  VideoSpec v;
  v.samplesPerUnit = 0;
  v.frames = 4;
  OpenBytes(VideoFile(v));
  EXPECT_DOUBLE_EQ(doubles.VideoFormat()->frameRate, 0.0);
  const std::vector<Frame> frames = ReadAll(20);
  EXPECT_LT(frames.size(), 20u) << "the stream still ends";
  EXPECT_EQ(c->Seek(0), platform::S_OK);
  EXPECT_LT(ReadAll(20).size(), 20u);
}

}  // namespace
}  // namespace deliverytest
