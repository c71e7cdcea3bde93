// The registry of the Windows stand-in.
//
// All hives live in one file, named by the environment variable KTW_REGISTRY_FILE (default
// $HOME/.ktw/registry.txt), so each test can have its own. Every call reads the file again when
// another process changed it. Changes are kept in memory and written back as one set (temporary
// file, fsync, then rename, under an exclusive lock on "<file>.lock" that also holds across
// processes): when a key that was created or changed through is closed, at once for changes
// through a predefined key (HKEY_CURRENT_USER ...), at the end of a change set, on RegFlushKey,
// before a child process starts and when the process ends. A crash loses only the changes not
// yet written; the file always holds a whole set. Changes still pending replay onto the file's
// newer contents when another process wrote it meanwhile. A file that cannot be parsed is never
// overwritten: calls then fail with ERROR_REGISTRY_CORRUPT.
// The file is in regedit's export form ("Windows Registry Editor Version 5.00", UTF-8 with LF
// line ends; a regedit file in UTF-16 reads too): "[HKEY_CURRENT_USER\Software\...]" for every
// key, then its values as @ or "name" = "text", dword:xxxxxxxx, hex:... or hex(<type>):...
// Data that regedit's text forms would change (a REG_SZ without its terminator, a REG_DWORD of
// other than four bytes) are written as hex(1): and hex(4):, so every value comes back exactly.
// A file of the stand-in's earlier form ("KTW-REGISTRY 1") is read and written anew in this one.
//
// As on Windows: key and value names compare without regard to case and keep the case they were
// created with; subkeys enumerate in the order of their upper-case names, values in the order
// they were first set. By Windows's documentation a key name is one or more printable
// characters other than '\': a path with an empty component (a doubled '\') or a control
// character is ERROR_BAD_PATHNAME. REG_SZ data come back as they were stored, without a
// terminator added (Windows documents that the caller must see to it).
// HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\SOFTWARE\Classes (per-user classes are not merged in).
// The process is 64-bit: KEY_WOW64_32KEY redirects HKEY_LOCAL_MACHINE\SOFTWARE\X (other than
// Classes and Wow6432Node itself) to HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\X. A key handle
// names its key by path and checks its access rights like Windows: query needs KEY_QUERY_VALUE,
// set and delete of values KEY_SET_VALUE, enumeration of subkeys KEY_ENUMERATE_SUB_KEYS and
// creating a subkey KEY_CREATE_SUB_KEY. There are no access lists: every hive is writable by
// the user, HKEY_LOCAL_MACHINE included. Volatile keys are kept like others. Results are Windows
// error codes (ERROR_SUCCESS ...) returned, not set as the last error.
#pragma once

#include "platform/win32/types.h"
#include "platform/win32/win32_errors.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<intptr_t>(INT32_MIN + 0));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<intptr_t>(INT32_MIN + 1));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<intptr_t>(INT32_MIN + 2));
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(static_cast<intptr_t>(INT32_MIN + 3));
inline HKEY const HKEY_CURRENT_CONFIG = reinterpret_cast<HKEY>(static_cast<intptr_t>(INT32_MIN + 5));

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_LINK = 6;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
// Opens the key, creating it and every missing key above it. keyClass and securityAttributes
// are accepted for the Windows signature and ignored.
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                        REGSAM desired, LPVOID securityAttributes, PHKEY result, DWORD* disposition);
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                        REGSAM desired, LPVOID securityAttributes, PHKEY result, DWORD* disposition);
// Writes the changes made through the key back to the file (see above), with the error of that
// write when it fails; the changes then stay pending.
LSTATUS RegCloseKey(HKEY key);
// Writes every pending change back now (all hives are one file).
LSTATUS RegFlushKey(HKEY key);
// Between these two calls closing keys writes nothing back; the end of the outermost set writes
// every change of the set in one go, so a set of keys and values made together (a registration)
// costs one write of the file. Returns the write's result.
void KtwRegistryBeginChangeSet();
LSTATUS KtwRegistryEndChangeSet();

// Null or empty name: the key's default value. data null with dataSize set measures;
// ERROR_MORE_DATA (and the size needed) when the buffer is too small. Data come back as
// stored: a string is terminated only if it was stored terminated.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* dataSize);
// The narrow form gives string data (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) in the ANSI code page.
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* dataSize);
LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD dataSize);
// String data are taken in the ANSI code page and stored as UTF-16.
LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD dataSize);
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName);

// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise); an empty subKey deletes the
// key itself. The hives cannot be deleted.
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM desired, DWORD reserved);
// Deletes the subkey with everything below it; a null subKey empties the key (its values and
// subkeys) and keeps it.
LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey);

// nameLength: in the buffer's size in characters, out the name's length without terminator.
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD* reserved, LPWSTR keyClass,
                      DWORD* classLength, FILETIME* lastWriteTime);
LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, DWORD* valueNameLength, DWORD* reserved,
                      DWORD* type, BYTE* data, DWORD* dataSize);

#ifdef _WIN32
// Windows' own: the predefined key (HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE...)
// names newKey for the rest of the process, or itself again with a null newKey. The test programs
// of the Windows build give each test a registry of its own with it.
LSTATUS RegOverridePredefKey(HKEY key, HKEY newKey);
#endif
