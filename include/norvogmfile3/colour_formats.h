// The colour formats of the frames ReadVideo hands out, as FrameInfo::
// GetColorFormat and VideoFormatInfo::GetColorFormat give them.
//
// Codes and layouts (w = width, |h| the rows):
//
//   2           I420 (planar YUV 4:2:0). Three planes: Y with |h| rows of
//               w bytes, then U and V, each (|h|+1)/2 rows of (w+1)/2
//               bytes. Always top-down. Every decoded video (compressed
//               OGM video, Theora) comes out as I420.
//   0x800       16-bit RGB 5:6:5, one plane, rows of w*2 bytes padded to 4.
//   0x200       24-bit BGR, one plane, rows of w*3 bytes padded to 4.
//   0x40        32-bit BGRX, one plane, rows of w*4 bytes.
//               These three are uncompressed RGB video copied as the file
//               stores it: bottom-up for a positive height, top-down for a
//               negative one (FrameInfo::IsTopDown tells).
//   0x80000200  24-bit BGR from an installed video decompressor: one plane,
//               rows of w*3 bytes padded to 4, always bottom-up.
//
// The pitch of a plane (FrameAccess::GetReadPlane, VideoFrame::
// GetPlanePitch) may be larger than its row bytes: use it to step rows.
#pragma once

#include <cstdint>

namespace host {

inline constexpr int32_t kColorI420 = 2;
inline constexpr int32_t kColorRgb565 = 0x800;
inline constexpr int32_t kColorBgr24 = 0x200;
inline constexpr int32_t kColorBgrx32 = 0x40;
inline constexpr int32_t kColorDecompressedBgr24 = static_cast<int32_t>(0x80000200u);

}  // namespace host
