// Fields of the headers and records the reader takes apart and builds:
// little-endian (OGM stream headers, WAVEFORMATEX records) and big-endian
// (Theora headers) integers at byte offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace container {

// Reads fields out of a block of known size. A field that does not lie
// wholly inside the block reads as 0 and marks the reader: `Whole()` then
// says false, so a caller can check once after reading a whole header.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(data == nullptr ? 0 : size) {}

  size_t Size() const { return size_; }
  bool Whole() const { return whole_; }
  // Whether n bytes from `at` lie inside the block.
  bool Holds(size_t at, size_t n) const { return at <= size_ && n <= size_ - at; }
  // The n bytes at `at`, or nullptr (and the mark) where they do not fit.
  const uint8_t* Bytes(size_t at, size_t n) {
    if (!Holds(at, n)) {
      whole_ = false;
      return nullptr;
    }
    return data_ + at;
  }

  uint8_t U8(size_t at) { return static_cast<uint8_t>(Little(at, 1)); }
  uint16_t Le16(size_t at) { return static_cast<uint16_t>(Little(at, 2)); }
  uint32_t Le32(size_t at) { return static_cast<uint32_t>(Little(at, 4)); }
  uint64_t Le64(size_t at) { return Little(at, 8); }
  uint16_t Be16(size_t at) { return static_cast<uint16_t>(Big(at, 2)); }
  uint32_t Be24(size_t at) { return static_cast<uint32_t>(Big(at, 3)); }
  uint32_t Be32(size_t at) { return static_cast<uint32_t>(Big(at, 4)); }

 private:
  uint64_t Little(size_t at, size_t n) {
    const uint8_t* p = Bytes(at, n);
    if (p == nullptr) return 0;
    uint64_t v = 0;
    for (size_t i = n; i-- > 0;) v = v << 8 | p[i];
    return v;
  }
  uint64_t Big(size_t at, size_t n) {
    const uint8_t* p = Bytes(at, n);
    if (p == nullptr) return 0;
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
  }

  const uint8_t* data_;
  size_t size_;
  bool whole_ = true;
};

// Appends little-endian fields to a block being built.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}

  void Le16(uint32_t v) {
    out_.push_back(static_cast<uint8_t>(v));
    out_.push_back(static_cast<uint8_t>(v >> 8));
  }
  void Le32(uint32_t v) {
    Le16(v & 0xFFFF);
    Le16(v >> 16);
  }
  void Bytes(const uint8_t* p, size_t n) { out_.insert(out_.end(), p, p + n); }
  void Zeros(size_t n) { out_.insert(out_.end(), n, uint8_t{0}); }

 private:
  std::vector<uint8_t>& out_;
};

}  // namespace container
