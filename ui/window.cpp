#include "ui/window.h"

#include <algorithm>
#include <vector>

#include "platform/com/com_runtime.h"
#include "platform/com/shell_folders.h"
#include "platform/win32/headless_windows.h"
#include "platform/win32/system_info.h"
#include "platform/win32/system_parameters.h"
#include "platform/win32/thread_api.h"
#include "platform/win32/utf16.h"
#include "ui/window_maps.h"

namespace {

constexpr DWORD kAllHighContrastFlags = 127;

// The right-to-left layout hook of the thread that installed it.
HHOOK g_hMirrorHook = nullptr;

LRESULT MirroredLayoutHook(int code, WPARAM wParam, LPARAM lParam) {
  if (code >= 0) {
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (call && call->message == WM_NCCREATE) {
      const LONG exStyle = GetWindowLongW(call->hwnd, GWL_EXSTYLE);
      if (!(exStyle & WS_EX_LAYOUTRTL)) SetWindowLongW(call->hwnd, GWL_EXSTYLE, exStyle | WS_EX_LAYOUTRTL);
    }
  }
  return CallNextHookEx(g_hMirrorHook, code, wParam, lParam);
}

}  // namespace

CBL_Window*& CBL_Window::Creating() {
  static CBL_Window* creating = nullptr;
  return creating;
}

CBL_Window::CBL_Window(HINSTANCE instance, HWND parent) : m_hParent(parent), m_hInstance(instance) {}

CBL_Window::~CBL_Window() {
  // Every window still tied to this object is let go first, so its last messages never reach
  // an object that is half destroyed, and then destroyed.
  std::vector<HWND> windows;
  for (const auto& entry : CBL_WindowMaps::Windows())
    if (entry.second == this) windows.push_back(entry.first);
  if (m_hWnd && std::find(windows.begin(), windows.end(), m_hWnd) == windows.end()) windows.push_back(m_hWnd);
  CBL_WindowMaps::Forget(CBL_WindowMaps::Windows(), this);
  if (Creating() == this) Creating() = nullptr;
  for (HWND window : windows)
    if (IsWindow(window)) DestroyWindow(window);
  if (m_hBrush) DeleteObject(m_hBrush);
}

void CBL_Window::Bind(CBL_Window* object, HWND window) {
  CBL_WindowMaps::Windows()[window] = object;
  Creating() = nullptr;
  object->m_hWnd = window;
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CBL_Window::WindowProc));
}

LRESULT CBL_Window::StartWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CBL_Window* object = Creating();
  if (!object) return DefWindowProcW(window, message, wParam, lParam);
  Bind(object, window);
  return WindowProc(window, message, wParam, lParam);
}

LRESULT CBL_Window::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto& windows = CBL_WindowMaps::Windows();
  auto it = windows.find(window);
  if (it == windows.end()) return 0;
  CBL_Window* object = it->second;
  LRESULT result = 0;
  const BOOL handled = object->OnMessage(window, message, wParam, lParam, &result);
  if (message == WM_NCDESTROY) {
    // The handle dies now: its entry goes even when the object had forgotten the handle
    // already (a dialog that ended), so a later window with the same handle is never taken
    // for this object.
    auto entry = windows.find(window);
    if (entry != windows.end() && entry->second == object) windows.erase(entry);
  }
  return handled ? result : DefWindowProcW(window, message, wParam, lParam);
}

BOOL CBL_Window::OnMouseMove(UINT, int, int) {
  return 0;
}
BOOL CBL_Window::OnLButtonDown(UINT, int, int) {
  return 0;
}
BOOL CBL_Window::OnLButtonUp(UINT, int, int) {
  return 0;
}
BOOL CBL_Window::OnRButtonDown(UINT, int, int) {
  return 0;
}
BOOL CBL_Window::OnRButtonUp(UINT, int, int) {
  return 0;
}

BOOL CBL_Window::OnEraseBackground(HDC dc) {
  SelectObject(dc, GetSysColorBrush(COLOR_WINDOW));
  return 1;
}

BOOL CBL_Window::OnCtlColor(HDC dc, HWND, HBRUSH* brush) {
  HBRUSH made = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
  if (m_hBrush) DeleteObject(m_hBrush);
  m_hBrush = made;
  if (brush) *brush = made;
  if (IsFullHighContrast()) {
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  }
  return 1;
}

BOOL CBL_Window::OnDestroy() {
  if (!m_hWnd) return 0;
  auto& windows = CBL_WindowMaps::Windows();
  auto it = windows.find(m_hWnd);
  if (it != windows.end() && it->second == this) windows.erase(it);
  m_hWnd = nullptr;
  m_hParent = nullptr;
  return 1;
}

BOOL CBL_Window::OnThemeChanged() {
  InvalidateRect(m_hWnd, nullptr, TRUE);
  return 1;
}

BOOL CBL_Window::OnPaint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(m_hWnd, &paint);
  if (dc) {
    SetBkMode(dc, TRANSPARENT);
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    if (IsFullHighContrast()) SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
  }
  EndPaint(m_hWnd, &paint);
  return 1;
}

BOOL CBL_Window::OnDrawItem(int, DRAWITEMSTRUCT) {
  return 0;
}
BOOL CBL_Window::OnVScroll(int, int, HWND) {
  return 0;
}
BOOL CBL_Window::OnHScroll(int, int, HWND) {
  return 0;
}

BOOL CBL_Window::OnWindowPosChanging(WINDOWPOS*) {
  return 1;
}

BOOL CBL_Window::OnMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 0;
  switch (message) {
    case WM_DESTROY:
    case WM_NCDESTROY:
      return OnDestroy();
    case WM_PAINT:
      return OnPaint();
    case WM_ERASEBKGND:
      if (!OnEraseBackground(reinterpret_cast<HDC>(wParam))) return 0;
      *result = 1;
      return 1;
    case WM_DRAWITEM: {
      const auto* record = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      return record ? OnDrawItem(static_cast<int>(wParam), *record) : 0;
    }
    case WM_WINDOWPOSCHANGING:
      return OnWindowPosChanging(reinterpret_cast<WINDOWPOS*>(lParam));
    case WM_HSCROLL:
    case WM_VSCROLL: {
      const int code = LOWORD(wParam);
      const int position = (code == 4 || code == 5) ? HIWORD(wParam) : 0;  // SB_THUMBPOSITION, SB_THUMBTRACK
      HWND bar = reinterpret_cast<HWND>(lParam);
      return message == WM_HSCROLL ? OnHScroll(code, position, bar) : OnVScroll(code, position, bar);
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC: {
      HBRUSH brush = nullptr;
      if (!OnCtlColor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam), &brush)) return 0;
      *result = reinterpret_cast<LRESULT>(brush);
      return 1;
    }
    case WM_MOUSEMOVE:
      return OnMouseMove(static_cast<UINT>(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    case WM_LBUTTONDOWN:
      return OnLButtonDown(static_cast<UINT>(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    case WM_LBUTTONUP:
      return OnLButtonUp(static_cast<UINT>(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    case WM_RBUTTONDOWN:
      return OnRButtonDown(static_cast<UINT>(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    case WM_RBUTTONUP:
      return OnRButtonUp(static_cast<UINT>(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    case WM_THEMECHANGED:
      return OnThemeChanged();
    default:
      return 0;
  }
}

COLORREF CBL_Window::GetWindowTextColor() {
  return GetSysColor(COLOR_WINDOWTEXT);
}
COLORREF CBL_Window::GetGrayTextColor() {
  return GetSysColor(COLOR_GRAYTEXT);
}
COLORREF CBL_Window::GetHotLightColor() {
  return GetSysColor(COLOR_HOTLIGHT);
}
COLORREF CBL_Window::GetHighlightTextColor() {
  return GetSysColor(COLOR_HIGHLIGHTTEXT);
}
COLORREF CBL_Window::GetHighlightColor() {
  return GetSysColor(COLOR_HIGHLIGHT);
}
COLORREF CBL_Window::GetButtonTextColor() {
  return GetSysColor(COLOR_BTNTEXT);
}
COLORREF CBL_Window::GetButtonFaceColor() {
  return GetSysColor(COLOR_BTNFACE);
}
COLORREF CBL_Window::GetInfoTextColor() {
  return GetSysColor(COLOR_INFOTEXT);
}
COLORREF CBL_Window::GetInfoBackgroundColor() {
  return GetSysColor(COLOR_INFOBK);
}
COLORREF CBL_Window::GetWindowColor() {
  return GetSysColor(COLOR_WINDOW);
}

bool CBL_Window::IsFullHighContrast() {
  HIGHCONTRASTW contrast = {sizeof(HIGHCONTRASTW), 0, nullptr};
  return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
         contrast.dwFlags == kAllHighContrastFlags;
}

BOOL CBL_Window::SetItemText(int id, const WCHAR* text) {
  HWND item = GetDlgItem(m_hWnd, id);
  return item ? SetWindowTextW(item, text) : 0;
}

bool CBL_Window::IsItemChecked(int id) {
  return IsDlgButtonChecked(m_hWnd, id) == 1;
}

BOOL CBL_Window::ScreenToClient(CBL_Point& point) const {
  return ::ScreenToClient(m_hWnd, &point);
}

BOOL CBL_Window::ClientToScreen(CBL_Point& point) const {
  return ::ClientToScreen(m_hWnd, &point);
}

BOOL CBL_Window::ScreenToClient(CBL_Rect& rect) const {
  return MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&rect), 2) || GetLastError() == 0;
}

BOOL CBL_Window::ClientToScreen(CBL_Rect& rect) const {
  return MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT*>(&rect), 2) || GetLastError() == 0;
}

BOOL CBL_Window::GetWindowRect(CBL_Rect& rect) const {
  return ::GetWindowRect(m_hWnd, &rect);
}

BOOL CBL_Window::GetClientRect(CBL_Rect& rect) const {
  return ::GetClientRect(m_hWnd, &rect);
}

BOOL CBL_Window::SetWindowPos(HWND insertAfter, const CBL_Rect& rect, UINT flags) {
  return ::SetWindowPos(m_hWnd, insertAfter, rect.left, rect.top, rect.Width(), rect.Height(), flags);
}

BOOL CBL_Window::MoveWindow(const CBL_Rect& rect, BOOL repaint) {
  return ::MoveWindow(m_hWnd, rect.left, rect.top, rect.Width(), rect.Height(), repaint);
}

int CBL_Window::BrowseForFolder(HWND owner, const WCHAR* title, WCHAR* path, int capacity) {
  if (!path || capacity <= 0) return 0;
  const HRESULT started = CoInitialize(nullptr);
  WCHAR name[KTW_MAX_PATH] = {};
  BROWSEINFOW info = {};
  info.hwndOwner = owner;
  info.pszDisplayName = name;
  info.lpszTitle = title;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
  int chosen = 0;
  if (LPITEMIDLIST list = SHBrowseForFolderW(&info)) {
    WCHAR folder[KTW_MAX_PATH] = {};
    if (SHGetPathFromIDListW(list, folder)) {
      KtwCopyWide(path, static_cast<size_t>(capacity), folder);
      chosen = 1;
    }
    CoTaskMemFree(list);
  }
  if (SUCCEEDED(started)) CoUninitialize();
  return chosen;
}

BOOL CBL_Window::EnableMirroredLayout() {
  if (g_hMirrorHook) return TRUE;
  g_hMirrorHook = SetWindowsHookExW(WH_CALLWNDPROC, &MirroredLayoutHook, nullptr, GetCurrentThreadId());
  return g_hMirrorHook ? TRUE : FALSE;
}

BOOL CBL_Window::DisableMirroredLayout() {
  if (!g_hMirrorHook) return FALSE;
  const BOOL removed = UnhookWindowsHookEx(g_hMirrorHook);
  g_hMirrorHook = nullptr;
  return removed;
}

namespace {

int FindItem(HWND control, UINT countMessage, UINT lengthMessage, UINT textMessage, const WCHAR* text) {
  if (!text) return -1;
  const auto count = static_cast<int>(SendMessageW(control, countMessage, 0, 0));
  for (int i = 0; i < count; ++i) {
    const LRESULT length = SendMessageW(control, lengthMessage, static_cast<WPARAM>(i), 0);
    if (length < 0) continue;
    std::u16string item(static_cast<size_t>(length) + 1, u'\0');
    SendMessageW(control, textMessage, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
    item.resize(KtwWideLength(item.c_str()));
    if (item == text) return i;
  }
  return -1;
}

}  // namespace

int CBL_Window::ComboFindItem(HWND combo, const WCHAR* text) {
  return FindItem(combo, CB_GETCOUNT, CB_GETLBTEXTLEN, CB_GETLBTEXT, text);
}

int CBL_Window::ListBoxFindItem(HWND list, const WCHAR* text) {
  return FindItem(list, LB_GETCOUNT, LB_GETTEXTLEN, LB_GETTEXT, text);
}

int CBL_Window::FitComboDroppedWidth(HWND combo, HDC dc) {
  HDC measure = dc ? dc : GetDC(combo);
  if (!measure) return 0;
  HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(combo, WM_GETFONT, 0, 0));
  HGDIOBJ previous = font ? SelectObject(measure, font) : nullptr;
  int widest = 0;
  const auto count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    if (length < 0) continue;
    std::u16string item(static_cast<size_t>(length) + 1, u'\0');
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item.data()));
    SIZE extent = {};
    GetTextExtentPoint32W(measure, item.c_str(), static_cast<int>(KtwWideLength(item.c_str())), &extent);
    widest = std::max<int>(widest, extent.cx);
  }
  TEXTMETRICW metrics = {};
  GetTextMetricsW(measure, &metrics);
  const int width = widest + GetSystemMetrics(SM_CXVSCROLL) + metrics.tmAveCharWidth;
  if (previous) SelectObject(measure, previous);
  if (!dc) ReleaseDC(combo, measure);
  SendMessageW(combo, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(width), 0);
  return width;
}

int CBL_Window::ListViewInsertColumn(HWND list, int index, const WCHAR* text, int width) {
  if (width <= 0) {
    RECT rect = {};
    ::GetWindowRect(list, &rect);
    width = (rect.right - rect.left) * 2 / 5;
  }
  LVCOLUMNW column = {};
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
  column.pszText = const_cast<LPWSTR>(text ? text : u"");
  column.cx = width;
  column.iSubItem = index;
  return static_cast<int>(
      SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&column)));
}

int CBL_Window::ListViewNextSelected(HWND list, int after) {
  return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(after), LVNI_SELECTED));
}

int CBL_Window::ListViewInsertItem(HWND list, int index, const WCHAR* text, LPARAM param) {
  LVITEMW item = {};
  item.mask = LVIF_TEXT | LVIF_PARAM;
  item.iItem = index;
  item.pszText = const_cast<LPWSTR>(text ? text : u"");
  item.lParam = param;
  return static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
}

std::u16string CBL_Window::ListViewGetItemText(HWND list, int item, int subItem) {
  std::u16string text(1024, u'\0');
  LVITEMW record = {};
  record.iSubItem = subItem;
  record.pszText = text.data();
  record.cchTextMax = static_cast<int>(text.size());
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&record));
  text.resize(KtwWideLength(text.c_str()));
  return text;
}

BOOL CBL_Window::ListViewSetItemText(HWND list, int item, int subItem, const WCHAR* text) {
  LVITEMW record = {};
  record.iSubItem = subItem;
  record.pszText = const_cast<LPWSTR>(text ? text : u"");
  return static_cast<BOOL>(
      SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&record)));
}

LPARAM CBL_Window::ListViewGetItemParam(HWND list, int item) {
  LVITEMW record = {};
  record.mask = LVIF_PARAM;
  record.iItem = item;
  return SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&record)) ? record.lParam : 0;
}

BOOL CBL_Window::ListViewSetItemParam(HWND list, int item, LPARAM param) {
  LVITEMW record = {};
  record.mask = LVIF_PARAM;
  record.iItem = item;
  record.lParam = param;
  return static_cast<BOOL>(SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&record)));
}

int CBL_Window::ListViewGetCheck(HWND list, int item) {
  const auto state = static_cast<UINT>(SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(item),
                                                    static_cast<LPARAM>(LVIS_STATEIMAGEMASK)));
  return static_cast<int>(state >> 12) - 1;
}

BOOL CBL_Window::ListViewSetCheck(HWND list, int item, bool checked) {
  LVITEMW record = {};
  record.stateMask = LVIS_STATEIMAGEMASK;
  record.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
  return static_cast<BOOL>(
      SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&record)));
}

BOOL CBL_Window::ListViewSort(HWND list, PFNLVCOMPARE compare, LPARAM data) {
  if (GetWindowLongW(list, GWL_STYLE) & LVS_OWNERDATA) return FALSE;
  return static_cast<BOOL>(
      SendMessageW(list, LVM_SORTITEMS, static_cast<WPARAM>(data), reinterpret_cast<LPARAM>(compare)));
}
