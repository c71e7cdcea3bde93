/*
 * Checks that the lock is recursive for its owner, excludes other threads, and tolerates null
 * through its static calls. Each real lock is initialised before use and destroyed after the last
 * thread is done.
 */
#include "core/runtime/lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace {

// The attempt needs a thread of its own, since the owner would simply succeed again. A lock it
// gains is released on that same thread, and get() waits for the answer.
bool TryFromAnotherThread(CQV_Lock* lock) {
  return std::async(std::launch::async,
                    [lock] {
                      const bool taken = lock->TryLock();
                      if (taken) lock->Unlock();
                      return taken;
                    })
      .get();
}

TEST(Lock, RecursesOnTheOwningThreadAndExcludesOthers) {
  CQV_Lock lock;
  lock.Init();
  lock.Lock();
  EXPECT_TRUE(lock.TryLock()) << "the owner may take it again";
  EXPECT_FALSE(TryFromAnotherThread(&lock));
  lock.Unlock();
  EXPECT_FALSE(TryFromAnotherThread(&lock)) << "still held once";
  lock.Unlock();
  EXPECT_TRUE(TryFromAnotherThread(&lock));
  lock.Destroy();
}

TEST(Lock, NullLockDoesNothing) {
  CQV_Lock::Init(nullptr);
  CQV_Lock::Lock(nullptr);
  EXPECT_FALSE(CQV_Lock::TryLock(nullptr));
  CQV_Lock::Unlock(nullptr);
  CQV_Lock::Destroy(nullptr);
}

TEST(Lock, ScopeSerialisesThreads) {
  CQV_Lock lock;
  lock.Init();
  int counter = 0;  // deliberately not atomic: the lock alone protects it
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        CQV_LockScope outer(&lock);
        // Taking the lock twice would deadlock here if it were not recursive.
        CQV_LockScope inner(&lock);
        ++counter;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, 80000);
  lock.Destroy();
}

}  // namespace
