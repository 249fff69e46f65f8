#include "hostmedia/text_command.h"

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
  // Refuses "" and a lone "-". Ten digits are enough for an int32 and keep v far below the int64
  // limit; "9999999999" passes here and fails the range check below.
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

}  // namespace

std::optional<TextCommand> ParseSetTextCommand(std::u16string_view command) {
  // Prefix and suffix may not overlap, and the subtraction for the middle part cannot wrap below
  // zero.
  if (command.size() < kPrefix.size() + kSuffix.size()) return std::nullopt;
  if (command.substr(0, kPrefix.size()) != kPrefix || !EndsWith(command, kSuffix)) {
    return std::nullopt;
  }
  // Text, then "</Text><Time>T</Time><Delay>D", between prefix and suffix.
  std::u16string_view rest =
      command.substr(kPrefix.size(), command.size() - kPrefix.size() - kSuffix.size());

  // The last "<Delay>" is the command's own; an earlier one belongs to the text.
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
