#include "container/codec_id.h"

#include <cstring>

#include "container/ogm_packet.h"

namespace container {

namespace {

struct Magic {
  const char* bytes;
  size_t length;
  Codec codec;
};

// Each codec's identification header starts with its magic; none of them
// starts another's.
const Magic kMagics[] = {
    {"\x80theora", 7, Codec::Theora},
    {"\x01vorbis", 7, Codec::Vorbis},
    {"OpusHead", 8, Codec::Opus},
    {"\x7F" "FLAC", 5, Codec::Flac},
    {"Speex   ", 8, Codec::Speex},
    {"BBCD\0", 5, Codec::Dirac},
    {"OVP80", 5, Codec::Vp8},
    {"\x80" "daala", 6, Codec::Daala},
    {"\x80YUV4MPEG", 9, Codec::Yuv4Mpeg},
    {"\x89PNG", 4, Codec::Png},
    {"\x8AMNG", 4, Codec::Mng},
    {"\x8BJNG", 4, Codec::Jng},
    {"CELT    ", 8, Codec::Celt},
    {"PCM     ", 8, Codec::OggPcm},
    {"OggMIDI", 7, Codec::Midi},
    {"\x80kate\0\0\0", 8, Codec::Kate},
    {"CMML\0\0\0\0", 8, Codec::Cmml},
    // A Skeleton stream's header, and the bone packets that follow it.
    {"fishead\0", 8, Codec::Skeleton},
    {"\x80" "fisbone", 8, Codec::Skeleton},
};

struct Facts {
  Codec codec;
  // What a stream of it carries; empty for the OGM kinds, whose stream
  // header says.
  const char* description;
  bool read;
  bool video;
};

const Facts kFacts[] = {
    {Codec::OgmVideo, "", true, true},
    {Codec::OgmAudio, "", true, false},
    {Codec::OgmText, "", true, false},
    {Codec::OgmOther, "", false, false},
    {Codec::Vorbis, "Vorbis audio", true, false},
    {Codec::Theora, "Theora video", true, true},
    {Codec::Opus, "Opus audio", true, false},
    {Codec::Flac, "FLAC audio", true, false},
    {Codec::Speex, "Speex audio", true, false},
    {Codec::Dirac, "Dirac video", false, true},
    {Codec::Vp8, "VP8 video", false, true},
    {Codec::Daala, "Daala video", false, true},
    {Codec::Yuv4Mpeg, "YUV4MPEG video", false, true},
    {Codec::Png, "PNG pictures", false, true},
    {Codec::Mng, "MNG pictures", false, true},
    {Codec::Jng, "JNG pictures", false, true},
    {Codec::Celt, "CELT audio", false, false},
    {Codec::OggPcm, "Ogg PCM audio", false, false},
    {Codec::Midi, "MIDI", false, false},
    {Codec::Kate, "Kate text", false, false},
    {Codec::Cmml, "CMML text", false, false},
    {Codec::Skeleton, "Skeleton metadata", false, false},
};

const Facts& FactsOf(Codec codec) {
  static const Facts kUnknown{Codec::Unknown, "", false, false};
  for (const Facts& f : kFacts) {
    if (f.codec == codec) return f;
  }
  return kUnknown;
}

bool Starts(const uint8_t* p, size_t n, const char* magic, size_t length) {
  return p != nullptr && n >= length && std::memcmp(p, magic, length) == 0;
}

uint8_t FirstByte(const ogg_packet& packet) {
  return packet.bytes > 0 && packet.packet != nullptr ? packet.packet[0] : 0;
}

}  // namespace

Codec RecogniseCodec(const uint8_t* p, size_t n) {
  if (p == nullptr) return Codec::Unknown;
  for (const Magic& m : kMagics) {
    if (Starts(p, n, m.bytes, m.length)) return m.codec;
  }
  if (!IsOgmStreamHeader(p, n)) return Codec::Unknown;
  // The stream type, as far as its name goes.
  if (std::memcmp(p + 1, "video", 5) == 0) return Codec::OgmVideo;
  if (std::memcmp(p + 1, "audio", 5) == 0) return Codec::OgmAudio;
  if (std::memcmp(p + 1, "text", 4) == 0) return Codec::OgmText;
  return Codec::OgmOther;
}

const char* CodecDescription(Codec codec) { return FactsOf(codec).description; }

bool IsCodecRead(Codec codec) { return FactsOf(codec).read; }

bool IsVideoCodec(Codec codec) { return FactsOf(codec).video; }

bool IsVorbisHeaderPacket(const ogg_packet& packet) { return (FirstByte(packet) & 0x01) != 0; }

bool IsTheoraHeaderPacket(const ogg_packet& packet) { return (FirstByte(packet) & 0x80) != 0; }

int TheoraHeaderSlot(const ogg_packet& packet) {
  const uint8_t first = FirstByte(packet);
  if (first < 0x80 || first > 0x82 || packet.bytes < 7 || std::memcmp(packet.packet + 1, "theora", 6) != 0) return -1;
  return first - 0x80;
}

bool IsTheoraKeyframe(const ogg_packet& packet) { return packet.bytes > 0 && (packet.packet[0] & 0xC0) == 0; }

bool IsCommentHeader(const uint8_t* p, size_t n) {
  return Starts(p, n, "\x03vorbis", 7) || Starts(p, n, "\x81theora", 7);
}

}  // namespace container
