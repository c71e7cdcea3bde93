#include "platform/win32/ui_journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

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

void KtwAppendUiJournal(const std::string& line) {
  const char* path = std::getenv("KTW_UI_JOURNAL");
  if (!path || !*path) return;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string record = line + "\n";
  // One write with O_APPEND keeps lines of several processes whole.
  while (::write(fd, record.data(), record.size()) < 0 && errno == EINTR) {
  }
  ::close(fd);
}
