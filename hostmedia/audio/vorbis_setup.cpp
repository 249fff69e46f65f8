#include "hostmedia/audio/vorbis_setup.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <climits>
#include <cstring>
#include <memory>

namespace hostmedia::audio {

namespace {

// Vorbis packs its fields from the least significant bit of each byte on.
// A read past the end yields 0 and marks the reader spent.
class Bits {
 public:
  explicit Bits(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  uint32_t Read(int bits) {
    uint32_t v = 0;
    for (int i = 0; i < bits; ++i) {
      if (at_ >= bytes_.size() * 8) {
        spent_ = true;
        return 0;
      }
      v |= static_cast<uint32_t>((bytes_[at_ / 8] >> (at_ % 8)) & 1u) << i;
      ++at_;
    }
    return v;
  }
  // Passes over count fields of the given width; false past the end.
  bool Skip(uint64_t count, int bits) {
    const uint64_t left = bytes_.size() * 8 - at_;
    if (bits > 0 && count > left / static_cast<uint64_t>(bits)) {
      spent_ = true;
      return false;
    }
    at_ += static_cast<size_t>(count) * static_cast<size_t>(bits);
    return true;
  }
  bool Spent() const { return spent_; }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t at_ = 0;
  bool spent_ = false;
};

int Ilog(uint32_t v) {
  int n = 0;
  for (; v != 0; v >>= 1) ++n;
  return n;
}

// The greatest r with r^dims <= entries: the values a codebook of lookup
// type 1 lists.
uint64_t Lookup1Values(uint32_t entries, uint32_t dims) {
  const auto fits = [&](uint64_t r) {
    uint64_t p = 1;
    for (uint32_t i = 0; i < dims; ++i) {
      p *= r;
      if (p > entries) return false;
    }
    return true;
  };
  uint64_t r = static_cast<uint64_t>(std::floor(std::pow(static_cast<double>(entries), 1.0 / dims)));
  while (r > 0 && !fits(r)) --r;
  while (fits(r + 1)) ++r;
  return r;
}

struct Floor {
  uint32_t type = 0;
  uint32_t range = 0;  // type 1: the bins its curve covers
  // Type 1: each partition's class; each class's dimensions, subclass bits,
  // master book and subclass books (-1: none).
  std::vector<uint8_t> partitionClass;
  std::vector<uint8_t> classDims;
  std::vector<uint8_t> classSubBits;
  std::vector<int> classMaster;
  std::vector<std::array<int, 8>> classBooks;
  int valueBits = 0;  // the first two values' width
};
struct Residue {
  uint32_t type = 0;
  uint32_t begin = 0;
  uint32_t end = 0;
  uint32_t partitionSize = 1;
  uint32_t classifications = 1;
  uint32_t classBook = 0;
  std::vector<std::array<int, 8>> books;  // each class's book by pass (-1: none)
};
struct Mapping {
  std::vector<uint32_t> mux;  // each channel's submap
  std::vector<uint32_t> floor;
  std::vector<uint32_t> residue;
  std::vector<std::pair<uint32_t, uint32_t>> coupling;  // magnitude, angle
};
struct Mode {
  uint32_t blockflag = 0;
  uint32_t mapping = 0;
};

const char kUnread[] = "a setup header this reader cannot follow";

// Reads a codebook and keeps its codeword lengths (0: an entry unused);
// *single is true when it has a single entry in use.
bool Codebook(Bits& b, bool* single, std::vector<uint8_t>* lengths, uint32_t* dimensions) {
  if (b.Read(24) != 0x564342) return false;
  const uint32_t dims = b.Read(16);
  const uint32_t entries = b.Read(24);
  if (dims == 0) return false;
  *dimensions = dims;
  // libvorbis refuses a codebook larger than this.
  if (Ilog(dims) + Ilog(entries) > 24) return false;
  lengths->assign(entries, 0);
  uint64_t used = 0;
  if (b.Read(1) == 0) {
    const bool sparse = b.Read(1) != 0;
    for (uint32_t e = 0; e < entries && !b.Spent(); ++e) {
      if (sparse && b.Read(1) == 0) continue;
      (*lengths)[e] = static_cast<uint8_t>(b.Read(5) + 1);
      ++used;
    }
  } else {
    uint32_t length = b.Read(5) + 1;
    for (uint32_t e = 0; e < entries && !b.Spent(); ++length) {
      if (length > 32) return false;
      const uint32_t n = b.Read(Ilog(entries - e));
      if (n > entries - e) return false;
      for (uint32_t k = 0; k < n; ++k) (*lengths)[e + k] = static_cast<uint8_t>(length);
      e += n;
    }
    used = entries;
  }
  const uint32_t lookup = b.Read(4);
  if (lookup == 1 || lookup == 2) {
    b.Skip(2, 32);
    const int bits = static_cast<int>(b.Read(4)) + 1;
    b.Read(1);
    const uint64_t values = lookup == 1 ? Lookup1Values(entries, dims) : uint64_t{entries} * dims;
    if (!b.Skip(values, bits)) return false;
  } else if (lookup != 0) {
    return false;
  }
  *single = used == 1;
  return !b.Spent();
}

bool ReadFloor(Bits& b, Floor* f) {
  f->type = b.Read(16);
  if (f->type == 0) {
    b.Read(8);
    b.Skip(2, 16);
    b.Read(6);
    b.Read(8);
    const uint32_t books = b.Read(4) + 1;
    b.Skip(books, 8);
    return !b.Spent();
  }
  if (f->type != 1) return false;
  const uint32_t partitions = b.Read(5);
  f->partitionClass.resize(partitions);
  int classes = 0;
  for (uint8_t& c : f->partitionClass) {
    c = static_cast<uint8_t>(b.Read(4));
    classes = std::max(classes, static_cast<int>(c) + 1);
  }
  f->classDims.resize(static_cast<size_t>(classes));
  f->classSubBits.resize(static_cast<size_t>(classes));
  f->classMaster.assign(static_cast<size_t>(classes), -1);
  f->classBooks.resize(static_cast<size_t>(classes));
  for (int c = 0; c < classes; ++c) {
    f->classDims[static_cast<size_t>(c)] = static_cast<uint8_t>(b.Read(3) + 1);
    const uint32_t subclasses = b.Read(2);
    f->classSubBits[static_cast<size_t>(c)] = static_cast<uint8_t>(subclasses);
    if (subclasses != 0) f->classMaster[static_cast<size_t>(c)] = static_cast<int>(b.Read(8));
    auto& books = f->classBooks[static_cast<size_t>(c)];
    books.fill(-1);
    for (uint32_t k = 0; k < (uint32_t{1} << subclasses); ++k) books[k] = static_cast<int>(b.Read(8)) - 1;
  }
  const uint32_t multiplier = b.Read(2) + 1;
  static constexpr uint32_t kRanges[4] = {256, 128, 86, 64};
  f->valueBits = Ilog(kRanges[multiplier - 1] - 1);
  const int rangebits = static_cast<int>(b.Read(4));
  f->range = uint32_t{1} << rangebits;
  for (const uint8_t c : f->partitionClass) b.Skip(f->classDims[c], rangebits);
  return !b.Spent();
}

bool ReadResidue(Bits& b, Residue* r) {
  r->type = b.Read(16);
  if (r->type > 2) return false;
  r->begin = b.Read(24);
  r->end = b.Read(24);
  r->partitionSize = b.Read(24) + 1;
  r->classifications = b.Read(6) + 1;
  r->classBook = b.Read(8);
  std::vector<uint32_t> cascades(r->classifications);
  for (uint32_t& cascade : cascades) {
    cascade = b.Read(3);
    if (b.Read(1) != 0) cascade |= b.Read(5) << 3;
  }
  r->books.resize(r->classifications);
  for (uint32_t i = 0; i < r->classifications; ++i) {
    r->books[i].fill(-1);
    for (int pass = 0; pass < 8; ++pass) {
      if ((cascades[i] >> pass) & 1u) r->books[i][static_cast<size_t>(pass)] = static_cast<int>(b.Read(8));
    }
  }
  return !b.Spent();
}

bool ReadMapping(Bits& b, uint32_t channels, Mapping* m) {
  if (b.Read(16) != 0) return false;
  const uint32_t submaps = b.Read(1) != 0 ? b.Read(4) + 1 : 1;
  if (b.Read(1) != 0) {
    const uint32_t steps = b.Read(8) + 1;
    const int width = Ilog(channels - 1);
    for (uint32_t i = 0; i < steps; ++i) {
      const uint32_t magnitude = b.Read(width);
      const uint32_t angle = b.Read(width);
      if (magnitude == angle || magnitude >= channels || angle >= channels) return false;
      m->coupling.emplace_back(magnitude, angle);
    }
  }
  if (b.Read(2) != 0) return false;
  m->mux.assign(channels, 0);
  if (submaps > 1) {
    for (uint32_t& x : m->mux) {
      x = b.Read(4);
      if (x >= submaps) return false;
    }
  }
  for (uint32_t i = 0; i < submaps; ++i) {
    b.Read(8);
    m->floor.push_back(b.Read(8));
    m->residue.push_back(b.Read(8));
  }
  return !b.Spent();
}

}  // namespace

// The headers as read: what the checks below and the packet walk use.
struct VorbisSetup {
  uint32_t channels = 0;
  uint32_t half[2] = {};  // each block size's half
  bool single = false;
  std::vector<std::vector<uint8_t>> lengths;  // each codebook's codeword lengths
  std::vector<uint32_t> dims;                 // and its dimensions
  std::vector<Floor> floors;
  std::vector<Residue> residues;
  std::vector<Mapping> mappings;
  std::vector<Mode> modes;
};

namespace {

// Reads the headers; false where this reader cannot follow them.
bool ReadSetup(const std::vector<uint8_t>& identification, const std::vector<uint8_t>& setup, VorbisSetup* s) {
  if (identification.size() < 30 || identification[0] != 1 || setup.size() < 8 || setup[0] != 5 ||
      std::memcmp(&setup[1], "vorbis", 6) != 0) {
    return false;
  }
  s->channels = identification[11];
  s->half[0] = (uint32_t{1} << (identification[28] & 15)) / 2;
  s->half[1] = (uint32_t{1} << (identification[28] >> 4)) / 2;
  if (s->channels == 0) return false;

  Bits b(setup);
  b.Skip(7, 8);
  const uint32_t books = b.Read(8) + 1;
  s->lengths.resize(books);
  s->dims.resize(books);
  uint64_t entries = 0;
  for (uint32_t i = 0; i < books; ++i) {
    bool one = false;
    if (!Codebook(b, &one, &s->lengths[i], &s->dims[i])) return false;
    s->single = s->single || one;
    entries += s->lengths[i].size();
    if (entries > (uint64_t{1} << 24)) return false;
  }
  b.Skip(b.Read(6) + 1, 16);  // time-domain transforms, all 0 in Vorbis I
  s->floors.resize(b.Read(6) + 1);
  for (Floor& f : s->floors) {
    if (!ReadFloor(b, &f)) return false;
  }
  s->residues.resize(b.Read(6) + 1);
  for (Residue& r : s->residues) {
    if (!ReadResidue(b, &r)) return false;
  }
  s->mappings.resize(b.Read(6) + 1);
  for (Mapping& m : s->mappings) {
    if (!ReadMapping(b, s->channels, &m)) return false;
  }
  s->modes.resize(b.Read(6) + 1);
  for (Mode& m : s->modes) {
    m.blockflag = b.Read(1);
    b.Skip(2, 16);
    m.mapping = b.Read(8);
  }
  if (b.Read(1) != 1 || b.Spent()) return false;

  // Every index in range, so that the walk need not ask.
  const auto book = [&](int k) { return k < 0 || static_cast<size_t>(k) < books; };
  for (const Floor& f : s->floors) {
    for (size_t c = 0; c < f.classMaster.size(); ++c) {
      if (!book(f.classMaster[c])) return false;
      for (const int k : f.classBooks[c]) {
        if (!book(k)) return false;
      }
    }
  }
  for (const Residue& r : s->residues) {
    if (!book(static_cast<int>(r.classBook))) return false;
    for (const auto& byPass : r.books) {
      for (const int k : byPass) {
        if (!book(k)) return false;
      }
    }
  }
  for (const Mapping& m : s->mappings) {
    for (size_t j = 0; j < m.floor.size(); ++j) {
      if (m.floor[j] >= s->floors.size() || m.residue[j] >= s->residues.size()) return false;
    }
  }
  for (const Mode& m : s->modes) {
    if (m.mapping >= s->mappings.size()) return false;
  }
  return true;
}

}  // namespace

std::string LavcVorbisDiffers(const std::vector<uint8_t>& identification, const std::vector<uint8_t>& setup) {
  VorbisSetup s;
  if (!ReadSetup(identification, setup, &s)) return kUnread;
  const bool single = s.single;
  const auto& modes = s.modes;
  const auto& mappings = s.mappings;
  const auto& floors = s.floors;
  const auto& residues = s.residues;
  const uint32_t* half = s.half;
  if (single) return "a codebook with a single entry in use";
  for (const Mode& mode : modes) {
    if (mode.mapping >= mappings.size()) return kUnread;
    const Mapping& m = mappings[mode.mapping];
    const uint32_t n = half[mode.blockflag];
    for (size_t j = 0; j < m.floor.size(); ++j) {
      uint32_t chans = 0;
      for (const uint32_t x : m.mux) chans += x == j ? 1 : 0;
      if (chans == 0) continue;
      if (m.floor[j] >= floors.size() || m.residue[j] >= residues.size()) return kUnread;
      const Floor& f = floors[m.floor[j]];
      const Residue& r = residues[m.residue[j]];
      if (f.type == 0) return "a floor of type 0";
      // A residue of type 2 interleaves the submap's channels in one vector.
      const uint32_t perVector = r.type == 2 ? chans : 1;
      if (r.end > uint64_t{n} * perVector) return "a residue that reaches beyond its block";
      const uint32_t reach = (r.end + perVector - 1) / perVector;
      if (r.end > r.begin && reach > f.range) return "a floor whose range ends below its residue's";
    }
  }
  return {};
}

}  // namespace hostmedia::audio

namespace hostmedia::audio {

namespace {

constexpr int32_t kNoCode = INT32_MIN;
constexpr int kTableBits = 10;

// A packet's bits, least significant of each byte first, over a copy with
// eight zero bytes after its end.
class PacketBits {
 public:
  PacketBits(const uint8_t* padded, size_t n) : data_(padded), end_(n * 8) {}
  size_t Left() const { return end_ - at_; }
  // The next `bits` (at most 24) without passing them; at least that many
  // must be left.
  uint32_t Peek(int bits) const {
    uint64_t v = 0;
    std::memcpy(&v, data_ + at_ / 8, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return static_cast<uint32_t>(v >> (at_ % 8)) & ((uint32_t{1} << bits) - 1);
  }
  void Pass(size_t bits) { at_ += bits; }
  // false when fewer than `bits` are left.
  bool Read(int bits, uint32_t* v) {
    if (Left() < static_cast<size_t>(bits)) return false;
    *v = bits == 0 ? 0 : Peek(bits);
    at_ += static_cast<size_t>(bits);
    return true;
  }

 private:
  const uint8_t* data_;
  size_t end_;
  size_t at_ = 0;
};

}  // namespace

// A codebook's codewords as a binary tree (a child: kNoCode, an inner node's
// index, or ~entry for a leaf) with a table of the first kTableBits read.
struct VorbisPacketWalk::Book {
  // A table slot: the node reached (shifted up by 5) and the bits taken;
  // 0 bits for bits that are no codeword.
  using Slot = int32_t;
  std::vector<int32_t> kids{kNoCode, kNoCode};
  std::vector<Slot> table;
  int tableBits = 0;
  uint32_t dims = 1;

  // Assigns the codewords as the format does (each the lowest one free at
  // its length, in entry order); false for an overfull set of lengths.
  bool Build(const std::vector<uint8_t>& lengths, uint32_t dimensions) {
    dims = dimensions;
    uint32_t marker[33] = {};
    int longest = 0;
    for (size_t e = 0; e < lengths.size(); ++e) {
      const int length = lengths[e];
      if (length == 0) continue;
      longest = std::max(longest, length);
      const uint32_t codeword = marker[length];
      if (length < 32 && (codeword >> length) != 0) return false;
      uint32_t code = codeword;
      for (int j = length; j > 0; --j) {
        if (marker[j] & 1u) {
          marker[j] = j == 1 ? marker[1] + 1 : marker[j - 1] << 1;
          break;
        }
        ++marker[j];
      }
      for (int j = length + 1; j < 33; ++j) {
        if ((marker[j] >> 1) != code) break;
        code = marker[j];
        marker[j] = marker[j - 1] << 1;
      }
      if (!Insert(codeword, length, static_cast<int32_t>(e))) return false;
    }
    tableBits = std::min(longest, kTableBits);
    table.assign(size_t{1} << tableBits, 0);
    for (uint32_t index = 0; index < table.size(); ++index) {
      int32_t node = 0;
      int k = 0;
      while (node >= 0 && k < tableBits) {
        node = kids[static_cast<size_t>(node) * 2 + ((index >> k) & 1u)];
        ++k;
        if (node == kNoCode) break;
      }
      table[index] = node == kNoCode ? 0 : static_cast<int32_t>(static_cast<uint32_t>(node) << 5) | k;
    }
    return true;
  }

  // The entry of the next codeword; -1 when the packet ends inside it or
  // its bits are no codeword of this book.
  __attribute__((always_inline)) int32_t Decode(PacketBits& bits) const {
    int32_t node = 0;
    if (tableBits == 0) return -1;
    if (bits.Left() >= static_cast<size_t>(tableBits)) {
      const Slot s = table[bits.Peek(tableBits)];
      if ((s & 31) == 0) return -1;
      bits.Pass(static_cast<size_t>(s & 31));
      node = s >> 5;
      if (node < 0) return ~node;
    }
    while (node >= 0) {
      uint32_t bit = 0;
      if (!bits.Read(1, &bit)) return -1;
      node = kids[static_cast<size_t>(node) * 2 + bit];
      if (node == kNoCode) return -1;
    }
    return ~node;
  }

 private:
  bool Insert(uint32_t code, int length, int32_t entry) {
    size_t node = 0;
    for (int k = 0; k < length; ++k) {
      const size_t at = node * 2 + ((code >> (length - 1 - k)) & 1u);
      if (k == length - 1) {
        if (kids[at] != kNoCode) return false;
        kids[at] = ~entry;
        return true;
      }
      if (kids[at] == kNoCode) {
        kids[at] = static_cast<int32_t>(kids.size() / 2);
        kids.push_back(kNoCode);
        kids.push_back(kNoCode);
      } else if (kids[at] < 0) {
        return false;
      }
      node = static_cast<size_t>(kids[at]);
    }
    return false;
  }
};

namespace {
bool WalkResidue(const Residue& r, uint64_t size, uint32_t vectors, const std::vector<VorbisPacketWalk::Book>& books_,
                 std::vector<uint8_t>& classes_, PacketBits& bits);
}  // namespace

VorbisPacketWalk::VorbisPacketWalk() = default;
VorbisPacketWalk::~VorbisPacketWalk() = default;

bool VorbisPacketWalk::Open(const std::vector<uint8_t>& identification, const std::vector<uint8_t>& setup) {
  setup_ = std::make_unique<VorbisSetup>();
  books_.clear();
  if (!ReadSetup(identification, setup, setup_.get())) {
    setup_.reset();
    return false;
  }
  books_.resize(setup_->lengths.size());
  for (size_t i = 0; i < books_.size(); ++i) {
    if (!books_[i].Build(setup_->lengths[i], setup_->dims[i])) {
      setup_.reset();
      books_.clear();
      return false;
    }
  }
  modeBits_ = Ilog(static_cast<uint32_t>(setup_->modes.size() - 1));
  return true;
}

bool VorbisPacketWalk::RunsOut(const uint8_t* data, size_t n) {
  if (!setup_) return true;
  const VorbisSetup& s = *setup_;
  padded_.resize(n + 8);
  if (n > 0) std::memcpy(padded_.data(), data, n);
  std::memset(padded_.data() + n, 0, 8);
  PacketBits bits(padded_.data(), n);
  uint32_t v = 0;
  if (!bits.Read(1, &v)) return true;
  if (v != 0) return false;  // a header packet: no audio to walk
  if (!bits.Read(modeBits_, &v) || v >= s.modes.size()) return true;
  const Mode& mode = s.modes[v];
  if (mode.blockflag != 0 && !bits.Read(2, &v)) return true;
  const Mapping& m = s.mappings[mode.mapping];
  const uint32_t half = s.half[mode.blockflag];

  // Each channel's floor: a bit for whether it is in use, then its values.
  nonzero_.assign(s.channels, 0);
  for (uint32_t ch = 0; ch < s.channels; ++ch) {
    const Floor& f = s.floors[m.floor[m.mux[ch]]];
    if (f.type != 1) return true;
    if (!bits.Read(1, &v)) return true;
    if (v == 0) continue;
    nonzero_[ch] = 1;
    if (!bits.Read(f.valueBits, &v) || !bits.Read(f.valueBits, &v)) return true;
    for (const uint8_t c : f.partitionClass) {
      const int subBits = f.classSubBits[c];
      int32_t cval = 0;
      if (subBits > 0) {
        cval = books_[static_cast<size_t>(f.classMaster[c])].Decode(bits);
        if (cval < 0) return true;
      }
      const uint32_t mask = (uint32_t{1} << subBits) - 1;
      for (uint32_t j = 0; j < f.classDims[c]; ++j) {
        const int book = f.classBooks[c][static_cast<uint32_t>(cval) & mask];
        cval = static_cast<int32_t>(static_cast<uint32_t>(cval) >> subBits);
        if (book >= 0 && books_[static_cast<size_t>(book)].Decode(bits) < 0) return true;
      }
    }
  }
  // A coupled pair is decoded when either of its channels is.
  for (const auto& [magnitude, angle] : m.coupling) {
    if (nonzero_[magnitude] != 0 || nonzero_[angle] != 0) nonzero_[magnitude] = nonzero_[angle] = 1;
  }

  for (uint32_t sub = 0; sub < m.floor.size(); ++sub) {
    const Residue& r = s.residues[m.residue[sub]];
    uint32_t channels = 0;
    uint32_t decoded = 0;
    for (uint32_t ch = 0; ch < s.channels; ++ch) {
      if (m.mux[ch] != sub) continue;
      ++channels;
      decoded += nonzero_[ch];
    }
    if (decoded == 0) continue;
    // Type 2 codes the submap's channels interleaved as one vector.
    const uint64_t size = r.type == 2 ? uint64_t{half} * channels : half;
    const uint32_t vectors = r.type == 2 ? 1 : decoded;
    if (!WalkResidue(r, size, vectors, books_, classes_, bits)) return true;
  }
  return false;
}

namespace {

// Walks a residue's class words and codewords over `vectors` vectors of
// `size` values each; false where the packet ends first or holds a
// codeword its book has not.
bool WalkResidue(const Residue& r, uint64_t size, uint32_t vectors, const std::vector<VorbisPacketWalk::Book>& books_,
                 std::vector<uint8_t>& classes_, PacketBits& bits) {
  using Book = VorbisPacketWalk::Book;
  const uint64_t begin = std::min<uint64_t>(r.begin, size);
  const uint64_t end = std::min<uint64_t>(r.end, size);
  if (end <= begin) return true;
  const uint64_t partitions = (end - begin) / r.partitionSize;
  if (partitions == 0) return true;
  const Book& classBook = books_[r.classBook];
  const uint32_t perWord = classBook.dims;
  uint64_t words = 1;  // the class words the class book can hold
  for (uint32_t i = 0; i < perWord && words <= (uint64_t{1} << 32); ++i) words *= r.classifications;
  const size_t stride = static_cast<size_t>(partitions) + perWord;
  if (classes_.size() < stride * vectors) classes_.resize(stride * vectors);
  for (int pass = 0; pass < 8; ++pass) {
    for (uint64_t p = 0; p < partitions;) {
      if (pass == 0) {
        for (uint32_t j = 0; j < vectors; ++j) {
          const int32_t word = classBook.Decode(bits);
          if (word < 0 || static_cast<uint64_t>(word) >= words) return false;
          uint32_t w = static_cast<uint32_t>(word);
          for (uint32_t i = perWord; i-- > 0;) {
            classes_[j * stride + p + i] = static_cast<uint8_t>(w % r.classifications);
            w /= r.classifications;
          }
        }
      }
      for (uint32_t i = 0; i < perWord && p < partitions; ++i, ++p) {
        for (uint32_t j = 0; j < vectors; ++j) {
          const int book = r.books[classes_[j * stride + p]][static_cast<size_t>(pass)];
          if (book < 0) continue;
          const Book& b = books_[static_cast<size_t>(book)];
          // Type 0 reads the whole vectors that fit a partition, types 1
          // and 2 fill it to its end.
          const uint32_t count =
              r.type == 0 ? r.partitionSize / b.dims : (r.partitionSize + b.dims - 1) / b.dims;
          for (uint32_t k = 0; k < count; ++k) {
            if (b.Decode(bits) < 0) return false;
          }
        }
      }
    }
  }
  return true;
}

}  // namespace

}  // namespace hostmedia::audio
