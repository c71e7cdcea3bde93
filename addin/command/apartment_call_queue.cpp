#include "addin/command/apartment_call_queue.h"

#include "platform/win32/thread_api.h"

namespace {

void RunGuarded(const std::function<void()>& call) {
  try {
    call();
  } catch (...) {
    // A refresh that fails is not retried: the next invalidation redraws the controls anyway.
  }
}

}  // namespace

void CApartmentCallQueue::Open() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_owner = GetCurrentThreadId();
  m_open = true;
}

void CApartmentCallQueue::Close() {
  std::deque<std::function<void()>> dropped;
  std::lock_guard<std::mutex> guard(m_lock);
  m_open = false;
  dropped.swap(m_calls);
}

bool CApartmentCallQueue::Post(std::function<void()> call) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_open) return false;
    if (m_owner != GetCurrentThreadId()) {
      m_calls.push_back(std::move(call));
      return true;
    }
  }
  // Earlier calls go first, so a refresh never overtakes the state change posted before it.
  Pump();
  RunGuarded(call);
  return true;
}

size_t CApartmentCallQueue::Pump() {
  size_t ran = 0;
  for (;;) {
    std::function<void()> call;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      if (!m_open || m_owner != GetCurrentThreadId() || m_calls.empty()) return ran;
      call = std::move(m_calls.front());
      m_calls.pop_front();
    }
    RunGuarded(call);
    ++ran;
  }
}

DWORD CApartmentCallQueue::OwnerThread() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_owner;
}

size_t CApartmentCallQueue::Pending() {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_calls.size();
}
