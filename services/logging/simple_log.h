// The add-in's trace log. Callers only build a record and put it into a ring of 1000 slots;
// one worker thread per logger drains the ring into the appenders. When callers run more than
// 1000 records ahead of the worker, the oldest waiting records are replaced (never blocking).
#pragma once

#include <set>
#include <string>

#include "platform/win32/critical_section.h"
#include "platform/win32/types.h"
#include "services/logging/log_appender.h"

namespace SimpleLog {

struct LogRecord {
  std::u16string content;
  LogLevel level;
  std::u16string time;
  DWORD threadId;
};

class ISimpleLog {
 public:
  virtual bool Init() = 0;
  virtual void Uninit() = 0;
  virtual void Release(bool& deleteAppenders) = 0;
  virtual void Log(const WCHAR* message, LogLevel& level) = 0;
  virtual void LogFormat(LogLevel& level, const WCHAR* format, ...) = 0;
  virtual void LogAlways(const WCHAR* message, LogLevel& level) = 0;
  virtual void Debug(const WCHAR* message) = 0;
  virtual void Info(const WCHAR* message) = 0;
  virtual void Warn(const WCHAR* message) = 0;
  virtual void Error(const WCHAR* message) = 0;
  virtual void Fatal(const WCHAR* message) = 0;
  virtual void AddAppender(ILogAppender* appender) = 0;
  virtual void RemoveAppender(ILogAppender* appender) = 0;
  virtual void SetLevel(LogLevel& level) = 0;

 protected:
  ~ISimpleLog() = default;
};

class CSimpleLog final : public ISimpleLog {
 public:
  static constexpr int kRingSlots = 1000;
  // Uninit waits this long for the worker to finish its last pass.
  static constexpr DWORD kStopWaitMs = 3000;
  static constexpr DWORD kThreadExitWaitMs = 100;

  explicit CSimpleLog(const WCHAR* name);

  bool Init() override;
  // Init without the worker: the appenders are opened and records queue, and StartWorker starts
  // it later. For a logger made where a new thread cannot run yet: under the Windows loader lock
  // a thread waits for the lock before it runs any code, so one made there and then left behind
  // by an unload at once would start in code that is gone.
  bool InitWithoutWorker();
  // Starts the worker of a logger made by InitWithoutWorker. False when it runs already, when
  // the logger was not initialised, or once Uninit has begun: a worker is never started then.
  bool StartWorker();
  void Uninit() override;
  void Release(bool& deleteAppenders) override;
  void Log(const WCHAR* message, LogLevel& level) override;
  void LogFormat(LogLevel& level, const WCHAR* format, ...) override;
  void LogAlways(const WCHAR* message, LogLevel& level) override;
  void Debug(const WCHAR* message) override;
  void Info(const WCHAR* message) override;
  void Warn(const WCHAR* message) override;
  void Error(const WCHAR* message) override;
  void Fatal(const WCHAR* message) override;
  void AddAppender(ILogAppender* appender) override;
  void RemoveAppender(ILogAppender* appender) override;
  void SetLevel(LogLevel& level) override;

  const std::u16string& GetName() const { return m_name; }
  LogLevel GetLevel() const { return m_threshold; }
  bool IsLevelSettable() const { return m_bLevelSettable; }
  ILogAppender* GetConfiguredAppender() const { return m_pConfiguredAppender; }
  size_t GetAppenderCount();

 private:
  ~CSimpleLog();

  void Queue(const WCHAR* message, LogLevel level);
  void WriteSlot(int slot);
  void WriteQueueAndCloseAppenders();
  bool ApplyExternalConfig();
  static DWORD WorkerThread(LPVOID parameter);
  void RunWorker();

  LogLevel m_threshold;
  std::set<ILogAppender*> m_appenders;
  LogRecord* m_ring[kRingSlots];
  DWORD m_nWriteIndex;
  volatile LONG m_bStop;
  // Set by the worker before its first look at m_bStop.
  volatile LONG m_bWorkerStarted;
  // Initialised and not yet stopped: StartWorker may start the worker (under m_lock).
  bool m_bWorkerAllowed;
  DWORD m_nWorkerThreadId;
  HANDLE m_hWorkerThread;
  std::u16string m_name;
  bool m_bLevelSettable;
  ILogAppender* m_pConfiguredAppender;

  CRITICAL_SECTION m_lock;
  // Set by Uninit to wake the worker at once; set by the worker when it is done with the logger.
  HANDLE m_hStopEvent;
  HANDLE m_hWorkerDone;
  // The worker did not finish in time: nothing it may still use is torn down.
  bool m_bWorkerAbandoned;
};

// A logger in its initial state, or null when memory runs out.
CSimpleLog* CreateSimpleLog(const WCHAR* name);

}  // namespace SimpleLog
