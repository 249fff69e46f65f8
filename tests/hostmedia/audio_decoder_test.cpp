// The host audio decoder against ffmpeg's own decode of the same streams:
// every codec of the format table that libavcodec has, fed in pieces behind
// the format block the component builds, must give ffmpeg's signed 16-bit
// samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>

#include "audio_test_media.h"
#include "hostmedia/audio/audio_ffmpeg.h"
#include "audio_text_host.h"
#include "container/media_catalogue.h"
#include "container/ogm.h"
#include "hostmedia/module/register_direct.h"
#include "norvogmfile3/wide_string.h"

namespace audio_text_test {
namespace {

using platform::ComPtr;

constexpr size_t kPiece = 16348;

uint16_t Get16(const std::vector<uint8_t>& v, size_t at) {
  return static_cast<uint16_t>(v[at] | (v[at + 1] << 8));
}
uint32_t Get32(const std::vector<uint8_t>& v, size_t at) {
  return Get16(v, at) | (static_cast<uint32_t>(Get16(v, at + 2)) << 16);
}

std::string Source(int channels, int rate, double seconds) {
  static const char* voices[] = {"0.6*sin(2*PI*440*t)+0.05*random(0)", "0.4*sin(2*PI*660*t+1)",
                                 "0.3*sin(2*PI*220*t)", "0.2*sin(2*PI*110*t)",
                                 "0.3*sin(2*PI*880*t)", "0.3*sin(2*PI*330*t+2)"};
  std::string expr;
  for (int c = 0; c < channels; ++c) expr += std::string(c ? "|" : "") + voices[c % 6];
  return "-f lavfi -i 'aevalsrc=" + expr + ":s=" + std::to_string(rate) +
         ":d=" + std::to_string(seconds) + "'";
}

// A clip, the bytes the component would hand over, and ffmpeg's decode.
struct Clip {
  std::string file;
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> fmt;  // WAVE clips: their own fmt chunk
  std::vector<int16_t> oracle;
};

// Clips are made once per process and shared by the tests.
const Clip& MakeClip(const std::string& name, const std::string& encode, bool wave,
                     int channels, int rate, double seconds = 1.0) {
  static std::map<std::string, Clip> made;
  auto found = made.find(name);
  if (found != made.end()) return found->second;
  Clip clip;
  clip.file = ScratchDir() + "/" + name;
  const bool ok = Shell("ffmpeg -nostdin -hide_banner -v error -y -threads 1 " +
                        Source(channels, rate, seconds) + " " + encode + " '" + clip.file + "'");
  if (ok) {
    if (wave) {
      WaveFile w = ReadWave(clip.file);
      clip.bytes = std::move(w.data);
      clip.fmt = std::move(w.fmt);
    } else {
      clip.bytes = ReadFileBytes(clip.file);
    }
    clip.oracle = FfmpegDecode(clip.file);
  }
  return made.emplace(name, std::move(clip)).first->second;
}

class AudioDecoderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    InstallSampleClasses();
    hostmedia::RegisterAudioAndTextClasses();
    // The corrupt streams below would fill the log.
    av_log_set_level(AV_LOG_QUIET);
  }
};

struct CodecCase {
  const char* name;
  const char* encode;  // ffmpeg output options
  bool wave;           // stream bytes are a WAVE file's data chunk
  uint32_t tag;        // the track's tag, as the catalogue holds it
  int channels;
  int rate;
  int bits;            // the catalogue's bits per sample
};

const CodecCase kCodecs[] = {
    {"pcm16.wav", "-c:a pcm_s16le", true, 0x0001, 2, 44100, 16},
    {"pcm8.wav", "-c:a pcm_u8", true, 0x0001, 1, 22050, 8},
    {"pcm24.wav", "-c:a pcm_s24le", true, 0x0001, 2, 48000, 24},
    {"pcm32.wav", "-c:a pcm_s32le", true, 0x0001, 1, 32000, 32},
    {"msadpcm2.wav", "-c:a adpcm_ms -block_size 2048", true, 0x0002, 2, 44100, 16},
    {"msadpcm1.wav", "-c:a adpcm_ms -block_size 256", true, 0x0002, 1, 8000, 16},
    {"ima2.wav", "-c:a adpcm_ima_wav -block_size 2048", true, 0x0011, 2, 44100, 16},
    {"ima1.wav", "-c:a adpcm_ima_wav -block_size 512", true, 0x0011, 1, 22050, 16},
    {"alaw.wav", "-c:a pcm_alaw", true, 0x0006, 1, 8000, 8},
    {"mulaw.wav", "-c:a pcm_mulaw", true, 0x0007, 2, 8000, 8},
    {"gsm.wav", "-c:a libgsm_ms", true, 0x0031, 1, 8000, 0},
    {"a.mp2", "-c:a mp2 -b:a 192k -f mp2", false, 0x0050, 2, 44100, 0},
    {"a.mp3", "-c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 -f mp3", false, 0x0055,
     2, 44100, 0},
    {"m.mp3", "-c:a libmp3lame -b:a 32k -write_xing 0 -id3v2_version 0 -f mp3", false, 0x0055, 1,
     22050, 0},
    // MPEG audio of another layer than its tag says still decodes.
    {"a.mp3", "-c:a libmp3lame -b:a 128k -write_xing 0 -id3v2_version 0 -f mp3", false, 0x0050,
     2, 44100, 0},
    {"a.ac3", "-c:a ac3 -b:a 192k -f ac3", false, 0x2000, 2, 48000, 16},
    {"six.ac3", "-c:a ac3 -b:a 384k -f ac3", false, 0x2000, 6, 48000, 16},
    {"six.ac3", "-c:a ac3 -b:a 384k -f ac3", false, 0x0092, 6, 48000, 16},
};

// The decoded PCM is ffmpeg's, sample for sample; a parser may keep back
// at most the last frame.
void ExpectSameAsFfmpeg(const Decoded& got, const std::vector<int16_t>& oracle, size_t heldBack,
                        int channels) {
  ASSERT_FALSE(oracle.empty());
  ASSERT_LE(got.pcm.size(), oracle.size());
  EXPECT_LE(oracle.size() - got.pcm.size(), heldBack * static_cast<size_t>(channels));
  size_t firstDiff = got.pcm.size();
  for (size_t i = 0; i < got.pcm.size(); ++i) {
    if (got.pcm[i] != oracle[i]) {
      firstDiff = i;
      break;
    }
  }
  EXPECT_EQ(firstDiff, got.pcm.size()) << "first difference at sample value " << firstDiff;
}

TEST_F(AudioDecoderTest, EveryCodecDecodesLikeFfmpeg) {
  for (const CodecCase& c : kCodecs) {
    SCOPED_TRACE(std::string(c.name) + " tag " + std::to_string(c.tag));
    const Clip& clip = MakeClip(c.name, c.encode, c.wave, c.channels, c.rate);
    ASSERT_FALSE(clip.bytes.empty());
    const std::vector<uint8_t> block =
        ComponentBlock(c.tag, static_cast<int16_t>(c.channels), static_cast<uint32_t>(c.rate), c.bits);
    ASSERT_GE(block.size(), 18u);
    if (c.wave) {
      // The clip is framed as the block says.
      ASSERT_GE(clip.fmt.size(), 16u);
      EXPECT_EQ(Get16(clip.fmt, 12), Get16(block, 12)) << "block align";
    }
    ComPtr<host::AudioDecoder> decoder = NewDecoder();
    ASSERT_TRUE(decoder);
    decoder->SetOutputFormat(static_cast<uint32_t>(c.rate), c.channels, 16, 0);
    decoder->Restart(20);
    Decoded got;
    Feed(decoder.Get(), block, clip.bytes, kPiece, &got);
    // A parser's last frame comes out at the end.
    Drain(decoder.Get(), &got);
    ExpectSameAsFfmpeg(got, clip.oracle, 0, c.channels);

    // Every record is the component's PCM record for the track.
    ASSERT_FALSE(got.records.empty());
    for (const auto& r : got.records) {
      ASSERT_EQ(r.size(), c.channels > 2 ? 40u : 18u);
      EXPECT_EQ(Get16(r, 0), c.channels > 2 ? 0xFFFE : 0x0001);
      EXPECT_EQ(Get16(r, 2), c.channels);
      EXPECT_EQ(Get32(r, 4), static_cast<uint32_t>(c.rate));
      EXPECT_EQ(Get16(r, 12), 2 * c.channels);
      EXPECT_EQ(Get32(r, 8), static_cast<uint32_t>(2 * c.channels * c.rate));
      EXPECT_EQ(Get16(r, 14), 16);
      if (c.channels > 2) {
        EXPECT_EQ(Get16(r, 16), 22);
        EXPECT_EQ(Get16(r, 18), 16);
        EXPECT_EQ(Get32(r, 20), 0x3Fu);
        const uint8_t pcmGuid[16] = {0x01, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        EXPECT_EQ(std::memcmp(r.data() + 24, pcmGuid, 16), 0);
      } else {
        EXPECT_EQ(Get16(r, 16), 0);
      }
    }
  }
}

TEST_F(AudioDecoderTest, SplitPointsDoNotChangeThePcm) {
  const CodecCase* picks[] = {&kCodecs[2], &kCodecs[4], &kCodecs[6], &kCodecs[10], &kCodecs[12],
                              &kCodecs[15]};
  for (const CodecCase* c : picks) {
    SCOPED_TRACE(c->name);
    const Clip& clip = MakeClip(c->name, c->encode, c->wave, c->channels, c->rate);
    const std::vector<uint8_t> block = ComponentBlock(
        c->tag, static_cast<int16_t>(c->channels), static_cast<uint32_t>(c->rate), c->bits);
    std::vector<int16_t> first;
    for (size_t piece : {kPiece, size_t{7}, size_t{1}, size_t{1000}}) {
      SCOPED_TRACE(piece);
      ComPtr<host::AudioDecoder> decoder = NewDecoder();
      decoder->SetOutputFormat(static_cast<uint32_t>(c->rate), c->channels, 16, 0);
      Decoded got;
      Feed(decoder.Get(), block, clip.bytes, piece, &got);
      ASSERT_FALSE(got.pcm.empty());
      if (first.empty()) {
        first = got.pcm;
      } else {
        EXPECT_EQ(got.pcm, first);
      }
    }
  }
}

TEST_F(AudioDecoderTest, RestartDropsHalfBlocksAndParserState) {
  // IMA ADPCM: blocks stand alone, so decoding from block k gives ffmpeg's
  // samples from k blocks on, whatever was fed before the restart.
  {
    const CodecCase& c = kCodecs[6];
    const Clip& clip = MakeClip(c.name, c.encode, c.wave, c.channels, c.rate);
    const std::vector<uint8_t> block = ComponentBlock(c.tag, 2, 44100, 16);
    const size_t blockBytes = 2048, samplesPerBlock = 2041, k = 5;
    ComPtr<host::AudioDecoder> decoder = NewDecoder();
    decoder->SetOutputFormat(44100, 2, 16, 0);
    Decoded before;
    Feed(decoder.Get(), block,
         std::vector<uint8_t>(clip.bytes.begin(), clip.bytes.begin() + 3 * blockBytes + 700), kPiece,
         &before);
    EXPECT_EQ(before.pcm.size(), 3 * samplesPerBlock * 2);
    decoder->Restart(20);
    Decoded after;
    Feed(decoder.Get(), block,
         std::vector<uint8_t>(clip.bytes.begin() + k * blockBytes, clip.bytes.end()), kPiece, &after);
    ASSERT_FALSE(after.pcm.empty());
    const std::vector<int16_t> expected(clip.oracle.begin() + k * samplesPerBlock * 2, clip.oracle.end());
    EXPECT_EQ(after.pcm, expected);
  }
  // MP3: cut in the middle of a frame, restart, go on from a later frame:
  // the same as ffmpeg decoding the stream from that frame.
  {
    const CodecCase& c = kCodecs[12];
    const Clip& clip = MakeClip(c.name, c.encode, c.wave, c.channels, c.rate);
    const std::vector<uint8_t> block = ComponentBlock(c.tag, 2, 44100, 0);
    // Frames of 128 kbit/s at 44100 Hz are 417 or 418 bytes: find the
    // tenth frame header.
    size_t at = 0;
    for (int frame = 0; frame < 10; ++frame) {
      const uint8_t b2 = clip.bytes[at + 2];
      ASSERT_EQ(clip.bytes[at], 0xFF);
      at += 144 * 128000 / 44100 + ((b2 >> 1) & 1);
    }
    ASSERT_EQ(clip.bytes[at], 0xFF);
    const std::string tailFile = ScratchDir() + "/tail.mp3";
    {
      FILE* f = std::fopen(tailFile.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(clip.bytes.data() + at, 1, clip.bytes.size() - at, f);
      std::fclose(f);
    }
    const std::vector<int16_t> expected = FfmpegDecode(tailFile);
    ComPtr<host::AudioDecoder> decoder = NewDecoder();
    decoder->SetOutputFormat(44100, 2, 16, 0);
    Decoded before;
    Feed(decoder.Get(), block, std::vector<uint8_t>(clip.bytes.begin(), clip.bytes.begin() + 3000),
         kPiece, &before);
    EXPECT_FALSE(before.pcm.empty());
    decoder->Restart(20);
    Decoded after;
    Feed(decoder.Get(), block,
         std::vector<uint8_t>(clip.bytes.begin() + static_cast<std::ptrdiff_t>(at), clip.bytes.end()),
         kPiece, &after);
    ExpectSameAsFfmpeg(after, expected, 1152, 2);
  }
}

TEST_F(AudioDecoderTest, ConvertsToTheRequestedRateAndChannels) {
  const CodecCase& c = kCodecs[0];  // PCM, stereo, 44100
  const Clip& clip = MakeClip(c.name, c.encode, c.wave, c.channels, c.rate);
  const std::vector<uint8_t> block = ComponentBlock(1, 2, 44100, 16);
  struct Want {
    uint32_t rate;
    int channels;
    uint32_t gotRate;
    int gotChannels;
    const char* ffmpeg;
  } wants[] = {
      {48000, 1, 48000, 1, "-ar 48000 -ac 1"},
      {22050, 2, 22050, 2, "-ar 22050"},
      {44100, 6, 44100, 6, "-ac 6"},
      {0, 0, 44100, 2, ""},  // the stream's own
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(w.ffmpeg);
    ComPtr<host::AudioDecoder> decoder = NewDecoder();
    decoder->SetOutputFormat(w.rate, w.channels, 16, 0);
    Decoded got;
    Feed(decoder.Get(), block, clip.bytes, kPiece, &got);
    // The resampler's last few samples come out at the end.
    Drain(decoder.Get(), &got);
    ASSERT_FALSE(got.records.empty());
    EXPECT_EQ(Get16(got.records[0], 2), w.gotChannels);
    EXPECT_EQ(Get32(got.records[0], 4), w.gotRate);
    const std::vector<int16_t> oracle = FfmpegDecode(clip.file, w.ffmpeg);
    EXPECT_EQ(got.pcm.size(), oracle.size());
    EXPECT_EQ(MaxDifference(got.pcm, oracle), 0);
  }
}

TEST_F(AudioDecoderTest, BadInputNeverCrashesAndValidDataDecodesAfterIt) {
  const CodecCase& mp3 = kCodecs[12];
  const Clip& clip = MakeClip(mp3.name, mp3.encode, mp3.wave, mp3.channels, mp3.rate);
  const std::vector<uint8_t> mp3Block = ComponentBlock(0x55, 2, 44100, 0);
  std::mt19937 random(7);
  std::vector<uint8_t> noise(40000);
  for (auto& b : noise) b = static_cast<uint8_t>(random());

  auto blockWith = [](std::vector<uint8_t> b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
    return b;
  };
  const std::vector<uint8_t> pcm = ComponentBlock(1, 2, 44100, 16);
  const std::vector<uint8_t> msadpcm = ComponentBlock(2, 2, 44100, 16);
  struct Bad {
    const char* what;
    std::vector<uint8_t> input;
  } bads[] = {
      {"empty", {}},
      {"short record", std::vector<uint8_t>(pcm.begin(), pcm.begin() + 10)},
      {"extra bytes past the end", blockWith(pcm, 16, 500)},
      {"unknown tag", blockWith(pcm, 0, 0x5555)},
      {"PCM of 12 bits", blockWith(pcm, 14, 12)},
      {"PCM without channels", blockWith(pcm, 2, 0)},
      {"PCM of 300 channels", blockWith(pcm, 2, 300)},
      {"MS ADPCM without block size", blockWith(msadpcm, 12, 0)},
      {"MS ADPCM of 255 channels", blockWith(msadpcm, 2, 255)},
      {"noise as MP3", mp3Block},
      {"noise as MS ADPCM", msadpcm},
      {"noise as AC-3", ComponentBlock(0x2000, 2, 48000, 16)},
      {"noise as GSM", ComponentBlock(0x31, 1, 8000, 0)},
      {"noise as Vorbis", ComponentBlock(0x674F, 2, 44100, 16)},
      {"noise as G.723.1", ComponentBlock(0x42, 1, 8000, 16)},
      {"noise as G.726", ComponentBlock(0x64, 1, 8000, 4)},
      {"noise as Voxware", ComponentBlock(0x69, 1, 8000, 16)},
  };
  for (Bad& bad : bads) {
    SCOPED_TRACE(bad.what);
    ComPtr<host::AudioDecoder> decoder = NewDecoder();
    decoder->SetOutputFormat(44100, 2, 16, 0);
    if (bad.input.size() >= 18 && std::string(bad.what).rfind("noise", 0) == 0) {
      Decoded junk;
      Feed(decoder.Get(), bad.input, noise, kPiece, &junk);
      for (const auto& r : junk.records) EXPECT_TRUE(r.size() == 18 || r.size() == 40);
    } else {
      ComPtr<host::AudioSample> in = MakeAudioSample(bad.input);
      ComPtr<platform::IUnknown> out;
      decoder->GetOutput(in.Get(), out.Put());
      EXPECT_FALSE(out);
    }
    // After a restart a valid stream decodes as if nothing had happened.
    decoder->Restart(20);
    Decoded good;
    Feed(decoder.Get(), mp3Block, clip.bytes, kPiece, &good);
    ExpectSameAsFfmpeg(good, clip.oracle, 1152, 2);
  }

  // Noise in the middle of an MP3 stream, without a restart: the parser
  // finds the frames again and the end of the stream decodes as ffmpeg's.
  ComPtr<host::AudioDecoder> decoder = NewDecoder();
  decoder->SetOutputFormat(44100, 2, 16, 0);
  // Made at its full size and copied into (GCC 12 at -O3 takes inserting
  // into a vector made from a range for an out-of-bounds copy).
  std::vector<uint8_t> spoiled(clip.bytes.size() + 5000);
  auto at = std::copy(clip.bytes.begin(), clip.bytes.begin() + 6000, spoiled.begin());
  at = std::copy(noise.begin(), noise.begin() + 5000, at);
  std::copy(clip.bytes.begin() + 6000, clip.bytes.end(), at);
  Decoded got;
  Feed(decoder.Get(), mp3Block, spoiled, kPiece, &got);
  ASSERT_GT(got.pcm.size(), 40000u);
  // The last frames (after the held-back one) are ffmpeg's.
  const size_t tail = 20000;
  const size_t held = clip.oracle.size() - (clip.oracle.size() - 1152 * 2);
  ASSERT_GE(got.pcm.size(), tail);
  std::vector<int16_t> gotTail(got.pcm.end() - tail, got.pcm.end());
  bool found = false;
  for (size_t lag = 0; lag <= held && !found; lag += 2) {
    std::vector<int16_t> want(clip.oracle.end() - static_cast<std::ptrdiff_t>(tail + lag),
                              clip.oracle.end() - static_cast<std::ptrdiff_t>(lag));
    found = want == gotTail;
  }
  EXPECT_TRUE(found);
}

// ---------------------------------------------------------------------------
// Vorbis through the container's own re-packaging.

struct OggAudio {
  std::vector<uint8_t> block;
  std::vector<uint8_t> bytes;
};

OggAudio ReadThroughContainer(const std::string& path, int64_t seekTo = -1) {
  OggAudio result;
  container::MediaCatalogue catalogue;
  container::COgm ogm(&catalogue);
  const std::u16string wide = platform::WideFromUtf8(path);
  if (!ogm.Open(wide.c_str()) || ogm.Scan(nullptr) != container::ScanOutcome::Finished ||
      !ogm.SelectAudioTrack(0)) {
    return result;
  }
  if (seekTo >= 0 && !ogm.SeekAudioTo(seekTo)) return result;
  result.block = ogm.AudioFormatBlock();
  if (result.block.size() >= 18 && result.block[0] == 1 && result.block[1] == 0) {
    result.block.resize(18);
    result.block[16] = result.block[17] = 0;
  }
  std::vector<uint8_t> piece(kPiece);
  for (;;) {
    const uint32_t n = ogm.ReadAudioBytes(piece.data(), kPiece);
    if (n == 0) break;
    result.bytes.insert(result.bytes.end(), piece.begin(), piece.begin() + n);
  }
  return result;
}

// The re-packaged stream goes through the same Vorbis decoder as ffmpeg's
// own decode: the samples are the same.
constexpr int kVorbisTolerance = 0;

// Sample rates no audio has (a corrupt record's) are neither a target nor a
// source: resampling to or from them made thousands of times the samples
// (a 1152-sample MPEG frame of a record claiming 1.2 GHz took seconds and
// gigabytes).
TEST_F(AudioDecoderTest, SampleRatesBeyondAnyAudioAreRefused) {
  const Clip& clip = MakeClip("pcm16.wav", "-c:a pcm_s16le", true, 2, 44100);
  ASSERT_FALSE(clip.bytes.empty());
  const std::vector<uint8_t> block = ComponentBlock(0x0001, 2, 44100, 16);

  // A target beyond 768 kHz is refused and the stream keeps its own rate.
  ComPtr<host::AudioDecoder> decoder = NewDecoder();
  // (Stopping here if not: decoding at such a target would take gigabytes.)
  ASSERT_EQ(decoder->SetOutputFormat(700000000u, 2, 16, 0), platform::E_INVALIDARG);
  ASSERT_EQ(decoder->SetOutputFormat(768001u, 2, 16, 0), platform::E_INVALIDARG);
  Decoded kept;
  Feed(decoder.Get(), block, clip.bytes, kPiece, &kept);
  ExpectSameAsFfmpeg(kept, clip.oracle, 0, 2);
  ASSERT_FALSE(kept.records.empty());
  for (const auto& r : kept.records) EXPECT_EQ(Get32(r, 4), 44100u);

  // 768 kHz itself is a rate.
  decoder = NewDecoder();
  EXPECT_EQ(decoder->SetOutputFormat(768000u, 2, 16, 0), platform::S_OK);

  // A stream whose record claims 1.2 GHz gives no audio, whatever the target.
  std::vector<uint8_t> absurd = block;
  absurd[4] = 0x44;
  absurd[5] = 0xAC;
  absurd[6] = 0x00;
  absurd[7] = 0x48;
  for (uint32_t target : {0u, 44100u}) {
    SCOPED_TRACE(target);
    decoder = NewDecoder();
    decoder->SetOutputFormat(target, 2, 16, 0);
    Decoded got;
    Feed(decoder.Get(), absurd, clip.bytes, kPiece, &got);
    EXPECT_TRUE(got.pcm.empty());
    // After a restart the valid stream decodes.
    decoder->Restart(20);
    Decoded good;
    Feed(decoder.Get(), block, clip.bytes, kPiece, &good);
    ExpectSameAsFfmpeg(good, clip.oracle, 0, 2);
  }
}

TEST_F(AudioDecoderTest, VorbisMatchesFfmpeg) {
  struct VorbisCase {
    const char* name;
    int channels;
    int rate;
    double seconds;
  } cases[] = {{"v2.ogg", 2, 44100, 1.0}, {"v6.ogg", 6, 48000, 0.5}, {"v1.ogg", 1, 22050, 1.0}};
  for (const VorbisCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Clip& clip = MakeClip(c.name, "-c:a libvorbis -q:a 3 -page_duration 100000", false, c.channels, c.rate, c.seconds);
    const OggAudio audio = ReadThroughContainer(clip.file);
    ASSERT_FALSE(audio.bytes.empty());
    ASSERT_GE(audio.block.size(), 18u);
    EXPECT_EQ(Get16(audio.block, 0), 0x674F);
    ComPtr<host::AudioDecoder> decoder = NewDecoder();
    decoder->SetOutputFormat(static_cast<uint32_t>(c.rate), c.channels, 16, 0);
    decoder->Restart(20);
    Decoded got;
    Feed(decoder.Get(), audio.block, audio.bytes, kPiece, &got);
    // Same start; ffmpeg cuts the last packet to the final granule position,
    // which the re-packaged stream no longer carries: the decode runs on to
    // the end of the last block.
    ASSERT_GE(got.pcm.size(), clip.oracle.size());
    EXPECT_LE(got.pcm.size() - clip.oracle.size(), 2048u * static_cast<size_t>(c.channels));
    EXPECT_LE(MaxDifference(got.pcm, clip.oracle), kVorbisTolerance);
    for (const auto& r : got.records) EXPECT_EQ(Get16(r, 2), c.channels);

    // Split anywhere, noise between pages, the result is the same.
    std::vector<uint8_t> noisy;
    size_t page = 0;
    for (size_t at = 1; at + 4 < audio.bytes.size(); ++at) {
      if (std::memcmp(&audio.bytes[at], "OggS", 4) == 0 && at > audio.bytes.size() / 2) {
        page = at;
        break;
      }
    }
    ASSERT_GT(page, 0u);
    noisy.assign(audio.bytes.begin(), audio.bytes.begin() + static_cast<std::ptrdiff_t>(page));
    for (int i = 0; i < 3000; ++i) noisy.push_back(static_cast<uint8_t>(i * 37 + 11));
    noisy.insert(noisy.end(), audio.bytes.begin() + static_cast<std::ptrdiff_t>(page), audio.bytes.end());
    for (size_t piece : {size_t{7}, size_t{4096}}) {
      ComPtr<host::AudioDecoder> again = NewDecoder();
      again->SetOutputFormat(static_cast<uint32_t>(c.rate), c.channels, 16, 0);
      Decoded split;
      Feed(again.Get(), audio.block, noisy, piece, &split);
      EXPECT_EQ(split.pcm, got.pcm) << "pieces of " << piece;
    }
  }
}

TEST_F(AudioDecoderTest, VorbisAfterSeekAndRestartDecodesCleanly) {
  const Clip& clip = MakeClip("v2.ogg", "-c:a libvorbis -q:a 3 -page_duration 100000", false, 2, 44100, 1.0);
  const OggAudio start = ReadThroughContainer(clip.file);
  const OggAudio later = ReadThroughContainer(clip.file, 5000000);  // 0.5 s
  ASSERT_FALSE(later.bytes.empty());
  ASSERT_LT(later.bytes.size(), start.bytes.size());

  ComPtr<host::AudioDecoder> decoder = NewDecoder();
  decoder->SetOutputFormat(44100, 2, 16, 0);
  Decoded before;
  Feed(decoder.Get(), start.block,
       std::vector<uint8_t>(start.bytes.begin(), start.bytes.begin() + 9000), kPiece, &before);
  decoder->Restart(20);
  Decoded after;
  Feed(decoder.Get(), later.block, later.bytes, kPiece, &after);
  ASSERT_GT(after.pcm.size(), 4000u);
  // The decode from the later page is ffmpeg's from some sample frame on.
  const size_t frames = clip.oracle.size() / 2;
  size_t best = frames;
  for (size_t offset = 0; offset + 1000 < frames; ++offset) {
    if (MaxDifference(after.pcm, clip.oracle, 0, 2 * offset) <= kVorbisTolerance) {
      best = offset;
      break;
    }
  }
  ASSERT_LT(best, frames) << "no alignment with ffmpeg's decode";
  EXPECT_GT(best, 44100u / 4);
  EXPECT_LT(best, 44100u);
}

// ---------------------------------------------------------------------------
// An OGM file made by ogmmerge, read by the container as the component
// reads it.

TEST_F(AudioDecoderTest, OgmMp3TrackDecodesLikeFfmpeg) {
  const CodecCase& c = kCodecs[12];
  const Clip& clip = MakeClip(c.name, c.encode, c.wave, c.channels, c.rate);
  const std::string ogm = ScratchDir() + "/mp3.ogm";
  ASSERT_TRUE(Shell("ogmmerge -q -o '" + ogm + "' '" + clip.file + "'"));
  const OggAudio audio = ReadThroughContainer(ogm);
  ASSERT_FALSE(audio.bytes.empty());
  EXPECT_EQ(Get16(audio.block, 0), 0x0055);
  ComPtr<host::AudioDecoder> decoder = NewDecoder();
  decoder->SetOutputFormat(44100, 2, 16, 0);
  decoder->Restart(20);
  Decoded got;
  Feed(decoder.Get(), audio.block, audio.bytes, kPiece, &got);
  ExpectSameAsFfmpeg(got, clip.oracle, 1152, 2);
}

}  // namespace
}  // namespace audio_text_test
