// Writing RGB pictures as PNG files, and the tiny bitmap font the contact
// sheet labels its pictures with.
#pragma once

#include <cstdint>
#include <string>

#include "cli/frame_picture.h"

namespace cli {

// Writes an RGB24 image to path. The picture goes to a temporary file next
// to it that is renamed into place once complete, so an interrupted run
// never leaves a partial PNG behind. False with a message on failure.
bool WritePng(const std::string& path, const Image& rgb, std::string* message);

// Width in pixels of text drawn at the given scale (5x7 glyphs, one column
// of space between them).
int32_t TextWidth(const std::string& text, int32_t scale);
inline constexpr int32_t kGlyphHeight = 7;

// Draws the digits, ':' and '.' of text in white on a black box at (x, y)
// of an RGB24 image; other characters are drawn as blanks. Clipped to the
// image.
void DrawLabel(Image* rgb, int32_t x, int32_t y, const std::string& text, int32_t scale);

}  // namespace cli
