// The runtime's 32-bit string hash (h = h * 31 + byte, bytes taken as signed as on the
// original platform, where plain char is signed).
#pragma once

#include <cstdint>

// A negative length measures the text up to its first 0 byte; lowerCase folds A-Z to a-z.
uint32_t HashString(const char* bytes, int32_t length, bool lowerCase);
