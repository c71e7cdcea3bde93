// The printer plug-in library VarnePrinterPlugin_x64.dll and its manager on the settings sheet:
// loading the library, and readying an existing manager so that it adds its pages to the sheet.
// The post-processing step of the plug-in sits with the post-processing (post_process.h).
#pragma once

#include <memory>

#include "core/runtime/wide_string.h"
#include "platform/outside/printer_plugin_interface.h"
#include "platform/win32/types.h"
#include "platform/win32/window_types.h"

class CBL_PropertySheet;
class CPrinterPluginSheet;

// The library from the install folder's "\Plugins\Rivider\x64\"; null when it is missing.
HMODULE LoadPrinterPlugin();

// What the sheet keeps while the plug-in's pages are shown: the printer profile store handed to
// the manager and the pages made for the plug-in. Release it after the manager was destroyed.
struct PrinterPluginSheetState {
  PrinterPluginSheetState();
  ~PrinterPluginSheetState();
  std::unique_ptr<CPrinterPluginSheet> sheet;
};

// Loads the printer profile into a new store, initialises the manager with the plug-in module,
// the store, the exchange path and the flag 1, lets it add its pages to the sheet and prepares
// it. Null (nothing done) without a module, a manager or a sheet. flag and reserved are the
// caller's and not used by this step.
std::unique_ptr<PrinterPluginSheetState> SetUpPluginManager(HMODULE plugin, HWND owner,
                                                            CBL_PropertySheet* sheet,
                                                            CQV_WideString exchangePath,
                                                            IPrinterPluginManager* manager, int32_t flag,
                                                            bool reserved);
