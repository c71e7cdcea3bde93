#include "services/util/registry_access.h"

#include <cstring>
#include <vector>

#include "platform/win32/format.h"

namespace {

bool IsReadableType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_DWORD;
}

void CopyDefault(void* buffer, DWORD bufferSize, const WCHAR* defaultText) {
  if (!buffer || bufferSize < sizeof(WCHAR)) return;
  if (defaultText == buffer) return;  // the buffer already holds the default
  WCHAR* out = static_cast<WCHAR*>(buffer);
  size_t capacity = bufferSize / sizeof(WCHAR);
  size_t i = 0;
  if (defaultText)
    for (; i + 1 < capacity && defaultText[i]; ++i) out[i] = defaultText[i];
  out[i] = 0;
}

// The value's bytes as stored, or false.
bool QueryValue(HKEY key, const WCHAR* valueName, DWORD& type, std::vector<BYTE>& data) {
  DWORD size = 0;
  if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return false;
  for (int attempt = 0; attempt < 4; ++attempt) {
    data.resize(size);
    LSTATUS status =
        RegQueryValueExW(key, valueName, nullptr, &type, data.empty() ? nullptr : data.data(), &size);
    if (status == ERROR_SUCCESS) {
      data.resize(size);
      return true;
    }
    if (status != ERROR_MORE_DATA) return false;  // the value changed size meanwhile: ask again
  }
  return false;
}

}  // namespace

int RegReadValue(HKEY root, const WCHAR* subKey, const WCHAR* valueName, void* buffer, DWORD bufferSize,
                 const WCHAR* defaultText) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, subKey, 0, nullptr, 0, KEY_QUERY_VALUE, nullptr, &key, nullptr) ==
      ERROR_SUCCESS) {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    bool found = QueryValue(key, valueName, type, data) && IsReadableType(type);
    RegCloseKey(key);
    if (found && buffer) {
      size_t count = data.size() < bufferSize ? data.size() : bufferSize;
      if (count) std::memcpy(buffer, data.data(), count);
      // Text stored without its terminator still ends inside the buffer when there is room.
      if (type != REG_DWORD && count + sizeof(WCHAR) <= bufferSize)
        std::memset(static_cast<BYTE*>(buffer) + count, 0, sizeof(WCHAR));
      return 1;
    }
    if (found) return 1;
  }
  CopyDefault(buffer, bufferSize, defaultText);
  return 0;
}

int RegWriteValue(HKEY root, const WCHAR* subKey, const WCHAR* valueName, const void* data, DWORD type) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, subKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return 0;
  if (type == REG_DWORD || type == REG_DWORD_BIG_ENDIAN) {
    if (data) RegSetValueExW(key, valueName, 0, type, static_cast<const BYTE*>(data), 4);
  } else if (type != REG_BINARY && type != REG_MULTI_SZ) {
    const WCHAR* text = data ? static_cast<const WCHAR*>(data) : u"";
    size_t length = 0;
    while (text[length]) ++length;
    RegSetValueExW(key, valueName, 0, type, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>((length + 1) * sizeof(WCHAR)));
  }
  RegCloseKey(key);
  return 1;
}

int RegReadString(HKEY root, const WCHAR* subKey, const WCHAR* valueName, CQV_WideString& output) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return 0;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  bool found = QueryValue(key, valueName, type, data);
  RegCloseKey(key);
  if (!found) return 0;
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    size_t units = data.size() / sizeof(WCHAR);
    std::vector<WCHAR> text(units + 1, 0);
    if (units) std::memcpy(text.data(), data.data(), units * sizeof(WCHAR));
    output = CQV_WideString(text.data());
    return 1;
  }
  if (type == REG_DWORD && data.size() >= 4) {
    DWORD value = 0;
    std::memcpy(&value, data.data(), 4);
    WCHAR text[16];
    FormatCounted(text, 16, u"%u", value);
    output = CQV_WideString(text);
    return 1;
  }
  return 0;
}
