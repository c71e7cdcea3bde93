// Two tooltips: CBL_Tooltip, a self-drawn "Static" child window with a coloured background, and
// CBL_ToolTipCtrl, a wrapper of the common-controls tooltip window.
#pragma once

#include "ui/window.h"

class CBL_Tooltip {
 public:
  explicit CBL_Tooltip(HWND owner);
  CBL_Tooltip(const CBL_Tooltip&) = delete;
  CBL_Tooltip& operator=(const CBL_Tooltip&) = delete;

  // A "Static" child of parent with the styles (WS_CHILD added) and a yellow background,
  // entered in the tooltip map and subclassed with the tooltip procedure. True on success.
  virtual BOOL Create(HWND parent, DWORD style, DWORD exStyle);
  // Fills the client area with the background brush; 0 without brush.
  virtual BOOL OnEraseBackground(HDC dc);
  // Draws the text transparently at (1, 1).
  virtual BOOL OnPaint(HDC dc);
  // Deletes the brush and destroys the window.
  virtual ~CBL_Tooltip();

  void SetBackground(COLORREF color);
  // show 0 hides the window. Without text the parent is asked for it (message
  // kAskTextMessage, wParam the capacity, lParam the buffer). The window is sized to the text,
  // kept inside its parent at the anchor, shown and repainted.
  void ShowText(const CBL_Point& anchor, const WCHAR* text, BOOL show);

  static constexpr UINT kAskTextMessage = WM_USER + 601;
  static constexpr int kTextCapacity = 1024;

  HWND m_hOwner = nullptr;
  HWND m_hWnd = nullptr;
  HBRUSH m_hBrush = nullptr;
  WCHAR m_szText[kTextCapacity + 1] = {};

 private:
  static LRESULT TooltipProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  WNDPROC m_pPreviousProc = nullptr;
};

class CBL_ToolTipCtrl : public CBL_Window {
 public:
  CBL_ToolTipCtrl(HINSTANCE instance, HWND owner);
  // True when the window exists (initialises every common-control class first).
  bool Create(DWORD style);
  void SetDelayTime(WPARAM kind, int milliseconds);
  void SetMaxTipWidth(int pixels);
  void Activate(BOOL active);
  // Ignores a missing or one-character text; makes the control first when needed (style
  // kDefaultStyle); the tool keeps at most 1024 characters of the text.
  BOOL AddTool(HWND tool, const WCHAR* text);

  static constexpr DWORD kDefaultStyle = 0x80000043;  // WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX | TTS_BALLOON
};
