// Reading our frames' planes without taking them over, and the rest of
// their description (norvogmfile3/media_info.h).
#pragma once

#include "norvogmfile3/media_info.h"

namespace hostmedia {

using host::FrameAccess;
using host::IID_FrameAccess;

}  // namespace hostmedia
