#include "tests/support/vorbis_setup_rewrite.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "tests/support/page_rewriter.h"
#include "tests/support/vorbis_bits.h"

namespace testsupport {

namespace {

// Vorbis packs its fields from the least significant bit of each byte on.
class BitReader {
 public:
  explicit BitReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  uint32_t Read(int bits) {
    uint32_t v = 0;
    for (int i = 0; i < bits; ++i) {
      if (at_ / 8 >= bytes_.size()) throw std::out_of_range("setup header ends early");
      const uint32_t bit = (bytes_[at_ / 8] >> (at_ % 8)) & 1u;
      v |= bit << i;
      ++at_;
    }
    return v;
  }
  size_t Left() const { return bytes_.size() * 8 - at_; }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
};

using BitWriter = VorbisBitWriter;

int Ilog(uint32_t v) {
  int n = 0;
  for (; v != 0; v >>= 1) ++n;
  return n;
}

// The greatest r with r^dims <= entries (lookup type 1's value count).
uint32_t Lookup1Values(uint32_t entries, uint32_t dims) {
  uint32_t r = 0;
  for (;;) {
    uint64_t p = 1;
    for (uint32_t i = 0; i < dims && p <= entries; ++i) p *= r + 1;
    if (p > entries) return r;
    ++r;
  }
}

// One codebook as read, with its lookup part kept apart.
struct Codebook {
  std::vector<uint32_t> head;  // (value, bits) pairs up to the lookup type
  uint32_t dims = 0;
  uint32_t entries = 0;
  uint32_t lookupType = 0;
  uint32_t minimum = 0;
  uint32_t delta = 0;
  uint32_t valueBits = 0;  // the field (bits - 1)
  uint32_t sequence = 0;
  std::vector<uint32_t> multiplicands;
};

Codebook ReadCodebook(BitReader& r) {
  Codebook b;
  auto keep = [&](int bits) {
    const uint32_t v = r.Read(bits);
    b.head.push_back(v);
    b.head.push_back(static_cast<uint32_t>(bits));
    return v;
  };
  if (keep(24) != 0x564342) throw std::invalid_argument("no codebook sync pattern");
  b.dims = keep(16);
  b.entries = keep(24);
  if (b.dims == 0) throw std::invalid_argument("a codebook of no dimensions");
  if (keep(1) == 0) {
    const bool sparse = keep(1) != 0;
    for (uint32_t e = 0; e < b.entries; ++e) {
      if (!sparse || keep(1) != 0) keep(5);
    }
  } else {
    keep(5);
    for (uint32_t e = 0; e < b.entries;) e += keep(Ilog(b.entries - e));
  }
  b.lookupType = r.Read(4);
  if (b.lookupType == 1 || b.lookupType == 2) {
    b.minimum = r.Read(32);
    b.delta = r.Read(32);
    b.valueBits = r.Read(4);
    b.sequence = r.Read(1);
    const uint64_t values = b.lookupType == 1 ? Lookup1Values(b.entries, b.dims)
                                              : static_cast<uint64_t>(b.entries) * b.dims;
    for (uint64_t i = 0; i < values; ++i) b.multiplicands.push_back(r.Read(static_cast<int>(b.valueBits) + 1));
  } else if (b.lookupType != 0) {
    throw std::invalid_argument("unknown lookup type");
  }
  return b;
}

void WriteCodebook(BitWriter& w, const Codebook& b, bool asType2) {
  for (size_t i = 0; i < b.head.size(); i += 2) w.Write(b.head[i], static_cast<int>(b.head[i + 1]));
  if (b.lookupType == 0) {
    w.Write(0, 4);
    return;
  }
  w.Write(asType2 ? 2 : b.lookupType, 4);
  w.Write(b.minimum, 32);
  w.Write(b.delta, 32);
  w.Write(b.valueBits, 4);
  w.Write(b.sequence, 1);
  const int bits = static_cast<int>(b.valueBits) + 1;
  if (!asType2) {
    for (const uint32_t m : b.multiplicands) w.Write(m, bits);
    return;
  }
  // Entry e's value in dimension i is multiplicand (e / n^i) mod n of the
  // type-1 list (n its length); type 2 lists them entry after entry.
  const uint32_t n = static_cast<uint32_t>(b.multiplicands.size());
  for (uint32_t e = 0; e < b.entries; ++e) {
    uint64_t divisor = 1;
    for (uint32_t i = 0; i < b.dims; ++i) {
      w.Write(b.multiplicands[static_cast<size_t>((e / divisor) % n)], bits);
      divisor *= n;
    }
  }
}

}  // namespace

namespace {

// Copies fields from r to w, handing each value to the caller.
struct Copier {
  BitReader& r;
  BitWriter& w;
  uint32_t operator()(int bits) {
    const uint32_t v = r.Read(bits);
    w.Write(v, bits);
    return v;
  }
};

void CopyFloor(Copier& copy) {
  const uint32_t type = copy(16);
  if (type == 0) {
    copy(8), copy(16), copy(16), copy(6), copy(8);
    const uint32_t books = copy(4) + 1;
    for (uint32_t i = 0; i < books; ++i) copy(8);
    return;
  }
  if (type != 1) throw std::invalid_argument("unknown floor type");
  const uint32_t partitions = copy(5);
  std::vector<uint32_t> classOf;
  uint32_t classes = 0;
  for (uint32_t i = 0; i < partitions; ++i) {
    classOf.push_back(copy(4));
    classes = std::max(classes, classOf.back() + 1);
  }
  std::vector<uint32_t> dims;
  for (uint32_t c = 0; c < classes; ++c) {
    dims.push_back(copy(3) + 1);
    const uint32_t subclasses = copy(2);
    if (subclasses != 0) copy(8);
    for (uint32_t k = 0; k < (1u << subclasses); ++k) copy(8);
  }
  copy(2);
  const int rangebits = static_cast<int>(copy(4));
  for (const uint32_t c : classOf) {
    for (uint32_t k = 0; k < dims[c]; ++k) copy(rangebits);
  }
}

}  // namespace

std::vector<uint8_t> SetupWithResiduesWidened(const std::vector<uint8_t>& setup, uint32_t extra) {
  if (setup.size() < 8 || setup[0] != 5 || std::memcmp(&setup[1], "vorbis", 6) != 0) return {};
  try {
    BitReader r(setup);
    BitWriter w;
    Copier copy{r, w};
    for (int i = 0; i < 7; ++i) copy(8);
    const uint32_t books = copy(8) + 1;
    for (uint32_t i = 0; i < books; ++i) WriteCodebook(w, ReadCodebook(r), false);
    const uint32_t transforms = copy(6) + 1;
    for (uint32_t i = 0; i < transforms; ++i) copy(16);
    const uint32_t floors = copy(6) + 1;
    for (uint32_t i = 0; i < floors; ++i) CopyFloor(copy);
    const uint32_t residues = copy(6) + 1;
    for (uint32_t i = 0; i < residues; ++i) {
      copy(16), copy(24);
      const uint32_t end = r.Read(24) + extra;
      if (end >= (1u << 24)) return {};
      w.Write(end, 24);
      copy(24);
      const uint32_t classifications = copy(6) + 1;
      copy(8);
      std::vector<uint32_t> cascade;
      for (uint32_t c = 0; c < classifications; ++c) {
        uint32_t bits = copy(3);
        if (copy(1) != 0) bits |= copy(5) << 3;
        cascade.push_back(bits);
      }
      for (uint32_t bits : cascade) {
        for (; bits != 0; bits &= bits - 1) copy(8);
      }
    }
    // Mappings, modes and the framing bit as they were.
    while (r.Left() > 0) copy(1);
    return w.Take();
  } catch (const std::exception&) {
    return {};
  }
}

std::vector<uint8_t> SetupWithLookupType2(const std::vector<uint8_t>& setup) {
  if (setup.size() < 8 || setup[0] != 5 || std::memcmp(&setup[1], "vorbis", 6) != 0) return {};
  try {
    BitReader r(setup);
    for (int i = 0; i < 7; ++i) r.Read(8);
    const uint32_t count = r.Read(8) + 1;
    std::vector<Codebook> books;
    for (uint32_t i = 0; i < count; ++i) books.push_back(ReadCodebook(r));
    // The smallest book of lookup type 1, to keep the header small.
    size_t pick = books.size();
    uint64_t least = UINT64_MAX;
    for (size_t i = 0; i < books.size(); ++i) {
      const uint64_t size = static_cast<uint64_t>(books[i].entries) * books[i].dims;
      if (books[i].lookupType == 1 && size < least) {
        least = size;
        pick = i;
      }
    }
    if (pick == books.size()) return {};
    BitWriter w;
    for (int i = 0; i < 7; ++i) w.Write(setup[static_cast<size_t>(i)], 8);
    w.Write(count - 1, 8);
    for (size_t i = 0; i < books.size(); ++i) WriteCodebook(w, books[i], i == pick);
    // The rest of the header (transforms, floors, residues, mappings,
    // modes and the framing bit) as it was.
    while (r.Left() > 0) w.Write(r.Read(1), 1);
    return w.Take();
  } catch (const std::exception&) {
    return {};
  }
}

namespace {

bool WriteWithSetup(const std::string& in, const std::string& out,
                    const std::function<std::vector<uint8_t>(const std::vector<uint8_t>&)>& rewrite) {
  PageRewriter file = PageRewriter::FromFile(in);
  for (RawPage& page : file.Pages()) {
    std::vector<Segment> pieces = page.Pieces();
    for (size_t i = 0; i < pieces.size(); ++i) {
      Segment& s = pieces[i];
      const bool whole = s.packetEnds && (i > 0 || !page.continued);
      if (!whole || s.bytes.size() < 7 || s.bytes[0] != 5 || std::memcmp(&s.bytes[1], "vorbis", 6) != 0) continue;
      std::vector<uint8_t> rewritten = rewrite(s.bytes);
      if (rewritten.empty()) return false;
      s.bytes = std::move(rewritten);
      page.SetPieces(pieces);
      file.Write(out);
      return true;
    }
  }
  return false;
}

}  // namespace

bool WriteWithLookupType2(const std::string& in, const std::string& out) {
  return WriteWithSetup(in, out, SetupWithLookupType2);
}

bool WriteWithResiduesWidened(const std::string& in, const std::string& out, uint32_t extra) {
  return WriteWithSetup(in, out, [extra](const std::vector<uint8_t>& setup) {
    return SetupWithResiduesWidened(setup, extra);
  });
}

}  // namespace testsupport
