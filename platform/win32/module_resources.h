// String resources and version records of modules, for the Windows stand-in.
//
// Linux modules carry no Windows resources, so a module registers them at start-up: its string
// table (KtwRegisterStringTable, read by LoadStringW) and its version record
// (KtwRegisterVersionInfo, read by GetFileVersionInfoSizeW/GetFileVersionInfoW/VerQueryValueW).
// A file without a registered record answers with its own version resource, when its bytes
// hold one (the "VS_VERSION_INFO" block of a Windows module, or a stand-in file that carries
// that block).
// A version record can be registered for any file path, so stand-ins of outside programs and
// drivers can carry one too. Files are matched by full path without regard to case.
#pragma once

#include <cstddef>

#include "platform/win32/types.h"
#include "platform/win32/win32_errors.h"
#include "platform/win32/window_types.h"

struct KTW_STRING_ENTRY {
  UINT id;
  LPCWSTR text;
};

// Copies the entries (a later entry with the same id wins) and adds them to what the module
// already registered. module null means the program.
BOOL KtwRegisterStringTable(HINSTANCE module, const KTW_STRING_ENTRY* entries, size_t count);

// Copies at most bufferMax-1 units and a terminator and returns the units copied. bufferMax 0
// stores a read-only pointer to the text (not terminated) in *(LPCWSTR*)buffer and returns its
// length. An id without a text (or with an empty one) gives 0 and an empty buffer, with
// ERROR_RESOURCE_NAME_NOT_FOUND.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax);

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;  // VS_FFI_SIGNATURE
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BDu;
constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000u;

// Registers (or with null info removes) the version record of a file. The signature and
// structure version are filled in.
BOOL KtwRegisterVersionInfo(LPCWSTR filePath, const VS_FIXEDFILEINFO* info);
// The same for a module's own file.
BOOL KtwRegisterModuleVersionInfo(HMODULE module, const VS_FIXEDFILEINFO* info);

// 0 with ERROR_RESOURCE_TYPE_NOT_FOUND for a file without a version record. handle gets 0.
DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, DWORD* handle);
// FALSE with ERROR_INSUFFICIENT_BUFFER when length is below GetFileVersionInfoSizeW's answer.
BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD length, LPVOID data);
// Only the root block "\" (the VS_FIXEDFILEINFO) is kept; other blocks are not found.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length);

// ---- binary resources and global memory ----
// A module registers its binary resources (a type name such as "PNG" and a numeric id) from
// static data that stays valid while the module is loaded; FindResourceW and its companions read
// them as on Windows. Types are compared without case.

struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = void*;

BOOL KtwRegisterResource(HINSTANCE module, LPCWSTR type, UINT id, const void* data, DWORD size);

// name is MAKEINTRESOURCEW(id); a named (text) resource is never found. Null with
// ERROR_RESOURCE_NAME_NOT_FOUND (or ERROR_RESOURCE_TYPE_NOT_FOUND) when absent.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL loaded);
DWORD SizeofResource(HMODULE module, HRSRC resource);
// Nothing to free: resources live as long as their module (TRUE).
BOOL FreeResource(HGLOBAL loaded);

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
// Fixed blocks only: the handle is the block's address. Null for other flags.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
// Null on success, the block when it is no block of GlobalAlloc.
HGLOBAL GlobalFree(HGLOBAL block);
LPVOID GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
size_t GlobalSize(HGLOBAL block);
