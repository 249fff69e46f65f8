// The runtime library's file functions (platform/crt_io.h) over one file
// held in memory, for the container fuzz target. Linked into the target
// ahead of the platform library, they take the place of its functions, which
// go to the kernel for every open, duplicate, seek and read: at a few
// thousand inputs a second those calls took about a sixth of the time. The
// container reads the same bytes through the same calls either way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "norvogmfile3/wide_string.h"

namespace memory_files {

// The one path that opens; any other is not found.
inline constexpr platform::WCHAR kPath[] = u"memory:input";

// The bytes kPath holds from now on. They must outlive every stream and
// descriptor opened on them; descriptors left open from before are closed.
void Hold(const uint8_t* data, size_t size);

// Descriptors duplicated and not yet closed (a leak check for the target).
int OpenDescriptors();

}  // namespace memory_files
