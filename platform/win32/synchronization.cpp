#include "platform/win32/synchronization.h"

#include <linux/futex.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/win32/named_objects.h"
#include "platform/win32/utf16.h"

namespace {

using Word = std::atomic_ref<uint32_t>;

uint32_t CurrentThreadToken() {
  return static_cast<uint32_t>(::syscall(SYS_gettid));
}

bool ThreadAlive(uint32_t tid) {
  return ::kill(static_cast<pid_t>(tid), 0) == 0 || errno == EPERM;
}

void FutexWait(uint32_t* word, uint32_t expected, int64_t milliseconds) {
  struct timespec timeout;
  timeout.tv_sec = static_cast<time_t>(milliseconds / 1000);
  timeout.tv_nsec = static_cast<long>((milliseconds % 1000) * 1000000);
  ::syscall(SYS_futex, word, FUTEX_WAIT, expected, &timeout, nullptr, 0);
}

int64_t NowMilliseconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// An event or mutex: its state is either in this object (unnamed) or in the shared header of
// a named object.
class SyncObject : public CWin32WaitableObject {
 public:
  SyncObject() : header_(&local_) {}
  ~SyncObject() override {
    if (named_.fd >= 0) KtwCloseNamedObject(named_);
  }
  void Attach(const KtwNamedObject& named) {
    named_ = named;
    header_ = static_cast<KtwObjectHeader*>(named_.base);
  }
  KtwObjectHeader* header() { return header_; }
  uint32_t* Sequence() override { return &header_->sequence; }

 private:
  KtwObjectHeader local_ = {};
  KtwNamedObject named_;
  KtwObjectHeader* header_;
};

class EventObject : public SyncObject {
 public:
  Acquire TryAcquire() override {
    Word state(header()->state);
    if (Word(header()->manualReset).load()) return state.load() ? Acquire::kYes : Acquire::kNo;
    uint32_t expected = 1;
    return state.compare_exchange_strong(expected, 0) ? Acquire::kYes : Acquire::kNo;
  }
};

class MutexObject : public SyncObject {
 public:
  Acquire TryAcquire() override {
    const uint32_t self = CurrentThreadToken();
    Word owner(header()->state);
    uint32_t current = 0;
    if (owner.compare_exchange_strong(current, self)) {
      header()->recursion = 1;
      return Acquire::kYes;
    }
    if (current == self) {
      ++header()->recursion;
      return Acquire::kYes;
    }
    if (!ThreadAlive(current) && owner.compare_exchange_strong(current, self)) {
      header()->recursion = 1;
      return Acquire::kAbandoned;
    }
    return Acquire::kNo;
  }
  bool NeedsPolling() override { return true; }
};

bool NameGiven(LPCWSTR name) {
  return name && *name;
}

template <typename Kind>
HANDLE CreateNamed(LPCWSTR name, uint32_t kind, bool create, DWORD access, Kind*& made, bool& existed) {
  made = nullptr;
  existed = false;
  KtwNamedObject named;
  switch (KtwOpenNamedObject(std::u16string_view(name), kind, create, 0, named)) {
    case KtwNamedResult::kCreated:
      break;
    case KtwNamedResult::kOpened:
      existed = true;
      break;
    case KtwNamedResult::kNotFound:
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    case KtwNamedResult::kWrongKind:
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    case KtwNamedResult::kBadName:
      SetLastError(ERROR_INVALID_NAME);
      return nullptr;
    case KtwNamedResult::kFailed:
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
  }
  made = new Kind;
  made->Attach(named);
  made->set_access(access);
  return Win32RegisterHandle(made);
}

}  // namespace

void KtwWakeWaiters(uint32_t* sequence) {
  Word(*sequence).fetch_add(1);
  ::syscall(SYS_futex, sequence, FUTEX_WAKE, INT32_MAX, nullptr, nullptr, 0);
}

HANDLE CreateEventW(LPVOID, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  EventObject* event = nullptr;
  HANDLE handle = nullptr;
  bool existed = false;
  if (NameGiven(name)) {
    handle = CreateNamed(name, KTW_OBJECT_EVENT, true, EVENT_ALL_ACCESS, event, existed);
    if (!handle) return nullptr;
  } else {
    event = new EventObject;
    handle = Win32RegisterHandle(event);
  }
  if (!existed) {
    event->header()->manualReset = manualReset ? 1 : 0;
    Word(event->header()->state).store(initialState ? 1 : 0);
  }
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE OpenEventW(DWORD desiredAccess, BOOL, LPCWSTR name) {
  if (!NameGiven(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  EventObject* event = nullptr;
  bool existed = false;
  HANDLE handle = CreateNamed(name, KTW_OBJECT_EVENT, false, desiredAccess, event, existed);
  if (handle) SetLastError(ERROR_SUCCESS);
  return handle;
}

BOOL SetEvent(HANDLE handle) {
  auto* event = Win32FindHandle<EventObject>(handle);
  if (!event) return FALSE;
  if (!(event->access() & EVENT_MODIFY_STATE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  Word(event->header()->state).store(1);
  KtwWakeWaiters(event->Sequence());
  return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
  auto* event = Win32FindHandle<EventObject>(handle);
  if (!event) return FALSE;
  if (!(event->access() & EVENT_MODIFY_STATE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  Word(event->header()->state).store(0);
  return TRUE;
}

HANDLE CreateMutexW(LPVOID, BOOL initialOwner, LPCWSTR name) {
  MutexObject* mutex = nullptr;
  HANDLE handle = nullptr;
  bool existed = false;
  if (NameGiven(name)) {
    handle = CreateNamed(name, KTW_OBJECT_MUTEX, true, MUTEX_ALL_ACCESS, mutex, existed);
    if (!handle) return nullptr;
  } else {
    mutex = new MutexObject;
    handle = Win32RegisterHandle(mutex);
  }
  if (!existed && initialOwner) mutex->TryAcquire();
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE OpenMutexW(DWORD desiredAccess, BOOL, LPCWSTR name) {
  if (!NameGiven(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  MutexObject* mutex = nullptr;
  bool existed = false;
  HANDLE handle = CreateNamed(name, KTW_OBJECT_MUTEX, false, desiredAccess, mutex, existed);
  if (handle) SetLastError(ERROR_SUCCESS);
  return handle;
}

BOOL ReleaseMutex(HANDLE handle) {
  auto* mutex = Win32FindHandle<MutexObject>(handle);
  if (!mutex) return FALSE;
  KtwObjectHeader* header = mutex->header();
  Word owner(header->state);
  if (owner.load() != CurrentThreadToken()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  if (--header->recursion == 0) {
    owner.store(0);
    KtwWakeWaiters(mutex->Sequence());
  }
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  auto* object = Win32FindHandle<CWin32WaitableObject>(handle);
  if (!object) return WAIT_FAILED;
  if (!(object->access() & SYNCHRONIZE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return WAIT_FAILED;
  }
  const int64_t deadline = milliseconds == INFINITE ? INT64_MAX : NowMilliseconds() + milliseconds;
  const int64_t pollSlice = object->NeedsPolling() ? 50 : INT64_MAX;
  for (;;) {
    const uint32_t seen = Word(*object->Sequence()).load();
    switch (object->TryAcquire()) {
      case CWin32WaitableObject::Acquire::kYes:
        return WAIT_OBJECT_0;
      case CWin32WaitableObject::Acquire::kAbandoned:
        return WAIT_ABANDONED;
      case CWin32WaitableObject::Acquire::kNo:
        break;
    }
    const int64_t now = NowMilliseconds();
    if (now >= deadline) return WAIT_TIMEOUT;
    int64_t slice = deadline - now;
    if (slice > pollSlice) slice = pollSlice;
    if (slice > 3600000) slice = 3600000;
    FutexWait(object->Sequence(), seen, slice);
  }
}
