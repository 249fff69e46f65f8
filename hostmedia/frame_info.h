// What our host media library's frames tell about themselves beyond the
// host's VideoFrame interface (norvogmfile3/media_info.h): their picture
// size and colour format, so that the text overlay can draw on them and
// hosts can read them.
#pragma once

#include "host/media_samples.h"
#include "norvogmfile3/media_info.h"

namespace hostmedia {

using host::FrameInfo;
using host::IID_FrameInfo;

}  // namespace hostmedia
