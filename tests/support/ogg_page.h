// One Ogg page, built byte by byte: header, lacing values and body, with the
// CRC set by libogg. Nothing is checked beyond what is needed to lay the page
// out, so tests can build pages a muxer would never write.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

// A piece of a packet carried on one page. A piece whose packet does not end
// on the page must be a multiple of 255 bytes long (its lacing values are all
// 255); a piece that ends its packet may have any length, 0 included.
struct Segment {
  Bytes bytes;
  bool packetEnds = true;
};

struct PageSpec {
  uint32_t serial = 0;
  uint32_t sequence = 0;
  int64_t granule = 0;
  bool bos = false;
  bool eos = false;
  bool continued = false;
  uint8_t version = 0;  // anything but 0 is refused by libogg's stream layer
  std::vector<Segment> segments;
};

// Throws std::invalid_argument when the segments cannot be laced on one page.
Bytes BuildPage(const PageSpec& spec);

}  // namespace testsupport
