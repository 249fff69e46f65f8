// Seek through the interface: the clamping of the video target, the
// Theora rule for early targets, the fresh start of every path afterwards,
// and the audio track chosen while the video stands elsewhere.
#include <gtest/gtest.h>

#include "tests/delivery/delivery_helpers.h"

namespace deliverytest {
namespace {

AudioSpec StereoAudio(int packets, size_t bytesEach) {
  AudioSpec a;
  a.sampleRate = 1000;
  a.channels = 2;
  for (int p = 0; p < packets; ++p) a.packets.push_back(testsupport::Filler(bytesEach, static_cast<uint8_t>(p)));
  return a;
}

TEST_F(DeliveryTest, SeekWithoutAnOpenFileIsInvalid) {
  Make();
  EXPECT_EQ(c->Seek(5000), kInvalidOperation);
}

TEST_F(DeliveryTest, SeekOnAFileWithoutVideoIsInvalidAndMovesNoAudio) {
  const AudioSpec a = StereoAudio(4, 400);
  OpenBytes(MediaFile(nullptr, {}, &a));
  IUnknown* out = nullptr;
  ASSERT_EQ(c->ReadAudio(50, &out), platform::S_OK);
  ASSERT_NE(out, nullptr);
  out->Release();
  ASSERT_DOUBLE_EQ(AudioTime(), 50);
  EXPECT_EQ(c->Seek(0), kInvalidOperation);
  EXPECT_DOUBLE_EQ(AudioTime(), 50);
}

TEST_F(DeliveryTest, SeekBeforeTheStartGoesToZeroAndRestartsTheFrames) {
  VideoSpec v;
  OpenBytes(VideoFile(v));
  Read();
  Read();
  ASSERT_EQ(c->Seek(-300), platform::S_OK);
  EXPECT_DOUBLE_EQ(VideoTime(), 0);
  const Frame f = Read();
  EXPECT_DOUBLE_EQ(f.start, 0);
  EXPECT_TRUE(f.discontinuity);
  // Three packets went to the decoder before (one of look-ahead): the file's
  // first packet is decoded afresh as the decoder's fourth.
  EXPECT_EQ(f.packetIndex, 3);
}

TEST_F(DeliveryTest, SeekBeyondTheEndClampsTheVideoButNotTheAudio) {
  // 400 ms of video, 2 s of audio in pages of 100 ms.
  VideoSpec v;
  const AudioSpec a = StereoAudio(20, 400);
  OpenBytes(MediaFile(&v, {}, &a));
  ASSERT_DOUBLE_EQ(VideoDuration(), 400);
  Read();
  ASSERT_EQ(c->Seek(1000), platform::S_OK);
  // The video is asked for 400 ms; its reader cannot be put on the last
  // page, but a target at the end leaves the video at its end.
  EXPECT_DOUBLE_EQ(VideoTime(), VideoDuration());
  EXPECT_FALSE(Read().present) << "nothing is left to read at the end";
  EXPECT_DOUBLE_EQ(AudioTime(), 1000) << "the audio page at 1000 ms, not at the clamped 400 ms";
}

TEST_F(DeliveryTest, TheoraTargetsBefore800MsGoTo800) {
  OpenBytes(TheoraFile(40));
  // Each target leaves a position other than the one before, so a seek that
  // did not happen would show.
  const std::vector<std::pair<double, double>> seeks = {{500, 800}, {40, 40}, {41, 800}, {0, 0}, {800, 800}};
  for (const auto& [target, reached] : seeks) {
    SCOPED_TRACE(target);
    ASSERT_EQ(c->Seek(target), platform::S_OK);
    EXPECT_DOUBLE_EQ(VideoTime(), reached);
    const Frame f = Read();
    ASSERT_TRUE(f.present);
    EXPECT_DOUBLE_EQ(f.start, reached);
    EXPECT_TRUE(f.discontinuity);
  }
}

TEST_F(DeliveryTest, OgmSeekReachesTheExactTarget) {
  // One frame a second for 20 s.
  VideoSpec v;
  v.timeUnit = 10000000;
  v.frames = 20;
  OpenBytes(VideoFile(v));
  ASSERT_EQ(c->Seek(12345.5), platform::S_OK);
  EXPECT_DOUBLE_EQ(VideoTime(), 12345.5);
  const Frame f = Read();
  EXPECT_DOUBLE_EQ(f.start, 12345.5);
  EXPECT_DOUBLE_EQ(f.duration, 654.5);
  EXPECT_TRUE(f.discontinuity);
  EXPECT_DOUBLE_EQ(VideoTime(), 13000);
}

TEST_F(DeliveryTest, SeekReplacesTheTextOverlay) {
  VideoSpec v;
  OpenBytes(MediaFile(&v, {{100, Text("x")}}));
  hostdoubles::TextOverlayDouble* before = doubles.TextOverlay();
  ASSERT_NE(before, nullptr);
  const size_t requests = doubles.Requests(HostClass::kTextOverlay);
  ASSERT_EQ(c->Seek(200), platform::S_OK);
  EXPECT_EQ(doubles.Requests(HostClass::kTextOverlay), requests + 1);
  hostdoubles::TextOverlayDouble* after = doubles.TextOverlay();
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(hostdoubles::LiveDoubles("TextOverlay"), 1u) << "the old overlay was released";
}

TEST_F(DeliveryTest, AudioTrackChosenLaterStartsAtTheVideoPosition) {
  // 20 s of video at one frame a second and two mono tracks of 20 pages of
  // one second each.
  VideoSpec v;
  v.timeUnit = 10000000;
  v.frames = 20;
  testsupport::OggFileBuilder b;
  b.Page(kVideoSerial, 0, {testsupport::OgmHeaderPacket(VideoHeader(v))});
  for (uint32_t t = 0; t < 2; ++t) {
    b.Page(10 + t, 0, {testsupport::OgmHeaderPacket(testsupport::OgmAudio("0001", 1000, 1, 2000))});
  }
  for (int f = 0; f < 20; ++f) {
    b.Page(kVideoSerial, f + 1, {testsupport::OgmDataPacket(testsupport::Filler(50), true)},
           f == 19 ? testsupport::EndOfStream() : testsupport::PageOptions{});
  }
  for (uint32_t t = 0; t < 2; ++t) {
    for (int p = 1; p <= 20; ++p) {
      b.Page(10 + t, 1000 * p, {testsupport::OgmDataPacket(Bytes(2000, static_cast<uint8_t>(100 * t + p)))});
    }
    b.Page(10 + t, 20000, {testsupport::OgmDataPacket(Bytes{})}, testsupport::EndOfStream());
  }
  OpenBytes(b.File());
  ASSERT_EQ(c->Seek(12000), platform::S_OK);
  ASSERT_DOUBLE_EQ(AudioTime(), 12000);
  IUnknown* out = nullptr;
  ASSERT_EQ(c->ReadAudio(500, &out), platform::S_OK);
  ASSERT_NE(out, nullptr);
  out->Release();
  ASSERT_DOUBLE_EQ(AudioTime(), 12500);

  ASSERT_EQ(c->put_audioTrackNumber(1), platform::S_OK);
  EXPECT_DOUBLE_EQ(AudioTime(), 12000);
  doubles.AudioDecoder()->inputs.clear();
  ASSERT_EQ(c->ReadAudio(10, &out), platform::S_OK);
  ASSERT_NE(out, nullptr);
  out->Release();
  ASSERT_FALSE(doubles.AudioDecoder()->inputs.empty());
  const Bytes& in = doubles.AudioDecoder()->inputs.front();
  ASSERT_GT(in.size(), 18u);
  EXPECT_EQ(in[18], 113) << "the second track's page of the 13th second";
}

}  // namespace
}  // namespace deliverytest
