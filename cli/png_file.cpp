/*
 * Encodes an RGB image through libpng and paints small time labels into such images. WritePng
 * checks the image, collects a pointer to each line of its bytes, lets Encode write them to a
 * temporary file and renames that file only after it has closed without error. DrawLabel changes
 * the image in memory, painting a black box with Fill and then the set bits that Glyph gives for
 * each character, so it has to run before WritePng.
 */
#include "cli/png_file.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

namespace cli {

namespace {

struct FileCloser {
  void operator()(FILE* f) const {
    if (f != nullptr) std::fclose(f);
  }
};

// Owns libpng's write structures.
class PngWriter {
 public:
  PngWriter() {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png != nullptr) info = png_create_info_struct(png);
  }
  // png_destroy_write_struct accepts null for either address, so this also covers a constructor
  // that got only part of the way.
  ~PngWriter() { png_destroy_write_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr); }
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;
  png_structp png = nullptr;
  png_infop info = nullptr;
};

// Everything libpng touches between setjmp and a possible longjmp lives
// here, outside the frame that calls setjmp.
bool Encode(PngWriter& w, FILE* f, const Image& rgb, png_bytep* rows) {
  // libpng reports an error by a longjmp back to here, where setjmp then returns non-zero. The
  // jump skips C++ destructors, so no object that needs one may be created below this line.
  if (setjmp(png_jmpbuf(w.png))) return false;
  png_init_io(w.png, f);
  png_set_IHDR(w.png, w.info, static_cast<png_uint_32>(rgb.width), static_cast<png_uint_32>(rgb.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(w.png, 6);
  png_write_info(w.png, w.info);
  png_write_image(w.png, rows);
  png_write_end(w.png, nullptr);
  return true;
}

// 5x7 glyphs, one byte per row, bit 4 the leftmost column.
const uint8_t* Glyph(char c) {
  static const uint8_t kDigits[10][7] = {
      {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
      {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
      {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
      {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
      {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
      {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
      {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
      {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
      {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
      {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
  };
  static const uint8_t kColon[7] = {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00};
  static const uint8_t kDot[7] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C};
  static const uint8_t kBlank[7] = {};
  if (c >= '0' && c <= '9') return kDigits[c - '0'];
  if (c == ':') return kColon;
  if (c == '.') return kDot;
  return kBlank;
}

// The bounds are clipped before anything is written, so a box may hang over an edge: x = -2 with w
// = 5 fills columns 0 to 2.
void Fill(Image* rgb, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t value) {
  for (int32_t yy = std::max(y, 0); yy < std::min(y + h, rgb->height); ++yy) {
    for (int32_t xx = std::max(x, 0); xx < std::min(x + w, rgb->width); ++xx) {
      uint8_t* p = rgb->bytes.data() + (static_cast<size_t>(yy) * static_cast<size_t>(rgb->width) +
                                        static_cast<size_t>(xx)) * 3;
      p[0] = p[1] = p[2] = value;
    }
  }
}

}  // namespace

bool WritePng(const std::string& path, const Image& rgb, std::string* message) {
  if (rgb.width <= 0 || rgb.height <= 0 ||
      rgb.bytes.size() != static_cast<size_t>(rgb.width) * static_cast<size_t>(rgb.height) * 3) {
    *message = "no picture to write to " + path;
    return false;
  }
  const std::string temp = path + ".part";
  std::unique_ptr<FILE, FileCloser> f(std::fopen(temp.c_str(), "wb"));
  if (!f) {
    *message = "cannot write " + path;
    return false;
  }
  std::vector<png_bytep> rows(static_cast<size_t>(rgb.height));
  for (size_t r = 0; r < rows.size(); ++r) {
    // png_write_image takes non-const row pointers, hence the cast. The rows point into rgb.bytes
    // and hold no copy.
    rows[r] = const_cast<png_bytep>(rgb.bytes.data() + r * static_cast<size_t>(rgb.width) * 3);
  }
  bool ok = false;
  {
    PngWriter w;
    ok = w.png != nullptr && w.info != nullptr && Encode(w, f.get(), rgb, rows.data());
  }
  // fclose writes out what is still buffered, so its result counts as much as Encode's. It stands
  // first so that the file is closed even when encoding failed.
  ok = std::fclose(f.release()) == 0 && ok;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    *message = "cannot write " + path;
    return false;
  }
  return true;
}

int32_t TextWidth(const std::string& text, int32_t scale) {
  if (text.empty()) return 0;
  // A character takes 5 columns plus 1 of space, and the last space is dropped: 5 characters at
  // scale 2 give (5 * 6 - 1) * 2 = 58 pixels.
  return (static_cast<int32_t>(text.size()) * 6 - 1) * scale;
}

void DrawLabel(Image* rgb, int32_t x, int32_t y, const std::string& text, int32_t scale) {
  const int32_t pad = scale;
  Fill(rgb, x - pad, y - pad, TextWidth(text, scale) + 2 * pad, kGlyphHeight * scale + 2 * pad, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t* g = Glyph(text[i]);
    const int32_t gx = x + static_cast<int32_t>(i) * 6 * scale;
    for (int32_t row = 0; row < kGlyphHeight; ++row) {
      for (int32_t col = 0; col < 5; ++col) {
        // Column 0 tests bit 4 and column 4 tests bit 0; a set bit becomes a square of scale by
        // scale pixels.
        if ((g[row] >> (4 - col)) & 1) Fill(rgb, gx + col * scale, y + row * scale, scale, scale, 255);
      }
    }
  }
}

}  // namespace cli
