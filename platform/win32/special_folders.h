// Special folders and the folder and attribute functions of the Windows stand-in.
//
// The user's profile lies under KTW_PROFILE_ROOT (default $HOME/.ktw/profile):
//   CSIDL_APPDATA        <root>/AppData/Roaming      CSIDL_LOCAL_APPDATA  <root>/AppData/Local
//   CSIDL_COMMON_APPDATA <root>/ProgramData          CSIDL_PERSONAL       <root>/Documents
//   CSIDL_DESKTOP        <root>/Desktop              CSIDL_PROGRAM_FILES  <root>/Program Files
//   CSIDL_WINDOWS        <root>/Windows              CSIDL_SYSTEM         <root>/Windows/System32
// These folders always exist in a Windows profile, so they are made on first use whatever the
// create flag says. Paths are returned as Linux paths in UTF-16 ('/' separators); every path
// function here also takes '\' as a separator, so "<folder>\Sub" works as on Windows.
#pragma once

#include "platform/win32/file_api.h"
#include "platform/win32/types.h"
#include "platform/win32/window_types.h"

constexpr DWORD MAX_PATH = 260;

constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;
constexpr int CSIDL_WINDOWS = 0x0024;
constexpr int CSIDL_SYSTEM = 0x0025;
constexpr int CSIDL_PROGRAM_FILES = 0x0026;
constexpr int CSIDL_FLAG_CREATE = 0x8000;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// path receives at most MAX_PATH units. FALSE for an unknown folder or a path that does not fit.
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create);
// S_OK, or E_INVALIDARG for an unknown folder, E_FAIL when the path does not fit MAX_PATH.
HRESULT SHGetFolderPathW(HWND owner, int csidl, HANDLE token, DWORD flags, LPWSTR path);

// One folder; its parent must exist. ERROR_ALREADY_EXISTS, ERROR_PATH_NOT_FOUND as on Windows.
BOOL CreateDirectoryW(LPCWSTR path, LPVOID securityAttributes);
// FILE_ATTRIBUTE_DIRECTORY or FILE_ATTRIBUTE_ARCHIVE, with FILE_ATTRIBUTE_READONLY when the
// owner may not write and the hidden and system bits SetFileAttributesW kept (path_api.h);
// INVALID_FILE_ATTRIBUTES and ERROR_FILE_NOT_FOUND/ERROR_PATH_NOT_FOUND.
DWORD GetFileAttributesW(LPCWSTR path);
BOOL PathFileExistsW(LPCWSTR path);

// The temporary folder (TMPDIR, else /tmp) with a trailing separator. Returns its length, or
// when the buffer is too small the size needed including the terminator.
DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer);
// CSIDL_SYSTEM's folder, with the same size rules (no trailing separator).
UINT GetSystemDirectoryW(LPWSTR buffer, UINT size);
