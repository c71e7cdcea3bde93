// A balloon hint window: a rounded box with an icon and a text whose pointer touches an anchor
// point, hidden again after its display time.
#pragma once

#include "ui/window.h"

class CBL_Hint : public CBL_Window {
 public:
  // kind 0: no pointer; 2: a pointer of two points; other kinds: a pointer of three points.
  CBL_Hint(HINSTANCE instance, HWND parent, int kind, int style);
  ~CBL_Hint() override;
  // For a hint with a pointer, a click in the 20-pixel square at the top-right corner destroys
  // the window; 1.
  BOOL OnLButtonDown(UINT keyFlags, int x, int y) override;
  BOOL OnPaint() override;

  // Registers the "CBL_Hint" class once, makes the font, the warning icon and the popup window.
  // True when window and font exist.
  bool Create();
  // At most 255 characters are kept.
  void SetText(const WCHAR* text);
  // 1 warning, 2 error, 3 information; other kinds show no icon.
  void SetIconKind(int kind);
  // A visible hint moves to the new anchor.
  void SetAnchor(const CBL_Point& point);
  // Measures the text, shapes and places the window, shows it and starts the display timer.
  void Show(int command);

  static constexpr UINT_PTR kTimerId = 10000;

  int m_bTimerRunning = 0;
  HFONT m_hFont = nullptr;
  HICON m_hIcon = nullptr;
  int m_nKind = 0;
  int m_nStyle = 0;
  int m_nDisplayTime = 5000;
  int m_nAnchorX = 0;
  int m_nAnchorY = 0;
  WCHAR m_szText[256] = {};
  int m_nTextLength = 0;

 private:
  static void TimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);
  // Where the text goes in the window, and the window's size without the pointer.
  RECT TextRect(HDC dc) const;
};
