#include "services/convert/delivery.h"

#include <cstdarg>

#include "platform/win32/headless_windows.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/thread_api.h"
#include "services/convert/addin_localization.h"
#include "services/logging/log_text.h"
#include "services/logging/module_log.h"
#include "services/proxy/proxy_client.h"
#include "services/util/product_identity.h"

namespace {

constexpr UINT kStringMailFailed = 387;

IVarneProxyExecutor* g_pMailExecutor = nullptr;

void Trace(const WCHAR* format, ...) {
  if (!g_pModuleLog) return;
  va_list args;
  va_start(args, format);
  WCHAR* text = SimpleLog::FormatLogTextV(format, args);
  va_end(args);
  g_pModuleLog->Debug(text);
}

void TellMailFailed() {
  MessageBoxById(GetActiveWindow(), kStringMailFailed, MB_ICONEXCLAMATION);
}

}  // namespace

std::u16string ReaderProgramPath(int32_t appType) {
  std::u16string folder = GetInstallPath(appType).c_str();
  size_t separator = folder.find_last_of(u"\\/");
  if (folder.empty() || separator == std::u16string::npos) return std::u16string();
  std::u16string program = appType == 3 ? std::u16string(u"VarneReader.exe") : GetInstallAppName(appType).c_str();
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
    std::u16string parameters = u"\"" + std::u16string(path) + u"\"";
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.lpVerb = u"open";
    info.lpFile = reader.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_SHOW;
    Trace(u"ShellExecuteEx sei.lpFile : %s", reader.c_str());
    Trace(u"ShellExecuteEx sei.lpParameters : %s", parameters.c_str());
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
    DRVProxySocketClient* client = g_pMailExecutor ? g_pMailExecutor->GetConnection() : nullptr;
    // A mail that cannot be handed over is a failed mail, and the user is told so.
    if (!client) {
      TellMailFailed();
      return 1;
    }
    uint32_t owner = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetActiveWindow()));
    if (ProxySendFileAsEmail(client, owner, path, u"") != kProxyMailHandedOver) TellMailFailed();
    return 1;
  }
  return 0;
}

void ReleaseMailProxyExecutor() {
  if (!g_pMailExecutor) return;
  g_pMailExecutor->Release();
  g_pMailExecutor = nullptr;
}
