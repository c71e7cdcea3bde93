// ShellExecute of the Windows stand-in: nothing is started. Each request is recorded (in
// process, and in the file journal of platform/win32/ui_journal.h) and answered with the preset
// result: by default success (42); tests set another with KtwSetShellExecuteResult. A result of
// 32 or less is a failure, as on Windows; ShellExecuteExW then returns FALSE with that number
// as the last error. A process handle asked for with SEE_MASK_NOCLOSEPROCESS is a waitable
// handle that is already signaled (the started program has ended); close it with CloseHandle.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/registry.h"
#include "platform/win32/types.h"
#include "platform/win32/window_system.h"
#include "platform/win32/window_types.h"

// The show commands are the window system's (SW_SHOWNORMAL, SW_SHOW ...).
constexpr int SW_NORMAL = SW_SHOWNORMAL;

constexpr ULONG SEE_MASK_DEFAULT = 0x0;
constexpr ULONG SEE_MASK_NOCLOSEPROCESS = 0x40;
// No message box of the shell's own when the start fails.
constexpr ULONG SEE_MASK_FLAG_NO_UI = 0x400;

struct SHELLEXECUTEINFOW {
  DWORD cbSize;
  ULONG fMask;
  HWND hwnd;
  LPCWSTR lpVerb;
  LPCWSTR lpFile;
  LPCWSTR lpParameters;
  LPCWSTR lpDirectory;
  int nShow;
  HINSTANCE hInstApp;
  void* lpIDList;
  LPCWSTR lpClass;
  HKEY hkeyClass;
  DWORD dwHotKey;
  union {
    HANDLE hIcon;
    HANDLE hMonitor;
  };
  HANDLE hProcess;
};

HINSTANCE ShellExecuteW(HWND owner, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        INT showCommand);
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);

struct KtwShellRequest {
  std::string call;  // "ShellExecuteW" or "ShellExecuteExW"
  HWND owner = nullptr;
  std::u16string verb;
  std::u16string file;
  std::u16string parameters;
  std::u16string directory;
  int show = 0;
  ULONG mask = 0;
};

void KtwSetShellExecuteResult(INT_PTR result);
std::vector<KtwShellRequest> KtwShellRequests();
void KtwClearShellRequests();
