// Mappings backed by the paging file over the real API (sdk.h), named in the session's namespace as
// the other named objects are.
#include "platform/win32/file_mapping.h"

#include "platform/win32/windows/sdk.h"

// Only the paging file backs a mapping, as on the layer's other side.
HANDLE CreateFileMappingW(HANDLE file, LPVOID securityAttributes, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name) {
  if (file != INVALID_HANDLE_VALUE || securityAttributes) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  const uint64_t size = (static_cast<uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
  return KtwSdk::CreateFileMappingW(protect, size, reinterpret_cast<const wchar_t*>(name));
}
HANDLE OpenFileMappingW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name) {
  return KtwSdk::OpenFileMappingW(desiredAccess, inheritHandle, reinterpret_cast<const wchar_t*>(name));
}
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD fileOffsetHigh, DWORD fileOffsetLow,
                     SIZE_T bytesToMap) {
  const uint64_t offset = (static_cast<uint64_t>(fileOffsetHigh) << 32) | fileOffsetLow;
  return KtwSdk::MapViewOfFile(mapping, desiredAccess, offset, bytesToMap);
}
BOOL UnmapViewOfFile(LPCVOID baseAddress) {
  return KtwSdk::UnmapViewOfFile(baseAddress);
}
// Windows maps whole pages: a view reaches to the end of its last page.
SIZE_T KtwMappedViewSize(LPCVOID baseAddress) {
  return baseAddress ? KtwSdk::ViewRegionSize(baseAddress) : 0;
}
