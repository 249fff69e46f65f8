// MD5 (RFC 1321), for the per-frame hashes of `ogmread video --md5`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace cli {

class Md5 {
 public:
  Md5();
  void Update(const uint8_t* data, size_t size);
  // The digest of everything given; the object is spent afterwards.
  std::array<uint8_t, 16> Finish();
  // The same as 32 lower-case hex digits.
  std::string FinishHex();

 private:
  void Block(const uint8_t* block);

  uint32_t state_[4];
  uint64_t bytes_ = 0;
  uint8_t pending_[64] = {};
  size_t pendingSize_ = 0;
};

}  // namespace cli
