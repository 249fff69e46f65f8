#include "platform/mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {
namespace {

using namespace std::chrono_literals;

// Runs f on another thread and returns its result.
template <class F>
bool OnOtherThread(F f) {
  bool result = false;
  std::thread t([&] { result = f(); });
  t.join();
  return result;
}

TEST(Mutex, OwnerReentersWhileAnotherThreadWaits) {
  Mutex mutex;
  ASSERT_TRUE(mutex.Create());
  ASSERT_TRUE(mutex.Wait());
  ASSERT_TRUE(mutex.Wait());  // the owner takes it again at once

  std::atomic<bool> acquired{false};
  std::thread waiter([&] {
    if (mutex.Wait()) {
      acquired = true;
      mutex.Release();
    }
  });
  // From here on failures must not skip the join below.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(acquired);
  EXPECT_TRUE(mutex.Wait());  // a third level while the other thread waits
  EXPECT_TRUE(mutex.Release());
  EXPECT_TRUE(mutex.Release());
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(acquired) << "one level is still held";
  EXPECT_TRUE(mutex.Release());
  waiter.join();
  EXPECT_TRUE(acquired);
  EXPECT_FALSE(mutex.Release()) << "no longer the owner";
}

TEST(Mutex, OnlyTheOwnerReleases) {
  Mutex mutex;
  ASSERT_TRUE(mutex.Create());
  EXPECT_FALSE(mutex.Release()) << "nobody owns it";
  ASSERT_TRUE(mutex.Wait());
  EXPECT_FALSE(OnOtherThread([&] { return mutex.Release(); }));
  // The failed release changed nothing: still owned here.
  EXPECT_FALSE(OnOtherThread([&] { return mutex.TryWait(); }));
  ASSERT_TRUE(mutex.Release());
  EXPECT_TRUE(OnOtherThread([&] { return mutex.TryWait() && mutex.Release(); }));
}

TEST(Mutex, HandleLifecycle) {
  Mutex mutex;
  EXPECT_FALSE(mutex.Wait());
  EXPECT_FALSE(mutex.TryWait());
  EXPECT_FALSE(mutex.Release());
  ASSERT_TRUE(mutex.Create());
  EXPECT_FALSE(mutex.Create());
  mutex.Close();
  EXPECT_FALSE(mutex.IsCreated());
  EXPECT_TRUE(mutex.Create());
}

TEST(Mutex, LockHoldsForItsScope) {
  Mutex mutex;
  ASSERT_TRUE(mutex.Create());
  {
    MutexLock outer(mutex);
    ASSERT_TRUE(outer.Held());
    {
      MutexLock inner(mutex);
      EXPECT_TRUE(inner.Held());
    }
    EXPECT_FALSE(OnOtherThread([&] { return mutex.TryWait(); }));
  }
  EXPECT_TRUE(OnOtherThread([&] { return mutex.TryWait() && mutex.Release(); }));
}

}  // namespace
}  // namespace platform
