// Process lists, process owners and program files over the real API (kernel32, advapi32), as the
// layer's Windows side calls them (see sdk.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace KtwSdk {

constexpr std::size_t kProcessEntry32WSize = 568;

// The records are the SDK's PROCESSENTRY32W, dwSize set by the caller.
void* CreateToolhelp32Snapshot(uint32_t flags, uint32_t processId);
int Process32FirstW(void* snapshot, void* entry);
int Process32NextW(void* snapshot, void* entry);
// True when the process's token has the calling process's user; false for another user's, an
// ended or an inaccessible process.
bool IsProcessOfCallingUser(uint32_t processId);
// The full path of the program the process runs, into path (size units, the zero counted).
bool ProcessImagePath(uint32_t processId, wchar_t* path, uint32_t size);
// True when both names reach one existing file (the same volume and file index), however spelt.
bool IsSameFile(const wchar_t* first, const wchar_t* second);

}  // namespace KtwSdk
