/*
 * Checks that calls posted to CApartmentCallQueue run on the thread that opened it, and that
 * CTaskGroup keeps track of its background tasks. Other threads only add to the queue; the owner
 * empties it through Pump or through a Post of its own. The tests join each worker before looking
 * at results, which also makes their unlocked variables fit to read.
 */
#include "addin/command/apartment_call_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "addin/command/task_group.h"
#include "platform/win32/synchronization.h"
#include "platform/win32/thread_api.h"

namespace {

TEST(ApartmentCallQueue, WorkerCallsRunOnlyWhenTheOwnerPumps) {
  CApartmentCallQueue queue;
  queue.Open();
  std::string order;
  DWORD ranOn = 0;
  std::thread worker([&] {
    EXPECT_TRUE(queue.Post([&] {
      order += "a";
      ranOn = GetCurrentThreadId();
    }));
    EXPECT_TRUE(queue.Post([&] { order += "b"; }));
    EXPECT_EQ(queue.Pump(), 0u);  // not the owner: nothing runs here
  });
  worker.join();
  EXPECT_EQ(order, "");
  // A call from the owner itself runs at once, after what was queued before it.
  EXPECT_TRUE(queue.Post([&] { order += "c"; }));
  EXPECT_EQ(order, "abc");
  EXPECT_EQ(ranOn, GetCurrentThreadId());
}

TEST(ApartmentCallQueue, ClosedQueueDropsCallsAndARaisingCallIsContained) {
  CApartmentCallQueue queue;
  queue.Open();
  int ran = 0;
  std::thread([&] {
    queue.Post([] { throw 1; });
    queue.Post([&] { ++ran; });
  }).join();
  // The call that throws is counted as well, and it doesn't stop the one behind it.
  EXPECT_EQ(queue.Pump(), 2u);
  EXPECT_EQ(ran, 1);
  std::thread([&] { queue.Post([&] { ++ran; }); }).join();
  queue.Close();
  EXPECT_FALSE(queue.Post([&] { ++ran; }));
  EXPECT_EQ(queue.Pump(), 0u);
  EXPECT_EQ(ran, 1);
}

TEST(TaskGroup, BoundedWaitReportsARunningTaskAndTheGroupWaitsAtTheEnd) {
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(go, nullptr);
  bool done = false;
  {
    CTaskGroup group;
    ASSERT_TRUE(group.run([&] {
      WaitForSingleObject(go, INFINITE);
      done = true;
    }));
    EXPECT_FALSE(group.wait(0));
    EXPECT_TRUE(group.is_running());
    SetEvent(go);
    EXPECT_TRUE(group.wait(INFINITE));
    EXPECT_TRUE(done);
    done = false;
    // The event is manual-reset and still set from the first task; without the reset the second
    // task wouldn't block.
    ResetEvent(go);
    ASSERT_TRUE(group.run([&] {
      WaitForSingleObject(go, INFINITE);
      done = true;
    }));
    SetEvent(go);
  }  // the destructor waits for the second task
  EXPECT_TRUE(done);
  CloseHandle(go);
}

}  // namespace
