// The common file dialogs of the add-in. Inside the print spooler's 64-bit host (splwow64.exe)
// a dialog runs on a worker thread while the calling thread keeps dispatching its messages, so
// the calls and window messages addressed to that thread are served while the dialog is open;
// everywhere else it runs on the calling thread.
#pragma once

#include <string>

#include "platform/win32/common_dialogs.h"
#include "platform/win32/types.h"
#include "platform/win32/window_types.h"

// Runs GetOpenFileNameW (open) or GetSaveFileNameW on a worker thread and dispatches the calling
// thread's messages until it ends. The dialog function's result; 0 when the thread cannot be
// started or the wait fails (the last error then tells why; 0 after a cancelled dialog).
BOOL RunFileDialogOnThread(bool open, OPENFILENAMEW* dialog);

// The chosen path (also in result), or an empty text. With a caller's record it is shown as it
// is; else the record is built: the filter with each "|" as a zero character, filter index 1,
// the file box preset with the initial folder and the file name (whose characters that no file
// name may hold become blanks), the caller's flags with OFN_NOCHANGEDIR, OFN_EXPLORER and
// OFN_ENABLESIZING. With spoolerTest the dialog runs on a worker thread when the host is the
// spooler's 64-bit host.
std::u16string ShowFileDialog(std::u16string& result, bool open, HWND owner, bool spoolerTest,
                              const WCHAR* initialFolder, const WCHAR* fileName, const WCHAR* filter,
                              const WCHAR* title, const WCHAR* defaultExtension, DWORD flags,
                              OPENFILENAMEW* callerDialog);

// The dialog's result. buffer holds 520 characters: empty for an open dialog (which wants an
// existing file and path), the default name for a save dialog (which asks before overwriting).
BOOL ShowSimpleFileDialog(HWND owner, bool open, const WCHAR* filter, WCHAR* buffer, const WCHAR* defaultName,
                          const WCHAR* defaultExtension);
