// The file journal of what the headless user interface of the Windows stand-in was asked to do
// (message boxes, shell requests): one JSON object a line, appended to the file named by
// KTW_UI_JOURNAL when that is set. Tests read it with any JSON reader.
//
// Also the script that answers the headless dialogs and message boxes:
// - A preset reply in the environment (KTW_MESSAGEBOX_REPLY, KTW_FILEDIALOG_REPLY) is a list of
//   answers separated by '|' (kKtwReplySeparator), a character no Windows path and no button
//   name holds. Each dialog that takes its answer from the setting takes the next one; the last
//   answer repeats. What an empty answer ("a||b") means is the dialog's: Cancel for a file
//   dialog, the default button for a message box. Changing the setting starts its list again
//   from the first answer.
// - No run can loop on a dialog: when the same dialog (same kind, texts and style) is shown more
//   than kKtwMaxRepeatsPerCommand times in one command, every further showing is answered
//   Cancel, whatever the script says. A command starts with KtwBeginUiCommand, which the COM
//   stand-in calls when a call from outside enters a dispatch table (the outermost
//   IDispatch::Invoke on a thread: a ribbon press, an event); clearing a journal starts one too.
#pragma once

#include <string>
#include <string_view>

// A JSON string literal (quotes included) for UTF-16 text.
std::string KtwJsonText(std::u16string_view text);
// Appends line and a line feed when KTW_UI_JOURNAL is set; failures are ignored, as a journal
// must never change what the program does.
void KtwAppendUiJournal(const std::string& line);

constexpr char kKtwReplySeparator = '|';
constexpr int kKtwMaxRepeatsPerCommand = 20;

// The next answer of the list in the environment setting variable (UTF-8), or false when the
// setting is not there.
bool KtwNextScriptedReply(const char* variable, std::string* answer);
// Counts one more showing of the dialog that key names in this command; true once it has been
// shown more than kKtwMaxRepeatsPerCommand times, when it must be answered Cancel.
bool KtwUiRepeatBoundReached(const std::string& key);
// Starts a new command: the showings counted so far are forgotten (the reply lists go on).
void KtwBeginUiCommand();
