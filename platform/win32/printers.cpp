#include "platform/win32/printers.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/code_page_api.h"
#include "platform/win32/handle.h"
#include "platform/win32/registry.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/utf16.h"

namespace {

constexpr DWORD kErrorInvalidPrinterName = 1801;
constexpr DWORD kErrorInvalidLevel = 124;

class CPrinterHandle : public CWin32HandleObject {
 public:
  explicit CPrinterHandle(std::u16string name) : m_name(std::move(name)) {}
  std::u16string m_name;
};

constexpr WCHAR kFormsValue[] = u"KtwForms";

// One form in the stored value: flags, cx, cy, imageable left, top, right, bottom, the name's
// length in units, then the name (32-bit little-endian numbers, as the host writes them).
struct StoredForm {
  DWORD flags = 0;
  SIZEL size = {};
  RECTL area = {};
  std::u16string name;
};

void PutNumber(std::vector<BYTE>& out, uint32_t value) {
  const BYTE* bytes = reinterpret_cast<const BYTE*>(&value);
  out.insert(out.end(), bytes, bytes + 4);
}

bool TakeNumber(const std::vector<BYTE>& in, size_t& at, uint32_t& value) {
  if (in.size() - at < 4) return false;
  std::memcpy(&value, in.data() + at, 4);
  at += 4;
  return true;
}

// The printer's forms; a malformed value ends the list where it stops making sense.
std::vector<StoredForm> ReadForms(const std::u16string& printerName) {
  std::vector<StoredForm> forms;
  HKEY key = nullptr;
  std::u16string path = std::u16string(kKtwPrintersKey) + u'\\' + printerName;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return forms;
  DWORD type = 0;
  DWORD size = 0;
  std::vector<BYTE> data;
  if (RegQueryValueExW(key, kFormsValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      type == REG_BINARY) {
    data.resize(size);
    if (size && RegQueryValueExW(key, kFormsValue, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
      data.clear();
    data.resize(std::min<size_t>(data.size(), size));
  }
  RegCloseKey(key);
  size_t at = 0;
  while (at < data.size()) {
    uint32_t n[8];
    bool ok = true;
    for (uint32_t& v : n) ok = ok && TakeNumber(data, at, v);
    if (!ok || n[7] > (data.size() - at) / 2) break;
    StoredForm form;
    form.flags = n[0];
    form.size = {static_cast<LONG>(n[1]), static_cast<LONG>(n[2])};
    form.area = {static_cast<LONG>(n[3]), static_cast<LONG>(n[4]), static_cast<LONG>(n[5]),
                 static_cast<LONG>(n[6])};
    form.name.resize(n[7]);
    std::memcpy(form.name.data(), data.data() + at, n[7] * 2);
    at += n[7] * 2;
    forms.push_back(std::move(form));
  }
  return forms;
}

size_t Units(const std::u16string& text) {
  return text.size() + 1;
}

std::u16string PrinterKey(LPCWSTR printerName) {
  std::u16string key = kKtwPrintersKey;
  key += u'\\';
  key += printerName;
  return key;
}

// A printer name cannot hold the key separator, and is never empty.
bool IsPrinterName(LPCWSTR printerName) {
  if (!printerName || !*printerName) return false;
  for (LPCWSTR p = printerName; *p; ++p)
    if (*p == u'\\') return false;
  return true;
}

}  // namespace

BOOL OpenPrinterW(LPCWSTR printerName, HANDLE* printer, void*) {
  if (printer) *printer = nullptr;
  HKEY key = nullptr;
  if (!IsPrinterName(printerName) || RegOpenKeyExW(HKEY_LOCAL_MACHINE, PrinterKey(printerName).c_str(), 0,
                                                   KEY_READ, &key) != ERROR_SUCCESS) {
    SetLastError(kErrorInvalidPrinterName);
    return FALSE;
  }
  RegCloseKey(key);
  if (printer) *printer = Win32RegisterHandle(new CPrinterHandle(printerName));
  return TRUE;
}

BOOL ClosePrinter(HANDLE printer) {
  if (!Win32FindHandle<CPrinterHandle>(printer)) return FALSE;
  return CloseHandle(printer);
}

BOOL GetPrinterDriverDirectoryW(LPCWSTR server, LPCWSTR environment, DWORD level, BYTE* directory, DWORD size,
                                DWORD* needed) {
  if (level != 1 || (server && *server) ||
      (environment && *environment && KtwCompareNoCase(environment, u"Windows x64") != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  WCHAR system[MAX_PATH];
  UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return FALSE;
  std::u16string folder(system, length);
  for (const char16_t* part : {u"/spool", u"/drivers", u"/x64"}) {
    folder += part;
    CreateDirectoryW(folder.c_str(), nullptr);
  }
  DWORD bytes = static_cast<DWORD>((folder.size() + 1) * sizeof(WCHAR));
  if (needed) *needed = bytes;
  if (!directory || size < bytes) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::char_traits<char16_t>::copy(reinterpret_cast<WCHAR*>(directory), folder.c_str(), folder.size() + 1);
  return TRUE;
}

BOOL KtwSetPrinterInstalled(LPCWSTR printerName, BOOL installed) {
  if (!IsPrinterName(printerName)) return FALSE;
  std::u16string key = PrinterKey(printerName);
  if (!installed) {
    LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, key.c_str());
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
  }
  HKEY handle = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                      nullptr, &handle, nullptr) != ERROR_SUCCESS)
    return FALSE;
  RegCloseKey(handle);
  return TRUE;
}

BOOL EnumFormsW(HANDLE printer, DWORD level, BYTE* forms, DWORD size, DWORD* needed, DWORD* returned) {
  if (returned) *returned = 0;
  CPrinterHandle* object = Win32FindHandle<CPrinterHandle>(printer);
  if (!object) return FALSE;
  if (level != 1) {
    SetLastError(kErrorInvalidLevel);
    return FALSE;
  }
  const std::vector<StoredForm> list = ReadForms(object->m_name);
  size_t bytes = list.size() * sizeof(FORM_INFO_1W);
  for (const StoredForm& form : list) bytes += Units(form.name) * sizeof(WCHAR);
  if (needed) *needed = static_cast<DWORD>(bytes);
  if (bytes == 0) return TRUE;
  if (!forms || size < bytes) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* records = reinterpret_cast<FORM_INFO_1W*>(forms);
  auto* names = reinterpret_cast<WCHAR*>(forms + list.size() * sizeof(FORM_INFO_1W));
  for (size_t i = 0; i < list.size(); ++i) {
    std::char_traits<WCHAR>::copy(names, list[i].name.c_str(), Units(list[i].name));
    records[i] = {list[i].flags, names, list[i].size, list[i].area};
    names += Units(list[i].name);
  }
  if (returned) *returned = static_cast<DWORD>(list.size());
  return TRUE;
}

BOOL GetPrinterW(HANDLE printer, DWORD level, BYTE* info, DWORD size, DWORD* needed) {
  CPrinterHandle* object = Win32FindHandle<CPrinterHandle>(printer);
  if (!object) return FALSE;
  if (level != 1) {
    SetLastError(kErrorInvalidLevel);
    return FALSE;
  }
  const std::u16string& name = object->m_name;
  const std::u16string description = name + u',' + name + u',';
  const size_t bytes = sizeof(PRINTER_INFO_1W) + (Units(name) + Units(description)) * sizeof(WCHAR);
  if (needed) *needed = static_cast<DWORD>(bytes);
  if (!info || size < bytes) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* record = reinterpret_cast<PRINTER_INFO_1W*>(info);
  auto* text = reinterpret_cast<WCHAR*>(info + sizeof(PRINTER_INFO_1W));
  std::char_traits<WCHAR>::copy(text, name.c_str(), Units(name));
  WCHAR* second = text + Units(name);
  std::char_traits<WCHAR>::copy(second, description.c_str(), Units(description));
  *record = {0, second, text, nullptr};
  return TRUE;
}

BOOL KtwSetPrinterForms(LPCWSTR printerName, const FORM_INFO_1W* forms, DWORD count) {
  if (!IsPrinterName(printerName) || (count && !forms)) return FALSE;
  std::vector<BYTE> data;
  for (DWORD i = 0; i < count; ++i) {
    const FORM_INFO_1W& form = forms[i];
    if (!form.pName || !*form.pName) return FALSE;
    const std::u16string name = form.pName;
    for (uint32_t v :
         {static_cast<uint32_t>(form.Flags), static_cast<uint32_t>(form.Size.cx),
          static_cast<uint32_t>(form.Size.cy), static_cast<uint32_t>(form.ImageableArea.left),
          static_cast<uint32_t>(form.ImageableArea.top), static_cast<uint32_t>(form.ImageableArea.right),
          static_cast<uint32_t>(form.ImageableArea.bottom), static_cast<uint32_t>(name.size())})
      PutNumber(data, v);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(name.data());
    data.insert(data.end(), bytes, bytes + name.size() * sizeof(WCHAR));
  }
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, PrinterKey(printerName).c_str(), 0, KEY_WRITE, &key) != ERROR_SUCCESS)
    return FALSE;
  const LSTATUS status =
      RegSetValueExW(key, kFormsValue, 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size()));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}
