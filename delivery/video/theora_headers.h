// The Theora headers of the open file as the host's Theora video format
// takes them: the container's block of the three headers in a byte array.
#pragma once

#include <cstdint>

#include "container/ogm.h"
#include "norvogmfile3/safearray.h"

namespace component {

// *out: a VT_UI1 array from index 0 holding the block of the video track's
// link (six zero bytes without Theora); null where it cannot be made. The
// caller destroys it. Returns the headers' own bytes, 0 where the array
// cannot be made.
int32_t TheoraHeadersArray(const container::COgm& ogm, platform::SAFEARRAY** out, size_t link = 0);

}  // namespace component
