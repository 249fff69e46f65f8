#include "picture.h"

#include <algorithm>
#include <cstring>

namespace norvmlt {

using platform::ComPtr;

namespace {

uint8_t Clamp(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

struct Plane {
  const uint8_t* first = nullptr;
  int32_t pitch = 0;
  int32_t rows = 0;
};

bool ReadPlane(host::FrameAccess* access, int32_t index, Plane* plane) {
  return platform::SUCCEEDED(access->GetReadPlane(index, &plane->first, &plane->pitch, &plane->rows)) &&
         plane->first != nullptr;
}

// I420 laid out as MLT's yuv420p: the planes one after the other, each row
// exactly as wide as the plane.
bool CopyI420(host::FrameAccess* access, int w, int h, Picture* out) {
  Plane planes[3];
  for (int32_t i = 0; i < 3; ++i) {
    if (!ReadPlane(access, i, &planes[i])) return false;
  }
  const int cw = (w + 1) / 2;
  const int ch = (h + 1) / 2;
  const int widths[3] = {w, cw, cw};
  const int heights[3] = {h, ch, ch};
  for (int i = 0; i < 3; ++i) {
    if (planes[i].rows < heights[i] || planes[i].pitch < widths[i]) return false;
  }
  if (w % 2 == 0 && h % 2 == 0) {
    out->format = PictureFormat::Yuv420p;
    out->bytes.resize(static_cast<size_t>(w) * h * 3 / 2);
    uint8_t* p = out->bytes.data();
    for (int i = 0; i < 3; ++i) {
      for (int y = 0; y < heights[i]; ++y) {
        std::memcpy(p, planes[i].first + static_cast<ptrdiff_t>(y) * planes[i].pitch, widths[i]);
        p += widths[i];
      }
    }
    return true;
  }
  // BT.601, limited range, as MLT reads yuv420p.
  out->format = PictureFormat::Rgb24;
  out->bytes.resize(static_cast<size_t>(w) * h * 3);
  uint8_t* p = out->bytes.data();
  for (int y = 0; y < h; ++y) {
    const uint8_t* ry = planes[0].first + static_cast<ptrdiff_t>(y) * planes[0].pitch;
    const uint8_t* ru = planes[1].first + static_cast<ptrdiff_t>(y / 2) * planes[1].pitch;
    const uint8_t* rv = planes[2].first + static_cast<ptrdiff_t>(y / 2) * planes[2].pitch;
    for (int x = 0; x < w; ++x) {
      const int c = 298 * (ry[x] - 16);
      const int d = ru[x / 2] - 128;
      const int e = rv[x / 2] - 128;
      *p++ = Clamp((c + 409 * e + 128) >> 8);
      *p++ = Clamp((c - 100 * d - 208 * e + 128) >> 8);
      *p++ = Clamp((c + 516 * d + 128) >> 8);
    }
  }
  return true;
}

// Uncompressed BGR (24 or 32 bits) and RGB 5:6:5, rows top-down or
// bottom-up as the frame says, as upright rgb.
bool CopyRgb(host::FrameAccess* access, int32_t colour, bool topDown, int w, int h, Picture* out) {
  Plane plane;
  if (!ReadPlane(access, 0, &plane) || plane.rows < h) return false;
  const int bytesPerPixel = colour == host::kColorBgrx32 ? 4 : colour == host::kColorRgb565 ? 2 : 3;
  if (plane.pitch < w * bytesPerPixel) return false;
  out->format = PictureFormat::Rgb24;
  out->bytes.resize(static_cast<size_t>(w) * h * 3);
  uint8_t* p = out->bytes.data();
  for (int y = 0; y < h; ++y) {
    const int row = topDown ? y : h - 1 - y;
    const uint8_t* s = plane.first + static_cast<ptrdiff_t>(row) * plane.pitch;
    for (int x = 0; x < w; ++x) {
      if (bytesPerPixel == 2) {
        const int v = s[2 * x] | (s[2 * x + 1] << 8);
        *p++ = static_cast<uint8_t>(((v >> 11) & 0x1F) * 255 / 31);
        *p++ = static_cast<uint8_t>(((v >> 5) & 0x3F) * 255 / 63);
        *p++ = static_cast<uint8_t>((v & 0x1F) * 255 / 31);
      } else {
        const uint8_t* px = s + x * bytesPerPixel;
        *p++ = px[2];
        *p++ = px[1];
        *p++ = px[0];
      }
    }
  }
  return true;
}

}  // namespace

Picture BlackPicture(int width, int height) {
  Picture black;
  black.width = std::max(2, width + (width & 1));
  black.height = std::max(2, height + (height & 1));
  const size_t luma = static_cast<size_t>(black.width) * black.height;
  black.bytes.assign(luma, 16);
  black.bytes.resize(luma * 3 / 2, 128);
  return black;
}

Picture ToPicture(platform::IUnknown* frame, int width, int height) {
  ComPtr<host::FrameInfo> info;
  ComPtr<host::FrameAccess> access;
  if (frame == nullptr || platform::FAILED(frame->QueryInterface(host::IID_FrameInfo, info.PutVoid())) ||
      platform::FAILED(frame->QueryInterface(host::IID_FrameAccess, access.PutVoid())) || !info || !access) {
    return BlackPicture(width, height);
  }
  int32_t w = 0, h = 0, colour = 0;
  platform::VARIANT_BOOL topDown = platform::VARIANT_TRUE;
  info->GetWidth(&w);
  info->GetHeight(&h);
  info->GetColorFormat(&colour);
  info->IsTopDown(&topDown);
  if (w <= 0 || h <= 0) return BlackPicture(width, height);
  Picture out;
  out.width = w;
  out.height = h;
  const bool copied = colour == host::kColorI420
                          ? CopyI420(access.Get(), w, h, &out)
                          : CopyRgb(access.Get(), colour, topDown != platform::VARIANT_FALSE, w, h, &out);
  return copied ? out : BlackPicture(width, height);
}

}  // namespace norvmlt
