// Where the created PDF goes: beside the workbook, or where the user says in the save dialog.
// Output paths are buffers of 260 wide characters (MAX_PATH); a path that would not fit one is
// never cut (a cut path names another file): it counts as a file that cannot be written.
#pragma once

#include <string>

#include "platform/win32/types.h"
#include "platform/win32/window_types.h"

constexpr size_t kOutputPathUnits = 260;

// The document's folder and base name with ".pdf". 1 with the path in outPath; 0 when the user
// gave up. An existing file is replaced only when the user agrees; otherwise, or when it cannot be
// written, the save dialog is offered. The existing file is left as it is.
int OutputPathBesideDocument(const WCHAR* documentPath, WCHAR* outPath);
// The save dialog, starting from the document's base name + ".pdf" (the whole name with the
// keep-name flag). 1 with the chosen path, which always ends in ".pdf"; 0 when cancelled. A
// path that cannot be written asks whether to try another; after 10 dialogs the user is told
// the file cannot be written (string 853) and 0 is returned.
int PromptForOutputPath(const WCHAR* documentName, WCHAR* outPath, bool keepName);
// A new empty file in target's folder under a name nothing else has ("~ktw" + 8 hex digits +
// ".pdf"), made exclusively: an entry of that name, a link among them, is never opened. The new
// PDF is written there and renamed over target once complete. Empty when the folder takes no new
// file or the name would not fit an output path.
std::u16string ReserveFileBeside(const std::u16string& target);
// The file name and extension of a path.
std::u16string FileNameWithExtension(const std::u16string& path);

// The save dialog of the output step: shows it for name (the proposal in, the chosen path out,
// kOutputPathUnits) and answers true when the user confirmed; false with *error 0 for Cancel,
// else the dialog's extended error.
bool ShowOutputSaveDialog(HWND owner, const std::u16string& title, WCHAR* name, DWORD* error);
