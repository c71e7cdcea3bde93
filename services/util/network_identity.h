// The machine's network identity and the URL helpers of the add-in's web requests: the
// hardware addresses of the physical adapters, percent-escaping of bytes, the address splitter
// and a random 32-digit hexadecimal text.
#pragma once

#include <string>

#include "platform/win32/types.h"
#include "platform/win32/wininet.h"

// Addresses of the physical adapters as upper-case hexadecimal pairs joined by "-", the adapters
// joined by "|" in the platform's order; empty when none qualifies.
std::string GetMacAddressList();
// The adapter's connection names a device on the PCI bus.
bool IsPciAdapter(const char* adapterName);
// The adapter's class entry carries the physical-adapter characteristic.
bool IsPhysicalAdapter(const char* adapterName);
// "%" and two lower-case hexadecimal digits.
std::string PercentByte(unsigned char byte);
// Only bytes beyond ASCII are escaped.
bool NeedsPercentEscape(unsigned char byte);
// Every byte for which NeedsPercentEscape holds percent-escaped, all others (blanks and reserved
// characters too) copied. A length below 1 gives an empty text.
std::string EscapeUrlBytes(std::string bytes);
std::string EscapeUrlBuffer(const unsigned char* buffer, int length);
// Each "+" becomes "pl_" and each "/" "vi_".
std::string MakeUuidUrlSafe(const std::string& bytes);
// Canonicalises the address (browser mode, encode spaces only, no meta and no encode are the
// flags passed on) and splits it into the caller's components record. With ICU_DECODE or
// ICU_ESCAPE and a path buffer the path comes back unescaped. error is set to -1 when the split
// fails; the fourth argument is not used.
bool CrackUrl(const WCHAR* url, URL_COMPONENTSW* components, int* error, DWORD unused, DWORD flags);
// CrackUrl in browser mode into host, port and path (with its query) for http and https.
bool CrackUrl(const std::u16string& url, std::u16string& host, WORD& port, std::u16string& path,
              bool& secure);
std::u16string MakeRandomHex32();
