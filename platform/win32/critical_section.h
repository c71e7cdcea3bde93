// Win32 critical sections over pthread mutexes. Recursive for the owning thread, as on
// Windows: every Enter (or successful TryEnter) needs its own Leave.
#pragma once

#ifndef _WIN32
#include <pthread.h>
#endif

#include "platform/win32/types.h"

#ifdef _WIN32
// Room for the system's own critical section, which the Windows side keeps here.
struct CRITICAL_SECTION {
  alignas(8) unsigned char storage[40];
};
#else
struct CRITICAL_SECTION {
  pthread_mutex_t mutex;
};
#endif
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
// The spin count has no meaning here; the call always succeeds on a valid section.
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
void EnterCriticalSection(LPCRITICAL_SECTION section);
// TRUE when the section is now held by the caller (free, or already the caller's).
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
