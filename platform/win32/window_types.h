// Handle and message types shared by the window, module and hook functions of the Windows
// stand-in. Pointer-sized as on 64-bit Windows.
#pragma once

#include "platform/win32/types.h"

struct HWND__;
using HWND = HWND__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
// A module handle is the address at which the module's image starts, as on Windows.
using HMODULE = HINSTANCE;
struct HHOOK__;
using HHOOK = HHOOK__*;
struct HDC__;
using HDC = HDC__*;

using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
// An exported function of unknown type, cast to its real type before the call. Declared as
// void (*)() rather than Windows' INT_PTR (*)(): that is the one function pointer type a cast
// to any other is not warned about (-Wcast-function-type).
using FARPROC = void (*)();
