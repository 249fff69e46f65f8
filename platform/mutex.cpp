/*
 * Builds a re-entrant mutex from a short-held std::mutex, a condition variable, an owner and a
 * depth. The inner lock guards only the bookkeeping, so ownership lasts between calls without
 * holding it. Waiters sleep until the depth is 0.
 */
#include "platform/mutex.h"

#include <new>

namespace platform {

bool Mutex::Create() {
  if (state_ != nullptr) return false;
  state_.reset(new (std::nothrow) State);
  return state_ != nullptr;
}

bool Mutex::Wait() {
  if (state_ == nullptr) return false;
  const auto self = std::this_thread::get_id();
  std::unique_lock guard(state_->lock);
  if (state_->owner == self) {
    // A further level would wrap the depth to 0 and make an owned mutex look free.
    if (state_->depth == UINT32_MAX) return false;
    ++state_->depth;
    return true;
  }
  state_->released.wait(guard, [&] { return state_->depth == 0; });
  state_->owner = self;
  state_->depth = 1;
  return true;
}

bool Mutex::TryWait() {
  if (state_ == nullptr) return false;
  const auto self = std::this_thread::get_id();
  std::lock_guard guard(state_->lock);
  if (state_->owner == self) {
    if (state_->depth == UINT32_MAX) return false;
    ++state_->depth;
    return true;
  }
  if (state_->depth != 0) return false;
  state_->owner = self;
  state_->depth = 1;
  return true;
}

bool Mutex::Release() {
  if (state_ == nullptr) return false;
  std::lock_guard guard(state_->lock);
  if (state_->depth == 0 || state_->owner != std::this_thread::get_id()) return false;
  // After two Waits the depth goes 2, 1, 0, and only the second Release frees the mutex; one
  // waiter is woken, since only one can own it.
  if (--state_->depth == 0) {
    state_->owner = std::thread::id();
    state_->released.notify_one();
  }
  return true;
}

}  // namespace platform
