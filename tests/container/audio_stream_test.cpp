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
constexpr int64_t kSecond = 10000000;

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

Bytes ReadToEnd(container::COgm& ogm, uint32_t piece) {
  Bytes all;
  // The stream's last page comes after one short read; stop at two empty ones.
  for (int empty = 0; empty < 2;) {
    const Bytes b = Read(ogm, piece);
    if (b.empty()) {
      ++empty;
      continue;
    }
    empty = 0;
    all.insert(all.end(), b.begin(), b.end());
  }
  return all;
}

// ---------------------------------------------------------------- OGM audio

// OGM audio at 1000 samples a second:
//   P0 header (0), P1 comment (0), P2 a (1000), P3 b and c (2000),
//   P4 first 255 bytes of d (-1), P5 rest of d and z (3000), P6 e (4000, last)
// b is exactly its first byte and 2 length bytes; z is a single byte whose
// first byte announces 3 length bytes. Entry times: 0, 0, 0, 1 s, 2 s, 3 s.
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
  ASSERT_EQ(f.PageTimes(kAudio), (std::vector<int64_t>{0, 0, 0, kSecond, 2 * kSecond, 3 * kSecond}));
  f.ogm.SelectAudioTrack(0);

  // Nothing asked, nothing taken: no packet was read for it.
  EXPECT_TRUE(Read(f.ogm, 0).empty());
  EXPECT_EQ(f.ogm.GetAudioTime(), 0);

  EXPECT_EQ(Read(f.ogm, 4), Bytes(a.a.begin(), a.a.begin() + 4));
  EXPECT_EQ(f.ogm.GetAudioTime(), kSecond);  // a taken, stamped with entry 3
  EXPECT_TRUE(Read(f.ogm, 0).empty());
  // The rest of a comes from the queue alone: c has not been taken (it
  // would move the time to 2 s).
  EXPECT_EQ(Read(f.ogm, 6), Bytes(a.a.begin() + 4, a.a.end()));
  EXPECT_EQ(f.ogm.GetAudioTime(), kSecond);

  // b adds nothing; c and the first two bytes of d, across the page d spans.
  const Bytes cd = Cat({&a.c, &a.d});
  EXPECT_EQ(Read(f.ogm, 9), Bytes(cd.begin(), cd.begin() + 9));
  // z adds nothing either. Fetching the last page reports no packet: the
  // request ends with what was queued.
  EXPECT_EQ(Read(f.ogm, 1000), Bytes(a.d.begin() + 2, a.d.end()));
  // The last page's packet comes with the next request, then nothing more.
  EXPECT_EQ(Read(f.ogm, 1000), a.e);
  EXPECT_TRUE(Read(f.ogm, 1000).empty());
  EXPECT_TRUE(Read(f.ogm, 1).empty());
}

TEST(OgmAudioBytes, SeekDropsTheQueueAndStartsAtThePage) {
  const OgmAudioFixture a = MakeOgmAudio();
  ScannedFile f(a.file);
  ASSERT_TRUE(f.scanned);
  f.ogm.SelectAudioTrack(0);
  ASSERT_EQ(Read(f.ogm, 4).size(), 4u);  // six bytes of a stay queued

  // 1.5 s lies in entry 3 (P3: b and c).
  ASSERT_TRUE(f.ogm.SeekAudioTo(kSecond + kSecond / 2));
  EXPECT_EQ(f.ogm.GetAudioTime(), kSecond);
  EXPECT_EQ(f.ogm.FindReader(kAudio)->PreviousTime(), kSecond);
  EXPECT_EQ(ReadToEnd(f.ogm, 64), Cat({&a.c, &a.d, &a.e}));

  // At the last entry's time the seek fails.
  EXPECT_FALSE(f.ogm.SeekAudioTo(3 * kSecond));
}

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
//   P0 identification (0), P1 comment and setup (0), P2 v1, v2 (1 s),
//   P3 v3 (2 s), P4 v4 (3 s), P5 v5 (4 s, end of stream)
// Entry times: 0, 0, 0, 1 s, 2 s, 3 s.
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
  b.Page(kAudio, 44100, {v.data[0], v.data[1]});
  b.Page(kAudio, 88200, {v.data[2]});
  b.Page(kAudio, 132300, {v.data[3]});
  b.Page(kAudio, 176400, {v.data[4]}, testsupport::EndOfStream());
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
  for (int empty = 0; empty < 2;) {
    const Bytes b = Read(f.ogm, 97);
    EXPECT_EQ(r->Time(), 0);
    EXPECT_EQ(r->PreviousTime(), 0);
    if (b.empty()) {
      ++empty;
      continue;
    }
    empty = 0;
    stream.insert(stream.end(), b.begin(), b.end());
  }

  const Parsed p = Parse(stream);
  EXPECT_FALSE(p.lostSync);
  EXPECT_EQ(p.pageBytes, stream.size());  // pages only, nothing between them
  ExpectHeaderPage(p, v.ident);
  const std::vector<Bytes> expected = {v.ident,   v.comment, v.setup,   v.data[0],
                                       v.data[1], v.data[2], v.data[3], v.data[4]};
  EXPECT_EQ(PacketBytes(p), expected);
  // Read from the start, every packet carries granule position 0.
  for (size_t i = 0; i < p.packets.size(); ++i) {
    if (p.packets[i].granule != -1) {
      EXPECT_EQ(p.packets[i].granule, 0) << i;
    }
  }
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

TEST(VorbisRepackaging, SeekStartsAFreshStreamWithTheHeaders) {
  const VorbisFixture v = MakeVorbis(255);
  ScannedFile f(v.file);
  ASSERT_TRUE(f.scanned);
  ASSERT_EQ(f.PageTimes(kAudio), (std::vector<int64_t>{0, 0, 0, kSecond, 2 * kSecond, 3 * kSecond}));
  f.ogm.SelectAudioTrack(0);
  container::CStreamReader* r = f.ogm.FindReader(kAudio);
  ASSERT_NE(r, nullptr);
  // Leave part of the first page queued.
  ASSERT_EQ(Read(f.ogm, 50).size(), 50u);

  // 2.5 s lies in entry 4 (P4: v4).
  ASSERT_TRUE(f.ogm.SeekAudioTo(2 * kSecond + kSecond / 2));
  EXPECT_EQ(r->Time(), 2 * kSecond);
  EXPECT_EQ(r->PreviousTime(), 2 * kSecond);
  const Bytes stream = ReadToEnd(f.ogm, 4096);
  const Parsed p = Parse(stream);
  EXPECT_FALSE(p.lostSync);
  EXPECT_EQ(p.pageBytes, stream.size());
  ExpectHeaderPage(p, v.ident);
  ASSERT_EQ(PacketBytes(p), (std::vector<Bytes>{v.ident, v.comment, v.setup, v.data[3], v.data[4]}));
  // v4, the first packet after the seek, carries the seek page's time; the
  // queue is flushed after it, since fetching P5 (the last page) reports no
  // packet, so it ends a page and its granule position shows.
  EXPECT_EQ(p.packets[3].granule, 2 * kSecond);
  EXPECT_EQ(p.packets[4].granule, 0);

  // Seeking again restarts the stream once more.
  ASSERT_TRUE(f.ogm.SeekAudioTo(kSecond));  // entry 3 (P3: v3)
  const Bytes again = ReadToEnd(f.ogm, 4096);
  const Parsed q = Parse(again);
  EXPECT_FALSE(q.lostSync);
  ExpectHeaderPage(q, v.ident);
  EXPECT_EQ(PacketBytes(q),
            (std::vector<Bytes>{v.ident, v.comment, v.setup, v.data[2], v.data[3], v.data[4]}));
  // Where a data packet ends a page its granule position shows: the seek
  // page's time for v3, 0 after it.
  for (size_t i = 3; i < q.packets.size(); ++i) {
    if (q.packets[i].granule != -1) {
      EXPECT_EQ(q.packets[i].granule, i == 3 ? kSecond : 0) << i;
    }
  }
}

}  // namespace
}  // namespace norvtest
