/*
 * Builds JSON as text: JsonObject appends members in the order they are added, and the free
 * functions turn strings and numbers into values. The typed adders go through Field, which writes
 * its value unescaped, so nested objects and arrays are added as finished text. Done closes a
 * copy, leaving the object open for more members. Repeated keys are not detected.
 */
#include "cli/json_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace cli {

namespace {

// Length of the well-formed UTF-8 sequence starting at s[i], or 0.
size_t Utf8Length(std::string_view s, size_t i) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = at(i);
  size_t n = 0;
  // The narrowed ranges refuse overlong forms (E0, F0), surrogates (ED) and values above U+10FFFF
  // (F4). ED A0 80, which would be U+D800, gives 0.
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // Must come before the continuation bytes are read, or a sequence cut off by the end would be
  // read past it.
  if (i + n > s.size()) return 0;
  if (at(i + 1) < lo || at(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k) {
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  }
  return n;
}

}  // namespace

std::string JsonString(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size(); ++i) {
    const char ch = s[i];
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (const size_t n = c >= 0x80 ? Utf8Length(s, i) : 0; n > 0) {
          out.append(s.substr(i, n));
          i += n - 1;
        } else if (c < 0x20 || c >= 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out.push_back(ch);
        }
    }
  }
  out += "\"";
  return out;
}

std::string JsonReal(double value) {
  if (!std::isfinite(value)) return "null";
  char buf[64];
  // 25 gives 25.0; other values get nine significant digits, so 1234567890.5 gives 1.23456789e+09.
  if (value == std::trunc(value) && std::fabs(value) < 1e15) {
    std::snprintf(buf, sizeof buf, "%.1f", value);
  } else {
    std::snprintf(buf, sizeof buf, "%.9g", value);
  }
  return buf;
}

void JsonObject::Key(std::string_view key) {
  if (!first_) text_ += ", ";
  first_ = false;
  text_ += JsonString(key);
  text_ += ": ";
}

JsonObject& JsonObject::Field(std::string_view key, std::string_view rawJson) {
  Key(key);
  text_ += rawJson;
  return *this;
}

JsonObject& JsonObject::Str(std::string_view key, std::string_view value) {
  return Field(key, JsonString(value));
}

JsonObject& JsonObject::Int(std::string_view key, int64_t value) {
  return Field(key, std::to_string(value));
}

JsonObject& JsonObject::UInt(std::string_view key, uint64_t value) {
  return Field(key, std::to_string(value));
}

JsonObject& JsonObject::Real(std::string_view key, double value) {
  return Field(key, JsonReal(value));
}

JsonObject& JsonObject::Bool(std::string_view key, bool value) {
  return Field(key, value ? "true" : "false");
}

}  // namespace cli

namespace cli {

std::string JsonFloat(float value) {
  if (!std::isfinite(value)) return "null";
  const double d = static_cast<double>(value);
  if (d == std::trunc(d) && std::fabs(d) < 1e15) return JsonReal(d);
  char buf[64];
  // Nine digits are enough for any finite float, so the last try matches if no shorter one did.
  // 30000/1001 fails with six digits (29.97) and stops at seven, 29.97003.
  for (int precision = 6; precision <= 9; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, d);
    if (std::strtof(buf, nullptr) == value) break;
  }
  return buf;
}

}  // namespace cli
