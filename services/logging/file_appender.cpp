#include "services/logging/file_appender.h"

#include <algorithm>

#include "platform/win32/file_api.h"
#include "platform/win32/utf16.h"
#include "services/logging/log_text.h"

namespace SimpleLog {
namespace {

// Left-aligned in `width` columns; a longer value is kept whole.
void AppendPadded(std::string& line, const std::string& value, size_t width) {
  line += value;
  if (value.size() < width) line.append(width - value.size(), ' ');
}

}  // namespace

CFileAppender::CFileAppender(const WCHAR* fileName)
    : m_fileName(fileName ? fileName : u""), m_hFile(INVALID_HANDLE_VALUE) {}

CFileAppender::~CFileAppender() {
  Close();
}

bool CFileAppender::Open() {
  Close();
  // The trace may hold paths, names and account details: it is the user's alone.
  m_hFile = KtwCreateOwnerOnlyFileW(m_fileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
  if (m_hFile == INVALID_HANDLE_VALUE || m_hFile == nullptr) {
    m_hFile = INVALID_HANDLE_VALUE;
    return false;
  }
  std::string header;
  AppendPadded(header, "level", 10);
  AppendPadded(header, "time", 30);
  AppendPadded(header, "ThreadID", 10);
  header += "content";
  WriteLine(header);
  return true;
}

bool CFileAppender::Close() {
  if (m_hFile != INVALID_HANDLE_VALUE) {
    CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
  }
  return true;
}

void CFileAppender::Write(const WCHAR* content, LogLevel& level, const WCHAR* time, DWORD& threadId) {
  if (m_hFile == INVALID_HANDLE_VALUE) return;
  std::string line;
  AppendPadded(line, KtwUtf16ToUtf8(LogLevelName(level)), 10);
  AppendPadded(line, KtwUtf16ToUtf8(time), 30);
  AppendPadded(line, std::to_string(threadId), 10);
  line += KtwUtf16ToUtf8(content);
  WriteLine(line);
}

void CFileAppender::WriteLine(const std::string& line) {
  // One write per line: the line reaches the file as soon as it is written, as a flushed
  // text-mode stream would put it there.
  std::string bytes = line + "\r\n";
  size_t offset = 0;
  while (offset < bytes.size()) {
    DWORD written = 0;
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - offset, 0x40000000u));
    if (!WriteFile(m_hFile, bytes.data() + offset, chunk, &written, nullptr) || written == 0) return;
    offset += written;
  }
}

}  // namespace SimpleLog
