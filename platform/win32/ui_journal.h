// The file journal of what the headless user interface of the Windows stand-in was asked to do
// (message boxes, shell requests): one JSON object a line, appended to the file named by
// KTW_UI_JOURNAL when that is set. Tests read it with any JSON reader.
#pragma once

#include <string>
#include <string_view>

// A JSON string literal (quotes included) for UTF-16 text.
std::string KtwJsonText(std::u16string_view text);
// Appends line and a line feed when KTW_UI_JOURNAL is set; failures are ignored, as a journal
// must never change what the program does.
void KtwAppendUiJournal(const std::string& line);
