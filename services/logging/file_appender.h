// The file sink of the trace log: a header line, then one line per record, every line flushed
// at once. Bytes on disk: UTF-8 without byte-order mark, lines ending in CR LF.
#pragma once

#include <string>

#include "platform/win32/types.h"
#include "services/logging/log_appender.h"

namespace SimpleLog {

class CFileAppender : public ILogAppender {
 public:
  // Nothing is opened before Open.
  explicit CFileAppender(const WCHAR* fileName);
  ~CFileAppender() override;

  // Creates or truncates the file, for the user alone (mode 0600), and writes the header; false
  // only when the file is unusable.
  bool Open() override;
  bool Close() override;
  void Write(const WCHAR* content, LogLevel& level, const WCHAR* time, DWORD& threadId) override;

  const std::u16string& GetFileName() const { return m_fileName; }

 private:
  void WriteLine(const std::string& line);

  std::u16string m_fileName;
  HANDLE m_hFile;
};

}  // namespace SimpleLog
