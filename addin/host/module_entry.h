// The module entry of the add-in: what happens when the host process loads and unloads the
// module, and the four COM entry points it exports.
#pragma once

#include "platform/com/com_types.h"
#include "platform/com/guid.h"
#include "platform/win32/types.h"
#include "platform/win32/window_types.h"

// The handle passed to DllMain; used for the module's string table.
HINSTANCE GetAddinModuleInstance();

#ifdef _WIN32
// The C runtime's DLL start calls it by its C name.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
#else
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);
#endif

STDAPI DllCanUnloadNow();
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
STDAPI DllRegisterServer();
STDAPI DllUnregisterServer();
