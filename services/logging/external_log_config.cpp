/*
 * Reads a logger's external settings and turns them into a level and an unopened file sink. The
 * INI path comes from the shared mapping, the values come from that INI file, and the file name
 * must pass ResolveLogFileInFolder before a sink is made. A failed step ends the read early and
 * keeps what was found so far.
 */
#include "services/logging/external_log_config.h"

#include <cstring>
#include <new>

#include "platform/win32/file_mapping.h"
#include "platform/win32/ini_profile.h"
#include "platform/win32/synchronization.h"
#include "services/logging/file_appender.h"
#include "services/logging/module_log.h"

namespace SimpleLog {
namespace {

constexpr size_t kSettingPathBytes = 520;
constexpr size_t kMaxFileNameUnits = 260;

std::u16string ReadSettingMapping(const std::u16string& loggerName) {
  HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, (loggerName + u"_Setting").c_str());
  if (!mapping) return std::u16string();
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  CloseHandle(mapping);  // the view keeps the mapping
  if (!view) return std::u16string();
  const size_t available = KtwMappedViewSize(view);
  WCHAR path[kSettingPathBytes / 2 + 1] = {};
  // Copies no more than the view holds and at most 520 bytes, which is 260 units; the array has
  // 261, so its last unit stays zero.
  size_t bytes = available < kSettingPathBytes ? available : kSettingPathBytes;
  if (bytes) std::memcpy(path, view, bytes);
  UnmapViewOfFile(view);
  return path;  // up to the first zero unit; the array always ends in one
}

// Makes different spellings of a path comparable: "C:\a\\b\" becomes "C:/a/b". A lone "/" is kept.
std::u16string Normalized(std::u16string path) {
  for (char16_t& unit : path)
    if (unit == u'\\') unit = u'/';
  std::u16string out;
  for (char16_t unit : path)
    if (!(unit == u'/' && !out.empty() && out.back() == u'/')) out += unit;
  while (out.size() > 1 && out.back() == u'/') out.pop_back();
  return out;
}

}  // namespace

std::u16string ResolveLogFileInFolder(const std::u16string& fileName, const std::u16string& logFolder) {
  if (fileName.empty() || logFolder.empty()) return std::u16string();
  std::u16string name = Normalized(fileName);
  std::u16string folder = Normalized(logFolder);
  size_t slash = name.rfind(u'/');
  std::u16string leaf = slash == std::u16string::npos ? name : name.substr(slash + 1);
  if (leaf.empty() || leaf == u"." || leaf == u".." || leaf.find(u':') != std::u16string::npos)
    return std::u16string();
  // The folders are compared as whole strings, with no case folding and no resolving of "..", so a
  // path that differs in either way is refused.
  if (slash != std::u16string::npos && name.substr(0, slash) != folder) return std::u16string();
  return logFolder + u"\\" + leaf;
}

ExternalLogConfig ReadExternalLogConfig(const std::u16string& loggerName) {
  ExternalLogConfig config;
  std::u16string iniPath = ReadSettingMapping(loggerName);
  if (iniPath.empty()) return config;

  const WCHAR* ini = iniPath.c_str();
  int32_t level = static_cast<int32_t>(GetPrivateProfileIntW(u"Settings", u"level", 0, ini));
  if (level < kLogDebug || level > kLogFatal) return config;
  config.hasLevel = true;
  config.level = level;

  // The default of -1 keeps a missing key from reading as 0, the file sink.
  if (static_cast<int32_t>(GetPrivateProfileIntW(u"Settings", u"appender", -1, ini)) != 0) return config;

  WCHAR fileName[kMaxFileNameUnits + 1] = {};
  GetPrivateProfileStringW(u"Settings", u"filename", u"", fileName, kMaxFileNameUnits + 1, ini);
  if (!fileName[0]) return config;
  std::u16string path = ResolveLogFileInFolder(fileName, GetLogFolder(false));
  if (path.empty()) return config;

  // Null when memory runs out; the level found above is still returned.
  config.appender = new (std::nothrow) CFileAppender(path.c_str());
  return config;
}

void SignalExternalLogConfigApplied(const std::u16string& loggerName) {
  std::u16string name = loggerName + u"_Finish";
  // This opens the event but never creates it, so it must already exist, held by another handle.
  HANDLE event = OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str());
  if (!event) return;
  SetEvent(event);
  CloseHandle(event);
}

}  // namespace SimpleLog
