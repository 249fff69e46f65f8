// 128-bit globally unique identifiers naming interfaces and classes, and the
// identifiers of the standard interfaces.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Defines the 128-bit identifier that names interfaces, classes and libraries, with constexpr
// comparisons and a builder, so the constants below are formed at compile time. The first three
// groups are integers, while Data4 holds the last two groups as bytes in written order; MakeGuid
// does that split. Equality and ordering read the same fields in the same sequence, so they agree
// on which identifiers are equal. GuidToString and GuidFromString convert to and from the braced
// text form.
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const GUID&;
using REFCLSID = const GUID&;

constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}

constexpr bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

// Field by field, so that identifiers can key ordered containers.
constexpr bool operator<(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
  if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
  if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
  for (int i = 0; i < 8; ++i) {
    // The first differing byte decides. Data4 keeps the written order, so this continues the
    // comparison from left to right through the last two groups; equal identifiers fall through to
    // false, as an ordered container requires.
    if (a.Data4[i] != b.Data4[i]) return a.Data4[i] < b.Data4[i];
  }
  return false;
}

// MakeGuid(0x00020400, 0x0000, 0x0000, 0xC000, 0x000000000046) is
// {00020400-0000-0000-C000-000000000046}: the five groups as written.
constexpr GUID MakeGuid(uint32_t d1, uint16_t d2, uint16_t d3, uint16_t d4, uint64_t d5) {
  // The shifts take the highest byte first, whatever the machine's byte order: d4 0x8E65 gives 8E
  // 65, and d5 0x08002B2BD119 gives 08 00 2B 2B D1 19. Only the low 48 bits of d5 are used; higher
  // bits are dropped silently.
  return GUID{d1, d2, d3,
              {static_cast<uint8_t>(d4 >> 8), static_cast<uint8_t>(d4),
               static_cast<uint8_t>(d5 >> 40), static_cast<uint8_t>(d5 >> 32),
               static_cast<uint8_t>(d5 >> 24), static_cast<uint8_t>(d5 >> 16),
               static_cast<uint8_t>(d5 >> 8), static_cast<uint8_t>(d5)}};
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
std::string GuidToString(const GUID& guid);
// Parses the form GuidToString writes (either case, braces required);
// false leaves *guid untouched.
bool GuidFromString(std::string_view text, GUID* guid);

// CLSIDFromProgID stores this value when nothing matches.
inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// Standard COM values: clients find interfaces by comparing them, so they must not change.
inline constexpr IID IID_IUnknown = MakeGuid(0x00000000, 0x0000, 0x0000, 0xC000, 0x000000000046);
inline constexpr IID IID_IClassFactory = MakeGuid(0x00000001, 0x0000, 0x0000, 0xC000, 0x000000000046);
inline constexpr IID IID_IDispatch = MakeGuid(0x00020400, 0x0000, 0x0000, 0xC000, 0x000000000046);
inline constexpr IID IID_ITypeInfo = MakeGuid(0x00020401, 0x0000, 0x0000, 0xC000, 0x000000000046);
inline constexpr IID IID_IErrorInfo = MakeGuid(0x1CF2B120, 0x547D, 0x101B, 0x8E65, 0x08002B2BD119);
inline constexpr IID IID_ICreateErrorInfo = MakeGuid(0x22F03340, 0x547D, 0x101B, 0x8E65, 0x08002B2BD119);
inline constexpr IID IID_ISupportErrorInfo = MakeGuid(0xDF0B3D60, 0x548F, 0x101B, 0x8E65, 0x08002B2BD119);
inline constexpr IID IID_IProvideClassInfo = MakeGuid(0xB196B283, 0xBAB4, 0x101A, 0xB69C, 0x00AA00341D07);
inline constexpr IID IID_IConnectionPointContainer = MakeGuid(0xB196B284, 0xBAB4, 0x101A, 0xB69C, 0x00AA00341D07);
inline constexpr IID IID_IEnumConnectionPoints = MakeGuid(0xB196B285, 0xBAB4, 0x101A, 0xB69C, 0x00AA00341D07);
inline constexpr IID IID_IConnectionPoint = MakeGuid(0xB196B286, 0xBAB4, 0x101A, 0xB69C, 0x00AA00341D07);
inline constexpr IID IID_IEnumConnections = MakeGuid(0xB196B287, 0xBAB4, 0x101A, 0xB69C, 0x00AA00341D07);
inline constexpr IID IID_IProvideClassInfo2 = MakeGuid(0xA6BC3AC0, 0xDBAA, 0x11CE, 0x9DE3, 0x00AA004BB851);
inline constexpr IID IID_IPropertyNotifySink = MakeGuid(0x9BFBBC02, 0xEFF1, 0x101A, 0x84ED, 0x00AA00341D07);

}  // namespace platform
