#include "hostmedia/text/text_command.h"

namespace hostmedia::text {

namespace {

constexpr std::u16string_view kPrefix = u"<SetText><TextSettings><Text>";
constexpr std::u16string_view kSuffix = u"</Delay></TextSettings></SetText>";
constexpr std::u16string_view kDelayOpen = u"<Delay>";
constexpr std::u16string_view kTimeClose = u"</Time>";
constexpr std::u16string_view kTimeOpen = u"<Time>";
constexpr std::u16string_view kTextClose = u"</Text>";

bool EndsWith(std::u16string_view s, std::u16string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// A decimal int32 with an optional minus sign and nothing else.
std::optional<int32_t> ParseInt32(std::u16string_view s) {
  bool negative = false;
  if (!s.empty() && s.front() == u'-') {
    negative = true;
    s.remove_prefix(1);
  }
  if (s.empty() || s.size() > 10) return std::nullopt;
  int64_t v = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') return std::nullopt;
    v = v * 10 + (c - u'0');
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(v);
}

// Decodes one UTF-8 sequence starting at text[i]; its length, 0 when it is
// not a valid, shortest-form sequence of a scalar value.
size_t DecodeUtf8(std::u16string_view text, size_t i, char32_t* out) {
  const unsigned lead = text[i];
  size_t length = 0;
  char32_t value = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    *out = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const unsigned c = text[i + k];
    if ((c & 0xC0) != 0x80 || c > 0xFF) return 0;
    value = (value << 6) | (c & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *out = value;
  return length;
}

}  // namespace

std::u16string DecodeSubtitleText(std::u16string_view text) {
  std::u16string decoded;
  bool multiByte = false;
  for (size_t i = 0; i < text.size();) {
    if (text[i] > 0xFF) return std::u16string(text);
    char32_t c = 0;
    const size_t length = DecodeUtf8(text, i, &c);
    if (length == 0) return std::u16string(text);
    multiByte = multiByte || length > 1;
    if (c >= 0x10000) {
      decoded.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      decoded.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      decoded.push_back(static_cast<char16_t>(c));
    }
    i += length;
  }
  return multiByte ? decoded : std::u16string(text);
}

std::optional<TextCommand> ParseSetTextCommand(std::u16string_view command) {
  if (command.size() < kPrefix.size() + kSuffix.size()) return std::nullopt;
  if (command.substr(0, kPrefix.size()) != kPrefix || !EndsWith(command, kSuffix)) {
    return std::nullopt;
  }
  // Text, then "</Text><Time>T</Time><Delay>D", between prefix and suffix.
  std::u16string_view rest =
      command.substr(kPrefix.size(), command.size() - kPrefix.size() - kSuffix.size());

  const size_t delayAt = rest.rfind(kDelayOpen);
  if (delayAt == std::u16string_view::npos) return std::nullopt;
  const std::optional<int32_t> delay = ParseInt32(rest.substr(delayAt + kDelayOpen.size()));
  if (!delay) return std::nullopt;
  rest = rest.substr(0, delayAt);

  if (!EndsWith(rest, kTimeClose)) return std::nullopt;
  rest.remove_suffix(kTimeClose.size());
  const size_t timeAt = rest.rfind(kTimeOpen);
  if (timeAt == std::u16string_view::npos) return std::nullopt;
  const std::optional<int32_t> time = ParseInt32(rest.substr(timeAt + kTimeOpen.size()));
  if (!time) return std::nullopt;
  rest = rest.substr(0, timeAt);

  if (!EndsWith(rest, kTextClose)) return std::nullopt;
  rest.remove_suffix(kTextClose.size());

  TextCommand c;
  c.text.assign(rest);
  c.time = *time;
  c.delay = *delay;
  return c;
}

bool IsSetTextName(std::u16string_view name) {
  constexpr std::u16string_view kName = u"SetText";
  if (name.size() != kName.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char16_t c = name[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    char16_t k = kName[i];
    if (k >= u'A' && k <= u'Z') k = static_cast<char16_t>(k - u'A' + u'a');
    if (c != k) return false;
  }
  return true;
}

}  // namespace hostmedia::text
