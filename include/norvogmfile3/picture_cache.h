// The component's cache of decoded pictures: the pictures decoded on the
// way to a seek's target are kept (the least recently used go first when
// the budget is reached), so that stepping back, jogging and stepping
// forward by Seek cost a hand-out or a frame's decoding rather than the
// decoding of a group of pictures. A host asks the component object for
// IPictureCache with QueryInterface. docs/host-guide.md tells the default
// budget and what a hit hands out.
#pragma once

#include <cstdint>

#include "guid.h"
#include "types.h"
#include "unknown.h"

namespace component {

using platform::HRESULT;
using platform::IUnknown;

inline constexpr platform::GUID IID_IPictureCache = {
    0x1D7C5E93, 0x40B2, 0x4A8E, {0x9C, 0x61, 0x27, 0xE4, 0x0F, 0xB8, 0x53, 0xA6}};

// SetPictureCacheBytes' argument for the default budget.
inline constexpr int64_t kPictureCacheDefault = -1;

// Every member takes the component's lock; E_POINTER for a null out
// pointer.
struct IPictureCache : IUnknown {
  // The bytes of pictures the cache may hold: kPictureCacheDefault (-1)
  // for the default (the pictures of the open file's longest group of
  // pictures, at most an eighth of the machine's memory), 0 to keep no
  // picture (pictures held are let go at once), or a count of bytes (a
  // smaller budget lets the least recently used go at once). The setting
  // outlives CloseFile and OpenFile. E_INVALIDARG below -1.
  virtual HRESULT SetPictureCacheBytes(int64_t bytes) = 0;
  // The budget in effect: the default worked out for the open file (0
  // with no file open) or the host's own.
  virtual HRESULT GetPictureCacheBytes(int64_t* bytes) = 0;
  // What the cache holds now: bytes of pictures and their count.
  virtual HRESULT GetPictureCacheUse(int64_t* bytes, int32_t* pictures) = 0;
};

}  // namespace component
