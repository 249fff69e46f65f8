#include "hostmedia/video/picture_layout.h"

namespace hostmedia {

using platform::E_INVALIDARG;
using platform::E_OUTOFMEMORY;
using platform::S_OK;

platform::HRESULT ComputeLayout(int32_t colorFormat, int32_t width, int32_t height, PictureLayout* layout) {
  if (layout == nullptr) return platform::E_POINTER;
  if (width < 0) return E_INVALIDARG;
  const int64_t w = width;
  const int64_t rows = height < 0 ? -static_cast<int64_t>(height) : static_cast<int64_t>(height);
  PictureLayout out;
  int64_t bytesPerPixel = 0;
  switch (colorFormat) {
    case kColorI420: break;
    case kColorRgb565: bytesPerPixel = 2; break;
    case kColorBgr24:
    case kColorDecompressedBgr24: bytesPerPixel = 3; break;
    case kColorBgrx32: bytesPerPixel = 4; break;
    default: return E_INVALIDARG;
  }
  if (w > kMaxDimension || rows > kMaxDimension) return E_OUTOFMEMORY;

  if (colorFormat == kColorI420) {
    const int64_t cw = (w + 1) / 2;
    const int64_t ch = (rows + 1) / 2;
    out.planes = 3;
    out.plane[0] = {0, static_cast<int32_t>(w), static_cast<int32_t>(rows), static_cast<int32_t>(w)};
    out.plane[1] = {w * rows, static_cast<int32_t>(cw), static_cast<int32_t>(ch), static_cast<int32_t>(cw)};
    out.plane[2] = {w * rows + cw * ch, static_cast<int32_t>(cw), static_cast<int32_t>(ch),
                    static_cast<int32_t>(cw)};
    out.size = w * rows + 2 * cw * ch;
    out.topDown = true;
  } else {
    const int64_t rowBytes = w * bytesPerPixel;
    const int64_t pitch = DibStride(rowBytes);
    out.planes = 1;
    out.plane[0] = {0, static_cast<int32_t>(pitch), static_cast<int32_t>(rows), static_cast<int32_t>(rowBytes)};
    out.size = pitch * rows;
    out.topDown = colorFormat != kColorDecompressedBgr24 && height < 0;
  }
  if (out.size > kMaxPictureBytes) return E_OUTOFMEMORY;
  *layout = out;
  return S_OK;
}

}  // namespace hostmedia
