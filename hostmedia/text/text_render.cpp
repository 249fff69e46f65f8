#include "hostmedia/text/text_render.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <unistd.h>

namespace hostmedia::text {

namespace {

constexpr int kMaxPictureSide = 1 << 15;

// Neutral colours of the letters and their outline.
constexpr uint8_t kWhiteRgb = 255;
constexpr uint8_t kDarkRgb = 16;
constexpr uint8_t kWhiteLuma = 235;
constexpr uint8_t kDarkLuma = 16;
constexpr uint8_t kNeutralChroma = 128;
constexpr uint32_t kWhite = 0xFFFFFF;

struct FcConfigFree {
  void operator()(FcConfig* c) const noexcept { FcConfigDestroy(c); }
};
struct FcPatternFree {
  void operator()(FcPattern* p) const noexcept { FcPatternDestroy(p); }
};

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
  uint32_t color = kWhite;
};

// Copies a rendered bitmap as 8-bit coverage.
bool CopyBitmap(const FT_Bitmap& bitmap, PlacedGlyph* glyph) {
  const int w = static_cast<int>(bitmap.width);
  const int h = static_cast<int>(bitmap.rows);
  if (w <= 0 || h <= 0 || bitmap.buffer == nullptr) return false;
  glyph->width = w;
  glyph->height = h;
  glyph->coverage.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  const int pitch = bitmap.pitch;
  for (int row = 0; row < h; ++row) {
    const unsigned char* src =
        pitch >= 0 ? bitmap.buffer + static_cast<ptrdiff_t>(row) * pitch
                   : bitmap.buffer + static_cast<ptrdiff_t>(h - 1 - row) * (-pitch);
    uint8_t* dst = &glyph->coverage[static_cast<size_t>(row) * static_cast<size_t>(w)];
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      const int levels = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
      for (int x = 0; x < w; ++x) dst[x] = static_cast<uint8_t>(src[x] * 255 / levels);
    } else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
      for (int x = 0; x < w; ++x) dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) != 0 ? 255 : 0;
    } else {
      return false;
    }
  }
  return true;
}

// Max filter over a square of the given radius, rows then columns.
std::vector<uint8_t> Dilate(const std::vector<uint8_t>& in, int w, int h, int radius) {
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
  const uint16_t t = static_cast<uint16_t>(under * (255 - alpha) + over * alpha + 128);
  return static_cast<uint8_t>((t + (t >> 8)) >> 8);
}

// The colour after the outline and then the letters are laid over it.
// Uncovered pixels (both 0) keep their colour.
inline uint8_t Paint(uint8_t under, uint8_t outline, uint8_t fill, uint8_t dark, uint8_t white) {
  return Mix(Mix(under, dark, outline), white, fill);
}

// floor(v / 2)
inline int FloorHalf(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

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
    case kColorDecompressedBgr24: return 1;
    default: return 0;
  }
}

int PlaneRows(int32_t colorFormat, int plane, int height) {
  if (colorFormat == kColorI420 && plane > 0) return (height + 1) / 2;
  return height;
}

int MinimumRowBytes(int32_t colorFormat, int plane, int width) {
  switch (colorFormat) {
    case kColorI420: return plane == 0 ? width : (width + 1) / 2;
    case kColorRgb565: return width * 2;
    case kColorBgr24:
    case kColorDecompressedBgr24: return width * 3;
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

BlockRange ChromaBlocks(const TextImage& image) {
  const int x0 = FloorHalf(image.x), y0 = FloorHalf(image.y);
  return {x0, y0, FloorHalf(image.x + image.width - 1) + 1 - x0, FloorHalf(image.y + image.height - 1) + 1 - y0};
}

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
      uint8_t& a = c[(k + dx) / 2];
      a = std::max({a, o[k], f[k]});
    }
  }
  return cover;
}

// Gaps shorter than this between covered columns are blended over: the
// blend runs many pixels at once, and an uncovered pixel stays as it is.
constexpr int kSpanGap = 16;

// The spans of row `row` (`count` columns) where covered(k) holds.
template <class Covered>
void AddSpans(int row, int count, Covered covered, std::vector<TextImage::Span>* out) {
  int k = 0;
  while (k < count) {
    while (k < count && !covered(k)) ++k;
    if (k == count) break;
    const int start = k;
    int end = k + 1;  // one past the last covered column
    for (int gap = 0; k < count && gap < kSpanGap; ++k) {
      if (covered(k)) {
        end = k + 1;
        gap = 0;
      } else {
        ++gap;
      }
    }
    out->push_back({row, start, end});
    k = end;
  }
}

// One row of luma under the letters and their outline, and one row of
// chroma going to neutral by the cover; rows and masks never overlap.
void PaintRow(uint8_t* __restrict row, const uint8_t* __restrict outline, const uint8_t* __restrict fill,
              int count) {
  for (int i = 0; i < count; ++i) row[i] = Paint(row[i], outline[i], fill[i], kDarkLuma, kWhiteLuma);
}

void NeutralRow(uint8_t* __restrict row, const uint8_t* __restrict cover, int count) {
  for (int i = 0; i < count; ++i) row[i] = Mix(row[i], kNeutralChroma, cover[i]);
}

// I420, the decoders' format: along the mask rows' covered spans. The letters go
// into the luma; the chroma of a 2x2 block goes to neutral as far as any
// of its pixels inside the text box is covered (both colours are grey).
void BlendI420(const TextImage& image, const Picture& picture, int x0, int y0, int x1, int y1) {
  // An image not prepared is blended over whole rows, its chroma cover
  // worked out here.
  std::vector<uint8_t> worked;
  std::vector<TextImage::Span> wholeLuma;
  std::vector<TextImage::Span> wholeChroma;
  const BlockRange blocks = ChromaBlocks(image);
  if (!image.spansReady) {
    if (image.chroma.empty()) worked = ChromaCover(image);
    for (int r = 0; r < image.height; ++r) wholeLuma.push_back({r, 0, image.width});
    for (int r = 0; r < blocks.height; ++r) wholeChroma.push_back({r, 0, blocks.width});
  }
  const std::vector<uint8_t>& cover = image.chroma.empty() ? worked : image.chroma;
  const std::vector<TextImage::Span>& lumaSpans = image.spansReady ? image.lumaSpans : wholeLuma;
  const std::vector<TextImage::Span>& chromaSpans = image.spansReady ? image.chromaSpans : wholeChroma;

  const size_t stride = static_cast<size_t>(image.width);
  for (const TextImage::Span& s : lumaSpans) {
    const int y = image.y + s.row;
    if (y < y0 || y >= y1) continue;
    const int from = std::max(x0, image.x + s.x0), to = std::min(x1, image.x + s.x1);
    if (from >= to) continue;
    const size_t at = static_cast<size_t>(s.row) * stride + static_cast<size_t>(from - image.x);
    PaintRow(RowPointer(picture, 0, y) + from, image.outline.data() + at, image.fill.data() + at, to - from);
  }
  // A block may reach one pixel past the picture's edge but not past the box.
  const int cw = (picture.width + 1) / 2;
  const int ch = (picture.height + 1) / 2;
  const int cx0 = x0 / 2, cy0 = y0 / 2;
  const int cx1 = std::min(cw, (x1 + 1) / 2), cy1 = std::min(ch, (y1 + 1) / 2);
  for (const TextImage::Span& s : chromaSpans) {
    const int cy = blocks.y0 + s.row;
    if (cy < cy0 || cy >= cy1) continue;
    const int from = std::max(cx0, blocks.x0 + s.x0), to = std::min(cx1, blocks.x0 + s.x1);
    if (from >= to) continue;
    const uint8_t* a = cover.data() + static_cast<size_t>(s.row) * static_cast<size_t>(blocks.width) +
                       static_cast<size_t>(from - blocks.x0);
    NeutralRow(RowPointer(picture, 1, cy) + from, a, to - from);
    NeutralRow(RowPointer(picture, 2, cy) + from, a, to - from);
  }
}

// BT.601 studio-range Y, Cb, Cr of an 8-bit R, G, B.
void ToYuv(const uint8_t* rgb, uint8_t* y, uint8_t* cb, uint8_t* cr) {
  const int r = rgb[0], g = rgb[1], b = rgb[2];
  *y = static_cast<uint8_t>(16 + (65481 * r + 128553 * g + 24966 * b + 127500) / 255000);
  *cb = static_cast<uint8_t>(std::clamp((-37797 * r - 74203 * g + 112000 * b + 255000 * 128 + 127500) / 255000, 16, 240));
  *cr = static_cast<uint8_t>(std::clamp((112000 * r - 93786 * g - 18214 * b + 255000 * 128 + 127500) / 255000, 16, 240));
}

// I420 with coloured letters: the luma as for white letters with each
// pixel's own letter luma; a chroma sample goes, by its block's cover, to
// the letters' chroma where they cover it and to neutral under the outline.
void BlendI420Color(const TextImage& image, const Picture& picture, int x0, int y0, int x1, int y1) {
  const size_t stride = static_cast<size_t>(image.width);
  for (int y = y0; y < y1; ++y) {
    uint8_t* row = RowPointer(picture, 0, y);
    const size_t at = static_cast<size_t>(y - image.y) * stride;
    for (int x = x0; x < x1; ++x) {
      const size_t k = at + static_cast<size_t>(x - image.x);
      uint8_t ly = 0, cb = 0, cr = 0;
      ToYuv(&image.color[k * 3], &ly, &cb, &cr);
      row[x] = Paint(row[x], image.outline[k], image.fill[k], kDarkLuma, ly);
    }
  }
  const int cw = (picture.width + 1) / 2;
  const int ch = (picture.height + 1) / 2;
  const int cx1 = std::min(cw, (x1 + 1) / 2), cy1 = std::min(ch, (y1 + 1) / 2);
  for (int cy = y0 / 2; cy < cy1; ++cy) {
    uint8_t* u = RowPointer(picture, 1, cy);
    uint8_t* v = RowPointer(picture, 2, cy);
    for (int cx = x0 / 2; cx < cx1; ++cx) {
      int cover = 0;
      int64_t weight = 0, sumCb = 0, sumCr = 0;
      for (int py = 2 * cy; py < 2 * cy + 2; ++py) {
        for (int px = 2 * cx; px < 2 * cx + 2; ++px) {
          if (px < image.x || py < image.y || px >= image.x + image.width || py >= image.y + image.height) continue;
          const size_t k = static_cast<size_t>(py - image.y) * stride + static_cast<size_t>(px - image.x);
          const int f = image.fill[k], o = std::max<int>(image.outline[k], f);
          cover = std::max(cover, o);
          uint8_t ly = 0, cb = 0, cr = 0;
          ToYuv(&image.color[k * 3], &ly, &cb, &cr);
          weight += o;
          sumCb += f * cb + (o - f) * kNeutralChroma;
          sumCr += f * cr + (o - f) * kNeutralChroma;
        }
      }
      if (cover == 0 || weight == 0) continue;
      const auto a = static_cast<uint8_t>(cover);
      u[cx] = Mix(u[cx], static_cast<uint8_t>((sumCb + weight / 2) / weight), a);
      v[cx] = Mix(v[cx], static_cast<uint8_t>((sumCr + weight / 2) / weight), a);
    }
  }
}

}  // namespace

void PrepareChroma(TextImage& image) {
  image.chroma.clear();
  image.lumaSpans.clear();
  image.chromaSpans.clear();
  image.spansReady = false;
  if (image.Empty()) return;
  const size_t area = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  if (image.fill.size() < area || image.outline.size() < area) return;
  image.chroma = ChromaCover(image);
  const size_t stride = static_cast<size_t>(image.width);
  for (int r = 0; r < image.height; ++r) {
    const size_t at = static_cast<size_t>(r) * stride;
    AddSpans(r, image.width, [&](int k) { return (image.outline[at + static_cast<size_t>(k)] | image.fill[at + static_cast<size_t>(k)]) != 0; },
             &image.lumaSpans);
  }
  const BlockRange blocks = ChromaBlocks(image);
  const size_t blockStride = static_cast<size_t>(blocks.width);
  for (int r = 0; r < blocks.height; ++r) {
    const size_t at = static_cast<size_t>(r) * blockStride;
    AddSpans(r, blocks.width, [&](int k) { return image.chroma[at + static_cast<size_t>(k)] != 0; }, &image.chromaSpans);
  }
  image.spansReady = true;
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
  if (!image.color.empty() && image.color.size() < area * 3) return false;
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
    if (image.color.empty()) {
      BlendI420(image, picture, x0, y0, x1, y1);
    } else {
      BlendI420Color(image, picture, x0, y0, x1, y1);
    }
    return true;
  }
  // The letters' colour at a pixel of the box, R, G, B.
  auto letters = [&](int x, int y) -> const uint8_t* {
    static constexpr uint8_t kWhiteLetters[3] = {kWhiteRgb, kWhiteRgb, kWhiteRgb};
    if (image.color.empty()) return kWhiteLetters;
    return &image.color[(static_cast<size_t>(y - image.y) * static_cast<size_t>(image.width) +
                         static_cast<size_t>(x - image.x)) * 3];
  };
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
          const uint8_t* l = letters(x, y);
          const uint8_t r = Paint(static_cast<uint8_t>((r5 << 3) | (r5 >> 2)), o, f, kDarkRgb, l[0]);
          const uint8_t g = Paint(static_cast<uint8_t>((g6 << 2) | (g6 >> 4)), o, f, kDarkRgb, l[1]);
          const uint8_t b = Paint(static_cast<uint8_t>((b5 << 3) | (b5 >> 2)), o, f, kDarkRgb, l[2]);
          const unsigned packed = ((r >> 3u) << 11) | ((g >> 2u) << 5) | (b >> 3u);
          px[0] = static_cast<uint8_t>(packed);
          px[1] = static_cast<uint8_t>(packed >> 8);
          break;
        }
        case kColorBgr24:
        case kColorDecompressedBgr24:
        case kColorBgrx32: {
          const int step = picture.colorFormat == kColorBgrx32 ? 4 : 3;
          uint8_t* px = row + step * x;
          const uint8_t* l = letters(x, y);
          for (int c = 0; c < 3; ++c) px[c] = Paint(px[c], o, f, kDarkRgb, l[2 - c]);
          break;
        }
        default: break;
      }
    }
  }

  return true;
}

namespace {

// How a run of characters is drawn.
struct Style {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  uint32_t color = kWhite;  // 0xRRGGBB
  int Face() const { return (bold ? 1 : 0) + (italic ? 2 : 0); }
};

struct StyledChar {
  char32_t c = 0;
  Style style;
};

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool IsLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  c = Lower(c);
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

// The colour of a font tag's attributes ('color="#rrggbb"', quotes and '#'
// optional), when it has one.
bool ParseColor(std::u16string_view attributes, uint32_t* color) {
  std::u16string lower;
  for (char16_t c : attributes) lower.push_back(Lower(c));
  size_t at = lower.find(u"color");
  if (at == std::u16string::npos) return false;
  at += 5;
  while (at < lower.size() && lower[at] == u' ') ++at;
  if (at >= lower.size() || lower[at] != u'=') return false;
  ++at;
  while (at < lower.size() && (lower[at] == u' ' || lower[at] == u'"' || lower[at] == u'\'')) ++at;
  if (at < lower.size() && lower[at] == u'#') ++at;
  if (at + 6 > lower.size()) return false;
  uint32_t v = 0;
  for (size_t k = 0; k < 6; ++k) {
    const int d = HexDigit(lower[at + k]);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  if (at + 6 < lower.size() && HexDigit(lower[at + 6]) >= 0) return false;
  *color = v;
  return true;
}

// The text as lines of styled characters. <i>, <b>, <u> and <font color>
// (and their closing tags, nested, any case) set the style; any other tag
// ("<" name ... ">", the name starting with a letter) and any "{\...}"
// override are dropped; everything else is drawn. Line breaks ("\n",
// "\r\n", "\r") end lines.
std::vector<std::vector<StyledChar>> ParseMarkup(std::u16string_view text) {
  std::vector<std::vector<StyledChar>> lines(1);
  int bold = 0, italic = 0, underline = 0;
  std::vector<uint32_t> colors;
  auto current = [&] {
    Style s;
    s.bold = bold > 0;
    s.italic = italic > 0;
    s.underline = underline > 0;
    s.color = colors.empty() ? kWhite : colors.back();
    return s;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c == u'<') {
      const size_t end = text.find_first_of(u"<>\r\n", i + 1);
      if (end != std::u16string_view::npos && text[end] == u'>') {
        const bool closing = i + 1 < end && text[i + 1] == u'/';
        const size_t nameAt = i + 1 + (closing ? 1 : 0);
        if (nameAt < end && IsLetter(text[nameAt])) {
          size_t nameEnd = nameAt;
          while (nameEnd < end && text[nameEnd] != u' ' && text[nameEnd] != u'\t' && text[nameEnd] != u'/') ++nameEnd;
          std::u16string name;
          for (size_t k = nameAt; k < nameEnd; ++k) name.push_back(Lower(text[k]));
          const int step = closing ? -1 : 1;
          if (name == u"b") {
            bold = std::max(0, bold + step);
          } else if (name == u"i") {
            italic = std::max(0, italic + step);
          } else if (name == u"u") {
            underline = std::max(0, underline + step);
          } else if (name == u"font") {
            if (closing) {
              if (!colors.empty()) colors.pop_back();
            } else {
              uint32_t color = colors.empty() ? kWhite : colors.back();
              ParseColor(text.substr(nameEnd, end - nameEnd), &color);
              colors.push_back(color);
            }
          }
          i = end;
          continue;
        }
      }
    } else if (c == u'{' && i + 1 < text.size() && text[i + 1] == u'\\') {
      const size_t end = text.find(u'}', i + 2);
      if (end != std::u16string_view::npos) {
        i = end;
        continue;
      }
    }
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
    lines.back().push_back({c, current()});
  }
  return lines;
}

// The file fontconfig gives for the family in the given style, when the
// match really has it (else the style is made from the regular face).
std::string FindStyledFontFile(const char* family, bool bold, bool italic) {
  std::unique_ptr<FcConfig, FcConfigFree> config(FcInitLoadConfigAndFonts());
  if (!config) return {};
  std::unique_ptr<FcPattern, FcPatternFree> pattern(FcPatternCreate());
  if (!pattern) return {};
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN);
  if (FcConfigSubstitute(config.get(), pattern.get(), FcMatchPattern) == FcFalse) return {};
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  std::unique_ptr<FcPattern, FcPatternFree> match(FcFontMatch(config.get(), pattern.get(), &result));
  if (!match || result != FcResultMatch) return {};
  FcChar8* file = nullptr;
  FcChar8* matchedFamily = nullptr;
  int weight = 0, slant = 0;
  if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || file == nullptr ||
      FcPatternGetString(match.get(), FC_FAMILY, 0, &matchedFamily) != FcResultMatch ||
      FcPatternGetInteger(match.get(), FC_WEIGHT, 0, &weight) != FcResultMatch ||
      FcPatternGetInteger(match.get(), FC_SLANT, 0, &slant) != FcResultMatch) {
    return {};
  }
  if (std::string(reinterpret_cast<const char*>(matchedFamily)) != family) return {};
  if ((weight >= FC_WEIGHT_BOLD) != bold || (slant != FC_SLANT_ROMAN) != italic) return {};
  return reinterpret_cast<const char*>(file);
}

// The same, asked of fontconfig once per process: loading its
// configuration takes tens of milliseconds, and an overlay is made afresh
// at every seek.
std::string StyledFontFile(const char* family, bool bold, bool italic) {
  static std::mutex mutex;
  static std::map<std::string, std::string> found;
  const std::string key = std::string(family) + (bold ? "/b" : "/-") + (italic ? "i" : "-");
  std::lock_guard<std::mutex> lock(mutex);
  auto it = found.find(key);
  if (it == found.end()) it = found.emplace(key, FindStyledFontFile(family, bold, italic)).first;
  return it->second;
}

}  // namespace

struct TextRasteriser::Font {
  std::mutex mutex;  // held while the faces are used
  FT_Library library = nullptr;
  // Regular, bold, oblique, bold oblique; a style without a face of its own
  // is made from the regular one.
  FT_Face faces[4] = {nullptr, nullptr, nullptr, nullptr};
  ~Font() {
    for (FT_Face face : faces) {
      if (face != nullptr) FT_Done_Face(face);
    }
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

std::string TextRasteriser::DefaultFontFile() {
  static std::once_flag once;
  static std::string file;
  std::call_once(once, [] { file = FindFontFile(); });
  return file;
}

TextRasteriser::TextRasteriser(std::string fontFile) {
  if (fontFile.empty()) fontFile = DefaultFontFile();
  if (fontFile.empty()) return;
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<Font>> loaded;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = loaded.find(fontFile);
  if (it == loaded.end()) it = loaded.emplace(fontFile, LoadFont(fontFile)).first;
  font_ = it->second;
}

std::shared_ptr<TextRasteriser::Font> TextRasteriser::LoadFont(const std::string& fontFile) {
  auto font = std::make_shared<Font>();
  if (FT_Init_FreeType(&font->library) != 0) {
    font->library = nullptr;
    return nullptr;
  }
  if (FT_New_Face(font->library, fontFile.c_str(), 0, &font->faces[0]) != 0) {
    font->faces[0] = nullptr;
    return nullptr;
  }
  FT_Select_Charmap(font->faces[0], FT_ENCODING_UNICODE);
  if (font->faces[0]->family_name != nullptr) {
    for (int k = 1; k < 4; ++k) {
      const std::string file = StyledFontFile(font->faces[0]->family_name, (k & 1) != 0, (k & 2) != 0);
      if (file.empty() || file == fontFile) continue;
      if (FT_New_Face(font->library, file.c_str(), 0, &font->faces[k]) != 0) {
        font->faces[k] = nullptr;
        continue;
      }
      FT_Select_Charmap(font->faces[k], FT_ENCODING_UNICODE);
    }
  }
  return font;
}

TextRasteriser::~TextRasteriser() = default;

bool TextRasteriser::HasFont() const { return font_ != nullptr; }

namespace {

// One character shaped in its style: its glyph relative to the pen on the
// baseline, and how far it moves the pen (26.6).
struct ShapedChar {
  char32_t c = 0;
  Style style;
  bool hasGlyph = false;
  PlacedGlyph glyph;
  FT_Pos advance = 0;
  FT_Pos kern = 0;  // towards the character before, in the same face
};

bool IsSpace(char32_t c) { return c == u' ' || c == 0xA0 || c == 0x3000; }

// The four styles' faces at one pixel size, and what the lines drawn with
// them measure. A style without a face of its own uses the regular one,
// bolded or slanted as each glyph is made (own false).
struct SizedFaces {
  FT_Face faces[4] = {nullptr, nullptr, nullptr, nullptr};
  bool own[4] = {false, false, false, false};
  int radius = 0;  // of the outline
  int lineHeight = 0;
  int underlineAt = 0;  // below the baseline
  int underlineThickness = 0;
};

// False when a face cannot be set to that size.
bool SizeFaces(FT_Face const (&loaded)[4], int pixels, SizedFaces* sized) {
  for (int k = 0; k < 4; ++k) {
    sized->own[k] = loaded[k] != nullptr;
    sized->faces[k] = loaded[k] != nullptr ? loaded[k] : loaded[0];
    if (FT_Set_Pixel_Sizes(sized->faces[k], 0, static_cast<FT_UInt>(pixels)) != 0) return false;
  }
  FT_Face regular = sized->faces[0];
  sized->radius = std::max(1, pixels / 12);
  sized->lineHeight = std::max(pixels, static_cast<int>((regular->size->metrics.height + 63) >> 6));
  sized->underlineAt =
      std::max(1, static_cast<int>(-FT_MulFix(regular->underline_position, regular->size->metrics.y_scale) >> 6));
  sized->underlineThickness =
      std::max(1, static_cast<int>((FT_MulFix(regular->underline_thickness, regular->size->metrics.y_scale) + 32) >> 6));
  return true;
}

// Shaping: each character's glyph in its style. A character whose glyph
// cannot be loaded or rendered is left out.
std::vector<std::vector<ShapedChar>> Shape(const std::vector<std::vector<StyledChar>>& hardLines,
                                           const SizedFaces& sized) {
  std::vector<std::vector<ShapedChar>> shaped(hardLines.size());
  for (size_t l = 0; l < hardLines.size(); ++l) {
    FT_UInt previous = 0;
    int previousFace = -1;
    for (const StyledChar& sc : hardLines[l]) {
      ShapedChar ch;
      ch.c = sc.c;
      ch.style = sc.style;
      const int k = sc.style.Face();
      FT_Face face = sized.faces[k];
      const FT_UInt index = FT_Get_Char_Index(face, sc.c);
      if (FT_HAS_KERNING(face) && previous != 0 && index != 0 && previousFace == k) {
        FT_Vector delta;
        if (FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &delta) == 0) ch.kern = delta.x;
      }
      previous = index;
      previousFace = k;
      if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) continue;
      FT_GlyphSlot slot = face->glyph;
      if (!sized.own[k] && sc.style.bold) FT_GlyphSlot_Embolden(slot);
      if (!sized.own[k] && sc.style.italic) FT_GlyphSlot_Oblique(slot);
      if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) continue;
      ch.advance = slot->advance.x;
      if (CopyBitmap(slot->bitmap, &ch.glyph)) {
        ch.hasGlyph = true;
        ch.glyph.x = slot->bitmap_left;
        ch.glyph.y = -slot->bitmap_top;
        ch.glyph.color = sc.style.color;
      }
      shaped[l].push_back(std::move(ch));
    }
  }
  return shaped;
}

// A visual line: the characters begin to end of one hard line.
struct Range {
  size_t line, begin, end;
};

// Wrapping: greedy, at spaces, inside a word only when it alone is wider
// than a line (maxWidth pixels). An empty hard line is an empty range.
std::vector<Range> Wrap(const std::vector<std::vector<ShapedChar>>& shaped, int maxWidth) {
  std::vector<Range> visual;
  for (size_t l = 0; l < shaped.size(); ++l) {
    const std::vector<ShapedChar>& chars = shaped[l];
    const size_t n = chars.size();
    size_t b = 0;
    bool any = false;
    while (b < n) {
      while (b < n && IsSpace(chars[b].c)) ++b;
      if (b >= n) break;
      FT_Pos pen = 0;
      size_t i = b;
      size_t lastSpace = std::string::npos;
      for (; i < n; ++i) {
        if (i > b) pen += chars[i].kern;
        if (IsSpace(chars[i].c)) {
          lastSpace = i;
        } else {
          const int right = static_cast<int>(pen >> 6) + (chars[i].hasGlyph ? chars[i].glyph.x + chars[i].glyph.width : 0);
          if (right > maxWidth && i > b) break;
        }
        pen += chars[i].advance;
        if ((pen >> 6) > 4 * kMaxPictureSide) break;
      }
      if (i >= n) {
        visual.push_back({l, b, n});
        b = n;
      } else if (lastSpace != std::string::npos && lastSpace > b) {
        visual.push_back({l, b, lastSpace});
        b = lastSpace + 1;
      } else {
        visual.push_back({l, b, i});
        b = i;
      }
      any = true;
    }
    if (!any) visual.push_back({l, 0, 0});
  }
  return visual;
}

// Placing: each visual line centred on x = 0, its baseline a line below
// the one before; underlines as bars under their characters. Trailing
// spaces take no room.
std::vector<PlacedGlyph> Place(const std::vector<std::vector<ShapedChar>>& shaped, const std::vector<Range>& visual,
                               const SizedFaces& sized) {
  std::vector<PlacedGlyph> glyphs;
  for (size_t v = 0; v < visual.size(); ++v) {
    const Range& r = visual[v];
    size_t end = r.end;
    while (end > r.begin && IsSpace(shaped[r.line][end - 1].c)) --end;
    const size_t first = glyphs.size();
    const int baseline = static_cast<int>(v) * sized.lineHeight;
    FT_Pos pen = 0;
    int minX = INT_MAX, maxX = INT_MIN;
    for (size_t i = r.begin; i < end; ++i) {
      const ShapedChar& ch = shaped[r.line][i];
      if (i > r.begin) pen += ch.kern;
      const int penX = static_cast<int>(pen >> 6);
      if (ch.hasGlyph) {
        PlacedGlyph g = ch.glyph;
        g.x += penX;
        g.y += baseline;
        minX = std::min(minX, g.x);
        maxX = std::max(maxX, g.x + g.width);
        glyphs.push_back(std::move(g));
      }
      const int nextX = static_cast<int>((pen + ch.advance) >> 6);
      if (ch.style.underline && nextX > penX) {
        PlacedGlyph bar;
        bar.x = penX;
        bar.y = baseline + sized.underlineAt;
        bar.width = nextX - penX;
        bar.height = sized.underlineThickness;
        bar.color = ch.style.color;
        bar.coverage.assign(static_cast<size_t>(bar.width) * static_cast<size_t>(bar.height), 255);
        minX = std::min(minX, bar.x);
        maxX = std::max(maxX, bar.x + bar.width);
        glyphs.push_back(std::move(bar));
      }
      pen += ch.advance;
    }
    if (glyphs.size() > first) {
      const int shift = -(minX + maxX) / 2;
      for (size_t i = first; i < glyphs.size(); ++i) glyphs[i].x += shift;
    }
  }
  return glyphs;
}

// Compositing: the placed glyphs drawn into one image with room for the
// outline (radius) around them, and the outline itself; colours only when
// a glyph is not white. *left is the glyphs' left edge, which the image's
// x is worked out from. An empty image when there is nothing to draw or it
// would be too large.
TextImage Composite(const std::vector<PlacedGlyph>& glyphs, int radius, int* left) {
  TextImage image;
  if (glyphs.empty()) return image;
  int top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
  *left = INT_MAX;
  bool colored = false;
  for (const PlacedGlyph& g : glyphs) {
    *left = std::min(*left, g.x);
    top = std::min(top, g.y);
    right = std::max(right, g.x + g.width);
    bottom = std::max(bottom, g.y + g.height);
    colored = colored || g.color != kWhite;
  }
  const int width = right - *left + 2 * radius;
  const int height = bottom - top + 2 * radius;
  if (width <= 0 || height <= 0 || width > 8 * kMaxPictureSide || height > 8 * kMaxPictureSide) {
    return image;
  }
  image.width = width;
  image.height = height;
  const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
  image.fill.assign(area, 0);
  if (colored) image.color.assign(area * 3, 255);
  for (const PlacedGlyph& g : glyphs) {
    const int ox = g.x - *left + radius;
    const int oy = g.y - top + radius;
    for (int y = 0; y < g.height; ++y) {
      const size_t at = static_cast<size_t>(oy + y) * static_cast<size_t>(width) + static_cast<size_t>(ox);
      uint8_t* dst = &image.fill[at];
      const uint8_t* src = &g.coverage[static_cast<size_t>(y) * static_cast<size_t>(g.width)];
      for (int x = 0; x < g.width; ++x) {
        if (src[x] == 0 || src[x] < dst[x]) continue;
        dst[x] = src[x];
        if (colored) {
          uint8_t* c = &image.color[(at + static_cast<size_t>(x)) * 3];
          c[0] = static_cast<uint8_t>(g.color >> 16);
          c[1] = static_cast<uint8_t>(g.color >> 8);
          c[2] = static_cast<uint8_t>(g.color);
        }
      }
    }
  }
  image.outline = Dilate(image.fill, width, height, radius);
  return image;
}

// Positioning: centred, its bottom a twentieth of the height above the
// picture's, and kept inside the picture. False when it does not fit.
bool Position(TextImage& image, int left, int radius, int pictureWidth, int pictureHeight, int margin) {
  const int width = image.width;
  const int height = image.height;
  image.x = pictureWidth / 2 + (left - radius);
  image.y = pictureHeight - pictureHeight / 20 - height;
  const bool fits = !(width > pictureWidth - 2 || height > pictureHeight);
  if (image.x + width > pictureWidth - 1) image.x = pictureWidth - 1 - width;
  if (image.x < 1) image.x = std::min(1, pictureWidth - width);
  if (image.y < 0) image.y = std::max(0, std::min(margin, pictureHeight - height));
  return fits;
}

// The text laid out at one size. *fits false when the image is larger
// than the picture allows, so that a smaller size is tried.
TextImage LayOut(const std::vector<std::vector<StyledChar>>& hardLines, FT_Face const (&loaded)[4], int pixels,
                 int pictureWidth, int pictureHeight, int margin, bool* fits) {
  *fits = true;
  SizedFaces sized;
  if (!SizeFaces(loaded, pixels, &sized)) return TextImage{};
  // The widest a line's letters may be for them and their outline to stay
  // clear of the picture's edges.
  const int maxWidth = std::max(1, pictureWidth - 2 * margin - 2 * sized.radius);
  const std::vector<std::vector<ShapedChar>> shaped = Shape(hardLines, sized);
  const std::vector<PlacedGlyph> glyphs = Place(shaped, Wrap(shaped, maxWidth), sized);
  int left = 0;
  TextImage image = Composite(glyphs, sized.radius, &left);
  if (image.fill.empty()) return image;
  *fits = Position(image, left, sized.radius, pictureWidth, pictureHeight, margin);
  PrepareChroma(image);
  return image;
}

}  // namespace

TextImage TextRasteriser::Render(std::u16string_view text, int pictureWidth, int pictureHeight) {
  TextImage best;
  if (!font_ || text.empty() || pictureWidth <= 0 || pictureHeight <= 0 ||
      pictureWidth > kMaxPictureSide || pictureHeight > kMaxPictureSide) {
    return best;
  }
  std::lock_guard<std::mutex> fontLock(font_->mutex);
  const std::vector<std::vector<StyledChar>> hardLines = ParseMarkup(text);
  const int margin = std::max(2, pictureWidth / 40);
  // The size follows the height; smaller when the text would not fit.
  for (int pixels = std::clamp(pictureHeight * 2 / 25, 10, 160);; pixels = pixels * 5 / 6) {
    bool fits = true;
    best = LayOut(hardLines, font_->faces, pixels, pictureWidth, pictureHeight, margin, &fits);
    if (fits || pixels <= 6) break;
  }
  return best;
}

}  // namespace hostmedia::text
