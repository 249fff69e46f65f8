#include "container/native_audio.h"

#include <cstring>

#include "container/byte_io.h"
#include "container/codec_id.h"

namespace container {

namespace {

// Decoders here hand out at most this many channels.
constexpr int32_t kMostChannels = 8;
// The longest Opus packet: 120 ms at 48 kHz.
constexpr int64_t kOpusMostSamples = 5760;
constexpr uint32_t kOpusRate = 48000;
// OpusHead: magic, version, channels, pre-skip, input rate, gain, family.
constexpr size_t kOpusHeadSize = 19;
// The Ogg FLAC mapping header: 0x7F "FLAC", version, header count, "fLaC",
// then the STREAMINFO block (4 bytes of block header, 34 of block).
constexpr size_t kFlacMappingSize = 51;
constexpr size_t kFlacStreamInfo = 17;
constexpr size_t kSpeexHeaderSize = 80;

bool Starts(const uint8_t* p, size_t n, const char* magic, size_t length) {
  return n >= length && std::memcmp(p, magic, length) == 0;
}

// Each parser is given a packet that starts with its codec's magic.
bool ParseOpus(const uint8_t* p, size_t n, NativeAudioHeader* h) {
  if (n < kOpusHeadSize) return false;
  ByteReader r(p, n);
  // Only version 0.x streams: a later major version may be laid out otherwise.
  if ((r.U8(8) >> 4) != 0) return false;
  const int32_t channels = r.U8(9);
  const uint8_t family = r.U8(18);
  if (channels < 1 || channels > kMostChannels) return false;
  if (family == 0) {
    if (channels > 2) return false;
  } else if (family == 1) {
    // The stream counts and the mapping follow; every mapped stream exists.
    if (!r.Holds(21, static_cast<size_t>(channels))) return false;
    const int32_t streams = r.U8(19);
    const int32_t coupled = r.U8(20);
    if (streams < 1 || coupled > streams || streams + coupled > 255) return false;
    for (int32_t c = 0; c < channels; ++c) {
      const int32_t m = r.U8(21 + static_cast<size_t>(c));
      if (m != 255 && m >= streams + coupled) return false;
    }
  } else {
    return false;
  }
  h->codec = NativeCodec::Opus;
  h->channels = channels;
  h->sampleRate = kOpusRate;
  h->inputRate = r.Le32(12);
  h->preSkip = r.Le16(10);
  h->headerPackets = 2;
  return true;
}

bool ParseFlac(const uint8_t* p, size_t n, NativeAudioHeader* h) {
  if (n < kFlacMappingSize) return false;
  ByteReader r(p, n);
  if (r.U8(5) != 1 || std::memcmp(p + 9, "fLaC", 4) != 0) return false;
  // The first metadata block is STREAMINFO, of 34 bytes.
  if ((r.U8(13) & 0x7F) != 0 || (r.Be24(14)) != 34) return false;
  const size_t s = kFlacStreamInfo;
  const uint32_t rate = (static_cast<uint32_t>(r.U8(s + 10)) << 12) | (static_cast<uint32_t>(r.U8(s + 11)) << 4) |
                        (static_cast<uint32_t>(r.U8(s + 12)) >> 4);
  const int32_t channels = ((r.U8(s + 12) >> 1) & 7) + 1;
  const int32_t bits = (((r.U8(s + 12) & 1) << 4) | (r.U8(s + 13) >> 4)) + 1;
  if (rate == 0 || bits < 4) return false;
  h->codec = NativeCodec::Flac;
  h->channels = channels;
  h->sampleRate = rate;
  h->bitsPerSample = bits;
  const uint16_t more = r.Be16(7);
  h->headerPackets = more == 0 ? 0 : 1 + more;
  return true;
}

bool ParseSpeex(const uint8_t* p, size_t n, NativeAudioHeader* h) {
  if (n < kSpeexHeaderSize) return false;
  ByteReader r(p, n);
  const int32_t rate = static_cast<int32_t>(r.Le32(36));
  const int32_t mode = static_cast<int32_t>(r.Le32(40));
  const int32_t channels = static_cast<int32_t>(r.Le32(48));
  const int32_t bitRate = static_cast<int32_t>(r.Le32(52));
  const int32_t frameSize = static_cast<int32_t>(r.Le32(56));
  int32_t frames = static_cast<int32_t>(r.Le32(64));
  const int32_t extra = static_cast<int32_t>(r.Le32(68));
  // Narrowband, wideband and ultra-wideband; mono or stereo.
  if (mode < 0 || mode > 2 || channels < 1 || channels > 2 || rate < 1000 || rate > 192000) return false;
  if (frameSize < 1 || frameSize > 2048 || extra < 0 || extra > 1000) return false;
  // Speex writes 0 for one frame a packet.
  if (frames == 0) frames = 1;
  if (frames < 0 || frames > 10) return false;
  h->codec = NativeCodec::Speex;
  h->channels = channels;
  h->sampleRate = static_cast<uint32_t>(rate);
  h->headerPackets = 2 + extra;
  h->samplesPerPacket = static_cast<int64_t>(frameSize) * frames;
  // libspeex's decoders: a quarter of a narrowband frame, of a wideband
  // and of an ultra-wideband frame.
  static const int64_t kDecoderDelay[3] = {40, 80, 160};
  h->decoderDelay = kDecoderDelay[mode];
  h->nominalBitRate = bitRate > 0 ? bitRate : 0;
  return true;
}

// The length of a UTF-8-like coded number from its first byte; 0 where it
// cannot start one.
size_t CodedNumberLength(uint8_t b) {
  if ((b & 0x80) == 0) return 1;
  for (size_t ones = 2; ones <= 7; ++ones) {
    const uint8_t mask = static_cast<uint8_t>(0xFF << (7 - ones));
    const uint8_t want = static_cast<uint8_t>(0xFF << (8 - ones));
    if ((b & mask) == want) return ones;
  }
  return 0;
}

}  // namespace

bool ParseNativeAudioHeader(const uint8_t* p, size_t n, NativeAudioHeader* header) {
  if (p == nullptr || header == nullptr) return false;
  NativeAudioHeader h;
  bool parsed = false;
  switch (RecogniseCodec(p, n)) {
    case Codec::Opus: parsed = ParseOpus(p, n, &h); break;
    case Codec::Flac: parsed = ParseFlac(p, n, &h); break;
    case Codec::Speex: parsed = ParseSpeex(p, n, &h); break;
    default: break;
  }
  if (!parsed) return false;
  *header = h;
  return true;
}

bool IsNativeHeaderPacket(const NativeAudioHeader& header, const ogg_packet& packet) {
  const uint8_t* p = packet.packet;
  const size_t n = packet.bytes > 0 && p != nullptr ? static_cast<size_t>(packet.bytes) : 0;
  switch (header.codec) {
    case NativeCodec::Opus:
      return RecogniseCodec(p, n) == Codec::Opus || Starts(p, n, "OpusTags", 8);
    case NativeCodec::Flac:
      // Frames start with their sync code; everything else is the mapping
      // header or a metadata block.
      return n > 0 && p[0] != 0xFF;
    case NativeCodec::Speex:
      return packet.packetno >= 0 && packet.packetno < header.headerPackets;
    case NativeCodec::None:
      break;
  }
  return false;
}

int64_t OpusPacketSamples(const uint8_t* p, size_t n) {
  if (p == nullptr || n < 1) return -1;
  const uint8_t config = p[0] >> 3;
  int64_t frame;
  if (config < 12) {
    static const int64_t kSilk[4] = {480, 960, 1920, 2880};
    frame = kSilk[config & 3];
  } else if (config < 16) {
    frame = (config & 1) != 0 ? 960 : 480;
  } else {
    static const int64_t kCelt[4] = {120, 240, 480, 960};
    frame = kCelt[config & 3];
  }
  int64_t frames = 1;
  switch (p[0] & 3) {
    case 0: frames = 1; break;
    case 1:
    case 2: frames = 2; break;
    default:
      if (n < 2) return -1;
      frames = p[1] & 0x3F;
      if (frames == 0) return -1;
      break;
  }
  const int64_t samples = frames * frame;
  return samples <= kOpusMostSamples ? samples : -1;
}

int64_t FlacFrameSamples(const uint8_t* p, size_t n) {
  // Sync code (14 bits), a reserved 0, the blocking strategy.
  if (p == nullptr || n < 5 || p[0] != 0xFF || (p[1] & 0xFE) != 0xF8) return -1;
  const uint8_t code = p[2] >> 4;
  if (code == 0) return -1;
  if (code == 1) return 192;
  if (code <= 5) return int64_t{576} << (code - 2);
  if (code >= 8) return int64_t{256} << (code - 8);
  // The size follows the frame or sample number, less one.
  const size_t number = CodedNumberLength(p[4]);
  if (number == 0) return -1;
  const size_t at = 4 + number;
  if (code == 6) return at < n ? int64_t{p[at]} + 1 : -1;
  return at + 1 < n ? ((int64_t{p[at]} << 8) | p[at + 1]) + 1 : -1;
}

int64_t NativePacketSamples(const NativeAudioHeader& header, const ogg_packet& packet) {
  const uint8_t* p = packet.packet;
  const size_t n = packet.bytes > 0 && p != nullptr ? static_cast<size_t>(packet.bytes) : 0;
  switch (header.codec) {
    case NativeCodec::Opus:
      return OpusPacketSamples(p, n);
    case NativeCodec::Flac:
      return FlacFrameSamples(p, n);
    case NativeCodec::Speex:
      return n > 0 ? header.samplesPerPacket : 0;
    case NativeCodec::None:
      break;
  }
  return -1;
}

const char* NativeCodecName(NativeCodec codec) {
  switch (codec) {
    case NativeCodec::Opus: return "Opus";
    case NativeCodec::Flac: return "FLAC";
    case NativeCodec::Speex: return "Speex";
    case NativeCodec::None: break;
  }
  return "";
}

}  // namespace container
