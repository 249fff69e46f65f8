// The OGM packet header: the first byte of every packet of an OGM stream,
// and the length field that follows it in a data packet.
//
//   bit 0      set: a header packet (type 1 the stream header, 3 the
//              comments, 5 a codebook); clear: a data packet, whatever
//              its other bits
//   bits 0-2   the packet's type, as the index keeps it
//   bit 3      a data packet that starts at a keyframe
//   bits 6-7   with bit 1 (worth 4): the bytes of the length field, which
//              ogmmerge writes as 1, 2 or 4 bytes (little-endian)
//
// A data packet's payload follows the first byte and its length field.
#pragma once

#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>

namespace container {

// An OGM stream header packet holds its fields in this many bytes.
inline constexpr size_t kOgmHeaderPacketSize = 57;

inline bool IsOgmData(uint8_t first) { return (first & 1) == 0; }

// The bits the index keeps as the packet's type (bit 0 of them: header).
inline uint8_t OgmPacketType(uint8_t first) { return static_cast<uint8_t>(first & 7); }

inline bool IsOgmKeyframe(uint8_t first) { return (first & 8) != 0; }

// The size of the length field after the first byte.
inline int OgmLengthBytes(uint8_t first) { return (first >> 6) | ((first & 2) << 1); }

// A packet's first byte; 0 (a data packet without a length field) for an
// empty packet.
inline uint8_t OgmFirstByte(const ogg_packet& packet) {
  return packet.bytes > 0 && packet.packet != nullptr ? packet.packet[0] : 0;
}

// Whether the packet is a data packet; an empty packet is one (a frame
// dropped, the picture before held).
inline bool IsOgmDataPacket(const ogg_packet& packet) { return IsOgmData(OgmFirstByte(packet)); }

// The value of a data packet's length field, its bytes past the packet's
// end left out; 0 without one.
int64_t OgmLengthField(const ogg_packet& packet);

// The bytes of a packet's payload, after its first byte and length field;
// 0 or less where the packet ends before it.
int64_t OgmPayloadBytes(const ogg_packet& packet);

// The frames an OGM video data packet lasts. Its length field, where it has
// one, says so: ogmmerge writes there the frames a run of dropped frames
// adds to the picture before it (an AVI's empty chunks), in 4 bytes where
// the run needs them. Without one it lasts one frame. A field cut off by
// the packet's end says nothing, and neither does one beyond a day at
// 1000 frames a second (a damaged field: it would hold the picture for
// longer than any recording lasts).
int64_t OgmVideoFrames(const ogg_packet& packet);

// Whether a packet is an OGM stream header: type 1, long enough for its
// fields. Its stream type (8 bytes: "video", "audio", "text") follows the
// first byte.
bool IsOgmStreamHeader(const uint8_t* p, size_t n);

}  // namespace container
