// The per-stream indexes built while the file is scanned: one PacketEntry
// per packet and one PageEntry per page that completes a packet (plus one
// for each stream's first page).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace container {

// Kept small so that the index of a long file stays small: the fields keep
// the widths their values need.
struct PacketEntry {
  int64_t packetNumber;
  int32_t size;
  uint8_t type;  // first byte AND 7
  bool keyframe;
};

struct PageEntry {
  int64_t time;
  int64_t fileOffset;
  int32_t firstPacket;
};

static_assert(sizeof(PacketEntry) == 16);
static_assert(sizeof(PageEntry) == 24);

// Room made at once for a stream's first entries (of each per-stream list
// the scan builds): a short stream's lists are not regrown entry by entry.
inline constexpr size_t kFirstEntries = 16;

// One link of a track in a chained file (links one after another, each
// starting with the first pages of its streams): the serial number its
// pages carry, the bytes of the file its link spans, and where its pages
// and packets start among the track's entries.
struct TrackLink {
  int32_t serial;
  int64_t fileStart;
  int64_t fileEnd;  // INT64_MAX for the file's last link
  int64_t firstPage;
  int64_t firstPacket;
};

using PacketIndex = std::map<int32_t, std::vector<PacketEntry>>;
using PageIndex = std::map<int32_t, std::vector<PageEntry>>;

}  // namespace container
