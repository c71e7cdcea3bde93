// Calls DllMain the way the Windows loader would: attach when the module is loaded, detach when
// it is unloaded or the process ends.
//
// This file comes last among the module's sources, so its initialiser runs after the module's
// own static objects (the COM module, its object map and resources) have been constructed.
// Detach is registered at the end of attach with __cxa_atexit and this module's handle, the way
// the compiler registers the module's own static destructors: such handlers run at dlclose as
// well as at exit, in reverse order, so detach runs before the destruction of every static that
// attach created (the localization service, the handle table ...). Plain atexit is not enough: an
// interposer (a sanitizer's runtime, a debugging allocator) may keep it in a process-wide list
// that runs at exit, after the module is gone. The destructor below is only a backstop in case
// that registration failed.

#include "addin/host/module_entry.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/registry.h"

extern "C" void* __dso_handle __attribute__((visibility("hidden")));
extern "C" int __cxa_atexit(void (*handler)(void*), void* argument, void* dso);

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
  __cxa_atexit(&Detach, nullptr, &__dso_handle);
}

__attribute__((destructor)) void ModuleUnloaded() {
  Detach();
}

}  // namespace
