// The Windows UI languages of the stand-in. Linux has no such setting, so they come from the
// environment: KTW_USER_UI_LANGUAGE (the user's) and KTW_SYSTEM_UI_LANGUAGE (the system's), each a
// Windows language identifier in decimal or as 0x-prefixed hexadecimal (e.g. 0x0407 for German).
// Unset or unreadable values give English (United States), 0x0409.
#pragma once

#include "platform/win32/types.h"

using LANGID = WORD;

constexpr LANGID MAKELANGID(WORD primary, WORD sub) {
  return static_cast<LANGID>((sub << 10) | primary);
}
constexpr WORD PRIMARYLANGID(LANGID language) {
  return static_cast<WORD>(language & 0x3FF);
}
constexpr WORD SUBLANGID(LANGID language) {
  return static_cast<WORD>(language >> 10);
}

LANGID GetUserDefaultUILanguage();
LANGID GetSystemDefaultUILanguage();
