// The machine's drives, memory, processor, name, version, clock and UI languages over the real API
// (sdk.h).
#include "platform/win32/system_info.h"
#include "platform/win32/system_time.h"
#include "platform/win32/ui_language.h"
#include "platform/win32/windows/sdk.h"

static_assert(sizeof(SYSTEM_INFO) == KtwSdk::kSystemInfoSize);
static_assert(sizeof(MEMORYSTATUS) == KtwSdk::kMemoryStatusSize);

DWORD GetLogicalDriveStringsA(DWORD bufferLength, LPSTR buffer) {
  return KtwSdk::GetLogicalDriveStringsA(bufferLength, buffer);
}
BOOL GetVolumeInformationA(LPCSTR rootPath, LPSTR volumeName, DWORD volumeNameSize, DWORD* serialNumber,
                           DWORD* maximumComponentLength, DWORD* fileSystemFlags, LPSTR fileSystemName,
                           DWORD fileSystemNameSize) {
  return KtwSdk::GetVolumeInformationA(rootPath, volumeName, volumeNameSize, serialNumber,
                                       maximumComponentLength, fileSystemFlags, fileSystemName,
                                       fileSystemNameSize);
}
// A device is opened as a file of that name ("\\.\PhysicalDrive0", "\\.\Scsi0:").
HANDLE KtwOpenDeviceA(LPCSTR deviceName, DWORD desiredAccess, DWORD shareMode) {
  return KtwSdk::CreateFileA(deviceName, desiredAccess, shareMode, OPEN_EXISTING, 0);
}
BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize,
                     LPVOID outBuffer, DWORD outBufferSize, DWORD* bytesReturned, LPVOID overlapped) {
  if (overlapped) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return KtwSdk::DeviceIoControl(device, ioControlCode, inBuffer, inBufferSize, outBuffer, outBufferSize,
                                 bytesReturned);
}
void GlobalMemoryStatus(MEMORYSTATUS* status) {
  KtwSdk::GlobalMemoryStatus(status);
}
void GetSystemInfo(SYSTEM_INFO* info) {
  KtwSdk::GetSystemInfo(info);
}
BOOL GetComputerNameA(LPSTR buffer, DWORD* size) {
  return KtwSdk::GetComputerNameA(buffer, size);
}
BOOL GetComputerNameW(LPWSTR buffer, DWORD* size) {
  return KtwSdk::GetComputerNameW(reinterpret_cast<wchar_t*>(buffer), size);
}
void GetSystemTimeAsFileTime(FILETIME* time) {
  const uint64_t now = KtwSdk::GetSystemTimeAsFileTime();
  time->dwLowDateTime = static_cast<DWORD>(now);
  time->dwHighDateTime = static_cast<DWORD>(now >> 32);
}

static_assert(sizeof(OSVERSIONINFOEXW) == KtwSdk::kOsVersionInfoExWSize);
static_assert(sizeof(SYSTEMTIME) == KtwSdk::kSystemTimeSize);

// The record's size must be set, as the layer's other side asks.
BOOL GetVersionExW(OSVERSIONINFOEXW* info) {
  if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return KtwSdk::GetVersionExW(info);
}
void GetLocalTime(SYSTEMTIME* time) {
  KtwSdk::GetLocalTime(time);
}
LANGID GetUserDefaultUILanguage() {
  return KtwSdk::GetUserDefaultUILanguage();
}
LANGID GetSystemDefaultUILanguage() {
  return KtwSdk::GetSystemDefaultUILanguage();
}
