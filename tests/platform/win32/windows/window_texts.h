// A window's text and class name, as the Windows side's window tests read them.
#pragma once

#include <string>

#include "platform/win32/headless_windows.h"
#include "platform/win32/window_system.h"

inline std::u16string TextOf(HWND window) {
  char16_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

inline std::u16string ClassOf(HWND window) {
  char16_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}
