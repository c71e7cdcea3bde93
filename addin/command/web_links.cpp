#include "addin/command/web_links.h"

#include "addin/command/addin_utilities.h"
#include "addin/command/common_interface.h"
#include "addin/command/web_requests.h"
#include "platform/win32/code_page_api.h"
#include "platform/win32/file_api.h"
#include "platform/win32/headless_windows.h"
#include "platform/win32/path_api.h"
#include "platform/win32/process_api.h"
#include "platform/win32/registry.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/trust_verify.h"
#include "platform/win32/utf16.h"
#include "platform/win32/wininet.h"
#include "services/localization/addin_localization.h"
#include "services/localization/language.h"
#include "services/util/network_identity.h"
#include "services/util/product_identity.h"
#include "services/zip/zip_reader.h"

const WCHAR kPartnerPackageUrlSetting[] = u"PartnerPackageUrl";
const WCHAR kPartnerPublisherSetting[] = u"PartnerPublisher";
const WCHAR kTranslateUrlSetting[] = u"TranslateUrl";
const WCHAR kWebsiteEndpointSetting[] = u"WebsiteUrl";

namespace {

const WCHAR kWebsiteEndpoint[] = u"https://go.varnesoftware.com/go.php?do=redirect&title=";
// The package is fetched over https so that nobody on the way can swap it.
const WCHAR kPartnerPackageUrl[] = u"https://download.varnesoftware.com/pdf2doc/update/MSoffice/PDF2Word.zip";
const WCHAR kPartnerPublisher[] = u"Varne Software Co., Ltd.";
const WCHAR kTranslateUrl[] = u"https://fanyi.varnesoftware.com/";

const WCHAR kDownloadFailed[] = u"网络异常，岚柯PDF转Word加载失败，请稍后重试.";
const WCHAR kUnpackFailed[] = u"解压异常，岚柯PDF转Word加载失败，请稍后重试.";

std::u16string ReplaceAll(std::u16string text, const std::u16string& from, const std::u16string& to) {
  for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

void ShowPartnerMessage(const WCHAR* text) {
  Localization::CLocalization* localization = GetAddinLocalization();
  UINT style = MB_ICONEXCLAMATION | MB_OK;
  if (localization) {
    localization->MessageBox(GetActiveWindow(), text, style, nullptr, false);
  } else {
    MessageBoxW(GetActiveWindow(), text, nullptr, style);
  }
}

struct PartnerPaths {
  std::u16string program, package, folder;
};

PartnerPaths GetPartnerPaths() {
  WCHAR common[MAX_PATH] = {};
  SHGetSpecialFolderPathW(nullptr, common, CSIDL_COMMON_APPDATA, FALSE);
  std::u16string base = std::u16string(common) + u"\\Varne ContentPlatform\\Partner";
  return {base + u"\\PDF2Word\\PDF2Word.exe", base + u"\\PDF2Word.zip", base + u"\\PDF2Word"};
}

// A program that is missing or whose signature does not name the configured publisher counts
// as missing: nothing unsigned, or signed by somebody else, is ever started.
bool TrustedProgramExists(const std::u16string& program) {
  if (!PathFileExistsW(program.c_str())) return false;
  std::u16string signer;
  LONG trust = KtwVerifyPublisherTrust(program.c_str(),
                                       GetWebSetting(kPartnerPublisherSetting, kPartnerPublisher), &signer);
  TraceCommand(u"OpenPdfToWord trust: 0x%08X signer: %s", static_cast<unsigned>(trust), signer.c_str());
  return trust == 0;
}

void StartProgram(const std::u16string& program) {
  ShellExecuteW(nullptr, u"open", program.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Unpacks the package and starts the program when it is there and trusted; otherwise the
// package goes and the user is told.
void UnpackAndStart(const PartnerPaths& paths) {
  SHCreateDirectoryExW(nullptr, paths.folder.c_str(), nullptr);
  if (UnzipArchiveToFolder(paths.package, paths.folder, nullptr) && TrustedProgramExists(paths.program)) {
    StartProgram(paths.program);
    return;
  }
  DeleteFileW(paths.package.c_str());
  ShowPartnerMessage(kUnpackFailed);
}

}  // namespace

void OpenUrlForLogin(HWND owner, const WCHAR* url, int showCommand, int forceHandler) {
  INT_PTR result = url ? OpenUrl(owner, url, showCommand, forceHandler != 0) : 0;
  // A process handle from the handler's start is the caller's to close; nobody waits on it.
  if (result > 32 && forceHandler) CloseHandle(reinterpret_cast<HANDLE>(result));
}

std::u16string GetWebsitePageKey(const std::u16string& controlId) {
  if (controlId == u"PurchaseNow") return u"store";
  if (controlId == u"ProductInfo") return u"rorarevavo_zer";
  if (controlId == u"VarneAbout") return u"home";
  return std::u16string();
}

std::u16string BuildWebsiteUrl(const std::u16string& endpoint, const std::u16string& pageKey,
                               const WebsiteUrlParts& parts) {
  // The product name goes as bytes of the default code page, bytes above 127 escaped.
  std::string bytes;
  if (!parts.productName.empty()) {
    int size = WideCharToMultiByte(CP_ACP, 0, parts.productName.c_str(),
                                   static_cast<int>(parts.productName.size()), nullptr, 0, nullptr, nullptr);
    bytes.resize(size > 0 ? static_cast<size_t>(size) : 0);
    if (size > 0)
      WideCharToMultiByte(CP_ACP, 0, parts.productName.c_str(), static_cast<int>(parts.productName.size()),
                          bytes.data(), size, nullptr, nullptr);
  }
  std::u16string product = KtwUtf8ToUtf16(EscapeUrlBytes(bytes));
  // Two numbers of the four: "9.1.0.5096" gives "9.1".
  std::u16string version = parts.version;
  size_t firstDot = version.find(u'.');
  size_t secondDot = firstDot == std::u16string::npos ? firstDot : version.find(u'.', firstDot + 1);
  if (secondDot != std::u16string::npos) version.resize(secondDot);
  std::u16string url = endpoint + pageKey + u"&product=" + product + u"&language=" +
                       (parts.languageCode.empty() ? std::u16string(u"en-US") : parts.languageCode) +
                       u"&version=" + version + u"&edition=" + u"Business";
  return url;
}

std::u16string GetUiLanguageCode(const std::u16string& languageFilePath) {
  const std::u16string marker = u"nuvcreatorlang_";
  size_t start = languageFilePath.find(marker);
  size_t end = languageFilePath.rfind(u".xml");
  if (start == std::u16string::npos || end == std::u16string::npos || end < start + marker.size())
    return std::u16string();
  start += marker.size();
  return languageFilePath.substr(start, end - start);
}

std::u16string WebsitePageUrl(const std::u16string& pageKey) {
  WebsiteUrlParts parts;
  if (Localization::CLocalization* localization = GetAddinLocalization())
    parts.productName = localization->GetString4();
  if (Localization::ILanguage* language = GetAddinLanguage())
    parts.languageCode = GetUiLanguageCode(language->GetLanguageFilePath());
  CQV_WideString program = GetInstallPath(AddinAppType);
  program += u"\\";
  program += GetInstallAppName(AddinAppType);
  VS_FIXEDFILEINFO fixed = {};
  if (!GetFileVersionString(program.c_str(), &fixed, parts.version, false)) parts.version.clear();
  return ReplaceAll(BuildWebsiteUrl(GetWebSetting(kWebsiteEndpointSetting, kWebsiteEndpoint), pageKey, parts),
                    u" ", u"%20");
}

void OpenWebsiteLink(const std::u16string& controlId) {
  OpenUrl(nullptr, WebsitePageUrl(GetWebsitePageKey(controlId)).c_str(), SW_SHOWNORMAL, 0);
}

void OpenPdfToWord() {
  const PartnerPaths paths = GetPartnerPaths();
  if (TrustedProgramExists(paths.program)) {
    StartProgram(paths.program);
  } else if (PathFileExistsW(paths.package.c_str())) {
    UnpackAndStart(paths);
  } else {
    std::u16string folder = paths.package.substr(0, paths.package.find_last_of(u'\\'));
    SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    std::u16string url = GetWebSetting(kPartnerPackageUrlSetting, kPartnerPackageUrl);
    // Only a verified https transfer may bring a program onto the machine.
    if (url.compare(0, 8, u"https://") != 0 ||
        URLDownloadToFileW(nullptr, url.c_str(), paths.package.c_str(), 0, nullptr) != S_OK) {
      ShowPartnerMessage(kDownloadFailed);
    } else {
      UnpackAndStart(paths);
    }
  }
  std::string action = "100039";
  PostAddonAction(action);
}

void OpenTranslate() {
  std::u16string url = GetWebSetting(kTranslateUrlSetting, kTranslateUrl);
  ShellExecuteW(nullptr, u"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  std::string action = "100040";
  PostAddonAction(action);
}
