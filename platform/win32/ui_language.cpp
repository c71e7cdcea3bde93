/*
 * Turns an environment setting into a language identifier, with one parser behind both the user's
 * and the system's query.
 */
#include "platform/win32/ui_language.h"

#include <cerrno>
#include <cstdlib>

namespace {

constexpr LANGID kEnglishUnitedStates = 0x0409;

LANGID FromEnvironment(const char* variable) {
  const char* text = std::getenv(variable);
  if (!text || !*text) return kEnglishUnitedStates;
  char* end = nullptr;
  errno = 0;
  const unsigned long value = std::strtoul(text, &end, 0);
  // The whole text must be a number from 1 to 0xFFFF; "1031x" and 0x10000 both fall back.
  if (errno || !end || *end || value == 0 || value > 0xFFFF) return kEnglishUnitedStates;
  return static_cast<LANGID>(value);
}

}  // namespace

LANGID GetUserDefaultUILanguage() {
  return FromEnvironment("KTW_USER_UI_LANGUAGE");
}

LANGID GetSystemDefaultUILanguage() {
  return FromEnvironment("KTW_SYSTEM_UI_LANGUAGE");
}
