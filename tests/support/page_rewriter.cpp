#include "tests/support/page_rewriter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testsupport {

namespace {

std::array<uint32_t, 256> CrcTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i << 24;
    for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04c11db7u : r << 1;
    t[i] = r;
  }
  return t;
}

uint64_t GetLe(const uint8_t* p, int width) {
  uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

void PutLe(Bytes& out, uint64_t v, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

uint32_t OggCrc(const uint8_t* data, size_t n) {
  static const std::array<uint32_t, 256> table = CrcTable();
  uint32_t crc = 0;
  for (size_t i = 0; i < n; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xFF];
  return crc;
}

std::vector<Segment> RawPage::Pieces() const {
  std::vector<Segment> out;
  size_t at = 0;
  Segment current;
  for (const uint8_t l : lacing) {
    current.bytes.insert(current.bytes.end(), body.begin() + static_cast<std::ptrdiff_t>(at),
                         body.begin() + static_cast<std::ptrdiff_t>(at + l));
    at += l;
    if (l < 255) {
      current.packetEnds = true;
      out.push_back(std::move(current));
      current = Segment{};
    }
  }
  if (!current.bytes.empty() || (!lacing.empty() && lacing.back() == 255)) {
    current.packetEnds = false;
    out.push_back(std::move(current));
  }
  return out;
}

void RawPage::SetPieces(const std::vector<Segment>& pieces) {
  lacing.clear();
  body.clear();
  for (const Segment& s : pieces) {
    const size_t n = s.bytes.size();
    if (!s.packetEnds && n % 255 != 0) {
      throw std::invalid_argument("an unfinished packet piece must be a multiple of 255 bytes");
    }
    for (size_t i = 0; i < n / 255; ++i) lacing.push_back(255);
    if (s.packetEnds) lacing.push_back(static_cast<uint8_t>(n % 255));
    body.insert(body.end(), s.bytes.begin(), s.bytes.end());
  }
  if (lacing.size() > 255) throw std::invalid_argument("more than 255 lacing values on a page");
}

int RawPage::PacketsEnded() const {
  return static_cast<int>(std::count_if(lacing.begin(), lacing.end(), [](uint8_t l) { return l < 255; }));
}

Bytes RawPage::Serialise() const {
  Bytes page = {'O', 'g', 'g', 'S', version};
  page.push_back(static_cast<uint8_t>((continued ? 1 : 0) | (bos ? 2 : 0) | (eos ? 4 : 0)));
  PutLe(page, static_cast<uint64_t>(granule), 8);
  PutLe(page, serial, 4);
  PutLe(page, sequence, 4);
  PutLe(page, 0, 4);
  page.push_back(static_cast<uint8_t>(lacing.size()));
  page.insert(page.end(), lacing.begin(), lacing.end());
  page.insert(page.end(), body.begin(), body.end());
  const uint32_t crc = OggCrc(page.data(), page.size());
  for (int i = 0; i < 4; ++i) page[22 + i] = static_cast<uint8_t>(crc >> (8 * i));
  return page;
}

PageRewriter::PageRewriter(const Bytes& file) {
  size_t at = 0;
  while (at < file.size()) {
    if (file.size() - at < 27 || std::memcmp(file.data() + at, "OggS", 4) != 0) {
      throw std::invalid_argument("not an Ogg page at offset " + std::to_string(at));
    }
    const uint8_t* h = file.data() + at;
    RawPage p;
    p.offset = at;
    p.version = h[4];
    p.continued = (h[5] & 1) != 0;
    p.bos = (h[5] & 2) != 0;
    p.eos = (h[5] & 4) != 0;
    p.granule = static_cast<int64_t>(GetLe(h + 6, 8));
    p.serial = static_cast<uint32_t>(GetLe(h + 14, 4));
    p.sequence = static_cast<uint32_t>(GetLe(h + 18, 4));
    const size_t segments = h[26];
    if (file.size() - at < 27 + segments) throw std::invalid_argument("a page header cut short");
    p.lacing.assign(h + 27, h + 27 + segments);
    size_t bodySize = 0;
    for (const uint8_t l : p.lacing) bodySize += l;
    const size_t start = at + 27 + segments;
    if (file.size() - start < bodySize) throw std::invalid_argument("a page body cut short");
    p.body.assign(file.begin() + static_cast<std::ptrdiff_t>(start),
                  file.begin() + static_cast<std::ptrdiff_t>(start + bodySize));
    pages.push_back(std::move(p));
    at = start + bodySize;
  }
}

PageRewriter PageRewriter::FromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::invalid_argument("cannot read " + path);
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return PageRewriter(bytes);
}

std::vector<size_t> PageRewriter::PagesOf(uint32_t serial) const {
  std::vector<size_t> out;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (pages[i].serial == serial) out.push_back(i);
  }
  return out;
}

std::vector<uint32_t> PageRewriter::Serials() const {
  std::vector<uint32_t> out;
  for (const RawPage& p : pages) {
    if (std::find(out.begin(), out.end(), p.serial) == out.end()) out.push_back(p.serial);
  }
  return out;
}

void PageRewriter::Drop(std::vector<size_t> indexes) {
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
    if (*it < pages.size()) pages.erase(pages.begin() + static_cast<std::ptrdiff_t>(*it));
  }
}

Bytes PageRewriter::Build() const {
  Bytes out;
  for (const RawPage& p : pages) {
    const Bytes b = p.Serialise();
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

void PageRewriter::Write(const std::string& path) const {
  const Bytes b = Build();
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace testsupport
