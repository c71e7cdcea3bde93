#include "services/logging/simple_log.h"

#include <cstdarg>
#include <memory>
#include <mutex>
#include <new>

#include "platform/win32/format.h"
#include "platform/win32/synchronization.h"
#include "platform/win32/thread_api.h"
#include "services/logging/external_log_config.h"
#include "services/logging/log_text.h"

namespace SimpleLog {
namespace {

// LogFormat's buffer is one for the process, so every logger formats into it under this lock.
constexpr size_t kLogFormatUnits = 1048576;
std::mutex& LogFormatLock() {
  static std::mutex lock;
  return lock;
}
WCHAR* LogFormatBuffer() {
  static std::unique_ptr<WCHAR[]> buffer(new (std::nothrow) WCHAR[kLogFormatUnits]);
  return buffer.get();
}

}  // namespace

CSimpleLog* CreateSimpleLog(const WCHAR* name) {
  return new (std::nothrow) CSimpleLog(name);
}

CSimpleLog::CSimpleLog(const WCHAR* name)
    : m_threshold(kLogDebug),
      m_ring{},
      m_nWriteIndex(0),
      m_bStop(0),
      m_bWorkerStarted(0),
      m_bWorkerAllowed(false),
      m_nWorkerThreadId(0),
      m_hWorkerThread(nullptr),
      m_name(name ? name : u""),
      m_bLevelSettable(true),
      m_pConfiguredAppender(nullptr),
      m_hStopEvent(nullptr),
      m_hWorkerDone(nullptr),
      m_bWorkerAbandoned(false) {
  // The lock lives as long as the logger: records may be queued before Init and after Uninit.
  InitializeCriticalSection(&m_lock);
}

CSimpleLog::~CSimpleLog() {
  for (LogRecord*& record : m_ring) {
    delete record;
    record = nullptr;
  }
  if (m_hStopEvent) CloseHandle(m_hStopEvent);
  if (m_hWorkerDone) CloseHandle(m_hWorkerDone);
  DeleteCriticalSection(&m_lock);
}

size_t CSimpleLog::GetAppenderCount() {
  EnterCriticalSection(&m_lock);
  size_t count = m_appenders.size();
  LeaveCriticalSection(&m_lock);
  return count;
}

bool CSimpleLog::ApplyExternalConfig() {
  ExternalLogConfig config = ReadExternalLogConfig(m_name);
  if (config.hasLevel) SetLevel(config.level);
  if (!config.appender) return false;
  EnterCriticalSection(&m_lock);
  m_appenders.clear();  // the creator's appenders are not deleted: the creator owns them
  m_appenders.insert(config.appender);
  m_pConfiguredAppender = config.appender;
  m_bLevelSettable = false;
  LeaveCriticalSection(&m_lock);
  SignalExternalLogConfigApplied(m_name);
  return true;
}

bool CSimpleLog::Init() {
  return InitWithoutWorker() && StartWorker();
}

bool CSimpleLog::InitWithoutWorker() {
  if (m_hWorkerThread || m_bWorkerAbandoned) return false;
  if (!m_pConfiguredAppender) ApplyExternalConfig();
  EnterCriticalSection(&m_lock);
  bool empty = m_appenders.empty();
  std::set<ILogAppender*> appenders = m_appenders;
  LeaveCriticalSection(&m_lock);
  if (empty) return false;
  for (ILogAppender* appender : appenders) appender->Open();

  if (!m_hStopEvent) m_hStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!m_hWorkerDone) m_hWorkerDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!m_hStopEvent || !m_hWorkerDone) return false;
  ResetEvent(m_hStopEvent);
  ResetEvent(m_hWorkerDone);
  InterlockedExchange(&m_bStop, 0);
  InterlockedExchange(&m_bWorkerStarted, 0);
  EnterCriticalSection(&m_lock);
  m_bWorkerAllowed = true;
  LeaveCriticalSection(&m_lock);
  return true;
}

bool CSimpleLog::StartWorker() {
  // Under the lock Uninit takes to forbid it, so a worker starts before Uninit or never.
  EnterCriticalSection(&m_lock);
  bool started = false;
  if (m_bWorkerAllowed && !m_hWorkerThread) {
    DWORD threadId = 0;
    m_hWorkerThread = CreateThread(nullptr, 0, &CSimpleLog::WorkerThread, this, 0, &threadId);
    if (m_hWorkerThread) m_nWorkerThreadId = threadId;
    started = m_hWorkerThread != nullptr;
  }
  LeaveCriticalSection(&m_lock);
  return started;
}

DWORD CSimpleLog::WorkerThread(LPVOID parameter) {
  static_cast<CSimpleLog*>(parameter)->RunWorker();
  return 0;
}

void CSimpleLog::RunWorker() {
  InterlockedExchange(&m_bWorkerStarted, 1);
  while (!__atomic_load_n(&m_bStop, __ATOMIC_SEQ_CST)) {
    for (int slot = 0; slot < kRingSlots; ++slot) WriteSlot(slot);
    // The pause between passes ends at once when Uninit asks the worker to stop.
    WaitForSingleObject(m_hStopEvent, 1);
  }
  // Last touch of the logger: Uninit may tear it down as soon as this is set, without waiting
  // for the thread itself to end (which, in a module being unloaded, may need the loader).
  SetEvent(m_hWorkerDone);
}

void CSimpleLog::WriteSlot(int slot) {
  EnterCriticalSection(&m_lock);
  LogRecord* record = m_ring[slot];
  if (record) {
    for (ILogAppender* appender : m_appenders)
      appender->Write(record->content.c_str(), record->level, record->time.c_str(), record->threadId);
    delete record;
    m_ring[slot] = nullptr;
  }
  LeaveCriticalSection(&m_lock);
}

void CSimpleLog::WriteQueueAndCloseAppenders() {
  for (int slot = 0; slot < kRingSlots; ++slot) WriteSlot(slot);
  EnterCriticalSection(&m_lock);
  std::set<ILogAppender*> appenders = m_appenders;
  LeaveCriticalSection(&m_lock);
  for (ILogAppender* appender : appenders) appender->Close();
}

void CSimpleLog::Uninit() {
  if (m_bWorkerAbandoned) return;
  EnterCriticalSection(&m_lock);
  m_bWorkerAllowed = false;
  LeaveCriticalSection(&m_lock);
  InterlockedExchange(&m_bStop, 1);
  if (m_hWorkerThread) {
    SetEvent(m_hStopEvent);
    // A process that is ending (Windows detaches its modules after ending every other thread)
    // has no worker any more: waiting for it would only delay the exit, and the queue is written
    // below by this thread instead of being dropped.
    const bool workerGone = WaitForSingleObject(m_hWorkerThread, 0) == WAIT_OBJECT_0;
    if (!workerGone && WaitForSingleObject(m_hWorkerDone, kStopWaitMs) != WAIT_OBJECT_0) {
      // The worker is stuck (for example in a write to a stalled disk), or it never started: a
      // thread made while the module is being loaded waits for the loader, which a module
      // unloaded at once still holds here. It still uses (or will, to see that it must stop)
      // the logger, so the logger is left alive and never freed. One that never started has not
      // touched the ring and never will (it sets its flag before it looks at m_bStop, which is
      // set), so the queue is written here rather than lost.
      m_bWorkerAbandoned = true;
      CloseHandle(m_hWorkerThread);
      m_hWorkerThread = nullptr;
      if (!__atomic_load_n(&m_bWorkerStarted, __ATOMIC_SEQ_CST)) WriteQueueAndCloseAppenders();
      return;
    }
    // The worker is done with the logger; give it a moment to leave the module's code too
    // (bounded, since in an unloading module the thread's end may wait for the loader).
    WaitForSingleObject(m_hWorkerThread, kThreadExitWaitMs);
    CloseHandle(m_hWorkerThread);
    m_hWorkerThread = nullptr;
    m_nWorkerThreadId = 0;
  }
  WriteQueueAndCloseAppenders();
  if (m_pConfiguredAppender) {
    EnterCriticalSection(&m_lock);
    m_appenders.erase(m_pConfiguredAppender);
    LeaveCriticalSection(&m_lock);
    delete m_pConfiguredAppender;
    m_pConfiguredAppender = nullptr;
  }
}

void CSimpleLog::Release(bool& deleteAppenders) {
  if (m_bWorkerAbandoned) return;  // see Uninit: the worker may still use all of it
  EnterCriticalSection(&m_lock);
  std::set<ILogAppender*> appenders;
  appenders.swap(m_appenders);
  LeaveCriticalSection(&m_lock);
  if (deleteAppenders) {
    for (ILogAppender* appender : appenders) {
      if (appender == m_pConfiguredAppender) m_pConfiguredAppender = nullptr;
      delete appender;
    }
  }
  delete m_pConfiguredAppender;
  m_pConfiguredAppender = nullptr;
  delete this;
}

void CSimpleLog::Queue(const WCHAR* message, LogLevel level) {
  if (!message) return;
  LogRecord* record = new (std::nothrow) LogRecord;
  if (!record) return;
  try {
    record->content = message;
    record->time = MakeLogTimeStamp();
  } catch (...) {
    delete record;
    return;
  }
  record->level = level;
  record->threadId = GetCurrentThreadId();
  LogRecord* lost = nullptr;
  EnterCriticalSection(&m_lock);
  if (m_appenders.empty()) {
    lost = record;
  } else {
    lost = m_ring[m_nWriteIndex];
    m_ring[m_nWriteIndex] = record;
    m_nWriteIndex = (m_nWriteIndex + 1) % kRingSlots;
  }
  LeaveCriticalSection(&m_lock);
  delete lost;
}

void CSimpleLog::Log(const WCHAR* message, LogLevel& level) {
  if (level >= m_threshold) Queue(message, level);
}

void CSimpleLog::LogFormat(LogLevel& level, const WCHAR* format, ...) {
  if (!format || level < m_threshold) return;
  std::lock_guard<std::mutex> guard(LogFormatLock());
  WCHAR* buffer = LogFormatBuffer();
  if (!buffer) return;
  va_list args;
  va_start(args, format);
  int written = FormatCountedV(buffer, kLogFormatUnits, format, args);
  va_end(args);
  if (written < 0 || static_cast<size_t>(written) >= kLogFormatUnits) buffer[0] = 0;
  Queue(buffer, level);
}

void CSimpleLog::LogAlways(const WCHAR* message, LogLevel& level) {
  Queue(message, level);
}

void CSimpleLog::Debug(const WCHAR* message) {
  if (kLogDebug >= m_threshold) Queue(message, kLogDebug);
}
void CSimpleLog::Info(const WCHAR* message) {
  if (kLogInfo >= m_threshold) Queue(message, kLogInfo);
}
void CSimpleLog::Warn(const WCHAR* message) {
  if (kLogWarn >= m_threshold) Queue(message, kLogWarn);
}
void CSimpleLog::Error(const WCHAR* message) {
  if (kLogError >= m_threshold) Queue(message, kLogError);
}
void CSimpleLog::Fatal(const WCHAR* message) {
  if (kLogFatal >= m_threshold) Queue(message, kLogFatal);
}

void CSimpleLog::AddAppender(ILogAppender* appender) {
  if (!appender || m_pConfiguredAppender) return;
  EnterCriticalSection(&m_lock);
  m_appenders.insert(appender);
  LeaveCriticalSection(&m_lock);
}

void CSimpleLog::RemoveAppender(ILogAppender* appender) {
  if (!appender) return;
  EnterCriticalSection(&m_lock);
  m_appenders.erase(appender);
  LeaveCriticalSection(&m_lock);
}

void CSimpleLog::SetLevel(LogLevel& level) {
  if (m_bLevelSettable && level != kLogInvalid) m_threshold = level;
}

}  // namespace SimpleLog
