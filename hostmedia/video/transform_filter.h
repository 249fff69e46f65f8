// The FrameTransformFilter a VideoDecoder hands out: it has no operations
// and keeps its decoder alive.
#pragma once

#include "norvogmfile3/media_controls.h"

namespace hostmedia {

// A new filter for decoder, as IUnknown in *filter.
platform::HRESULT MakeTransformFilter(host::VideoDecoder* decoder, platform::IUnknown** filter);

}  // namespace hostmedia
