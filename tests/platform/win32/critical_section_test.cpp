/*
 * Checks that a critical section is recursive for its owner, keeps other threads out until leaves
 * balance enters, and refuses a null pointer.
 */
#include "platform/win32/critical_section.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace {

// Probes from a second thread, as the owner's own try would succeed, and leaves at once so the
// section stays as it was found.
BOOL TryFromAnotherThread(CRITICAL_SECTION* section) {
  return std::async(std::launch::async,
                    [section] {
                      const BOOL taken = TryEnterCriticalSection(section);
                      if (taken) LeaveCriticalSection(section);
                      return taken;
                    })
      .get();
}

TEST(CriticalSection, EveryEnterNeedsItsLeave) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  EnterCriticalSection(&section);
  EXPECT_TRUE(TryEnterCriticalSection(&section));
  EXPECT_FALSE(TryFromAnotherThread(&section));
  LeaveCriticalSection(&section);
  LeaveCriticalSection(&section);
  // Two enters and one successful try need three leaves, so one is still owed.
  EXPECT_FALSE(TryFromAnotherThread(&section));
  LeaveCriticalSection(&section);
  EXPECT_TRUE(TryFromAnotherThread(&section));
  DeleteCriticalSection(&section);
}

TEST(CriticalSection, EnterWaitsForTheOwner) {
  CRITICAL_SECTION section;
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&section, 4000));
  std::vector<int> order;
  EnterCriticalSection(&section);
  std::promise<void> started;
  std::thread waiter([&] {
    started.set_value();
    EnterCriticalSection(&section);
    order.push_back(2);
    LeaveCriticalSection(&section);
  });
  started.get_future().wait();
  // The waiter may not have reached its enter yet; either way it can add 2 only after the leave
  // below.
  order.push_back(1);
  LeaveCriticalSection(&section);
  waiter.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  DeleteCriticalSection(&section);
}

TEST(CriticalSection, NullSectionIsRefused) {
  EXPECT_FALSE(InitializeCriticalSectionAndSpinCount(nullptr, 0));
  EXPECT_FALSE(TryEnterCriticalSection(nullptr));
}

}  // namespace
