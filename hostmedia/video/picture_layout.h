// The colour formats of our video frames and how a picture of each lies in
// memory.
//
// Codes and layouts (w = width, h = the height as set, |h| its rows):
//
//   2           I420 (planar YUV 4:2:0). Three planes one after the other:
//               Y with pitch w and |h| rows, then U and then V, each with
//               pitch (w+1)/2 and (|h|+1)/2 rows. Always top-down (row 0 is
//               the top of the picture), whatever the sign of h: the "IYUV"
//               copy path stores the file's planes in their order, and the
//               pictures of our VideoDecoder come top-down from libavcodec.
//               A decoded frame may instead refer to the decoder's own
//               picture, whose planes have their own pitches and addresses;
//               GetPlanePointer and GetPlanePitch always tell them.
//   0x800       16-bit RGB 5:6:5, one plane, pitch = w*2 rounded up to 4.
//   0x200       24-bit BGR, one plane, pitch = w*3 rounded up to 4.
//   0x40        32-bit BGRX, one plane, pitch = w*4.
//               For these three the rows lie as in a BMP or AVI file: with
//               h > 0 row 0 is the bottom of the picture (bottom-up), with
//               h < 0 it is the top (top-down). The copy path copies the
//               file's rows in file order, so both come out upright.
//   0x80000200  24-bit BGR as our installed decompressor writes it: one
//               plane, pitch = w*3 rounded up to 4, always bottom-up (a DIB
//               with positive height), whatever the sign of h.
//
// A width or height of 0 is an empty picture of 0 bytes. Larger than
// kMaxDimension on either side or kMaxPictureBytes in all is refused.
#pragma once

#include <cstdint>

#include "norvogmfile3/colour_formats.h"
#include "norvogmfile3/types.h"

namespace hostmedia {

using host::kColorBgr24;
using host::kColorBgrx32;
using host::kColorDecompressedBgr24;
using host::kColorI420;
using host::kColorRgb565;

inline constexpr int64_t kMaxDimension = 32768;
inline constexpr int64_t kMaxPictureBytes = int64_t{512} * 1024 * 1024;

struct PlaneLayout {
  int64_t offset = 0;  // from the start of the frame's buffer
  int32_t pitch = 0;   // bytes from one row to the next
  int32_t rows = 0;
  int32_t rowBytes = 0;  // bytes of picture in each row
};

struct PictureLayout {
  int32_t planes = 0;
  PlaneLayout plane[3];
  int64_t size = 0;  // bytes of the whole picture
  bool topDown = true;
};

// S_OK with the layout; E_INVALIDARG for an unknown colour format or a
// negative width; E_OUTOFMEMORY for a picture above the limits.
platform::HRESULT ComputeLayout(int32_t colorFormat, int32_t width, int32_t height, PictureLayout* layout);

// The stride of a DIB row of `bytesPerRow` bytes: rounded up to 4.
constexpr int64_t DibStride(int64_t bytesPerRow) { return (bytesPerRow + 3) & ~int64_t{3}; }

}  // namespace hostmedia
