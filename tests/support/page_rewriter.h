// Reads an Ogg file's pages, lets a test edit them (granule positions,
// serials, flags, which packets a page carries, how a stream is cut into
// pages) and writes them back with each page's checksum computed again.
// It edits what no writer is told to make: a trimmed first granule, a
// forward jump, lost pages, two subtitles on one page, pages cut by size.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/ogg_page.h"

namespace testsupport {

// A page as the file holds it. The packets are its pieces: a piece whose
// packet does not end on the page has ends false (only the last can), and
// the page continues a packet when continued is set.
struct RawPage {
  uint8_t version = 0;
  bool continued = false;
  bool bos = false;
  bool eos = false;
  int64_t granule = 0;
  uint32_t serial = 0;
  uint32_t sequence = 0;
  std::vector<Segment> pieces;
};

// The pages of a whole file, in file order; bytes that are not a page end
// the list (throws std::runtime_error on them).
std::vector<RawPage> ReadPages(const Bytes& file);
std::vector<RawPage> ReadPagesFromFile(const std::string& path);
// The pages again, each checksum computed anew.
Bytes WritePages(const std::vector<RawPage>& pages);
void WritePagesToFile(const std::vector<RawPage>& pages, const std::string& path);

// The Ogg page checksum: CRC-32, polynomial 0x04c11db7, not reflected,
// initial value 0, over the page with its checksum field zero.
uint32_t OggCrc(const uint8_t* data, size_t n);

// One packet of a stream, with the granule position of the page it ended
// on when it was that page's last packet (-1 otherwise).
struct StreamPacket {
  Bytes bytes;
  int64_t granule = -1;
};
// The whole packets of one stream, from its pages in file order.
std::vector<StreamPacket> PacketsOf(const std::vector<RawPage>& pages, uint32_t serial);

// Lays a stream's packets out again: the stream's first keepPages pages
// stay (they must end with a whole packet); the packets after them go on
// new pages of at most bodyBytes bytes each (a longer packet spans pages).
// The new pages take the places of the old ones in the file, in order; any
// more come after the last. Each new page's granule position is
// granuleOf(k) for the last packet k (counted from the stream's first)
// ending on it, -1 where none does. Page numbers run on; the last page
// ends the stream.
std::vector<RawPage> Repaginate(const std::vector<RawPage>& pages, uint32_t serial, size_t keepPages,
                                size_t bodyBytes, const std::function<int64_t(size_t)>& granuleOf);

}  // namespace testsupport
