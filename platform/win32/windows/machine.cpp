// The network adapters, the BIOS maker, the signed-in user, the clocks, the current folder and
// starting a document through the shell, over the real API (sdk_machine.h: IP Helper, WMI) and
// the registry entries Windows keeps for the adapters.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/ip_helper.h"
#include "platform/win32/path_api.h"
#include "platform/win32/registry.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/system_info.h"
#include "platform/win32/system_time.h"
#include "platform/win32/utf16.h"
#include "platform/win32/windows/sdk_machine.h"

namespace {

constexpr char16_t kNetworkKey[] =
    u"SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\";
constexpr char16_t kAdapterClassKey[] =
    u"SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}";

// A key of HKEY_LOCAL_MACHINE read in its 64-bit view, closed when done.
class CReadKey {
 public:
  CReadKey(HKEY parent, const std::u16string& path) {
    if (RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &m_key) != ERROR_SUCCESS)
      m_key = nullptr;
  }
  ~CReadKey() {
    if (m_key) RegCloseKey(m_key);
  }
  CReadKey(const CReadKey&) = delete;
  CReadKey& operator=(const CReadKey&) = delete;
  HKEY get() const { return m_key; }

  // A REG_SZ or REG_EXPAND_SZ value without its terminator; false when there is none.
  bool Text(const char16_t* name, std::u16string& text) const {
    text.clear();
    DWORD type = 0, size = 0;
    if (!m_key || RegQueryValueExW(m_key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
      return false;
    std::u16string data(size / sizeof(char16_t) + 1, u'\0');
    size = static_cast<DWORD>(data.size() * sizeof(char16_t));
    if (RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS)
      return false;
    data.resize(size / sizeof(char16_t));
    text.assign(data.c_str());
    return true;
  }
  bool Dword(const char16_t* name, DWORD& value) const {
    DWORD type = 0, size = sizeof value;
    return m_key &&
           RegQueryValueExW(m_key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
               ERROR_SUCCESS &&
           type == REG_DWORD && size == sizeof value;
  }

 private:
  HKEY m_key = nullptr;
};

void CopyText(char* field, size_t size, const std::string& text) {
  const size_t count = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), count);
  field[count] = 0;
}

// "0000" .. "9999": the numbered entries of a device class (beside them stand "Properties" and
// the like).
bool IsEntryNumber(const char16_t* name, DWORD length) {
  if (length != 4) return false;
  for (DWORD i = 0; i < length; ++i)
    if (name[i] < u'0' || name[i] > u'9') return false;
  return true;
}

}  // namespace

DWORD GetAdaptersInfo(IP_ADAPTER_INFO* adapterInfo, ULONG* size) {
  if (!size) return ERROR_INVALID_PARAMETER;
  std::vector<KtwSdk::AdapterEntry> adapters;
  const DWORD status = KtwSdk::GetAdapters(adapters);
  if (status != ERROR_SUCCESS) return status;
  const ULONG needed = static_cast<ULONG>(adapters.size() * sizeof(IP_ADAPTER_INFO));
  if (!adapterInfo || *size < needed) {
    *size = needed;
    return ERROR_BUFFER_OVERFLOW;
  }
  for (size_t i = 0; i < adapters.size(); ++i) {
    const KtwSdk::AdapterEntry& from = adapters[i];
    IP_ADAPTER_INFO& to = adapterInfo[i];
    std::memset(&to, 0, sizeof to);
    to.Next = i + 1 < adapters.size() ? &adapterInfo[i + 1] : nullptr;
    to.ComboIndex = from.comboIndex;
    to.Index = from.index;
    CopyText(to.AdapterName, sizeof to.AdapterName, from.name);
    CopyText(to.Description, sizeof to.Description, from.description);
    to.AddressLength = static_cast<UINT>(std::min<size_t>(from.address.size(), MAX_ADAPTER_ADDRESS_LENGTH));
    if (to.AddressLength) std::memcpy(to.Address, from.address.data(), to.AddressLength);
    to.Type = from.type;
    to.DhcpEnabled = from.dhcpEnabled;
  }
  return ERROR_SUCCESS;
}

bool KtwAdapterPnpInstanceId(const char* adapterName, std::string& id) {
  id.clear();
  if (!adapterName || !*adapterName) return false;
  const CReadKey connection(HKEY_LOCAL_MACHINE, kNetworkKey + KtwUtf8ToUtf16(adapterName) + u"\\Connection");
  std::u16string value;
  if (!connection.Text(u"PnpInstanceID", value)) return false;
  id = KtwUtf16ToUtf8(value);
  return true;
}

bool KtwAdapterClassEntry(DWORD index, std::string& netCfgInstanceId, DWORD& characteristics) {
  netCfgInstanceId.clear();
  characteristics = 0;
  const CReadKey adapterClass(HKEY_LOCAL_MACHINE, kAdapterClassKey);
  if (!adapterClass.get()) return false;
  DWORD seen = 0;
  for (DWORD at = 0;; ++at) {
    char16_t name[256];
    DWORD length = 256;
    const LSTATUS status =
        RegEnumKeyExW(adapterClass.get(), at, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) return false;
    if (status != ERROR_SUCCESS || !IsEntryNumber(name, length) || seen++ != index) continue;
    // An entry that cannot be read is an entry all the same: the caller goes on to the next.
    const CReadKey entry(adapterClass.get(), std::u16string(name, length));
    std::u16string value;
    if (entry.Text(u"NetCfgInstanceId", value)) netCfgInstanceId = KtwUtf16ToUtf8(value);
    if (!entry.Dword(u"Characteristics", characteristics)) characteristics = 0;
    return true;
  }
}

std::vector<std::vector<BYTE>> KtwAdapterHardwareAddresses() {
  // IP Helper's list leaves the loopback adapter out already.
  std::vector<std::vector<BYTE>> addresses;
  std::vector<KtwSdk::AdapterEntry> adapters;
  if (KtwSdk::GetAdapters(adapters) != ERROR_SUCCESS) return addresses;
  for (const KtwSdk::AdapterEntry& adapter : adapters) {
    if (adapter.address.size() != 6) continue;
    if (std::all_of(adapter.address.begin(), adapter.address.end(), [](uint8_t b) { return b == 0; }))
      continue;
    addresses.emplace_back(adapter.address.begin(), adapter.address.end());
  }
  return addresses;
}

bool KtwQueryBiosManufacturers(std::vector<std::u16string>& values) {
  values.clear();
  std::vector<std::wstring> found;
  if (!KtwSdk::BiosManufacturers(found)) return false;
  for (const std::wstring& value : found) values.emplace_back(value.begin(), value.end());
  return true;
}

BOOL GetUserNameW(LPWSTR buffer, DWORD* size) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return KtwSdk::GetUserNameW(reinterpret_cast<wchar_t*>(buffer), size);
}

void GetSystemTime(SYSTEMTIME* time) {
  if (time) KtwSdk::GetSystemTime(time);
}
DWORD GetTickCount() {
  return KtwSdk::GetTickCount();
}
ULONGLONG GetTickCount64() {
  return KtwSdk::GetTickCount64();
}

DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer) {
  return KtwSdk::GetCurrentDirectoryW(buffer ? bufferLength : 0, reinterpret_cast<wchar_t*>(buffer));
}

HINSTANCE ShellExecuteW(HWND owner, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        INT showCommand) {
  return reinterpret_cast<HINSTANCE>(KtwSdk::ShellExecuteW(
      owner, reinterpret_cast<const wchar_t*>(operation), reinterpret_cast<const wchar_t*>(file),
      reinterpret_cast<const wchar_t*>(parameters), reinterpret_cast<const wchar_t*>(directory),
      showCommand));
}
