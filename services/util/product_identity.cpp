#include "services/util/product_identity.h"

#include <vector>

#include "platform/win32/format.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/printers.h"
#include "platform/win32/registry.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/special_folders.h"
#include "services/util/registry_access.h"

namespace {

const ProductType kProductTypes[] = {
    {1, u"Varne CorvanePDF", u"Software\\Varne Software\\Varne CorvanePDF 9.0", nullptr},
    {2, u"Varne Reader", u"Software\\Varne Software\\Varne Reader 9.0", u"Varne Reader_is1"},
    {3, u"Varne Lumaro", u"Software\\Varne Software\\Varne Lumaro 1.0", nullptr},
    {6, u"Varne Reader Plus", u"Software\\Varne Software\\Varne Reader Plus 8.50", u"Varne Reader Plus_is1"},
};
const ProductType kOtherProduct = {0, u"Varne Reader", u"", u"Varne Reader_is1"};

const char16_t kMachineBase[] = u"SOFTWARE\\Wow6432Node\\Varne Software\\";
const char16_t kUninstallBase[] = u"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::u16string VersionText(DWORD ms, DWORD ls) {
  WCHAR text[64];
  FormatCounted(text, 64, u"%d.%d.%d.%d", int(ms >> 16), int(ms & 0xFFFF), int(ls >> 16), int(ls & 0xFFFF));
  return text;
}

bool ReadFixedVersion(const WCHAR* path, VS_FIXEDFILEINFO& info) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(path, &handle);
  if (!size) return false;
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(path, handle, size, block.data())) return false;
  void* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), u"\\", &fixed, &length) || !fixed || length < sizeof(VS_FIXEDFILEINFO))
    return false;
  info = *static_cast<const VS_FIXEDFILEINFO*>(fixed);
  return true;
}

// A value of the given key read only when it is text or a number, as GetInstallPath does.
std::u16string ReadTextValue(HKEY root, const std::u16string& subKey, const WCHAR* name, DWORD maxBytes,
                             bool create) {
  HKEY key = nullptr;
  LSTATUS status =
      create ? RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, 0, KEY_QUERY_VALUE, nullptr, &key, nullptr)
             : RegOpenKeyExW(root, subKey.c_str(), 0, KEY_QUERY_VALUE, &key);
  if (status != ERROR_SUCCESS) return std::u16string();
  std::u16string result;
  DWORD type = REG_NONE;
  DWORD size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_DWORD)) {
    std::vector<WCHAR> buffer(maxBytes / sizeof(WCHAR) + 1, 0);
    DWORD bytes = maxBytes;
    LSTATUS read =
        RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes);
    if (read == ERROR_SUCCESS) result = buffer.data();
  }
  RegCloseKey(key);
  return result;
}

}  // namespace

const ProductType& GetProductType(int32_t appType) {
  for (const ProductType& row : kProductTypes)
    if (row.appType == appType) return row;
  return kOtherProduct;
}

std::u16string GetProductMachineKey(int32_t appType) {
  return std::u16string(kMachineBase) + GetProductType(appType).machineKey;
}

CQV_WideString GetInstallPath(int32_t appType) {
  const ProductType& row = GetProductType(appType);
  std::u16string path = ReadTextValue(HKEY_LOCAL_MACHINE, GetProductMachineKey(appType), u"InstallPath",
                                      260 * sizeof(WCHAR), true);
  if (path.empty() && row.uninstallKey) {
    WCHAR buffer[261] = {};
    std::u16string key = std::u16string(kUninstallBase) + row.uninstallKey;
    RegReadValue(HKEY_LOCAL_MACHINE, key.c_str(), u"InstallLocation", buffer, 260 * sizeof(WCHAR), u"");
    path = buffer;
  }
  CQV_WideString result(path.c_str());
  int32_t length = result.GetLength();
  if (length > 0 && (result[length - 1] == u'\\' || result[length - 1] == u'/')) result.Delete(length - 1, 1);
  return result;
}

CQV_WideString GetInstallAppName(int32_t appType) {
  std::u16string name = ReadTextValue(HKEY_LOCAL_MACHINE, GetProductMachineKey(appType), u"InstallAppName",
                                      260 * sizeof(WCHAR), true);
  return CQV_WideString(name.c_str());
}

std::u16string GetProductUserKey(int32_t appType) {
  return GetProductType(appType).userKey;
}

std::u16string GetProductMajorVersion(int32_t readerFlag) {
  std::u16string key = readerFlag ? u"SOFTWARE\\WOW6432Node\\Varne Software\\Varne Reader"
                                  : u"SOFTWARE\\WOW6432Node\\Varne Software\\Varne CorvanePDF";
  std::u16string path = ReadTextValue(HKEY_LOCAL_MACHINE, key, u"InstallPath", 2048, false);
  std::u16string program = ReadTextValue(HKEY_LOCAL_MACHINE, key, u"InstallAppName", 128, false);
  if (program.empty()) program = readerFlag ? u"VarneReader.exe" : u"VarneCorvanePDF.exe";
  std::u16string file = path + u"\\" + program;
  VS_FIXEDFILEINFO info{};
  if (!ReadFixedVersion(file.c_str(), info)) return std::u16string();
  WCHAR text[32];
  FormatCounted(text, 32, u"%d.0", int(info.dwFileVersionMS >> 16));
  return text;
}

int GetFileVersionString(const WCHAR* modulePath, VS_FIXEDFILEINFO* fixedInfo, std::u16string& versionText,
                         bool productVersion) {
  VS_FIXEDFILEINFO info{};
  if (!modulePath || !ReadFixedVersion(modulePath, info)) return 0;
  if (fixedInfo) *fixedInfo = info;
  versionText = productVersion ? VersionText(info.dwProductVersionMS, info.dwProductVersionLS)
                               : VersionText(info.dwFileVersionMS, info.dwFileVersionLS);
  return 1;
}

std::u16string GetPrinterPluginName() {
  return u"VarnePrinterPlugin_x64.dll";
}

int GetPrinterDriverVersion(int32_t appType, std::u16string& versionText) {
  const WCHAR* driverFile = nullptr;
  switch (appType) {
    case 1:
      driverFile = u"nuvvpr_drv.dll";
      break;
    case 2:
      driverFile = u"vrdvpr_drv.dll";
      break;
    case 3:
      driverFile = u"vdrmovpr_drv.dll";
      break;
    case 5:
      driverFile = u"venvpr_drv.dll";
      break;
    default:
      return 0;
  }
  alignas(WCHAR) BYTE directory[MAX_PATH * sizeof(WCHAR)] = {};
  DWORD needed = 0;
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, directory, sizeof directory, &needed)) return 0;
  std::u16string path = reinterpret_cast<const WCHAR*>(directory);
  path += u"\\3\\";
  path += driverFile;
  VS_FIXEDFILEINFO fixed;
  return GetFileVersionString(path.c_str(), &fixed, versionText, true);
}

HMODULE LoadPluginLibrary(const WCHAR* moduleName, int32_t location, int32_t appType) {
  if (!moduleName) return nullptr;
  std::u16string name = moduleName;
  std::u16string path;
  switch (location) {
    case 0: {
      WCHAR system[MAX_PATH + 1] = {};
      if (!GetSystemDirectoryW(system, MAX_PATH)) return nullptr;
      path = std::u16string(system) + u"\\" + name;
      break;
    }
    case 1:
      path = std::u16string(GetInstallPath(appType).c_str()) + u"\\Plugins\\" + name;
      break;
    case 2:
      path = std::u16string(GetInstallPath(appType).c_str()) + u"\\Plugins\\Rivider" + u"\\x64\\" + name;
      break;
    case 3: {
      size_t slash = name.find_last_of(u"\\/");
      bool hasDrive = name.size() >= 2 && name[1] == u':';
      if (slash == std::u16string::npos && !hasDrive) return nullptr;
      path = name;
      break;
    }
    default:
      return nullptr;
  }
  return LoadLibraryW(path.c_str());
}

void LaunchUpdater() {
  std::u16string folder = GetInstallPath(1).c_str();
  std::u16string program = folder + u"\\" + GetInstallAppName(1).c_str();
  VS_FIXEDFILEINFO info{};
  std::u16string version;
  if (ReadFixedVersion(program.c_str(), info))
    version = VersionText(info.dwFileVersionMS, info.dwFileVersionLS);
  std::u16string parameters = u"-updater -type \"PDF/A\" -readerpath \"" + program +
                              u"\" -regpath \"HKEY_CURRENT_USER\\" + GetProductUserKey(1) +
                              u"\" -version \"" + version + u"\"";
  std::u16string updater = folder + u"\\VarneUpdater.exe";
  SHELLEXECUTEINFOW info2{};
  info2.cbSize = sizeof(info2);
  info2.fMask = SEE_MASK_NOCLOSEPROCESS;
  info2.lpFile = updater.c_str();
  info2.lpParameters = parameters.c_str();
  info2.nShow = SW_SHOWNORMAL;
  if (ShellExecuteExW(&info2) && info2.hProcess) CloseHandle(info2.hProcess);
}

std::u16string GetFileNameFromPath(std::u16string path) {
  size_t slash = path.find_last_of(u"\\/");
  std::u16string leaf = slash == std::u16string::npos ? path : path.substr(slash + 1);
  if (leaf.size() >= 2 && leaf[1] == u':' && slash == std::u16string::npos) leaf = leaf.substr(2);
  size_t dot = leaf.rfind(u'.');
  std::u16string name = dot == std::u16string::npos ? leaf : leaf.substr(0, dot);
  std::u16string extension = dot == std::u16string::npos ? std::u16string() : leaf.substr(dot);
  if (name.size() > 255) name.resize(255);
  if (extension.size() > 255) extension.resize(255);
  return name + extension;
}
