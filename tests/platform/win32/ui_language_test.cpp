#include "platform/win32/ui_language.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

TEST(UiLanguage, ComesFromTheEnvironmentWithEnglishAsFallback) {
  const struct {
    const char* text;
    LANGID expected;
  } cases[] = {{"0x0C0A", 0x0C0A}, {"1031", 0x0407}, {"", 0x0409}, {"german", 0x0409}, {"0x10000", 0x0409}};
  for (const auto& c : cases) {
    setenv("KTW_USER_UI_LANGUAGE", c.text, 1);
    EXPECT_EQ(c.expected, GetUserDefaultUILanguage()) << c.text;
  }
  unsetenv("KTW_USER_UI_LANGUAGE");
  setenv("KTW_SYSTEM_UI_LANGUAGE", "0x0C04", 1);
  EXPECT_EQ(0x0409, GetUserDefaultUILanguage());
  EXPECT_EQ(0x0C04, GetSystemDefaultUILanguage());
  unsetenv("KTW_SYSTEM_UI_LANGUAGE");
  EXPECT_EQ(0x0A, PRIMARYLANGID(0x0C0A));
  EXPECT_EQ(0x0C0A, MAKELANGID(0x0A, 0x03));
}

}  // namespace
