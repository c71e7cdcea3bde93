#include "addin/command/web_requests.h"

#include "addin/account/internet_handles.h"
#include "addin/command/common_interface.h"

#include <json/json.h>

#include <cstdio>
#include <ctime>
#include <memory>

#include "core/crypto/md5.h"
#include "platform/win32/registry.h"
#include "platform/win32/system_info.h"
#include "platform/win32/system_time.h"
#include "platform/win32/utf16.h"
#include "platform/win32/wininet.h"
#include "services/localization/addin_localization.h"
#include "services/localization/language.h"
#include "services/util/network_identity.h"
#include "services/util/product_identity.h"
#include "services/util/registry_access.h"

const WCHAR kWebSettingsKey[] = u"Software\\Varne Software\\Varne PDF Rivider\\Web";

namespace {

const WCHAR kStatisticsEndpoint[] = u"https://stats.varnesoftware.com/index.php/addin/a/e.php?";
const WCHAR kAddonEndpoint[] = u"http://addon.varnesoftware.com/addon/addonActionid?version=";
// Shared with the statistics service; a deployment may set its own in the settings.
const WCHAR kStatisticsKey[] = u"Vr7kQ2mZp9xL";
constexpr int32_t kSimplifiedChinese = 49007;

std::string Hex(const uint8_t* bytes, size_t size) {
  std::string text;
  char pair[3];
  for (size_t i = 0; i < size; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    text += pair;
  }
  return text;
}

std::string Md5Hex(const std::string& data) {
  uint8_t digest[16];
  MD5_Digest(data.data(), static_cast<uint32_t>(data.size()), digest);
  return Hex(digest, 16);
}

std::string Narrow(const std::u16string& text) {
  return KtwUtf16ToUtf8(text);
}

// Set on the session and again on the request: Windows hands a session's timeouts on to its
// requests, Wine's WinINet keeps the receive timeout of the request handle alone, and a request
// without one waits for a silent server without end.
void Bound(HINTERNET handle) {
  DWORD timeout = kWebRequestTimeoutMs;
  InternetSetOptionW(handle, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout);
  InternetSetOptionW(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout);
}

std::string ReadMachineUuid(const WCHAR* keyPath) {
  CQV_WideString value;
  if (!RegReadString(HKEY_LOCAL_MACHINE, keyPath, u"UUID", value)) return std::string();
  return Narrow(std::u16string(value.c_str(), value.GetLength()));
}

}  // namespace

std::u16string GetWebSetting(const WCHAR* name, const WCHAR* fallback) {
  CQV_WideString value;
  if (RegReadString(HKEY_CURRENT_USER, kWebSettingsKey, name, value) && !value.IsEmpty())
    return std::u16string(value.c_str(), value.GetLength());
  return fallback;
}

std::string HmacMd5Hex(const std::string& data, const std::string& key) {
  uint8_t block[64] = {};
  if (key.size() > 64) {
    MD5_Digest(key.data(), static_cast<uint32_t>(key.size()), block);
  } else {
    for (size_t i = 0; i < key.size(); ++i) block[i] = static_cast<uint8_t>(key[i]);
  }
  uint8_t inner[64], outer[64];
  for (int i = 0; i < 64; ++i) {
    inner[i] = block[i] ^ 0x36;
    outer[i] = block[i] ^ 0x5C;
  }
  MD5Context context;
  uint8_t digest[16];
  MD5_Start(&context);
  MD5_Update(&context, inner, 64);
  MD5_Update(&context, data.data(), static_cast<uint32_t>(data.size()));
  MD5_Finish(&context, digest);
  MD5_Start(&context);
  MD5_Update(&context, outer, 64);
  MD5_Update(&context, digest, 16);
  MD5_Finish(&context, digest);
  return Hex(digest, 16);
}

std::string BuildStatisticsQuery(const StatisticsQueryInput& input, const std::string& key) {
  std::string identity;
  for (char c : input.identity)
    if (c != '-') identity += c;
  std::string query = "id=" + Md5Hex(identity);
  query += "&product=excel&version=";
  switch (input.officeMajor) {
    case 12:
      query += "2007";
      break;
    case 14:
      query += "2010";
      break;
    case 15:
      query += "2013";
      break;
    case 16:
      query += "2016";
      break;
    default:
      break;
  }
  query += "&os=" + input.osName;
  query += std::string("&platform=") + (input.x64 ? "x64" : "Win32");
  std::string button = input.controlId == "VarneCreateButton"  ? "create-pdf"
                       : input.controlId == "VarneEmailButton" ? "create-and-email"
                                                               : input.controlId;
  query += "&button=" + button;
  char time[16];
  std::snprintf(time, sizeof time, "%x", input.time);
  query += std::string("&t=") + time;
  return query + "&token=" + HmacMd5Hex(query, key);
}

std::string GetOsName() {
  OSVERSIONINFOEXW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  if (!GetVersionExW(&info) || info.dwPlatformId != VER_PLATFORM_WIN32_NT) return std::string();
  bool workstation = info.wProductType == VER_NT_WORKSTATION;
  DWORD major = info.dwMajorVersion, minor = info.dwMinorVersion;
  if (major < 5) return "WindowNT";
  if (major == 5 && minor == 0) return "Windows 2000";
  if (major == 5 && minor == 1) return "Windows XP";
  if (major == 5 && minor == 2)
    return GetSystemMetrics(SM_SERVERR2) ? "Windows Server 2003 R2" : "Windows Server 2003";
  if (major == 6 && minor == 0) return workstation ? "Windows Vista" : "Windows Server 2008";
  if (major == 6 && minor == 1) return workstation ? "Windows 7" : "Windows Server 2008 R2";
  if (major == 6 && minor == 2) return workstation ? "Windows 8" : "Windows Server 2012";
  if (major == 6 && minor == 3) return workstation ? "Windows 8.1" : "";
  if (major == 10) return "Windows 10";
  return std::string();
}

std::string GetMachineUuid() {
  std::string uuid = ReadMachineUuid(u"SOFTWARE\\Wow6432Node\\Varne Software");
  if (uuid.empty()) uuid = ReadMachineUuid(u"SOFTWARE\\Varne Software");
  return MakeUuidUrlSafe(uuid);
}

std::string BuildAddonActionBody(const std::string& actionId, const std::string& localTime,
                                 const std::string& macs, const std::string& uuid,
                                 const std::string& version) {
  std::string record =
      actionId + "$1$" + localTime + "$" + macs + "$" + uuid + "$$$" + version + "$$1.0.10.822$excel";
  // Built as JSON, so a field holding a quote or a backslash cannot change the record's shape.
  Json::Value body(Json::arrayValue);
  body.append(record);
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  return Json::writeString(writer, body);
}

void SendUsageStatistics(std::u16string& controlId) {
  std::u16string button;
  button.swap(controlId);
  CQV_WideString packageLanguage;
  RegReadString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Varne Software\\Varne Reader", u"packagelang",
                packageLanguage);
  Localization::ILanguage* language = GetAddinLanguage();
  bool chinese = language && language->GetLanguageId() == kSimplifiedChinese;
  if (!(packageLanguage == u"zh-CN") && !chinese) return;

  StatisticsQueryInput input;
  input.identity = GetMacAddressList();
  if (input.identity.empty()) input.identity = ReadMachineUuid(u"SOFTWARE\\Varne Software");
  if (input.identity.empty()) input.identity = "UnknownMAC";
  input.officeMajor = g_nVbaVersion;
  input.osName = GetOsName();
  SYSTEM_INFO system = {};
  GetSystemInfo(&system);
  input.x64 = system.wProcessorArchitecture == 9 || system.wProcessorArchitecture == 6;
  input.controlId = Narrow(button);
  input.time = static_cast<uint32_t>(std::time(nullptr));
  std::string key = Narrow(GetWebSetting(u"StatisticsKey", kStatisticsKey));
  std::u16string url =
      GetWebSetting(u"StatisticsUrl", kStatisticsEndpoint) + KtwUtf8ToUtf16(BuildStatisticsQuery(input, key));

  std::u16string host, path;
  WORD port = 0;
  bool secure = false;
  if (!CrackUrl(url, host, port, path, secure)) return;
  InternetHandles h;
  h.root = InternetOpenW(u"", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!h.root) return;
  Bound(h.root);
  h.connection = InternetConnectW(h.root, host.c_str(), port, u"", u"", INTERNET_SERVICE_HTTP, 0, 0);
  if (!h.connection) return;
  // The statistics always travel over https, whatever scheme a setting names.
  h.request = HttpOpenRequestW(h.connection, u"GET", path.c_str(), u"HTTP/1.0", nullptr, nullptr,
                               INTERNET_FLAG_SECURE | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI, 1);
  if (!h.request) return;
  Bound(h.request);
  if (!HttpSendRequestW(h.request, nullptr, 0, nullptr, 0)) return;
  char chunk[1024];
  DWORD got = 0;
  while (InternetReadFile(h.request, chunk, sizeof chunk, &got) && got) {
  }
}

void PostAddonAction(std::string& actionId) {
  std::string action;
  action.swap(actionId);
  try {
    CQV_WideString program = GetInstallPath(AddinAppType);
    program += u"\\";
    CQV_WideString programName = GetInstallAppName(AddinAppType);
    program += programName;
    VS_FIXEDFILEINFO fixed = {};
    std::u16string version;
    if (!GetFileVersionString(program.c_str(), &fixed, version, false)) version.clear();
    std::u16string url = GetWebSetting(u"AddonActionUrl", kAddonEndpoint) + version;
    std::u16string host, path;
    WORD port = 0;
    bool secure = false;
    if (!CrackUrl(url, host, port, path, secure)) return;
    InternetHandles h;
    h.root = InternetOpenW(programName.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!h.root) return;
    Bound(h.root);
    h.connection = InternetConnectW(h.root, host.c_str(), port, u"", u"", INTERNET_SERVICE_HTTP, 0, 0);
    if (!h.connection) return;
    h.request =
        HttpOpenRequestW(h.connection, u"POST", path.c_str(), u"HTTP/1.0", nullptr, nullptr,
                         INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_AUTO_REDIRECT |
                             INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS | (secure ? INTERNET_FLAG_SECURE : 0),
                         0);
    if (!h.request) return;
    Bound(h.request);
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond);
    std::string body =
        BuildAddonActionBody(action, stamp, GetMacAddressList(), GetMachineUuid(), Narrow(version));
    HttpSendRequestW(h.request, u"Content-Type: application/json", static_cast<DWORD>(-1), body.data(),
                     static_cast<DWORD>(body.size()));
  } catch (...) {
    // A report that cannot be prepared is dropped without a word.
  }
}
