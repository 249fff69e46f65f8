#include "norvogmfile3/bstr.h"

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// Byte length prefix, then the characters, then a 16-bit terminator.
constexpr size_t kPrefix = sizeof(uint32_t);

char* BlockOf(BSTR s) { return reinterpret_cast<char*>(s) - kPrefix; }

}  // namespace

BSTR SysAllocStringLen(const WCHAR* s, uint32_t length) {
  // The byte length must fit the 32-bit prefix.
  if (length > (UINT32_MAX - kPrefix - sizeof(WCHAR)) / sizeof(WCHAR)) return nullptr;
  // For "ab" the count is 4 and the block takes 4 + 4 + 2 = 10 bytes; the terminator is not
  // counted.
  const size_t bytes = static_cast<size_t>(length) * sizeof(WCHAR);
  auto* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(WCHAR)));
  if (block == nullptr) return nullptr;
  const auto byteLength = static_cast<uint32_t>(bytes);
  std::memcpy(block, &byteLength, kPrefix);
  auto* text = reinterpret_cast<WCHAR*>(block + kPrefix);
  if (s != nullptr) {
    std::memcpy(text, s, bytes);
  } else {
    std::memset(text, 0, bytes);
  }
  text[length] = 0;
  return text;
}

BSTR SysAllocString(const WCHAR* s) {
  if (s == nullptr) return nullptr;
  const size_t length = WideLength(s);
  // Without this check the cast would wrap: 4294967297 would become 1.
  if (length > UINT32_MAX) return nullptr;
  return SysAllocStringLen(s, static_cast<uint32_t>(length));
}

uint32_t SysStringByteLen(BSTR s) {
  if (s == nullptr) return 0;
  uint32_t byteLength;
  std::memcpy(&byteLength, BlockOf(s), kPrefix);
  return byteLength;
}

uint32_t SysStringLen(BSTR s) { return SysStringByteLen(s) / static_cast<uint32_t>(sizeof(WCHAR)); }

// malloc returned the address of the prefix, so that address, not s, goes to free.
void SysFreeString(BSTR s) {
  if (s != nullptr) std::free(BlockOf(s));
}

BSTR SysAllocStringFromUtf8(std::string_view utf8) {
  const std::u16string wide = WideFromUtf8(utf8);
  if (wide.size() > UINT32_MAX) return nullptr;
  return SysAllocStringLen(wide.data(), static_cast<uint32_t>(wide.size()));
}

std::string Utf8FromBstr(BSTR s) { return Utf8FromWide(BstrView(s)); }

}  // namespace platform
