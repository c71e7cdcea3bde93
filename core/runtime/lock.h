// The engine's one lock: a recursive critical section embedded in its owner. The owner calls
// Init before first use and Destroy after last use. The static forms accept a null lock and
// then do nothing, for owners whose lock is optional.
#pragma once

#include "platform/win32/critical_section.h"

class CQV_Lock {
 public:
  void Init() { InitializeCriticalSectionAndSpinCount(&m_Section, 0); }
  void Destroy() { DeleteCriticalSection(&m_Section); }
  bool TryLock() { return TryEnterCriticalSection(&m_Section) != FALSE; }
  void Lock() { EnterCriticalSection(&m_Section); }
  void Unlock() { LeaveCriticalSection(&m_Section); }

  static void Init(CQV_Lock* lock);
  static void Destroy(CQV_Lock* lock);
  static bool TryLock(CQV_Lock* lock);
  static void Lock(CQV_Lock* lock);
  static void Unlock(CQV_Lock* lock);

 private:
  CRITICAL_SECTION m_Section;
};

// Holds a lock (which may be null) for the lifetime of a scope.
class CQV_LockScope {
 public:
  explicit CQV_LockScope(CQV_Lock* lock) : m_Lock(lock) { CQV_Lock::Lock(m_Lock); }
  ~CQV_LockScope() { CQV_Lock::Unlock(m_Lock); }
  CQV_LockScope(const CQV_LockScope&) = delete;
  CQV_LockScope& operator=(const CQV_LockScope&) = delete;

 private:
  CQV_Lock* m_Lock;
};
