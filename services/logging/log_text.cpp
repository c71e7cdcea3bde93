/*
 * Supplies the text parts of a log record: level names, local time stamps and formatted messages,
 * the last in a large buffer that each thread allocates on first use and then reuses.
 */
#include "services/logging/log_text.h"

#include <cstdarg>
#include <memory>

#include "platform/win32/format.h"
#include "platform/win32/system_time.h"

namespace SimpleLog {
namespace {

const char16_t kFormatFault[] = u"log content is too long or format is not match";

}  // namespace

const WCHAR* LogLevelName(LogLevel level) {
  static const WCHAR* const kNames[] = {u"Invalid", u"Debug", u"Info", u"Warn", u"Error", u"Fatal"};
  if (level < 0 || level > 5) return u"--";
  return kNames[level];
}

std::u16string MakeLogTimeStamp() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  WCHAR text[64];
  FormatCounted(text, 64, u"%04u/%02u/%02u-%02u:%02u:%02u-%03u", unsigned{now.wYear}, unsigned{now.wMonth},
                unsigned{now.wDay}, unsigned{now.wHour}, unsigned{now.wMinute}, unsigned{now.wSecond},
                unsigned{now.wMilliseconds});
  return text;
}

// A result must not be passed back in as an argument on the same thread: the buffer is emptied
// before the arguments are read.
WCHAR* FormatLogTextV(const WCHAR* format, va_list args) {
  thread_local std::unique_ptr<WCHAR[]> buffer;
  if (!buffer) buffer.reset(new WCHAR[kFormatLogTextUnits]);
  WCHAR* out = buffer.get();
  out[0] = 0;
  if (!format) return out;
  // At most 0xFFFFF units with the terminator; a longer text is cut.
  int written = FormatWindowsTextV(out, kFormatLogTextUnits - 1, format, args);
  // A negative result replaces whatever was written with the fixed fault text.
  if (written < 0) FormatCounted(out, kFormatLogTextUnits - 1, u"%s", kFormatFault);
  return out;
}

WCHAR* FormatLogText(const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  WCHAR* out = FormatLogTextV(format, args);
  va_end(args);
  return out;
}

}  // namespace SimpleLog
