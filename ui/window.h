// The base of the add-in's windows: CBL_Window ties a window handle to its object and turns
// the window's messages into virtual operations.
//
// Binding: before a window is made, its object is put in the process-wide "object being
// created" slot; the library's initial procedure (the window class's procedure, or the dialog
// procedure) finds it on the window's first message, enters the window in the window map,
// stores the handle in the object and replaces the window procedure by the map-based one, which
// then looks the object up by handle for every message. All of it runs on the user-interface
// thread that owns the windows.
//
// A window without parent never posts a quit message when it is destroyed: the library's windows
// live in the host's thread, whose message loop belongs to the host.
#pragma once

#include <string>

#include "platform/win32/controls.h"
#include "platform/win32/gdi.h"
#include "platform/win32/types.h"
#include "platform/win32/window_system.h"
#include "ui/geometry.h"

class CBL_Window {
 public:
  CBL_Window(HINSTANCE instance, HWND parent);
  CBL_Window(const CBL_Window&) = delete;
  CBL_Window& operator=(const CBL_Window&) = delete;

  // Destroys a window that still exists and deletes the brush.
  virtual ~CBL_Window();
  // The operations below answer 0 (not handled) unless stated.
  virtual BOOL OnMouseMove(UINT keyFlags, int x, int y);
  virtual BOOL OnLButtonDown(UINT keyFlags, int x, int y);
  virtual BOOL OnLButtonUp(UINT keyFlags, int x, int y);
  virtual BOOL OnRButtonDown(UINT keyFlags, int x, int y);
  virtual BOOL OnRButtonUp(UINT keyFlags, int x, int y);
  // Selects the window colour's brush into the context; 1.
  virtual BOOL OnEraseBackground(HDC dc);
  // Hands out a new solid brush of the window colour (kept as the window's brush); in high
  // contrast with every flag set the context also gets the window and window-text colours. 1.
  virtual BOOL OnCtlColor(HDC dc, HWND control, HBRUSH* brush);
  // Leaves the window map and forgets the window and parent handles; 1, or 0 without window.
  virtual BOOL OnDestroy();
  // Repaints the whole client area; 1.
  virtual BOOL OnThemeChanged();
  // Fills the client area with the window colour; 1.
  virtual BOOL OnPaint();
  virtual BOOL OnDrawItem(int controlId, DRAWITEMSTRUCT record);
  virtual BOOL OnVScroll(int code, int position, HWND scrollBar);
  virtual BOOL OnHScroll(int code, int position, HWND scrollBar);
  // 1.
  virtual BOOL OnWindowPosChanging(WINDOWPOS* position);
  // The window dispatcher; non-zero when the message was handled (its result in *result).
  virtual BOOL OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

  // ---- procedures ----
  // For window classes of the library: binds the object being created on the first message.
  static LRESULT StartWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // The map-based procedure that every bound window ends up with.
  static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // ---- system colours ----
  static COLORREF GetWindowTextColor();
  static COLORREF GetGrayTextColor();
  static COLORREF GetHotLightColor();
  static COLORREF GetHighlightTextColor();
  static COLORREF GetHighlightColor();
  static COLORREF GetButtonTextColor();
  static COLORREF GetButtonFaceColor();
  static COLORREF GetInfoTextColor();
  static COLORREF GetInfoBackgroundColor();
  static COLORREF GetWindowColor();
  // Whether high contrast is reported with all of its flags set.
  static bool IsFullHighContrast();

  // ---- items and coordinates ----
  // The SetWindowTextW result for the control with that id; 0 when there is none.
  BOOL SetItemText(int id, const WCHAR* text);
  bool IsItemChecked(int id);
  BOOL ScreenToClient(CBL_Point& point) const;
  BOOL ClientToScreen(CBL_Point& point) const;
  BOOL ScreenToClient(CBL_Rect& rect) const;
  BOOL ClientToScreen(CBL_Rect& rect) const;
  BOOL GetWindowRect(CBL_Rect& rect) const;
  BOOL GetClientRect(CBL_Rect& rect) const;
  BOOL SetWindowPos(HWND insertAfter, const CBL_Rect& rect, UINT flags);
  BOOL MoveWindow(const CBL_Rect& rect, BOOL repaint);

  // ---- folder browsing and right-to-left layout ----
  // 1 when a folder was chosen; its path (cut to capacity) in path.
  static int BrowseForFolder(HWND owner, const WCHAR* title, WCHAR* path, int capacity);
  // A hook on the calling thread that lays out every window made from now on right to left.
  static BOOL EnableMirroredLayout();
  static BOOL DisableMirroredLayout();

  // ---- control operations ----
  // The first item whose text equals text (case-sensitive); -1 when none.
  static int ComboFindItem(HWND combo, const WCHAR* text);
  static int ListBoxFindItem(HWND list, const WCHAR* text);
  // The drop-down width fitted to the longest item in the control's font (on dc, or on the
  // screen's context when null), plus the vertical scroll bar and one character.
  static int FitComboDroppedWidth(HWND combo, HDC dc);
  // width <= 0: 2/5 of the control's width. The new column's index, -1 on failure.
  static int ListViewInsertColumn(HWND list, int index, const WCHAR* text, int width);
  static int ListViewNextSelected(HWND list, int after);
  static int ListViewInsertItem(HWND list, int index, const WCHAR* text, LPARAM param);
  static std::u16string ListViewGetItemText(HWND list, int item, int subItem);
  static BOOL ListViewSetItemText(HWND list, int item, int subItem, const WCHAR* text);
  static LPARAM ListViewGetItemParam(HWND list, int item);
  static BOOL ListViewSetItemParam(HWND list, int item, LPARAM param);
  // The check box state: state image index - 1 (0 empty, 1 ticked).
  static int ListViewGetCheck(HWND list, int item);
  static BOOL ListViewSetCheck(HWND list, int item, bool checked);
  // Not for list views with the owner-data style (FALSE).
  static BOOL ListViewSort(HWND list, PFNLVCOMPARE compare, LPARAM data);

  HWND m_hWnd = nullptr;
  HWND m_hParent = nullptr;
  HINSTANCE m_hInstance = nullptr;
  HBRUSH m_hBrush = nullptr;

 protected:
  // Enters the window in the map, stores the handle and hands the window to the map-based
  // procedure.
  static void Bind(CBL_Window* object, HWND window);
  // The object being created, taken by the first message of its window.
  static CBL_Window*& Creating();
};
