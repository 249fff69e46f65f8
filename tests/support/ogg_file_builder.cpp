/*
 * Appends pages to one growing byte vector and keeps, per serial number, the next sequence number
 * and whether the last piece left its packet open. Page and SplitPacket only shape their input
 * into segments; Pieces does the numbering, the flag defaults and the appending. Garbage and
 * Truncate touch the bytes alone, so later pages are numbered as if nothing had happened.
 */
#include "tests/support/ogg_file_builder.h"

#include <stdexcept>

namespace testsupport {

size_t OggFileBuilder::Page(uint32_t serial, int64_t granule, const std::vector<Bytes>& packets,
                            const PageOptions& options) {
  std::vector<Segment> segments;
  for (const Bytes& p : packets) segments.push_back(Segment{p, true});
  return Pieces(serial, granule, segments, options);
}

size_t OggFileBuilder::Pieces(uint32_t serial, int64_t granule,
                              const std::vector<Segment>& segments, const PageOptions& options) {
  // Looked up before streams[serial] inserts the entry; afterwards no page would count as its
  // stream's first.
  const bool first = streams.find(serial) == streams.end();
  StreamPosition& pos = streams[serial];
  PageSpec spec;
  spec.serial = serial;
  spec.sequence = pos.nextSequence++;
  spec.granule = granule;
  spec.bos = options.bos.value_or(first);
  spec.eos = options.eos;
  spec.continued = options.continued.value_or(pos.unfinished);
  spec.version = options.version;
  spec.segments = segments;
  // A page without segments keeps the old state, so a packet left open before it is still open
  // after it.
  if (!segments.empty()) pos.unfinished = !segments.back().packetEnds;

  const size_t offset = file.size();
  const Bytes page = BuildPage(spec);
  file.insert(file.end(), page.begin(), page.end());
  return offset;
}

std::pair<size_t, size_t> OggFileBuilder::SplitPacket(uint32_t serial, const Bytes& packet,
                                                      int64_t granule, size_t firstPart) {
  if (firstPart == 0 || firstPart >= packet.size()) {
    throw std::invalid_argument("the first part must leave bytes for the second page");
  }
  const auto cut = packet.begin() + static_cast<std::ptrdiff_t>(firstPart);
  const size_t a = Pieces(serial, -1, {Segment{Bytes(packet.begin(), cut), false}});
  const size_t b = Pieces(serial, granule, {Segment{Bytes(cut, packet.end()), true}});
  return {a, b};
}

void OggFileBuilder::Garbage(const Bytes& bytes) { file.insert(file.end(), bytes.begin(), bytes.end()); }

void OggFileBuilder::Garbage(size_t count, uint8_t fill) { file.insert(file.end(), count, fill); }

void OggFileBuilder::Truncate(size_t size) {
  // A larger size is ignored, since resize would pad the file with zeros.
  if (size < file.size()) file.resize(size);
}

}  // namespace testsupport
