// The packet rules, one table each: what an OGM packet's first byte and
// length field say, which codec a stream's first packet names, and which
// packets of a stream are its codec's headers. Short packets are among the
// cases: a packet of one byte, a length field longer than the packet.
#include <gtest/gtest.h>

#include <string>

#include "container/codec_id.h"
#include "container/ogm_packet.h"
#include "container/stream_clock.h"
#include "tests/container/scan_helpers.h"

namespace norvtest {
namespace {

using container::ClockKind;
using container::Codec;

ogg_packet PacketOf(Bytes& bytes) {
  ogg_packet p{};
  p.packet = bytes.empty() ? nullptr : bytes.data();
  p.bytes = static_cast<long>(bytes.size());
  return p;
}

Bytes Text(const std::string& s, size_t size = 0) {
  Bytes b(s.begin(), s.end());
  if (b.size() < size) b.resize(size, 0x5A);
  return b;
}

// ---------------------------------------------------------------- OGM packet header

struct OgmCase {
  const char* name;
  Bytes packet;
  bool data;
  int type;
  bool keyframe;
  int lengthBytes;
  int64_t lengthField;
  int64_t payload;  // 0 or less: none
  int64_t videoFrames;
};

class OgmPacketHeader : public testing::TestWithParam<OgmCase> {};

TEST_P(OgmPacketHeader, FirstByteAndLengthField) {
  OgmCase c = GetParam();
  const ogg_packet p = PacketOf(c.packet);
  const uint8_t first = container::OgmFirstByte(p);
  EXPECT_EQ(container::IsOgmDataPacket(p), c.data);
  EXPECT_EQ(container::OgmPacketType(first), c.type);
  EXPECT_EQ(container::IsOgmKeyframe(first), c.keyframe);
  EXPECT_EQ(container::OgmLengthBytes(first), c.lengthBytes);
  EXPECT_EQ(container::OgmLengthField(p), c.lengthField);
  EXPECT_EQ(container::OgmPayloadBytes(p) > 0 ? container::OgmPayloadBytes(p) : 0, c.payload);
  EXPECT_EQ(container::OgmVideoFrames(p), c.videoFrames);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OgmPacketHeader,
    testing::Values(
        // An empty packet is a data packet: a dropped frame, one frame long.
        OgmCase{"Empty", {}, true, 0, false, 0, 0, 0, 1},
        OgmCase{"OneByteData", {0x00}, true, 0, false, 0, 0, 0, 1},
        OgmCase{"OneByteStreamHeader", {0x01}, false, 1, false, 0, 0, 0, 1},
        // Type 3 has bit 1 set: its bits read as a 4-byte field.
        OgmCase{"Comments", {0x03}, false, 3, false, 4, 0, 0, 1},
        OgmCase{"Codebook", {0x05}, false, 5, false, 0, 0, 0, 1},
        // Bit 3: a keyframe; bits 6-7 = 1: a one-byte length field.
        OgmCase{"KeyframeOneByteField", {0x48, 0x05, 'a', 'b'}, true, 0, true, 1, 5, 2, 5},
        OgmCase{"TwoByteField", {0x80, 0x34, 0x12, 'a'}, true, 0, false, 2, 0x1234, 1, 0x1234},
        // Bit 1 counts 4 in the field's size: still a data packet.
        OgmCase{"FourByteField", {0x02, 0xA0, 0x86, 0x01, 0x00, 'a'}, true, 2, false, 4, 100000, 1, 100000},
        // Beyond a day at 1000 frames a second: a damaged field, one frame.
        OgmCase{"FieldBeyondADay", {0x02, 0x78, 0x56, 0x34, 0x12, 'a'}, true, 2, false, 4, 0x12345678, 1, 1},
        OgmCase{"ZeroFieldIsOneFrame", {0x40, 0x00, 'a'}, true, 0, false, 1, 0, 1, 1},
        // A length field longer than the packet: the bytes there are
        // read, the frames are not believed, and there is no payload.
        OgmCase{"FieldLongerThanPacket", {0x80, 0x07}, true, 0, false, 2, 7, 0, 1},
        OgmCase{"FieldCutToNothing", {0x42}, true, 2, false, 5, 0, 0, 1},
        OgmCase{"SevenByteFieldCut", {0xC2, 0x01, 0x02}, true, 2, false, 7, 0x0201, 0, 1}),
    CaseName<OgmCase>);

// ---------------------------------------------------------------- codec recognition

struct CodecCase {
  const char* name;
  Bytes first;
  Codec codec;
};

class CodecRecognition : public testing::TestWithParam<CodecCase> {};

TEST_P(CodecRecognition, NamesTheCodecOfAFirstPacket) {
  CodecCase c = GetParam();
  EXPECT_EQ(container::RecogniseCodec(PacketOf(c.first)), c.codec);
}

Bytes OgmHeader(const std::string& type, size_t size = container::kOgmHeaderPacketSize, uint8_t first = 0x01) {
  Bytes b{first};
  Bytes t = Text(type);
  t.resize(8, 0);
  b.insert(b.end(), t.begin(), t.end());
  b.resize(size, 0);
  return b;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CodecRecognition,
    testing::Values(
        CodecCase{"Vorbis", Text("\x01vorbis", 30), Codec::Vorbis},
        CodecCase{"Theora", Text("\x80theora", 42), Codec::Theora},
        CodecCase{"Opus", Text("OpusHead", 19), Codec::Opus},
        CodecCase{"Flac", Text("\x7F" "FLAC", 51), Codec::Flac},
        CodecCase{"Speex", Text("Speex   ", 80), Codec::Speex},
        // Named by the magic alone, however short the header.
        CodecCase{"TheoraMagicAlone", Text("\x80theora"), Codec::Theora},
        CodecCase{"Dirac", Text(std::string("BBCD\0", 5), 20), Codec::Dirac},
        CodecCase{"Vp8", Text("OVP80", 26), Codec::Vp8},
        CodecCase{"Kate", Text(std::string("\x80kate\0\0\0", 8), 64), Codec::Kate},
        CodecCase{"SkeletonHead", Text(std::string("fishead\0", 8), 64), Codec::Skeleton},
        CodecCase{"SkeletonBone", Text("\x80" "fisbone", 52), Codec::Skeleton},
        CodecCase{"OgmVideo", OgmHeader("video"), Codec::OgmVideo},
        CodecCase{"OgmAudio", OgmHeader("audio"), Codec::OgmAudio},
        CodecCase{"OgmText", OgmHeader("text"), Codec::OgmText},
        CodecCase{"OgmOfAnotherType", OgmHeader("index"), Codec::OgmOther},
        // An OGM stream header is type 1 and holds all its fields.
        CodecCase{"OgmHeaderOneByteShort", OgmHeader("video", container::kOgmHeaderPacketSize - 1), Codec::Unknown},
        CodecCase{"OgmCommentsFirst", OgmHeader("video", container::kOgmHeaderPacketSize, 0x03), Codec::Unknown},
        // A comment header names no codec: a stream starts with its
        // identification header.
        CodecCase{"VorbisComments", Text("\x03vorbis", 30), Codec::Unknown},
        CodecCase{"TheoraComments", Text("\x81theora", 30), Codec::Unknown},
        CodecCase{"MagicCutShort", Text("\x80theor"), Codec::Unknown},
        CodecCase{"OneByte", {0x01}, Codec::Unknown},
        CodecCase{"Empty", {}, Codec::Unknown}),
    CaseName<CodecCase>);

// ---------------------------------------------------------------- header and data packets

struct KindCase {
  const char* name;
  ClockKind kind;
  Bytes packet;
  bool data;
};

class DataPackets : public testing::TestWithParam<KindCase> {};

TEST_P(DataPackets, AreToldFromHeadersByTheStreamsCodec) {
  KindCase c = GetParam();
  const container::StreamClock clock(c.kind, 25.0);
  EXPECT_EQ(clock.IsDataPacket(PacketOf(c.packet)), c.data);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DataPackets,
    testing::Values(
        // OGM: bit 0. Bit 7 is part of a data packet's length field size.
        KindCase{"OgmHeader", ClockKind::OgmVideo, {0x01}, false},
        KindCase{"OgmDataWithBit7", ClockKind::OgmVideo, {0x80, 0x01, 0x00}, true},
        KindCase{"OgmAudioComments", ClockKind::OgmAudio, {0x03}, false},
        // Vorbis: bit 0 (1, 3, 5 the headers); an audio packet has it clear.
        KindCase{"VorbisSetup", ClockKind::Vorbis, Text("\x05vorbis"), false},
        KindCase{"VorbisAudio", ClockKind::Vorbis, {0x00, 0x12}, true},
        // Theora: bit 7 (0x80, 0x81, 0x82); bit 0 says nothing.
        KindCase{"TheoraComments", ClockKind::TheoraVideo, Text("\x81theora"), false},
        KindCase{"TheoraFrameWithBit0", ClockKind::TheoraVideo, {0x01}, true},
        KindCase{"TheoraOneByteHeader", ClockKind::TheoraVideo, {0x80}, false},
        // An empty packet is a dropped frame whatever the codec.
        KindCase{"EmptyTheora", ClockKind::TheoraVideo, {}, true},
        KindCase{"EmptyVorbis", ClockKind::Vorbis, {}, true},
        KindCase{"EmptyOgm", ClockKind::OgmVideo, {}, true}),
    CaseName<KindCase>);

struct TheoraCase {
  const char* name;
  Bytes packet;
  int slot;
  bool keyframe;
};

class TheoraPackets : public testing::TestWithParam<TheoraCase> {};

TEST_P(TheoraPackets, HeaderSlotAndFrameType) {
  TheoraCase c = GetParam();
  const ogg_packet p = PacketOf(c.packet);
  EXPECT_EQ(container::TheoraHeaderSlot(p), c.slot);
  EXPECT_EQ(container::IsTheoraKeyframe(p), c.keyframe);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TheoraPackets,
    testing::Values(TheoraCase{"Identification", Text("\x80theora", 42), 0, false},
                    TheoraCase{"Comments", Text("\x81theora", 20), 1, false},
                    TheoraCase{"Setup", Text("\x82theora", 20), 2, false},
                    // A header bit without the codec's name is no header slot.
                    TheoraCase{"UnknownHeaderType", Text("\x83theora", 20), -1, false},
                    TheoraCase{"OneByteHeader", {0x81}, -1, false},
                    // Data packets: the second bit clear for an intra frame.
                    TheoraCase{"IntraFrame", {0x00, 0x11}, -1, true},
                    TheoraCase{"InterFrame", {0x40, 0x11}, -1, false},
                    // An empty packet repeats the frame before: no keyframe.
                    TheoraCase{"Empty", {}, -1, false}),
    CaseName<TheoraCase>);

TEST(CommentHeaders, AreVorbisAndTheoraCommentPacketsOnly) {
  const Bytes vorbis = Text("\x03vorbis", 20);
  const Bytes theora = Text("\x81theora", 20);
  const Bytes identification = Text("\x01vorbis", 20);
  const Bytes cut = Text("\x03vorbi");
  EXPECT_TRUE(container::IsCommentHeader(vorbis.data(), vorbis.size()));
  EXPECT_TRUE(container::IsCommentHeader(theora.data(), theora.size()));
  EXPECT_FALSE(container::IsCommentHeader(identification.data(), identification.size()));
  EXPECT_FALSE(container::IsCommentHeader(cut.data(), cut.size()));
  EXPECT_FALSE(container::IsCommentHeader(nullptr, 0));
}

}  // namespace
}  // namespace norvtest
