// A mutex with the semantics of the platform's kernel mutex object: owned
// by one thread at a time, re-entrant for its owner (each Wait needs its
// own Release), released only by its owner.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

class Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  ~Mutex() { Close(); }

  // Makes the (unnamed, not owned) mutex; false if it already exists or
  // cannot be made.
  bool Create();
  bool IsCreated() const { return state_ != nullptr; }
  // Waits without time limit until the calling thread owns the mutex. The
  // owner gets it again at once. false when there is no mutex.
  bool Wait();
  // Takes the mutex only if that needs no waiting.
  bool TryWait();
  // Gives up one level of ownership. false (and nothing changes) when the
  // caller is not the owner or there is no mutex.
  bool Release();
  // Destroys the mutex. No thread may be waiting on it or own it.
  void Close() { state_.reset(); }

 private:
  struct State {
    std::mutex lock;
    std::condition_variable released;
    std::thread::id owner;  // default id: nobody
    uint32_t depth = 0;
  };
  std::unique_ptr<State> state_;
};

// Holds a Mutex for its scope: Wait at construction, Release at the end.
class MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) : mutex_(mutex), held_(mutex.Wait()) {}
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;
  ~MutexLock() {
    if (held_) mutex_.Release();
  }
  bool Held() const { return held_; }

 private:
  Mutex& mutex_;
  bool held_;
};

}  // namespace platform
