#include "services/util/file_dialogs.h"

#include <vector>

#include "platform/win32/library_loader.h"
#include "platform/win32/thread_api.h"
#include "platform/win32/utf16.h"
#include "platform/win32/window_system.h"
#include "services/util/file_paths.h"

namespace {

constexpr size_t kFileUnits = 1024;
constexpr size_t kCustomFilterUnits = 128;
constexpr size_t kSimpleFileUnits = 520;

struct DialogCall {
  OPENFILENAMEW* dialog;
  BOOL (*function)(OPENFILENAMEW* dialog);
};

UINT_PTR FileDialogHookProc(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    // Brings the dialog of the worker thread in front of the host's windows. (A watch on paste
    // messages was meant to follow here; no text for it exists, so there is none.)
    HWND frame = GetParent(dialog);
    ShowWindow(frame, SW_SHOWMINIMIZED);
    ShowWindow(frame, SW_RESTORE);
    SetWindowPos(frame, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    SetForegroundWindow(frame);
  }
  return 0;
}

DWORD FileDialogThreadProc(LPVOID parameter) {
  auto* call = static_cast<DialogCall*>(parameter);
  OPENFILENAMEW* dialog = call->dialog;
  dialog->Flags |= OFN_EXPLORER | OFN_ENABLEHOOK;
  dialog->hwndOwner = nullptr;
  dialog->hInstance = nullptr;
  dialog->lpfnHook = &FileDialogHookProc;
  return static_cast<DWORD>(call->function(dialog));
}

BOOL RunDialog(bool open, OPENFILENAMEW* dialog, bool onThread) {
  if (onThread) return RunFileDialogOnThread(open, dialog);
  return open ? GetOpenFileNameW(dialog) : GetSaveFileNameW(dialog);
}

}  // namespace

BOOL RunFileDialogOnThread(bool open, OPENFILENAMEW* dialog) {
  DialogCall call = {dialog, open ? &GetOpenFileNameW : &GetSaveFileNameW};
  HANDLE thread = CreateThread(nullptr, 0, &FileDialogThreadProc, &call, 0, nullptr);
  if (!thread) return 0;
  bool quit = false;
  WPARAM quitCode = 0;
  for (;;) {
    const DWORD woken = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
    if (woken == WAIT_OBJECT_0) break;
    if (woken == WAIT_OBJECT_0 + 1) {
      MSG message;
      if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
          // The host's loop must still see it once the dialog is gone.
          quit = true;
          quitCode = message.wParam;
          continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      continue;
    }
    // The wait failed: the thread is left to end by itself.
    const DWORD error = GetLastError();
    CloseHandle(thread);
    if (quit) PostQuitMessage(static_cast<int>(quitCode));
    SetLastError(error);
    return 0;
  }
  DWORD result = 0;
  GetExitCodeThread(thread, &result);
  CloseHandle(thread);
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
  if (result == 0) SetLastError(0);
  return static_cast<BOOL>(result);
}

std::u16string ShowFileDialog(std::u16string& result, bool open, HWND owner, bool spoolerTest,
                              const WCHAR* initialFolder, const WCHAR* fileName, const WCHAR* filter,
                              const WCHAR* title, const WCHAR* defaultExtension, DWORD flags,
                              OPENFILENAMEW* callerDialog) {
  result.clear();
  const bool onThread = spoolerTest && IsInSplwow64();
  if (callerDialog) {
    if (RunDialog(open, callerDialog, onThread) && callerDialog->lpstrFile) result = callerDialog->lpstrFile;
    return result;
  }

  std::vector<WCHAR> file(kFileUnits + 1, 0);
  std::vector<WCHAR> customFilter(kCustomFilterUnits, 0);
  // The filter text with each "|" as a zero, always ending in two zeros.
  std::u16string filterCopy = filter ? filter : u"";
  for (WCHAR& c : filterCopy)
    if (c == u'|') c = 0;
  filterCopy.append(2, u'\0');

  std::vector<WCHAR> name(kFileUnits + 1, 0);
  KtwCopyWide(name.data(), name.size(), fileName ? fileName : u"");
  ReplaceInvalidFileNameChars(name.data(), u' ');
  // Without an initial folder the box holds the name alone (a leading backslash would mean the
  // drive's root).
  std::u16string preset = name.data();
  if (initialFolder && *initialFolder) preset = std::u16string(initialFolder) + u"\\" + preset;
  KtwCopyWide(file.data(), kFileUnits, preset);

  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filterCopy.c_str();
  dialog.lpstrCustomFilter = customFilter.data();
  dialog.nMaxCustFilter = static_cast<DWORD>(customFilter.size());
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = static_cast<DWORD>(kFileUnits);
  dialog.lpstrInitialDir = initialFolder;
  dialog.lpstrTitle = title;
  dialog.Flags = flags | OFN_NOCHANGEDIR | OFN_EXPLORER | OFN_ENABLESIZING;
  dialog.lpstrDefExt = defaultExtension;
  if (RunDialog(open, &dialog, onThread)) result = file.data();
  return result;
}

BOOL ShowSimpleFileDialog(HWND owner, bool open, const WCHAR* filter, WCHAR* buffer, const WCHAR* defaultName,
                          const WCHAR* defaultExtension) {
  if (!buffer) return FALSE;
  buffer[0] = 0;
  if (!open && defaultName) KtwCopyWide(buffer, kSimpleFileUnits, defaultName);
  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = buffer;
  dialog.nMaxFile = static_cast<DWORD>(kSimpleFileUnits);
  dialog.lpstrDefExt = defaultExtension;
  dialog.Flags = open ? OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT : OFN_OVERWRITEPROMPT;
  return open ? GetOpenFileNameW(&dialog) : GetSaveFileNameW(&dialog);
}
