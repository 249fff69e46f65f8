#include "tests/support/vorbis_synthetic.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/support/vorbis_bits.h"

namespace testsupport {

namespace {

constexpr uint32_t kRate = 44100;
constexpr uint32_t kSerial = 0x0E0E0E0E;

void Text(VorbisBitWriter& w, const char* s) {
  for (; *s != 0; ++s) w.Write(static_cast<uint8_t>(*s), 8);
}

// Vorbis's float: a 21-bit mantissa, a 10-bit exponent biased by 788, a sign.
uint32_t VorbisFloat(double x) {
  uint32_t sign = 0;
  if (x < 0) {
    sign = 0x80000000u;
    x = -x;
  }
  if (x == 0) return 0;
  int e = static_cast<int>(std::floor(std::log2(x)));
  uint32_t m = static_cast<uint32_t>(std::lround(x / std::ldexp(1.0, e) * (1 << 20)));
  if (m >= (1u << 21)) {
    m >>= 1;
    ++e;
  }
  return sign | (static_cast<uint32_t>(e - 20 + 788) << 21) | m;
}

// A codebook of equal codeword lengths (a complete tree), lookup type 1
// when values are given.
void Codebook(VorbisBitWriter& w, uint32_t dims, uint32_t entries, uint32_t length,
              const std::vector<uint32_t>& values, double minimum, double delta, int valueBits) {
  w.Write(0x564342, 24);
  w.Write(dims, 16);
  w.Write(entries, 24);
  w.Write(0, 1);  // not ordered
  w.Write(0, 1);  // not sparse
  for (uint32_t e = 0; e < entries; ++e) w.Write(length - 1, 5);
  if (values.empty()) {
    w.Write(0, 4);
    return;
  }
  w.Write(1, 4);
  w.Write(VorbisFloat(minimum), 32);
  w.Write(VorbisFloat(delta), 32);
  w.Write(static_cast<uint32_t>(valueBits - 1), 4);
  w.Write(0, 1);
  for (uint32_t v : values) w.Write(v, valueBits);
}

std::vector<uint8_t> Identification() {
  VorbisBitWriter w;
  w.Write(1, 8);
  Text(w, "vorbis");
  w.Write(0, 32);
  w.Write(1, 8);  // channels
  w.Write(kRate, 32);
  w.Write(0, 32);
  w.Write(96000, 32);
  w.Write(0, 32);
  w.Write(8, 4);  // blocks of 256 samples, short and long
  w.Write(8, 4);
  w.Write(1, 1);
  return w.Take();
}

std::vector<uint8_t> Comment() {
  VorbisBitWriter w;
  w.Write(3, 8);
  Text(w, "vorbis");
  const char vendor[] = "norv synthetic";
  w.Write(sizeof vendor - 1, 32);
  Text(w, vendor);
  w.Write(0, 32);
  w.Write(1, 1);
  return w.Take();
}

std::vector<uint8_t> Setup(bool singleEntryBook) {
  VorbisBitWriter w;
  w.Write(5, 8);
  Text(w, "vorbis");
  w.Write(3 - 1, 8);
  Codebook(w, 1, 2, 1, {}, 0, 0, 0);                   // 0: the classes
  Codebook(w, 2, 16, 4, {0, 1, 2, 3}, -1.5, 1.0, 2);  // 1: 4 x 4 vectors
  if (singleEntryBook) {
    Codebook(w, 2, 1, 1, {0}, 0.5, 1.0, 1);  // 2: one vector
  } else {
    Codebook(w, 2, 2, 1, {0}, 0.5, 1.0, 1);  // 2: the same vector twice
  }
  w.Write(0, 6);  // one time-domain transform, 0
  w.Write(0, 16);
  w.Write(0, 6);  // one floor: type 1, no partitions, its range 128 bins
  w.Write(1, 16);
  w.Write(0, 5);
  w.Write(1, 2);  // multiplier 2
  w.Write(7, 4);
  w.Write(0, 6);  // one residue: type 1 over the 128 bins, partitions of 16
  w.Write(1, 16);
  w.Write(0, 24);
  w.Write(128, 24);
  w.Write(16 - 1, 24);
  w.Write(2 - 1, 6);
  w.Write(0, 8);
  for (int c = 0; c < 2; ++c) {
    w.Write(1, 3);  // a book for the first pass only
    w.Write(0, 1);
  }
  w.Write(1, 8);
  w.Write(2, 8);
  w.Write(0, 6);  // one mapping, one submap, no coupling
  w.Write(0, 16);
  w.Write(0, 1);
  w.Write(0, 1);
  w.Write(0, 2);
  w.Write(0, 8);
  w.Write(0, 8);
  w.Write(0, 8);
  w.Write(0, 6);  // one mode
  w.Write(0, 1);
  w.Write(0, 16);
  w.Write(0, 16);
  w.Write(0, 8);
  w.Write(1, 1);
  return w.Take();
}

}  // namespace

Bytes WriteSyntheticVorbis(const SyntheticVorbis& how) {
  uint32_t state = 12345;
  const auto next = [&](uint32_t range) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % range;
  };
  Bytes file;
  const auto page = [&](uint32_t sequence, int64_t granule, bool bos, bool eos,
                        const std::vector<std::vector<uint8_t>>& packets) {
    PageSpec spec;
    spec.serial = kSerial;
    spec.sequence = sequence;
    spec.granule = granule;
    spec.bos = bos;
    spec.eos = eos;
    for (const auto& p : packets) spec.segments.push_back({p, true});
    const Bytes b = BuildPage(spec);
    file.insert(file.end(), b.begin(), b.end());
  };
  page(0, 0, true, false, {Identification()});
  page(1, 0, false, false, {Comment(), Setup(how.singleEntryBook)});
  std::vector<std::vector<uint8_t>> audio;
  uint32_t sequence = 2;
  for (int k = 0; k < how.packets; ++k) {
    VorbisBitWriter w;
    w.Write(0, 1);  // an audio packet (of the one mode)
    w.Write(1, 1);  // the floor is used: a line from one level to another
    w.Write(40 + next(30), 7);
    w.Write(40 + next(30), 7);
    for (int partition = 0; partition < 8; ++partition) {
      w.Write(next(2), 1);  // its class
      for (int i = 0; i < 8; ++i) w.Write(next(16), 4);
    }
    w.Write(0, 32);  // room past the last codeword: no packet is cut short
    audio.push_back(w.Take());
    const bool last = k + 1 == how.packets;
    if (audio.size() == 16 || last) {
      // Each packet after the first completes 128 samples.
      page(sequence++, static_cast<int64_t>(k) * 128, false, last, audio);
      audio.clear();
    }
  }
  return file;
}

}  // namespace testsupport
