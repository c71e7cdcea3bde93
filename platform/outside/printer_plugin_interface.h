// The printer plug-in library VarnePrinterPlugin_x64.dll as the add-in calls it: two exports and
// a manager used through its table of six operations. The slots and their arguments bind both
// sides; what a plug-in does inside them is its own.
#pragma once

#include <cstdint>

#include "platform/win32/dialog_templates.h"
#include "platform/win32/types.h"
#include "platform/win32/window_types.h"

class CBL_DataExchange;
class CQV_WideString;

// The messages of a plug-in page (WM_INITDIALOG, WM_COMMAND, WM_NOTIFY with the sheet's
// notifications), with the context the plug-in gave; the answer is the page procedure's.
using PrinterPluginPageProc = INT_PTR (*)(void* context, HWND page, UINT message, WPARAM wParam,
                                          LPARAM lParam);

// What the add-pages operation receives: the settings sheet as the add-in offers it to the
// plug-in. The plug-in describes its pages (template, title, procedure) and the add-in makes
// them with its own dialog library, so a page lives in the same window system as the sheet
// whatever the plug-in links. Valid only during the add-pages call and while the sheet is shown.
class IPrinterPluginSheet {
 public:
  // Appends a page made from the template; FALSE when the page cannot be added.
  virtual BOOL AddPluginPage(const KtwDialogTemplate& page, const WCHAR* title,
                             PrinterPluginPageProc procedure, void* context) = 0;
  // SendDlgItemMessageW on a page made by AddPluginPage.
  virtual LRESULT SendItemMessage(HWND page, int controlId, UINT message, WPARAM wParam, LPARAM lParam) = 0;

 protected:
  ~IPrinterPluginSheet() = default;
};

class IPrinterPluginManager {
 public:
  // Runs the plug-in's step on a created PDF; bit 0 of *result set: the file was replaced by
  // the protected file of the same name with the extension ".ppdf".
  virtual void ProcessFile(const WCHAR* path, int32_t* mode, int32_t* result) = 0;  // 0
  virtual void AddPages(IPrinterPluginSheet* sheet) = 0;                            // 1
  virtual void Prepare() = 0;                                                       // 2
  virtual void FinishSheet() = 0;                                                   // 3
  virtual void Reserved4() = 0;                                                     // 4
  virtual void Initialize(HMODULE module, CBL_DataExchange* store, CQV_WideString* exchangePath,
                          int32_t flag) = 0;  // 5

 protected:
  ~IPrinterPluginManager() = default;
};

using CreatePluginMgrFn = IPrinterPluginManager* (*)(int32_t);
using DestoryPluginMgrFn = void (*)(IPrinterPluginManager*);
