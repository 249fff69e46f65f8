// Reading the pictures of the frames the component hands out: their size,
// colour format and planes through our host media library's FrameInfo and
// FrameAccess, converted by its picture converter, and hashed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "norvogmfile3/unknown.h"

namespace cli {

struct PlaneView {
  const uint8_t* top = nullptr;  // the top row of the picture
  int64_t step = 0;              // bytes from one row to the one below it (negative for bottom-up)
  int32_t rows = 0;
  int32_t rowBytes = 0;  // picture bytes in each row, without padding
};

// One frame as ReadVideo handed it out. The planes point into the frame
// object, which `frame` keeps alive.
struct FramePicture {
  platform::ComPtr<platform::IUnknown> frame;
  double startMs = 0.0;
  double durationMs = 0.0;
  int32_t width = 0;
  int32_t rows = 0;
  int32_t colorFormat = 0;
  int32_t planeCount = 0;
  PlaneView plane[3];
  // A frame without a picture (the blank frame that closes the video up to
  // its duration has none of its own).
  bool Empty() const { return planeCount == 0 || width == 0 || rows == 0; }
};

// Describes a frame; false with a message when it is not one of our host
// media library's frames or its planes are not what its colour format
// promises.
bool ReadFramePicture(platform::ComPtr<platform::IUnknown> frame, FramePicture* out,
                      std::string* message);

// A picture in one of two fixed layouts, tightly packed, top row first.
struct Image {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bytes;
};

// RGB24 of the frame at its own size, or of the given size (scaled); an
// empty frame becomes black. False with a message on a conversion failure.
bool ToRgb(const FramePicture& picture, int32_t width, int32_t height, Image* out,
           std::string* message);
// I420 (Y, then U, then V) of the given size; an empty frame becomes black.
bool ToI420(const FramePicture& picture, int32_t width, int32_t height, Image* out,
            std::string* message);

// MD5 of the picture bytes in the frame's own format: each plane's rows,
// without padding, top row first; lower-case hex.
std::string PictureMd5(const FramePicture& picture);

}  // namespace cli
