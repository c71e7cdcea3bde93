// The ribbon's PNG images, registered as the module's "PNG" resources by their ids.
#pragma once

#include "platform/win32/window_types.h"

void RegisterModuleImages(HINSTANCE module);
