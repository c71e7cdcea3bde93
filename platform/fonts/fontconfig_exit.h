// fontconfig keeps its configuration until FcFini; freeing it when the module goes keeps leak
// checkers quiet.
#pragma once

#include <fontconfig/fontconfig.h>

#include "platform/win32/module_exit.h"

inline void KtwFinishFontConfigAtExit() {
  static const bool registered = KtwAtModuleExit([](void*) { FcFini(); });
  (void)registered;
}
