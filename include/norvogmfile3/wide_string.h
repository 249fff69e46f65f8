// Wide (UTF-16) strings as the platform passes them, and conversion to the
// UTF-8 the Linux system calls take.
#pragma once

#include <string>
#include <string_view>

namespace platform {

using WCHAR = char16_t;

// UTF-16 to UTF-8. Unpaired surrogates become U+FFFD.
std::string Utf8FromWide(std::u16string_view wide);
// UTF-8 to UTF-16. Malformed sequences become U+FFFD.
std::u16string WideFromUtf8(std::string_view utf8);

// File names. A name on this system is bytes, UTF-8 by custom but not by
// rule (a Latin-1 "caf\xE9.ogm" is a name too). In a wide string a name is
// UTF-16 where its bytes are valid UTF-8, and each byte that is not part of
// a valid UTF-8 sequence is the lone low surrogate U+DC00 + the byte
// (U+DC80 to U+DCFF), so that every name goes into a BSTR and back
// unchanged. WideFromFileName makes such a string of a name;
// FileNameFromWide gives the name back, and false for a wide string that
// names no file: one holding a NUL, or a surrogate that is neither paired
// nor one of U+DC80 to U+DCFF.
std::u16string WideFromFileName(std::string_view name);
bool FileNameFromWide(std::u16string_view wide, std::string* name);

// Length of a zero-terminated wide string.
size_t WideLength(const WCHAR* s);

}  // namespace platform
