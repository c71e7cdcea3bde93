// The machine's network identity and the URL helpers of the add-in's web requests: the
// hardware addresses of the adapters, percent-escaping of bytes, the address splitter and a
// random 32-digit hexadecimal text.
#pragma once

#include <string>

#include "platform/win32/types.h"

// Adapter addresses as upper-case hexadecimal pairs joined by "-", the adapters joined by "|".
std::string GetMacAddressList();
// "%" and two lower-case hexadecimal digits.
std::string PercentByte(unsigned char byte);
// Every byte from 128 to 255 percent-escaped; all other bytes copied.
std::string EscapeUrlBytes(const std::string& bytes);
// Each "+" becomes "pl_" and each "/" "vi_".
std::string MakeUuidUrlSafe(const std::string& bytes);
// Splits an http or https address into host, port and path (with its query). False when the
// address cannot be split.
bool CrackUrl(const std::u16string& url, std::u16string& host, WORD& port, std::u16string& path, bool& secure);
std::u16string MakeRandomHex32();
