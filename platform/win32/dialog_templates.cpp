/*
 * Keeps registered dialog templates in a process-wide store, turns them into windows and runs them
 * modally or modeless. DialogBoxParamW looks a template up, disables the owner's root window, has
 * the window and its controls built, and then pumps messages until EndDialog marks the dialog
 * ended. DialogState hangs on the window record and links these steps: creation fills it,
 * EndDialog and DefDlgProcW change it, and the modal loop reads it. The store has its own mutex,
 * apart from the lock that guards the window records. DefDlgProcW offers each message to the
 * dialog procedure before applying the default behaviour.
 */
#include "platform/win32/dialog_templates.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include "platform/win32/controls.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/ui_journal.h"
#include "platform/win32/utf16.h"
#include "platform/win32/window_records.h"

using namespace KtwWindows;

namespace {

// One mutex guards the templates, the driver and the preset press. A press of 0 means that none is
// set.
struct TemplateStore {
  std::mutex lock;
  std::map<std::pair<HINSTANCE, UINT>, KtwDialogTemplate> templates;
  KtwModalDriver driver;
  int press = 0;
};

// The store is allocated once and not deleted, so code that runs during static destruction can
// still reach it.
TemplateStore& Store() {
  static auto* store = new TemplateStore;
  return *store;
}

// Registration and lookup both go through here, so a null module and the program's own handle
// share one key.
HINSTANCE Normalized(HINSTANCE module) {
  return module ? module : GetModuleHandleW(nullptr);
}

// Returns a shared owner, so a caller can go on reading the state after the window and its record
// are gone. The result is null for a window that is no dialog.
std::shared_ptr<DialogState> DialogOf(HWND dialog) {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  WindowRecord* record = Find(dialog);
  return record ? record->dialog : nullptr;
}

// A template may name its own window class, which need not reserve the dialog manager's extra
// bytes. With an 8-byte LONG_PTR, offset 8 needs at least 16 bytes.
bool HasExtra(HWND window, int offset) {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  WindowRecord* record = Find(window);
  return record && static_cast<size_t>(offset) + sizeof(LONG_PTR) <= record->extra.size();
}

// Measures the average character width and the height that dialog units are based on; a null font
// means the system font. Both results are at least 1, so a conversion cannot multiply everything
// by zero.
void BaseUnitsOf(HFONT font, int* baseX, int* baseY) {
  HDC dc = GetDC(nullptr);
  SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
  TEXTMETRICW metrics = {};
  GetTextMetricsW(dc, &metrics);
  ReleaseDC(nullptr, dc);
  *baseX = std::max<LONG>(1, metrics.tmAveCharWidth);
  *baseY = std::max<LONG>(1, metrics.tmHeight);
}

// The buffer holds 15 characters and the terminator. A longer class name is cut, but even then it
// cannot equal "Button".
bool IsButton(HWND window) {
  WCHAR name[16] = {};
  GetClassNameW(window, name, 16);
  return KtwEqualNoCase(name, u"Button");
}

// Looks at direct children only and tests each child's own style bits, so it also works while the
// dialog itself is still hidden.
HWND FirstTabStop(HWND dialog) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) return child;
  }
  return nullptr;
}

// Wraps round at the end: with stops A, B and C, C leads to A. A window that is not among the
// stops, or null, leads to the first, and a lone stop leads to itself.
HWND NextTabStop(HWND dialog, HWND from) {
  std::vector<HWND> stops;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) stops.push_back(child);
  }
  if (stops.empty()) return nullptr;
  auto it = std::find(stops.begin(), stops.end(), from);
  if (it == stops.end() || it + 1 == stops.end()) return stops.front();
  return *(it + 1);
}

// The driver is copied out and called without the lock. It may therefore set another driver or run
// a nested dialog, which would otherwise block on the mutex this thread already holds.
bool DriverActs(HWND dialog) {
  KtwModalDriver driver;
  {
    TemplateStore& store = Store();
    std::lock_guard<std::mutex> guard(store.lock);
    driver = store.driver;
  }
  return driver && driver(dialog);
}

// A press set in the store wins over the environment. Base 0 also accepts hexadecimal, so "0x10"
// gives 16; trailing characters, zero, negative values and anything above 0xFFFF count as no
// press.
int PresetPress() {
  {
    TemplateStore& store = Store();
    std::lock_guard<std::mutex> guard(store.lock);
    if (store.press) return store.press;
  }
  const char* text = std::getenv("KTW_DIALOG_PRESS");
  if (!text || !*text) return 0;
  char* end = nullptr;
  const long id = std::strtol(text, &end, 0);
  return end && *end == 0 && id > 0 && id < 0x10000 ? static_cast<int>(id) : 0;
}

// The user who does not care: the preset press, then the close box, then the stand-in ends it.
void DefaultAnswer(HWND dialog, int step, DialogState& state) {
  const int press = PresetPress();
  // Without a preset press the sequence starts one stage later: step 0 closes and step 1 ends the
  // dialog. With one, step 0 presses, step 1 closes and step 2 ends it.
  if (!press) ++step;
  if (step == 0) {
    HWND item = GetDlgItem(dialog, press);
    // A real button gets the click itself, so its own click handling runs. Any other control, or a
    // missing one, is answered with the command alone, with a null lParam when the control is
    // missing.
    if (item && IsButton(item))
      SendMessageW(item, BM_CLICK, 0, 0);
    else
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(press), BN_CLICKED),
                   reinterpret_cast<LPARAM>(item));
  } else if (step == 1) {
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  } else {
    // Reached when the dialog outlived the close box. This bounds the loop even if the procedure
    // ignores every command.
    EndDialog(dialog, IDCANCEL);
    state.forced = true;
  }
}

std::u16string TextOfWindow(HWND window) {
  WCHAR text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

}  // namespace

BOOL KtwRegisterDialogTemplate(HINSTANCE module, UINT id, const KtwDialogTemplate& dialog) {
  // Names made from an id carry only 16 bits, so an id above 0xFFFF could not be found again. Id 0
  // is refused because it would equal a null name.
  if (!id || id > 0xFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  TemplateStore& store = Store();
  std::lock_guard<std::mutex> guard(store.lock);
  store.templates[{Normalized(module), id}] = dialog;
  return TRUE;
}

bool KtwFindDialogTemplate(HINSTANCE module, LPCWSTR name, KtwDialogTemplate* dialog) {
  // Only numeric ids are registered, so a string name has no match. A null name passes this test
  // as id 0, which registration refuses, and is then not found.
  if (!IS_INTRESOURCE(name)) return false;
  const auto id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(name));
  TemplateStore& store = Store();
  std::lock_guard<std::mutex> guard(store.lock);
  auto it = store.templates.find({Normalized(module), id});
  if (it == store.templates.end()) return false;
  // The caller gets its own copy, so registering the id again while a dialog is being built does
  // not change that dialog. A null pointer just asks whether the template exists.
  if (dialog) *dialog = it->second;
  return true;
}

// The order matters: hidden window, dialog state, procedure, font, controls, WM_INITDIALOG, then
// focus and display. Messages sent on the way may destroy the window, hence the repeated IsWindow
// checks; a null result means there is no dialog left to use.
HWND KtwCreateDialogFromTemplate(HINSTANCE instance, const KtwDialogTemplate& dialog, HWND parent,
                                 DLGPROC procedure, LPARAM initParam, bool modal, UINT templateId) {
  const LONG style = dialog.style;
  HFONT font = nullptr;
  if ((style & DS_SETFONT) && !dialog.fontFace.empty()) {
    // The negative height asks for character height rather than cell height. At 96 dpi, 8 points
    // become MulDiv(8, 96, 72) = 11 pixels.
    font = CreateFontW(-MulDiv(dialog.pointSize, KtwScreenDpi(), 72), 0, 0, 0, dialog.weight, dialog.italic,
                       0, 0, dialog.charSet, 0, 0, 0, 0, dialog.fontFace.c_str());
  }
  int baseX = 0;
  int baseY = 0;
  BaseUnitsOf(font, &baseX, &baseY);
  // A horizontal unit is a quarter of the average character width, a vertical one an eighth of the
  // character height. With baseX 6, 50 units make 75 pixels.
  auto unitsX = [&](int units) { return MulDiv(units, baseX, 4); };
  auto unitsY = [&](int units) { return MulDiv(units, baseY, 8); };

  RECT frame = {0, 0, unitsX(dialog.cx), unitsY(dialog.cy)};
  // The template states the client area, while CreateWindowExW wants the outer size, so the frame
  // is added first.
  AdjustWindowRectEx(&frame, static_cast<DWORD>(style), FALSE, static_cast<DWORD>(dialog.exStyle));
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  int x = unitsX(dialog.x);
  int y = unitsY(dialog.y);
  // A child dialog keeps its template position, relative to the parent. Others are centred on the
  // parent or the screen, or moved by the parent's client origin; DS_ABSALIGN leaves the position
  // in screen coordinates.
  if (!(style & WS_CHILD)) {
    RECT area = {0, 0, KtwScreenMetric(SM_CXSCREEN), KtwScreenMetric(SM_CYSCREEN)};
    if (parent && (style & DS_CENTER)) GetWindowRect(parent, &area);
    if (style & DS_CENTER) {
      // On a 1920 pixel wide screen, a dialog 400 wide starts at 760.
      x = area.left + (area.right - area.left - width) / 2;
      y = area.top + (area.bottom - area.top - height) / 2;
    } else if (parent && !(style & DS_ABSALIGN)) {
      POINT origin = {0, 0};
      ClientToScreen(parent, &origin);
      x += origin.x;
      y += origin.y;
    }
  }

  const std::u16string className = dialog.className.empty() ? u"#32770" : dialog.className;
  // WS_VISIBLE is held back so that the dialog does not appear before its controls exist and
  // WM_INITDIALOG has run. The procedure is installed only after this call, so it does not see
  // messages sent during creation.
  HWND window = CreateWindowExW(static_cast<DWORD>(dialog.exStyle), className.c_str(), dialog.caption.c_str(),
                                static_cast<DWORD>(style & ~WS_VISIBLE), x, y, width, height, parent, nullptr,
                                instance, nullptr);
  if (!window) {
    if (font) DeleteObject(font);
    return nullptr;
  }
  {
    UiState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    WindowRecord* record = Find(window);
    // The state must be attached before WM_SETFONT is sent, because DefDlgProcW stores the font in
    // it. The lock is released before any message goes out.
    auto info = std::make_shared<DialogState>();
    info->modal = modal;
    info->font = font;
    // WM_SETFONT can replace the current font later; this field keeps the handle created here.
    info->templateFont = font;
    info->baseX = baseX;
    info->baseY = baseY;
    info->templateId = templateId;
    record->dialog = info;
  }
  if (HasExtra(window, DWLP_DLGPROC))
    SetWindowLongPtrW(window, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(procedure));
  if (font) SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  if (!IsWindow(window)) return nullptr;

  for (const KtwDialogItem& item : dialog.items) {
    HWND control = CreateWindowExW(static_cast<DWORD>(item.exStyle), item.className.c_str(),
                                   item.text.c_str(), static_cast<DWORD>(item.style | WS_CHILD),
                                   unitsX(item.x), unitsY(item.y), unitsX(item.cx), unitsY(item.cy), window,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(item.id)), instance, nullptr);
    // One control that cannot be made fails the whole dialog, so no procedure runs with a control
    // missing.
    if (!control) {
      DestroyWindow(window);
      return nullptr;
    }
    if (font) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  HWND focus = FirstTabStop(window);
  // Sent once all controls exist, so the procedure can fill them. A nonzero answer accepts the
  // proposed focus; zero means the procedure has placed the focus itself.
  const LRESULT setFocus = SendMessageW(window, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), initParam);
  if (!IsWindow(window)) return nullptr;
  if (setFocus && focus && IsWindow(focus)) SetFocus(focus);
  // A modal dialog is shown by KtwRunModalLoop instead, which skips it when WM_INITDIALOG has
  // already ended the dialog.
  if (!modal && (style & WS_VISIBLE)) ShowWindow(window, SW_SHOWNORMAL);
  return window;
}

// Repeats the font and frame arithmetic of KtwCreateDialogFromTemplate without making a window.
// Both must change together, or the size given here no longer fits the dialog.
SIZE KtwTemplatePixelSize(const KtwDialogTemplate& dialog) {
  HFONT font = nullptr;
  if ((dialog.style & DS_SETFONT) && !dialog.fontFace.empty())
    font = CreateFontW(-MulDiv(dialog.pointSize, KtwScreenDpi(), 72), 0, 0, 0, dialog.weight, dialog.italic,
                       0, 0, dialog.charSet, 0, 0, 0, 0, dialog.fontFace.c_str());
  int baseX = 0;
  int baseY = 0;
  BaseUnitsOf(font, &baseX, &baseY);
  if (font) DeleteObject(font);
  RECT frame = {0, 0, MulDiv(dialog.cx, baseX, 4), MulDiv(dialog.cy, baseY, 8)};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(dialog.style), FALSE, static_cast<DWORD>(dialog.exStyle));
  return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

// Queued messages come first, then the driver, then the default answer. A window without dialog
// state gives -1 and no journal line.
INT_PTR KtwRunModalLoop(HWND dialog, const std::u16string& call) {
  std::shared_ptr<DialogState> state = DialogOf(dialog);
  if (!state) return -1;
  // The caption is saved now and refreshed at each idle turn, since the window may be gone when
  // the journal line is written.
  std::u16string caption = TextOfWindow(dialog);
  if (!state->ended && !IsWindowVisible(dialog)) ShowWindow(dialog, SW_SHOWNORMAL);
  int step = 0;
  int idleActs = 0;
  while (!state->ended && IsWindow(dialog)) {
    MSG message;
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      idleActs = 0;
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));  // left for the loop that owns the thread
        break;
      }
      // What is not meant for the dialog is dispatched here, so the thread's other windows keep
      // working while the dialog runs.
      if (!IsDialogMessageW(dialog, &message)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      continue;
    }
    if (IsWindow(dialog)) caption = TextOfWindow(dialog);
    // A driver that keeps claiming to act while nothing happens is taken as silent.
    if (idleActs < 1000 && DriverActs(dialog)) {
      ++idleActs;
      continue;
    }
    // The step counts default answers only, and neither messages nor driver acts reset it. The
    // sequence therefore moves on towards the forced end.
    DefaultAnswer(dialog, step++, *state);
  }
  KtwAppendUiJournal("{\"call\":" + KtwJsonText(call) + ",\"template\":" + std::to_string(state->templateId) +
                     ",\"caption\":" + KtwJsonText(caption) +
                     ",\"result\":" + std::to_string(static_cast<long long>(state->result)) +
                     ",\"forced\":" + (state->forced ? "true" : "false") + "}");
  return state->result;
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND owner, DLGPROC procedure,
                        LPARAM initParam) {
  KtwDialogTemplate dialog;
  if (!KtwFindDialogTemplate(instance, templateName, &dialog)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  // The owner is raised to its root window, so the whole top-level window is blocked even when a
  // control is given as owner.
  HWND top = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  // An owner that is already disabled, perhaps by an outer modal dialog, is left alone and not
  // enabled at the end.
  const bool disable = top && IsWindowEnabled(top);
  if (disable) EnableWindow(top, FALSE);
  const auto id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(templateName));
  HWND window = KtwCreateDialogFromTemplate(instance, dialog, top, procedure, initParam, true, id);
  INT_PTR result = -1;
  if (window) result = KtwRunModalLoop(window, u"DialogBoxParamW");
  if (disable && IsWindow(top)) EnableWindow(top, TRUE);
  // EndDialog only hides the window, so it is destroyed here, after the owner is enabled again and
  // can take over activation.
  if (window && IsWindow(window)) DestroyWindow(window);
  return result;
}

// Neither disables the parent nor runs a loop: the caller pumps the messages, passing them through
// IsDialogMessageW for the dialog keys, and destroys the window.
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC procedure,
                        LPARAM initParam) {
  KtwDialogTemplate dialog;
  if (!KtwFindDialogTemplate(instance, templateName, &dialog)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const auto id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(templateName));
  return KtwCreateDialogFromTemplate(instance, dialog, parent, procedure, initParam, false, id);
}

// Does not destroy the window, so the running procedure can still use it after this call. A second
// call overwrites the result.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  std::shared_ptr<DialogState> state = DialogOf(dialog);
  if (!state) return FALSE;
  state->ended = true;
  state->result = result;
  ShowWindow(dialog, SW_HIDE);
  return TRUE;
}

LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  DLGPROC procedure = nullptr;
  if (HasExtra(dialog, DWLP_DLGPROC))
    procedure = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC));
  if (procedure) {
    // Cleared first so that a value left by an earlier message is not returned. A message sent to
    // the same dialog from inside the procedure clears it too, so the procedure should set its
    // result after such calls.
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
    const INT_PTR handled = procedure(dialog, message, wParam, lParam);
    if (handled) {
      // For these messages the procedure's return value is itself the answer, such as a brush. For
      // the rest it only says "handled", and the answer comes from DWLP_MSGRESULT.
      switch (message) {
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_INITDIALOG:
        case 0x0039:  // WM_COMPAREITEM
        case 0x002E:  // WM_VKEYTOITEM
        case 0x002F:  // WM_CHARTOITEM
        case 0x0037:  // WM_QUERYDRAGICON
          return handled;
        default:
          return IsWindow(dialog) ? GetWindowLongPtrW(dialog, DWLP_MSGRESULT) : 0;
      }
    }
    if (!IsWindow(dialog)) return 0;
  }
  std::shared_ptr<DialogState> state = DialogOf(dialog);
  switch (message) {
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(dialog, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) return 0;
      // Posted, not sent, so the modal loop handles the command before its queue is empty again
      // and the next default answer is due. A disabled Cancel button blocks closing.
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case WM_SETFONT:
      if (state) state->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return state ? reinterpret_cast<LRESULT>(state->font) : 0;
    case DM_SETDEFID:
      if (state) state->defaultId = static_cast<int>(wParam);
      return TRUE;
    case DM_GETDEFID: {
      // An id set by DM_SETDEFID wins; otherwise the first child with the default button style
      // counts. The high word tells a found id from the plain 0 for none.
      int id = state ? state->defaultId : 0;
      if (!id) {
        for (HWND child = GetWindow(dialog, GW_CHILD); child && !id; child = GetWindow(child, GW_HWNDNEXT))
          if (IsButton(child) && (GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            id = GetDlgCtrlID(child);
      }
      return id ? MAKELONG(static_cast<WORD>(id), DC_HASDEFID) : 0;
    }
    case WM_INITDIALOG:
      return FALSE;
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(dialog, &client);
      // FillRect takes a system colour index plus one in place of a brush, so there is no brush to
      // create or free.
      FillRect(reinterpret_cast<HDC>(wParam), &client,
               reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(15 + 1)));
      return TRUE;
    }
    default:
      return DefWindowProcW(dialog, message, wParam, lParam);
  }
}

// FALSE means the message was not touched and the caller must translate and dispatch it; after
// TRUE the caller must not do so again.
BOOL IsDialogMessageW(HWND dialog, MSG* message) {
  if (!dialog || !message || !IsWindow(dialog)) return FALSE;
  if (message->hwnd != dialog && !IsChild(dialog, message->hwnd)) return FALSE;
  if (message->message == WM_KEYDOWN) {
    switch (message->wParam) {
      case VK_RETURN: {
        const LRESULT defaultId = SendMessageW(dialog, DM_GETDEFID, 0, 0);
        // An answer of 0x534B0005 means that button 5 is the default; without the marker in the
        // high word, IDOK is used.
        const int id = HIWORD(static_cast<DWORD_PTR>(defaultId)) == DC_HASDEFID ? LOWORD(defaultId) : IDOK;
        HWND item = GetDlgItem(dialog, id);
        if (item && !IsWindowEnabled(item)) return TRUE;
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                     reinterpret_cast<LPARAM>(item));
        return TRUE;
      }
      case VK_ESCAPE: {
        HWND item = GetDlgItem(dialog, IDCANCEL);
        if (item && !IsWindowEnabled(item)) return TRUE;
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(item));
        return TRUE;
      }
      case VK_TAB:
        if (HWND next = NextTabStop(dialog, GetFocus())) SetFocus(next);
        return TRUE;
      default:
        break;
    }
  }
  // The key presses above return before TranslateMessage, so these characters come from elsewhere,
  // such as a direct post. They are swallowed so that a control does not take them as text.
  if (message->message == WM_CHAR &&
      (message->wParam == u'\r' || message->wParam == 0x1B || message->wParam == u'\t'))
    return TRUE;
  TranslateMessage(message);
  DispatchMessageW(message);
  return TRUE;
}

BOOL MapDialogRect(HWND dialog, RECT* rect) {
  std::shared_ptr<DialogState> state = DialogOf(dialog);
  if (!state || !rect) return FALSE;
  // Uses the base units measured at creation, so a later WM_SETFONT does not change the mapping.
  // With baseY 13, 14 vertical units become 23 pixels.
  rect->left = MulDiv(rect->left, state->baseX, 4);
  rect->right = MulDiv(rect->right, state->baseX, 4);
  rect->top = MulDiv(rect->top, state->baseY, 8);
  rect->bottom = MulDiv(rect->bottom, state->baseY, 8);
  return TRUE;
}

LONG GetDialogBaseUnits() {
  int baseX = 0;
  int baseY = 0;
  BaseUnitsOf(nullptr, &baseX, &baseY);
  return MAKELONG(static_cast<WORD>(baseX), static_cast<WORD>(baseY));
}

void KtwSetModalDriver(KtwModalDriver driver) {
  TemplateStore& store = Store();
  std::lock_guard<std::mutex> guard(store.lock);
  // DriverActs reads the driver at each idle turn, so a loop that is already running picks up the
  // change.
  store.driver = std::move(driver);
}

void KtwSetDialogPress(int controlId) {
  TemplateStore& store = Store();
  std::lock_guard<std::mutex> guard(store.lock);
  // Stays in force for later dialogs until it is set again.
  store.press = controlId;
}
