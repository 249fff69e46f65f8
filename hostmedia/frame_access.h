// What our host media library's frames offer beyond FrameInfo: reading
// their planes without taking them over, and the rest of their
// description. A frame decoded by our VideoDecoder shares its picture with
// the decoder, which may still predict later pictures from it. Reading it
// through GetReadPlane costs nothing; asking for a writable pointer
// (VideoFrame::GetPlanePointer, GetPointer) first gives the frame a
// picture of its own when the decoder still holds this one, so that
// drawing on a frame never changes the pictures decoded after it.
#pragma once

#include <cstdint>

#include "platform/guid.h"
#include "platform/types.h"
#include "platform/unknown.h"

namespace hostmedia {

inline constexpr platform::GUID IID_FrameAccess = {
    0x9D4B2F71, 0x5E08, 0x4C3A, {0xB6, 0x1D, 0x73, 0x0A, 0xE2, 0x59, 0x4C, 0x8B}};

struct FrameAccess : platform::IUnknown {
  // The plane's first row (row 0 as IsTopDown tells), its pitch and rows;
  // E_INVALIDARG for a plane the colour format does not have, E_FAIL when
  // the frame holds no picture.
  virtual platform::HRESULT GetReadPlane(int32_t plane, const uint8_t** pointer, int32_t* pitch,
                                         int32_t* rows) = 0;
  // VARIANT_TRUE while the planes are the decoder's own picture.
  virtual platform::HRESULT IsShared(platform::VARIANT_BOOL* shared) = 0;
  virtual platform::HRESULT IsDiscontinuity(platform::VARIANT_BOOL* discontinuity) = 0;
  virtual platform::HRESULT GetAspect(int32_t* x, int32_t* y) = 0;
  virtual platform::HRESULT GetMode(int32_t* mode) = 0;
};

}  // namespace hostmedia
