// The window records behind HWND, shared by the files of the Windows stand-in that make and
// use windows (headless_windows.cpp, window_system.cpp, dialog_templates.cpp, controls.cpp).
// Private to this library: nothing outside platform/win32 includes it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/win32/gdi.h"
#include "platform/win32/headless_windows.h"
#include "platform/win32/window_system.h"

namespace KtwWindows {

struct ClassRecord {
  std::u16string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int classExtra = 0;
  int windowExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  bool system = false;
};

// What a control keeps beyond the window record (items, check state, selection ...).
struct ControlState {
  virtual ~ControlState() = default;
};

// What the dialog manager keeps for a dialog window.
struct DialogState {
  bool modal = false;
  bool ended = false;
  bool forced = false;  // ended by the stand-in because nobody answered
  INT_PTR result = 0;
  HFONT font = nullptr;          // WM_SETFONT / WM_GETFONT
  HFONT templateFont = nullptr;  // made from the template (DS_SETFONT), destroyed with the dialog
  int baseX = 6;                 // dialog base units
  int baseY = 13;
  int defaultId = 0;  // DM_SETDEFID; 0 = none set
  UINT templateId = 0;
};

struct Subclass {
  SUBCLASSPROC proc;
  UINT_PTR id;
  DWORD_PTR data;
};

struct WindowRecord {
  std::u16string className;
  std::u16string text;
  LONG style = 0;
  LONG exStyle = 0;
  int id = 0;
  LONG_PTR userData = 0;
  WindowRecord* parent = nullptr;  // only for child windows
  std::vector<WindowRecord*> children;

  std::shared_ptr<ClassRecord> windowClass;
  WNDPROC proc = nullptr;  // null: a plain record (message boxes), which takes no messages
  HINSTANCE instance = nullptr;
  DWORD threadId = 0;
  HWND owner = nullptr;  // for top-level windows
  RECT rect = {};        // in the parent's client coordinates, or on the screen
  std::vector<BYTE> extra;
  bool destroying = false;
  bool invalid = false;
  bool eraseOnPaint = false;
  HRGN region = nullptr;
  std::vector<Subclass> subclasses;  // oldest first
  WNDPROC procBeforeSubclass = nullptr;
  std::unique_ptr<ControlState> control;
  std::shared_ptr<DialogState> dialog;
};

struct HookRecord {
  int idHook = 0;
  HOOKPROC proc = nullptr;
  DWORD threadId = 0;  // 0: every thread
  bool alive = true;
};

struct UiState {
  std::recursive_mutex lock;
  std::unordered_set<WindowRecord*> windows;
  std::vector<WindowRecord*> topLevel;  // creation order
  WindowRecord* mainWindow = nullptr;
  std::vector<std::shared_ptr<HookRecord>> hooks;  // oldest first
  std::vector<KtwMessageBoxRecord> journal;
  int presetReply = 0;
};

UiState& State();
// The live record of a window, or null (last error ERROR_INVALID_WINDOW_HANDLE).
WindowRecord* Find(HWND window);
inline HWND Handle(WindowRecord* record) {
  return reinterpret_cast<HWND>(record);
}
// A record without procedure (a plain record), linked to its parent.
WindowRecord* MakeWindow(std::u16string className, std::u16string text, LONG style, LONG exStyle,
                         WindowRecord* parent, int id);
// Unlinks and frees a record and its children without sending them anything.
void FreeRecord(WindowRecord* record);

// The frame widths of a window style (left, top, right, bottom).
RECT FrameInsets(LONG style, LONG exStyle);

// Registers a class that UnregisterClassW leaves alone.
ATOM RegisterSystemClass(const WNDCLASSEXW& windowClass);
// Registers the dialog class and the standard controls (controls.cpp); run once before the
// first class lookup.
void RegisterStandardClasses();

}  // namespace KtwWindows
