/*
 * Holds one process-wide atomic count; the acquire load pairs with the releasing decrement, so
 * whoever reads 0 also sees the work done before the unlocks.
 */
#include "platform/module_lock.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<uint32_t> lockCount{0};
}

void LockModule() { lockCount.fetch_add(1, std::memory_order_relaxed); }
void UnlockModule() { lockCount.fetch_sub(1, std::memory_order_acq_rel); }
uint32_t ModuleLockCount() { return lockCount.load(std::memory_order_acquire); }

}  // namespace platform
