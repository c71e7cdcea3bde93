/*
 * Reads Linux clocks and reports them in Windows form: both calendar calls share one converter and
 * differ only in the time zone step, and the 32-bit tick count is the low half of the 64-bit one.
 */
#include "platform/win32/system_time.h"

#include <time.h>

namespace {

void Fill(SYSTEMTIME* out, bool local) {
  if (!out) return;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm parts;
  if (local) {
    localtime_r(&now.tv_sec, &parts);
  } else {
    gmtime_r(&now.tv_sec, &parts);
  }
  // tm_year counts from 1900 and tm_mon from 0, so March 2024 arrives as 124 and 2.
  out->wYear = static_cast<WORD>(parts.tm_year + 1900);
  out->wMonth = static_cast<WORD>(parts.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
  out->wDay = static_cast<WORD>(parts.tm_mday);
  out->wHour = static_cast<WORD>(parts.tm_hour);
  out->wMinute = static_cast<WORD>(parts.tm_min);
  // A leap second is reported as the last second of the minute, as Windows has none.
  out->wSecond = static_cast<WORD>(parts.tm_sec > 59 ? 59 : parts.tm_sec);
  out->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

}  // namespace

void GetLocalTime(SYSTEMTIME* time) {
  Fill(time, true);
}

void GetSystemTime(SYSTEMTIME* time) {
  Fill(time, false);
}

ULONGLONG GetTickCount64() {
  struct timespec now;
  // CLOCK_BOOTTIME keeps counting during suspend and does not jump when the wall clock is set.
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<ULONGLONG>(now.tv_sec) * 1000u + static_cast<ULONGLONG>(now.tv_nsec / 1000000);
}

DWORD GetTickCount() {
  return static_cast<DWORD>(GetTickCount64());
}
