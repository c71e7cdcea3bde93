// Calls DllMain the way the Windows loader would: attach when the module is loaded, detach when
// it is unloaded or the process ends.
//
// This file comes last among the module's sources, so its initialiser runs after the module's
// own static objects (the COM module, its object map and resources) have been constructed.
// Detach is registered at the end of attach as work for the module's end, beside the module's
// own static destructors: such handlers run at dlclose as well as at exit, in reverse order, so
// detach runs before the destruction of every static that attach created (the localization
// service, the handle table ...). The destructor below is only a backstop in case that
// registration failed.

#include "addin/host/module_entry.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/module_exit.h"
#include "platform/win32/registry.h"

namespace {

bool g_bAttached = false;

HINSTANCE ThisModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&g_bAttached), &module);
  return module;
}

void Detach(void* = nullptr) {
  if (!g_bAttached) return;
  g_bAttached = false;
  DllMain(ThisModule(), DLL_PROCESS_DETACH, nullptr);
}

__attribute__((constructor)) void ModuleLoaded() {
  // What attach writes to the registry (the log switch, the browser mode ...) is one set.
  KtwRegistryBeginChangeSet();
  DllMain(ThisModule(), DLL_PROCESS_ATTACH, nullptr);
  KtwRegistryEndChangeSet();
  g_bAttached = true;
  KtwAtModuleExit(&Detach);
}

__attribute__((destructor)) void ModuleUnloaded() {
  Detach();
}

}  // namespace
