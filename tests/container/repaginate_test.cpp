// The test support's repagination: a stream laid out on pages of another
// size keeps its packets, in order, as libogg reads them, each page no
// larger than asked and carrying the granule given for its last packet;
// the other streams stay as they were.
#include "tests/support/repaginate.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "tests/support/ogg_file_builder.h"
#include "tests/support/stream_packets.h"

namespace {

using testsupport::Bytes;
using testsupport::Filler;

// libogg's packets of serial, each with the granule of its page when it is
// the page's last (-1 otherwise), and whether libogg saw a gap.
std::vector<std::pair<Bytes, int64_t>> LiboggPackets(const Bytes& file, uint32_t serial, bool* gap) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  ogg_stream_state stream;
  ogg_stream_init(&stream, static_cast<int>(serial));
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(file.size()));
  std::copy(file.begin(), file.end(), buffer);
  ogg_sync_wrote(&sync, static_cast<long>(file.size()));
  std::vector<std::pair<Bytes, int64_t>> out;
  *gap = false;
  ogg_page page;
  while (ogg_sync_pageout(&sync, &page) == 1) {
    if (static_cast<uint32_t>(ogg_page_serialno(&page)) != serial) continue;
    EXPECT_EQ(ogg_stream_pagein(&stream, &page), 0);
    ogg_packet packet;
    for (int r; (r = ogg_stream_packetout(&stream, &packet)) != 0;) {
      if (r < 0) {
        *gap = true;
        continue;
      }
      out.emplace_back(Bytes(packet.packet, packet.packet + packet.bytes), -1);
    }
    if (ogg_page_packets(&page) > 0 && !out.empty()) out.back().second = ogg_page_granulepos(&page);
  }
  ogg_stream_clear(&stream);
  ogg_sync_clear(&sync);
  return out;
}

Bytes SampleFile() {
  testsupport::OggFileBuilder b;
  b.Page(7, 0, {Filler(30)});
  b.Page(9, 0, {Filler(12)});
  b.Page(7, 10, {Filler(700, 1), Filler(3, 2), Filler(255, 3)});
  b.SplitPacket(7, Filler(600, 4), 20, 510);
  b.Page(9, 5, {Filler(40, 5)});
  b.Page(7, 30, {Bytes{}, Filler(1000, 6), Filler(60000, 7)}, testsupport::EndOfStream());
  return b.File();
}

TEST(Repaginate, KeepsThePacketsOnPagesOfTheSizeAsked) {
  const Bytes file = SampleFile();
  bool gap = false;
  const auto before = LiboggPackets(file, 7, &gap);
  ASSERT_EQ(before.size(), 8u);
  for (size_t body : {255u, 300u, 1024u, 4000u, 100000u}) {
    SCOPED_TRACE(body);
    testsupport::PageRewriter edited(file);
    testsupport::Repaginate(edited, 7, 1, body, [](size_t k) { return static_cast<int64_t>(100 + k); });
    for (size_t i : edited.PagesOf(7)) EXPECT_LE(edited.Pages()[i].body.size(), body);
    const Bytes out = edited.Build();
    const auto after = LiboggPackets(out, 7, &gap);
    EXPECT_FALSE(gap);
    ASSERT_EQ(after.size(), before.size());
    for (size_t k = 0; k < after.size(); ++k) {
      EXPECT_EQ(after[k].first, before[k].first) << k;
      if (k >= 1 && after[k].second >= 0) {
        EXPECT_EQ(after[k].second, static_cast<int64_t>(100 + k)) << k;
      }
    }
    EXPECT_EQ(LiboggPackets(out, 9, &gap), LiboggPackets(file, 9, &gap));
  }
}

}  // namespace
