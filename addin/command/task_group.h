// A small task group: each task runs on a worker thread of its own, and the group can be waited
// for, with or without a bound. The command base runs its deferred connect step on one.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "platform/win32/types.h"

class CTaskGroup {
 public:
  CTaskGroup() = default;
  CTaskGroup(const CTaskGroup&) = delete;
  CTaskGroup& operator=(const CTaskGroup&) = delete;
  // Waits for every task: a task never outlives the group that runs it.
  ~CTaskGroup();

  // Starts the task on a new worker thread; false (and nothing runs) when no thread can be made.
  bool run(std::function<void()> task);
  // Waits until every task started so far has ended, at most `milliseconds` in all (INFINITE:
  // no bound). True when none runs any more; the ended threads' handles are then closed.
  bool wait(DWORD milliseconds);
  bool is_running();

 private:
  std::mutex m_lock;
  std::vector<HANDLE> m_threads;
};
