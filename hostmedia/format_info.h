// The host-side descriptions our VideoFormat and AudioFormat hand out
// through GetFormatObject: a snapshot of every value set on the format at
// the time of the call, read back through the public interfaces of
// norvogmfile3/media_info.h.
#pragma once

#include "norvogmfile3/media_info.h"

namespace hostmedia {

using host::AudioFormatInfo;
using host::IID_AudioFormatInfo;
using host::IID_VideoFormatInfo;
using host::VideoFormatInfo;

}  // namespace hostmedia
