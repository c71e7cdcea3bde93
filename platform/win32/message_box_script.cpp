#include "platform/win32/message_box_script.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/win32/ui_journal.h"
#include "platform/win32/utf16.h"

namespace {

bool EqualNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b)))
      return false;
  }
  return *a == *b;
}

int ReplyFromEnvironment() {
  std::string answer;
  if (!KtwNextScriptedReply("KTW_MESSAGEBOX_REPLY", &answer) || answer.empty()) return 0;
  const char* text = answer.c_str();
  static const struct {
    const char* name;
    int id;
  } kNames[] = {{"IDOK", IDOK},       {"IDCANCEL", IDCANCEL},     {"IDABORT", IDABORT},
                {"IDRETRY", IDRETRY}, {"IDIGNORE", IDIGNORE},     {"IDYES", IDYES},
                {"IDNO", IDNO},       {"IDTRYAGAIN", IDTRYAGAIN}, {"IDCONTINUE", IDCONTINUE}};
  for (const auto& entry : kNames) {
    if (EqualNoCase(text, entry.name) || EqualNoCase(text, entry.name + 2)) return entry.id;
  }
  char* end = nullptr;
  const long number = std::strtol(text, &end, 10);
  return (end && *end == 0 && number > 0 && number < 100) ? static_cast<int>(number) : 0;
}

// The button a user who gives up presses: Cancel, else No, else Abort, else the first one.
int GiveUpButton(const KtwMessageBoxRecord& record) {
  for (int id : {IDCANCEL, IDNO, IDABORT})
    for (const auto& button : record.buttons)
      if (button.first == id) return id;
  return record.buttons.empty() ? IDCANCEL : record.buttons.front().first;
}

}  // namespace

void KtwAnswerMessageBox(KtwMessageBoxRecord& record, int preset) {
  const auto& buttons = record.buttons;
  int reply = preset ? preset : ReplyFromEnvironment();
  const bool pressable =
      std::any_of(buttons.begin(), buttons.end(), [&](const auto& button) { return button.first == reply; });
  if (!pressable) {
    const size_t preferred = (record.style >> 8) & 0xF;
    reply = buttons.empty() ? IDCANCEL : buttons[preferred < buttons.size() ? preferred : 0].first;
  }
  record.bounded =
      KtwUiRepeatBoundReached("MessageBoxW\n" + KtwUtf16ToUtf8(record.text) + "\n" +
                              KtwUtf16ToUtf8(record.caption) + "\n" + std::to_string(record.style));
  if (record.bounded) reply = GiveUpButton(record);
  record.reply = reply;
}

std::string KtwMessageBoxJournalLine(const KtwMessageBoxRecord& record) {
  std::string line = "{\"call\":\"MessageBoxW\",\"caption\":" + KtwJsonText(record.caption) +
                     ",\"text\":" + KtwJsonText(record.text) + ",\"style\":" + std::to_string(record.style) +
                     ",\"exStyle\":" + std::to_string(record.exStyle) + ",\"buttons\":[";
  for (size_t i = 0; i < record.buttons.size(); ++i) {
    if (i) line += ',';
    line += "{\"id\":" + std::to_string(record.buttons[i].first) +
            ",\"text\":" + KtwJsonText(record.buttons[i].second) + "}";
  }
  line += "],\"reply\":" + std::to_string(record.reply);
  if (record.bounded) line += ",\"bounded\":true";
  line += "}";
  return line;
}
