// The open dialog, the quit message, the wait that also wakes for messages, the foreground window
// and the system colours over the real API, in the manner of sdk_windowing.h: only sdk_desktop.cpp
// includes the SDK's headers and everything crosses as plain C++ types.
#pragma once

#include <cstdint>

namespace KtwSdk {

// The record is the SDK's OPENFILENAMEW (kOpenFileNameWSize of sdk_windowing.h).
int GetOpenFileNameW(void* dialog);
void PostQuitMessage(int exitCode);
uint32_t MsgWaitForMultipleObjects(uint32_t count, void* const* handles, int waitAll, uint32_t milliseconds,
                                   uint32_t wakeMask);
int SetForegroundWindow(void* window);
// The colours are the SDK's COLORREF values.
int SetSysColors(int count, const int* indexes, const uint32_t* colors);

}  // namespace KtwSdk
