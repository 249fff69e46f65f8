/*
 * Lays out one page in a single vector: a fixed header, the lacing values, then the body. The
 * segments are laced first, because the header needs their count and any that cannot be laced must
 * throw before a page exists. The checksum comes last, over the finished bytes.
 */
#include "tests/support/ogg_page.h"

#include <ogg/ogg.h>

#include <stdexcept>

namespace testsupport {

namespace {

void PutLe(Bytes& out, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

Bytes BuildPage(const PageSpec& spec) {
  Bytes lacing;
  Bytes body;
  for (const Segment& s : spec.segments) {
    const size_t n = s.bytes.size();
    if (!s.packetEnds && n % 255 != 0) {
      throw std::invalid_argument("an unfinished packet piece must be a multiple of 255 bytes");
    }
    // One 255 for each full 255 bytes, then a smaller value that ends the packet: 300 bytes give
    // 255, 45; 510 give 255, 255, 0; an empty packet gives a single 0.
    for (size_t i = 0; i < n / 255; ++i) lacing.push_back(255);
    if (s.packetEnds) lacing.push_back(static_cast<uint8_t>(n % 255));
    body.insert(body.end(), s.bytes.begin(), s.bytes.end());
  }
  if (lacing.size() > 255) throw std::invalid_argument("more than 255 lacing values on a page");

  Bytes page = {'O', 'g', 'g', 'S', spec.version};
  page.push_back(static_cast<uint8_t>((spec.continued ? 1 : 0) | (spec.bos ? 2 : 0) |
                                      (spec.eos ? 4 : 0)));
  PutLe(page, static_cast<uint64_t>(spec.granule), 8);
  PutLe(page, spec.serial, 4);
  PutLe(page, spec.sequence, 4);
  PutLe(page, 0, 4);  // CRC, set below
  page.push_back(static_cast<uint8_t>(lacing.size()));
  page.insert(page.end(), lacing.begin(), lacing.end());
  const size_t headerLength = page.size();
  page.insert(page.end(), body.begin(), body.end());

  // These pointers lead into page, so they are taken after its last insert, which could move the
  // storage. libogg writes the CRC through them.
  ogg_page og;
  og.header = page.data();
  og.header_len = static_cast<long>(headerLength);
  og.body = page.data() + headerLength;
  og.body_len = static_cast<long>(body.size());
  ogg_page_checksum_set(&og);
  return page;
}

}  // namespace testsupport
