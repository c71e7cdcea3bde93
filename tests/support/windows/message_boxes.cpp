// The message-box journal and preset replies of headless_windows.h for the Windows test programs,
// over real message boxes (Wine's null graphics driver makes them without a screen).
//
// Every thread of a program that links this gets, when it starts, a WH_CALLWNDPROC hook that
// notes each dialog's WM_INITDIALOG parameter (for a message box, the call's owner and style) and
// a WH_CBT hook that, when a message box activates, records it and presses the preset reply as a
// click of that button would. Being the thread's first hooks they run last, so the product's own
// hooks (the localization's button texts, the right-to-left layout) have changed the box before
// it is recorded, as the stand-in's journal has it. The product's DLL answers no box itself:
// only the test programs link this.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/win32/controls.h"
#include "platform/win32/headless_windows.h"
#include "platform/win32/message_box_script.h"
#include "platform/win32/thread_api.h"
#include "platform/win32/ui_journal.h"
#include "platform/win32/utf16.h"
#include "platform/win32/window_system.h"
#include "tests/support/windows/sdk_message_boxes.h"

namespace {

struct Journal {
  std::mutex lock;
  std::vector<KtwMessageBoxRecord> boxes;
  // Dialogs that got WM_INITDIALOG and have not activated yet, with its parameter.
  std::vector<std::pair<HWND, LPARAM>> settingUp;
};

// Built on first use: the hooks of the first thread are set before the program's constructors.
Journal& TheJournal() {
  static auto* journal = new Journal;  // lives until process exit
  return *journal;
}

std::atomic<int> g_presetReply{0};

std::u16string TextOf(HWND window) {
  std::u16string text(256, u'\0');
  for (;;) {
    const int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    if (length < static_cast<int>(text.size()) - 1) return text.substr(0, std::max(length, 0));
    text.resize(text.size() * 2);
  }
}

bool IsClass(HWND window, std::u16string_view name) {
  char16_t className[64] = {};
  GetClassNameW(window, className, 64);
  return KtwEqualNoCase(className, name);
}

struct Button {
  LONG lead;  // how far the button stands from the reading start: the left edge, or the right one in a
              // mirrored box
  int id;
  std::u16string text;
};

BOOL CollectButton(HWND child, LPARAM data) {
  if (IsClass(child, u"Button") && (GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE)) {
    RECT place{};
    GetWindowRect(child, &place);
    const bool mirrored = GetWindowLongW(GetParent(child), GWL_EXSTYLE) & WS_EX_LAYOUTRTL;
    reinterpret_cast<std::vector<Button>*>(data)->push_back(
        {mirrored ? -place.right : place.left, GetDlgCtrlID(child), TextOf(child)});
  }
  return TRUE;
}

LPARAM TakeInitParameter(HWND dialog) {
  Journal& journal = TheJournal();
  std::lock_guard<std::mutex> guard(journal.lock);
  auto& pending = journal.settingUp;
  auto found =
      std::find_if(pending.begin(), pending.end(), [&](const auto& entry) { return entry.first == dialog; });
  if (found == pending.end()) return 0;
  const LPARAM parameter = found->second;
  pending.erase(found);
  return parameter;
}

LRESULT NoteDialogs(int code, WPARAM wParam, LPARAM lParam) {
  const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code >= 0 && message && message->message == WM_INITDIALOG && IsClass(message->hwnd, u"#32770")) {
    Journal& journal = TheJournal();
    std::lock_guard<std::mutex> guard(journal.lock);
    journal.settingUp.emplace_back(message->hwnd, message->lParam);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void AnswerBox(HWND box) {
  const LPARAM parameter = TakeInitParameter(box);
  HWND text = GetDlgItem(box, 0xFFFF);
  void* owner = nullptr;
  uint32_t style = 0;
  if (!text || !KtwTestSdk::ReadMessageBoxCall(parameter, &owner, &style)) return;
  KtwMessageBoxRecord record;
  record.owner = static_cast<HWND>(owner);
  record.text = TextOf(text);
  record.caption = TextOf(box);
  record.style = style;
  record.exStyle = GetWindowLongW(box, GWL_EXSTYLE);
  record.threadId = GetCurrentThreadId();
  std::vector<Button> buttons;
  EnumChildWindows(box, &CollectButton, reinterpret_cast<LPARAM>(&buttons));
  std::stable_sort(buttons.begin(), buttons.end(),
                   [](const Button& a, const Button& b) { return a.lead < b.lead; });
  for (Button& button : buttons) record.buttons.emplace_back(button.id, std::move(button.text));
  KtwAnswerMessageBox(record, g_presetReply.load());
  {
    Journal& journal = TheJournal();
    std::lock_guard<std::mutex> guard(journal.lock);
    journal.boxes.push_back(record);
  }
  KtwAppendUiJournal(KtwMessageBoxJournalLine(record));
  // What the button's click sends: the box ends before its modal loop starts.
  SendMessageW(box, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(record.reply), BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(box, record.reply)));
}

LRESULT AnswerBoxes(int code, WPARAM wParam, LPARAM lParam) {
  HWND window = reinterpret_cast<HWND>(wParam);
  if (code == HCBT_ACTIVATE && IsClass(window, u"#32770")) AnswerBox(window);
  if (code == HCBT_DESTROYWND) TakeInitParameter(window);
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Runs on each thread as it starts (the first one before main), under the loader's lock: it only
// sets the thread's hooks, which go with the thread.
void __stdcall SetThreadHooks(void*, unsigned long reason, void*) {
  constexpr unsigned long kProcessAttach = 1, kThreadAttach = 2;
  if (reason != kProcessAttach && reason != kThreadAttach) return;
  SetWindowsHookExW(WH_CALLWNDPROC, &NoteDialogs, nullptr, GetCurrentThreadId());
  SetWindowsHookExW(WH_CBT, &AnswerBoxes, nullptr, GetCurrentThreadId());
}

}  // namespace

// The program's thread callbacks (the TLS directory's list, which the C runtime lays out between
// the sections .CRT$XLA and .CRT$XLZ).
extern "C" __attribute__((section(".CRT$XLK"),
                          used)) void(__stdcall* const ktw_message_box_thread_hooks)(void*, unsigned long,
                                                                                     void*) = &SetThreadHooks;

void KtwSetMessageBoxReply(int reply) {
  g_presetReply = reply;
}

std::vector<KtwMessageBoxRecord> KtwMessageBoxJournal() {
  Journal& journal = TheJournal();
  std::lock_guard<std::mutex> guard(journal.lock);
  return journal.boxes;
}

void KtwClearMessageBoxJournal() {
  {
    Journal& journal = TheJournal();
    std::lock_guard<std::mutex> guard(journal.lock);
    journal.boxes.clear();
  }
  KtwBeginUiCommand();
}
