// The sink side of the add-in's trace log: a logger hands every record to each of its appenders.
#pragma once

#include "platform/win32/types.h"

namespace SimpleLog {

// 32-bit signed level: 0 Invalid, 1 Debug, 2 Info, 3 Warn, 4 Error, 5 Fatal.
using LogLevel = int32_t;
constexpr LogLevel kLogInvalid = 0;
constexpr LogLevel kLogDebug = 1;
constexpr LogLevel kLogInfo = 2;
constexpr LogLevel kLogWarn = 3;
constexpr LogLevel kLogError = 4;
constexpr LogLevel kLogFatal = 5;

class ILogAppender {
 public:
  virtual ~ILogAppender() = default;
  virtual bool Open() = 0;
  virtual bool Close() = 0;
  virtual void Write(const WCHAR* content, LogLevel& level, const WCHAR* time, DWORD& threadId) = 0;
};

}  // namespace SimpleLog
