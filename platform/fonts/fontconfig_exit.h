// fontconfig keeps its configuration until FcFini; freeing it at exit keeps leak checkers quiet.
// The call is registered with __cxa_atexit and the handle of the module this code is linked into,
// so it also runs when that module is unloaded, before its code goes: plain atexit may be kept in
// a process-wide list (a sanitizer's runtime does so) that runs after the module is gone.
#pragma once

#include <fontconfig/fontconfig.h>

extern "C" void* __dso_handle __attribute__((visibility("hidden")));
extern "C" int __cxa_atexit(void (*handler)(void*), void* argument, void* dso);

inline void KtwFinishFontConfigAtExit() {
  static const bool registered = __cxa_atexit([](void*) { FcFini(); }, nullptr, &__dso_handle) == 0;
  (void)registered;
}
