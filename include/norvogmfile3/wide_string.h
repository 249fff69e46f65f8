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

// Length of a zero-terminated wide string.
size_t WideLength(const WCHAR* s);

}  // namespace platform
