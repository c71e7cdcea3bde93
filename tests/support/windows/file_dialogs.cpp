// File dialogs answered without a user, as the stand-in's dialogs are on Linux
// (common_dialogs.h): the next KTW_FILEDIALOG_REPLY path, else the name the dialog proposes, and
// the dialog recorded in the file journal. Only the programs that play the user link this (the
// Excel host); the product answers no dialog itself.
//
// Every thread gets, when it starts, a WH_CBT hook that, when a common file dialog (a dialog with
// the file name field) activates, puts the answer into that field and presses OK, as a user who
// typed it would. A message box the dialog raises then (a replace question) is answered by the
// message-box hooks of message_boxes.cpp.
#include <string>

#include "platform/win32/controls.h"
#include "platform/win32/headless_windows.h"
#include "platform/win32/path_api.h"
#include "platform/win32/thread_api.h"
#include "platform/win32/ui_journal.h"
#include "platform/win32/utf16.h"
#include "platform/win32/window_system.h"

namespace {

// The file name field of the common file dialogs: edt1, or cmb13 in the Explorer-style ones.
constexpr int kFileNameField = 0x480;
constexpr int kFileNameCombo = 0x47C;

std::u16string TextOf(HWND window) {
  std::u16string text(1024, u'\0');
  const int length = window ? GetWindowTextW(window, text.data(), static_cast<int>(text.size())) : 0;
  text.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return text;
}

bool IsDialog(HWND window) {
  char16_t className[64] = {};
  GetClassNameW(window, className, 64);
  return KtwEqualNoCase(className, u"#32770");
}

void AnswerFileDialog(HWND dialog) {
  HWND field = GetDlgItem(dialog, kFileNameField);
  if (!field) field = GetDlgItem(dialog, kFileNameCombo);
  HWND ok = GetDlgItem(dialog, IDOK);
  if (!field || !ok) return;  // a message box has no such field
  const std::u16string proposal = TextOf(field);
  std::string configured;
  std::u16string reply =
      KtwNextScriptedReply("KTW_FILEDIALOG_REPLY", &configured) ? KtwUtf8ToUtf16(configured) : proposal;
  // A bare name is in the current folder, as the stand-in's dialog starts there: Windows would
  // start in the folder it remembers from the last dialog instead.
  const bool absolute =
      (reply.size() > 2 && reply[1] == u':') || (!reply.empty() && (reply[0] == u'\\' || reply[0] == u'/'));
  WCHAR folder[1024] = {};
  const DWORD length = absolute ? 0 : GetCurrentDirectoryW(1024, folder);
  if (length > 0 && length < 1024) {
    std::u16string base(folder, length);
    if (base.back() != u'\\') base += u'\\';
    reply = base + reply;
  }
  const bool bounded =
      KtwUiRepeatBoundReached(KtwUtf16ToUtf8(TextOf(dialog) + u"\n" + proposal) + "\nfile dialog");
  // The window does not tell which call made it (Wine's save dialog keeps its "Open" button
  // until it is shown), so the record names none.
  KtwAppendUiJournal("{\"call\":\"FileDialog\",\"title\":" + KtwJsonText(TextOf(dialog)) + ",\"file\":" +
                     KtwJsonText(proposal) + ",\"reply\":" + KtwJsonText(bounded ? u"" : reply) +
                     (bounded ? ",\"bounded\":true}" : "}"));
  if (bounded) {
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    return;
  }
  SetWindowTextW(field, reply.c_str());
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
}

LRESULT AnswerDialogs(int code, WPARAM wParam, LPARAM lParam) {
  HWND window = reinterpret_cast<HWND>(wParam);
  if (code == HCBT_ACTIVATE && IsDialog(window)) AnswerFileDialog(window);
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Runs on each thread as it starts (the first one before main), under the loader's lock: it only
// sets the thread's hook, which goes with the thread.
void __stdcall SetThreadHook(void*, unsigned long reason, void*) {
  constexpr unsigned long kProcessAttach = 1, kThreadAttach = 2;
  if (reason != kProcessAttach && reason != kThreadAttach) return;
  SetWindowsHookExW(WH_CBT, &AnswerDialogs, nullptr, GetCurrentThreadId());
}

}  // namespace

// The program's thread callbacks (the TLS directory's list, between .CRT$XLA and .CRT$XLZ).
extern "C" __attribute__((section(".CRT$XLL"),
                          used)) void(__stdcall* const ktw_file_dialog_thread_hooks)(void*, unsigned long,
                                                                                     void*) = &SetThreadHook;
