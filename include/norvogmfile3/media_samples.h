// The host's per-call objects: samples and frames, and the Theora format.
// Times and durations are double milliseconds. Operations are listed in
// interface order.
#pragma once

#include <cstdint>

#include "media_controls.h"
#include "safearray.h"

namespace host {

using platform::VARIANT_BOOL;

struct MediaSample : IUnknown {
  // size -1 asks for the size the sample's format needs.
  virtual HRESULT Allocate(int32_t size) = 0;
  virtual HRESULT GetPointer(uint8_t** pointer) = 0;
  virtual HRESULT GetSize(int32_t* size) = 0;
  virtual HRESULT SetDiscontinuity(VARIANT_BOOL discontinuity) = 0;
  virtual HRESULT HasStartTime(VARIANT_BOOL* has) = 0;
  virtual HRESULT GetStartTime(double* ms) = 0;
  virtual HRESULT SetStartTime(double ms) = 0;
  virtual HRESULT HasDuration(VARIANT_BOOL* has) = 0;
  virtual HRESULT GetDuration(double* ms) = 0;
  virtual HRESULT SetDuration(double ms) = 0;
};

struct VideoFrame : IUnknown {
  virtual HRESULT Allocate(int32_t size) = 0;
  virtual HRESULT GetPointer(uint8_t** pointer) = 0;
  virtual HRESULT GetSize(int32_t* size) = 0;
  virtual HRESULT SetDiscontinuity(VARIANT_BOOL discontinuity) = 0;
  virtual HRESULT SetStartTime(double ms) = 0;
  virtual HRESULT SetDuration(double ms) = 0;
  virtual HRESULT GetPlanePointer(int32_t plane, uint8_t** pointer) = 0;
  virtual HRESULT GetPlanePitch(int32_t plane, int32_t* bytesPerRow) = 0;
  virtual HRESULT SetColorFormat(int32_t code) = 0;
  virtual HRESULT Prepare() = 0;
  virtual HRESULT SetWidth(int32_t width) = 0;
  virtual HRESULT SetHeight(int32_t height) = 0;
  virtual HRESULT SetAspectX(int32_t x) = 0;
  virtual HRESULT SetAspectY(int32_t y) = 0;
  virtual HRESULT SetMode(int32_t mode) = 0;
};

// Optional, beside VideoFrame: a frame that answers it makes another frame
// of the same picture, description and times without copying the picture.
// The two share it read-only: whichever of them is written on first (a
// plane asked for to write, text drawn) takes a copy of its own first, so
// neither sees the other's writing. The component keeps the pictures it
// decoded this way, to hand them out again.
struct VideoFrameShare : IUnknown {
  virtual HRESULT ShareFrame(IUnknown** frame) = 0;
};

struct AudioSample : IUnknown {
  virtual HRESULT Allocate(int32_t size) = 0;
  virtual HRESULT GetPointer(uint8_t** pointer) = 0;
  // Bytes allocated.
  virtual HRESULT GetSize(int32_t* size) = 0;
  // Bytes of data, the format record included.
  virtual HRESULT GetLength(int32_t* length) = 0;
  virtual HRESULT SetLength(int32_t length) = 0;
  virtual HRESULT SetStartTime(double ms) = 0;
  virtual HRESULT SetDuration(double ms) = 0;
};

struct TheoraVideoFormat : IUnknown {
  virtual HRESULT Init() = 0;
  // Takes over another format's description.
  virtual HRESULT CopyFrom(VideoFormat* format) = 0;
  // The three Theora headers, each behind its two-byte big-endian length.
  virtual HRESULT SetHeaders(platform::SAFEARRAY* headers) = 0;
};

}  // namespace host
