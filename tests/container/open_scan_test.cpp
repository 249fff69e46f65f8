// Opening and scanning a file: what Open refuses, progress and cancel, pages
// hidden among garbage, files with nothing usable, refused pages, truncation
// and the bit rates measured at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "container/page_sync.h"
#include "tests/container/scan_helpers.h"

namespace norvtest {
namespace {

using norvtest::PrintTo;

using testsupport::OgmAudio;
using testsupport::OgmDataPacket;
using testsupport::OgmHeaderPacket;
using testsupport::OggFileBuilder;

constexpr uint32_t kAudio = 0x1000;

// An OGM PCM stream (format tag 1) at 1000 samples per second, mono, 16
// bits: its samples are counted from the payload bytes, two bytes a sample.
Bytes AudioHeader1kHz() { return OgmHeaderPacket(OgmAudio("0001", 1000, 1, 2000)); }

// ---------------------------------------------------------------- Open

enum class Target { kMissing, kDirectory, kContents };

struct OpenCase {
  const char* name;
  Target target;
  Bytes contents;
  bool opens;
};

class OpenFile : public testing::TestWithParam<OpenCase> {};

TEST_P(OpenFile, AcceptsOnlyFilesStartingWithTheCapturePattern) {
  const OpenCase& k = GetParam();
  container::MediaCatalogue catalogue;
  container::COgm ogm(&catalogue);
  testsupport::TempDirectory dir;
  if (k.target == Target::kContents) {
    testsupport::TempFile file(k.contents);
    EXPECT_EQ(ogm.Open(file.WidePath().c_str()), k.opens);
  } else {
    const std::u16string path =
        k.target == Target::kDirectory ? dir.WidePath() : dir.WidePath() + u"/absent.ogg";
    EXPECT_EQ(ogm.Open(path.c_str()), k.opens);
  }
}

Bytes ValidOggFile() {
  OggFileBuilder b;
  b.Page(kAudio, 0, {AudioHeader1kHz()});
  return b.File();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFile,
    testing::Values(OpenCase{"MissingFile", Target::kMissing, {}, false},
                    OpenCase{"Directory", Target::kDirectory, {}, false},
                    OpenCase{"EmptyFile", Target::kContents, {}, false},
                    OpenCase{"ThreeBytes", Target::kContents, {'O', 'g', 'g'}, false},
                    OpenCase{"RiffFile", Target::kContents, {'R', 'I', 'F', 'F', 0, 0, 0, 0}, false},
                    OpenCase{"LowerCasePattern", Target::kContents, {'o', 'g', 'g', 'S', 0}, false},
                    OpenCase{"PatternNotAtStart", Target::kContents, {' ', 'O', 'g', 'g', 'S'}, false},
                    OpenCase{"OnlyThePattern", Target::kContents, {'O', 'g', 'g', 'S'}, true},
                    OpenCase{"OnePage", Target::kContents, ValidOggFile(), true}),
    CaseName<OpenCase>);

// ---------------------------------------------------------------- progress

// An audio file of about `pages` pages of 20000-byte packets.
Bytes LargeAudioFile(int pages) {
  OggFileBuilder b;
  b.Page(kAudio, 0, {AudioHeader1kHz()});
  for (int i = 1; i <= pages; ++i) b.Page(kAudio, 1000 * i, {OgmDataPacket(19999)});
  return b.File();
}

TEST(ScanProgress, FileSmallerThanOneBlockReportsOneHundredAtOnce) {
  OggFileBuilder b;
  b.Page(kAudio, 0, {AudioHeader1kHz()});
  b.Page(kAudio, 1000, {OgmDataPacket(100)});
  b.Page(kAudio, 2000, {OgmDataPacket(100)});
  RecordingSink sink;
  ScannedFile f(b.File(), &sink);
  ASSERT_TRUE(f.scanned);
  // The opening event (cancel preset to 2), then the first page: the whole
  // file came in the first read. Later pages repeat 100 and raise nothing.
  ASSERT_EQ(sink.events.size(), 2u);
  EXPECT_EQ(sink.events[0].id, 1);
  EXPECT_EQ(sink.events[0].percent, 0);
  EXPECT_EQ(sink.events[0].cancelIn, 2);
  EXPECT_EQ(sink.events[1].id, 1);
  EXPECT_EQ(sink.events[1].percent, 100);
  EXPECT_EQ(sink.events[1].cancelIn, 0);
}

TEST(ScanProgress, PercentagesRiseWithEachBlockReadOncePerValue) {
  // About 150 blocks of 32768 bytes: more blocks than percentages, so some
  // blocks share a percentage.
  const Bytes bytes = LargeAudioFile(245);
  const double size = static_cast<double>(bytes.size());
  ASSERT_GT(bytes.size(), 101u * 32768u);

  // After block k the buffered position is min(32768 k, size); its share of
  // the file, truncated to a whole percent, is what a page read then reports.
  std::vector<int32_t> expected;
  for (size_t read = 32768;; read += 32768) {
    const double position = static_cast<double>(std::min(read, bytes.size()));
    const int32_t p = static_cast<int32_t>(position * (1.0 / size) * 100.0);
    if (expected.empty() || expected.back() != p) expected.push_back(p);
    if (read >= bytes.size()) break;
  }

  RecordingSink sink;
  ScannedFile f(bytes, &sink);
  ASSERT_TRUE(f.scanned);
  ASSERT_FALSE(sink.events.empty());
  EXPECT_EQ(sink.events[0].percent, 0);
  std::vector<int32_t> perPage;
  for (size_t i = 1; i < sink.events.size(); ++i) {
    EXPECT_EQ(sink.events[i].id, 1);
    if (!perPage.empty()) {
      EXPECT_GT(sink.events[i].percent, perPage.back()) << "event " << i;
    }
    perPage.push_back(sink.events[i].percent);
  }
  EXPECT_EQ(perPage, expected);
  EXPECT_EQ(perPage.back(), 100);
}

struct CancelCase {
  const char* name;
  int cancelAtEvent;  // 0 is the opening event
  int16_t value;
  bool scanSucceeds;
  uint32_t audioTracks;  // entered before the scan stopped
};

class ScanCancel : public testing::TestWithParam<CancelCase> {};

TEST_P(ScanCancel, OnlyAPerPageEventCanCancel) {
  const CancelCase& k = GetParam();
  // Four read blocks: events at the first page and at the first page read
  // after each further block.
  const Bytes bytes = LargeAudioFile(5);
  ASSERT_GT(bytes.size(), 3u * 32768u);
  RecordingSink sink(k.cancelAtEvent, k.value);
  ScannedFile f(bytes, &sink);
  ASSERT_TRUE(f.opened);
  EXPECT_EQ(f.scanned, k.scanSucceeds);
  EXPECT_EQ(f.catalogue.AudioCount(), k.audioTracks);
  if (k.audioTracks == 0) {
    EXPECT_TRUE(f.ogm.Pages().empty());
    EXPECT_TRUE(f.ogm.Packets().empty());
  }
  if (k.scanSucceeds) {
    EXPECT_EQ(f.ogm.ReaderCount(), 1u);
  } else {
    EXPECT_EQ(sink.events.size(), static_cast<size_t>(k.cancelAtEvent) + 1) << "no event after the cancel";
    EXPECT_EQ(f.ogm.ReaderCount(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanCancel,
    testing::Values(CancelCase{"InOpeningEventIgnored", 0, 1, true, 1},
                    CancelCase{"NegativeInOpeningEventIgnored", 0, -1, true, 1},
                    CancelCase{"InFirstPageEventStopsBeforeThePage", 1, 1, false, 0},
                    CancelCase{"AnyNonZeroValueCancels", 1, -1, false, 0},
                    CancelCase{"InALaterEventKeepsWhatWasEntered", 2, 1, false, 1}),
    CaseName<CancelCase>);

TEST(ScanCancel, CancelledScanLeavesNominalBitRateUnmeasured) {
  const Bytes bytes = LargeAudioFile(5);
  RecordingSink sink(2, 1);
  ScannedFile cancelled(bytes, &sink);
  ASSERT_FALSE(cancelled.scanned);
  // 2000 bytes a second in the header: 2000 * 8 / 1000 = 16 kbit/s.
  EXPECT_EQ(cancelled.catalogue.AudioBitRate(0), 16);

  ScannedFile full(bytes);
  ASSERT_TRUE(full.scanned);
  // 5 * 19999 payload bytes hold 49997 whole samples: 49.997 s. 57 + 5 *
  // 20000 bytes over it: 100057 * 8 / 49.997 = 16010.04, + 0.5 truncated.
  EXPECT_EQ(full.catalogue.AudioDuration(0), 499970000);
  EXPECT_EQ(full.catalogue.AudioBitRate(0), 16010);
}

// ---------------------------------------------------------------- pages

TEST(Scan, GarbageBetweenPagesIsSkippedAndOffsetsStayTrue) {
  OggFileBuilder b;
  std::vector<int64_t> offsets;
  offsets.push_back(static_cast<int64_t>(b.Page(kAudio, 0, {AudioHeader1kHz()})));
  b.Garbage(100);
  offsets.push_back(static_cast<int64_t>(b.Page(kAudio, 1000, {OgmDataPacket(300)})));
  // A capture pattern that starts no page: its header does not check out.
  Bytes fake = {'O', 'g', 'g', 'S', 0, 0};
  fake.resize(60, 0x11);
  b.Garbage(fake);
  offsets.push_back(static_cast<int64_t>(b.Page(kAudio, 2000, {OgmDataPacket(300)})));
  b.Garbage(40000);  // more than a read block
  offsets.push_back(static_cast<int64_t>(b.Page(kAudio, 3000, {OgmDataPacket(300)})));
  b.Garbage(1);
  offsets.push_back(static_cast<int64_t>(b.Page(kAudio, 4000, {OgmDataPacket(300)})));
  b.Garbage(77);

  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  std::vector<int64_t> recorded;
  for (const PageEntry& e : f.PagesOf(kAudio)) recorded.push_back(int64_t{e.fileOffset});  // packed: copy
  EXPECT_EQ(recorded, offsets);
  EXPECT_EQ(f.PacketsOf(kAudio).size(), 5u);
  // Four packets of 300 payload bytes, 150 samples each, all counted:
  // 600 samples, 0.6 s.
  EXPECT_EQ(f.catalogue.AudioDuration(0), 6000000);
}

// Bytes that look like a page header announcing a long body, close to the
// end of the file: the body never arrives, and the real pages after the
// header must still be found by the scan and read back by the reader.
TEST(Scan, UnfinishedPageNearTheEndDoesNotHideThePagesAfterIt) {
  OggFileBuilder b;
  std::vector<int64_t> offsets;
  offsets.push_back(static_cast<int64_t>(b.Page(kAudio, 0, {AudioHeader1kHz()})));
  // "OggS", version 0, flags, granule, serial, sequence, checksum, then 255
  // lacing values of 255: a body of 65025 bytes the file does not hold.
  Bytes fake = {'O', 'g', 'g', 'S', 0, 0};
  fake.resize(26, 0x00);
  fake.push_back(255);
  fake.resize(fake.size() + 255, 255);
  b.Garbage(fake);
  const Bytes a = OgmDataPacket(Bytes(300, 0x21));
  const Bytes c = OgmDataPacket(Bytes(200, 0x22));
  offsets.push_back(static_cast<int64_t>(b.Page(kAudio, 1000, {a})));
  offsets.push_back(static_cast<int64_t>(b.Page(kAudio, 2000, {c})));

  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  std::vector<int64_t> recorded;
  for (const PageEntry& e : f.PagesOf(kAudio)) recorded.push_back(e.fileOffset);
  EXPECT_EQ(recorded, offsets);
  // 300 and 200 payload bytes: 150 + 100 samples, 0.25 s.
  EXPECT_EQ(f.catalogue.AudioDuration(0), 2500000);

  f.ogm.SelectAudioTrack(0);
  Bytes stream;
  uint8_t piece[1024];
  while (const uint32_t n = f.ogm.ReadAudioBytes(piece, sizeof piece)) stream.insert(stream.end(), piece, piece + n);
  Bytes expected(a.begin() + 1, a.end());
  expected.insert(expected.end(), c.begin() + 1, c.end());
  EXPECT_EQ(stream, expected);
}

TEST(Scan, FileWithOnlyASkeletonStreamHasNoTracks) {
  constexpr uint32_t kSkeleton = 0x5C;
  OggFileBuilder b;
  b.Page(kSkeleton, 0, {testsupport::SkeletonHeadPacket()});
  b.Page(kSkeleton, 0, {testsupport::SkeletonBonePacket(1234)});
  b.Page(kSkeleton, 0, {Bytes{}}, testsupport::EndOfStream());
  ScannedFile f(b.File());
  ASSERT_TRUE(f.opened);
  EXPECT_TRUE(f.scanned);
  EXPECT_EQ(f.ogm.VideoSerial(), -1);
  EXPECT_EQ(f.catalogue.AudioCount(), 0u);
  EXPECT_EQ(f.catalogue.TextCount(), 0u);
  EXPECT_TRUE(f.ogm.Pages().empty());
  EXPECT_TRUE(f.ogm.Packets().empty());
  EXPECT_EQ(f.catalogue.BitRate(), 0);
  EXPECT_EQ(f.catalogue.VideoBytes(), 0u);
  EXPECT_EQ(f.ogm.ReaderCount(), 0u);
}

// First pages that start no stream (an unknown kind, a header named Vorbis
// that libvorbis refuses) before, between and after the streams used: each
// used stream still gets its own pages, and its bytes read back whole.
TEST(Scan, StreamsAmongUnusedFirstPagesAreReadWhole) {
  constexpr uint32_t kSecond = 0x3000;
  const Bytes notVorbis = {0x01, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 9, 9, 9};
  OggFileBuilder b;
  b.Page(0x51, 0, {testsupport::SkeletonHeadPacket()});
  b.Page(0x52, 0, {notVorbis});
  b.Page(kAudio, 0, {AudioHeader1kHz()});
  b.Page(0x53, 0, {notVorbis});
  b.Page(kSecond, 0, {AudioHeader1kHz()});
  b.Page(0x54, 0, {testsupport::SkeletonHeadPacket()});
  const Bytes a = OgmDataPacket(Bytes(300, 0x21));
  const Bytes c = OgmDataPacket(Bytes(200, 0x22));
  b.Page(kAudio, 1000, {a});
  b.Page(kSecond, 1000, {c});
  ScannedFile f(b.File());
  ASSERT_EQ(f.outcome, container::ScanOutcome::Finished);
  ASSERT_EQ(f.catalogue.AudioCount(), 2u);
  EXPECT_EQ(f.ogm.ReaderCount(), 2u);
  const Bytes* packets[] = {&a, &c};
  for (int32_t t = 0; t < 2; ++t) {
    SCOPED_TRACE(t);
    ASSERT_TRUE(f.ogm.SelectAudioTrack(t));
    Bytes stream;
    uint8_t piece[512];
    while (const uint32_t n = f.ogm.ReadAudioBytes(piece, sizeof piece)) stream.insert(stream.end(), piece, piece + n);
    EXPECT_EQ(stream, Bytes(packets[t]->begin() + 1, packets[t]->end()));
  }
}

TEST(Scan, PagesOfEveryLengthAreRead) {
  // Bodies from empty to the largest a page holds, so every path of the
  // page checksum is taken.
  std::vector<size_t> sizes;
  for (size_t n = 0; n <= 300; ++n) sizes.push_back(n);
  for (size_t n : {1000u, 4095u, 4096u, 4097u, 65024u}) sizes.push_back(n);
  OggFileBuilder b;
  b.Page(kAudio, 0, {AudioHeader1kHz()});
  uint64_t bytes = 57;
  for (size_t i = 0; i < sizes.size(); ++i) {
    b.Page(kAudio, static_cast<int64_t>(1000 + i), {testsupport::Filler(sizes[i], static_cast<uint8_t>(i))});
    bytes += sizes[i];
  }
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  EXPECT_EQ(f.PagesOf(kAudio).size(), sizes.size() + 1);
  EXPECT_EQ(f.catalogue.AudioBytes(0), bytes);
}

TEST(Scan, PageWithAWrongChecksumIsSkipped) {
  // A page of the stream, with the next sequence number, damaged in one bit
  // of its body: taken as a page it would be indexed.
  testsupport::PageSpec damaged;
  damaged.serial = kAudio;
  damaged.sequence = 2;
  damaged.granule = 1500;
  damaged.segments = {{OgmDataPacket(100), true}};
  Bytes damagedPage = testsupport::BuildPage(damaged);
  damagedPage[40] ^= 0x01;

  OggFileBuilder b;
  b.Page(kAudio, 0, {AudioHeader1kHz()});
  const size_t good = b.Page(kAudio, 1000, {OgmDataPacket(100)});
  b.Garbage(damagedPage);
  const size_t after = b.Page(kAudio, 3000, {OgmDataPacket(100)});
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  std::vector<int64_t> offsets;
  for (const PageEntry& e : f.PagesOf(kAudio)) offsets.push_back(int64_t{e.fileOffset});
  EXPECT_EQ(offsets, (std::vector<int64_t>{0, static_cast<int64_t>(good), static_cast<int64_t>(after)}));
  EXPECT_EQ(f.catalogue.AudioBytes(0), 57u + 2 * 101u);
}

TEST(Scan, PageChecksumAgreesWithLibogg) {
  // Every length up to a few hundred bytes (each tail of the folding
  // loops), then lengths up to the largest page.
  std::vector<size_t> lengths;
  for (size_t n = 27; n < 27 + 600; ++n) lengths.push_back(n);
  for (size_t n : {1023u, 1024u, 1025u, 2047u, 4109u, 16411u, 65307u}) lengths.push_back(n);
  for (const size_t n : lengths) {
    Bytes page = testsupport::Filler(n, static_cast<uint8_t>(n * 7));
    std::memset(page.data() + 22, 0, 4);
    ogg_page og;
    og.header = page.data();
    og.header_len = 27;
    og.body = page.data() + 27;
    og.body_len = static_cast<long>(n - 27);
    ogg_page_checksum_set(&og);
    const uint32_t expected = static_cast<uint32_t>(page[22]) | static_cast<uint32_t>(page[23]) << 8 |
                              static_cast<uint32_t>(page[24]) << 16 | static_cast<uint32_t>(page[25]) << 24;
    std::memset(page.data() + 22, 0, 4);
    ASSERT_EQ(container::PageChecksum(page.data(), page.size()), expected) << n << " bytes";
  }
}

// The pages a synchroniser finds in a file handed to it chunk bytes at a
// time, at their offsets, with what is left at the end given up on as the
// readers do. Every byte is either in a page or skipped.
struct FoundPage {
  int64_t offset;
  long headerLength;
  long bodyLength;
  bool operator==(const FoundPage&) const = default;
};

std::vector<FoundPage> PagesFound(long (*seek)(ogg_sync_state*, ogg_page*), const Bytes& file, size_t chunk) {
  ogg_sync_state s;
  ogg_sync_init(&s);
  std::vector<FoundPage> pages;
  int64_t position = 0;
  size_t fed = 0;
  for (;;) {
    ogg_page og;
    long r = seek(&s, &og);
    if (r > 0) pages.push_back({position, og.header_len, og.body_len});
    if (r == 0 && fed < file.size()) {
      const size_t n = std::min(chunk, file.size() - fed);
      char* buffer = ogg_sync_buffer(&s, static_cast<long>(n));
      std::memcpy(buffer, file.data() + fed, n);
      ogg_sync_wrote(&s, static_cast<long>(n));
      fed += n;
      continue;
    }
    if (r == 0) r = container::SyncSkipUnfinished(&s);
    if (r == 0) break;
    position += r > 0 ? r : -r;
  }
  ogg_sync_clear(&s);
  EXPECT_EQ(position, static_cast<int64_t>(file.size())) << "chunks of " << chunk;
  return pages;
}

Bytes PageBytes(ogg_stream_state* os, const Bytes& body, int64_t number) {
  ogg_packet op{};
  op.packet = const_cast<unsigned char*>(body.data());
  op.bytes = static_cast<long>(body.size());
  op.packetno = number;
  op.granulepos = number;
  ogg_stream_packetin(os, &op);
  Bytes out;
  ogg_page og;
  while (ogg_stream_flush(os, &og) != 0) {
    out.insert(out.end(), og.header, og.header + og.header_len);
    out.insert(out.end(), og.body, og.body + og.body_len);
  }
  return out;
}

TEST(Scan, PageSyncAgreesWithLibogg) {
  // One page for every count of lacing values a header can hold (each tail
  // of the summing loop), with a byte that is not a page between two of
  // them: both synchronisers give the same pages and skips.
  ogg_stream_state os;
  ogg_stream_init(&os, 7);
  Bytes file;
  for (int segments = 1; segments <= 255; ++segments) {
    Bytes body = testsupport::Filler(static_cast<size_t>(segments - 1) * 255 + static_cast<size_t>(segments % 200),
                                     static_cast<uint8_t>(segments));
    ogg_packet op{};
    op.packet = body.data();
    op.bytes = static_cast<long>(body.size());
    op.packetno = segments;
    op.granulepos = segments;
    ogg_stream_packetin(&os, &op);
    ogg_page og;
    while (ogg_stream_flush(&os, &og) != 0) {
      file.insert(file.end(), og.header, og.header + og.header_len);
      file.insert(file.end(), og.body, og.body + og.body_len);
    }
    if (segments == 100) file.push_back('O');
  }
  ogg_stream_clear(&os);

  ogg_sync_state ours;
  ogg_sync_state theirs;
  ogg_sync_init(&ours);
  ogg_sync_init(&theirs);
  for (ogg_sync_state* s : {&ours, &theirs}) {
    char* buffer = ogg_sync_buffer(s, static_cast<long>(file.size()));
    std::memcpy(buffer, file.data(), file.size());
    ogg_sync_wrote(s, static_cast<long>(file.size()));
  }
  int pages = 0;
  for (;;) {
    ogg_page a;
    ogg_page b;
    const long got = container::SyncPageSeek(&ours, &a);
    ASSERT_EQ(got, ogg_sync_pageseek(&theirs, &b)) << "after " << pages << " pages";
    if (got == 0) break;
    if (got > 0) {
      ++pages;
      ASSERT_EQ(a.header_len, b.header_len);
      ASSERT_EQ(a.body_len, b.body_len);
    }
  }
  EXPECT_EQ(pages, 255);
  ogg_sync_clear(&ours);
  ogg_sync_clear(&theirs);
}

TEST(Scan, PageSyncAgreesWithLiboggAcrossDamageInAnyChunks) {
  // Small pages with false starts of the capture pattern between them (one
  // cut at the end of the file too), a page with a wrong checksum and a
  // header whose body runs past the end of the file; handed over in chunks
  // that cut headers and capture patterns anywhere.
  ogg_stream_state os;
  ogg_stream_init(&os, 9);
  const std::vector<Bytes> between = {{},
                                      {'O'},
                                      {'O', 'g'},
                                      {'O', 'g', 'g'},
                                      {'O', 'g', 'g', 'X', 'O', 'O'},
                                      {'x', 'O', 'x', 'O', 'g', 'O', 'g', 'g', 'x'},
                                      Bytes(40, 'O')};
  Bytes file;
  for (int i = 0; i < 28; ++i) {
    Bytes page = PageBytes(&os, testsupport::Filler(static_cast<size_t>(i * 13 % 90), static_cast<uint8_t>(i)), i);
    if (i == 9) page[page.size() - 1] ^= 0x40;  // the checksum no longer holds
    file.insert(file.end(), page.begin(), page.end());
    const Bytes& junk = between[static_cast<size_t>(i) % between.size()];
    file.insert(file.end(), junk.begin(), junk.end());
  }
  // A header that promises a body of 255 bytes, then five more pages.
  const Bytes promise = PageBytes(&os, Bytes(255, 0x11), 40);
  file.insert(file.end(), promise.begin(), promise.begin() + 40);
  for (int i = 41; i < 46; ++i) {
    const Bytes page = PageBytes(&os, testsupport::Filler(30, static_cast<uint8_t>(i)), i);
    file.insert(file.end(), page.begin(), page.end());
  }
  file.insert(file.end(), {'x', 'O', 'g', 'g'});
  ogg_stream_clear(&os);

  const std::vector<FoundPage> whole = PagesFound(ogg_sync_pageseek, file, file.size());
  EXPECT_EQ(whole.size(), 27u + 5u);
  for (const size_t chunk : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{27}, size_t{64}, size_t{4096}}) {
    EXPECT_EQ(PagesFound(container::SyncPageSeek, file, chunk), PagesFound(ogg_sync_pageseek, file, chunk))
        << "chunks of " << chunk;
    EXPECT_EQ(PagesFound(container::SyncPageSeek, file, chunk), whole) << "chunks of " << chunk;
  }
}

TEST(Scan, TruncatedLastPageIsNotRead) {
  OggFileBuilder b;
  b.Page(kAudio, 0, {AudioHeader1kHz()});
  b.Page(kAudio, 1000, {OgmDataPacket(500)});
  const size_t last = b.Page(kAudio, 2000, {OgmDataPacket(500)});
  b.Truncate(last + 100);
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  EXPECT_EQ(f.PagesOf(kAudio).size(), 2u);
  // Only the first packet's 500 payload bytes are counted: 250 samples.
  EXPECT_EQ(f.catalogue.AudioDuration(0), 2500000);
  EXPECT_EQ(f.catalogue.AudioBytes(0), 57u + 501u);
}

struct RefusedPageCase {
  const char* name;
  bool refusedIsFirstPage;
  bool refusedStreamIsUsed;
  int32_t audioDataPackets;  // the audio stream's data packets indexed
};

class RefusedPage : public testing::TestWithParam<RefusedPageCase> {};

// A page of a version libogg does not know passes the synchroniser but is
// refused by the stream layer: it is passed over like a page with a wrong
// checksum, and the rest of the file is read.
TEST_P(RefusedPage, IsPassedOverAndTheRestIsRead) {
  const RefusedPageCase& k = GetParam();
  constexpr uint32_t kOther = 0x2000;
  OggFileBuilder b;
  b.Page(kAudio, 0, {AudioHeader1kHz()});
  const uint32_t serial = k.refusedStreamIsUsed ? kAudio : kOther;
  if (k.refusedIsFirstPage) {
    b.Page(kOther, 0, {AudioHeader1kHz()}, testsupport::WithVersion(1));
  } else {
    if (!k.refusedStreamIsUsed) b.Page(kOther, 0, {testsupport::SkeletonHeadPacket()});
    b.Page(serial, 1000, {OgmDataPacket(10)}, testsupport::WithVersion(1));
  }
  b.Page(kAudio, 2000, {OgmDataPacket(10)});
  ScannedFile f(b.File());
  ASSERT_TRUE(f.opened);
  EXPECT_EQ(f.outcome, container::ScanOutcome::Finished);
  // The refused first page starts no stream: only the audio has a reader.
  EXPECT_EQ(f.ogm.ReaderCount(), 1u);
  ASSERT_EQ(f.catalogue.AudioCount(), 1u);
  EXPECT_EQ(static_cast<int32_t>(f.PacketsOf(kAudio).size()) - 1, k.audioDataPackets);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedPage,
    testing::Values(RefusedPageCase{"FirstPageOfAStream", true, false, 1},
                    RefusedPageCase{"LaterPageOfAStreamInUse", false, true, 1},
                    RefusedPageCase{"PageOfAnUnusedStream", false, false, 1}),
    CaseName<RefusedPageCase>);

// ---------------------------------------------------------------- bit rates

struct BitRateCase {
  uint64_t bytes;            // all packets of the track, header included
  int64_t packets;           // one a page
  int64_t samplesPerPacket;  // at 1000 samples a second; 0: every granule 0
  int32_t expectedBitRate;
};

TEST(ScanBitRates, EachAudioTrackIsMeasuredOnItsOwnAndAudioOnlyHasNoVideoRate) {
  // MP3 tracks: the samples a packet holds come from the steps between the
  // pages' granule positions (each the first sample of its page's packet),
  // so the duration is packets * samplesPerPacket whatever the bytes.
  const std::vector<BitRateCase> tracks = {
      {1000, 3, 1000, 2667},        // 3 s: 8000 / 3 = 2666.67, + 0.5 truncated
      {1000, 7, 1000, 1143},        // 7 s: 8000 / 7 = 1142.86 rounds up
      {1000000, 20, 500, 800000},   // 10 s: 8000000 / 10
      // Bytes but no duration: one packet at granule 0 gives no step, and
      // the largest granule, 0, is the duration.
      {5000, 1, 0, 0},
  };
  const Bytes mp3 = OgmHeaderPacket(OgmAudio("0055", 1000, 1, 2000));
  OggFileBuilder b;
  for (size_t t = 0; t < tracks.size(); ++t) b.Page(kAudio + static_cast<uint32_t>(t), 0, {mp3});
  for (size_t t = 0; t < tracks.size(); ++t) {
    const uint32_t serial = kAudio + static_cast<uint32_t>(t);
    // The bytes after the header spread over the packets, the rest of the
    // division on the last one.
    const uint64_t left = tracks[t].bytes - mp3.size();
    const uint64_t each = left / static_cast<uint64_t>(tracks[t].packets);
    for (int64_t i = 0; i < tracks[t].packets; ++i) {
      const uint64_t n = i + 1 == tracks[t].packets ? left - each * static_cast<uint64_t>(i) : each;
      b.Page(serial, i * tracks[t].samplesPerPacket, {OgmDataPacket(n - 1)});
    }
  }
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  ASSERT_EQ(f.catalogue.AudioCount(), tracks.size());
  for (uint32_t t = 0; t < tracks.size(); ++t) {
    EXPECT_EQ(f.catalogue.AudioBytes(t), tracks[t].bytes) << "track " << t;
    EXPECT_EQ(f.catalogue.AudioBitRate(t), tracks[t].expectedBitRate) << "track " << t;
  }
  EXPECT_EQ(f.catalogue.BitRate(), 0);
}

TEST(ScanBitRates, VideoRateCountsHeaderPackets) {
  constexpr uint32_t kVideo = 0x77;
  testsupport::TheoraInfo info;
  info.kfgShift = 0;
  const Bytes ident = testsupport::TheoraIdentPacket(info);
  const Bytes comment = testsupport::TheoraCommentPacket();
  const Bytes setup = testsupport::TheoraSetupPacket(100);
  OggFileBuilder b;
  b.Page(kVideo, 0, {ident});
  b.Page(kVideo, 0, {comment, setup});
  // 1000 bytes in all over 75 frames at 25 fps, 3 s: the frames share what
  // the headers leave, the rest of the division on the last one. Granule 75
  // (shift 0, counted from 1) ends the page on frame 74, so frame 0 is the
  // first.
  const size_t left = 1000 - ident.size() - comment.size() - setup.size();
  std::vector<Bytes> frames(75, testsupport::Filler(left / 75));
  frames.back() = testsupport::Filler(left - 74 * (left / 75));
  b.Page(kVideo, 75, frames);
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  EXPECT_EQ(f.catalogue.VideoBytes(), 1000u);
  EXPECT_EQ(f.catalogue.Duration(), 30000000);
  // 8000 / 3 = 2666.67, + 0.5 truncated; the data alone would give less.
  EXPECT_EQ(f.catalogue.BitRate(), 2667);
}

}  // namespace
}  // namespace norvtest
