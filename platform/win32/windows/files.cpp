// Errors, handles, files, folders, searches and profile files over the real API (sdk.h).
#include <cstring>

#include "platform/win32/file_api.h"
#include "platform/win32/file_search.h"
#include "platform/win32/handle.h"
#include "platform/win32/ini_profile.h"
#include "platform/win32/path_api.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/windows/sdk.h"

namespace {

const wchar_t* Wide(LPCWSTR text) {
  return reinterpret_cast<const wchar_t*>(text);
}

uint64_t FromFileTime(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

DWORD GetLastError() {
  return KtwSdk::GetLastError();
}
void SetLastError(DWORD error) {
  KtwSdk::SetLastError(error);
}
BOOL CloseHandle(HANDLE handle) {
  return KtwSdk::CloseHandle(handle);
}

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPVOID, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE) {
  return KtwSdk::CreateFileW(Wide(fileName), desiredAccess, shareMode, creationDisposition,
                             flagsAndAttributes);
}
// A file made in the user's profile inherits its protection, which lets only the user (and the
// system and administrators) in: the Windows form of an owner-only file.
HANDLE KtwCreateOwnerOnlyFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                               DWORD creationDisposition) {
  return KtwSdk::CreateFileW(Wide(fileName), desiredAccess, shareMode, creationDisposition,
                             FILE_ATTRIBUTE_NORMAL);
}
HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPVOID, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE) {
  return KtwSdk::CreateFileA(fileName, desiredAccess, shareMode, creationDisposition, flagsAndAttributes);
}
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead, LPVOID overlapped) {
  if (overlapped) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return KtwSdk::ReadFile(file, buffer, bytesToRead, bytesRead);
}
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, DWORD* bytesWritten, LPVOID overlapped) {
  if (overlapped) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return KtwSdk::WriteFile(file, buffer, bytesToWrite, bytesWritten);
}
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distanceToMove, LARGE_INTEGER* newFilePointer,
                      DWORD moveMethod) {
  int64_t position = 0;
  const BOOL ok = KtwSdk::SetFilePointerEx(file, distanceToMove.QuadPart, &position, moveMethod);
  if (ok && newFilePointer) newFilePointer->QuadPart = position;
  return ok;
}
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* fileSize) {
  int64_t size = 0;
  const BOOL ok = KtwSdk::GetFileSizeEx(file, &size);
  if (ok && fileSize) fileSize->QuadPart = size;
  return ok;
}
BOOL FlushFileBuffers(HANDLE file) {
  return KtwSdk::FlushFileBuffers(file);
}
BOOL SetEndOfFile(HANDLE file) {
  return KtwSdk::SetEndOfFile(file);
}
BOOL DeleteFileW(LPCWSTR fileName) {
  return KtwSdk::DeleteFileW(Wide(fileName));
}
BOOL DeleteFileA(LPCSTR fileName) {
  return KtwSdk::DeleteFileA(fileName);
}
BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags) {
  return KtwSdk::MoveFileExW(Wide(existingFileName), Wide(newFileName), flags);
}
BOOL MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags) {
  return KtwSdk::MoveFileExA(existingFileName, newFileName, flags);
}
BOOL SetFileTime(HANDLE file, const FILETIME* creationTime, const FILETIME* lastAccessTime,
                 const FILETIME* lastWriteTime) {
  uint64_t times[3] = {};
  if (creationTime) times[0] = FromFileTime(*creationTime);
  if (lastAccessTime) times[1] = FromFileTime(*lastAccessTime);
  if (lastWriteTime) times[2] = FromFileTime(*lastWriteTime);
  return KtwSdk::SetFileTime(file, creationTime ? &times[0] : nullptr, lastAccessTime ? &times[1] : nullptr,
                             lastWriteTime ? &times[2] : nullptr);
}
BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime) {
  if (!localFileTime || !fileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  uint64_t utc = 0;
  if (!KtwSdk::LocalFileTimeToFileTime(FromFileTime(*localFileTime), &utc)) return FALSE;
  fileTime->dwLowDateTime = static_cast<DWORD>(utc);
  fileTime->dwHighDateTime = static_cast<DWORD>(utc >> 32);
  return TRUE;
}

BOOL SHGetSpecialFolderPathW(HWND, LPWSTR path, int csidl, BOOL create) {
  if (create) csidl |= CSIDL_FLAG_CREATE;
  return SHGetFolderPathW(nullptr, csidl, nullptr, 0, path) == S_OK;
}
HRESULT SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD flags, LPWSTR path) {
  if (!path) return E_INVALIDARG;
  return KtwSdk::SHGetFolderPathW(csidl, flags, reinterpret_cast<wchar_t*>(path));
}
BOOL CreateDirectoryW(LPCWSTR path, LPVOID) {
  return KtwSdk::CreateDirectoryW(Wide(path));
}
DWORD GetFileAttributesW(LPCWSTR path) {
  return KtwSdk::GetFileAttributesW(Wide(path));
}
BOOL PathFileExistsW(LPCWSTR path) {
  return path && KtwSdk::GetFileAttributesW(Wide(path)) != INVALID_FILE_ATTRIBUTES;
}
DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
  return KtwSdk::GetTempPathW(bufferLength, reinterpret_cast<wchar_t*>(buffer));
}
UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) {
  return KtwSdk::GetSystemDirectoryW(reinterpret_cast<wchar_t*>(buffer), size);
}

static_assert(sizeof(WIN32_FIND_DATAW) == KtwSdk::kFindDataWSize);

HANDLE FindFirstFileW(LPCWSTR fileName, WIN32_FIND_DATAW* findData) {
  return KtwSdk::FindFirstFileW(Wide(fileName), findData);
}
BOOL FindNextFileW(HANDLE findFile, WIN32_FIND_DATAW* findData) {
  return KtwSdk::FindNextFileW(findFile, findData);
}
BOOL FindClose(HANDLE findFile) {
  return KtwSdk::FindClose(findFile);
}
UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefixString, UINT unique, LPWSTR tempFileName) {
  return KtwSdk::GetTempFileNameW(Wide(pathName), Wide(prefixString), unique,
                                  reinterpret_cast<wchar_t*>(tempFileName));
}
DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD bufferLength) {
  return KtwSdk::GetLongPathNameW(Wide(shortPath), reinterpret_cast<wchar_t*>(longPath), bufferLength);
}
// Only default security, as in the layer's CreateDirectoryW.
int SHCreateDirectoryExW(HWND window, LPCWSTR path, LPVOID securityAttributes) {
  if (securityAttributes) return ERROR_INVALID_PARAMETER;
  return KtwSdk::SHCreateDirectoryExW(window, Wide(path));
}
BOOL SetFileAttributesW(LPCWSTR fileName, DWORD fileAttributes) {
  return KtwSdk::SetFileAttributesW(Wide(fileName), fileAttributes);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName) {
  return KtwSdk::GetPrivateProfileIntW(Wide(section), Wide(key), defaultValue, Wide(fileName));
}
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR returned,
                               DWORD size, LPCWSTR fileName) {
  return KtwSdk::GetPrivateProfileStringW(Wide(section), Wide(key), Wide(defaultValue),
                                          reinterpret_cast<wchar_t*>(returned), size, Wide(fileName));
}
