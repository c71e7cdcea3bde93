// The printer plug-in library VarnePrinterPlugin_x64.dll as the add-in calls it: two exports and
// a manager used through its table of six operations. The slots and their arguments bind both
// sides; what a plug-in does inside them is its own.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"
#include "platform/win32/window_types.h"

class CBL_DataExchange;
class CQV_WideString;

class IPrinterPluginManager {
 public:
  // Runs the plug-in's step on a created PDF; bit 0 of *result set: the file was replaced by
  // the protected file of the same name with the extension ".ppdf".
  virtual void ProcessFile(const WCHAR* path, int32_t* mode, int32_t* result) = 0;  // 0
  virtual void AddPages(void* propertySheet) = 0;                                 // 1
  virtual void Prepare() = 0;                                                     // 2
  virtual void FinishSheet() = 0;                                                 // 3
  virtual void Reserved4() = 0;                                                   // 4
  virtual void Initialize(HMODULE module, CBL_DataExchange* store, CQV_WideString* exchangePath,
                          int32_t flag) = 0;  // 5

 protected:
  ~IPrinterPluginManager() = default;
};

using CreatePluginMgrFn = IPrinterPluginManager* (*)(int32_t);
using DestoryPluginMgrFn = void (*)(IPrinterPluginManager*);
