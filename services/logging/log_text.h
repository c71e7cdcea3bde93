// Texts of the trace log: level names, time stamps and the formatting helper every caller uses
// (`if (g_pModuleLog) g_pModuleLog->Debug(FormatLogText(u"...", ...));`).
#pragma once

#include <cstdarg>
#include <string>

#include "platform/win32/types.h"
#include "services/logging/log_appender.h"

namespace SimpleLog {

// "Invalid", "Debug", "Info", "Warn", "Error", "Fatal" for 0..5; "--" for any other number.
const WCHAR* LogLevelName(LogLevel level);

// Local time as "%04u/%02u/%02u-%02u:%02u:%02u-%03u".
std::u16string MakeLogTimeStamp();

// Formats with the wsprintf rules (FormatWindowsText: no floating-point conversions, which print
// their letter and take no argument) into a buffer of 0x100000 units; longer results are cut. The
// buffer belongs to the calling thread and stays valid until that thread's next call, so two
// threads tracing at once never overwrite each other's text.
WCHAR* FormatLogText(const WCHAR* format, ...);
WCHAR* FormatLogTextV(const WCHAR* format, va_list args);

constexpr size_t kFormatLogTextUnits = 0x100000;

}  // namespace SimpleLog
