// A small JSON writer for ogmread's machine-readable output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cli {

// Quotes and escapes a string for JSON; well-formed UTF-8 is kept as it is,
// control bytes and bytes that are not part of well-formed UTF-8 are written
// as \u00XX escapes of their byte value.
std::string JsonString(std::string_view s);

class JsonObject {
 public:
  JsonObject& Field(std::string_view key, std::string_view rawJson);
  JsonObject& Str(std::string_view key, std::string_view value);
  JsonObject& Int(std::string_view key, int64_t value);
  JsonObject& UInt(std::string_view key, uint64_t value);
  JsonObject& Real(std::string_view key, double value);
  JsonObject& Bool(std::string_view key, bool value);
  std::string Done() const { return text_ + "}"; }

 private:
  void Key(std::string_view key);
  std::string text_ = "{";
  bool first_ = true;
};

// A number as JSON: integral values keep one decimal ("25.0").
std::string JsonReal(double value);

}  // namespace cli

namespace cli {
// A 32-bit float as the shortest decimal that reads back as the same float.
std::string JsonFloat(float value);
}  // namespace cli
