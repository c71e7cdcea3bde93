// File mappings of the Windows stand-in, for shared memory between processes.
//
// Only mappings backed by the paging file (file handle INVALID_HANDLE_VALUE) are supported;
// they are zero-filled. A named mapping lives in the named-objects folder
// (platform/win32/named_objects.h) and exists while a handle or a view of it is open anywhere.
#pragma once

#include "platform/win32/handle.h"
#include "platform/win32/types.h"
#include "platform/win32/win32_errors.h"

constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;

constexpr DWORD FILE_MAP_COPY = 0x0001;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001Fu;

// An existing name opens that mapping (ERROR_ALREADY_EXISTS; its size stays); a name used by
// another kind of object gives null with ERROR_INVALID_HANDLE. A real file handle gives
// ERROR_NOT_SUPPORTED, a size of 0 ERROR_INVALID_PARAMETER.
HANDLE CreateFileMappingW(HANDLE file, LPVOID securityAttributes, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCWSTR name);
// Null with ERROR_FILE_NOT_FOUND when no such mapping exists.
HANDLE OpenFileMappingW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
// The offset must be a multiple of 65536 (ERROR_MAPPED_ALIGNMENT); bytes 0 maps to the end.
// A view stays valid after the mapping handle is closed.
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD fileOffsetHigh, DWORD fileOffsetLow,
                     SIZE_T bytesToMap);
BOOL UnmapViewOfFile(LPCVOID baseAddress);
// The bytes a view of MapViewOfFile can be read at (Windows counts whole pages); 0 for an address
// that starts no view.
SIZE_T KtwMappedViewSize(LPCVOID baseAddress);
