// Seek through the interface: the clamping of the video target, the frame
// that holds the target (Theora and OGM alike), the fresh start of every path
// afterwards, the audio's pre-roll and exact drop to the sample asked for,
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
  // The video is asked for 400 ms, the end of its last frame: it stands at
  // its end.
  EXPECT_DOUBLE_EQ(VideoTime(), VideoDuration());
  EXPECT_FALSE(Read().present) << "nothing is left to read at the end";
  EXPECT_DOUBLE_EQ(AudioTime(), 1000) << "the audio page at 1000 ms, not at the clamped 400 ms";
}

TEST_F(DeliveryTest, TheoraSeekHandsOutTheFrameThatHoldsTheTarget) {
  // 40 frames of 40 ms, a keyframe every ten. Early targets are reached like
  // any other: from the keyframe at or before the target's frame, the frame
  // whose interval holds the target is handed out from the target to its
  // end. Each target leaves a position other than the one before, so a seek
  // that did not happen would show.
  OpenBytes(TheoraFile(40));
  struct SeekCase {
    double target;
    int frame;  // the frame whose interval holds it
  };
  const std::vector<SeekCase> seeks = {{500, 12}, {40, 1}, {41, 1}, {0, 0}, {800, 20}, {1599, 39}};
  for (const SeekCase& k : seeks) {
    SCOPED_TRACE(k.target);
    const size_t before = doubles.VideoDecoder()->packets.size();
    ASSERT_EQ(c->Seek(k.target), platform::S_OK);
    EXPECT_DOUBLE_EQ(VideoTime(), k.target);
    const Frame f = Read();
    ASSERT_TRUE(f.present);
    EXPECT_DOUBLE_EQ(f.start, k.target);
    EXPECT_DOUBLE_EQ(f.duration, 40.0 * (k.frame + 1) - k.target);
    EXPECT_TRUE(f.discontinuity);
    // The packets of frame i carry i + 2 in their second byte (filler from
    // the 1-based frame number); decoding restarted on the keyframe.
    const auto& packets = doubles.VideoDecoder()->packets;
    ASSERT_GT(packets.size(), before);
    ASSERT_GE(packets[before].bytes.size(), 2u);
    EXPECT_EQ(packets[before].bytes[0], 0x00) << "a keyframe";
    EXPECT_EQ(packets[before].bytes[1], k.frame / 10 * 10 + 2);
    ASSERT_GE(f.packetIndex, 0);
    ASSERT_LT(static_cast<size_t>(f.packetIndex), packets.size());
    EXPECT_EQ(packets[static_cast<size_t>(f.packetIndex)].bytes[1], k.frame + 2);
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

// The audio after a seek: the sample asked for is round(x x rate / 1000);
// the track is read from the page at or before a quarter of a second
// earlier (from the page itself for PCM), and exactly the samples up to the
// one asked for are dropped. One mono track at 1000 Hz, 20 pages of 100
// samples; the decoder double makes one sample of each byte, so the track
// is MP3 here (its samples counted from the granules, 100 a packet) and
// the PCM case keeps to page boundaries, where nothing is dropped.
struct AudioSeekCase {
  const char* name;
  const char* formatTag;
  double target;
  int firstPage;      // the page whose packet the decoder is given first
  int64_t sample;     // the sample handed out first
  double audioTime;   // audioCurrentTime afterwards: sample ms
};

void PrintTo(const AudioSeekCase& k, std::ostream* os) { *os << k.name; }

class AudioSeek : public DeliveryTest, public testing::WithParamInterface<AudioSeekCase> {};

TEST_P(AudioSeek, StartsFromThePreRollPageAndDropsExactlyToTheTarget) {
  const AudioSeekCase& k = GetParam();
  VideoSpec v;
  v.timeUnit = 10000000;  // one frame a second, 2 s
  v.frames = 2;
  const bool pcm = std::string(k.formatTag) == "0001";
  testsupport::OggFileBuilder b;
  b.Page(kVideoSerial, 0, {testsupport::OgmHeaderPacket(VideoHeader(v))});
  b.Page(kAudioSerial, 0, {testsupport::OgmHeaderPacket(testsupport::OgmAudio(k.formatTag, 1000, 1, 2000))});
  for (int f = 0; f < v.frames; ++f) {
    b.Page(kVideoSerial, f, {testsupport::OgmDataPacket(testsupport::Filler(50), true)},
           f == v.frames - 1 ? testsupport::EndOfStream() : testsupport::PageOptions{});
  }
  // Page p: samples 100p to 100p + 99, the granule its first sample; its
  // bytes count up from p, so sample 100p + i decodes to (p + i) & 0xFF.
  const size_t bytes = pcm ? 200 : 100;  // PCM: two bytes a sample
  for (int p = 0; p < 20; ++p) {
    b.Page(kAudioSerial, 100 * p, {testsupport::OgmDataPacket(testsupport::Filler(bytes, static_cast<uint8_t>(p)))},
           p == 19 ? testsupport::EndOfStream() : testsupport::PageOptions{});
  }
  OpenBytes(b.File());
  IUnknown* out = nullptr;
  ASSERT_EQ(c->ReadAudio(300, &out), platform::S_OK);
  if (out != nullptr) out->Release();
  doubles.AudioDecoder()->inputs.clear();

  ASSERT_EQ(c->Seek(k.target), platform::S_OK);
  EXPECT_DOUBLE_EQ(AudioTime(), k.audioTime);
  out = nullptr;
  ASSERT_EQ(c->ReadAudioSamples(1, &out), platform::S_OK);
  ASSERT_NE(out, nullptr);
  ComPtr<IUnknown> keep;
  keep.Attach(out);
  // Each input: a WAVEFORMATEX of 18 + cbSize bytes, then the packet's data.
  const auto& inputs = doubles.AudioDecoder()->inputs;
  ASSERT_FALSE(inputs.empty());
  const Bytes& first = inputs.front();
  ASSERT_GT(first.size(), 18u);
  const size_t data = 18 + static_cast<size_t>(first[16] | first[17] << 8);
  ASSERT_GT(first.size(), data);
  EXPECT_EQ(first[data], k.firstPage) << "the first data byte of the first packet given";
  ComPtr<host::AudioSample> sample;
  ASSERT_TRUE(platform::SUCCEEDED(keep.As(host::IID_AudioSample, &sample)));
  uint8_t* p = nullptr;
  int32_t length = 0;
  sample->GetPointer(&p);
  sample->GetLength(&length);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(length, 18 + 2);
  EXPECT_EQ(p[18], static_cast<uint8_t>(k.sample / 100 + k.sample % 100)) << "sample " << k.sample;
  EXPECT_DOUBLE_EQ(AudioTime(), k.audioTime + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AudioSeek,
    testing::Values(
        // 1000: from sample 750, on page 7; 300 samples dropped.
        AudioSeekCase{"Mp3PreRoll", "0055", 1000, 7, 1000, 1000},
        // 1037.5 rounds to sample 1038; from 788, on page 7.
        AudioSeekCase{"Mp3RoundsHalfUp", "0055", 1037.5, 7, 1038, 1038},
        AudioSeekCase{"Mp3RoundsDown", "0055", 1037.4, 7, 1037, 1037},
        // Less than a quarter of a second in: from the track's start.
        AudioSeekCase{"Mp3EarlyTarget", "0055", 100, 0, 100, 100},
        AudioSeekCase{"Mp3BeforeTheStart", "0055", -5, 0, 0, 0},
        // PCM needs no pre-roll: the page of the target itself.
        AudioSeekCase{"PcmOnItsPage", "0001", 1000, 10, 1000, 1000},
        AudioSeekCase{"PcmFirstPage", "0001", 0, 0, 0, 0}),
    CaseName<AudioSeekCase>);

TEST_F(DeliveryTest, SeekReplacesTheTextOverlay) {
  VideoSpec v;
  OpenBytes(MediaFile(&v, {{100, Text("x")}}));
  hostdoubles::TextOverlayDouble* before = doubles.TextOverlay();
  ASSERT_NE(before, nullptr);
  const size_t requests = doubles.Requests(HostClass::kTextOverlay);
  ASSERT_EQ(c->Seek(200), platform::S_OK);
  // The overlay is replaced when the next frame is drawn, not by the seek.
  EXPECT_EQ(doubles.Requests(HostClass::kTextOverlay), requests);
  platform::ComPtr<platform::IUnknown> frame;
  ASSERT_EQ(c->ReadVideo(frame.Put()), platform::S_OK);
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
