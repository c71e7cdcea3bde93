// Work to run when the module this code is linked into goes: at its dlclose, or at exit for the
// program itself. The handler is registered with __cxa_atexit and the module's own handle, the
// way the compiler registers the module's static destructors, so it runs before the module's
// code is unmapped. Plain atexit is not enough: an interposer (a sanitizer's runtime, a
// debugging allocator) may keep it in a process-wide list that runs at exit, after the module
// is gone.
#pragma once

extern "C" void* __dso_handle __attribute__((visibility("hidden")));
extern "C" int __cxa_atexit(void (*handler)(void*), void* argument, void* dso);

// True when the handler was registered.
inline bool KtwAtModuleExit(void (*handler)(void*), void* argument = nullptr) {
  return __cxa_atexit(handler, argument, &__dso_handle) == 0;
}
