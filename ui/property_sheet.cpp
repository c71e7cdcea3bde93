#include "ui/property_sheet.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "ui/window_maps.h"

namespace {

LONG g_nLargestPageWidth = 0;
LONG g_nLargestPageHeight = 0;

// The sheet being shown, for the sheet callback (which gets no object), and the shown sheets by
// window for the sheet procedure.
CBL_PropertySheet* g_pShowingSheet = nullptr;
std::map<HWND, CBL_PropertySheet*>& ShownSheets() {
  static std::map<HWND, CBL_PropertySheet*> sheets;
  return sheets;
}

double ScaleOf(HDC dc) {
  const double scale = (dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96) / 96.0;
  return std::max(1.0, scale);
}

RECT ClientRectOf(HWND window, HWND in) {
  RECT rect = {};
  GetWindowRect(window, &rect);
  MapWindowPoints(nullptr, in, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

}  // namespace

CBL_PropertyPage::CBL_PropertyPage(HINSTANCE instance, UINT templateId)
    : CBL_Dialog(instance, nullptr, templateId) {}

BOOL CBL_PropertyPage::OnInitDialog() {
  return 1;
}
BOOL CBL_PropertyPage::GetTemplateSize(LONG&, LONG&) {
  return 0;
}
BOOL CBL_PropertyPage::OnSetActive() {
  return 0;
}
BOOL CBL_PropertyPage::OnKillActive() {
  return 0;
}
BOOL CBL_PropertyPage::OnReset() {
  return 0;
}
BOOL CBL_PropertyPage::OnQueryCancel() {
  return 0;
}
BOOL CBL_PropertyPage::OnWizardFinish() {
  return 0;
}

void CBL_PropertyPage::Prepare(int index) {
  m_nIndex = index;
  m_psp = {};
  m_psp.dwSize = sizeof m_psp;
  m_psp.dwFlags = PSP_USETITLE;
  m_psp.hInstance = m_hInstance;
  m_psp.pszTemplate = MAKEINTRESOURCEW(m_nTemplateId);
  m_psp.pszTitle = m_title.c_str();
  m_psp.pfnDlgProc = &CBL_PropertyPage::PageProc;
  m_psp.lParam = reinterpret_cast<LPARAM>(this);
}

INT_PTR CBL_PropertyPage::PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // A page is made by the sheet, not by its object: the page record given with WM_INITDIALOG
  // names the object. Earlier messages get the dialog manager's defaults.
  if (message != WM_INITDIALOG || !lParam) return FALSE;
  auto* page = reinterpret_cast<CBL_PropertyPage*>(reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam);
  if (!page || CBL_WindowMaps::Windows().count(window)) return FALSE;
  Bind(page, window);
  return WindowProc(window, message, wParam, lParam);
}

CBL_PropertySheet::CBL_PropertySheet(HINSTANCE instance, HWND owner)
    : m_hInstance(instance), m_hOwner(owner) {}

CBL_PropertySheet::~CBL_PropertySheet() {
  for (auto it = ShownSheets().begin(); it != ShownSheets().end();)
    it = it->second == this ? ShownSheets().erase(it) : std::next(it);
  if (g_pShowingSheet == this) g_pShowingSheet = nullptr;
}

BOOL CBL_PropertySheet::AddPage(CBL_PropertyPage* page) {
  if (!page) return FALSE;
  page->Prepare(static_cast<int>(m_pages.size()));
  m_pages.push_back(page);
  return TRUE;
}

void CBL_PropertySheet::OnReserved() {}

void CBL_PropertySheet::SetStartPage(int index) {
  m_nStartPage = index;
}

int CBL_PropertySheet::GetPageCount() const {
  return static_cast<int>(m_pages.size());
}

void CBL_PropertySheet::SetCaption(const std::u16string& caption) {
  m_caption = caption;
}

std::u16string CBL_PropertySheet::GetCaption() const {
  return m_caption;
}

BOOL CBL_PropertySheet::OnHelp() {
  return 0;
}

bool CBL_PropertySheet::HasPages() const {
  return !m_pages.empty();
}

int CBL_PropertySheet::NextPageIndex(int index) const {
  const int next = index + 1;
  return next >= static_cast<int>(m_pages.size()) ? 0 : next;
}

BOOL CBL_PropertySheet::OnOK() {
  return 1;
}

BOOL CBL_PropertySheet::OnCancel() {
  return 1;
}

LONG CBL_PropertySheet::LargestPageWidth() {
  return g_nLargestPageWidth;
}

LONG CBL_PropertySheet::LargestPageHeight() {
  return g_nLargestPageHeight;
}

INT_PTR CBL_PropertySheet::MeasureProc(HWND window, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    g_nLargestPageWidth = std::max<LONG>(g_nLargestPageWidth, rect.right - rect.left);
    g_nLargestPageHeight = std::max<LONG>(g_nLargestPageHeight, rect.bottom - rect.top);
  }
  return FALSE;
}

INT_PTR CBL_PropertySheet::DoModal(const WCHAR* title, bool rightToLeft) {
  g_nLargestPageWidth = 0;
  g_nLargestPageHeight = 0;
  if (!m_pages.empty()) {
    HDC screen = GetDC(nullptr);
    const double scale = ScaleOf(screen);
    ReleaseDC(nullptr, screen);
    for (CBL_PropertyPage* page : m_pages) {
      LONG width = 0;
      LONG height = 0;
      page->GetTemplateSize(width, height);
      if (width && height) {
        g_nLargestPageWidth = std::max<LONG>(g_nLargestPageWidth, std::lround(width * scale));
        g_nLargestPageHeight = std::max<LONG>(g_nLargestPageHeight, std::lround(height * scale));
      } else {
        HWND probe = CreateDialogParamW(page->m_hInstance, MAKEINTRESOURCEW(page->m_nTemplateId), nullptr,
                                        &CBL_PropertySheet::MeasureProc, 0);
        if (probe) DestroyWindow(probe);
      }
    }
  }
  std::vector<HPROPSHEETPAGE> handles;
  for (CBL_PropertyPage* page : m_pages)
    if (HPROPSHEETPAGE handle = CreatePropertySheetPageW(&page->m_psp)) handles.push_back(handle);

  PROPSHEETHEADERW header = {};
  header.dwSize = 96;
  header.dwFlags = PSH_USECALLBACK | PSH_NOAPPLYNOW | PSH_NOCONTEXTHELP;
  header.hwndParent = m_hOwner;
  header.hInstance = m_hInstance;
  header.pszCaption = title;
  header.nPages = static_cast<UINT>(handles.size());
  header.nStartPage = static_cast<UINT>(std::max(0, m_nStartPage));
  header.phpage = handles.data();
  header.pfnCallback = &CBL_PropertySheet::SheetCallback;

  m_bRightToLeft = rightToLeft;
  if (rightToLeft) CBL_Window::EnableMirroredLayout();
  g_pShowingSheet = this;
  const INT_PTR result = PropertySheetW(&header);
  g_pShowingSheet = nullptr;
  if (rightToLeft) CBL_Window::DisableMirroredLayout();  // when the sheet never got to remove it
  ShownSheets().erase(m_hSheet);
  m_hSheet = nullptr;
  m_pPreviousProc = nullptr;
  return result;
}

int CBL_PropertySheet::SheetCallback(HWND sheet, UINT message, LPARAM) {
  CBL_PropertySheet* object = g_pShowingSheet;
  if (message != PSCB_INITIALIZED || !object) return 0;
  if (object->m_bRightToLeft) CBL_Window::DisableMirroredLayout();
  object->m_hSheet = sheet;
  object->m_pPreviousProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(sheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CBL_PropertySheet::SheetProc)));
  ShownSheets()[sheet] = object;
  return 0;
}

void CBL_PropertySheet::SendToPages(WPARAM wParam, LPARAM lParam, bool* anyRefused) {
  for (CBL_PropertyPage* page : m_pages) {
    if (!page->m_hWnd) continue;
    const LRESULT answer = SendMessageW(page->m_hWnd, WM_COMMAND, wParam, lParam);
    if (anyRefused && answer == 1) *anyRefused = true;
  }
}

void CBL_PropertySheet::PlaceButtons() {
  HWND sheet = m_hSheet;
  HWND tab = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
  HWND ok = GetDlgItem(sheet, IDOK);
  HWND cancel = GetDlgItem(sheet, IDCANCEL);
  if (!tab || !ok || !cancel) return;
  const RECT tabRect = ClientRectOf(tab, sheet);
  const RECT first = ClientRectOf(ok, sheet);
  const RECT second = ClientRectOf(cancel, sheet);
  const LONG gap = std::labs(second.left - first.right);
  const LONG top = tabRect.bottom + 5;
  ::SetWindowPos(ok, nullptr, tabRect.right - 2 * (first.right - first.left) - gap, top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ::SetWindowPos(cancel, nullptr, tabRect.right - (second.right - second.left), top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CBL_PropertySheet::FitToPages() {
  // Without measured pages the platform's own layout stays: a tab control of no size would
  // hide every page.
  if (g_nLargestPageWidth <= 0 || g_nLargestPageHeight <= 0) return;
  HWND sheet = m_hSheet;
  HWND tab = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
  HWND ok = GetDlgItem(sheet, IDOK);
  HWND cancel = GetDlgItem(sheet, IDCANCEL);
  if (!tab || !ok || !cancel) return;
  HDC dc = GetDC(sheet);
  const double scale = ScaleOf(dc);
  ReleaseDC(sheet, dc);
  const RECT first = ClientRectOf(ok, sheet);
  const RECT second = ClientRectOf(cancel, sheet);
  const LONG wantedWidth = g_nLargestPageWidth;
  const LONG wantedHeight = std::lround(g_nLargestPageHeight + scale * (second.bottom - first.top));

  RECT client = {};
  GetClientRect(sheet, &client);
  RECT tabRect = ClientRectOf(tab, sheet);
  const LONG rightMargin = client.right - tabRect.right;
  const LONG bottomMargin = client.bottom - tabRect.bottom;
  if (tabRect.right - tabRect.left != wantedWidth || tabRect.bottom - tabRect.top != wantedHeight) {
    ::SetWindowPos(tab, nullptr, 0, 0, wantedWidth, wantedHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    tabRect = ClientRectOf(tab, sheet);
  }
  RECT window = {};
  GetWindowRect(sheet, &window);
  const LONG frameWidth = (window.right - window.left) - client.right;
  const LONG frameHeight = (window.bottom - window.top) - client.bottom;
  const LONG width = tabRect.right + rightMargin + frameWidth;
  const LONG height = tabRect.bottom + bottomMargin + frameHeight;
  if (width != window.right - window.left || height != window.bottom - window.top) {
    ::SetWindowPos(sheet, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    PostMessageW(sheet, kPlaceButtons, 0, 0);
  }
}

LRESULT CBL_PropertySheet::SheetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto it = ShownSheets().find(window);
  if (it == ShownSheets().end()) return DefDlgProcW(window, message, wParam, lParam);
  CBL_PropertySheet* sheet = it->second;
  WNDPROC previous = sheet->m_pPreviousProc;
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      HWND control = reinterpret_cast<HWND>(lParam);
      if (id == IDCANCEL && control && control == GetDlgItem(window, IDCANCEL)) {
        sheet->SendToPages(wParam, lParam, nullptr);
        sheet->OnCancel();
      } else if (id == IDOK && control && control == GetDlgItem(window, IDOK)) {
        bool refused = false;
        sheet->SendToPages(wParam, lParam, &refused);
        // A page that refuses keeps the sheet open, and the sheet's settings stay unapplied.
        if (refused) return 0;
        sheet->OnOK();
      } else if (id == kBroadcastCommand) {
        sheet->SendToPages(wParam, lParam, nullptr);
      }
      break;
    }
    case kPlaceButtons:
    case WM_SHOWWINDOW:
      sheet->PlaceButtons();
      break;
    case WM_SIZE:
      sheet->FitToPages();
      break;
    case WM_NCDESTROY:
      ShownSheets().erase(it);
      break;
    default:
      break;
  }
  return CallWindowProcW(previous, window, message, wParam, lParam);
}
