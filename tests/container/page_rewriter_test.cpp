// The test support's page rewriter: what it puts back together is a file
// libogg reads, with the edits made and every checksum right.
#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <cstring>

#include "tests/support/ogg_file_builder.h"
#include "tests/support/page_rewriter.h"

namespace {

using testsupport::Bytes;
using testsupport::OggFileBuilder;
using testsupport::PageRewriter;

// The pages libogg finds in the bytes, as (serial, granule, packets ended).
struct Seen {
  uint32_t serial;
  int64_t granule;
  int packets;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> LiboggPages(const Bytes& file, long* skipped) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(file.size()));
  std::memcpy(buffer, file.data(), file.size());
  ogg_sync_wrote(&sync, static_cast<long>(file.size()));
  std::vector<Seen> out;
  *skipped = 0;
  ogg_page page;
  for (;;) {
    const long r = ogg_sync_pageseek(&sync, &page);
    if (r == 0) break;
    if (r < 0) {
      *skipped += -r;
      continue;
    }
    out.push_back(Seen{static_cast<uint32_t>(ogg_page_serialno(&page)), ogg_page_granulepos(&page),
                       ogg_page_packets(&page)});
  }
  ogg_sync_clear(&sync);
  return out;
}

Bytes TwoStreams() {
  OggFileBuilder b;
  b.Page(1, 0, {Bytes(10, 1)});
  b.Page(2, 0, {Bytes(12, 2)});
  b.Page(1, 100, {Bytes(300, 3), Bytes(5, 4)});
  b.SplitPacket(2, Bytes(600, 5), 200);
  b.Page(1, 200, {Bytes(7, 6)}, testsupport::EndOfStream());
  return b.File();
}

TEST(PageRewriter, PutsAnUnchangedFileBackByteForByte) {
  const Bytes file = TwoStreams();
  const PageRewriter r(file);
  ASSERT_EQ(r.Pages().size(), 6u);
  EXPECT_EQ(r.Build(), file);
  EXPECT_EQ(r.Serials(), (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(r.PagesOf(2), (std::vector<size_t>{1, 3, 4}));
  // The packet split over pages 3 and 4 is a piece that goes on, then one
  // that ends it.
  const auto first = r.Pages()[3].Pieces();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_FALSE(first[0].packetEnds);
  EXPECT_EQ(r.Pages()[4].Pieces().front().bytes.size(), 600u - first[0].bytes.size());
  EXPECT_TRUE(r.Pages()[4].continued);
}

TEST(PageRewriter, EditsReachLibogg) {
  PageRewriter r(TwoStreams());
  r.Pages()[2].granule = 12345;
  // Two packets of page 2 made one page each, the second's sequence number
  // moved on.
  std::vector<testsupport::Segment> pieces = r.Pages()[2].Pieces();
  ASSERT_EQ(pieces.size(), 2u);
  testsupport::RawPage second = r.Pages()[2];
  r.Pages()[2].SetPieces({pieces[0]});
  second.SetPieces({pieces[1]});
  second.granule = 150;
  r.Pages().insert(r.Pages().begin() + 3, second);
  r.Drop({1});
  long skipped = -1;
  const std::vector<Seen> seen = LiboggPages(r.Build(), &skipped);
  EXPECT_EQ(skipped, 0) << "a checksum is wrong";
  EXPECT_EQ(seen, (std::vector<Seen>{{1, 0, 1}, {1, 12345, 1}, {1, 150, 1}, {2, -1, 0}, {2, 200, 1}, {1, 200, 1}}));
}

TEST(PageRewriter, ChecksumIsOggs) {
  // The checksum libogg writes for the same page.
  Bytes page = testsupport::BuildPage(testsupport::PageSpec{7, 3, 42, false, false, false, 0, {{Bytes(40, 9)}}});
  const uint32_t stored = page[22] | (page[23] << 8) | (page[24] << 16) | (static_cast<uint32_t>(page[25]) << 24);
  std::memset(page.data() + 22, 0, 4);
  EXPECT_EQ(testsupport::OggCrc(page.data(), page.size()), stored);
}

}  // namespace
