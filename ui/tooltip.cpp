#include "ui/tooltip.h"

#include <algorithm>
#include <string>

#include "platform/win32/utf16.h"
#include "ui/window_maps.h"

CBL_Tooltip::CBL_Tooltip(HWND owner) : m_hOwner(owner) {}

CBL_Tooltip::~CBL_Tooltip() {
  CBL_WindowMaps::Forget(CBL_WindowMaps::Tooltips(), this);
  if (m_hBrush) DeleteObject(m_hBrush);
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

BOOL CBL_Tooltip::Create(HWND parent, DWORD style, DWORD exStyle) {
  HWND window = CreateWindowExW(exStyle, u"Static", u"", style | static_cast<DWORD>(WS_CHILD), 0, 0, 0, 0,
                                parent, nullptr, nullptr, nullptr);
  if (!window) return FALSE;
  m_hWnd = window;
  SetBackground(RGB(255, 255, 0));
  CBL_WindowMaps::Tooltips()[window] = this;
  m_pPreviousProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CBL_Tooltip::TooltipProc)));
  return TRUE;
}

void CBL_Tooltip::SetBackground(COLORREF color) {
  if (m_hBrush) DeleteObject(m_hBrush);
  m_hBrush = CreateSolidBrush(color);
}

BOOL CBL_Tooltip::OnEraseBackground(HDC dc) {
  if (!m_hBrush) return 0;
  RECT client;
  GetClientRect(m_hWnd, &client);
  FillRect(dc, &client, m_hBrush);
  return 1;
}

BOOL CBL_Tooltip::OnPaint(HDC dc) {
  SetBkMode(dc, TRANSPARENT);
  TextOutW(dc, 1, 1, m_szText, static_cast<int>(KtwWideLength(m_szText)));
  return 1;
}

void CBL_Tooltip::ShowText(const CBL_Point& anchor, const WCHAR* text, BOOL show) {
  if (!m_hWnd) return;
  if (!show) {
    ShowWindow(m_hWnd, SW_HIDE);
    return;
  }
  if (text) {
    KtwCopyWide(m_szText, kTextCapacity + 1, std::u16string_view(text).substr(0, kTextCapacity));
  } else {
    m_szText[0] = 0;
    SendMessageW(GetParent(m_hWnd), kAskTextMessage, kTextCapacity + 1, reinterpret_cast<LPARAM>(m_szText));
    m_szText[kTextCapacity] = 0;
  }
  HDC dc = GetDC(m_hWnd);
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
  if (font) SelectObject(dc, font);
  SIZE extent = {};
  GetTextExtentPoint32W(dc, m_szText, static_cast<int>(KtwWideLength(m_szText)), &extent);
  ReleaseDC(m_hWnd, dc);
  const int width = extent.cx + 2;
  const int height = extent.cy + 2;
  RECT parent = {};
  GetClientRect(GetParent(m_hWnd), &parent);
  const int x = std::max<int>(0, std::min<int>(anchor.x, parent.right - width));
  const int y = std::max<int>(0, std::min<int>(anchor.y, parent.bottom - height));
  ::SetWindowPos(m_hWnd, HWND_TOP, x, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(m_hWnd, nullptr, TRUE);
  UpdateWindow(m_hWnd);
}

LRESULT CBL_Tooltip::TooltipProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& tooltips = CBL_WindowMaps::Tooltips();
  auto it = tooltips.find(window);
  if (it == tooltips.end()) return DefWindowProcW(window, message, wParam, lParam);
  CBL_Tooltip* tooltip = it->second;
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    const BOOL handled = dc && tooltip->OnPaint(dc);
    EndPaint(window, &paint);
    if (handled) return 1;
  } else if (message == WM_ERASEBKGND) {
    if (tooltip->OnEraseBackground(reinterpret_cast<HDC>(wParam))) return 1;
  } else if (message == WM_NCDESTROY) {
    WNDPROC previous = tooltip->m_pPreviousProc;
    tooltips.erase(it);
    tooltip->m_hWnd = nullptr;
    return CallWindowProcW(previous, window, message, wParam, lParam);
  }
  return CallWindowProcW(tooltip->m_pPreviousProc, window, message, wParam, lParam);
}

CBL_ToolTipCtrl::CBL_ToolTipCtrl(HINSTANCE instance, HWND owner) : CBL_Window(instance, owner) {}

bool CBL_ToolTipCtrl::Create(DWORD style) {
  INITCOMMONCONTROLSEX controls = {sizeof(INITCOMMONCONTROLSEX), 255};
  InitCommonControlsEx(&controls);
  m_hWnd = CreateWindowExW(WS_EX_TOPMOST, u"tooltips_class32", nullptr, style, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, m_hParent, nullptr, m_hInstance, nullptr);
  return m_hWnd != nullptr;
}

void CBL_ToolTipCtrl::SetDelayTime(WPARAM kind, int milliseconds) {
  if (m_hWnd) SendMessageW(m_hWnd, TTM_SETDELAYTIME, kind, MAKELPARAM(static_cast<WORD>(milliseconds), 0));
}

void CBL_ToolTipCtrl::SetMaxTipWidth(int pixels) {
  if (m_hWnd) SendMessageW(m_hWnd, TTM_SETMAXTIPWIDTH, 0, pixels);
}

void CBL_ToolTipCtrl::Activate(BOOL active) {
  if (m_hWnd) SendMessageW(m_hWnd, TTM_ACTIVATE, active, 0);
}

BOOL CBL_ToolTipCtrl::AddTool(HWND tool, const WCHAR* text) {
  if (!text || KtwWideLength(text) <= 1) return FALSE;
  if (!m_hWnd && !Create(kDefaultStyle)) return FALSE;
  std::u16string stored(std::u16string_view(text).substr(0, 1024));
  TTTOOLINFOW info = {};
  info.cbSize = sizeof info;
  info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  info.hwnd = m_hParent;
  info.uId = reinterpret_cast<UINT_PTR>(tool);
  info.hinst = m_hInstance;
  info.lpszText = stored.data();
  return static_cast<BOOL>(SendMessageW(m_hWnd, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
}
