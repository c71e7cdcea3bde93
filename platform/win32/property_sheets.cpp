/*
 * Runs a modal property sheet: the caller's page descriptions are copied into one Sheet on the
 * stack of PropertySheetW, which creates the frame dialog and stays in the modal loop until OK or
 * Cancel ends it. The frame's dialog procedure finds its Sheet through a global map from window to
 * Sheet, guarded by a mutex, and turns button, tab and PSM_ messages into page selection, apply or
 * cancel. Pages are told of these steps through WM_NOTIFY, and their answers can stop them. The
 * tab control has to exist before a page is selected, because pages are placed inside its display
 * area.
 */
#include "platform/win32/property_sheets.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/win32/utf16.h"

struct _PSP {
  PROPSHEETPAGEW page;
};

namespace {

constexpr int kMargin = 7;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;

struct Sheet {
  DWORD flags = 0;
  std::u16string caption;
  // Must not grow or move once a page window exists: MakePage hands the address of an element to
  // the page's dialog procedure.
  std::vector<PROPSHEETPAGEW> pages;
  // Runs parallel to pages; an entry is null until its page is first selected.
  std::vector<HWND> pageWindows;
  int current = -1;
  int start = 0;
  HWND window = nullptr;
  HWND tab = nullptr;
  // Set while WM_INITDIALOG is handled, when no page could be shown; PropertySheetW then skips the
  // modal loop.
  bool failed = false;
};

std::mutex g_sheetsLock;
// Callers hold g_sheetsLock while they use the map. It is allocated once and never freed, so it
// outlasts static destruction.
std::map<HWND, Sheet*>& Sheets() {
  static auto* sheets = new std::map<HWND, Sheet*>;
  return *sheets;
}

// Gives null for a window that is not registered yet or already gone, which SheetProc takes as
// "not handled".
Sheet* SheetOf(HWND window) {
  std::lock_guard<std::mutex> guard(g_sheetsLock);
  auto it = Sheets().find(window);
  return it == Sheets().end() ? nullptr : it->second;
}

// SendMessageW returns only after the page has handled the notification, so the structure can live
// on this stack and the page's answer comes back directly.
LRESULT NotifyPage(HWND sheet, HWND page, UINT code, LPARAM value) {
  PSHNOTIFY notify = {{sheet, 0, code}, value};
  return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
}

// Takes the tab control's screen rectangle, maps both corners into the sheet's client coordinates,
// then lets TCM_ADJUSTRECT with FALSE shrink it to the part below the tab headers.
RECT DisplayArea(const Sheet& sheet) {
  RECT area = {};
  GetWindowRect(sheet.tab, &area);
  MapWindowPoints(nullptr, sheet.window, reinterpret_cast<POINT*>(&area), 2);
  SendMessageW(sheet.tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  return area;
}

bool MakePage(Sheet& sheet, size_t index) {
  if (sheet.pageWindows[index]) return true;
  PROPSHEETPAGEW& page = sheet.pages[index];
  KtwDialogTemplate dialog;
  if (!KtwFindDialogTemplate(page.hInstance, page.pszTemplate, &dialog)) return false;
  // A page template may be written as a popup with a caption; those bits go so that it can be a
  // child. WS_VISIBLE goes too, so the page stays hidden until Select has sent PSN_SETACTIVE.
  dialog.style =
      (dialog.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | WS_VISIBLE)) |
      WS_CHILD | DS_CONTROL;
  // Meaningful only when pszTemplate is a resource number; for a pointer this is a cut-off
  // address, and 0 is passed below instead.
  const auto id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(page.pszTemplate));
  HWND window = KtwCreateDialogFromTemplate(page.hInstance, dialog, sheet.window, page.pfnDlgProc,
                                            reinterpret_cast<LPARAM>(&page), false,
                                            IS_INTRESOURCE(page.pszTemplate) ? id : 0);
  if (!window) return false;
  const RECT area = DisplayArea(sheet);
  SetWindowPos(window, nullptr, area.left, area.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  sheet.pageWindows[index] = window;
  return true;
}

bool Select(Sheet& sheet, int index) {
  if (index < 0 || static_cast<size_t>(index) >= sheet.pages.size()) return false;
  // Selecting the current page again succeeds without any notification.
  if (index == sheet.current) return true;
  if (sheet.current >= 0) {
    HWND old = sheet.pageWindows[static_cast<size_t>(sheet.current)];
    if (old && NotifyPage(sheet.window, old, PSN_KILLACTIVE, 0)) return false;
    if (old) ShowWindow(old, SW_HIDE);
  }
  if (!MakePage(sheet, static_cast<size_t>(index))) return false;
  // Set before the tab control is told, so a nested Select for the same index would return at
  // once.
  sheet.current = index;
  SendMessageW(sheet.tab, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  HWND page = sheet.pageWindows[static_cast<size_t>(index)];
  NotifyPage(sheet.window, page, PSN_SETACTIVE, 0);
  ShowWindow(page, SW_SHOWNA);
  return true;
}

// Asks the current page first, then each created page in index order, stopping at the first
// refusal; pages before that one have already applied. Pages never shown are not asked. closing
// reaches the page as the notification's lParam: TRUE for OK, FALSE for Apply.
bool Apply(Sheet& sheet, bool closing) {
  if (sheet.current >= 0) {
    HWND current = sheet.pageWindows[static_cast<size_t>(sheet.current)];
    if (current && NotifyPage(sheet.window, current, PSN_KILLACTIVE, 0)) return false;
  }
  for (size_t i = 0; i < sheet.pageWindows.size(); ++i) {
    HWND page = sheet.pageWindows[i];
    if (!page) continue;
    const LRESULT answer = NotifyPage(sheet.window, page, PSN_APPLY, closing ? TRUE : FALSE);
    if (answer == PSNRET_INVALID || answer == PSNRET_INVALID_NOCHANGEPAGE) {
      // Brings the refusing page to the front. With page 0 current and page 2 refusing, this
      // Select sends page 0 another PSN_KILLACTIVE.
      if (answer == PSNRET_INVALID) Select(sheet, static_cast<int>(i));
      return false;
    }
  }
  return true;
}

HWND MakeButton(HWND sheet, LPCWSTR text, int id, int x, int y, bool enabled) {
  return CreateWindowExW(0, u"Button", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | (enabled ? 0 : WS_DISABLED),
                         x, y, kButtonWidth, kButtonHeight, sheet,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

// Works outwards from the largest page. If that is 300 by 200 and the tab control needs 4 pixels
// around it plus 20 for headers, the rectangle becomes {-4,-24,304,204} and moves to
// {7,7,315,235}. The button row is then at y 242, with Apply at x 240, Cancel at 159 and OK at 78,
// and the client area is 322 by 272.
void Layout(Sheet& sheet) {
  HWND window = sheet.window;
  int width = 0;
  int height = 0;
  for (const PROPSHEETPAGEW& page : sheet.pages) {
    KtwDialogTemplate dialog;
    if (!KtwFindDialogTemplate(page.hInstance, page.pszTemplate, &dialog)) continue;
    dialog.style = WS_CHILD;
    const SIZE size = KtwTemplatePixelSize(dialog);
    width = std::max<int>(width, size.cx);
    height = std::max<int>(height, size.cy);
  }
  RECT tab = {0, 0, width, height};
  // Created with no size because the control itself has to convert the page size into its own
  // window size.
  sheet.tab =
      CreateWindowExW(0, u"SysTabControl32", u"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(KTW_SHEET_TAB_ID)), nullptr, nullptr);
  SendMessageW(sheet.tab, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&tab));
  OffsetRect(&tab, kMargin - tab.left, kMargin - tab.top);
  SetWindowPos(sheet.tab, nullptr, tab.left, tab.top, tab.right - tab.left, tab.bottom - tab.top,
               SWP_NOZORDER);
  for (size_t i = 0; i < sheet.pages.size(); ++i) {
    const PROPSHEETPAGEW& page = sheet.pages[i];
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPWSTR>(
        (page.dwFlags & PSP_USETITLE) && page.pszTitle && !IS_INTRESOURCE(page.pszTitle) ? page.pszTitle
                                                                                         : u"");
    // The tab index equals the page index, so TCM_GETCURSEL can be passed straight to Select.
    SendMessageW(sheet.tab, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
  }
  const bool apply = !(sheet.flags & PSH_NOAPPLYNOW);
  const int row = tab.bottom + kMargin;
  int right = tab.right;
  if (apply) {
    MakeButton(window, u"&Apply", ID_APPLY_NOW, right - kButtonWidth, row, false);
    right -= kButtonWidth + kButtonGap;
  }
  MakeButton(window, u"Cancel", IDCANCEL, right - kButtonWidth, row, true);
  right -= kButtonWidth + kButtonGap;
  MakeButton(window, u"OK", IDOK, right - kButtonWidth, row, true);
  RECT frame = {0, 0, tab.right + kMargin, row + kButtonHeight + kMargin};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)));
  SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR SheetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* sheet = reinterpret_cast<Sheet*>(lParam);
    sheet->window = window;
    {
      // The lock ends with this block: Layout and Select send messages that can re-enter
      // SheetProc, where SheetOf takes the same non-recursive mutex.
      std::lock_guard<std::mutex> guard(g_sheetsLock);
      Sheets()[window] = sheet;
    }
    Layout(*sheet);
    // An unusable start page falls back to the first page before the sheet counts as failed.
    if (!Select(*sheet, sheet->start) && !Select(*sheet, 0)) sheet->failed = true;
    return FALSE;
  }
  Sheet* sheet = SheetOf(window);
  if (!sheet) return FALSE;
  // A dialog procedure's own return value only says that the message was handled; the result for
  // the sender goes through DWLP_MSGRESULT.
  auto answer = [&](LRESULT value) {
    SetWindowLongPtrW(window, DWLP_MSGRESULT, value);
    return TRUE;
  };
  switch (message) {
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          if (Apply(*sheet, true)) EndDialog(window, 1);
          return TRUE;
        case IDCANCEL: {
          HWND current =
              sheet->current >= 0 ? sheet->pageWindows[static_cast<size_t>(sheet->current)] : nullptr;
          // Only the current page can veto the cancel, while PSN_RESET goes to every page created
          // so far.
          if (current && NotifyPage(window, current, PSN_QUERYCANCEL, 0)) return TRUE;
          for (HWND page : sheet->pageWindows)
            if (page) NotifyPage(window, page, PSN_RESET, 0);
          EndDialog(window, 0);
          return TRUE;
        }
        case ID_APPLY_NOW:
          if (Apply(*sheet, false)) EnableWindow(GetDlgItem(window, ID_APPLY_NOW), FALSE);
          return TRUE;
        default:
          return FALSE;
      }
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header && header->hwndFrom == sheet->tab && header->code == TCN_SELCHANGE)
        Select(*sheet, static_cast<int>(SendMessageW(sheet->tab, TCM_GETCURSEL, 0, 0)));
      return FALSE;
    }
    case PSM_CHANGED:
      EnableWindow(GetDlgItem(window, ID_APPLY_NOW), TRUE);
      return TRUE;
    case PSM_UNCHANGED:
      return TRUE;
    case PSM_SETCURSEL:
      return answer(Select(*sheet, static_cast<int>(wParam)) ? TRUE : FALSE);
    case PSM_GETTABCONTROL:
      return answer(reinterpret_cast<LRESULT>(sheet->tab));
    case PSM_GETCURRENTPAGEHWND:
      return answer(reinterpret_cast<LRESULT>(
          sheet->current >= 0 ? sheet->pageWindows[static_cast<size_t>(sheet->current)] : nullptr));
    case PSM_PRESSBUTTON: {
      const int id = wParam == PSBTN_OK         ? IDOK
                     : wParam == PSBTN_CANCEL   ? IDCANCEL
                     : wParam == PSBTN_APPLYNOW ? ID_APPLY_NOW
                                                : 0;
      // Goes through WM_COMMAND so that a programmatic press takes the same path as a click; an
      // unknown button number does nothing.
      if (id)
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
      return TRUE;
    }
    case WM_NCDESTROY: {
      std::lock_guard<std::mutex> guard(g_sheetsLock);
      // Removes the entry while the handle is still this window's, so a later window with the same
      // handle value cannot find an old Sheet.
      Sheets().erase(window);
      return FALSE;
    }
    default:
      return FALSE;
  }
}

}  // namespace

HPROPSHEETPAGE CreatePropertySheetPageW(const PROPSHEETPAGEW* page) {
  // Accepts structures that end just before pfnCallback. With a dwSize of 56, 56 bytes are copied
  // and the other 40 stay zero; a dwSize above 96 is cut to 96. Strings and templates are copied
  // as pointers, so they must outlive the handle.
  if (!page || page->dwSize < offsetof(PROPSHEETPAGEW, pfnCallback)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* handle = new _PSP{};
  std::memcpy(&handle->page, page, std::min<size_t>(page->dwSize, sizeof(PROPSHEETPAGEW)));
  return handle;
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) {
  if (!page) return FALSE;
  delete page;
  return TRUE;
}

INT_PTR PropertySheetW(const PROPSHEETHEADERW* header) {
  if (!header || header->dwSize < offsetof(PROPSHEETHEADERW, hbmWatermark) || header->nPages == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (header->dwFlags & PSH_MODELESS) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return -1;
  }
  Sheet sheet;
  sheet.flags = header->dwFlags;
  sheet.start = static_cast<int>(header->nStartPage);
  for (UINT i = 0; i < header->nPages; ++i) {
    if (header->dwFlags & PSH_PROPSHEETPAGE) {
      const auto* bytes = reinterpret_cast<const BYTE*>(header->ppsp);
      size_t offset = 0;
      // Steps by each entry's own dwSize, not by sizeof: with entries of 56 bytes, page 2 starts
      // at byte 112.
      for (UINT j = 0; j < i; ++j) offset += reinterpret_cast<const PROPSHEETPAGEW*>(bytes + offset)->dwSize;
      PROPSHEETPAGEW page = {};
      const auto* source = reinterpret_cast<const PROPSHEETPAGEW*>(bytes + offset);
      std::memcpy(&page, source, std::min<size_t>(source->dwSize, sizeof page));
      sheet.pages.push_back(page);
    } else if (header->phpage && header->phpage[i]) {
      sheet.pages.push_back(header->phpage[i]->page);
    }
  }
  sheet.pageWindows.assign(sheet.pages.size(), nullptr);
  const std::u16string caption =
      header->pszCaption && !IS_INTRESOURCE(header->pszCaption) ? header->pszCaption : u"";
  KtwDialogTemplate frame;
  frame.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_3DLOOK;
  frame.caption = (header->dwFlags & PSH_PROPTITLE) ? u"Properties for " + caption : caption;

  INT_PTR result = -1;
  HWND top = header->hwndParent ? GetAncestor(header->hwndParent, GA_ROOT) : nullptr;
  // Remembers whether the owner was enabled, so that one already disabled by someone else is not
  // enabled afterwards.
  const bool disable = top && IsWindowEnabled(top);
  if (disable) EnableWindow(top, FALSE);
  HWND window = sheet.pages.empty() ? nullptr
                                    : KtwCreateDialogFromTemplate(header->hInstance, frame, top, &SheetProc,
                                                                  reinterpret_cast<LPARAM>(&sheet), true, 0);
  if (window && !sheet.failed) {
    if ((header->dwFlags & PSH_USECALLBACK) && header->pfnCallback)
      header->pfnCallback(window, PSCB_INITIALIZED, 0);
    result = KtwRunModalLoop(window, u"PropertySheetW");
  }
  // The owner is enabled before the sheet is destroyed, since Windows cannot hand activation back
  // to a disabled window.
  if (disable && IsWindow(top)) EnableWindow(top, TRUE);
  if (window && IsWindow(window)) DestroyWindow(window);
  {
    std::lock_guard<std::mutex> guard(g_sheetsLock);
    // Searches by Sheet address, not by window, so no entry can keep pointing at this stack frame
    // after the return.
    for (auto it = Sheets().begin(); it != Sheets().end();)
      it = it->second == &sheet ? Sheets().erase(it) : std::next(it);
  }
  // Reached after a failed creation as well, so the handles are used up even when the result is
  // -1; the argument checks at the top return earlier and leave them alone.
  if (!(header->dwFlags & PSH_PROPSHEETPAGE) && header->phpage)
    for (UINT i = 0; i < header->nPages; ++i) DestroyPropertySheetPage(header->phpage[i]);
  return result;
}
