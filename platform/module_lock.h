// The module's lifetime count: live objects and LockServer calls keep the
// module locked; it may be unloaded only when the count is 0.
#pragma once

#include <cstdint>

namespace platform {

void LockModule();
void UnlockModule();
uint32_t ModuleLockCount();

}  // namespace platform
