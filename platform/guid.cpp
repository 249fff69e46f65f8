#include "norvogmfile3/guid.h"

#include <cstdio>

namespace platform {

std::string GuidToString(const GUID& guid) {
  // 38 characters (32 digits, 4 hyphens, 2 braces) and the terminating null.
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(guid.Data1), static_cast<unsigned>(guid.Data2),
                static_cast<unsigned>(guid.Data3), guid.Data4[0], guid.Data4[1], guid.Data4[2],
                guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
  return text;
}

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `digits` hex digits at `pos`, advancing it.
bool ReadHex(std::string_view text, size_t& pos, int digits, uint64_t& value) {
  value = 0;
  for (int i = 0; i < digits; ++i, ++pos) {
    int v = pos < text.size() ? HexValue(text[pos]) : -1;
    if (v < 0) return false;
    // Each digit shifts the earlier ones up by four bits: "1F" gives 1, then 16 + 15 = 31. The
    // longest group, 12 digits, needs 48 bits and fits.
    value = (value << 4) | static_cast<uint64_t>(v);
  }
  return true;
}

bool Expect(std::string_view text, size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

}  // namespace

bool GuidFromString(std::string_view text, GUID* guid) {
  // With the length fixed at 38, a match up to the closing brace leaves no room for trailing text.
  if (guid == nullptr || text.size() != 38) return false;
  size_t pos = 0;
  uint64_t d1, d2, d3, d4, d5;
  // The checks run left to right and stop at the first mismatch, before *guid is written, so a
  // failed parse leaves it unchanged.
  if (!Expect(text, pos, '{') || !ReadHex(text, pos, 8, d1) || !Expect(text, pos, '-') ||
      !ReadHex(text, pos, 4, d2) || !Expect(text, pos, '-') || !ReadHex(text, pos, 4, d3) ||
      !Expect(text, pos, '-') || !ReadHex(text, pos, 4, d4) || !Expect(text, pos, '-') ||
      !ReadHex(text, pos, 12, d5) || !Expect(text, pos, '}')) {
    return false;
  }
  *guid = MakeGuid(static_cast<uint32_t>(d1), static_cast<uint16_t>(d2), static_cast<uint16_t>(d3),
                   static_cast<uint16_t>(d4), d5);
  return true;
}

}  // namespace platform
