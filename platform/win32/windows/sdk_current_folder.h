// Changing the process's current folder, as the Windows side of the layer calls it (the rule of
// sdk.h: only sdk_current_folder.cpp includes the SDK's headers; text crosses as wchar_t).
#pragma once

namespace KtwSdk {

bool SetCurrentDirectoryW(const wchar_t* path);

}  // namespace KtwSdk
