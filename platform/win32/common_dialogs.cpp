/*
 * Turns a dialog request into a record, works out a default path, picks a reply and writes it back
 * to the caller's buffer. ShowFileDialog and KtwAnswerShellDialog both call Answer and then
 * Record, in that order, because the journal entry must already hold the reply. The handler,
 * preset reply and journal are shared between threads under one mutex, while the last error and
 * the active hook belong to the calling thread.
 */
#include "platform/win32/common_dialogs.h"

#include "platform/win32/path_api.h"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>

#include "platform/win32/dialog_templates.h"
#include "platform/win32/path_api.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/thread_api.h"
#include "platform/win32/ui_journal.h"
#include "platform/win32/utf16.h"

namespace {

// Shared by all threads; lock guards the other members.
struct DialogScript {
  std::mutex lock;
  KtwFileDialogHandler handler;
  bool hasReply = false;
  std::u16string reply;
  std::vector<KtwFileDialogRecord> journal;
};

// Allocated once and never deleted, so it can still be used while static objects are destroyed at
// exit.
DialogScript& Script() {
  static auto* script = new DialogScript;
  return *script;
}

// ShowFileDialog resets this on entry, so a Cancel after a failed call reads as 0 again.
thread_local DWORD t_lastError = 0;
// The hook of the file dialog being shown on this thread (one at a time per thread).
thread_local LPOFNHOOKPROC t_hook = nullptr;

// Adapts the hook's UINT_PTR result to the INT_PTR of a dialog procedure. A message that arrives
// while no hook is set gets 0, meaning not handled.
INT_PTR HookTrampoline(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return t_hook ? static_cast<INT_PTR>(t_hook(dialog, message, wParam, lParam)) : 0;
}

bool IsAbsolute(const std::u16string& path) {
  return (!path.empty() && (path[0] == u'\\' || path[0] == u'/')) || (path.size() > 1 && path[1] == u':');
}

// The dot must come after the last separator: in dir.x\name the dot is at 3 and the separator at
// 5, so there is no extension.
bool HasExtension(const std::u16string& path) {
  const size_t slash = path.find_last_of(u"\\/");
  const size_t dot = path.rfind(u'.');
  return dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash);
}

bool FileExists(const std::u16string& path) {
  struct stat info = {};
  return ::stat(KtwNativePath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The parts a, b come out as "a|b|"; null gives an empty text.
std::u16string FilterText(LPCWSTR filter) {
  std::u16string text;
  if (!filter) return text;
  // A filter is pairs of zero-terminated texts ending in an empty one.
  for (const WCHAR* p = filter; *p; p += KtwWideLength(p) + 1) {
    text += p;
    text += u'|';
  }
  return text;
}

std::string JournalLine(const KtwFileDialogRecord& record) {
  return "{\"call\":" + KtwJsonText(record.call) + ",\"title\":" + KtwJsonText(record.title) +
         ",\"filter\":" + KtwJsonText(record.filter) + ",\"folder\":" + KtwJsonText(record.initialFolder) +
         ",\"file\":" + KtwJsonText(record.file) + ",\"flags\":" + std::to_string(record.flags) +
         ",\"reply\":" + KtwJsonText(record.reply) + (record.bounded ? ",\"bounded\":true}" : "}");
}

std::u16string ChooseAnswer(const KtwFileDialogRecord& shown, const std::u16string& proposal) {
  KtwFileDialogHandler handler;
  bool hasReply = false;
  std::u16string reply;
  {
    // Copies the settings and releases the lock before the handler runs. The mutex is not
    // recursive, so a handler that calls KtwSetFileDialogReply would otherwise deadlock.
    DialogScript& script = Script();
    std::lock_guard<std::mutex> guard(script.lock);
    handler = script.handler;
    hasReply = script.hasReply;
    reply = script.reply;
  }
  std::u16string answer;
  // True with an untouched answer means Cancel; after false, whatever the handler wrote is
  // dropped.
  if (handler && handler(shown, &answer)) return answer;
  if (hasReply) return reply;
  std::string configured;
  // Asked for only when the handler and the preset reply gave nothing, so dialogs they answer do
  // not use up a scripted reply.
  if (KtwNextScriptedReply("KTW_FILEDIALOG_REPLY", &configured)) return KtwUtf8ToUtf16(configured);
  return proposal;
}

// The answer for the dialog shown, Cancel once the same dialog was shown too often in one command.
void Answer(KtwFileDialogRecord& record, const std::u16string& proposal) {
  record.reply = ChooseAnswer(record, proposal);
  // Counted after the answer is chosen, so the handler still runs for a dialog that is then
  // cancelled.
  record.bounded = KtwUiRepeatBoundReached(KtwUtf16ToUtf8(record.call + u"\n" + record.title + u"\n" +
                                                          record.file + u"\n" + record.initialFolder) +
                                           "\n" + std::to_string(record.flags));
  if (record.bounded) record.reply.clear();
}

void Record(const KtwFileDialogRecord& record) {
  {
    DialogScript& script = Script();
    std::lock_guard<std::mutex> guard(script.lock);
    script.journal.push_back(record);
  }
  KtwAppendUiJournal(JournalLine(record));
}

BOOL ShowFileDialog(OPENFILENAMEW* dialog, bool open) {
  t_lastError = 0;
  if (!dialog || dialog->lStructSize != sizeof(OPENFILENAMEW)) {
    t_lastError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  if (!dialog->lpstrFile || dialog->nMaxFile == 0) {
    t_lastError = FNERR_INVALIDFILENAME;
    return FALSE;
  }
  KtwFileDialogRecord record;
  record.call = open ? u"GetOpenFileNameW" : u"GetSaveFileNameW";
  record.owner = dialog->hwndOwner;
  record.title = dialog->lpstrTitle ? dialog->lpstrTitle : (open ? u"Open" : u"Save As");
  record.filter = FilterText(dialog->lpstrFilter);
  record.initialFolder = dialog->lpstrInitialDir ? dialog->lpstrInitialDir : u"";
  // Reads at most nMaxFile - 1 units, so a buffer without a terminator is not overrun.
  size_t length = 0;
  while (length + 1 < dialog->nMaxFile && dialog->lpstrFile[length]) ++length;
  record.file.assign(dialog->lpstrFile, length);
  record.defaultExtension = dialog->lpstrDefExt ? dialog->lpstrDefExt : u"";
  record.flags = dialog->Flags;
  record.threadId = GetCurrentThreadId();

  // The explorer-style dialog with a hook: its frame, and the hook's child dialog inside it.
  HWND frame = nullptr;
  if ((dialog->Flags & OFN_ENABLEHOOK) && (dialog->Flags & OFN_EXPLORER) && dialog->lpfnHook) {
    frame = CreateWindowExW(0, u"#32770", record.title.c_str(),
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0, 640, 480,
                            dialog->hwndOwner, nullptr, nullptr, nullptr);
    if (frame) {
      KtwDialogTemplate child;
      child.style = WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_3DLOOK;
      // Saved and put back, because the hook may itself open a file dialog on this thread.
      LPOFNHOOKPROC previous = t_hook;
      t_hook = dialog->lpfnHook;
      HWND hookDialog = KtwCreateDialogFromTemplate(dialog->hInstance, child, frame, &HookTrampoline,
                                                    reinterpret_cast<LPARAM>(dialog), false, 0);
      t_hook = previous;
      record.hooked = hookDialog != nullptr;
      // The hook may have destroyed the frame while it was being initialised, so the handle is
      // tested again.
      if (IsWindow(frame)) {
        record.frameExStyle = GetWindowLongW(frame, GWL_EXSTYLE);
        record.frameVisible = IsWindowVisible(frame) != FALSE;
        record.frameForeground = GetForegroundWindow() == frame;
      }
    }
  }

  std::u16string proposal = record.file;
  if (!proposal.empty()) {
    // With no initial folder the dialog opens in the current one, and it answers a full path.
    std::u16string initialFolder = record.initialFolder;
    if (initialFolder.empty()) {
      WCHAR current[MAX_PATH] = {};
      // A result of MAX_PATH or more is the size needed, not a length written, and leaves the
      // folder empty.
      const DWORD length = GetCurrentDirectoryW(MAX_PATH, current);
      if (length > 0 && length < MAX_PATH) initialFolder.assign(current, length);
    }
    // With folder /home/u, a.pdf becomes /home/u/a.pdf; with C:\docs it becomes C:\docs\a.pdf.
    if (!IsAbsolute(proposal) && !initialFolder.empty()) {
      std::u16string folder = initialFolder;
      // A folder of this machine's own form keeps its separator.
      if (folder.back() != u'\\' && folder.back() != u'/')
        folder += folder.find(u'/') != std::u16string::npos ? u'/' : u'\\';
      proposal = folder + proposal;
    }
    if (!HasExtension(proposal) && !record.defaultExtension.empty())
      proposal += u"." + record.defaultExtension;
    // Clearing the proposal makes the default button act as Cancel. Replies from the handler, the
    // preset or the environment are not tested for existence.
    if (open && (dialog->Flags & OFN_FILEMUSTEXIST) && !FileExists(proposal)) proposal.clear();
  }
  Answer(record, proposal);
  // Kept until now so that a handler can still inspect the frame.
  if (frame && IsWindow(frame)) DestroyWindow(frame);
  Record(record);

  if (record.reply.empty()) return FALSE;
  if (record.reply.size() + 1 > dialog->nMaxFile) {
    // As Windows: the buffer's first two units give the size needed.
    if (dialog->nMaxFile >= 2) {
      // A need of 70001 units (0x11171) is stored as 0x1171 and then 1.
      const auto needed = static_cast<DWORD>(record.reply.size() + 1);
      dialog->lpstrFile[0] = static_cast<WCHAR>(needed & 0xFFFF);
      dialog->lpstrFile[1] = static_cast<WCHAR>(needed >> 16);
    }
    t_lastError = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  KtwCopyWide(dialog->lpstrFile, dialog->nMaxFile, record.reply);
  // For C:\d\a.pdf the last separator is at 4, so the name offset is 5 and the extension offset 7.
  // Without a dot in the name, the extension offset is the path's length, where the terminator
  // stands.
  const size_t slash = record.reply.find_last_of(u"\\/");
  const size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
  dialog->nFileOffset = static_cast<WORD>(nameStart);
  const size_t dot = record.reply.rfind(u'.');
  dialog->nFileExtension =
      static_cast<WORD>(dot != std::u16string::npos && dot >= nameStart ? dot + 1 : record.reply.size());
  if (dialog->lpstrFileTitle && dialog->nMaxFileTitle)
    KtwCopyWide(dialog->lpstrFileTitle, dialog->nMaxFileTitle, record.reply.substr(nameStart));
  return TRUE;
}

}  // namespace

BOOL GetOpenFileNameW(OPENFILENAMEW* dialog) {
  return ShowFileDialog(dialog, true);
}

BOOL GetSaveFileNameW(OPENFILENAMEW* dialog) {
  return ShowFileDialog(dialog, false);
}

DWORD CommDlgExtendedError() {
  return t_lastError;
}

void KtwSetFileDialogHandler(KtwFileDialogHandler handler) {
  DialogScript& script = Script();
  std::lock_guard<std::mutex> guard(script.lock);
  script.handler = std::move(handler);
}

void KtwSetFileDialogReply(LPCWSTR path) {
  DialogScript& script = Script();
  std::lock_guard<std::mutex> guard(script.lock);
  // Kept apart from the text, since an empty reply is a valid answer and null means no reply.
  script.hasReply = path != nullptr;
  script.reply = path ? path : u"";
}

std::vector<KtwFileDialogRecord> KtwFileDialogJournal() {
  DialogScript& script = Script();
  std::lock_guard<std::mutex> guard(script.lock);
  return script.journal;
}

void KtwClearFileDialogJournal() {
  {
    DialogScript& script = Script();
    std::lock_guard<std::mutex> guard(script.lock);
    script.journal.clear();
  }
  KtwBeginUiCommand();
}

// The caller fills in the descriptive fields first, as they feed both the repeat key and the
// journal line.
std::u16string KtwAnswerShellDialog(KtwFileDialogRecord& record, const std::u16string& proposal) {
  record.threadId = GetCurrentThreadId();
  Answer(record, proposal);
  Record(record);
  return record.reply;
}
