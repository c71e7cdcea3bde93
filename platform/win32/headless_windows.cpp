#include "platform/win32/headless_windows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

#include "platform/win32/message_box_script.h"
#include "platform/win32/thread_api.h"
#include "platform/win32/ui_journal.h"
#include "platform/win32/utf16.h"
#include "platform/win32/window_records.h"

using namespace KtwWindows;

namespace KtwWindows {

UiState& State() {
  static auto* state = new UiState;
  return *state;
}

WindowRecord* Find(HWND window) {
  auto* record = reinterpret_cast<WindowRecord*>(window);
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  if (window && state.windows.count(record)) return record;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

WindowRecord* MakeWindow(std::u16string className, std::u16string text, LONG style, LONG exStyle,
                         WindowRecord* parent, int id) {
  auto* record = new WindowRecord;
  record->className = std::move(className);
  record->text = std::move(text);
  record->style = style;
  record->exStyle = exStyle;
  record->id = id;
  record->parent = parent;
  record->threadId = GetCurrentThreadId();
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  state.windows.insert(record);
  if (parent)
    parent->children.push_back(record);
  else
    state.topLevel.push_back(record);
  return record;
}

void FreeRecord(WindowRecord* record) {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  if (!state.windows.count(record)) return;
  for (WindowRecord* child : std::vector<WindowRecord*>(record->children)) FreeRecord(child);
  auto& siblings = record->parent ? record->parent->children : state.topLevel;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), record), siblings.end());
  state.windows.erase(record);
  if (state.mainWindow == record) state.mainWindow = nullptr;
  delete record;
}

}  // namespace KtwWindows

namespace {

// The box being shown on this thread, which is then its active window.
thread_local WindowRecord* t_activeBox = nullptr;

struct Dispatch {
  std::vector<std::shared_ptr<HookRecord>> chain;  // newest first
  size_t next = 0;
};
thread_local std::vector<Dispatch>* t_dispatch = nullptr;

LRESULT RunNext(int code, WPARAM wParam, LPARAM lParam) {
  if (!t_dispatch || t_dispatch->empty()) return 0;
  Dispatch& dispatch = t_dispatch->back();
  while (dispatch.next < dispatch.chain.size()) {
    std::shared_ptr<HookRecord> hook = dispatch.chain[dispatch.next++];
    bool alive;
    {
      std::lock_guard<std::recursive_mutex> guard(State().lock);
      alive = hook->alive;
    }
    if (alive) return hook->proc(code, wParam, lParam);
  }
  return 0;
}

struct BoxButton {
  int id;
  const char16_t* text;
};

// The buttons of a message-box style, in the order Windows lays them out.
bool ButtonsOf(UINT type, std::vector<BoxButton>& buttons) {
  switch (type & 0xF) {
    case MB_OK:
      buttons = {{IDOK, u"OK"}};
      return true;
    case MB_OKCANCEL:
      buttons = {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}};
      return true;
    case MB_ABORTRETRYIGNORE:
      buttons = {{IDABORT, u"&Abort"}, {IDRETRY, u"&Retry"}, {IDIGNORE, u"&Ignore"}};
      return true;
    case MB_YESNOCANCEL:
      buttons = {{IDYES, u"&Yes"}, {IDNO, u"&No"}, {IDCANCEL, u"Cancel"}};
      return true;
    case MB_YESNO:
      buttons = {{IDYES, u"&Yes"}, {IDNO, u"&No"}};
      return true;
    case MB_RETRYCANCEL:
      buttons = {{IDRETRY, u"&Retry"}, {IDCANCEL, u"Cancel"}};
      return true;
    case MB_CANCELTRYCONTINUE:
      buttons = {{IDCANCEL, u"Cancel"}, {IDTRYAGAIN, u"&Try Again"}, {IDCONTINUE, u"&Continue"}};
      return true;
    default:
      return false;
  }
}

}  // namespace

BOOL IsWindow(HWND window) {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  return window && state.windows.count(reinterpret_cast<WindowRecord*>(window)) ? TRUE : FALSE;
}

HWND KtwMainWindow() {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  if (!state.mainWindow) state.mainWindow = MakeWindow(u"KtwHostFrame", u"", 0x10CF0000, 0, nullptr, 0);
  return reinterpret_cast<HWND>(state.mainWindow);
}

HWND GetActiveWindow() {
  if (t_activeBox && IsWindow(reinterpret_cast<HWND>(t_activeBox)))
    return reinterpret_cast<HWND>(t_activeBox);
  if (HWND active = KtwThreadActiveWindow()) return active;
  return KtwMainWindow();
}

HWND GetForegroundWindow() {
  if (HWND foreground = KtwForegroundWindow()) return foreground;
  return GetActiveWindow();
}

HWND KtwCreateWindow(LPCWSTR className, LPCWSTR text, LONG style, LONG exStyle, HWND parent, int id) {
  WindowRecord* parentRecord = nullptr;
  if (parent && !(parentRecord = Find(parent))) return nullptr;
  return reinterpret_cast<HWND>(
      MakeWindow(className ? className : u"", text ? text : u"", style, exStyle, parentRecord, id));
}

void KtwDestroyWindow(HWND window) {
  WindowRecord* record = Find(window);
  if (!record) return;
  if (record->proc)
    DestroyWindow(window);
  else
    FreeRecord(record);
}

HWND GetDlgItem(HWND dialog, int id) {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  WindowRecord* record = Find(dialog);
  if (!record) return nullptr;
  for (WindowRecord* child : record->children) {
    if (child->id == id) return reinterpret_cast<HWND>(child);
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

// Windows with a procedure get WM_SETTEXT, WM_GETTEXT and WM_GETTEXTLENGTH, as on Windows;
// plain records are read and written directly.
BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  UiState& state = State();
  std::unique_lock<std::recursive_mutex> guard(state.lock);
  WindowRecord* record = Find(window);
  if (!record) return FALSE;
  if (record->proc) {
    guard.unlock();
    return SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
  }
  record->text = text ? text : u"";
  return TRUE;
}

int GetWindowTextW(HWND window, LPWSTR text, int maxCount) {
  UiState& state = State();
  std::unique_lock<std::recursive_mutex> guard(state.lock);
  WindowRecord* record = Find(window);
  if (!record || !text || maxCount <= 0) {
    if (text && maxCount > 0) text[0] = 0;
    return 0;
  }
  if (record->proc) {
    guard.unlock();
    text[0] = 0;
    return static_cast<int>(
        SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(text)));
  }
  return static_cast<int>(KtwCopyWide(text, static_cast<size_t>(maxCount), record->text));
}

int GetWindowTextLengthW(HWND window) {
  UiState& state = State();
  std::unique_lock<std::recursive_mutex> guard(state.lock);
  WindowRecord* record = Find(window);
  if (!record) return 0;
  if (record->proc) {
    guard.unlock();
    return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
  }
  return static_cast<int>(record->text.size());
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowTextW(item, text) : FALSE;
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  WindowRecord* record = Find(window);
  if (!record) return 0;
  switch (index) {
    case GWL_STYLE:
      return record->style;
    case GWL_EXSTYLE:
      return record->exStyle;
    case GWL_ID:
      return record->id;
    case GWLP_USERDATA:
      return record->userData;
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(record->proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(record->instance);
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(record->parent ? Handle(record->parent) : record->owner);
    default:
      // The window's extra bytes (the dialog manager's DWLP_ slots among them).
      if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= record->extra.size()) {
        LONG_PTR value = 0;
        std::memcpy(&value, record->extra.data() + index, sizeof value);
        return value;
      }
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  WindowRecord* record = Find(window);
  if (!record) return 0;
  const LONG_PTR previous = GetWindowLongPtrW(window, index);
  switch (index) {
    case GWL_STYLE:
      record->style = static_cast<LONG>(value);
      break;
    case GWL_EXSTYLE:
      record->exStyle = static_cast<LONG>(value);
      break;
    case GWL_ID:
      record->id = static_cast<int>(value);
      break;
    case GWLP_USERDATA:
      record->userData = value;
      break;
    case GWLP_WNDPROC:
      record->proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWLP_HINSTANCE:
      record->instance = reinterpret_cast<HINSTANCE>(value);
      break;
    case GWLP_HWNDPARENT:
      if (!record->parent) record->owner = reinterpret_cast<HWND>(value);
      break;
    default:
      if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= record->extra.size()) {
        std::memcpy(record->extra.data() + index, &value, sizeof value);
        break;
      }
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
  return previous;
}

LONG GetWindowLongW(HWND window, int index) {
  return static_cast<LONG>(GetWindowLongPtrW(window, index));
}

LONG SetWindowLongW(HWND window, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrW(window, index, value));
}

HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId) {
  if (!proc || (idHook != WH_CALLWNDPROC && idHook != WH_CBT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (threadId == 0 && !module) {
    SetLastError(ERROR_HOOK_NEEDS_HMOD);
    return nullptr;
  }
  auto hook = std::make_shared<HookRecord>();
  hook->idHook = idHook;
  hook->proc = proc;
  hook->threadId = threadId;
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  state.hooks.push_back(hook);
  return reinterpret_cast<HHOOK>(hook.get());
}

BOOL UnhookWindowsHookEx(HHOOK handle) {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  for (auto it = state.hooks.begin(); it != state.hooks.end(); ++it) {
    if (reinterpret_cast<HHOOK>(it->get()) == handle) {
      (*it)->alive = false;
      state.hooks.erase(it);
      return TRUE;
    }
  }
  SetLastError(ERROR_INVALID_HOOK_HANDLE);
  return FALSE;
}

LRESULT CallNextHookEx(HHOOK, int code, WPARAM wParam, LPARAM lParam) {
  return RunNext(code, wParam, lParam);
}

LRESULT KtwCallHooks(int idHook, int code, WPARAM wParam, LPARAM lParam) {
  Dispatch dispatch;
  {
    UiState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    const DWORD self = GetCurrentThreadId();
    for (auto it = state.hooks.rbegin(); it != state.hooks.rend(); ++it) {
      if ((*it)->idHook == idHook && ((*it)->threadId == 0 || (*it)->threadId == self))
        dispatch.chain.push_back(*it);
    }
  }
  if (dispatch.chain.empty()) return 0;
  std::vector<Dispatch> stack;
  std::vector<Dispatch>* outer = t_dispatch;
  if (!t_dispatch) t_dispatch = &stack;
  t_dispatch->push_back(std::move(dispatch));
  const LRESULT result = RunNext(code, wParam, lParam);
  t_dispatch->pop_back();
  t_dispatch = outer;
  return result;
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  std::vector<BoxButton> boxButtons;
  if (!ButtonsOf(type, boxButtons)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WindowRecord* box = MakeWindow(u"#32770", caption ? caption : u"Error", 0x94C801C5, 0, nullptr, 0);
  MakeWindow(u"Static", text ? text : u"", 0x50022080, 0, box, 0xFFFF);
  for (const BoxButton& button : boxButtons)
    MakeWindow(u"Button", button.text, 0x50030000, 0, box, button.id);
  const HWND boxWindow = reinterpret_cast<HWND>(box);

  CWPSTRUCT creating{0, 0, WM_NCCREATE, boxWindow};
  KtwCallHooks(WH_CALLWNDPROC, 0, 1, reinterpret_cast<LPARAM>(&creating));  // 1: sent by this thread
  WindowRecord* previousBox = t_activeBox;
  CBTACTIVATESTRUCT activation{FALSE, GetActiveWindow()};
  t_activeBox = box;
  KtwCallHooks(WH_CBT, HCBT_ACTIVATE, reinterpret_cast<WPARAM>(boxWindow),
               reinterpret_cast<LPARAM>(&activation));

  UiState& state = State();
  KtwMessageBoxRecord record;
  {
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    record.owner = owner;
    record.text = text ? text : u"";
    record.caption = box->text;
    record.style = type;
    record.exStyle = box->exStyle;
    record.threadId = GetCurrentThreadId();
    for (WindowRecord* child : box->children) {
      if (child->className == u"Button") record.buttons.emplace_back(child->id, child->text);
    }
    KtwAnswerMessageBox(record, state.presetReply);
    state.journal.push_back(record);
  }
  KtwAppendUiJournal(KtwMessageBoxJournalLine(record));
  t_activeBox = previousBox;
  FreeRecord(box);
  return record.reply;
}

void KtwSetMessageBoxReply(int reply) {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  state.presetReply = reply;
}

std::vector<KtwMessageBoxRecord> KtwMessageBoxJournal() {
  UiState& state = State();
  std::lock_guard<std::recursive_mutex> guard(state.lock);
  return state.journal;
}

void KtwClearMessageBoxJournal() {
  {
    UiState& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    state.journal.clear();
  }
  KtwBeginUiCommand();
}
