// Loading libraries and naming modules in the Windows stand-in, over dlopen and dlsym.
//
// A module handle (HMODULE, HINSTANCE) is the address at which the module's image starts, as on
// Windows, so it can be compared and found from any address inside the module.
//
// Names: a name ending in ".dll" (any case) stands for the ".so" file of the same name beside
// it: "Plugins\Foo.dll" loads "Plugins/Foo.so" (shared libraries meant to be loaded this way
// are built without the "lib" prefix). A name without extension gets ".so", a name with another
// extension is taken as it is. A name without a folder is looked for in the program's folder,
// then the system folder (platform/win32/special_folders.h), then where dlopen looks. Load flags
// are accepted and ignored.
#pragma once

#include "platform/win32/code_page_api.h"  // ERROR_INSUFFICIENT_BUFFER
#include "platform/win32/types.h"
#include "platform/win32/win32_errors.h"
#include "platform/win32/window_types.h"

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;
constexpr DWORD DLL_THREAD_ATTACH = 2;
constexpr DWORD DLL_THREAD_DETACH = 3;

constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 0x00000008;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 0x1;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;

// Null with ERROR_MOD_NOT_FOUND when no file is found, ERROR_BAD_EXE_FORMAT when it cannot be
// loaded (KtwLastLoadError tells why).
HMODULE LoadLibraryW(LPCWSTR fileName);
HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE reserved, DWORD flags);
// Undoes one LoadLibrary (or counted GetModuleHandleExW). For a module that was never loaded
// through them (the program, its linked libraries) it does nothing and succeeds.
BOOL FreeLibrary(HMODULE module);
// Export by name; ordinals are not supported (ERROR_PROC_NOT_FOUND). Null module: the program.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);

// A loaded module by file name (same mapping as LoadLibrary; compared without case), or the
// program for null. Does not add a reference.
HMODULE GetModuleHandleW(LPCWSTR moduleName);
// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, moduleName is an address inside the module.
// Without GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT a reference is added (FreeLibrary it).
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module);
// The module's full path (null: the program). A path longer than the buffer is cut, terminated,
// and size is returned with ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
// There are no thread notifications here; succeeds for any module.
BOOL DisableThreadLibraryCalls(HMODULE module);

// The loader's message for the calling thread's last failed LoadLibrary.
const char* KtwLastLoadError();
