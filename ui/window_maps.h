// The process-wide maps from window handle to object of the window library, and the slot for
// the object being created. Private to the library; used on the user-interface thread only.
#pragma once

#include <map>

#include "platform/win32/window_types.h"

class CBL_Window;
class CBL_Edit;
class CBL_Tooltip;
class CBL_EditEx;

class CBL_WindowMaps {
 public:
  // Every CBL_Window with a window.
  static std::map<HWND, CBL_Window*>& Windows();
  // Subclassed CBL_Edit controls.
  static std::map<HWND, CBL_Edit*>& Edits();
  static std::map<HWND, CBL_Tooltip*>& Tooltips();
  // Subclassed CBL_EditEx controls.
  static std::map<HWND, CBL_EditEx*>& EditExes();
  // Removes every entry that points at object.
  template <typename T>
  static void Forget(std::map<HWND, T*>& map, const T* object) {
    for (auto it = map.begin(); it != map.end();) it = it->second == object ? map.erase(it) : std::next(it);
  }
};
