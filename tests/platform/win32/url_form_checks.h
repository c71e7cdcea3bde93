// The address-form checks that the Internet client stand-in's tests and the Windows side's share:
// each case goes through the layer's call and is held to what it must give. The shared cases are
// those on which the stand-in and Windows agree; each side's test adds its own.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/handle.h"
#include "platform/win32/utf16.h"
#include "platform/win32/wininet.h"

struct KtwCrackCase {
  const WCHAR* url;
  bool ok;
  const char* host;
  int port;
  const char* path;
};

inline const KtwCrackCase kKtwSharedCrackCases[] = {
    {u"https://stats.example.com/index.php/addin/a/e.php?id=1", true, "stats.example.com", 443,
     "/index.php/addin/a/e.php?id=1"},
    {u"http://127.0.0.1:8080/addon/addonActionid?version=9", true, "127.0.0.1", 8080,
     "/addon/addonActionid?version=9"},
    {u"HTTP://host", true, "host", 80, ""},
    {u"no scheme", false, "", 0, ""},
};

// Cracked in browser mode into a host and a path buffer.
inline void ExpectCracked(const KtwCrackCase& c) {
  SCOPED_TRACE(KtwUtf16ToUtf8(c.url));
  WCHAR host[2085] = {}, path[2085] = {};
  URL_COMPONENTSW parts = {};
  parts.dwStructSize = sizeof parts;
  parts.lpszHostName = host;
  parts.dwHostNameLength = 2085;
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = 2085;
  const BOOL ok = InternetCrackUrlW(c.url, 0, ICU_BROWSER_MODE, &parts);
  ASSERT_EQ(ok != FALSE, c.ok);
  if (!ok) return;
  EXPECT_EQ(KtwUtf16ToUtf8(host), c.host);
  EXPECT_EQ(parts.dwHostNameLength, std::string(c.host).size());
  EXPECT_EQ(parts.nPort, c.port);
  EXPECT_EQ(KtwUtf16ToUtf8(path), c.path);
}

struct KtwCanonicalCase {
  const WCHAR* url;
  DWORD flags;
  const WCHAR* canonical;  // null: refused
};

inline const KtwCanonicalCase kKtwSharedCanonicalCases[] = {
    {u"http://h/a/./b/../c d", 0, u"http://h/a/c%20d"},
    {u"http://h/a b?c d", ICU_BROWSER_MODE, u"http://h/a%20b?c d"},
    {u"http://h/a/../b c", ICU_NO_META | ICU_NO_ENCODE, u"http://h/a/../b c"},
    {u"http://h/100%/%41", 0, u"http://h/100%/%41"},
    {u"http://h/100%/%41", ICU_ENCODE_PERCENT, u"http://h/100%25/%2541"},
};

inline void ExpectCanonical(const KtwCanonicalCase& c) {
  SCOPED_TRACE(KtwUtf16ToUtf8(c.url));
  WCHAR buffer[256];
  DWORD length = 256;
  const BOOL ok = InternetCanonicalizeUrlW(c.url, buffer, &length, c.flags);
  ASSERT_EQ(ok != FALSE, c.canonical != nullptr);
  if (!ok) {
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_INVALID_URL);
    return;
  }
  EXPECT_EQ(std::u16string(buffer), c.canonical);
  EXPECT_EQ(length, std::u16string(c.canonical).size());
}

// A buffer too small for the canonical form, then the unescaping in place and into a buffer.
inline void ExpectBufferRulesAndUnescaping() {
  WCHAR small[8];
  DWORD length = 8;
  EXPECT_FALSE(InternetCanonicalizeUrlW(u"http://host/path", small, &length, 0));
  EXPECT_EQ(GetLastError(), 122u);  // ERROR_INSUFFICIENT_BUFFER
  EXPECT_EQ(length, 17u);           // with the terminator

  WCHAR text[] = u"/a%41%zz%4?b=%41";
  EXPECT_EQ(UrlUnescapeW(text, nullptr, nullptr, URL_UNESCAPE_INPLACE | URL_DONT_UNESCAPE_EXTRA_INFO), S_OK);
  EXPECT_EQ(std::u16string(text), u"/aA%zz%4?b=%41");
  WCHAR out[32];
  DWORD outLength = 32;
  EXPECT_EQ(UrlUnescapeW(text, out, &outLength, 0), S_OK);
  EXPECT_EQ(std::u16string(out), u"/aA%zz%4?b=A");
  EXPECT_EQ(outLength, 12u);
  WCHAR tiny[4];
  DWORD tinyLength = 4;
  EXPECT_EQ(UrlUnescapeW(text, tiny, &tinyLength, 0), E_POINTER);
  EXPECT_EQ(tinyLength, 13u);  // with the terminator
}
