// The module's own string table: the English texts, which serve when no language file is loaded.
#pragma once

#include "platform/win32/window_types.h"

void RegisterModuleStrings(HINSTANCE module);
