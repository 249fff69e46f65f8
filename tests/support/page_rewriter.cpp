#include "tests/support/page_rewriter.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

namespace {

uint64_t GetLe(const uint8_t* p, int width) {
  uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void PutLe(uint8_t* p, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr size_t kHeaderBytes = 27;

}  // namespace

uint32_t OggCrc(const uint8_t* data, size_t n) {
  uint32_t crc = 0;
  for (size_t i = 0; i < n; ++i) {
    crc ^= static_cast<uint32_t>(data[i]) << 24;
    for (int b = 0; b < 8; ++b) crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04c11db7u : crc << 1;
  }
  return crc;
}

std::vector<RawPage> ReadPages(const Bytes& file) {
  std::vector<RawPage> pages;
  size_t at = 0;
  while (at < file.size()) {
    const uint8_t* h = file.data() + at;
    if (file.size() - at < kHeaderBytes || h[0] != 'O' || h[1] != 'g' || h[2] != 'g' || h[3] != 'S') {
      throw std::runtime_error("no Ogg page at byte " + std::to_string(at));
    }
    const size_t lacingCount = h[26];
    if (file.size() - at < kHeaderBytes + lacingCount) throw std::runtime_error("page header cut off");
    RawPage page;
    page.version = h[4];
    page.continued = (h[5] & 1) != 0;
    page.bos = (h[5] & 2) != 0;
    page.eos = (h[5] & 4) != 0;
    page.granule = static_cast<int64_t>(GetLe(h + 6, 8));
    page.serial = static_cast<uint32_t>(GetLe(h + 14, 4));
    page.sequence = static_cast<uint32_t>(GetLe(h + 18, 4));
    size_t body = at + kHeaderBytes + lacingCount;
    Segment piece;
    bool open = false;
    for (size_t i = 0; i < lacingCount; ++i) {
      const size_t n = h[kHeaderBytes + i];
      if (body + n > file.size()) throw std::runtime_error("page body cut off");
      piece.bytes.insert(piece.bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(body),
                         file.begin() + static_cast<std::ptrdiff_t>(body + n));
      body += n;
      open = true;
      if (n < 255) {
        piece.packetEnds = true;
        page.pieces.push_back(std::move(piece));
        piece = Segment{};
        open = false;
      }
    }
    if (open) {
      piece.packetEnds = false;
      page.pieces.push_back(std::move(piece));
    }
    pages.push_back(std::move(page));
    at = body;
  }
  return pages;
}

std::vector<RawPage> ReadPagesFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return ReadPages(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

Bytes WritePages(const std::vector<RawPage>& pages) {
  Bytes out;
  for (const RawPage& p : pages) {
    PageSpec spec;
    spec.serial = p.serial;
    spec.sequence = p.sequence;
    spec.granule = p.granule;
    spec.bos = p.bos;
    spec.eos = p.eos;
    spec.continued = p.continued;
    spec.version = p.version;
    spec.segments = p.pieces;
    Bytes page = BuildPage(spec);
    // The checksum once more by the rule itself, not by libogg.
    PutLe(page.data() + 22, 0, 4);
    PutLe(page.data() + 22, OggCrc(page.data(), page.size()), 4);
    out.insert(out.end(), page.begin(), page.end());
  }
  return out;
}

void WritePagesToFile(const std::vector<RawPage>& pages, const std::string& path) {
  const Bytes bytes = WritePages(pages);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<StreamPacket> PacketsOf(const std::vector<RawPage>& pages, uint32_t serial) {
  std::vector<StreamPacket> packets;
  Bytes open;
  bool pending = false;
  for (const RawPage& p : pages) {
    if (p.serial != serial) continue;
    // A page that does not continue the packet left open drops it.
    if (pending && !p.continued) open.clear();
    for (size_t i = 0; i < p.pieces.size(); ++i) {
      const Segment& s = p.pieces[i];
      if (i == 0 && p.continued && !pending) continue;  // its head was lost
      open.insert(open.end(), s.bytes.begin(), s.bytes.end());
      pending = !s.packetEnds;
      if (s.packetEnds) {
        packets.push_back(StreamPacket{std::move(open), -1});
        open.clear();
      }
    }
    if (!packets.empty() && !p.pieces.empty() && p.pieces.back().packetEnds) packets.back().granule = p.granule;
  }
  return packets;
}

std::vector<RawPage> Repaginate(const std::vector<RawPage>& pages, uint32_t serial, size_t keepPages,
                                size_t bodyBytes, const std::function<int64_t(size_t)>& granuleOf) {
  if (bodyBytes < 255) throw std::invalid_argument("pages of fewer than 255 bytes");
  const std::vector<StreamPacket> all = PacketsOf(pages, serial);
  // The packets the kept pages end.
  size_t kept = 0;
  size_t seen = 0;
  uint32_t sequence = 0;
  for (const RawPage& p : pages) {
    if (p.serial != serial || seen == keepPages) continue;
    for (const Segment& s : p.pieces) kept += s.packetEnds ? 1 : 0;
    sequence = p.sequence + 1;
    ++seen;
  }
  // The new pages: pieces of whole 255-byte runs while a packet goes on.
  std::vector<RawPage> laid;
  RawPage page;
  size_t used = 0;
  size_t lacing = 0;
  auto close = [&](bool continues) {
    page.serial = serial;
    page.sequence = sequence++;
    laid.push_back(std::move(page));
    page = RawPage{};
    page.continued = continues;
    used = 0;
    lacing = 0;
  };
  for (size_t k = kept; k < all.size(); ++k) {
    const Bytes& b = all[k].bytes;
    size_t at = 0;
    for (;;) {
      const size_t room = bodyBytes - used;
      const size_t left = b.size() - at;
      if (left < room && lacing + left / 255 + 1 <= 255) {
        page.pieces.push_back(Segment{Bytes(b.begin() + static_cast<std::ptrdiff_t>(at), b.end()), true});
        used += left;
        lacing += left / 255 + 1;
        page.granule = granuleOf(k);
        break;
      }
      const size_t take = std::min({room, left, static_cast<size_t>(255) * (255 - lacing)}) / 255 * 255;
      if (take > 0) {
        page.pieces.push_back(Segment{Bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
                                            b.begin() + static_cast<std::ptrdiff_t>(at + take)),
                                      false});
        at += take;
        bool ends = false;
        for (const Segment& s : page.pieces) ends = ends || s.packetEnds;
        if (!ends) page.granule = -1;
      }
      close(take > 0);
    }
    if (used + 255 > bodyBytes) close(false);
  }
  if (!page.pieces.empty()) close(false);
  if (!laid.empty()) laid.back().eos = true;

  size_t lastOld = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (pages[i].serial == serial) lastOld = i;
  }
  std::vector<RawPage> out;
  size_t next = 0;
  seen = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    const RawPage& p = pages[i];
    if (p.serial != serial) {
      out.push_back(p);
      continue;
    }
    if (seen++ < keepPages) {
      out.push_back(p);
      continue;
    }
    if (next < laid.size()) out.push_back(laid[next++]);
    // After the stream's last old page come the new ones left.
    if (i == lastOld) {
      while (next < laid.size()) out.push_back(laid[next++]);
    }
  }
  return out;
}

}  // namespace testsupport
