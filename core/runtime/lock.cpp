/*
 * Null-tolerant forwards to the lock's own methods; TryLock answers false for null, just as for a
 * busy lock.
 */
#include "core/runtime/lock.h"

void CQV_Lock::Init(CQV_Lock* lock) {
  if (lock) lock->Init();
}

void CQV_Lock::Destroy(CQV_Lock* lock) {
  if (lock) lock->Destroy();
}

bool CQV_Lock::TryLock(CQV_Lock* lock) {
  return lock && lock->TryLock();
}

void CQV_Lock::Lock(CQV_Lock* lock) {
  if (lock) lock->Lock();
}

void CQV_Lock::Unlock(CQV_Lock* lock) {
  if (lock) lock->Unlock();
}
