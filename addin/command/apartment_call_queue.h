// Calls handed to the thread that owns apartment-bound objects (Excel's ribbon, the command
// bars). A worker thread never calls such an object itself: it posts the call here and the owner
// thread runs it the next time it pumps the queue, which the add-in does at each of its entry
// points (every ribbon callback, event and extensibility call arrives on that thread).
#pragma once

#include <deque>
#include <functional>
#include <mutex>

#include "platform/win32/types.h"

class CApartmentCallQueue {
 public:
  // The calling thread becomes the owner and the queue accepts calls.
  void Open();
  // Refuses further calls and drops those not yet run (their objects may be gone).
  void Close();

  // On the owner thread the call runs at once; elsewhere it waits for the owner's next pump.
  // False when the queue is closed and the call was dropped.
  bool Post(std::function<void()> call);
  // Runs the pending calls in the order they were posted, when called on the owner thread
  // (elsewhere it does nothing); answers how many ran. A call that raises is dropped.
  size_t Pump();

  DWORD OwnerThread();
  size_t Pending();

 private:
  std::mutex m_lock;
  std::deque<std::function<void()>> m_calls;
  DWORD m_owner = 0;
  bool m_open = false;
};
