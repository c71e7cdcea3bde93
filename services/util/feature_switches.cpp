#include "services/util/feature_switches.h"

#include "platform/win32/handle.h"
#include "platform/win32/headless_windows.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/registry.h"
#include "platform/win32/special_folders.h"
#include "services/util/product_identity.h"
#include "services/util/registry_access.h"
#include "services/util/registry_table.h"

namespace {

// A DWORD switch: the default sits in the buffer, which is also the default text of the read.
DWORD ReadSwitch(HKEY root, const std::u16string& key, const WCHAR* name, DWORD defaultValue) {
  DWORD value = defaultValue;
  RegReadValue(root, key.c_str(), name, &value, sizeof(value), reinterpret_cast<const WCHAR*>(&value));
  return value;
}

// The switch when the product has a user key, else `defaultValue`.
DWORD ReadProductSwitch(int32_t appType, const WCHAR* subKey, const WCHAR* name, DWORD defaultValue) {
  std::u16string key = GetProductUserKey(appType);
  if (key.empty()) return defaultValue;
  return ReadSwitch(HKEY_CURRENT_USER, key + subKey, name, defaultValue);
}

void WriteProductSwitch(int32_t appType, const WCHAR* subKey, const WCHAR* name, DWORD value) {
  std::u16string key = GetProductUserKey(appType);
  if (key.empty()) return;
  RegWriteValue(HKEY_CURRENT_USER, (key + subKey).c_str(), name, &value, REG_DWORD);
}

int LeadingNumber(const CQV_WideString& text) {
  return text.GetInteger();
}

bool FileExists(const std::u16string& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

bool IsLogEnabled() {
  DWORD value = 0;
  if (!RegReadValue(HKEY_CURRENT_USER, RegistryTable::kAddinKey, RegistryTable::kEnableLog, &value,
                    sizeof(value), reinterpret_cast<const WCHAR*>(&value))) {
    DWORD zero = 0;
    RegWriteValue(HKEY_CURRENT_USER, RegistryTable::kAddinKey, RegistryTable::kEnableLog, &zero, REG_DWORD);
  }
  return value != 0;
}

void SetBrowserEmulation() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, RegistryTable::kBrowserEmulationKey, 0, KEY_READ | KEY_WRITE, &key) !=
          ERROR_SUCCESS &&
      RegCreateKeyExW(HKEY_CURRENT_USER, RegistryTable::kBrowserEmulationKey, 0, nullptr, 0,
                      KEY_READ | KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  WCHAR program[1024] = {};
  GetModuleFileNameW(nullptr, program, 1024);
  std::u16string name = GetFileNameFromPath(program);
  DWORD value = 0;
  DWORD size = sizeof(value);
  DWORD type = REG_NONE;
  LSTATUS status =
      RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  if (status != ERROR_SUCCESS || type != REG_DWORD || value != RegistryTable::kBrowserEmulationMode) {
    DWORD mode = RegistryTable::kBrowserEmulationMode;
    RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mode), sizeof(mode));
  }
  RegCloseKey(key);
}

int GetIEMajorVersion() {
  CQV_WideString svc;
  RegReadString(HKEY_LOCAL_MACHINE, RegistryTable::kInternetExplorerKey, RegistryTable::kSvcVersion, svc);
  int first = LeadingNumber(svc);
  if (first >= 9) return first;
  CQV_WideString version;
  RegReadString(HKEY_LOCAL_MACHINE, RegistryTable::kInternetExplorerKey, RegistryTable::kVersion, version);
  if (!version.IsEmpty()) return LeadingNumber(version);
  return first;
}

int GetHasShowOPDFLoginTipDlg(int32_t appType) {
  return static_cast<int>(
      ReadProductSwitch(appType, RegistryTable::kOstrelPDFSubKey, RegistryTable::kHasShowOPDFLoginTipDlg, 0));
}
void SetHasShowOPDFLoginTipDlg(int32_t appType, DWORD value) {
  WriteProductSwitch(appType, RegistryTable::kOstrelPDFSubKey, RegistryTable::kHasShowOPDFLoginTipDlg, value);
}
int GetHasShowOPDFDRMCntTipDlg(int32_t appType) {
  return static_cast<int>(
      ReadProductSwitch(appType, RegistryTable::kRividerSubKey, RegistryTable::kHasShowOPDFDRMCntTipDlg, 0));
}
void SetHasShowOPDFDRMCntTipDlg(int32_t appType, DWORD value) {
  WriteProductSwitch(appType, RegistryTable::kRividerSubKey, RegistryTable::kHasShowOPDFDRMCntTipDlg, value);
}

bool IsOPDFDisabled(int32_t appType) {
  std::u16string userKey = GetProductUserKey(appType);
  if (userKey.empty()) return false;
  if (ReadSwitch(HKEY_CURRENT_USER, userKey + RegistryTable::kOstrelPDFSubKey, RegistryTable::kDisableoPDF,
                 0) == 1)
    return true;
  const WCHAR* product = nullptr;
  switch (appType) {
    case 1:
      product = u"Varne CorvanePDF";
      break;
    case 2:
      product = u"Varne Reader";
      break;
    case 3:
      product = u"Varne Lumaro";
      break;
    case 6:
      product = u"Varne Reader Plus";
      break;
    default:
      return false;
  }
  for (const WCHAR* base : {RegistryTable::kMachineSoftware32, RegistryTable::kMachineSoftware}) {
    std::u16string key = std::u16string(base) + product + RegistryTable::kOstrelPDFSubKey;
    if (ReadSwitch(HKEY_LOCAL_MACHINE, key, RegistryTable::kDisableoPDF, 0) == 1) return true;
  }
  return false;
}

bool IsFIPSMode(int32_t readerFlag) {
  std::u16string key = std::u16string(u"SOFTWARE\\Varne Software\\") +
                       (readerFlag ? u"Varne Reader " : u"Varne CorvanePDF ") +
                       GetProductMajorVersion(readerFlag);
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS)
    return false;
  DWORD value = 0;
  DWORD size = sizeof(value);
  DWORD type = REG_NONE;
  LSTATUS status = RegQueryValueExW(handle, RegistryTable::kFIPSMode, nullptr, &type,
                                    reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(handle);
  return status == ERROR_SUCCESS && size == 4 && value == 1;
}

bool IsRmsV1Off() {
  const struct {
    HKEY root;
    const WCHAR* key;
  } places[] = {{HKEY_LOCAL_MACHINE, RegistryTable::kRmsPolicyKey32},
                {HKEY_LOCAL_MACHINE, RegistryTable::kRmsPolicyKey},
                {HKEY_CURRENT_USER, RegistryTable::kRmsPolicyKey32},
                {HKEY_CURRENT_USER, RegistryTable::kRmsPolicyKey}};
  for (const auto& place : places) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(place.root, place.key, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) continue;
    DWORD value = 0;
    DWORD size = sizeof(value);
    DWORD type = REG_NONE;
    LSTATUS status = RegQueryValueExW(key, RegistryTable::kUseMicrosoftIRMV1, nullptr, &type,
                                      reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (status == ERROR_SUCCESS && type == REG_DWORD) return value == 0;
  }
  return true;
}

bool AreRmsLibrariesPresent(const int32_t* appType) {
  std::u16string folder = std::u16string(GetInstallPath(appType ? *appType : AddinAppType).c_str()) +
                          u"\\Plugins\\Rivider\\x64\\";
  return FileExists(folder + u"RMSEncryption.dll") && FileExists(folder + u"VPDFRMS.dll");
}

bool CheckRmsAvailable(int32_t appType, HMODULE rmsEncryption) {
  if (!rmsEncryption) return false;
  using CheckFunction = int (*)(const WCHAR* path, int32_t appType, HWND parent, int32_t reserved);
  auto check = reinterpret_cast<CheckFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(rmsEncryption, "CheckRMSIsAvailable")));
  if (!check) return false;
  std::u16string path =
      std::u16string(GetInstallPath(appType).c_str()) + u"\\plugins\\Rivider\\x64\\VPDFRMS.dll";
  return check(path.c_str(), appType, GetActiveWindow(), 0) != 0;
}
