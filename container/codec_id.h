// Which codec a stream carries, as its first packet names it, and the
// header packets of the codecs whose headers are told apart by their first
// byte (Vorbis, Theora).
#pragma once

#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>

namespace container {

enum class Codec : uint8_t {
  Unknown,
  // OGM stream headers, by their stream type.
  OgmVideo,
  OgmAudio,
  OgmText,
  OgmOther,
  // The codecs read.
  Vorbis,
  Theora,
  Opus,
  Flac,
  Speex,
  // Known, not read.
  Dirac,
  Vp8,
  Daala,
  Yuv4Mpeg,
  Png,
  Mng,
  Jng,
  Celt,
  OggPcm,
  Midi,
  Kate,
  Cmml,
  Skeleton,
};

// The codec a stream's first packet names: by the codec's magic at the
// packet's start (Vorbis "\x01vorbis", Theora "\x80theora", "OpusHead",
// "\x7FFLAC", "Speex   ", Skeleton's "fishead" ...), else by an OGM stream
// header's type; Unknown for anything else. Only the magic is looked at: a
// header too short for its fields is still named.
Codec RecogniseCodec(const uint8_t* p, size_t n);
inline Codec RecogniseCodec(const ogg_packet& packet) {
  return RecogniseCodec(packet.packet, packet.bytes > 0 && packet.packet != nullptr ? static_cast<size_t>(packet.bytes) : 0);
}

// What a stream of the codec carries ("Theora video", "Skeleton metadata");
// empty for Unknown and the OGM kinds, whose stream header says.
const char* CodecDescription(Codec codec);
// Whether the codec is one the reader reads (a stream of it left unused
// has a damaged header, or is a second video stream).
bool IsCodecRead(Codec codec);
bool IsVideoCodec(Codec codec);

// Vorbis: a header packet has bit 0 of its first byte set (1 the
// identification, 3 the comment, 5 the setup header).
bool IsVorbisHeaderPacket(const ogg_packet& packet);

// Theora: a header packet has bit 7 set (0x80 the identification, 0x81
// the comment, 0x82 the setup header). Its slot: 0, 1 or 2 for a header
// packet with the codec's name, -1 otherwise.
bool IsTheoraHeaderPacket(const ogg_packet& packet);
int TheoraHeaderSlot(const ogg_packet& packet);
// A Theora data packet says its frame type in its second bit: 0 for an
// intra frame. An empty packet repeats the frame before it.
bool IsTheoraKeyframe(const ogg_packet& packet);

// Whether the bytes start a Vorbis ("\x03vorbis") or Theora ("\x81theora")
// comment header.
bool IsCommentHeader(const uint8_t* p, size_t n);

}  // namespace container
