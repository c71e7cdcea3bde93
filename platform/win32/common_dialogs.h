// The common file dialogs of the Windows stand-in, answered from a script as message boxes are
// (platform/win32/headless_windows.h).
//
// GetOpenFileNameW and GetSaveFileNameW show nothing. With OFN_ENABLEHOOK | OFN_EXPLORER they
// make the dialog's frame (a hidden "#32770" popup of the owner) and the hook's child dialog
// and send the hook WM_INITDIALOG with the record, as Windows does. Then the answer is chosen:
// the file dialog handler's (KtwSetFileDialogHandler), else the preset reply
// (KtwSetFileDialogReply, else the next of the environment's KTW_FILEDIALOG_REPLY: UTF-8 paths
// separated by '|', "a.pdf||b.pdf", the last one repeating), else the dialog's default button:
// the file name it proposes (made absolute with the initial folder, given the default extension
// when it has none; for an open dialog with OFN_FILEMUSTEXIST only when the file exists). An
// empty answer is Cancel. The same dialog (kind, title, proposal, folder, flags) shown more than
// kKtwMaxRepeatsPerCommand times in one command is cancelled whatever the answer, so no run
// loops on it (platform/win32/ui_journal.h). Every dialog is recorded in the journal
// (KtwFileDialogJournal and the file journal of platform/win32/ui_journal.h).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/types.h"
#include "platform/win32/window_system.h"

using LPOFNHOOKPROC = UINT_PTR (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

struct OPENFILENAMEW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPWSTR lpstrFile;
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};
static_assert(sizeof(OPENFILENAMEW) == 152, "OPENFILENAMEW keeps its 64-bit Windows size");

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
constexpr DWORD OFN_NOVALIDATE = 0x00000100;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_ENABLESIZING = 0x00800000;

constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD FNERR_INVALIDFILENAME = 0x3002;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// TRUE when the user confirmed; the path is then in lpstrFile (nFileOffset and nFileExtension
// set). FALSE for Cancel or a failure (CommDlgExtendedError tells which; 0 for Cancel).
BOOL GetOpenFileNameW(OPENFILENAMEW* dialog);
BOOL GetSaveFileNameW(OPENFILENAMEW* dialog);
DWORD CommDlgExtendedError();

struct KtwFileDialogRecord {
  std::u16string call;  // "GetOpenFileNameW", "GetSaveFileNameW", "SHBrowseForFolderW"
  HWND owner = nullptr;
  std::u16string title;
  std::u16string filter;  // the zero characters between the parts shown as '|'
  std::u16string initialFolder;
  std::u16string file;  // the file name the dialog proposed
  std::u16string defaultExtension;
  DWORD flags = 0;
  DWORD threadId = 0;
  bool hooked = false;    // the hook received WM_INITDIALOG
  LONG frameExStyle = 0;  // the frame's extended style after the hook ran
  bool frameVisible = false;
  bool frameForeground = false;
  std::u16string reply;  // empty: cancelled
  bool bounded = false;  // shown too often in one command: cancelled
};

// Runs on the dialog's thread with what is shown; returns true and the answer (empty for
// Cancel) to answer, false to leave it to the preset reply or the default button.
using KtwFileDialogHandler = std::function<bool(const KtwFileDialogRecord& shown, std::u16string* answer)>;
void KtwSetFileDialogHandler(KtwFileDialogHandler handler);
// null returns to the environment's reply or the default button; an empty text cancels.
void KtwSetFileDialogReply(LPCWSTR path);
std::vector<KtwFileDialogRecord> KtwFileDialogJournal();
// Also starts a new command for the repeat bound (KtwBeginUiCommand).
void KtwClearFileDialogJournal();

// Stand-in internals: chooses the answer of a shell dialog of another stand-in (folder
// browsing) the same way, with proposal as its default, and records it.
std::u16string KtwAnswerShellDialog(KtwFileDialogRecord& record, const std::u16string& proposal);
