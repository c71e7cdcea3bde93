#include "services/logging/log_text.h"

#include <cstdarg>
#include <memory>

#include "platform/win32/format.h"
#include "platform/win32/system_time.h"

namespace SimpleLog {
namespace {

const char16_t kFormatFault[] = u"log content is too long or format is not match";

bool IsFloatConversion(WCHAR unit) {
  switch (unit) {
    case u'e':
    case u'E':
    case u'f':
    case u'g':
    case u'G':
    case u'a':
    case u'A':
      return true;
    default:
      return false;
  }
}

bool IsSizeOrFlagUnit(WCHAR unit) {
  return unit == u'-' || unit == u'+' || unit == u' ' || unit == u'#' || unit == u'.' || unit == u'*' ||
         (unit >= u'0' && unit <= u'9') || unit == u'h' || unit == u'l' || unit == u'L' || unit == u'I' ||
         unit == u'w' || unit == u'j' || unit == u'z' || unit == u't' || unit == u'F' || unit == u'N';
}

// The wsprintf family knows no floating-point conversions: they print their letter and take no
// argument, so the conversion is replaced by its letter before the common formatter sees it.
std::u16string WithoutFloatConversions(const WCHAR* format) {
  std::u16string out;
  for (const WCHAR* p = format; *p;) {
    if (*p != u'%') {
      out += *p++;
      continue;
    }
    const WCHAR* start = p++;
    if (*p == u'%') {
      out += u"%%";
      ++p;
      continue;
    }
    while (*p && IsSizeOrFlagUnit(*p)) ++p;
    if (!*p) {
      out.append(start, p);
      break;
    }
    if (IsFloatConversion(*p)) {
      out += *p++;
    } else {
      out.append(start, p + 1);
      ++p;
    }
  }
  return out;
}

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

WCHAR* FormatLogTextV(const WCHAR* format, va_list args) {
  thread_local std::unique_ptr<WCHAR[]> buffer;
  if (!buffer) buffer.reset(new WCHAR[kFormatLogTextUnits]);
  WCHAR* out = buffer.get();
  out[0] = 0;
  if (!format) return out;
  std::u16string rules = WithoutFloatConversions(format);
  // At most 0xFFFFF units with the terminator; a longer text is cut.
  int written = FormatCountedV(out, kFormatLogTextUnits - 1, rules.c_str(), args);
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
