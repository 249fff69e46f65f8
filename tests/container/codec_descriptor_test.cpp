// The descriptors handed to the host's decoders: the audio format block
// (WAVEFORMATEX and the extra bytes of its format tag) and the Theora setup
// block (three length-prefixed header packets).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/container/scan_helpers.h"

namespace norvtest {
namespace {

using norvtest::PrintTo;

using testsupport::OggFileBuilder;

Bytes Le16(uint32_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }

Bytes Le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

Bytes Text(const char* four) { return Bytes(four, four + 4); }

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The fields of a WAVEFORMATEX and what follows it.
struct Wave {
  uint16_t formatTag;
  uint16_t channels;
  uint32_t samplesPerSec;
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
  Bytes extra;
};

uint16_t Get16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

uint32_t Get32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(Get16(b, at)) | (static_cast<uint32_t>(Get16(b, at + 2)) << 16);
}

void ExpectBlock(const Bytes& block, const Wave& w) {
  ASSERT_GE(block.size(), 18u);
  EXPECT_EQ(Get16(block, 0), w.formatTag) << "wFormatTag";
  EXPECT_EQ(Get16(block, 2), w.channels) << "nChannels";
  EXPECT_EQ(Get32(block, 4), w.samplesPerSec) << "nSamplesPerSec";
  EXPECT_EQ(Get32(block, 8), w.avgBytesPerSec) << "nAvgBytesPerSec";
  EXPECT_EQ(Get16(block, 12), w.blockAlign) << "nBlockAlign";
  EXPECT_EQ(Get16(block, 14), w.bitsPerSample) << "wBitsPerSample";
  EXPECT_EQ(Get16(block, 16), w.extra.size()) << "cbSize";
  EXPECT_EQ(block.size(), 18 + w.extra.size());
  EXPECT_EQ(Bytes(block.begin() + 18, block.end()), w.extra);
}

// MS ADPCM extension: samples per block, 7 coefficient pairs.
Bytes MsAdpcmExtra(uint16_t samplesPerBlock) {
  const int16_t pairs[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
  Bytes out = Join({Le16(samplesPerBlock), Le16(7)});
  for (const auto& p : pairs) {
    out = Join({out, Le16(static_cast<uint16_t>(p[0])), Le16(static_cast<uint16_t>(p[1]))});
  }
  return out;
}

// MPEG extension: layer 1, header bit rate 16000, the mode, mode extension
// 1, emphasis 1, flags 0, and a presentation time of 0 in two halves.
Bytes MpegExtra(uint16_t mode) {
  return Join({Le16(1), Le32(16000), Le16(mode), Le16(1), Le16(1), Le16(0), Le32(0), Le32(0)});
}

// MPEG layer 3 extension: id 1, flags 2, block size 0, 1 frame a block,
// codec delay 1393.
const Bytes kMp3Extra = Join({Le16(1), Le32(2), Le16(0), Le16(1), Le16(1393)});
const Bytes kVoxwareExtra = Join({Text("VOX."), Le32(8), Le32(0), Text("VOXz")});
const Bytes kVorbisExtra = Join({Le32(0x20020201), Le32(0x20020717)});

struct FormatCase {
  const char* name;
  uint32_t tag;
  int16_t channels;
  uint32_t rate;
  int32_t bits;
  bool built;
  Wave expected;
};

class AudioFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(AudioFormat, BlockFollowsTheFormatTag) {
  const FormatCase& k = GetParam();
  container::MediaCatalogue catalogue;
  container::AudioTrackInfo info;
  info.formatTag = k.tag;
  info.channels = k.channels;
  info.sampleRate = k.rate;
  info.bitsPerSample = k.bits;
  catalogue.SetAudioTrack(catalogue.AddAudioTrack(), info);
  container::COgm ogm(&catalogue);

  ASSERT_EQ(ogm.SelectAudioTrack(0), k.built);
  if (!k.built) {
    EXPECT_TRUE(ogm.AudioFormatBlock().empty());
    return;
  }
  ExpectBlock(ogm.AudioFormatBlock(), k.expected);
}

FormatCase Vorbis(const char* name, uint32_t tag) {
  // 2 channels x 5512500 x (16 / 8).
  return FormatCase{name, tag, 2, 44100, 16, true, {0x674F, 2, 44100, 22050000, 1, 16, kVorbisExtra}};
}

FormatCase Voxware(const char* name, uint32_t tag) {
  return FormatCase{name, tag, 2, 8000, 16, true,
                    {static_cast<uint16_t>(tag), 2, 8000, 12016, 558, 16, kVoxwareExtra}};
}

FormatCase Refused(const char* name, uint32_t tag) { return FormatCase{name, tag, 2, 44100, 16, false, {}}; }

INSTANTIATE_TEST_SUITE_P(
    Cases, AudioFormat,
    testing::Values(
        // PCM: block (2 x 16) / 8 = 4, 4 x 44100 a second.
        FormatCase{"Pcm", 0x0001, 2, 44100, 16, true, {0x0001, 2, 44100, 176400, 4, 16, {}}},
        // (2 x 12) / 8 = 3, where tag 0x5555 below takes 2 x (12 / 8) = 2.
        FormatCase{"PcmTwelveBits", 0x0001, 2, 8000, 12, true, {0x0001, 2, 8000, 24000, 3, 12, {}}},
        // MS ADPCM: 1024 bytes a channel from 23000 a second on;
        // (2 x 1 x 44100 x 1024) / ((1024 - 7) x 4 + 2) = 90316800 / 4070 = 22190.
        FormatCase{"MsAdpcmMono44100", 0x0002, 1, 44100, 16, true,
                   {0x0002, 1, 44100, 22190, 1024, 4, MsAdpcmExtra(2036)}},
        // 256 a channel below 12000: B = 512; 16384000 / ((512 - 14) x 4 + 4) = 8208.
        FormatCase{"MsAdpcmStereo8000", 0x0002, 2, 8000, 16, true,
                   {0x0002, 2, 8000, 8208, 512, 4, MsAdpcmExtra(500)}},
        // 6143488 / ((256 - 7) x 4 + 2) = 6155.
        FormatCase{"MsAdpcmJustBelow12000", 0x0002, 1, 11999, 16, true,
                   {0x0002, 1, 11999, 6155, 256, 4, MsAdpcmExtra(500)}},
        // 512 a channel from 12000: 12288000 / 2022 = 6077.
        FormatCase{"MsAdpcmAt12000", 0x0002, 1, 12000, 16, true,
                   {0x0002, 1, 12000, 6077, 512, 4, MsAdpcmExtra(1012)}},
        // 22579200 / 2022 = 11166.
        FormatCase{"MsAdpcmMono22050", 0x0002, 1, 22050, 16, true,
                   {0x0002, 1, 22050, 11166, 512, 4, MsAdpcmExtra(1012)}},
        // 1024 from 23000: 47104000 / 4070 = 11573.
        FormatCase{"MsAdpcmAt23000", 0x0002, 1, 23000, 16, true,
                   {0x0002, 1, 23000, 11573, 1024, 4, MsAdpcmExtra(2036)}},
        // No channels: block 0 and a rate of 0 instead of a division by zero.
        FormatCase{"MsAdpcmNoChannels", 0x0002, 0, 44100, 16, true,
                   {0x0002, 0, 44100, 0, 0, 4, MsAdpcmExtra(2036)}},
        // 32767 channels at 10 MHz: 2 x C x R x B is beyond 64 bits, the
        // rate beyond 32; block 32767 x 1024 kept to its low 16 bits.
        FormatCase{"MsAdpcmRateOverflows", 0x0002, 32767, 10000000, 16, true,
                   {0x0002, 32767, 10000000, 0, 64512, 4, MsAdpcmExtra(2036)}},
        FormatCase{"ALaw", 0x0006, 2, 8000, 16, true, {0x0006, 2, 8000, 16000, 2, 8, {}}},
        FormatCase{"MuLaw", 0x0007, 1, 8000, 16, true, {0x0007, 1, 8000, 8000, 1, 8, {}}},
        FormatCase{"Tag0008", 0x0008, 1, 8000, 4, true, {0x0008, 1, 8000, 16000, 1, 4, Le16(0)}},
        // IMA ADPCM: B = 256 x 2, doubled twice = 2048;
        // S = ((2048 - 8) x 8) / 8 + 1 = 2041; 2048 x 44100 / 2041 = 44251.
        FormatCase{"ImaAdpcmStereo44100", 0x0011, 2, 44100, 16, true,
                   {0x0011, 2, 44100, 44251, 2048, 4, Le16(2041)}},
        // B = 512; S = (508 x 8) / 4 + 1 = 1017; 11289600 / 1017 = 11100.
        FormatCase{"ImaAdpcmMono22050", 0x0011, 1, 22050, 16, true,
                   {0x0011, 1, 22050, 11100, 512, 4, Le16(1017)}},
        // Just below 22050 no doubling: B = 256, S = 505; 5644544 / 505 = 11177.
        FormatCase{"ImaAdpcmMono22049", 0x0011, 1, 22049, 16, true,
                   {0x0011, 1, 22049, 11177, 256, 4, Le16(505)}},
        // No channels: no samples per block and no rate.
        FormatCase{"ImaAdpcmNoChannels", 0x0011, 0, 44100, 16, true, {0x0011, 0, 44100, 0, 0, 4, Le16(0)}},
        // Mono whatever the track says; block 3 x 4 = 12, 12 x 8000 a second.
        FormatCase{"Tag0014", 0x0014, 2, 8000, 3, true, {0x0014, 1, 8000, 96000, 12, 3, Join({Le16(0), Le16(3)})}},
        FormatCase{"Gsm", 0x0031, 2, 8000, 16, true, {0x0031, 1, 8000, 0, 65, 0, Le16(320)}},
        FormatCase{"Tag0040", 0x0040, 2, 8000, 16, true, {0x0040, 1, 8000, 32000, 4, 4, Le16(4)}},
        FormatCase{"Tag0042IsAlways8000Mono16", 0x0042, 2, 44100, 8, true, {0x0042, 1, 8000, 16000, 2, 16, {}}},
        FormatCase{"MpegMono", 0x0050, 1, 44100, 16, true, {0x0050, 1, 44100, 0, 1, 0, MpegExtra(8)}},
        FormatCase{"MpegStereo", 0x0050, 2, 44100, 16, true, {0x0050, 2, 44100, 0, 1, 0, MpegExtra(1)}},
        FormatCase{"MpegSixChannels", 0x0050, 6, 48000, 16, true, {0x0050, 6, 48000, 0, 1, 0, MpegExtra(8)}},
        FormatCase{"MpegLayer3", 0x0055, 2, 44100, 16, true, {0x0055, 2, 44100, 0, 1, 16, kMp3Extra}},
        // Block 4 x 4 = 16, 16 x 8000 a second.
        FormatCase{"Tag0064", 0x0064, 2, 8000, 4, true, {0x0064, 1, 8000, 128000, 16, 4, Join({Le16(0), Le16(4)})}},
        Voxware("Voxware0069", 0x0069), Voxware("Voxware0070", 0x0070), Voxware("Voxware0074", 0x0074),
        Voxware("Voxware0079", 0x0079), Voxware("Voxware0081", 0x0081),
        FormatCase{"Tag0083StoredAs0777", 0x0083, 2, 8000, 8, true, {0x0777, 1, 8000, 16000, 2, 16, {}}},
        FormatCase{"Tag0092", 0x0092, 2, 48000, 16, true, {0x0092, 2, 48000, 0, 1, 16, {}}},
        FormatCase{"Ac3", 0x2000, 6, 48000, 16, true, {0x2000, 6, 48000, 0, 1, 16, {}}},
        FormatCase{"Tag5555", 0x5555, 2, 48000, 12, true, {0x5555, 2, 48000, 96000, 2, 12, {}}},
        Vorbis("Vorbis674F", 0x674F), Vorbis("Vorbis6750", 0x6750), Vorbis("Vorbis6751", 0x6751),
        Vorbis("Vorbis676F", 0x676F), Vorbis("Vorbis6770", 0x6770), Vorbis("Vorbis6771", 0x6771),
        // 1 x 5512500 x (8 / 8).
        FormatCase{"VorbisMono8Bits", 0x6750, 1, 22050, 8, true, {0x674F, 1, 22050, 5512500, 1, 8, kVorbisExtra}},
        Refused("Tag0000", 0x0000), Refused("Tag0003", 0x0003), Refused("Tag006F", 0x006F),
        Refused("Tag007A", 0x007A), Refused("Tag0080", 0x0080), Refused("Tag0082", 0x0082),
        Refused("Tag6752", 0x6752), Refused("Tag676E", 0x676E), Refused("Tag6772", 0x6772),
        Refused("TagFFFF", 0xFFFF),
        // Compared as 32 bits: not PCM although its low half is 1.
        Refused("Tag10001", 0x10001)),
    CaseName<FormatCase>);

TEST(AudioTrackSelection, RefusedTagOrBadIndexKeepsTheBlock) {
  container::MediaCatalogue catalogue;
  container::AudioTrackInfo pcm;
  pcm.formatTag = 0x0001;
  pcm.channels = 2;
  pcm.sampleRate = 44100;
  pcm.bitsPerSample = 16;
  container::AudioTrackInfo unknown = pcm;
  unknown.formatTag = 0x0000;
  catalogue.SetAudioTrack(catalogue.AddAudioTrack(), pcm);
  catalogue.SetAudioTrack(catalogue.AddAudioTrack(), unknown);
  container::COgm ogm(&catalogue);

  ASSERT_TRUE(ogm.SelectAudioTrack(0));
  const Bytes pcmBlock = ogm.AudioFormatBlock();
  ExpectBlock(pcmBlock, Wave{0x0001, 2, 44100, 176400, 4, 16, {}});

  // The track is selected, but its tag is refused: the PCM block stays.
  EXPECT_FALSE(ogm.SelectAudioTrack(1));
  EXPECT_EQ(ogm.SelectedAudio(), 1);
  EXPECT_EQ(ogm.AudioFormatBlock(), pcmBlock);

  // An index at the track count changes nothing.
  ASSERT_TRUE(ogm.SelectAudioTrack(0));
  EXPECT_FALSE(ogm.SelectAudioTrack(2));
  EXPECT_EQ(ogm.SelectedAudio(), 0);
  EXPECT_EQ(ogm.AudioFormatBlock(), pcmBlock);
}

TEST(AudioTrackSelection, TracksFromAFile) {
  const testsupport::VorbisHeaders h = testsupport::MakeVorbisHeaders(2, 44100);
  OggFileBuilder b;
  b.Page(3, 0, {h.identification});
  b.Page(3, 0, {h.comment, h.setup});
  // An OGM MPEG layer 3 track: tag 0x0055 from its subtype text.
  b.Page(4, 0, {testsupport::OgmHeaderPacket(testsupport::OgmAudio("0055", 48000, 1, 16000))});
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  ASSERT_EQ(f.ogm.AudioTrackCount(), 2);
  ASSERT_TRUE(f.ogm.SelectAudioTrack(0));
  ExpectBlock(f.ogm.AudioFormatBlock(), Wave{0x674F, 2, 44100, 22050000, 1, 16, kVorbisExtra});
  ASSERT_TRUE(f.ogm.SelectAudioTrack(1));
  ExpectBlock(f.ogm.AudioFormatBlock(), Wave{0x0055, 1, 48000, 0, 1, 16, kMp3Extra});
}

// ---------------------------------------------------------------- Theora setup block

struct TheoraCase {
  const char* name;
  size_t setupSize;
  uint8_t setupHigh;  // the two length bytes written for the setup header
  uint8_t setupLow;
};

class TheoraSetupBlock : public testing::TestWithParam<TheoraCase> {};

TEST_P(TheoraSetupBlock, LengthPrefixedHeadersInOrder) {
  const TheoraCase& k = GetParam();
  const Bytes ident = testsupport::TheoraIdentPacket(testsupport::TheoraInfo{});
  const Bytes comment = testsupport::TheoraCommentPacket("a vendor of some length");
  const Bytes setup = testsupport::TheoraSetupPacket(k.setupSize, 0xA5);
  OggFileBuilder b;
  b.Page(6, 0, {ident});
  b.Page(6, 0, {comment});
  if (setup.size() > 65024) {
    // More than one page holds: 255 full segments, the rest continued.
    b.SplitPacket(6, setup, 0, 65025);
  } else {
    b.Page(6, 0, {setup});
  }
  b.Page(6, 1 << 6, {Bytes(30, 0x00)});
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  ASSERT_TRUE(f.ogm.VideoIsTheora());

  const size_t sum = ident.size() + comment.size() + setup.size();
  EXPECT_EQ(f.ogm.TheoraHeaderBytes(), sum);
  const Bytes block = f.ogm.TheoraHeaderBlock();
  const Bytes expected =
      Join({Bytes{0x00, static_cast<uint8_t>(ident.size())}, ident,
            Bytes{static_cast<uint8_t>(comment.size() >> 8), static_cast<uint8_t>(comment.size())}, comment,
            Bytes{k.setupHigh, k.setupLow}, setup});
  ASSERT_EQ(block.size(), expected.size());
  EXPECT_TRUE(block == expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TheoraSetupBlock,
    testing::Values(TheoraCase{"SmallSetup", 100, 0x00, 0x64},
                    // 300 = 0x012C: the high byte comes first.
                    TheoraCase{"SetupAbove255", 300, 0x01, 0x2C},
                    TheoraCase{"Setup65535", 65535, 0xFF, 0xFF},
                    // 70000 = 0x11170: only the low 16 bits are written, all
                    // bytes are copied and counted.
                    TheoraCase{"SetupAbove65535", 70000, 0x11, 0x70}),
    CaseName<TheoraCase>);

TEST(TheoraSetupBlockWithoutTheora, SixZeroBytes) {
  container::MediaCatalogue catalogue;
  container::COgm ogm(&catalogue);
  EXPECT_EQ(ogm.TheoraHeaderBytes(), 0u);
  EXPECT_EQ(ogm.TheoraHeaderBlock(), Bytes(6, 0));
}

}  // namespace
}  // namespace norvtest
