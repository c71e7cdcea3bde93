#include "platform/win32/system_time.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

namespace {

time_t AsUtc(const SYSTEMTIME& t) {
  struct tm parts = {};
  parts.tm_year = t.wYear - 1900;
  parts.tm_mon = t.wMonth - 1;
  parts.tm_mday = t.wDay;
  parts.tm_hour = t.wHour;
  parts.tm_min = t.wMinute;
  parts.tm_sec = t.wSecond;
  return timegm(&parts);
}

TEST(SystemTime, SystemTimeIsUtcAndLocalTimeFollowsTheTimeZone) {
  const char* saved = getenv("TZ");
  const std::string previous = saved ? saved : "";
  setenv("TZ", "XYZ-5", 1);  // five hours east of UTC, no daylight saving
  tzset();
  SYSTEMTIME utc, local;
  GetSystemTime(&utc);
  GetLocalTime(&local);
  const time_t now = time(nullptr);
  EXPECT_LE(std::llabs(static_cast<long long>(AsUtc(utc) - now)), 5);
  EXPECT_LE(std::llabs(static_cast<long long>(AsUtc(local) - AsUtc(utc) - 5 * 3600)), 5);
  EXPECT_LT(utc.wMilliseconds, 1000);
  struct tm parts;
  gmtime_r(&now, &parts);
  EXPECT_EQ(parts.tm_wday, utc.wDayOfWeek);
  if (saved) {
    setenv("TZ", previous.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  const ULONGLONG earlier = GetTickCount64();
  EXPECT_GE(GetTickCount64(), earlier);  // a monotonic clock
}

}  // namespace
