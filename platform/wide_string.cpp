#include "norvogmfile3/wide_string.h"

namespace platform {

namespace {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    // U+1F600 leaves 0xF600 here, whose high and low ten bits give the pair D83D DE00.
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

}  // namespace

std::string Utf8FromWide(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t c = wide[i];
    // A high surrogate followed by a low one is consumed as a pair; any other surrogate is
    // replaced on its own.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

std::u16string WideFromUtf8(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    char32_t c = 0xFFFD;
    size_t need = 0;
    char32_t min = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      need = 1;
      min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      need = 2;
      min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      need = 3;
      min = 0x10000;
    }
    ++i;
    if (need > 0) {
      size_t k = 0;
      for (; k < need && i < utf8.size(); ++k, ++i) {
        unsigned char t = static_cast<unsigned char>(utf8[i]);
        // The byte that breaks a sequence is not consumed, so E2 41 gives U+FFFD and then the
        // letter A.
        if ((t & 0xC0) != 0x80) break;
        c = (c << 6) | (t & 0x3F);
      }
      // min rejects overlong forms: C0 80 would decode to 0, below the 0x80 that two bytes must
      // reach.
      if (k != need || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    } else if (b >= 0x80) {
      c = 0xFFFD;
    }
    AppendUtf16(out, c);
  }
  return out;
}

namespace {

// The code point of the valid UTF-8 sequence at s[i], with its length in
// *n; false when the bytes there are none.
bool DecodeUtf8(std::string_view s, size_t i, char32_t* c, size_t* n) {
  const unsigned char b = static_cast<unsigned char>(s[i]);
  size_t need = 0;
  char32_t v = 0;
  char32_t min = 0;
  if (b < 0x80) {
    *c = b;
    *n = 1;
    return true;
  }
  if ((b & 0xE0) == 0xC0) {
    v = b & 0x1F, need = 1, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    v = b & 0x0F, need = 2, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    v = b & 0x07, need = 3, min = 0x10000;
  } else {
    return false;
  }
  if (i + need >= s.size()) return false;
  for (size_t k = 1; k <= need; ++k) {
    const unsigned char t = static_cast<unsigned char>(s[i + k]);
    if ((t & 0xC0) != 0x80) return false;
    v = (v << 6) | (t & 0x3F);
  }
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
  *c = v;
  *n = need + 1;
  return true;
}

}  // namespace

std::u16string WideFromFileName(std::string_view name) {
  std::u16string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    char32_t c = 0;
    size_t n = 0;
    if (DecodeUtf8(name, i, &c, &n)) {
      AppendUtf16(out, c);
      i += n;
    } else {
      out.push_back(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(name[i])));
      ++i;
    }
  }
  return out;
}

bool FileNameFromWide(std::u16string_view wide, std::string* name) {
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t c = wide[i];
    if (c == 0) return false;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xDC80 && c <= 0xDCFF) {
      out.push_back(static_cast<char>(c - 0xDC00));  // an escaped byte
      continue;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return false;
    }
    AppendUtf8(out, c);
  }
  *name = std::move(out);
  return true;
}

size_t WideLength(const WCHAR* s) {
  size_t n = 0;
  // A null pointer counts as an empty string.
  if (s == nullptr) return 0;
  while (s[n] != 0) ++n;
  return n;
}

}  // namespace platform
