// Builds an Ogg file in memory page by page. It numbers each stream's pages,
// sets the beginning-of-stream flag on a stream's first page and the
// continued flag after a page that left a packet unfinished, unless told
// otherwise. Every page call returns the byte offset at which the page starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>

#include "tests/support/ogg_page.h"

namespace testsupport {

struct PageOptions {
  bool eos = false;
  std::optional<bool> bos;        // default: the stream's first page
  std::optional<bool> continued;  // default: the last page left a packet unfinished
  uint8_t version = 0;
};

inline PageOptions EndOfStream() {
  PageOptions o;
  o.eos = true;
  return o;
}

// A page of a version libogg's stream layer does not accept.
inline PageOptions WithVersion(uint8_t version) {
  PageOptions o;
  o.version = version;
  return o;
}

class OggFileBuilder {
 public:
  // Whole packets A, B, ... all ending on one page with granule position g.
  size_t Page(uint32_t serial, int64_t granule, const std::vector<Bytes>& packets,
              const PageOptions& options = {});
  // Any pieces of packets, for pages that start or finish a packet.
  size_t Pieces(uint32_t serial, int64_t granule, const std::vector<Segment>& segments,
                const PageOptions& options = {});
  // One packet across two pages: the first firstPart bytes (a multiple of
  // 255) on a page with granule -1 that completes nothing, the rest on a
  // continued page with the given granule. Returns both pages' offsets.
  std::pair<size_t, size_t> SplitPacket(uint32_t serial, const Bytes& packet, int64_t granule,
                                        size_t firstPart = 255);

  // Bytes that are not a page, between pages or at the end.
  void Garbage(const Bytes& bytes);
  void Garbage(size_t count, uint8_t fill = 0xAB);
  // Cuts the file to its first size bytes.
  void Truncate(size_t size);

  size_t Size() const { return file.size(); }
  const Bytes& File() const { return file; }

 private:
  struct StreamPosition {
    uint32_t nextSequence = 0;
    bool unfinished = false;
  };
  Bytes file;
  std::map<uint32_t, StreamPosition> streams;
};

}  // namespace testsupport
