#include "addin/host/module_entry.h"

#include <new>
#include <string>

#include "addin/host/addin_identities.h"
#include "addin/host/module_images.h"
#include "addin/host/module_strings.h"
#include "platform/com/atl_module.h"
#include "platform/win32/format.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/thread_api.h"
#include "services/localization/addin_localization.h"
#include "services/logging/file_appender.h"
#include "services/logging/module_log.h"
#include "services/util/feature_switches.h"
#include "services/util/product_identity.h"
#ifndef _WIN32
#include "services/convert/post_process.h"
#endif

namespace {

class CExcelAddinModule : public ATL::CAtlDllModuleT<CExcelAddinModule> {
 public:
  DECLARE_LIBID(LIBID_ExcelAddin_ZKLib)
};

CExcelAddinModule _AtlModule;

HINSTANCE g_hInstance = nullptr;

// The module's logger itself, for starting its worker once attach is over.
SimpleLog::CSimpleLog* g_pModuleLogger = nullptr;

void StartModuleLog() {
  std::u16string folder = SimpleLog::GetLogFolder(true);
  if (folder.empty()) return;
  WCHAR fileName[1024];
  FormatCounted(fileName, 1024, u"%s\\ExcelAddin%d.log", folder.c_str(),
                static_cast<int>(GetCurrentThreadId()));
  SimpleLog::CSimpleLog* log = SimpleLog::CreateSimpleLog(u"ExcelAddin");
  if (!log) return;
  SimpleLog::LogLevel debug = SimpleLog::kLogDebug;
  log->SetLevel(debug);
  log->AddAppender(new (std::nothrow) SimpleLog::CFileAppender(fileName));
#ifdef _WIN32
  // Under the loader lock a new thread cannot run, and a module unloaded at once would leave it
  // to start in code that is gone: the worker starts with the first call into the module.
  log->InitWithoutWorker();
#else
  log->Init();
#endif
  log->Debug(u"DllMain");
  g_pModuleLogger = log;
  g_pModuleLog = log;
}

// Called by each entry a host calls after the load, outside the loader lock.
void StartModuleLogWorker() {
  if (g_pModuleLogger) g_pModuleLogger->StartWorker();
}

void StopModuleLog() {
  if (!g_pModuleLog) return;
  SimpleLog::ISimpleLog* log = g_pModuleLog;
  log->Debug(u"DllMain");
  log->Uninit();
  g_pModuleLog = nullptr;
  g_pModuleLogger = nullptr;
  bool deleteAppenders = true;  // the file appender belongs to the module
  log->Release(deleteAppenders);
}

}  // namespace

HINSTANCE GetAddinModuleInstance() {
  return g_hInstance;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  g_hInstance = instance;
  if (reason == DLL_PROCESS_DETACH) {
    StopModuleLog();
    _AtlModule.DllMain(reason, reserved);
#ifndef _WIN32
    // The Windows module holds no post-processing yet, so no engine modules to release.
    ReleasePdfEngine();
#endif
    return TRUE;
  }
  if (reason != DLL_PROCESS_ATTACH) return TRUE;

  if (IsLogEnabled()) StartModuleLog();
  _AtlModule.DllMain(reason, reserved);
  DisableThreadLibraryCalls(instance);
#ifndef _WIN32
  // Windows finds the string table and the images among the resources windres compiled into the
  // module; here they are registered with the stand-in's resource table.
  RegisterModuleStrings(instance);
  RegisterModuleImages(instance);
#endif
  InitAddinLocalization(AddinAppType, instance);
  SetBrowserEmulation();
  return TRUE;
}

STDAPI DllCanUnloadNow() {
  return _AtlModule.DllCanUnloadNow();
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  StartModuleLogWorker();
  return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}

STDAPI DllRegisterServer() {
  StartModuleLogWorker();
  return _AtlModule.DllRegisterServer();
}

STDAPI DllUnregisterServer() {
  StartModuleLogWorker();
  return _AtlModule.DllUnregisterServer();
}
