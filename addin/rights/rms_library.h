// The rights-management library RMSEncryption.dll as the command base reaches it: loaded once
// from the install folder's plug-ins, its entry points kept in the command base.
#pragma once

#include "addin/command/common_interface.h"
#include "platform/win32/library_loader.h"

// 1 when the library is loaded with the entry points the menus need (a missing
// GetCustomTemplateCount alone is accepted), else 0 with nothing kept.
int LoadRmsHelper(ICommonInterface& base);

// "<install>\plugins\Rivider\x64\VPDFRMS.dll", the client path CheckRMSIsAvailable is given.
std::u16string RmsClientPath();

// An entry point looked up when used; null when the library is not loaded or lacks it.
template <class Entry>
Entry LookUpRmsEntry(const ICommonInterface& base, const char* name) {
  return base.m_hRmsModule
             ? reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(GetProcAddress(base.m_hRmsModule, name)))
             : nullptr;
}
