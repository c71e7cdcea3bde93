#include "platform/win32/process_api.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/win32/win32_errors.h"

TEST(EnvironmentVariables, AnswerLengthsTheWayWindowsDoes) {
  ::setenv("KTW_ENV_TEST", "abc", 1);
  char buffer[8] = "zzzzzzz";
  // Too small (the terminating zero counts): the size needed, buffer untouched.
  EXPECT_EQ(GetEnvironmentVariableA("KTW_ENV_TEST", buffer, 3), 4u);
  EXPECT_EQ(buffer[0], 'z');
  EXPECT_EQ(GetEnvironmentVariableA("KTW_ENV_TEST", nullptr, 0), 4u);
  // Large enough: the length copied, without the zero.
  EXPECT_EQ(GetEnvironmentVariableA("KTW_ENV_TEST", buffer, 4), 3u);
  EXPECT_STREQ(buffer, "abc");

  ::unsetenv("KTW_ENV_TEST");
  SetLastError(0);
  EXPECT_EQ(GetEnvironmentVariableA("KTW_ENV_TEST", buffer, sizeof buffer), 0u);
  EXPECT_EQ(GetLastError(), ERROR_ENVVAR_NOT_FOUND);
}
