// The text overlay's SetText command parser, on any UTF-16 text (the
// fuzzer's bytes taken two at a time, little-endian). A command it accepts
// must come back the same when written out again as the component writes it
// and parsed a second time.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hostmedia/text/text_command.h"

namespace {

std::u16string Decimal(int32_t v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string command;
  command.reserve(size / 2);
  for (size_t i = 0; i + 1 < size; i += 2) {
    command.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  const auto parsed = hostmedia::text::ParseSetTextCommand(command);
  if (!parsed) return 0;
  const std::u16string again = u"<SetText><TextSettings><Text>" + parsed->text + u"</Text><Time>" +
                               Decimal(parsed->time) + u"</Time><Delay>" + Decimal(parsed->delay) +
                               u"</Delay></TextSettings></SetText>";
  const auto reparsed = hostmedia::text::ParseSetTextCommand(again);
  if (!reparsed || reparsed->text != parsed->text || reparsed->time != parsed->time ||
      reparsed->delay != parsed->delay) {
    std::fprintf(stderr, "fuzz_text_command: an accepted command does not read back the same\n");
    std::abort();
  }
  return 0;
}
