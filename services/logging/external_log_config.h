// The external log configuration, which lets a separate tool redirect the log of a running
// process: a named file mapping "<logger name>_Setting" holds the path of an INI file whose
// section "Settings" gives "level", "appender" (0: the file sink) and "filename".
//
// The file named there may only lie inside the log folder (GetLogFolder): a plain file name is
// taken in that folder, a path is accepted only when its folder is the log folder itself. Any
// other path is refused, so the configuration can never make the logger create or truncate a
// file elsewhere.
#pragma once

#include <string>

#include "services/logging/log_appender.h"

namespace SimpleLog {

struct ExternalLogConfig {
  bool hasLevel = false;  // a level of 1..5 was found; it applies even when the rest fails
  LogLevel level = kLogInvalid;
  ILogAppender* appender = nullptr;  // the configured file sink (caller owns it), or null
};

ExternalLogConfig ReadExternalLogConfig(const std::u16string& loggerName);

// Sets and closes the named event "<logger name>_Finish" when it exists.
void SignalExternalLogConfigApplied(const std::u16string& loggerName);

// The full path of `fileName` when it names a file inside `logFolder`, else empty.
std::u16string ResolveLogFileInFolder(const std::u16string& fileName, const std::u16string& logFolder);

}  // namespace SimpleLog
