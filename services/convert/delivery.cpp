/*
 * Hands a finished PDF on, either to a program that shows it or to a mail client as an attachment.
 * OpenWithReader asks ReaderProgramPath for the reader and turns to the shell's own choice when
 * there is none. SendMailWithAttachment goes through the local proxy or, without it, through
 * Simple MAPI; both ways first check that the path survives the ANSI code page, and both report
 * faults through TellMailFailed. The proxy executor is shared between mails and held until
 * ReleaseMailProxyExecutor.
 */
#include "services/convert/delivery.h"

#include <cstdarg>

#include <string>
#include <vector>

#include "platform/win32/code_page_api.h"
#include "platform/win32/headless_windows.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/simple_mapi.h"
#include "platform/win32/thread_api.h"
#include "services/convert/output_path.h"
#include "services/localization/addin_localization.h"
#include "services/logging/log_text.h"
#include "services/logging/module_log.h"
#include "services/proxy/proxy_client.h"
#include "services/util/product_identity.h"

namespace {

constexpr UINT kStringMailFailed = 387;

// Fetched by the first mail that goes through the proxy, and null again after the release, so a
// later mail fetches a new one.
IVarneProxyExecutor* g_pMailExecutor = nullptr;

void Trace(const WCHAR* format, ...) {
  // Tested before formatting, so a trace costs next to nothing while no log is open.
  if (!g_pModuleLog) return;
  va_list args;
  va_start(args, format);
  WCHAR* text = SimpleLog::FormatLogTextV(format, args);
  va_end(args);
  g_pModuleLog->Debug(text);
}

// Every mail fault shows the one text the product has for it; the trace says which fault it was.
void TellMailFailed(const WCHAR* why) {
  Trace(u"SendMailWithAttachment failed: %s", why);
  MessageBoxById(GetActiveWindow(), kStringMailFailed, MB_ICONEXCLAMATION);
}

// The text in the ANSI code page, or false when the page cannot hold it exactly: a path narrowed
// with replacement characters would name another file.
bool ToAnsiExactly(const std::u16string& text, std::string& ansi) {
  BOOL usedDefault = FALSE;
  // The length -1 makes the count include the terminating zero: "a.pdf" gives 6, and the string is
  // cut back to 5 bytes after the conversion.
  int bytes = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, &usedDefault);
  if (bytes <= 0 || usedDefault) return false;
  ansi.assign(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, ansi.data(), bytes, nullptr, &usedDefault);
  ansi.resize(static_cast<size_t>(bytes - 1));
  // The text is converted back and compared because Windows may put a similar letter in place of
  // one the page lacks without reporting a default character.
  std::vector<WCHAR> back(text.size() + 1, 0);
  int units = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, back.data(), static_cast<int>(back.size()));
  return !usedDefault && units > 0 && std::u16string(back.data()) == text;
}

int SendThroughMapi(const std::u16string& path) {
  HMODULE mapi = LoadPluginLibrary(u"MAPI32.DLL", 0, AddinAppType);
  if (!mapi) return 0;
  auto sendMail =
      reinterpret_cast<LPMAPISENDMAIL>(reinterpret_cast<void (*)()>(GetProcAddress(mapi, "MAPISendMail")));
  if (!sendMail) {
    FreeLibrary(mapi);
    return 0;
  }
  std::string ansiPath, ansiName;
  if (!ToAnsiExactly(path, ansiPath) || !ToAnsiExactly(FileNameWithExtension(path), ansiName)) {
    TellMailFailed(u"the PDF's path has characters the ANSI code page cannot hold");
    FreeLibrary(mapi);
    return 1;
  }
  MapiFileDesc file = {};
  // In Simple MAPI, -1 means the attachment has no set position in the message text.
  file.nPosition = static_cast<ULONG>(-1);
  // The descriptor holds bare pointers into these strings, so they must outlive the MAPISendMail
  // call.
  file.lpszPathName = ansiPath.data();
  file.lpszFileName = ansiName.data();
  MapiMessage message = {};
  message.nFileCount = 1;
  message.lpFiles = &file;
  ULONG result = sendMail(0, 0, &message, MAPI_LOGON_UI | MAPI_DIALOG, 0);
  // A message the user closes and a login that fails end without an error message; the attempt
  // still counts as made.
  if (result != SUCCESS_SUCCESS && result != MAPI_USER_ABORT && result != MAPI_E_LOGIN_FAILURE) {
    Trace(u"SendMailWithAttachment MAPISendMail answered %d", static_cast<int>(result));
    TellMailFailed(u"the mail client refused the message");
  }
  FreeLibrary(mapi);
  return 1;
}

}  // namespace

std::u16string ReaderProgramPath(int32_t appType) {
  std::u16string folder = GetInstallPath(appType).c_str();
  size_t separator = folder.find_last_of(u"\\/");
  // A folder without a separator is refused, since the separator used for joining is taken from
  // the folder itself: "C:/Apps/Reader" is joined with '/', "C:\Apps\Reader" with '\'.
  if (folder.empty() || separator == std::u16string::npos) return std::u16string();
  std::u16string program =
      appType == 3 ? std::u16string(u"VarneReader.exe") : GetInstallAppName(appType).c_str();
  // Without a program name the path would name the install folder itself: no reader then.
  if (program.empty()) return std::u16string();
  return folder + folder[separator] + program;
}

int OpenWithReader(const WCHAR* path) {
  Trace(u"g_pLog: %d", static_cast<int>(reinterpret_cast<uintptr_t>(g_pModuleLog)));
  Trace(u"ViewResults...........");
  if (!path) return 0;
  std::u16string reader = ReaderProgramPath(AddinAppType);
  if (!reader.empty()) {
    std::u16string parameters = u"\"";
    // The quotes keep a path with spaces together as one argument.
    parameters += path;
    parameters += u'"';
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.lpVerb = u"open";
    info.lpFile = reader.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_SHOW;
    Trace(u"ShellExecuteEx sei.lpFile : %s", reader.c_str());
    Trace(u"ShellExecuteEx sei.lpParameters : %s", parameters.c_str());
    // Once a reader path is known, a failed start is logged and the shell's own opening is not
    // tried.
    BOOL ok = ShellExecuteExW(&info);
    Trace(u"ShellExecuteEx bOK: %d, dwLastError: %d", ok ? 1 : 0, static_cast<int>(ok ? 0 : GetLastError()));
    return 0;
  }
  Trace(u"ShellExecuteW : %s", path);
  ShellExecuteW(nullptr, u"open", path, nullptr, nullptr, SW_SHOWNA);
  return 0;
}

int SendMailWithAttachment(const WCHAR* path, bool viaProxy) {
  if (!path) return 0;
  if (viaProxy) {
    if (!g_pMailExecutor) g_pMailExecutor = GetProxyExecutor(AddinAppType);
    // The connection is asked for anew with each mail, while the executor is kept.
    DRVProxySocketClient* client = g_pMailExecutor ? g_pMailExecutor->GetConnection() : nullptr;
    // A mail that cannot be handed over is a failed mail, and the user is told so.
    if (!client) {
      TellMailFailed(u"the local proxy cannot be reached");
      return 1;
    }
    // The proxy takes the path in the ANSI code page; one it cannot carry is never sent.
    std::string ansiPath;
    // The narrowed copy serves only for this test; the call below is given the wide path.
    if (!ToAnsiExactly(path, ansiPath) || ansiPath.size() > static_cast<size_t>(kProxyTextMaxBytes)) {
      TellMailFailed(u"the PDF's path does not fit the proxy's ANSI text field");
      return 1;
    }
    // Window handles carry no more than 32 significant bits, also in 64-bit processes, so the
    // narrowing loses nothing.
    uint32_t owner = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetActiveWindow()));
    int32_t reply = ProxySendFileAsEmail(client, owner, path, u"");
    if (reply != kProxyMailHandedOver) {
      Trace(u"SendMailWithAttachment the local proxy answered %d", static_cast<int>(reply));
      TellMailFailed(u"the local proxy did not hand the PDF to the mail client");
    }
    return 1;
  }
  return SendThroughMapi(path);
}

void ReleaseMailProxyExecutor() {
  if (!g_pMailExecutor) return;
  g_pMailExecutor->Release();
  g_pMailExecutor = nullptr;
}
