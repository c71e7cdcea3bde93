// Win32 file functions over POSIX file descriptors.
//
// Paths: wide paths are UTF-16 and narrow paths text in the ANSI code page (GetACP), both
// turned into the UTF-8 names Linux stores; '\' and '/' are both separators. Share modes are accepted but not
// enforced (POSIX has no mandatory sharing locks). Failures set the thread's last error
// (platform/win32/handle.h) with the Windows codes.
//
// CREATE_ALWAYS on an existing entry and TRUNCATE_EXISTING never empty a file through a symbolic
// link: a link there fails with ERROR_ACCESS_DENIED and the file it names stays as it was.
//
// For tests, KTW_DISK_FULL_FOLDER names a folder whose files stand on a full disk: files there
// open and are made as usual, but every WriteFile of one or more bytes to one opened for writing
// fails with ERROR_DISK_FULL.
#pragma once

#include "platform/win32/handle.h"
#include "platform/win32/registry.h"  // FILETIME
#include "platform/win32/types.h"

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;

union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};

// securityAttributes and templateFile are accepted for the Windows signature and ignored.
HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPVOID securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
// CreateFileW for a file only its owner may read or write, as a file inheriting the user
// profile's protection is on Windows: a file made gets mode 0600, and an existing one opened is
// given it (failing with ERROR_ACCESS_DENIED when it cannot be, e.g. another user's file).
HANDLE KtwCreateOwnerOnlyFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode,
                               DWORD creationDisposition);
HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPVOID securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);

// Synchronous only: overlapped must be null. At the end of the file ReadFile succeeds with 0.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead, LPVOID overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, DWORD* bytesWritten, LPVOID overlapped);

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distanceToMove, LARGE_INTEGER* newFilePointer,
                      DWORD moveMethod);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* fileSize);
BOOL FlushFileBuffers(HANDLE file);
// Cuts or extends the file at the current file pointer.
BOOL SetEndOfFile(HANDLE file);

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
BOOL DeleteFileW(LPCWSTR fileName);
BOOL DeleteFileA(LPCSTR fileName);
// Without MOVEFILE_REPLACE_EXISTING an existing destination fails with ERROR_ALREADY_EXISTS; with
// it the destination is replaced in one step.
BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags);
BOOL MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags);

// Sets the times of an open file (a null pointer leaves that time as it is). Linux keeps no
// creation time, so that one is accepted and dropped.
BOOL SetFileTime(HANDLE file, const FILETIME* creationTime, const FILETIME* lastAccessTime,
                 const FILETIME* lastWriteTime);
// A FILETIME of the local time zone as UTC, with the zone's offset at that moment.
BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime);
