// The test support's page rewriter: its checksum is the one libogg checks,
// a file read and written back is the same file, and a stream laid out
// again keeps its packets while libogg reads it.
#include "tests/support/page_rewriter.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <vector>

#include "tests/support/ogg_file_builder.h"
#include "tests/support/stream_packets.h"

namespace {

using testsupport::Bytes;

Bytes Filled(size_t n, uint8_t first) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(first + i);
  return b;
}

// libogg's reading of the packets of serial, with the granule of the page
// each packet ends on when it is the page's last (-1 otherwise).
std::vector<std::pair<Bytes, int64_t>> LiboggPackets(const Bytes& file, uint32_t serial) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  ogg_stream_state stream;
  ogg_stream_init(&stream, static_cast<int>(serial));
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(file.size()));
  std::copy(file.begin(), file.end(), buffer);
  ogg_sync_wrote(&sync, static_cast<long>(file.size()));
  std::vector<std::pair<Bytes, int64_t>> out;
  ogg_page page;
  while (ogg_sync_pageout(&sync, &page) == 1) {
    if (static_cast<uint32_t>(ogg_page_serialno(&page)) != serial) continue;
    EXPECT_EQ(ogg_stream_pagein(&stream, &page), 0);
    ogg_packet packet;
    while (ogg_stream_packetout(&stream, &packet) == 1) {
      out.emplace_back(Bytes(packet.packet, packet.packet + packet.bytes), -1);
    }
    if (ogg_page_packets(&page) > 0 && !out.empty()) out.back().second = ogg_page_granulepos(&page);
  }
  ogg_stream_clear(&stream);
  ogg_sync_clear(&sync);
  return out;
}

using testsupport::Filler;

Bytes SampleFile() {
  testsupport::OggFileBuilder b;
  b.Page(7, 0, {Filler(30)});
  b.Page(9, 0, {Filler(12)});
  b.Page(7, 10, {Filled(700, 1), Filled(3, 2), Filled(255, 3)});
  b.SplitPacket(7, Filled(600, 4), 20, 510);
  b.Page(9, 5, {Filled(40, 5)});
  b.Page(7, 30, {Bytes{}, Filled(1000, 6)}, testsupport::EndOfStream());
  return b.File();
}

TEST(PageRewriter, ChecksumIsLiboggs) {
  const Bytes file = SampleFile();
  // libogg set each page's checksum; written back with ours, the bytes
  // are the same.
  EXPECT_EQ(testsupport::WritePages(testsupport::ReadPages(file)), file);
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  // CRC-32/POSIX's check value without its final inversion.
  EXPECT_EQ(testsupport::OggCrc(check, sizeof check), 0x89A1897Fu);
}

TEST(PageRewriter, EditedGranuleIsReadByLibogg) {
  std::vector<testsupport::RawPage> pages = testsupport::ReadPages(SampleFile());
  pages[2].granule = 12345;
  const auto packets = LiboggPackets(testsupport::WritePages(pages), 7);
  ASSERT_EQ(packets.size(), 7u);
  EXPECT_EQ(packets[3].second, 12345);
}

TEST(PageRewriter, RepaginatedStreamKeepsItsPackets) {
  const Bytes file = SampleFile();
  const auto before = LiboggPackets(file, 7);
  for (size_t body : {255u, 300u, 1024u, 4000u}) {
    SCOPED_TRACE(body);
    const auto pages = testsupport::Repaginate(testsupport::ReadPages(file), 7, 1, body,
                                               [](size_t k) { return static_cast<int64_t>(100 + k); });
    for (const auto& p : pages) {
      size_t n = 0;
      for (const auto& s : p.pieces) n += s.bytes.size();
      if (p.serial == 7) {
        EXPECT_LE(n, body);
      }
    }
    const auto after = LiboggPackets(testsupport::WritePages(pages), 7);
    ASSERT_EQ(after.size(), before.size());
    for (size_t k = 0; k < after.size(); ++k) {
      EXPECT_EQ(after[k].first, before[k].first) << k;
      if (k >= 1 && after[k].second >= 0) {
        EXPECT_EQ(after[k].second, static_cast<int64_t>(100 + k));
      }
    }
    // The other stream is untouched.
    EXPECT_EQ(LiboggPackets(testsupport::WritePages(pages), 9), LiboggPackets(file, 9));
  }
}

}  // namespace
