#include "addin/rights/rms_identity.h"

#include <vector>

#include "platform/win32/file_search.h"
#include "platform/win32/registry.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/win32_errors.h"

namespace Rights {

namespace {

constexpr DWORD kValueChars = 260;

std::u16string Lower(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return text;
}

// Whether the value holds the domain after its first character (any value for a null domain).
bool Matches(const std::u16string& value, const char16_t* domain) {
  if (!domain) return true;
  size_t at = Lower(value).find(Lower(domain));
  return at != std::u16string::npos && at > 0;
}

class Key {
 public:
  Key(HKEY parent, const std::u16string& path) {
    if (RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &m_key) != ERROR_SUCCESS) m_key = nullptr;
  }
  ~Key() {
    if (m_key) RegCloseKey(m_key);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY get() const { return m_key; }

  std::vector<std::u16string> SubKeys() const {
    std::vector<std::u16string> names;
    if (!m_key) return names;
    for (DWORD index = 0;; ++index) {
      WCHAR name[256] = {};
      DWORD length = 256;
      LSTATUS status = RegEnumKeyExW(m_key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
      if (status == ERROR_MORE_DATA) continue;
      if (status != ERROR_SUCCESS) break;
      names.emplace_back(name, length);
    }
    return names;
  }

  // A REG_SZ or REG_EXPAND_SZ value that fits 260 characters; empty otherwise.
  std::u16string Text(const char16_t* valueName) const {
    if (!m_key) return {};
    WCHAR buffer[kValueChars] = {};
    DWORD type = 0;
    DWORD size = sizeof buffer;
    if (RegQueryValueExW(m_key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
        ERROR_SUCCESS)
      return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ) return {};
    size_t chars = size / sizeof(WCHAR);
    std::u16string text(buffer, chars < kValueChars ? chars : kValueChars - 1);
    size_t end = text.find(u'\0');
    return end == std::u16string::npos ? text : text.substr(0, end);
  }

 private:
  HKEY m_key = nullptr;
};

std::u16string OfficeIdentities(int hostVersion, const char16_t* domain) {
  std::u16string base = hostVersion == 16 ? u"Software\\Microsoft\\Office\\16.0\\Common\\Identity\\"
                                          : u"Software\\Microsoft\\Office\\15.0\\Common\\Identity\\";
  Key profiles(HKEY_CURRENT_USER, base + u"Profiles\\");
  if (!profiles.get()) return {};
  std::vector<std::u16string> profileNames = profiles.SubKeys();
  if (profileNames.empty()) return {};
  Key identities(HKEY_CURRENT_USER, base + u"Identities\\");
  std::u16string result;
  for (const std::u16string& name : identities.SubKeys()) {
    bool profiled = false;
    for (const std::u16string& profile : profileNames) profiled = profiled || profile == name;
    if (!profiled) continue;
    Key identity(identities.get(), name);
    std::u16string address = identity.Text(u"SigninName");
    if (!address.empty() && Matches(address, domain)) result += address + u"|";
  }
  if (!result.empty()) result.pop_back();
  return result;
}

std::u16string RightsClientIdentity(const char16_t* domain) {
  Key clients(HKEY_CURRENT_USER, u"Software\\Classes\\Local Settings\\Software\\Microsoft\\MSIPC\\");
  for (const std::u16string& name : clients.SubKeys()) {
    Key identities(clients.get(), name + u"\\Identities");
    std::u16string address = identities.Text(u"Email");
    if (!address.empty() && Matches(address, domain)) return address;
  }
  return {};
}

// Licence files "GIC-<address>-{<hex id>}.drm" of the DRM folder name the signed-in address.
std::u16string LicenceIdentity(const char16_t* domain) {
  WCHAR local[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local))) return {};
  std::u16string pattern = std::u16string(local) + u"\\Microsoft\\DRM\\*.*";
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return {};
  std::u16string wanted = Lower(domain && *domain ? domain : u"@");
  std::u16string result;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::u16string name(found.cFileName);
    std::u16string lower = Lower(name);
    const std::u16string tail = u"}.drm";
    if (lower.size() < tail.size() || lower.compare(lower.size() - tail.size(), tail.size(), tail) != 0)
      continue;
    if (lower.rfind(u"gic-", 0) != 0) continue;
    size_t at = lower.find(wanted);
    if (at == std::u16string::npos || at == 0) continue;
    size_t p = name.find_last_of(u"-{");
    if (p == std::u16string::npos || p < 5 || static_cast<long>(p) - 2 <= 0) continue;
    result = name.substr(4, p - 5);
    break;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return result;
}

}  // namespace

std::u16string GetRmsIdentityEmails(int hostVersion, const char16_t* domain) {
  std::u16string result;
  if (hostVersion == 15 || hostVersion == 16) result = OfficeIdentities(hostVersion, domain);
  if (result.empty() && hostVersion >= 15) result = RightsClientIdentity(domain);
  if (result.empty() && hostVersion < 15) result = LicenceIdentity(domain);
  return result;
}

}  // namespace Rights
