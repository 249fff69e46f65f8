// Edits the pages of a real Ogg file: granule positions, sequence numbers,
// flags, pages dropped, moved or rebuilt from their packets, as cutters and
// editors (and damage) leave them. Every page's checksum is computed afresh
// when the file is put back together, so the edits are what a reader sees.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/ogg_page.h"

namespace testsupport {

// The Ogg page checksum: CRC-32, polynomial 0x04c11db7, not reflected,
// initial value 0, no final XOR, over the page with its checksum field 0.
uint32_t OggCrc(const uint8_t* data, size_t n);

struct RawPage {
  uint8_t version = 0;
  bool continued = false;
  bool bos = false;
  bool eos = false;
  int64_t granule = -1;
  uint32_t serial = 0;
  uint32_t sequence = 0;
  std::vector<uint8_t> lacing;
  Bytes body;
  size_t offset = 0;  // where it started in the file read (informative)

  // The packet pieces on the page, in order; a piece whose packet goes on
  // to the next page has packetEnds false.
  std::vector<Segment> Pieces() const;
  // Replaces lacing and body with these pieces.
  void SetPieces(const std::vector<Segment>& pieces);
  // Packets that end on the page.
  int PacketsEnded() const;
  // The page's bytes, checksum included.
  Bytes Serialise() const;
};

class PageRewriter {
 public:
  // Splits the bytes into pages; throws std::invalid_argument where they
  // are not a sequence of pages.
  explicit PageRewriter(const Bytes& file);
  static PageRewriter FromFile(const std::string& path);

  std::vector<RawPage>& Pages() { return pages; }
  const std::vector<RawPage>& Pages() const { return pages; }
  // The indexes of the pages of one stream, in file order.
  std::vector<size_t> PagesOf(uint32_t serial) const;
  // The serial numbers in the order their first pages come.
  std::vector<uint32_t> Serials() const;

  // Drops the pages at these indexes.
  void Drop(std::vector<size_t> indexes);

  Bytes Build() const;
  void Write(const std::string& path) const;

 private:
  std::vector<RawPage> pages;
};

}  // namespace testsupport
