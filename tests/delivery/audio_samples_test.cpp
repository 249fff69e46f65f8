// Audio through ReadAudioSamples, ReadAudio and SkipAudio: exact counts cut
// from the decoder's chunks with the rest held over, the format record in
// front of every buffer, the count rules and the limits.
#include <cstring>

#include <gtest/gtest.h>

#include "tests/delivery/delivery_doubles.h"
#include "tests/delivery/delivery_helpers.h"
#include "tests/support/page_rewriter.h"

namespace deliverytest {
namespace {

// What the audio decoder double makes of input bytes: each byte b becomes
// the 16-bit sample 0x00bb.
Bytes Decoded(const Bytes& input) {
  Bytes out;
  for (uint8_t b : input) {
    out.push_back(b);
    out.push_back(0);
  }
  return out;
}

struct AudioBuffer {
  bool present = false;
  Bytes bytes;  // up to its length
  bool hasStart = false;
  double start = 0;
  double duration = 0;
};

uint16_t U16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t U32(const Bytes& b, size_t at) { return U16(b, at) | (static_cast<uint32_t>(U16(b, at + 2)) << 16); }

class Audio : public DeliveryTest {
 protected:
  AudioBuffer Take(IUnknown* object) {
    AudioBuffer a;
    ComPtr<IUnknown> keep;
    keep.Attach(object);
    if (!keep) return a;
    a.present = true;
    auto* d = dynamic_cast<hostdoubles::AudioSampleDouble*>(static_cast<IUnknown*>(keep.Get()));
    if (d == nullptr) {
      ComPtr<host::AudioSample> s;
      keep.As(host::IID_AudioSample, &s);
      d = dynamic_cast<hostdoubles::AudioSampleDouble*>(s.Get());
    }
    EXPECT_NE(d, nullptr);
    if (d == nullptr) return a;
    a.bytes.assign(d->state.buffer.begin(),
                   d->state.buffer.begin() + std::min<std::ptrdiff_t>(d->state.length,
                                                                      static_cast<std::ptrdiff_t>(d->state.buffer.size())));
    a.hasStart = d->state.hasStart;
    a.start = d->state.start;
    a.duration = d->state.duration;
    return a;
  }
  AudioBuffer Samples(int32_t n, HRESULT expected = platform::S_OK) {
    IUnknown* out = nullptr;
    EXPECT_EQ(c->ReadAudioSamples(n, &out), expected) << n;
    return Take(out);
  }
  AudioBuffer ByDuration(double ms) {
    IUnknown* out = nullptr;
    EXPECT_EQ(c->ReadAudio(ms, &out), platform::S_OK) << ms;
    return Take(out);
  }
  size_t DecoderInputs() { return doubles.AudioDecoder()->inputs.size(); }
};

AudioSpec Stereo1000(std::vector<Bytes> packets) {
  AudioSpec a;
  a.sampleRate = 1000;
  a.channels = 2;
  a.packets = std::move(packets);
  return a;
}

TEST_F(Audio, ExactCountsHoldTheRestOverForTheNextBuffer) {
  // 2304 bytes in, one chunk of 4608 decoded bytes out.
  const Bytes input = testsupport::Filler(2304, 0);
  const Bytes pcm = Decoded(input);
  const AudioSpec a = Stereo1000({input});
  OpenBytes(MediaFile(nullptr, {}, &a));

  const AudioBuffer first = Samples(1000);
  ASSERT_TRUE(first.present);
  ASSERT_EQ(first.bytes.size(), 18u + 4000u);
  EXPECT_EQ(U16(first.bytes, 0), 1);        // PCM
  EXPECT_EQ(U16(first.bytes, 2), 2);        // channels
  EXPECT_EQ(U32(first.bytes, 4), 1000u);    // rate
  EXPECT_EQ(U32(first.bytes, 8), 4000u);    // bytes per second
  EXPECT_EQ(U16(first.bytes, 12), 4);       // block align
  EXPECT_EQ(U16(first.bytes, 14), 16);      // bits
  EXPECT_EQ(U16(first.bytes, 16), 0);       // cbSize
  EXPECT_EQ(Bytes(first.bytes.begin() + 18, first.bytes.end()), Bytes(pcm.begin(), pcm.begin() + 4000));
  EXPECT_DOUBLE_EQ(first.start, 0);
  EXPECT_DOUBLE_EQ(first.duration, 1000);
  EXPECT_DOUBLE_EQ(AudioTime(), 1000);
  EXPECT_EQ(Impl()->HeldAudioBytes(), 608u);
  EXPECT_EQ(Impl()->HeldAudioCapacity(), 608u + 4096u);
  EXPECT_EQ(DecoderInputs(), 1u);

  // 200 samples wanted, 152 held over, then the audio runs out: a shorter
  // buffer that begins with the held-over bytes.
  const AudioBuffer second = Samples(200);
  ASSERT_TRUE(second.present);
  ASSERT_EQ(second.bytes.size(), 18u + 608u);
  EXPECT_EQ(Bytes(second.bytes.begin() + 18, second.bytes.end()), Bytes(pcm.begin() + 4000, pcm.end()));
  EXPECT_DOUBLE_EQ(second.start, 1000);
  EXPECT_DOUBLE_EQ(second.duration, 152);
  EXPECT_DOUBLE_EQ(AudioTime(), 1152);

  // Nothing is left: no buffer, the time stays.
  EXPECT_FALSE(Samples(10).present);
  EXPECT_DOUBLE_EQ(AudioTime(), 1152);
}

// A decoder that holds the audio of the last piece back (as a parser holds
// its last frame) gives it up when the track ends: every byte comes out,
// Drain is asked once per run to the end, and again after a seek.
TEST_F(Audio, WhatTheDecoderHoldsBackComesOutAtTheEnd) {
  doubles.audioDecoder.holdLast = true;
  const Bytes first = testsupport::Filler(400, 1), second = testsupport::Filler(400, 2);
  Bytes pcm = Decoded(first);
  const Bytes more = Decoded(second);
  pcm.insert(pcm.end(), more.begin(), more.end());
  const AudioSpec a = Stereo1000({first, second});
  VideoSpec v;
  v.frames = 10;
  OpenBytes(MediaFile(&v, {}, &a));

  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run == 1 ? "from the open" : "after a seek to 0");
    const AudioBuffer all = Samples(1000);
    ASSERT_TRUE(all.present);
    EXPECT_EQ(Bytes(all.bytes.begin() + 18, all.bytes.end()), pcm);
    EXPECT_DOUBLE_EQ(all.duration, 400);
    EXPECT_FALSE(Samples(10).present);
    EXPECT_EQ(doubles.AudioDecoder()->CountOf("Drain"), static_cast<size_t>(run));
    ASSERT_EQ(c->Seek(0), platform::S_OK);
  }
}

TEST_F(Audio, CountWithinTheHeldOverBytesReadsNothingNew) {
  const Bytes input = testsupport::Filler(2304, 7);
  const Bytes pcm = Decoded(input);
  const AudioSpec a = Stereo1000({input});
  OpenBytes(MediaFile(nullptr, {}, &a));
  ASSERT_TRUE(Samples(1000).present);
  const AudioBuffer rest = Samples(100);
  EXPECT_EQ(DecoderInputs(), 1u);
  EXPECT_EQ(Bytes(rest.bytes.begin() + 18, rest.bytes.end()), Bytes(pcm.begin() + 4000, pcm.begin() + 4400));
  EXPECT_EQ(Impl()->HeldAudioBytes(), 208u);
  EXPECT_EQ(Impl()->HeldAudioCapacity(), 608u + 4096u) << "the block is kept, not shrunk";
}

TEST_F(Audio, ZeroSamplesHandsOutOneChunkAsDecoded) {
  const Bytes input = testsupport::Filler(2304, 3);
  const AudioSpec a = Stereo1000({input});
  OpenBytes(MediaFile(nullptr, {}, &a));
  const AudioBuffer chunk = Samples(0);
  ASSERT_TRUE(chunk.present);
  Bytes expected = hostdoubles::AudioDecoderDouble::PcmRecord(1000, 2);
  const Bytes pcm = Decoded(input);
  expected.insert(expected.end(), pcm.begin(), pcm.end());
  EXPECT_EQ(chunk.bytes, expected);
  // Timed as a read by count is: from the audio's time, for its samples
  // (4 bytes a stereo frame at 1000 Hz), and the time moves on.
  const double ms = static_cast<double>(pcm.size() / 4);
  EXPECT_TRUE(chunk.hasStart);
  EXPECT_DOUBLE_EQ(chunk.start, 0);
  EXPECT_DOUBLE_EQ(chunk.duration, ms);
  EXPECT_DOUBLE_EQ(AudioTime(), ms);
  // The decoder was given the track's format record, then the bytes.
  ASSERT_EQ(DecoderInputs(), 1u);
  const Bytes& in = doubles.AudioDecoder()->inputs[0];
  ASSERT_EQ(in.size(), 18u + 2304u);
  EXPECT_EQ(U16(in, 0), 1);
  EXPECT_EQ(U16(in, 16), 0);
  EXPECT_EQ(Bytes(in.begin() + 18, in.end()), input);
}

TEST_F(Audio, NegativeCountIsAnInvalidArgumentOnlyWithAnAudioTrack) {
  const AudioSpec a = Stereo1000({testsupport::Filler(400)});
  OpenBytes(MediaFile(nullptr, {}, &a));
  EXPECT_FALSE(Samples(-5, kInvalidArgument).present);
  EXPECT_DOUBLE_EQ(AudioTime(), 0);

  VideoSpec v;
  OpenBytes(VideoFile(v));
  EXPECT_FALSE(Samples(-5, platform::S_OK).present);
}

TEST_F(Audio, CountWhoseBufferWouldNotFit32BitsIsRefused) {
  const AudioSpec a = Stereo1000({testsupport::Filler(400)});
  OpenBytes(MediaFile(nullptr, {}, &a));
  EXPECT_FALSE(Samples(INT32_MAX, kInvalidArgument).present);
  EXPECT_FALSE(Samples(600000000, kInvalidArgument).present);  // 2.4e9 bytes
  EXPECT_DOUBLE_EQ(AudioTime(), 0);
  EXPECT_EQ(DecoderInputs(), 0u);
  // A fitting count still works afterwards.
  EXPECT_EQ(Samples(50).bytes.size(), 18u + 200u);
}

TEST_F(Audio, SampleRateZeroHandsOutNothing) {
  AudioSpec a = Stereo1000({testsupport::Filler(400)});
  a.sampleRate = 0;
  OpenBytes(MediaFile(nullptr, {}, &a));
  EXPECT_FALSE(Samples(100).present);
  EXPECT_FALSE(ByDuration(100).present);
  EXPECT_EQ(c->SkipAudio(100), platform::S_OK);
  EXPECT_DOUBLE_EQ(AudioTime(), 0);
}

struct ChannelCase {
  const char* name;
  int16_t channels;
  uint32_t mask;
};

void PrintTo(const ChannelCase& k, std::ostream* os) { *os << k.name; }

class ManyChannels : public Audio, public testing::WithParamInterface<ChannelCase> {};

TEST_P(ManyChannels, GetTheExtensibleRecord) {
  const ChannelCase& k = GetParam();
  AudioSpec a;
  a.sampleRate = 1000;
  a.channels = k.channels;
  a.packets = {testsupport::Filler(static_cast<size_t>(k.channels) * 2 * 50, 9)};
  OpenBytes(MediaFile(nullptr, {}, &a));
  const AudioBuffer b = Samples(10);
  const size_t frame = static_cast<size_t>(k.channels) * 2;
  ASSERT_EQ(b.bytes.size(), 40u + 10 * frame);
  EXPECT_EQ(U16(b.bytes, 0), 0xFFFE);
  EXPECT_EQ(U16(b.bytes, 2), static_cast<uint16_t>(k.channels));
  EXPECT_EQ(U16(b.bytes, 12), frame);
  EXPECT_EQ(U32(b.bytes, 8), 1000u * frame);
  EXPECT_EQ(U16(b.bytes, 16), 22);
  EXPECT_EQ(U16(b.bytes, 18), 16);
  EXPECT_EQ(U32(b.bytes, 20), k.mask);
  const uint8_t subtypePcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                  0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  EXPECT_EQ(std::memcmp(&b.bytes[24], subtypePcm, 16), 0);
  // The samples follow the decoder's own 40-byte record, cut after it.
  const Bytes pcm = Decoded(a.packets[0]);
  EXPECT_EQ(Bytes(b.bytes.begin() + 40, b.bytes.end()), Bytes(pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(10 * frame)));
  EXPECT_DOUBLE_EQ(b.duration, 10);
}

INSTANTIATE_TEST_SUITE_P(Cases, ManyChannels,
                         testing::Values(ChannelCase{"Six", 6, 0x3F}, ChannelCase{"Three", 3, 0xB},
                                         ChannelCase{"Ten", 10, 0}),
                         CaseName<ChannelCase>);

struct EmptyChunkCase {
  const char* name;
  int32_t pieces;     // of 16348 bytes each in the track
  int32_t dataFrom;   // decoder outputs [dataFrom, dataUntil) carry the piece
  int32_t dataUntil;
  int32_t count;      // samples asked for
  int32_t delivered;  // sample frames handed out (0: no buffer)
  int32_t outputs;    // decoder outputs the read took
};

void PrintTo(const EmptyChunkCase& k, std::ostream* os) { *os << k.name; }

class EmptyChunks : public Audio, public testing::WithParamInterface<EmptyChunkCase> {};

// Chunks that carry no audio after their record do not end a read: one that
// has nothing yet reads on to the audio behind them or to the end of the
// track; one that holds audio already is handed out after 250 in a row.
TEST_P(EmptyChunks, EndAReadOnlyOnceItHoldsAudio) {
  const EmptyChunkCase& k = GetParam();
  doubles.LeaveOut(HostClass::kAudioDecoder);
  EmptyChunkAudioDecoder decoder;
  // The component goes before the decoder, however the test ends.
  struct ReleaseFirst {
    std::vector<ComPtr<IUnknown>>& objects;
    ComPtr<IOGMFile3>& component;
    ~ReleaseFirst() {
      objects.clear();
      component.Reset();
    }
  } releaseFirst{kept, c};
  decoder.dataFrom = k.dataFrom;
  decoder.dataUntil = k.dataUntil;
  AudioSpec a = Stereo1000({});
  for (int i = 0; i < k.pieces; ++i) a.packets.push_back(testsupport::Filler(16348, static_cast<uint8_t>(i)));
  OpenBytes(MediaFile(nullptr, {}, &a));
  const AudioBuffer b = Samples(k.count);
  EXPECT_EQ(decoder.outputs, k.outputs);
  if (k.delivered == 0) {
    EXPECT_FALSE(b.present);
  } else {
    ASSERT_TRUE(b.present);
    const Bytes& piece = a.packets[static_cast<size_t>(k.dataFrom)];
    const size_t bytes = static_cast<size_t>(k.delivered) * 4;
    ASSERT_EQ(b.bytes.size(), 18u + bytes);
    EXPECT_EQ(Bytes(b.bytes.begin() + 18, b.bytes.end()),
              Bytes(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(bytes)));
  }
  EXPECT_DOUBLE_EQ(AudioTime(), k.delivered);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EmptyChunks,
    testing::Values(
        // The end of the track: nothing, once every piece was tried.
        EmptyChunkCase{"OnlyEmptyToTheEnd", 260, 0, 0, 100, 0, 260},
        EmptyChunkCase{"AudioAfter300Empty", 310, 300, 310, 100, 100, 301},
        // 4087 of the 5000 samples, then 250 empty chunks.
        EmptyChunkCase{"250EmptyAfterSomeAudio", 260, 0, 1, 5000, 4087, 251}),
    CaseName<EmptyChunkCase>);

// ---------------------------------------------------------------- compressed

// With CompressedAudio on, reads by count cut the track's bytes as if they
// were PCM (behind the PCM record, the rest held over) and a read of 0 hands
// out one piece behind the track's own record, a held-over rest first.
struct CompressedCase {
  const char* name;
  const char* formatTag;
  int16_t channels;
  uint16_t tag;            // wFormatTag of the track's record
  size_t trackRecord;      // bytes of that record
  size_t pcmRecord;        // bytes of the record in front of a read by count
  std::vector<int32_t> counts;  // the reads, repeated until one gives nothing
};

void PrintTo(const CompressedCase& k, std::ostream* os) { *os << k.name; }

class Compressed : public Audio, public testing::WithParamInterface<CompressedCase> {};

// Pieces: 16348 bytes, then 9657; the track ends inside a sample frame.
std::vector<Bytes> CompressedPackets() {
  return {testsupport::Filler(10000, 1), testsupport::Filler(9000, 2), testsupport::Filler(7002, 3),
          testsupport::Filler(3, 4)};
}

Bytes Joined(const std::vector<Bytes>& packets) {
  Bytes all;
  for (const Bytes& p : packets) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_P(Compressed, ReadsHandOutTheTrackBytesInOrder) {
  const CompressedCase& k = GetParam();
  AudioSpec a = Stereo1000(CompressedPackets());
  a.formatTag = k.formatTag;
  a.channels = k.channels;
  OpenBytes(MediaFile(nullptr, {}, &a));
  ASSERT_EQ(c->put_CompressedAudio(platform::VARIANT_TRUE), platform::S_OK);
  const size_t frame = static_cast<size_t>(k.channels) * 2;

  Bytes handedOut;
  double time = 0;
  size_t reads = 0;
  for (;; ++reads) {
    ASSERT_LT(reads, 1000u);
    const int32_t count = k.counts[reads % k.counts.size()];
    SCOPED_TRACE("read " + std::to_string(reads) + " of " + std::to_string(count));
    const AudioBuffer b = Samples(count);
    if (!b.present) break;
    const size_t record = count == 0 ? k.trackRecord : k.pcmRecord;
    ASSERT_GT(b.bytes.size(), record);
    EXPECT_EQ(U16(b.bytes, 0), count == 0 ? k.tag : (k.channels > 2 ? 0xFFFE : 1));
    EXPECT_EQ(U16(b.bytes, 2), static_cast<uint16_t>(k.channels));
    EXPECT_EQ(U32(b.bytes, 4), 1000u);
    EXPECT_EQ(18u + U16(b.bytes, 16), record);
    const size_t data = b.bytes.size() - record;
    if (count == 0) {
      EXPECT_LE(data, 16348u);
      EXPECT_FALSE(b.hasStart);
    } else {
      EXPECT_LE(data, static_cast<size_t>(count) * frame);
      // Timed as the PCM it would be; a part of a sample frame counts whole.
      EXPECT_DOUBLE_EQ(b.start, time);
      EXPECT_DOUBLE_EQ(b.duration, static_cast<double>((data + frame - 1) / frame));
      time += b.duration;
    }
    EXPECT_DOUBLE_EQ(AudioTime(), time);
    handedOut.insert(handedOut.end(), b.bytes.begin() + static_cast<std::ptrdiff_t>(record), b.bytes.end());
  }
  EXPECT_EQ(handedOut, Joined(a.packets));
  EXPECT_EQ(DecoderInputs(), 0u);
  // At the end every read hands out nothing.
  EXPECT_FALSE(Samples(100).present);
  EXPECT_FALSE(Samples(0).present);
  EXPECT_DOUBLE_EQ(AudioTime(), time);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Compressed,
    testing::Values(
        // MP3's record is 30 bytes, the PCM record in front of a read by count 18.
        CompressedCase{"Mp3ByCount", "0055", 2, 0x55, 30, 18, {1001}},
        CompressedCase{"Mp3MonoByCount", "0055", 1, 0x55, 30, 18, {100}},
        CompressedCase{"Mp3Pieces", "0055", 2, 0x55, 30, 18, {0}},
        CompressedCase{"Mp3Mixed", "0055", 2, 0x55, 30, 18, {1001, 0, 37, 0, 5000}},
        // Six channels: the PCM record of 40 bytes, the track's of 18.
        CompressedCase{"SixChannelsByCount", "0001", 6, 1, 18, 40, {1001}},
        CompressedCase{"SixChannelsMixed", "0001", 6, 1, 18, 40, {333, 0}}),
    CaseName<CompressedCase>);

// Decoded audio held over when CompressedAudio goes on is no part of the
// compressed stream: the compressed bytes start after the piece it came from.
TEST_F(Audio, CompressedBytesFollowTheLastPieceDecoded) {
  const AudioSpec a = Stereo1000({testsupport::Filler(16348, 5), testsupport::Filler(5000, 6)});
  OpenBytes(MediaFile(nullptr, {}, &a));
  ASSERT_TRUE(Samples(1000).present);
  ASSERT_EQ(DecoderInputs(), 1u);
  ASSERT_EQ(c->put_CompressedAudio(platform::VARIANT_TRUE), platform::S_OK);
  Bytes handedOut;
  for (AudioBuffer b = Samples(1001); b.present; b = Samples(1001)) {
    handedOut.insert(handedOut.end(), b.bytes.begin() + 18, b.bytes.end());
  }
  EXPECT_EQ(handedOut, a.packets[1]);
  EXPECT_EQ(DecoderInputs(), 1u);
}

// Compressed bytes held over when CompressedAudio goes off go to the decoder
// before the track's next bytes, so the PCM goes on where the compressed
// bytes stopped, whether the next read is by count or of one chunk.
TEST_F(Audio, HeldCompressedBytesAreDecodedWhenCompressedAudioGoesOff) {
  const AudioSpec a = Stereo1000({testsupport::Filler(16348, 5), testsupport::Filler(5000, 6)});
  const Bytes track = Joined(a.packets);
  for (const int32_t first : {1000, 0}) {
    SCOPED_TRACE("first PCM read of " + std::to_string(first));
    kept.clear();
    c.Reset();
    OpenBytes(MediaFile(nullptr, {}, &a));
    ASSERT_EQ(c->put_CompressedAudio(platform::VARIANT_TRUE), platform::S_OK);
    const AudioBuffer compressed = Samples(1001);
    ASSERT_EQ(compressed.bytes.size(), 18u + 4004u);
    ASSERT_EQ(c->put_CompressedAudio(platform::VARIANT_FALSE), platform::S_OK);

    const Bytes rest(track.begin() + 4004, track.end());
    Bytes pcm;
    for (AudioBuffer b = Samples(first); b.present; b = Samples(first)) {
      pcm.insert(pcm.end(), b.bytes.begin() + 18, b.bytes.end());
    }
    EXPECT_EQ(pcm, Decoded(rest));
    // The held bytes went in first, on their own, behind the PCM record.
    ASSERT_GE(DecoderInputs(), 1u);
    const Bytes& in = doubles.AudioDecoder()->inputs[0];
    ASSERT_EQ(in.size(), 18u + 16348u - 4004u);
    EXPECT_EQ(U16(in, 0), 1);
    EXPECT_EQ(Bytes(in.begin() + 18, in.end()), Bytes(rest.begin(), rest.begin() + 16348 - 4004));
  }
}

struct DurationCase {
  const char* name;
  int64_t rate;
  double ms;
  int32_t samples;  // 0: no buffer
};

void PrintTo(const DurationCase& k, std::ostream* os) { *os << k.name; }

class ReadAudioCount : public Audio, public testing::WithParamInterface<DurationCase> {};

TEST_P(ReadAudioCount, AsksForTheSamplesInTheDuration) {
  const DurationCase& k = GetParam();
  AudioSpec a = Stereo1000({testsupport::Filler(2000)});
  a.sampleRate = k.rate;
  OpenBytes(MediaFile(nullptr, {}, &a));
  const AudioBuffer b = ByDuration(k.ms);
  if (k.samples == 0) {
    EXPECT_FALSE(b.present);
    EXPECT_EQ(DecoderInputs(), 0u);
    return;
  }
  ASSERT_TRUE(b.present);
  EXPECT_EQ(b.bytes.size(), 18u + 4u * static_cast<size_t>(k.samples));
  EXPECT_DOUBLE_EQ(b.duration, k.samples * 1000.0 / static_cast<double>(k.rate));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadAudioCount,
                         testing::Values(DurationCase{"TenMsAt44100", 44100, 10, 441},
                                         DurationCase{"TenMsAt22050", 22050, 10, 220},
                                         DurationCase{"HundredthMsAt44100", 44100, 0.01, 0}),
                         CaseName<DurationCase>);

TEST_F(Audio, SkipAudioDropsLongAmountsInPiecesOfTenSeconds) {
  // 25 s at 1000 Hz stereo: 100000 decoded bytes from 50000 input bytes.
  AudioSpec a = Stereo1000({});
  for (int i = 0; i < 5; ++i) a.packets.push_back(testsupport::Filler(10000, static_cast<uint8_t>(i)));
  OpenBytes(MediaFile(nullptr, {}, &a));
  doubles.Log().Clear();
  ASSERT_EQ(c->SkipAudio(25000), platform::S_OK);
  EXPECT_DOUBLE_EQ(AudioTime(), 25000);
  // Out buffers: a format record and at most ten seconds of samples each.
  EXPECT_EQ(doubles.Log().Count("AudioSample.Allocate(40018)"), 2u);
  EXPECT_EQ(doubles.Log().Count("AudioSample.Allocate(20018)"), 1u);
  EXPECT_EQ(doubles.Log().Matching("AudioSample.SetDuration").size(), 3u);
}

Bytes VideoAndAudio(int frames, size_t audioBytes) {
  VideoSpec v;
  v.frames = frames;
  const AudioSpec a = Stereo1000({testsupport::Filler(audioBytes)});
  return MediaFile(&v, {}, &a);
}

TEST_F(Audio, SkipAudioNegativeBringsTheVideoUpToTheAudio) {
  OpenBytes(VideoAndAudio(20, 4000));
  ASSERT_TRUE(ByDuration(200).present);
  ASSERT_DOUBLE_EQ(AudioTime(), 200);
  ASSERT_DOUBLE_EQ(VideoTime(), 0);
  ASSERT_EQ(c->SkipAudio(-1), platform::S_OK);
  EXPECT_DOUBLE_EQ(VideoTime(), 200);
  EXPECT_DOUBLE_EQ(AudioTime(), 200);
  const Frame f = Read();
  EXPECT_DOUBLE_EQ(f.start, 200);
  EXPECT_TRUE(f.discontinuity);
}

TEST_F(Audio, SkipAudioNegativeDropsTheAudioBehindTheVideo) {
  OpenBytes(VideoAndAudio(20, 4000));
  for (int i = 0; i < 5; ++i) Read();
  ASSERT_DOUBLE_EQ(VideoTime(), 200);
  ASSERT_EQ(c->SkipAudio(-1), platform::S_OK);
  EXPECT_DOUBLE_EQ(AudioTime(), 200);
  EXPECT_DOUBLE_EQ(VideoTime(), 200);
  const AudioBuffer next = ByDuration(10);
  EXPECT_DOUBLE_EQ(next.start, 200);
  // 200 samples of four bytes were dropped: the next ones follow them.
  const Bytes pcm = Decoded(testsupport::Filler(4000));
  EXPECT_EQ(Bytes(next.bytes.begin() + 18, next.bytes.end()), Bytes(pcm.begin() + 800, pcm.begin() + 840));
}

// ---------------------------------------------------------------- a late track

struct LateTrackCase {
  const char* name;
  int64_t leadSamples;  // at 1000 Hz: where the track's first sample lies
};

void PrintTo(const LateTrackCase& k, std::ostream* os) { *os << k.name; }

class LateTrack : public Audio, public testing::WithParamInterface<LateTrackCase> {};

// An audio track that starts long after the video: its granule positions
// say so. Silence of that length comes first, made as it is read (never
// held whole), then the track's own samples; a seek to just before its
// first sample gives the rest of the silence and then the same samples.
TEST_P(LateTrack, SilenceOfAnyLengthComesFirstMadeAsItIsRead) {
  const int64_t lead = GetParam().leadSamples;
  const Bytes input = testsupport::Filler(400, 5);
  const Bytes pcm = Decoded(input);
  const AudioSpec a = Stereo1000({input});
  VideoSpec v;
  testsupport::PageRewriter pages(MediaFile(&v, {}, &a));
  for (testsupport::RawPage& p : pages.Pages()) {
    if (p.serial == kAudioSerial && !p.bos) p.granule += lead;
  }
  OpenBytes(pages.Build());
  double duration = 0;
  c->get_audioDuration(&duration);
  EXPECT_DOUBLE_EQ(duration, static_cast<double>(lead + 100));
  EXPECT_EQ(Impl()->HeldAudioBytes(), 0u);

  const int32_t read = 7000;
  const uint32_t mostHeld = 4 * 1000 + 4096;  // what one piece of a second leaves
  int64_t silent = 0;
  Bytes after;
  while (silent < lead) {
    const AudioBuffer b = Samples(read);
    ASSERT_TRUE(b.present) << "at sample " << silent;
    ASSERT_LE(Impl()->HeldAudioBytes(), mostHeld);
    size_t k = 18;
    while (k < b.bytes.size() && silent < lead) {
      ASSERT_EQ(U32(b.bytes, k), 0u) << "sample " << silent;
      k += 4;
      ++silent;
    }
    after.insert(after.end(), b.bytes.begin() + static_cast<std::ptrdiff_t>(k), b.bytes.end());
  }
  const AudioBuffer rest = Samples(read);
  after.insert(after.end(), rest.bytes.begin() + (rest.present ? 18 : 0), rest.bytes.end());
  EXPECT_EQ(after, pcm);

  const double target = static_cast<double>(lead - 10);
  ASSERT_EQ(c->Seek(target), platform::S_OK);
  const AudioBuffer seek = Samples(20);
  ASSERT_TRUE(seek.present);
  Bytes expected(18 + 40, 0);
  expected.insert(expected.end(), pcm.begin(), pcm.begin() + 40);
  EXPECT_EQ(Bytes(seek.bytes.begin() + 18, seek.bytes.end()), Bytes(expected.begin() + 18, expected.end()));
  EXPECT_DOUBLE_EQ(seek.start, target);
}

INSTANTIATE_TEST_SUITE_P(Cases, LateTrack,
                         testing::Values(LateTrackCase{"SeventySeconds", 70000},
                                         LateTrackCase{"OverAnHour", 3700000}),
                         CaseName<LateTrackCase>);

}  // namespace
}  // namespace deliverytest
