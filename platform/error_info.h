// Error information (the public header norvogmfile3/error_info.h), and a
// hook for the project's own tests.
#pragma once

#include <cstdint>

#include "norvogmfile3/error_info.h"

namespace platform {

// Test hook: the next `count` CreateErrorInfo calls on the calling thread
// fail with E_OUTOFMEMORY.
void FailCreateErrorInfoForTesting(uint32_t count);

}  // namespace platform
