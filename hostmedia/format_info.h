// The host-side descriptions our VideoFormat and AudioFormat hand out
// through GetFormatObject: a snapshot of every value set on the format at
// the time of the call, read back through these interfaces.
#pragma once

#include <cstdint>

#include "platform/guid.h"
#include "platform/types.h"
#include "platform/unknown.h"

namespace hostmedia {

inline constexpr platform::GUID IID_VideoFormatInfo = {
    0x4E7C1A90, 0x2B63, 0x4F15, {0x8C, 0x2E, 0x51, 0xD9, 0x07, 0xA4, 0x36, 0xB2}};
inline constexpr platform::GUID IID_AudioFormatInfo = {
    0xB13F6E24, 0x8A5D, 0x4B97, {0x9E, 0x40, 0x2C, 0x71, 0xF8, 0x0D, 0x95, 0x6A}};

struct VideoFormatInfo : platform::IUnknown {
  virtual platform::HRESULT GetFourCC(uint32_t* fourCC) = 0;
  virtual platform::HRESULT GetWidth(int32_t* width) = 0;
  // As set: negative for a top-down RGB picture.
  virtual platform::HRESULT GetHeight(int32_t* height) = 0;
  virtual platform::HRESULT GetAspectX(int32_t* x) = 0;
  virtual platform::HRESULT GetAspectY(int32_t* y) = 0;
  virtual platform::HRESULT GetFrameRate(double* fps) = 0;
  virtual platform::HRESULT GetBitRate(int32_t* bitsPerSecond) = 0;
  virtual platform::HRESULT GetColorFormat(int32_t* code) = 0;
  // Host codec id; 0 for none.
  virtual platform::HRESULT GetCodec(int32_t* codec) = 0;
  // Codec set-up bytes (for Theora its three headers, each behind a
  // two-byte big-endian length). Copies at most `capacity` bytes to
  // `buffer` (which may be null when capacity is 0) and sets *size to the
  // full count.
  virtual platform::HRESULT GetHeaders(uint8_t* buffer, int32_t capacity, int32_t* size) = 0;
};

struct AudioFormatInfo : platform::IUnknown {
  virtual platform::HRESULT GetFormatTag(uint32_t* tag) = 0;
  virtual platform::HRESULT GetSampleRate(uint32_t* rate) = 0;
  virtual platform::HRESULT GetBitRate(int32_t* bitsPerSecond) = 0;
  virtual platform::HRESULT GetChannels(int16_t* channels) = 0;
  virtual platform::HRESULT GetBitsPerSample(int32_t* bits) = 0;
  virtual platform::HRESULT GetModeA(int32_t* mode) = 0;
  virtual platform::HRESULT GetModeB(int32_t* mode) = 0;
};

}  // namespace hostmedia
