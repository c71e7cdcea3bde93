// Small services shared by the add-in's commands: sorting named entries for menus, the module's
// handle and its PNG resources as memory blocks, file version texts, opening web addresses and
// the platform's name. Failures are answered as 0, null or an empty text; nothing is raised.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/gdi.h"
#include "platform/win32/module_resources.h"
#include "platform/win32/types.h"
#include "platform/win32/window_types.h"

using NamedEntry = std::pair<std::u16string, int32_t>;

// Quicksort in place by the lower-cased names, from first to last (both inclusive); a range
// outside the sequence is left alone. Names equal but for case keep no defined order.
void SortNamedEntries(std::vector<NamedEntry>& entries, int32_t first, int32_t last);

// A fixed global block (GlobalFree it) with a copy of the "PNG" resource of the id, or null.
HGLOBAL LoadResourceToGlobal(UINT resourceId, HMODULE module);

// The module these utilities are linked into: the add-in module itself.
HMODULE AddinModule();

// "major.minor.build.revision" of the file's version record; empty when it has none.
std::u16string FileVersionText(const std::u16string& path);

// Opens a web address: only "http://" and "https://" addresses are opened (others answer 0).
// Through the shell unless forceHandler; otherwise, or when the shell failed, through the HTML
// handler's open command, the address passed as one quoted argument. Any access-token parameter
// is removed first. A value above 32 (the shell's answer) or the started process's handle on
// success, 0 on failure.
INT_PTR OpenUrl(HWND owner, const std::u16string& address, int showCommand, bool forceHandler);
// The address without its "access-token=" query parameters.
std::u16string RemoveAccessToken(const std::u16string& url);

// "x64" or "Win32" after the native processor architecture.
std::u16string PlatformName();
