// Subtitle drawing: text laid out with FreeType in a font found through
// fontconfig (its bold, oblique and bold oblique faces beside it), white or
// coloured with a dark outline, wrapped to the picture's width, centred near
// the bottom of the picture, and blended into a picture of any of the host's
// colour formats.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "norvogmfile3/colour_formats.h"

namespace hostmedia::text {

// Colour-format codes of the frames drawn on: the host's.
using host::kColorBgr24;
using host::kColorBgrx32;
using host::kColorI420;
using host::kColorRgb565;
using host::kColorDecompressedBgr24;

// Where the text goes in a picture (top-down coordinates) and how much of
// each pixel the letters (fill) and their outline cover, 0 to 255, row by
// row over the box. The box may reach past the picture's edges.
struct TextImage {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> fill;
  std::vector<uint8_t> outline;
  // The letters' colour, R, G, B a pixel over the box; empty: all white.
  std::vector<uint8_t> color;
  // For I420: how far each 2x2 block the box reaches is covered (the most
  // of its pixels inside the box), blocks row by row from the one holding
  // (x, y). Filled by PrepareChroma; BlendText works it out when empty.
  std::vector<uint8_t> chroma;
  // Where the box is covered at all, row by row: columns [x0, x1) of the
  // box's row `row` (luma) and of its row of 2x2 blocks (chroma). Uncovered
  // pixels keep their colour, so a blend may pass over what lies outside.
  // Filled by PrepareChroma; without them BlendText goes over whole rows.
  struct Span {
    int32_t row = 0;
    int32_t x0 = 0;
    int32_t x1 = 0;
  };
  std::vector<Span> lumaSpans;
  std::vector<Span> chromaSpans;
  bool spansReady = false;
  bool Empty() const { return width <= 0 || height <= 0; }
};

// Works out the image's chroma cover and its covered spans once, for an
// image blended many times.
void PrepareChroma(TextImage& image);

// A picture to draw on: plane pointers at row 0 as stored, pitches in bytes
// (negative pitches walk upwards). I420 has three planes, the rest one.
struct Picture {
  int32_t colorFormat = 0;
  int width = 0;
  int height = 0;
  bool topDown = true;
  uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  int pitches[3] = {0, 0, 0};
};

// The bytes a row of plane `plane` needs at least; 0 for a format not drawn.
int MinimumRowBytes(int32_t colorFormat, int plane, int width);
int PlaneCount(int32_t colorFormat);
int PlaneRows(int32_t colorFormat, int plane, int height);

// Draws the text image onto the picture; pixels outside its box and outside
// the picture are not touched. false for a format it cannot draw on.
bool BlendText(const TextImage& image, const Picture& picture);
// Whether BlendText would draw the image onto the picture (a colour format
// it draws on, planes and pitches for the width, an image of its size).
bool CanBlend(const TextImage& image, const Picture& picture);

class TextRasteriser {
 public:
  // The font file fontconfig gives for "DejaVu Sans" (or the best match),
  // empty when there is none.
  static std::string DefaultFontFile();

  // fontFile empty: DefaultFontFile().
  explicit TextRasteriser(std::string fontFile = {});
  ~TextRasteriser();
  TextRasteriser(const TextRasteriser&) = delete;
  TextRasteriser& operator=(const TextRasteriser&) = delete;

  // Whether a font was loaded; without one nothing is drawn.
  bool HasFont() const;

  // Lays the text out for a picture of the given size (font size follows
  // the height, smaller when the text would not fit); line breaks ("\n",
  // "\r\n", "\r") are kept and lines too wide are wrapped at spaces (inside
  // a word only when it alone is too wide), so that the box stays off the
  // picture's outermost columns. <b>, <i>, <u> and <font color="#rrggbb">
  // (closing tags, nesting, any case) draw bold, oblique, underlined and
  // coloured letters; other tags and "{\...}" overrides draw nothing. An
  // empty image for empty text, text without visible letters or no font.
  TextImage Render(std::u16string_view text, int pictureWidth, int pictureHeight);

 private:
  // Loaded once a process for each font file and shared by the rasterisers
  // that use it (an overlay is made afresh at every seek); its lock keeps
  // FreeType's faces to one thread at a time.
  struct Font;
  // The faces of one font file: regular, then the family's styled files;
  // null when FreeType cannot load the file.
  static std::shared_ptr<Font> LoadFont(const std::string& fontFile);
  std::shared_ptr<Font> font_;
};

}  // namespace hostmedia::text
