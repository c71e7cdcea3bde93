#include "ui/hint.h"

#include <algorithm>

#include "platform/win32/system_parameters.h"
#include "platform/win32/utf16.h"

namespace {

// Margins of the text inside the hint; the icon (25 x 25 at 12, 10) takes the column before it.
constexpr int kMarginX = 12;
constexpr int kMarginY = 10;
constexpr int kIconColumn = 45;

}  // namespace

CBL_Hint::CBL_Hint(HINSTANCE instance, HWND parent, int kind, int style)
    : CBL_Window(instance, parent), m_nKind(kind), m_nStyle(style) {}

CBL_Hint::~CBL_Hint() {
  if (m_hWnd && IsWindow(m_hWnd)) KillTimer(m_hWnd, kTimerId);
  if (m_hFont) DeleteObject(m_hFont);
  if (m_hIcon) DestroyIcon(m_hIcon);
}

bool CBL_Hint::Create() {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = &CBL_Window::StartWindowProc;
  wc.hInstance = m_hInstance;
  wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = u"CBL_Hint";
  // The class made by an earlier hint (or another module) serves as well.
  const bool registered = RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  if (!m_hFont)
    m_hFont = CreateFontW(15, 0, 0, 0, FW_NORMAL, 0, 0, 0, 1, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                          DEFAULT_QUALITY, FF_SWISS, u"Arial");
  if (!m_hIcon) m_hIcon = LoadIconW(nullptr, IDI_WARNING);
  if (!m_hWnd && registered) {
    Creating() = this;
    CreateWindowExW(0, u"CBL_Hint", u"", static_cast<DWORD>(WS_POPUP), 0, 0, 0, 0, m_hParent, nullptr,
                    m_hInstance, nullptr);
    if (Creating() == this) Creating() = nullptr;
    if (m_hWnd) SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  return m_hWnd && m_hFont;
}

void CBL_Hint::SetText(const WCHAR* text) {
  const std::u16string_view source(text ? text : u"");
  m_nTextLength = static_cast<int>(KtwCopyWide(m_szText, 256, source));
}

void CBL_Hint::SetIconKind(int kind) {
  if (m_hIcon) DestroyIcon(m_hIcon);
  m_hIcon = nullptr;
  switch (kind) {
    case 1:
      m_hIcon = LoadIconW(nullptr, IDI_WARNING);
      break;
    case 2:
      m_hIcon = LoadIconW(nullptr, IDI_ERROR);
      break;
    case 3:
      m_hIcon = LoadIconW(nullptr, IDI_INFORMATION);
      break;
    default:
      break;
  }
}

void CBL_Hint::SetAnchor(const CBL_Point& point) {
  m_nAnchorX = point.x;
  m_nAnchorY = point.y;
  if (m_hWnd && IsWindowVisible(m_hWnd)) Show(SW_SHOWNA);
}

RECT CBL_Hint::TextRect(HDC dc) const {
  HGDIOBJ previous = SelectObject(dc, m_hFont);
  RECT text = {0, 0, 0, 0};
  DrawTextW(dc, m_szText, m_nTextLength, &text, DT_CALCRECT | DT_NOPREFIX);
  if (previous) SelectObject(dc, previous);
  OffsetRect(&text, m_hIcon ? kIconColumn : kMarginX, kMarginY);
  return text;
}

void CBL_Hint::Show(int command) {
  if (!m_hWnd) return;
  HDC dc = GetDC(m_hWnd);
  if (m_nAnchorX == 0 && m_nAnchorY == 0) {
    POINT cursor = {0, 0};
    GetCursorPos(&cursor);
    m_nAnchorX = cursor.x;
    m_nAnchorY = cursor.y;
  }
  const RECT text = TextRect(dc);
  ReleaseDC(m_hWnd, dc);
  const int width = text.right + kMarginX;
  const int height = std::max<int>(text.bottom, m_hIcon ? kMarginY + 25 : 0) + kMarginY;

  HRGN region = CreateRoundRectRgn(0, 0, width, height, 12, 10);
  if (m_nKind != 0) {
    const POINT pointer[3] = {
        {width - 12, height - 10}, {width - 37, height - 25}, {width - 12, height + 15}};
    HRGN tip = CreatePolygonRgn(pointer, m_nKind == 2 ? 2 : 3, ALTERNATE);
    CombineRgn(region, region, tip, RGN_OR);
    DeleteObject(tip);
  }
  SetWindowRgn(m_hWnd, region, TRUE);
  ::SetWindowPos(m_hWnd, nullptr, m_nAnchorX - width + 12, m_nAnchorY - height + 10, width,
                 height + (m_nKind != 0 ? 15 : 0), SWP_NOACTIVATE | SWP_NOZORDER);
  ShowWindow(m_hWnd, command);
  if (!m_bTimerRunning) {
    SetTimer(m_hWnd, kTimerId, static_cast<UINT>(m_nDisplayTime), &CBL_Hint::TimerProc);
    m_bTimerRunning = 1;
  }
}

void CBL_Hint::TimerProc(HWND window, UINT, UINT_PTR id, DWORD) {
  auto* hint = reinterpret_cast<CBL_Hint*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (hint) hint->m_bTimerRunning = 0;
  ShowWindow(window, SW_HIDE);
  KillTimer(window, id);
}

BOOL CBL_Hint::OnLButtonDown(UINT, int x, int y) {
  if (m_nKind != 0) {
    RECT client = {};
    ::GetClientRect(m_hWnd, &client);
    if (x >= client.right - 20 && x < client.right && y >= 0 && y < 20) DestroyWindow(m_hWnd);
  }
  return 1;
}

BOOL CBL_Hint::OnPaint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(m_hWnd, &paint);
  if (dc) {
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    if (GetWindowRgn(m_hWnd, region)) {
      HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
      HGDIOBJ previous = SelectObject(dc, pen);
      FrameRgn(dc, region, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 2, 2);
      SelectObject(dc, previous);
      DeleteObject(pen);
    }
    DeleteObject(region);
    if (m_hIcon) DrawIconEx(dc, 12, 10, m_hIcon, 25, 25, 0, nullptr, DI_NORMAL);
    RECT text = TextRect(dc);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ previous = SelectObject(dc, m_hFont);
    DrawTextW(dc, m_szText, m_nTextLength, &text, DT_NOPREFIX);
    SelectObject(dc, previous);
  }
  EndPaint(m_hWnd, &paint);
  return 1;
}
