// Clock functions of the Windows stand-in.
#pragma once

#include "platform/win32/types.h"

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;      // 1..12
  WORD wDayOfWeek;  // 0 Sunday
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

// The time in the process's time zone (TZ, as the C library reads it).
void GetLocalTime(SYSTEMTIME* time);
// UTC.
void GetSystemTime(SYSTEMTIME* time);
// Milliseconds since the system started; GetTickCount wraps after 49.7 days.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
