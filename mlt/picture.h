// A frame the component handed out, as an MLT image: I420 as yuv420p plane
// for plane (odd sizes, which MLT's yuv420p cannot hold, as rgb), the
// uncompressed RGB formats as rgb, upright. The blank frame is black.
#pragma once

#include <norvogmfile3/norvogmfile3.h>

#include <cstdint>
#include <vector>

namespace norvmlt {

enum class PictureFormat { Yuv420p, Rgb24 };

struct Picture {
  PictureFormat format = PictureFormat::Yuv420p;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bytes;
};

// The frame's picture; a black yuv420p picture of width x height for a
// frame without one (or for none at all).
Picture ToPicture(platform::IUnknown* frame, int width, int height);

Picture BlackPicture(int width, int height);

}  // namespace norvmlt
