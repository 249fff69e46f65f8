#include "hostmedia/video/picture_converter.h"

namespace hostmedia {

int64_t PictureTargetBytes(PictureTarget target, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  const int64_t luma = static_cast<int64_t>(width) * height;
  switch (target) {
    case PictureTarget::kRgb24: return luma * 3;
    case PictureTarget::kI420: {
      const int64_t chroma = static_cast<int64_t>((width + 1) / 2) * ((height + 1) / 2);
      return luma + 2 * chroma;
    }
  }
  return 0;
}

}  // namespace hostmedia
