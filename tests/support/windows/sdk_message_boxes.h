// The SDK side of the test programs' message-box journal (message_boxes.cpp): what needs
// <windows.h>, over plain C++ types.
#pragma once

#include <cstdint>

namespace KtwTestSdk {

// The owner and style MessageBoxW was called with, from the parameter its dialog got with
// WM_INITDIALOG: the box's MSGBOXPARAMSW, which both Windows and Wine hand to the box's dialog
// procedure. False when param is not such a record (then the dialog is not a message box).
bool ReadMessageBoxCall(std::intptr_t param, void** owner, std::uint32_t* style);

}  // namespace KtwTestSdk
