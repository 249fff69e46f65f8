#include "hostmedia/text_render.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace hostmedia::text {

namespace {

// Sides up to 32768 keep row sizes and coordinates well inside an int: four bytes a pixel make
// 131072 bytes. Layout uses multiples of it to bound the pen and the mask size.
constexpr int kMaxPictureSide = 1 << 15;

// Neutral colours of the letters and their outline.
constexpr uint8_t kWhiteRgb = 255;
constexpr uint8_t kDarkRgb = 16;
constexpr uint8_t kWhiteLuma = 235;
constexpr uint8_t kDarkLuma = 16;
constexpr uint8_t kNeutralChroma = 128;

// The two deleters release fontconfig's objects on the early returns too; unique_ptr does not call
// them for null.
struct FcConfigFree {
  void operator()(FcConfig* c) const noexcept { FcConfigDestroy(c); }
};
struct FcPatternFree {
  void operator()(FcPattern* p) const noexcept { FcPatternDestroy(p); }
};

// Takes the file fontconfig matches to the name, which may belong to another family when that one
// is not installed. An empty string means no font was found.
std::string FindFontFile() {
  std::unique_ptr<FcConfig, FcConfigFree> config(FcInitLoadConfigAndFonts());
  if (config) {
    std::unique_ptr<FcPattern, FcPatternFree> pattern(
        FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans")));
    if (pattern && FcConfigSubstitute(config.get(), pattern.get(), FcMatchPattern) != FcFalse) {
      FcDefaultSubstitute(pattern.get());
      FcResult result = FcResultNoMatch;
      std::unique_ptr<FcPattern, FcPatternFree> match(
          FcFontMatch(config.get(), pattern.get(), &result));
      FcChar8* file = nullptr;
      if (match && result == FcResultMatch &&
          FcPatternGetString(match.get(), FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
        // The string belongs to `match`, so it is copied into the result before the pattern is
        // destroyed.
        return reinterpret_cast<const char*>(file);
      }
    }
  }
  // The usual place of the font when fontconfig is not set up.
  const char* known = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (access(known, R_OK) == 0) return known;
  return {};
}

// One laid-out glyph: its coverage and where its top-left pixel goes.
struct PlacedGlyph {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> coverage;
};

std::vector<std::u32string> SplitLines(std::u16string_view text) {
  std::vector<std::u32string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c == u'\r') {
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      lines.emplace_back();
      continue;
    }
    if (c == u'\n') {
      lines.emplace_back();
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c == u'\t') c = u' ';
    if (c < 0x20 || c == 0x7F) continue;
    lines.back().push_back(c);
  }
  return lines;
}

// Copies a rendered bitmap as 8-bit coverage.
bool CopyBitmap(const FT_Bitmap& bitmap, PlacedGlyph* glyph) {
  const int w = static_cast<int>(bitmap.width);
  const int h = static_cast<int>(bitmap.rows);
  // A space has no pixels and ends here. The caller then keeps its advance but places no glyph.
  if (w <= 0 || h <= 0 || bitmap.buffer == nullptr) return false;
  glyph->width = w;
  glyph->height = h;
  glyph->coverage.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  const int pitch = bitmap.pitch;
  for (int row = 0; row < h; ++row) {
    // With a negative pitch the rows lie bottom up in memory: for h = 10 and a pitch of -8, row 0
    // is read 72 bytes after the buffer's start.
    const unsigned char* src =
        pitch >= 0 ? bitmap.buffer + static_cast<ptrdiff_t>(row) * pitch
                   : bitmap.buffer + static_cast<ptrdiff_t>(h - 1 - row) * (-pitch);
    uint8_t* dst = &glyph->coverage[static_cast<size_t>(row) * static_cast<size_t>(w)];
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      // Stretches the grey levels to 0..255. With 256 levels values stay as they are; with 17
      // levels, 8 becomes 8 * 255 / 16 = 127.
      const int levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
      for (int x = 0; x < w; ++x) dst[x] = static_cast<uint8_t>(src[x] * 255 / levels);
    } else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
      // One bit a pixel, the leftmost in the highest bit: pixel 10 is bit 0x20 of byte 1.
      for (int x = 0; x < w; ++x) dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) != 0 ? 255 : 0;
    } else {
      return false;
    }
  }
  return true;
}

// Max filter over a square of the given radius, rows then columns.
std::vector<uint8_t> Dilate(const std::vector<uint8_t>& in, int w, int h, int radius) {
  // The maximum over a square is the maximum down the columns of the maxima along the rows. For
  // radius 2 a pixel away from the border costs 5 + 5 comparisons instead of 25. Windows are cut
  // off at the mask's borders.
  std::vector<uint8_t> rows(in.size(), 0);
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = &in[static_cast<size_t>(y) * static_cast<size_t>(w)];
    uint8_t* dst = &rows[static_cast<size_t>(y) * static_cast<size_t>(w)];
    for (int x = 0; x < w; ++x) {
      uint8_t m = 0;
      const int from = std::max(0, x - radius);
      const int to = std::min(w - 1, x + radius);
      for (int k = from; k <= to; ++k) m = std::max(m, src[k]);
      dst[x] = m;
    }
  }
  std::vector<uint8_t> out(in.size(), 0);
  for (int y = 0; y < h; ++y) {
    const int from = std::max(0, y - radius);
    const int to = std::min(h - 1, y + radius);
    uint8_t* dst = &out[static_cast<size_t>(y) * static_cast<size_t>(w)];
    // Goes through whole rows, so the inner loop reads and writes neighbouring bytes instead of
    // jumping a row for each comparison.
    for (int k = from; k <= to; ++k) {
      const uint8_t* src = &rows[static_cast<size_t>(k) * static_cast<size_t>(w)];
      for (int x = 0; x < w; ++x) dst[x] = std::max(dst[x], src[x]);
    }
  }
  return out;
}

// (under * (255 - alpha) + over * alpha + 127) / 255, in 16 bits so that
// a row of pixels goes through vector registers.
inline uint8_t Mix(uint8_t under, uint8_t over, uint8_t alpha) {
  // The sum is at most 255 * 255 + 128 = 65153, which fits 16 bits. Adding the high byte before
  // the second shift divides by 255 with rounding: 65153 + 254 = 65407, and 65407 >> 8 is 255. An
  // alpha of 0 gives `under` back exactly, on which the blending across span gaps relies.
  const uint16_t t = static_cast<uint16_t>(under * (255 - alpha) + over * alpha + 128);
  return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

// The colour after the outline and then the letters are laid over it.
// Uncovered pixels (both 0) keep their colour.
inline uint8_t Paint(uint8_t under, uint8_t outline, uint8_t fill, uint8_t dark, uint8_t white) {
  // The outline mask covers the letters as well, so the dark colour has to go on first or it would
  // bury them. With both masks at 255 the pixel ends in the letters' colour.
  return Mix(Mix(under, dark, outline), white, fill);
}

// floor(v / 2)
inline int FloorHalf(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

// Picture row 0 is the top one. In a bottom-up picture it is the plane's last stored row: an I420
// picture 5 rows high has 3 chroma rows, so chroma row 0 is stored row 2. The offset is signed
// because a pitch may be negative.
uint8_t* RowPointer(const Picture& p, int plane, int pictureRow) {
  const int rows = PlaneRows(p.colorFormat, plane, p.height);
  const int stored = p.topDown ? pictureRow : rows - 1 - pictureRow;
  return p.planes[plane] + static_cast<ptrdiff_t>(stored) * p.pitches[plane];
}

}  // namespace

int PlaneCount(int32_t colorFormat) {
  switch (colorFormat) {
    case kColorI420: return 3;
    case kColorRgb565:
    case kColorBgr24:
    case kColorBgrx32:
    case kColorBgr24Decompressed: return 1;
    default: return 0;
  }
}

// Chroma rounds up, so an odd last row still has its samples: a height of 5 gives 3 rows.
int PlaneRows(int32_t colorFormat, int plane, int height) {
  if (colorFormat == kColorI420 && plane > 0) return (height + 1) / 2;
  return height;
}

int MinimumRowBytes(int32_t colorFormat, int plane, int width) {
  switch (colorFormat) {
    case kColorI420: return plane == 0 ? width : (width + 1) / 2;
    case kColorRgb565: return width * 2;
    case kColorBgr24:
    case kColorBgr24Decompressed: return width * 3;
    case kColorBgrx32: return width * 4;
    default: return 0;
  }
}

namespace {

// The 2x2 blocks an image's box reaches: columns [x0, x0 + width), rows
// [y0, y0 + height) in chroma samples.
struct BlockRange {
  int x0, y0, width, height;
};

// Rounds downwards, not towards zero, because an image may start left of or above the picture.
// Pixels -3 to 0 (x = -3, width 4) lie in blocks -2, -1 and 0: FloorHalf(-3) is -2 and the width
// is 0 + 1 + 2 = 3. The width counts up to the block of the last pixel, hence the -1 and +1.
BlockRange ChromaBlocks(const TextImage& image) {
  const int x0 = FloorHalf(image.x), y0 = FloorHalf(image.y);
  return {x0, y0, FloorHalf(image.x + image.width - 1) + 1 - x0, FloorHalf(image.y + image.height - 1) + 1 - y0};
}

// A block's cover is the largest outline or fill value among its pixels inside the box, so a thin
// stroke through one pixel of four still greys the shared chroma sample. Both masks must hold
// width * height bytes.
std::vector<uint8_t> ChromaCover(const TextImage& image) {
  const BlockRange blocks = ChromaBlocks(image);
  std::vector<uint8_t> cover(static_cast<size_t>(blocks.width) * static_cast<size_t>(blocks.height), 0);
  const size_t stride = static_cast<size_t>(image.width);
  // The box's first column and row are the second of their block when x or
  // y is odd.
  const int dx = image.x - 2 * blocks.x0, dy = image.y - 2 * blocks.y0;
  for (int r = 0; r < image.height; ++r) {
    const uint8_t* o = image.outline.data() + static_cast<size_t>(r) * stride;
    const uint8_t* f = image.fill.data() + static_cast<size_t>(r) * stride;
    uint8_t* c = cover.data() + static_cast<size_t>((r + dy) / 2) * static_cast<size_t>(blocks.width);
    for (int k = 0; k < image.width; ++k) {
      // For x = 5 the first block is 2 and dx is 1: column 0 (pixel 5) falls in block 2, column 1
      // (pixel 6) in block 3.
      uint8_t& a = c[(k + dx) / 2];
      a = std::max({a, o[k], f[k]});
    }
  }
  return cover;
}

// One row of luma under the letters and their outline, and one row of
// chroma going to neutral by the cover; rows and masks never overlap.
void PaintRow(uint8_t* __restrict row, const uint8_t* __restrict outline, const uint8_t* __restrict fill,
              int count) {
  for (int i = 0; i < count; ++i) row[i] = Paint(row[i], outline[i], fill[i], kDarkLuma, kWhiteLuma);
}

void NeutralRow(uint8_t* __restrict row, const uint8_t* __restrict cover, int count) {
  // Neutral is the same value for Cb and Cr, so one cover row serves both planes.
  for (int i = 0; i < count; ++i) row[i] = Mix(row[i], kNeutralChroma, cover[i]);
}

// I420, the decoders' format: straight along the mask rows. The letters go
// into the luma; the chroma of a 2x2 block goes to neutral as far as any
// of its pixels inside the text box is covered (both colours are grey).
void BlendI420(const TextImage& image, const Picture& picture, int x0, int y0, int x1, int y1) {
  const size_t stride = static_cast<size_t>(image.width);
  for (int y = y0; y < y1; ++y) {
    uint8_t* row = RowPointer(picture, 0, y);
    const size_t at = static_cast<size_t>(y - image.y) * stride;
    PaintRow(row + x0, image.outline.data() + at + (x0 - image.x), image.fill.data() + at + (x0 - image.x), x1 - x0);
  }

  const int cw = (picture.width + 1) / 2;
  const int ch = (picture.height + 1) / 2;
  const int cx0 = x0 / 2, cy0 = y0 / 2;
  const int cx1 = std::min(cw, (x1 + 1) / 2), cy1 = std::min(ch, (y1 + 1) / 2);
  if (cx0 >= cx1) return;
  // A block may reach one pixel past the picture's edge but not past the box.
  std::vector<uint8_t> worked;
  if (image.chroma.empty()) worked = ChromaCover(image);
  const std::vector<uint8_t>& cover = image.chroma.empty() ? worked : image.chroma;
  const BlockRange blocks = ChromaBlocks(image);
  for (int cy = cy0; cy < cy1; ++cy) {
    const uint8_t* a = cover.data() + static_cast<size_t>(cy - blocks.y0) * static_cast<size_t>(blocks.width) - blocks.x0;
    NeutralRow(RowPointer(picture, 1, cy) + cx0, a + cx0, cx1 - cx0);
    NeutralRow(RowPointer(picture, 2, cy) + cx0, a + cx0, cx1 - cx0);
  }
}

}  // namespace

void PrepareChroma(TextImage& image) {
  image.chroma.clear();
  if (image.Empty()) return;
  const size_t area = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  if (image.fill.size() < area || image.outline.size() < area) return;
  image.chroma = ChromaCover(image);
}

bool CanBlend(const TextImage& image, const Picture& picture) {
  const int planes = PlaneCount(picture.colorFormat);
  if (planes == 0) return false;
  if (picture.width <= 0 || picture.height <= 0 || picture.width > kMaxPictureSide ||
      picture.height > kMaxPictureSide) {
    return false;
  }
  for (int i = 0; i < planes; ++i) {
    if (picture.planes[i] == nullptr ||
        std::abs(picture.pitches[i]) < MinimumRowBytes(picture.colorFormat, i, picture.width)) {
      return false;
    }
  }
  if (image.Empty()) return true;
  const size_t area = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  if (image.fill.size() < area || image.outline.size() < area) return false;
  if (image.chroma.empty()) return true;
  const BlockRange blocks = ChromaBlocks(image);
  return image.chroma.size() >= static_cast<size_t>(blocks.width) * static_cast<size_t>(blocks.height);
}

bool BlendText(const TextImage& image, const Picture& picture) {
  if (!CanBlend(image, picture)) return false;
  if (image.Empty()) return true;

  const int x0 = std::max(0, image.x);
  const int y0 = std::max(0, image.y);
  const int x1 = std::min(picture.width, image.x + image.width);
  const int y1 = std::min(picture.height, image.y + image.height);
  if (picture.colorFormat == kColorI420) {
    BlendI420(image, picture, x0, y0, x1, y1);
    return true;
  }
  auto at = [&](const std::vector<uint8_t>& mask, int x, int y) -> uint8_t {
    if (x < image.x || y < image.y || x >= image.x + image.width || y >= image.y + image.height) {
      return 0;
    }
    return mask[static_cast<size_t>(y - image.y) * static_cast<size_t>(image.width) +
                static_cast<size_t>(x - image.x)];
  };

  for (int y = y0; y < y1; ++y) {
    uint8_t* row = RowPointer(picture, 0, y);
    for (int x = x0; x < x1; ++x) {
      const uint8_t o = at(image.outline, x, y);
      const uint8_t f = at(image.fill, x, y);
      if (o == 0 && f == 0) continue;
      switch (picture.colorFormat) {
        case kColorRgb565: {
          uint8_t* px = row + 2 * x;
          const unsigned v = static_cast<unsigned>(px[0] | (px[1] << 8));
          const unsigned r5 = (v >> 11) & 31, g6 = (v >> 5) & 63, b5 = v & 31;
          const uint8_t r = Paint(static_cast<uint8_t>((r5 << 3) | (r5 >> 2)), o, f, kDarkRgb, kWhiteRgb);
          const uint8_t g = Paint(static_cast<uint8_t>((g6 << 2) | (g6 >> 4)), o, f, kDarkRgb, kWhiteRgb);
          const uint8_t b = Paint(static_cast<uint8_t>((b5 << 3) | (b5 >> 2)), o, f, kDarkRgb, kWhiteRgb);
          const unsigned packed = ((r >> 3u) << 11) | ((g >> 2u) << 5) | (b >> 3u);
          px[0] = static_cast<uint8_t>(packed);
          px[1] = static_cast<uint8_t>(packed >> 8);
          break;
        }
        case kColorBgr24:
        case kColorBgr24Decompressed:
        case kColorBgrx32: {
          const int step = picture.colorFormat == kColorBgrx32 ? 4 : 3;
          uint8_t* px = row + step * x;
          for (int c = 0; c < 3; ++c) px[c] = Paint(px[c], o, f, kDarkRgb, kWhiteRgb);
          break;
        }
        default: break;
      }
    }
  }

  return true;
}

struct TextRasteriser::Font {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Font() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

std::string TextRasteriser::DefaultFontFile() {
  // An empty result is remembered too; a font installed later is not noticed by the running
  // process.
  static std::once_flag once;
  static std::string file;
  std::call_once(once, [] { file = FindFontFile(); });
  return file;
}

TextRasteriser::TextRasteriser(std::string fontFile) {
  if (fontFile.empty()) fontFile = DefaultFontFile();
  if (fontFile.empty()) return;
  auto font = std::make_unique<Font>();
  if (FT_Init_FreeType(&font->library) != 0) {
    font->library = nullptr;
    return;
  }
  if (FT_New_Face(font->library, fontFile.c_str(), 0, &font->face) != 0) {
    font->face = nullptr;
    return;
  }
  FT_Select_Charmap(font->face, FT_ENCODING_UNICODE);
  font_ = std::move(font);
}

TextRasteriser::~TextRasteriser() = default;

bool TextRasteriser::HasFont() const { return font_ != nullptr; }

TextImage TextRasteriser::Render(std::u16string_view text, int pictureWidth, int pictureHeight) {
  TextImage image;
  if (!font_ || text.empty() || pictureWidth <= 0 || pictureHeight <= 0 ||
      pictureWidth > kMaxPictureSide || pictureHeight > kMaxPictureSide) {
    return image;
  }
  FT_Face face = font_->face;
  const int pixels = std::clamp(pictureHeight / 15, 10, 160);
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) != 0) return image;
  const int radius = std::max(1, pixels / 12);
  const int lineHeight = std::max(pixels, static_cast<int>((face->size->metrics.height + 63) >> 6));
  const bool kerning = FT_HAS_KERNING(face);

  std::vector<PlacedGlyph> glyphs;
  const std::vector<std::u32string> lines = SplitLines(text);
  for (size_t line = 0; line < lines.size(); ++line) {
    const size_t first = glyphs.size();
    FT_Pos pen = 0;
    FT_UInt previous = 0;
    int minX = INT_MAX, maxX = INT_MIN;
    for (char32_t c : lines[line]) {
      const FT_UInt index = FT_Get_Char_Index(face, c);
      if (kerning && previous != 0 && index != 0) {
        FT_Vector delta;
        if (FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &delta) == 0) pen += delta.x;
      }
      previous = index;
      if (FT_Load_Glyph(face, index, FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot slot = face->glyph;
      PlacedGlyph g;
      if (CopyBitmap(slot->bitmap, &g)) {
        g.x = static_cast<int>(pen >> 6) + slot->bitmap_left;
        g.y = static_cast<int>(line) * lineHeight - slot->bitmap_top;
        minX = std::min(minX, g.x);
        maxX = std::max(maxX, g.x + g.width);
        glyphs.push_back(std::move(g));
      }
      pen += slot->advance.x;
      // Text far wider than any picture is cut off.
      if ((pen >> 6) > 4 * kMaxPictureSide) break;
    }
    // Each line is centred on x = 0.
    if (glyphs.size() > first) {
      const int shift = -(minX + maxX) / 2;
      for (size_t i = first; i < glyphs.size(); ++i) glyphs[i].x += shift;
    }
  }
  if (glyphs.empty()) return image;

  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
  for (const PlacedGlyph& g : glyphs) {
    left = std::min(left, g.x);
    top = std::min(top, g.y);
    right = std::max(right, g.x + g.width);
    bottom = std::max(bottom, g.y + g.height);
  }
  const int width = right - left + 2 * radius;
  const int height = bottom - top + 2 * radius;
  if (width <= 0 || height <= 0 || width > 8 * kMaxPictureSide || height > 8 * kMaxPictureSide) {
    return image;
  }
  image.width = width;
  image.height = height;
  image.fill.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  for (const PlacedGlyph& g : glyphs) {
    const int ox = g.x - left + radius;
    const int oy = g.y - top + radius;
    for (int y = 0; y < g.height; ++y) {
      uint8_t* dst = &image.fill[static_cast<size_t>(oy + y) * static_cast<size_t>(width) +
                                 static_cast<size_t>(ox)];
      const uint8_t* src = &g.coverage[static_cast<size_t>(y) * static_cast<size_t>(g.width)];
      for (int x = 0; x < g.width; ++x) dst[x] = std::max(dst[x], src[x]);
    }
  }
  image.outline = Dilate(image.fill, width, height, radius);
  // Centred, its bottom a twentieth of the height above the picture's.
  image.x = pictureWidth / 2 + (left - radius);
  image.y = pictureHeight - pictureHeight / 20 - height;
  PrepareChroma(image);
  return image;
}

}  // namespace hostmedia::text
