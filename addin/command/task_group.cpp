#include "addin/command/task_group.h"

#include <new>

#include "platform/win32/handle.h"
#include "platform/win32/system_time.h"
#include "platform/win32/thread_api.h"

namespace {

DWORD RunTask(LPVOID parameter) {
  auto* task = static_cast<std::function<void()>*>(parameter);
  try {
    (*task)();
  } catch (...) {
    // A task has no caller to report to; what it failed to do stays undone.
  }
  delete task;
  return 0;
}

}  // namespace

CTaskGroup::~CTaskGroup() {
  wait(INFINITE);
}

bool CTaskGroup::run(std::function<void()> task) {
  auto* owned = new (std::nothrow) std::function<void()>(std::move(task));
  if (!owned) return false;
  HANDLE thread = CreateThread(nullptr, 0, &RunTask, owned, 0, nullptr);
  if (!thread) {
    delete owned;
    return false;
  }
  std::lock_guard<std::mutex> guard(m_lock);
  m_threads.push_back(thread);
  return true;
}

bool CTaskGroup::wait(DWORD milliseconds) {
  std::vector<HANDLE> threads;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    threads.swap(m_threads);
  }
  ULONGLONG start = GetTickCount64();
  std::vector<HANDLE> running;
  for (HANDLE thread : threads) {
    DWORD left = INFINITE;
    if (milliseconds != INFINITE) {
      ULONGLONG spent = GetTickCount64() - start;
      left = spent >= milliseconds ? 0 : static_cast<DWORD>(milliseconds - spent);
    }
    if (WaitForSingleObject(thread, left) == WAIT_OBJECT_0)
      CloseHandle(thread);
    else
      running.push_back(thread);
  }
  std::lock_guard<std::mutex> guard(m_lock);
  m_threads.insert(m_threads.begin(), running.begin(), running.end());
  return m_threads.empty();
}

bool CTaskGroup::is_running() {
  return !wait(0);
}
