#include "ui/window_maps.h"

// Built on first use and destroyed at process exit.
std::map<HWND, CBL_Window*>& CBL_WindowMaps::Windows() {
  static std::map<HWND, CBL_Window*> map;
  return map;
}

std::map<HWND, CBL_Edit*>& CBL_WindowMaps::Edits() {
  static std::map<HWND, CBL_Edit*> map;
  return map;
}

std::map<HWND, CBL_Tooltip*>& CBL_WindowMaps::Tooltips() {
  static std::map<HWND, CBL_Tooltip*> map;
  return map;
}

std::map<HWND, CBL_EditEx*>& CBL_WindowMaps::EditExes() {
  static std::map<HWND, CBL_EditEx*> map;
  return map;
}
