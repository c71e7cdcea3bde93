// Critical sections, threads and the environment over the real API (sdk.h).
#include "platform/win32/critical_section.h"
#include "platform/win32/handle.h"
#include "platform/win32/process_api.h"
#include "platform/win32/synchronization.h"
#include "platform/win32/thread_api.h"
#include "platform/win32/windows/sdk.h"

static_assert(sizeof(CRITICAL_SECTION) == KtwSdk::kCriticalSectionSize);

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  KtwSdk::InitializeCriticalSection(section->storage);
}
// A null section is refused, as on the Linux side, where Windows would fault.
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount) {
  if (!section) return FALSE;
  return KtwSdk::InitializeCriticalSectionAndSpinCount(section->storage, spinCount);
}
void EnterCriticalSection(LPCRITICAL_SECTION section) {
  KtwSdk::EnterCriticalSection(section->storage);
}
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  if (!section) return FALSE;
  return KtwSdk::TryEnterCriticalSection(section->storage);
}
void LeaveCriticalSection(LPCRITICAL_SECTION section) {
  KtwSdk::LeaveCriticalSection(section->storage);
}
void DeleteCriticalSection(LPCRITICAL_SECTION section) {
  KtwSdk::DeleteCriticalSection(section->storage);
}

HANDLE CreateThread(LPVOID, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, DWORD* threadId) {
  // The layer has no ResumeThread, so a suspended thread would never run (thread_api.h).
  if (creationFlags & CREATE_SUSPENDED) {
    KtwSdk::SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  return KtwSdk::CreateThread(stackSize, start, parameter, creationFlags, threadId);
}
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
  return KtwSdk::GetExitCodeThread(thread, exitCode);
}
DWORD GetCurrentThreadId() {
  return KtwSdk::GetCurrentThreadId();
}
DWORD GetCurrentProcessId() {
  return KtwSdk::GetCurrentProcessId();
}
void Sleep(DWORD milliseconds) {
  KtwSdk::Sleep(milliseconds);
}
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
  return KtwSdk::GetEnvironmentVariableA(name, buffer, size);
}
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return KtwSdk::WaitForSingleObject(handle, milliseconds);
}
// The start-up record is not passed on: a process of the caller's own console, with no handles
// inherited (inheritHandles must be FALSE) and the caller's environment.
BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPVOID, LPVOID, BOOL inheritHandles,
                    DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory, STARTUPINFOW*,
                    PROCESS_INFORMATION* processInformation) {
  if (inheritHandles || environment || !processInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return KtwSdk::CreateProcessW(
      reinterpret_cast<const wchar_t*>(applicationName), reinterpret_cast<wchar_t*>(commandLine),
      creationFlags, reinterpret_cast<const wchar_t*>(currentDirectory), &processInformation->hProcess,
      &processInformation->hThread, &processInformation->dwProcessId, &processInformation->dwThreadId);
}
