// What our host media library's frames tell about themselves beyond the
// host's VideoFrame interface: their picture size and colour format, so
// that the text overlay can draw on them and hosts can read them.
#pragma once

#include <cstdint>

#include "host/media_samples.h"
#include "platform/guid.h"

namespace hostmedia {

inline constexpr platform::GUID IID_FrameInfo = {
    0x6C1A9E52, 0x3B7D, 0x4E0F, {0x9A, 0x41, 0x2D, 0x5C, 0x88, 0x17, 0xE3, 0x06}};

struct FrameInfo : platform::IUnknown {
  virtual platform::HRESULT GetWidth(int32_t* width) = 0;
  // Always positive: the number of rows.
  virtual platform::HRESULT GetHeight(int32_t* height) = 0;
  virtual platform::HRESULT GetColorFormat(int32_t* code) = 0;
  virtual platform::HRESULT GetPlaneCount(int32_t* planes) = 0;
  // Whether row 0 of plane 0 is the top of the picture.
  virtual platform::HRESULT IsTopDown(platform::VARIANT_BOOL* topDown) = 0;
  virtual platform::HRESULT GetStartTime(double* ms) = 0;
  virtual platform::HRESULT GetDuration(double* ms) = 0;
};

}  // namespace hostmedia
