// Memory passed between caller and callee across interface calls: what one
// side allocates with CoTaskMemAlloc the other frees with CoTaskMemFree.
#pragma once

#include <cstddef>

namespace platform {

// Null when out of memory.
void* CoTaskMemAlloc(size_t size);
// Accepts null.
void CoTaskMemFree(void* block);

}  // namespace platform
