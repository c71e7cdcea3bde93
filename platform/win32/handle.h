// Kernel handles of the Windows stand-in.
//
// Every HANDLE this layer gives out points at a live CWin32HandleObject recorded in one
// process-wide table, so CloseHandle works on any kind of handle (files here; events, mutexes,
// threads elsewhere in the layer) and a stale or foreign handle is refused with
// ERROR_INVALID_HANDLE instead of being dereferenced.
//
// To add a handle kind: derive from CWin32HandleObject, release the OS resource in the
// destructor, hand out Win32RegisterHandle(new Kind(...)), and find the object again with
// Win32FindHandle<Kind>(handle), which yields null for a handle of another kind.
//
// The thread's last-error value lives here too, since every handle kind reports through it.
#pragma once

#include "platform/win32/types.h"

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;

DWORD GetLastError();
void SetLastError(DWORD error);

class CWin32HandleObject {
 public:
  CWin32HandleObject() = default;
  CWin32HandleObject(const CWin32HandleObject&) = delete;
  CWin32HandleObject& operator=(const CWin32HandleObject&) = delete;
  virtual ~CWin32HandleObject();
};

// Takes ownership of object and returns its handle; null object gives INVALID_HANDLE_VALUE.
HANDLE Win32RegisterHandle(CWin32HandleObject* object);

// The live object behind handle, or null (last error ERROR_INVALID_HANDLE) when the handle is
// null, INVALID_HANDLE_VALUE, already closed or was never handed out.
CWin32HandleObject* Win32LookupHandle(HANDLE handle);

template <typename Kind>
Kind* Win32FindHandle(HANDLE handle) {
  Kind* object = dynamic_cast<Kind*>(Win32LookupHandle(handle));
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

// Forgets the handle and destroys its object. FALSE with ERROR_INVALID_HANDLE for a handle that
// is not live. The caller must not be using the handle on another thread at the same time.
BOOL CloseHandle(HANDLE handle);
