// Directory listing of the Windows stand-in: FindFirstFileW, FindNextFileW and FindClose.
//
// The pattern is a folder and a last component that may hold the wildcards '*' and '?' (matched
// without regard to case, as on Windows); "<folder>\*" also lists "." and "..". The folder is
// read once when the search starts and its entries are handed out in name order. A symbolic
// link is reported with FILE_ATTRIBUTE_REPARSE_POINT (and FILE_ATTRIBUTE_DIRECTORY when it leads
// to a folder), as Windows reports junctions, so a recursive walk can leave it alone.
#pragma once

#include "platform/win32/handle.h"
#include "platform/win32/registry.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/types.h"

constexpr DWORD ERROR_NO_MORE_FILES = 18;

constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[260];
  WCHAR cAlternateFileName[14];
};
static_assert(sizeof(WIN32_FIND_DATAW) == 592, "WIN32_FIND_DATAW keeps its Windows size");

// The first match, or INVALID_HANDLE_VALUE with ERROR_PATH_NOT_FOUND (no such folder) or
// ERROR_FILE_NOT_FOUND (nothing matches). Names longer than 259 units are left out.
HANDLE FindFirstFileW(LPCWSTR fileName, WIN32_FIND_DATAW* findData);
// FALSE with ERROR_NO_MORE_FILES after the last match.
BOOL FindNextFileW(HANDLE findFile, WIN32_FIND_DATAW* findData);
BOOL FindClose(HANDLE findFile);
