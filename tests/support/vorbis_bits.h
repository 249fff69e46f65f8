// Vorbis packs its fields from the least significant bit of each byte on:
// a writer of such fields for the tests that build or rewrite Vorbis
// headers and packets.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace testsupport {

class VorbisBitWriter {
 public:
  void Write(uint32_t v, int bits) {
    for (int i = 0; i < bits; ++i) {
      if (at_ % 8 == 0) bytes_.push_back(0);
      bytes_.back() = static_cast<uint8_t>(bytes_.back() | (((v >> i) & 1u) << (at_ % 8)));
      ++at_;
    }
  }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
};

}  // namespace testsupport
