// Registry primitives of the add-in's utility functions. They never raise or report: absence
// is 0 with the default in the caller's buffer.
#pragma once

#include "core/runtime/wide_string.h"
#include "platform/win32/registry.h"
#include "platform/win32/types.h"

// Opens (creating when missing) the subkey with query access and reads a REG_SZ, REG_EXPAND_SZ
// or REG_DWORD value into buffer (at most bufferSize bytes, as stored) -> 1. Otherwise the
// default text (empty for null) is copied into buffer -> 0. A caller reading a DWORD passes the
// buffer itself as the default, so the buffer keeps the value it held: the switch's default.
int RegReadValue(HKEY root, const WCHAR* subKey, const WCHAR* valueName, void* buffer, DWORD bufferSize,
                 const WCHAR* defaultText);

// Opens (creating when missing) the subkey with set-value access -> 1, else 0. REG_DWORD and
// REG_DWORD_BIG_ENDIAN write 4 bytes, REG_BINARY and REG_MULTI_SZ nothing, every other type the
// zero-terminated text at data.
int RegWriteValue(HKEY root, const WCHAR* subKey, const WCHAR* valueName, const void* data, DWORD type);

// Any value of an existing key: REG_SZ and REG_EXPAND_SZ give the text, REG_DWORD the number as
// "%u" -> 1. Other types, absent values or keys -> 0 with output unchanged.
int RegReadString(HKEY root, const WCHAR* subKey, const WCHAR* valueName, CQV_WideString& output);
