// Temporary file names, long path names, folder chains and file attributes of the Windows
// stand-in. Paths follow platform/win32/file_api.h ('\' and '/' both separate).
//
// Linux has no hidden or system bit: SetFileAttributesW keeps FILE_ATTRIBUTE_HIDDEN and
// FILE_ATTRIBUTE_SYSTEM for the process in a table that GetFileAttributesW reports from, and maps
// FILE_ATTRIBUTE_READONLY onto the owner's write permission.
#pragma once

#include <string>

#include "platform/win32/handle.h"
#include "platform/win32/types.h"
#include "platform/win32/window_types.h"

constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x04;

// "<path>\<up to three units of prefix><hex number>.TMP" into tempFileName (MAX_PATH units).
// unique 0: numbers are tried until a new file can be created, and that file is left behind;
// otherwise the name is built from unique and no file is made. Returns the number used, 0 on
// failure (last error set).
UINT GetTempFileNameW(LPCWSTR pathName, LPCWSTR prefixString, UINT unique, LPWSTR tempFileName);

// There are no short names here, so the long form of an existing path is the path itself.
// Returns its length, the size needed (terminator included) when the buffer is too small, or 0
// with ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND when it does not exist.
DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD bufferLength);

// Creates every missing folder of a full path. ERROR_SUCCESS, ERROR_ALREADY_EXISTS when the last
// folder was there already, ERROR_FILE_EXISTS when a file has its name, ERROR_BAD_PATHNAME for a
// relative path, or the error of the level that could not be made. Windows itself answers
// ERROR_ALREADY_EXISTS for a file of the name too.
int SHCreateDirectoryExW(HWND window, LPCWSTR path, LPVOID securityAttributes);

BOOL SetFileAttributesW(LPCWSTR fileName, DWORD fileAttributes);

// The process's current folder (its Linux path in UTF-16): its length, or the size needed
// (terminator included) when the buffer is too small, or 0 with the last error set.
DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer);
BOOL SetCurrentDirectoryW(LPCWSTR path);

// Stand-in only: the hidden and system bits set on the native path in this process.
DWORD KtwStoredFileAttributes(const std::string& nativePath);
