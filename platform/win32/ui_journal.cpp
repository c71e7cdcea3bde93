#include "platform/win32/ui_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/win32/utf16.h"

std::string KtwJsonText(std::u16string_view text) {
  std::string out = "\"";
  for (char16_t unit : text) {
    // Every unit that is not plain ASCII is written as \uXXXX, so lone surrogates survive too.
    if (unit == u'"' || unit == u'\\') {
      out += '\\';
      out += static_cast<char>(unit);
    } else if (unit >= 0x20 && unit < 0x7F) {
      out += static_cast<char>(unit);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(unit));
      out += escape;
    }
  }
  out += '"';
  return out;
}

namespace {

// The journal is bytes as written (no line-end translation) and no child process inherits it.
#ifdef _WIN32
constexpr int kJournalOpenFlags = O_WRONLY | O_CREAT | O_APPEND | O_BINARY | O_NOINHERIT;
#else
constexpr int kJournalOpenFlags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
#endif

}  // namespace

void KtwAppendUiJournal(const std::string& line) {
  const char* path = std::getenv("KTW_UI_JOURNAL");
  if (!path || !*path) return;
  const int fd = ::open(path, kJournalOpenFlags, 0600);
  if (fd < 0) return;
  const std::string record = line + "\n";
  // One write with O_APPEND keeps lines of several processes whole.
  while (::write(fd, record.data(), record.size()) < 0 && errno == EINTR) {
  }
  ::close(fd);
}

namespace {

struct UiScript {
  std::mutex lock;
  // Per environment setting: the text the list was read from and the next answer's index.
  std::map<std::string, std::pair<std::string, size_t>> cursors;
  std::map<std::string, int> showings;
};

UiScript& Script() {
  static auto* script = new UiScript;
  return *script;
}

}  // namespace

bool KtwNextScriptedReply(const char* variable, std::string* answer) {
  const char* text = std::getenv(variable);
  if (!text) return false;
  UiScript& script = Script();
  std::lock_guard<std::mutex> guard(script.lock);
  auto& [seen, next] = script.cursors[variable];
  if (seen != text) {
    seen = text;
    next = 0;
  }
  std::vector<std::string> answers;
  size_t start = 0;
  for (;;) {
    const size_t end = seen.find(kKtwReplySeparator, start);
    answers.push_back(seen.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const size_t at = next < answers.size() ? next : answers.size() - 1;
  if (next < answers.size()) ++next;
  if (answer) *answer = answers[at];
  return true;
}

bool KtwUiRepeatBoundReached(const std::string& key) {
  UiScript& script = Script();
  std::lock_guard<std::mutex> guard(script.lock);
  int& shown = script.showings[key];
  if (shown <= kKtwMaxRepeatsPerCommand) ++shown;
  return shown > kKtwMaxRepeatsPerCommand;
}

void KtwBeginUiCommand() {
  UiScript& script = Script();
  std::lock_guard<std::mutex> guard(script.lock);
  script.showings.clear();
}
