// How a message box shown without a user is answered and written to the file journal: the rules
// of headless_windows.h, shared by the stand-in's MessageBoxW and the box hook of the Windows test
// programs (tests/support/windows), so both answer and record a box alike.
#pragma once

#include <string>

#include "platform/win32/headless_windows.h"

// Sets record.reply and record.bounded from record's buttons (in layout order), style and texts:
// the preset when not 0, else the environment's next KTW_MESSAGEBOX_REPLY answer; the default
// button when that is not a button of the box; the give-up button past the repeat bound.
void KtwAnswerMessageBox(KtwMessageBoxRecord& record, int preset);
// The box as one JSON line of the file journal (ui_journal.h).
std::string KtwMessageBoxJournalLine(const KtwMessageBoxRecord& record);
