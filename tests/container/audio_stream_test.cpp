// The audio byte stream of the selected track: OGM payloads back to back in
// exact byte counts, its end, seeking, and native Vorbis re-packaged as a
// fresh Ogg stream (checked by reading it back with libogg).
#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <cstring>
#include <string>
#include <vector>

#include "container/stream_reader.h"
#include "tests/container/scan_helpers.h"

namespace norvtest {
namespace {

using norvtest::PrintTo;

using testsupport::Filler;
using testsupport::OggFileBuilder;
using testsupport::OgmAudio;
using testsupport::OgmDataPacket;
using testsupport::OgmHeaderPacket;
using testsupport::Segment;

constexpr uint32_t kAudio = 3;
// One sample at 1000 samples a second, in 100-ns units.
constexpr int64_t kSample = 10000;

Bytes Cat(std::initializer_list<const Bytes*> parts) {
  Bytes out;
  for (const Bytes* p : parts) out.insert(out.end(), p->begin(), p->end());
  return out;
}

Bytes Read(container::COgm& ogm, uint32_t n) {
  Bytes out(n + 1, 0xEE);
  const uint32_t got = ogm.ReadAudioBytes(out.data(), n);
  EXPECT_LE(got, n);
  out.resize(got);
  return out;
}

// Reads until a request gives nothing; the stream has ended then, and a
// further request gives nothing either.
Bytes ReadToEnd(container::COgm& ogm, uint32_t piece) {
  Bytes all;
  for (;;) {
    const Bytes b = Read(ogm, piece);
    if (b.empty()) break;
    all.insert(all.end(), b.begin(), b.end());
  }
  EXPECT_TRUE(Read(ogm, piece).empty());
  return all;
}

// ---------------------------------------------------------------- OGM audio

// OGM PCM audio at 1000 samples a second, mono, 16 bits:
//   P0 header (0), P1 comment (0), P2 a (1000), P3 b and c (2000),
//   P4 first 255 bytes of d (-1), P5 rest of d and z (3000), P6 e (4000, last)
// b is exactly its first byte and 2 length bytes; z is a single byte whose
// first byte announces 3 length bytes. The payloads hold a 5, b none, c 3
// (7 bytes), d 150, z none, e 2 samples, so the pages carry the samples
// completed before them: entry times 0, 0, 0, 5, 8 and 158 samples.
struct OgmAudioFixture {
  Bytes file;
  Bytes a, c, d, e;  // payloads
};

OgmAudioFixture MakeOgmAudio() {
  OgmAudioFixture f;
  f.a = Filler(10, 0x10);
  f.c = Filler(7, 0x30);
  f.d = Filler(300, 0x50);
  f.e = Filler(5, 0x90);
  const Bytes pa = OgmDataPacket(f.a, true, 0);
  const Bytes pb = OgmDataPacket(Bytes{}, true, 2, 0x0101);
  const Bytes pc = OgmDataPacket(f.c, false, 1, 7);
  const Bytes pd = OgmDataPacket(f.d, false, 0);
  const Bytes pz = {0xC0};
  const Bytes pe = OgmDataPacket(f.e, false, 0);
  OggFileBuilder b;
  b.Page(kAudio, 0, {OgmHeaderPacket(OgmAudio("0001", 1000, 1, 2000))});
  b.Page(kAudio, 0, {testsupport::OgmCommentPacket()});
  b.Page(kAudio, 1000, {pa});
  b.Page(kAudio, 2000, {pb, pc});
  b.Pieces(kAudio, -1, {Segment{Bytes(pd.begin(), pd.begin() + 255), false}});
  b.Pieces(kAudio, 3000, {Segment{Bytes(pd.begin() + 255, pd.end()), true}, Segment{pz, true}});
  b.Page(kAudio, 4000, {pe}, testsupport::EndOfStream());
  f.file = b.File();
  return f;
}

TEST(OgmAudioBytes, ExactCountsAcrossPacketsAndTheEnd) {
  const OgmAudioFixture a = MakeOgmAudio();
  ScannedFile f(a.file);
  ASSERT_TRUE(f.scanned);
  // Two bytes a sample: a page whose first byte ends a sample begun on the
  // page before starts with the next sample (P4 after 17 bytes: sample 9;
  // P5 after 317: 159). 322 bytes are 161 samples.
  ASSERT_EQ(f.PageTimes(kAudio), (std::vector<int64_t>{0, 0, 0, 5 * kSample, 9 * kSample, 159 * kSample}));
  EXPECT_EQ(f.catalogue.AudioDuration(0), 161 * kSample);
  f.ogm.SelectAudioTrack(0);

  // Nothing asked, nothing taken: no packet was read for it.
  EXPECT_TRUE(Read(f.ogm, 0).empty());
  EXPECT_EQ(f.ogm.GetAudioTime(), 0);

  EXPECT_EQ(Read(f.ogm, 4), Bytes(a.a.begin(), a.a.begin() + 4));
  EXPECT_EQ(f.ogm.GetAudioTime(), 5 * kSample);  // a taken, stamped with entry 3
  EXPECT_TRUE(Read(f.ogm, 0).empty());
  // The rest of a comes from the queue alone: c has not been taken (it
  // would move the time to entry 4's).
  EXPECT_EQ(Read(f.ogm, 6), Bytes(a.a.begin() + 4, a.a.end()));
  EXPECT_EQ(f.ogm.GetAudioTime(), 5 * kSample);

  // b adds nothing; c and the first two bytes of d, across the page d spans.
  // d, taken on P5, is stamped with entry 5, the last.
  const Bytes cd = Cat({&a.c, &a.d});
  EXPECT_EQ(Read(f.ogm, 9), Bytes(cd.begin(), cd.begin() + 9));
  EXPECT_EQ(f.ogm.GetAudioTime(), 159 * kSample);
  // z adds nothing either; the last page's packet follows straight on.
  const Bytes rest = Cat({&a.d, &a.e});
  EXPECT_EQ(Read(f.ogm, 1000), Bytes(rest.begin() + 2, rest.end()));
  EXPECT_EQ(f.ogm.GetAudioTime(), 159 * kSample);
  EXPECT_TRUE(Read(f.ogm, 1000).empty());
  EXPECT_TRUE(Read(f.ogm, 1).empty());
}

struct AudioSeekCase {
  const char* name;
  int64_t target;
  int64_t entryTime;
  const char* payloads;  // of a, c, d, e: those read after the seek
  size_t skipped = 0;    // bytes of the first passed over: the end of a sample begun before
};

class OgmAudioSeek : public testing::TestWithParam<AudioSeekCase> {};

TEST_P(OgmAudioSeek, DropsTheQueueAndStartsAtThePage) {
  const AudioSeekCase& k = GetParam();
  const OgmAudioFixture a = MakeOgmAudio();
  ScannedFile f(a.file);
  ASSERT_TRUE(f.scanned);
  f.ogm.SelectAudioTrack(0);
  ASSERT_EQ(Read(f.ogm, 4).size(), 4u);  // six bytes of a stay queued

  ASSERT_TRUE(f.ogm.SeekAudioTo(k.target));
  EXPECT_EQ(f.ogm.GetAudioTime(), k.entryTime);
  EXPECT_EQ(f.ogm.FindReader(kAudio)->PreviousTime(), k.entryTime);
  Bytes expected;
  for (const char* c = k.payloads; *c != '\0'; ++c) {
    const Bytes& p = *c == 'a' ? a.a : *c == 'c' ? a.c : *c == 'd' ? a.d : a.e;
    expected.insert(expected.end(), p.begin(), p.end());
  }
  expected.erase(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(k.skipped));
  EXPECT_EQ(ReadToEnd(f.ogm, 64), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OgmAudioSeek,
    testing::Values(
        // 6 samples lie in entry 3 (P3: b and c).
        AudioSeekCase{"InsideAPage", 6 * kSample, 5 * kSample, "cde"},
        // Entry 4's page P5 continues d from P4: the reading starts on P3
        // and passes over b and c, and over d's first byte, the end of
        // sample 8.
        AudioSeekCase{"OntoAContinuedPage", 9 * kSample, 9 * kSample, "de", 1},
        // 0 is the time of entries 0 to 2: the last of them, P2 with a.
        AudioSeekCase{"AtZero", 0, 0, "acde"},
        AudioSeekCase{"BeforeTheFirstEntry", -1, 0, "acde"},
        // The last entry is read like any other.
        AudioSeekCase{"AtTheLastEntry", 159 * kSample, 159 * kSample, "e", 1},
        AudioSeekCase{"BeyondTheLastEntry", 10000 * kSample, 159 * kSample, "e", 1}),
    CaseName<AudioSeekCase>);

TEST(OgmAudioBytes, FileWithoutAudioGivesNothing) {
  OggFileBuilder b;
  b.Page(7, 0, {OgmHeaderPacket(testsupport::OgmVideo("XVID", 400000, 320, 240))});
  b.Page(7, 1, {OgmDataPacket(100, true)});
  b.Page(7, 2, {OgmDataPacket(100, false)});
  ScannedFile f(b.File());
  ASSERT_TRUE(f.scanned);
  ASSERT_FALSE(f.ogm.HasAudio());
  uint8_t buffer[64];
  EXPECT_EQ(f.ogm.ReadAudioBytes(buffer, sizeof buffer), 0u);
  EXPECT_FALSE(f.ogm.SeekAudioTo(0));
  EXPECT_EQ(f.ogm.GetAudioTime(), 0);
  // No text either.
  const uint8_t* data = nullptr;
  bool keyframe = false;
  bool got = true;
  EXPECT_EQ(f.ogm.ReadTextPacket(&data, &keyframe, &got), 0);
  EXPECT_FALSE(got);
  EXPECT_FALSE(f.ogm.SeekTextTo(0));
}

// ---------------------------------------------------------------- Vorbis

// A Vorbis comment header of exactly `size` bytes: 0x03 "vorbis", vendor
// length and vendor, no user comments, framing bit.
Bytes VorbisComment(size_t size) {
  const size_t vendor = size - 16;
  Bytes p = {0x03, 'v', 'o', 'r', 'b', 'i', 's'};
  for (int i = 0; i < 4; ++i) p.push_back(static_cast<uint8_t>(vendor >> (8 * i)));
  p.insert(p.end(), vendor, 'n');
  p.insert(p.end(), {0, 0, 0, 0, 1});
  return p;
}

// Vorbis at 44100 samples a second, 2 channels:
//   P0 identification (0), P1 comment and setup (0), P2 v1, v2 (576),
//   P3 v3 (1152), P4 v4 (1728), P5 v5 (2304, end of stream)
// The first bytes 0, 2, 4, 6, 8 make v1 to v5 short, long, short, long and
// short blocks (256 and 2048 samples): v1 holds nothing, each later packet
// (256 + 2048) / 4 = 576 samples. A page's time is the first sample a
// decoder restarted on it hands out, its first packet's included: entry
// times 0, 0, 0 and 1152, 1728, 2304 samples, 261224, 391836 and 522448
// units.
struct VorbisFixture {
  Bytes file;
  Bytes ident, comment, setup;
  std::vector<Bytes> data;  // v1 to v5
};

VorbisFixture MakeVorbis(size_t commentSize) {
  VorbisFixture v;
  const testsupport::VorbisHeaders h = testsupport::MakeVorbisHeaders(2, 44100);
  v.ident = h.identification;
  v.comment = VorbisComment(commentSize);
  v.setup = h.setup;
  for (uint8_t i = 0; i < 5; ++i) v.data.push_back(Filler(100 + 20 * i, static_cast<uint8_t>(2 * i)));
  OggFileBuilder b;
  b.Page(kAudio, 0, {v.ident});
  b.Page(kAudio, 0, {v.comment, v.setup});
  b.Page(kAudio, 576, {v.data[0], v.data[1]});
  b.Page(kAudio, 1152, {v.data[2]});
  b.Page(kAudio, 1728, {v.data[3]});
  b.Page(kAudio, 2304, {v.data[4]}, testsupport::EndOfStream());
  v.file = b.File();
  return v;
}

// The re-packaged stream read back page by page.
struct OutPage {
  bool bos;
  bool eos;
  int serial;
  int packets;
};
struct OutPacket {
  Bytes bytes;
  int64_t granule;  // -1 unless the packet ends its page
};
struct Parsed {
  std::vector<OutPage> pages;
  std::vector<OutPacket> packets;
  size_t pageBytes = 0;
  bool lostSync = false;
};

void ExpectSeekGranules(const struct Parsed& p, int64_t firstSample);

Parsed Parse(const Bytes& stream) {
  Parsed out;
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* buffer = ogg_sync_buffer(&sync, static_cast<long>(stream.size()));
  if (!stream.empty()) std::memcpy(buffer, stream.data(), stream.size());
  ogg_sync_wrote(&sync, static_cast<long>(stream.size()));
  ogg_stream_state os;
  bool started = false;
  ogg_page og;
  for (;;) {
    const int r = ogg_sync_pageout(&sync, &og);
    if (r == 0) break;
    if (r < 0) {
      out.lostSync = true;
      continue;
    }
    out.pageBytes += static_cast<size_t>(og.header_len + og.body_len);
    out.pages.push_back(OutPage{ogg_page_bos(&og) != 0, ogg_page_eos(&og) != 0, ogg_page_serialno(&og),
                                ogg_page_packets(&og)});
    if (!started) {
      ogg_stream_init(&os, ogg_page_serialno(&og));
      started = true;
    }
    ogg_stream_pagein(&os, &og);
    ogg_packet op;
    while (ogg_stream_packetout(&os, &op) == 1) {
      out.packets.push_back(OutPacket{Bytes(op.packet, op.packet + op.bytes), op.granulepos});
    }
  }
  if (started) ogg_stream_clear(&os);
  ogg_sync_clear(&sync);
  return out;
}

std::vector<Bytes> PacketBytes(const Parsed& p) {
  std::vector<Bytes> out;
  for (const OutPacket& k : p.packets) out.push_back(k.bytes);
  return out;
}

// The first page: beginning of stream, serial 0, the identification alone.
void ExpectHeaderPage(const Parsed& p, const Bytes& ident) {
  ASSERT_FALSE(p.pages.empty());
  EXPECT_TRUE(p.pages[0].bos);
  EXPECT_EQ(p.pages[0].serial, 0);
  EXPECT_EQ(p.pages[0].packets, 1);
  ASSERT_FALSE(p.packets.empty());
  EXPECT_EQ(p.packets[0].bytes, ident);
  for (size_t i = 1; i < p.pages.size(); ++i) {
    EXPECT_FALSE(p.pages[i].bos) << i;
    EXPECT_EQ(p.pages[i].serial, 0) << i;
  }
}

struct CommentCase {
  const char* name;
  size_t size;
  Bytes lacing;
};

class VorbisRepackaging : public testing::TestWithParam<CommentCase> {};

TEST_P(VorbisRepackaging, StreamStartsWithTheThreeHeaders) {
  const CommentCase& k = GetParam();
  const VorbisFixture v = MakeVorbis(k.size);
  ASSERT_EQ(v.comment.size(), k.size);
  ASSERT_EQ(v.ident.size(), 30u);  // a Vorbis identification header is always 30 bytes
  ScannedFile f(v.file);
  ASSERT_TRUE(f.scanned);
  ASSERT_TRUE(f.catalogue.AudioIsVorbis(0));
  container::CStreamReader* r = f.ogm.FindReader(kAudio);
  ASSERT_NE(r, nullptr);
  ASSERT_TRUE(r->IsVorbis());

  // Stored as: laced size, identification, laced size, comment, setup.
  const Bytes identLacing = {30};
  EXPECT_EQ(r->VorbisHeaders(), Cat({&identLacing, &v.ident, &k.lacing, &v.comment, &v.setup}));

  // Read in small pieces; a Vorbis reader's time stays 0 whatever it takes.
  f.ogm.SelectAudioTrack(0);
  Bytes stream;
  for (;;) {
    const Bytes b = Read(f.ogm, 97);
    EXPECT_EQ(r->Time(), 0);
    EXPECT_EQ(r->PreviousTime(), 0);
    if (b.empty()) break;
    stream.insert(stream.end(), b.begin(), b.end());
  }
  EXPECT_TRUE(Read(f.ogm, 97).empty());

  const Parsed p = Parse(stream);
  EXPECT_FALSE(p.lostSync);
  EXPECT_EQ(p.pageBytes, stream.size());  // pages only, nothing between them
  ExpectHeaderPage(p, v.ident);
  const std::vector<Bytes> expected = {v.ident,   v.comment, v.setup,   v.data[0],
                                       v.data[1], v.data[2], v.data[3], v.data[4]};
  EXPECT_EQ(PacketBytes(p), expected);
  // Read from the start: the headers at 0, then the samples through each
  // packet, the fixture's own granule positions.
  for (size_t i = 0; i < 3; ++i) {
    if (p.packets[i].granule != -1) {
      EXPECT_EQ(p.packets[i].granule, 0) << i;
    }
  }
  ExpectSeekGranules(p, 0);
  ASSERT_FALSE(p.pages.empty());
  EXPECT_TRUE(p.pages.back().eos);  // the last packet keeps its end-of-stream flag
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VorbisRepackaging,
    testing::Values(CommentCase{"Comment254", 254, {254}},
                    // A multiple of 255 ends its lacing with a 0.
                    CommentCase{"Comment255", 255, {255, 0}},
                    CommentCase{"Comment256", 256, {255, 1}},
                    CommentCase{"Comment510", 510, {255, 255, 0}}),
    CaseName<CommentCase>);

const std::vector<int64_t> kVorbisPageTimes = {0, 0, 0, 261224, 391836, 522448};

// Where a data packet of a re-packaged stream ends a page its granule
// position shows the samples through it, counted from the stream's start:
// the first packet after the headers only primes a decoder (no samples:
// the sample a decoder restarted there starts on), each later one of the
// fixture completes 576 (its granule positions: 576 after v1 and v2, then
// 1152, 1728, 2304). The last packet ends the last page.
void ExpectSeekGranules(const Parsed& p, int64_t firstSample) {
  for (size_t i = 3; i < p.packets.size(); ++i) {
    if (p.packets[i].granule != -1) {
      EXPECT_EQ(p.packets[i].granule, firstSample + 576 * static_cast<int64_t>(i - 3)) << i;
    }
  }
  ASSERT_GT(p.packets.size(), 3u);
  EXPECT_NE(p.packets.back().granule, -1);
}

TEST(VorbisRepackaging, SeekStartsAFreshStreamWithTheHeaders) {
  const VorbisFixture v = MakeVorbis(255);
  ScannedFile f(v.file);
  ASSERT_TRUE(f.scanned);
  ASSERT_EQ(f.PageTimes(kAudio), kVorbisPageTimes);
  EXPECT_EQ(f.catalogue.AudioDuration(0), 522448);  // 2304 samples
  f.ogm.SelectAudioTrack(0);
  container::CStreamReader* r = f.ogm.FindReader(kAudio);
  ASSERT_NE(r, nullptr);
  // Leave part of the first page queued.
  ASSERT_EQ(Read(f.ogm, 50).size(), 50u);

  // 400000 lies in entry 4 (P4: v4).
  ASSERT_TRUE(f.ogm.SeekAudioTo(400000));
  EXPECT_EQ(r->Time(), 391836);
  EXPECT_EQ(r->PreviousTime(), 391836);
  const Bytes stream = ReadToEnd(f.ogm, 4096);
  const Parsed p = Parse(stream);
  EXPECT_FALSE(p.lostSync);
  EXPECT_EQ(p.pageBytes, stream.size());
  ExpectHeaderPage(p, v.ident);
  ASSERT_EQ(PacketBytes(p), (std::vector<Bytes>{v.ident, v.comment, v.setup, v.data[3], v.data[4]}));
  ExpectSeekGranules(p, 1728);

  // Seeking again restarts the stream once more.
  ASSERT_TRUE(f.ogm.SeekAudioTo(261224));  // entry 3 (P3: v3)
  const Bytes again = ReadToEnd(f.ogm, 4096);
  const Parsed q = Parse(again);
  EXPECT_FALSE(q.lostSync);
  ExpectHeaderPage(q, v.ident);
  EXPECT_EQ(PacketBytes(q),
            (std::vector<Bytes>{v.ident, v.comment, v.setup, v.data[2], v.data[3], v.data[4]}));
  ExpectSeekGranules(q, 1152);

  // The last entry is read like any other: v5 alone follows the headers,
  // and as the end of the stream it ends the last page, at the seek page's
  // first sample.
  ASSERT_TRUE(f.ogm.SeekAudioTo(522448));
  const Parsed last = Parse(ReadToEnd(f.ogm, 4096));
  EXPECT_FALSE(last.lostSync);
  ExpectHeaderPage(last, v.ident);
  ASSERT_EQ(PacketBytes(last), (std::vector<Bytes>{v.ident, v.comment, v.setup, v.data[4]}));
  EXPECT_EQ(last.packets[3].granule, 2304);

  // Before the first entry's time: past the header pages, at v1, so the
  // headers are not sent twice.
  ASSERT_TRUE(f.ogm.SeekAudioTo(-1));
  const Parsed first = Parse(ReadToEnd(f.ogm, 4096));
  EXPECT_FALSE(first.lostSync);
  ExpectHeaderPage(first, v.ident);
  EXPECT_EQ(PacketBytes(first), (std::vector<Bytes>{v.ident, v.comment, v.setup, v.data[0], v.data[1],
                                                     v.data[2], v.data[3], v.data[4]}));
}

}  // namespace
}  // namespace norvtest
