// Reading INI files (GetPrivateProfile*) in the Windows stand-in.
//
// As on Windows: a file starting with a UTF-16LE byte-order mark is UTF-16, one starting with
// the UTF-8 mark is UTF-8, any other is in the ANSI code page. Section and key names compare
// without regard to case and the first match counts; names and values are trimmed of blanks and
// a value enclosed in a pair of matching quotes loses them. A file name without a folder is
// looked for in the Windows folder (CSIDL_WINDOWS of platform/win32/special_folders.h).
#pragma once

#include "platform/win32/types.h"

// The default when the key (or the file) is missing; otherwise the value's leading integer
// (an optional sign, then decimal digits or "0x" and hexadecimal digits), 0 without digits.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);

// The value, or the default (null: empty; trailing blanks removed), cut to size-1 units
// (then size-1 is returned). A null key lists the section's keys and a null section the file's
// sections, each ended by a zero and the list by another (cut lists return size-2).
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR returned,
                               DWORD size, LPCWSTR fileName);
