// BSTR: length-prefixed, zero-terminated strings of 16-bit characters. The
// 32-bit byte length sits just before the first character, so a BSTR may
// hold embedded NULs. A null BSTR is a valid empty string.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "wide_string.h"

namespace platform {

using BSTR = WCHAR*;

// A copy of the zero-terminated s; null for a null s or without memory.
BSTR SysAllocString(const WCHAR* s);
// length characters copied from s (zero-filled when s is null), plus the
// terminator; null without memory.
BSTR SysAllocStringLen(const WCHAR* s, uint32_t length);
// Characters and bytes, terminator excluded; 0 for null.
uint32_t SysStringLen(BSTR s);
uint32_t SysStringByteLen(BSTR s);
// Accepts null.
void SysFreeString(BSTR s);

// Conversions to and from UTF-8, for the parts written against std::string.
BSTR SysAllocStringFromUtf8(std::string_view utf8);
std::string Utf8FromBstr(BSTR s);
// The characters of s (embedded NULs included); empty for null.
inline std::u16string_view BstrView(BSTR s) { return {s == nullptr ? u"" : s, SysStringLen(s)}; }

// Owns one BSTR and frees it at the end of its scope.
class BStr {
 public:
  BStr() noexcept = default;
  explicit BStr(const WCHAR* s) : s_(SysAllocString(s)) {}
  explicit BStr(std::u16string_view s) : s_(SysAllocStringLen(s.data(), static_cast<uint32_t>(s.size()))) {}
  BStr(const BStr&) = delete;
  BStr& operator=(const BStr&) = delete;
  BStr(BStr&& other) noexcept : s_(other.Detach()) {}
  BStr& operator=(BStr&& other) noexcept {
    if (this != &other) Attach(other.Detach());
    return *this;
  }
  ~BStr() { SysFreeString(s_); }

  BSTR Get() const noexcept { return s_; }
  uint32_t Length() const noexcept { return SysStringLen(s_); }
  std::u16string_view View() const noexcept { return BstrView(s_); }
  std::string Utf8() const { return Utf8FromBstr(s_); }

  // For out parameters: frees what is held and returns the empty slot.
  BSTR* Put() noexcept {
    Reset();
    return &s_;
  }
  void Reset() noexcept { Attach(nullptr); }
  void Attach(BSTR s) noexcept {
    SysFreeString(s_);
    s_ = s;
  }
  BSTR Detach() noexcept {
    BSTR s = s_;
    s_ = nullptr;
    return s;
  }

 private:
  BSTR s_ = nullptr;
};

}  // namespace platform
