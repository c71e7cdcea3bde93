#include "platform/win32/thread_api.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>

namespace {

// Shared by the handle and the running thread, so either may go first.
struct ThreadState {
  uint32_t sequence = 0;
  uint32_t finished = 0;
  DWORD exitCode = STILL_ACTIVE;
  DWORD threadId = 0;
  uint32_t started = 0;  // futex word: the new thread has published its id
  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID parameter = nullptr;
  pthread_t thread{};
  std::mutex joinLock;
  bool joined = true;  // until the thread exists

  ~ThreadState() {
    if (!joined) pthread_detach(thread);
  }
  // As on Windows, a thread is over only when it has left every instruction of the caller's
  // code: the end of ThreadMain is still the module's code, and a module that waits for its
  // thread and is then unloaded must not find the thread there. Once the thread has said it is
  // finished only that short tail is left, so the join ends at once.
  void Join() {
    std::lock_guard<std::mutex> guard(joinLock);
    if (joined) return;
    pthread_join(thread, nullptr);
    joined = true;
  }
};

class ThreadObject : public CWin32WaitableObject {
 public:
  explicit ThreadObject(std::shared_ptr<ThreadState> state) : state_(std::move(state)) {}
  Acquire TryAcquire() override {
    if (!std::atomic_ref<uint32_t>(state_->finished).load()) return Acquire::kNo;
    state_->Join();
    return Acquire::kYes;
  }
  uint32_t* Sequence() override { return &state_->sequence; }
  ThreadState& state() { return *state_; }

 private:
  std::shared_ptr<ThreadState> state_;
};

void* ThreadMain(void* argument) {
  std::shared_ptr<ThreadState> state(std::move(*static_cast<std::shared_ptr<ThreadState>*>(argument)));
  delete static_cast<std::shared_ptr<ThreadState>*>(argument);
  state->threadId = GetCurrentThreadId();
  KtwWakeWaiters(&state->started);
  const DWORD code = state->start(state->parameter);
  std::atomic_ref<DWORD>(state->exitCode).store(code);
  std::atomic_ref<uint32_t>(state->finished).store(1);
  KtwWakeWaiters(&state->sequence);
  return nullptr;
}

}  // namespace

HANDLE CreateThread(LPVOID, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, DWORD* threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (creationFlags & CREATE_SUSPENDED) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto state = std::make_shared<ThreadState>();
  state->start = start;
  state->parameter = parameter;

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  if (stackSize) {
    if (stackSize < static_cast<SIZE_T>(PTHREAD_STACK_MIN))
      stackSize = static_cast<SIZE_T>(PTHREAD_STACK_MIN);
    pthread_attr_setstacksize(&attributes, stackSize);
  }
  auto* argument = new std::shared_ptr<ThreadState>(state);
  const int failed = pthread_create(&state->thread, &attributes, ThreadMain, argument);
  pthread_attr_destroy(&attributes);
  if (failed) {
    delete argument;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  state->joined = false;
  // The id is known only once the thread runs.
  std::atomic_ref<uint32_t> started(state->started);
  while (started.load() == 0) ::syscall(SYS_futex, &state->started, FUTEX_WAIT, 0, nullptr, nullptr, 0);
  if (threadId) *threadId = state->threadId;
  return Win32RegisterHandle(new ThreadObject(state));
}

BOOL GetExitCodeThread(HANDLE handle, DWORD* exitCode) {
  auto* thread = Win32FindHandle<ThreadObject>(handle);
  if (!thread) return FALSE;
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *exitCode = std::atomic_ref<DWORD>(thread->state().exitCode).load();
  return TRUE;
}

DWORD GetCurrentThreadId() {
  return static_cast<DWORD>(::syscall(SYS_gettid));
}

DWORD GetCurrentProcessId() {
  return static_cast<DWORD>(::getpid());
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  if (milliseconds == INFINITE) {
    for (;;) ::pause();
  }
  struct timespec remaining;
  remaining.tv_sec = static_cast<time_t>(milliseconds / 1000);
  remaining.tv_nsec = static_cast<long>((milliseconds % 1000) * 1000000L);
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}
