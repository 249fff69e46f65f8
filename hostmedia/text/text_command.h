// The "SetText" command the text overlay receives:
// "<SetText><TextSettings><Text>TEXT</Text><Time>T</Time><Delay>D</Delay>"
// "</TextSettings></SetText>", TEXT inserted without any escaping.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hostmedia::text {

struct TextCommand {
  std::u16string text;
  int32_t time = 0;   // ms, the frame's start
  int32_t delay = 0;  // ms until the next subtitle starts
};

// Whether a parameter name is "SetText" (ASCII letters in any case).
bool IsSetTextName(std::u16string_view name);

// Reads the command from its fixed tail backwards, so that text looking like
// markup (even "</Text>") stays text. Nothing for a malformed command.
std::optional<TextCommand> ParseSetTextCommand(std::u16string_view command);

// The characters a subtitle stands for. Its characters arrive one a byte
// (each below 256): when those bytes are valid UTF-8 holding at least one
// multi-byte sequence they are read as UTF-8 (characters beyond the BMP as
// surrogate pairs), any other text is taken as it is (Latin-1).
std::u16string DecodeSubtitleText(std::u16string_view text);

}  // namespace hostmedia::text
