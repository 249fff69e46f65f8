// Converting the pictures of our frames for hosts that write images: any
// colour format of picture_layout.h to packed RGB24 or I420 at any size,
// with libswscale (bicubic, accurate rounding). An object of
// CLSID_PictureConverter, served by the host media module: a host that
// converts pictures has decoded them, so the module is loaded already.
#pragma once

#include <cstdint>

#include "norvogmfile3/guid.h"
#include "norvogmfile3/types.h"
#include "norvogmfile3/unknown.h"

namespace hostmedia {

inline constexpr platform::GUID CLSID_PictureConverter = {
    0x7F371F1E, 0x94BA, 0x4240, {0x8F, 0x84, 0xBC, 0xE8, 0x62, 0xC9, 0x98, 0x20}};
inline constexpr platform::GUID IID_PictureConverter = {
    0x8EE791AA, 0x0EB2, 0x447C, {0xBA, 0x0B, 0xA3, 0x99, 0x3E, 0xAA, 0x71, 0x71}};

// Target layouts, each tightly packed, top row first.
enum class PictureTarget : int32_t {
  kRgb24 = 1,  // R, G, B bytes: width * 3 bytes a row
  kI420 = 2,   // Y (width x height), then U, then V ((width+1)/2 x (height+1)/2 each)
};

// A picture to convert: its colour format (picture_layout.h), size, and
// each plane's top row and the bytes from one row to the one below it
// (negative for a bottom-up plane).
struct PictureSource {
  int32_t colorFormat = 0;
  int32_t width = 0;
  int32_t rows = 0;
  int32_t planes = 0;
  const uint8_t* top[3] = {nullptr, nullptr, nullptr};
  int64_t step[3] = {0, 0, 0};
};

// Bytes a target layout of width x height takes; 0 for a size not taken.
int64_t PictureTargetBytes(PictureTarget target, int32_t width, int32_t height);

struct PictureConverter : platform::IUnknown {
  // Writes `source` converted to `target` at width x height into buffer,
  // which holds `size` bytes (PictureTargetBytes at least). E_INVALIDARG for
  // an unknown colour format or target, a size of 0 or below, or a buffer
  // too small; E_FAIL when libswscale cannot convert.
  virtual platform::HRESULT Convert(const PictureSource& source, PictureTarget target, int32_t width,
                                    int32_t height, uint8_t* buffer, int64_t size) = 0;
};

}  // namespace hostmedia
