#include "hostmedia/audio/vorbis_setup.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
};
struct Residue {
  uint32_t type = 0;
  uint32_t begin = 0;
  uint32_t end = 0;
};
struct Mapping {
  std::vector<uint32_t> mux;  // each channel's submap
  std::vector<uint32_t> floor;
  std::vector<uint32_t> residue;
};
struct Mode {
  uint32_t blockflag = 0;
  uint32_t mapping = 0;
};

const char kUnread[] = "a setup header this reader cannot follow";

// Reads a codebook; true when it has a single entry in use.
bool Codebook(Bits& b, bool* single) {
  if (b.Read(24) != 0x564342) return false;
  const uint32_t dims = b.Read(16);
  const uint32_t entries = b.Read(24);
  if (dims == 0) return false;
  uint64_t used = 0;
  if (b.Read(1) == 0) {
    const bool sparse = b.Read(1) != 0;
    for (uint32_t e = 0; e < entries && !b.Spent(); ++e) {
      if (sparse && b.Read(1) == 0) continue;
      b.Read(5);
      ++used;
    }
  } else {
    uint32_t length = b.Read(5) + 1;
    for (uint32_t e = 0; e < entries && !b.Spent(); ++length) {
      if (length > 32) return false;
      const uint32_t n = b.Read(Ilog(entries - e));
      if (n > entries - e) return false;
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
  std::vector<uint32_t> classOf(partitions);
  int classes = 0;
  for (uint32_t& c : classOf) {
    c = b.Read(4);
    classes = std::max(classes, static_cast<int>(c) + 1);
  }
  std::vector<uint32_t> dims(static_cast<size_t>(classes));
  for (uint32_t& d : dims) {
    d = b.Read(3) + 1;
    const uint32_t subclasses = b.Read(2);
    if (subclasses != 0) b.Read(8);
    b.Skip(uint64_t{1} << subclasses, 8);
  }
  b.Read(2);
  const int rangebits = static_cast<int>(b.Read(4));
  f->range = uint32_t{1} << rangebits;
  for (const uint32_t c : classOf) b.Skip(dims[c], rangebits);
  return !b.Spent();
}

bool ReadResidue(Bits& b, Residue* r) {
  r->type = b.Read(16);
  if (r->type > 2) return false;
  r->begin = b.Read(24);
  r->end = b.Read(24);
  b.Read(24);
  const uint32_t classifications = b.Read(6) + 1;
  b.Read(8);
  uint64_t books = 0;
  for (uint32_t i = 0; i < classifications; ++i) {
    uint32_t cascade = b.Read(3);
    if (b.Read(1) != 0) cascade |= b.Read(5) << 3;
    for (; cascade != 0; cascade &= cascade - 1) ++books;
  }
  b.Skip(books, 8);
  return !b.Spent();
}

bool ReadMapping(Bits& b, uint32_t channels, Mapping* m) {
  if (b.Read(16) != 0) return false;
  const uint32_t submaps = b.Read(1) != 0 ? b.Read(4) + 1 : 1;
  if (b.Read(1) != 0) {
    const uint32_t steps = b.Read(8) + 1;
    b.Skip(uint64_t{steps} * 2, Ilog(channels - 1));
  }
  if (b.Read(2) != 0) return false;
  m->mux.assign(channels, 0);
  if (submaps > 1) {
    for (uint32_t& x : m->mux) x = b.Read(4);
  }
  for (uint32_t i = 0; i < submaps; ++i) {
    b.Read(8);
    m->floor.push_back(b.Read(8));
    m->residue.push_back(b.Read(8));
  }
  return !b.Spent();
}

}  // namespace

std::string LavcVorbisDiffers(const std::vector<uint8_t>& identification, const std::vector<uint8_t>& setup) {
  if (identification.size() < 30 || identification[0] != 1 || setup.size() < 8 || setup[0] != 5 ||
      std::memcmp(&setup[1], "vorbis", 6) != 0) {
    return kUnread;
  }
  const uint32_t channels = identification[11];
  const uint32_t half[2] = {(uint32_t{1} << (identification[28] & 15)) / 2,
                            (uint32_t{1} << (identification[28] >> 4)) / 2};
  if (channels == 0) return kUnread;

  Bits b(setup);
  b.Skip(7, 8);
  bool single = false;
  const uint32_t books = b.Read(8) + 1;
  for (uint32_t i = 0; i < books; ++i) {
    bool one = false;
    if (!Codebook(b, &one)) return kUnread;
    single = single || one;
  }
  b.Skip(b.Read(6) + 1, 16);  // time-domain transforms, all 0 in Vorbis I
  std::vector<Floor> floors(b.Read(6) + 1);
  for (Floor& f : floors) {
    if (!ReadFloor(b, &f)) return kUnread;
  }
  std::vector<Residue> residues(b.Read(6) + 1);
  for (Residue& r : residues) {
    if (!ReadResidue(b, &r)) return kUnread;
  }
  std::vector<Mapping> mappings(b.Read(6) + 1);
  for (Mapping& m : mappings) {
    if (!ReadMapping(b, channels, &m)) return kUnread;
  }
  std::vector<Mode> modes(b.Read(6) + 1);
  for (Mode& m : modes) {
    m.blockflag = b.Read(1);
    b.Skip(2, 16);
    m.mapping = b.Read(8);
  }
  if (b.Read(1) != 1 || b.Spent()) return kUnread;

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
