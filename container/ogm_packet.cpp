#include "container/ogm_packet.h"

namespace container {

int64_t OgmLengthField(const ogg_packet& packet) {
  if (packet.bytes <= 0 || packet.packet == nullptr) return 0;
  int64_t value = 0;
  for (int i = OgmLengthBytes(packet.packet[0]); i > 0; --i) {
    if (i < packet.bytes) value = (value << 8) | packet.packet[i];
  }
  return value;
}

int64_t OgmPayloadBytes(const ogg_packet& packet) {
  if (packet.bytes <= 0 || packet.packet == nullptr) return 0;
  return packet.bytes - 1 - OgmLengthBytes(packet.packet[0]);
}

int64_t OgmVideoFrames(const ogg_packet& packet) {
  if (packet.bytes <= 0 || packet.packet == nullptr || packet.bytes <= OgmLengthBytes(packet.packet[0])) return 1;
  const int64_t frames = OgmLengthField(packet);
  constexpr int64_t kLongestRun = int64_t{86400} * 1000;
  return frames >= 1 && frames <= kLongestRun ? frames : 1;
}

bool IsOgmStreamHeader(const uint8_t* p, size_t n) {
  return p != nullptr && n >= kOgmHeaderPacketSize && OgmPacketType(p[0]) == 1;
}

}  // namespace container
