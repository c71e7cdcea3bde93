#include "platform/win32/ini_profile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/win32/code_page_api.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/utf16.h"

namespace {

struct Entry {
  std::u16string key;
  std::u16string value;
};

struct Section {
  std::u16string name;
  std::vector<Entry> entries;
};

bool ReadBytes(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  ::close(fd);
  return true;
}

std::u16string Decode(const std::string& bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    std::u16string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                    (static_cast<unsigned char>(bytes[i + 1]) << 8));
    return text;
  }
  if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return KtwUtf8ToUtf16(bytes.substr(3));
  if (bytes.empty()) return std::u16string();
  const int units = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (units <= 0) return std::u16string();
  std::u16string text(static_cast<size_t>(units), u'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), units);
  return text;
}

bool Blank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r';
}

std::u16string Trim(std::u16string_view text) {
  size_t start = 0, end = text.size();
  while (start < end && Blank(text[start])) ++start;
  while (end > start && Blank(text[end - 1])) --end;
  return std::u16string(text.substr(start, end - start));
}

std::vector<Section> Parse(const std::u16string& text) {
  std::vector<Section> sections;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string line = Trim(std::u16string_view(text).substr(start, end - start));
    start = end + 1;
    if (line.empty() || line[0] == u';') continue;
    if (line[0] == u'[') {
      const size_t close = line.find(u']');
      sections.push_back(Section{Trim(std::u16string_view(line).substr(
                                     1, close == std::u16string::npos ? line.size() - 1 : close - 1)),
                                 {}});
      continue;
    }
    if (sections.empty()) continue;
    const size_t equals = line.find(u'=');
    if (equals == std::u16string::npos) continue;
    std::u16string value = Trim(std::u16string_view(line).substr(equals + 1));
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    sections.back().entries.push_back(Entry{Trim(std::u16string_view(line).substr(0, equals)), value});
  }
  return sections;
}

bool Load(LPCWSTR fileName, std::vector<Section>& sections) {
  if (!fileName || !*fileName) return false;
  std::string path = KtwNativePath(fileName);
  if (path.find('/') == std::string::npos) {
    WCHAR folder[MAX_PATH];
    if (SHGetFolderPathW(nullptr, CSIDL_WINDOWS, nullptr, 0, folder) != S_OK) return false;
    path = KtwNativePath(folder) + "/" + path;
  }
  std::string bytes;
  if (!ReadBytes(path, bytes)) return false;
  sections = Parse(Decode(bytes));
  return true;
}

const Section* FindSection(const std::vector<Section>& sections, std::u16string_view name) {
  for (const Section& section : sections) {
    if (KtwEqualNoCase(section.name, name)) return &section;
  }
  return nullptr;
}

const Entry* FindEntry(const Section& section, std::u16string_view key) {
  for (const Entry& entry : section.entries) {
    if (KtwEqualNoCase(entry.key, key)) return &entry;
  }
  return nullptr;
}

DWORD CopyList(const std::vector<std::u16string>& names, LPWSTR out, DWORD size) {
  if (size < 2) {
    if (size == 1) out[0] = 0;
    return 0;
  }
  DWORD used = 0;
  for (const std::u16string& name : names) {
    for (char16_t unit : name) {
      if (used + 2 >= size) {
        out[used] = 0;
        out[used + 1] = 0;
        return size - 2;
      }
      out[used++] = unit;
    }
    if (used + 2 >= size) {
      out[used] = 0;
      out[used + 1] = 0;
      return size - 2;
    }
    out[used++] = 0;
  }
  out[used] = 0;
  return used;
}

DWORD CopyText(std::u16string_view text, LPWSTR out, DWORD size) {
  const size_t copied = KtwCopyWide(out, size, text);
  return static_cast<DWORD>(copied);
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR returned,
                               DWORD size, LPCWSTR fileName) {
  if (!returned || size == 0) return 0;
  std::vector<Section> sections;
  const bool loaded = Load(fileName, sections);
  if (!section) {
    std::vector<std::u16string> names;
    for (const Section& s : sections) names.push_back(s.name);
    return CopyList(names, returned, size);
  }
  const Section* found = loaded ? FindSection(sections, section) : nullptr;
  if (!key) {
    std::vector<std::u16string> names;
    if (found) {
      for (const Entry& entry : found->entries) names.push_back(entry.key);
    }
    return CopyList(names, returned, size);
  }
  const Entry* entry = found ? FindEntry(*found, key) : nullptr;
  if (entry) return CopyText(entry->value, returned, size);
  std::u16string fallback = defaultValue ? defaultValue : u"";
  while (!fallback.empty() && fallback.back() == u' ') fallback.pop_back();
  return CopyText(fallback, returned, size);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName) {
  if (!section || !key) return static_cast<UINT>(defaultValue);
  std::vector<Section> sections;
  if (!Load(fileName, sections)) return static_cast<UINT>(defaultValue);
  const Section* found = FindSection(sections, section);
  const Entry* entry = found ? FindEntry(*found, key) : nullptr;
  if (!entry) return static_cast<UINT>(defaultValue);
  std::u16string_view text = entry->value;
  bool negative = false;
  if (!text.empty() && (text[0] == u'-' || text[0] == u'+')) {
    negative = text[0] == u'-';
    text.remove_prefix(1);
  }
  unsigned base = 10;
  if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  uint32_t value = 0;
  for (char16_t c : text) {
    unsigned digit;
    if (c >= u'0' && c <= u'9') {
      digit = c - u'0';
    } else if (base == 16 && c >= u'a' && c <= u'f') {
      digit = c - u'a' + 10;
    } else if (base == 16 && c >= u'A' && c <= u'F') {
      digit = c - u'A' + 10;
    } else {
      break;
    }
    value = value * base + digit;
  }
  return negative ? 0u - value : value;
}
