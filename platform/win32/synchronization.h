// Events, mutexes and waits of the Windows stand-in.
//
// Named events and mutexes work across processes (platform/win32/named_objects.h); unnamed ones
// live in the process. A mutex belongs to a thread and may be taken again by it (each wait needs
// its ReleaseMutex); when its owner ends without releasing it, the next waiter gets it with
// WAIT_ABANDONED. Waits sleep on a futex, so SetEvent in one process wakes waiters in another.
// The security attributes of the Create functions are accepted for the Windows signature and
// ignored; handles get the access rights they were opened with, checked as on Windows (SetEvent
// needs EVENT_MODIFY_STATE, waits need SYNCHRONIZE).
#pragma once

#include <cstdint>

#include "platform/win32/handle.h"
#include "platform/win32/types.h"
#include "platform/win32/win32_errors.h"

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;

constexpr DWORD SYNCHRONIZE = 0x00100000u;
constexpr DWORD EVENT_MODIFY_STATE = 0x0002;
constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003u;
constexpr DWORD MUTEX_MODIFY_STATE = 0x0001;
constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001u;

// A handle kind that waits can be made on.
class CWin32WaitableObject : public CWin32HandleObject {
 public:
  enum class Acquire { kNo, kYes, kAbandoned };
  // Takes the object when it is signaled (and resets an auto-reset event, owns a mutex).
  virtual Acquire TryAcquire() = 0;
  // The futex word that changes whenever the object may have become signaled.
  virtual uint32_t* Sequence() = 0;
  // Whether a wait must look again now and then without a wake-up (an owner that died).
  virtual bool NeedsPolling() { return false; }
  DWORD access() const { return access_; }
  void set_access(DWORD access) { access_ = access; }

 private:
  DWORD access_ = 0xFFFFFFFFu;
};

// Signals sequence to every waiter of the futex word.
void KtwWakeWaiters(uint32_t* sequence);

// An existing name opens the object (last error ERROR_ALREADY_EXISTS; the other arguments are
// then ignored); a name used by another kind of object gives null with ERROR_INVALID_HANDLE.
HANDLE CreateEventW(LPVOID securityAttributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
// Null with ERROR_FILE_NOT_FOUND when no such event exists.
HANDLE OpenEventW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

HANDLE CreateMutexW(LPVOID securityAttributes, BOOL initialOwner, LPCWSTR name);
HANDLE OpenMutexW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
// FALSE with ERROR_NOT_OWNER unless the calling thread owns the mutex.
BOOL ReleaseMutex(HANDLE mutex);

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
