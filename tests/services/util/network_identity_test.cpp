// The machine's adapter list (from a sysfs tree the test makes, and from this machine's own),
// percent-escaping and the address splitter.
#include "services/util/network_identity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <set>
#include <string>

#include "platform/win32/library_loader.h"
#include "platform/win32/utf16.h"
#include "tests/support/fake_sysfs.h"

namespace {

#ifdef _WIN32
constexpr const char* kFakeSysfs =
    "Windows lists its adapters through GetAdaptersInfo and the registry, not the stand-in's sysfs tree";

bool UnderWine() {
  return GetProcAddress(GetModuleHandleW(u"ntdll.dll"), "wine_get_version") != nullptr;
}
#endif

std::set<std::string> Split(const std::string& list) {
  std::set<std::string> items;
  size_t start = 0;
  while (start < list.size()) {
    size_t bar = list.find('|', start);
    if (bar == std::string::npos) bar = list.size();
    items.insert(list.substr(start, bar - start));
    start = bar + 1;
  }
  return items;
}

TEST(NetworkIdentity, MacListHoldsThePhysicalAdaptersOnly) {
#ifdef _WIN32
  GTEST_SKIP() << kFakeSysfs;
#endif
  CFakeSysfs sysfs;
  auto first = sysfs.Device("pci0000:00/0000:00:19.0", "pci", {{"vendor", "0x8086"}, {"device", "0x15bc"}});
  auto second = sysfs.Device("pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0", "usb");
  auto silent = sysfs.Device("pci0000:00/0000:00:1c.0", "pci");
  sysfs.Adapter("lo", 1, "00:00:00:00:00:00", {}, 772);
  sysfs.Adapter("enp0s25", 2, "aa:bb:cc:dd:ee:01", first);
  sysfs.Adapter("docker0", 3, "02:42:ac:11:00:01", {});
  sysfs.Adapter("veth12ab", 4, "36:1f:0a:22:4b:9c", {});
  sysfs.Adapter("usb0", 5, "aa:bb:cc:dd:ee:02", second);
  sysfs.Adapter("tun0", 6, "", {}, 65534);
  sysfs.Adapter("wwan0", 7, "", silent);  // hardware, but without an address
  EXPECT_TRUE(IsPciAdapter("enp0s25"));
  EXPECT_FALSE(IsPciAdapter("usb0"));
  EXPECT_TRUE(IsPhysicalAdapter("usb0"));
  EXPECT_FALSE(IsPciAdapter("docker0"));
  EXPECT_FALSE(IsPhysicalAdapter("docker0"));
  EXPECT_FALSE(IsPhysicalAdapter("missing"));
  EXPECT_EQ(GetMacAddressList(), "AA-BB-CC-DD-EE-01|AA-BB-CC-DD-EE-02");
}

TEST(NetworkIdentity, MacListIsEmptyWithoutPhysicalAdapters) {
#ifdef _WIN32
  GTEST_SKIP() << kFakeSysfs;
#endif
  CFakeSysfs sysfs;
  sysfs.Adapter("br0", 2, "aa:bb:cc:dd:ee:03", {});
  EXPECT_EQ(GetMacAddressList(), "");
}

TEST(NetworkIdentity, MacListOfThisMachineIsItsAdaptersWithADevice) {
#ifdef _WIN32
  GTEST_SKIP() << "the peer reads this machine's adapters from /sys, and Wine's registry has no adapter "
                  "class entries to tell the physical ones";
#endif
  std::string expected;
  FILE* shell = popen(
      "for d in /sys/class/net/*/device; do [ -e \"$d\" ] && cat \"${d%/device}/address\"; done 2>/dev/null",
      "r");
  ASSERT_NE(shell, nullptr);
  char line[256];
  std::set<std::string> addresses;
  while (std::fgets(line, sizeof line, shell)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) continue;
    std::replace(text.begin(), text.end(), ':', '-');
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    addresses.insert(text);
  }
  pclose(shell);
  EXPECT_EQ(Split(GetMacAddressList()), addresses);
}

TEST(NetworkIdentity, OnlyBytesBeyondAsciiArePercentEscaped) {
  for (int byte = 0; byte < 256; ++byte)
    EXPECT_EQ(NeedsPercentEscape(static_cast<unsigned char>(byte)), byte >= 128);
  EXPECT_EQ(EscapeUrlBytes("caf\xc3\xa9 & co/?#%"), "caf%c3%a9 & co/?#%");
  EXPECT_EQ(PercentByte(0x0a), "%0a");
  const unsigned char bytes[] = {0xff, 'a', 0x80};
  EXPECT_EQ(EscapeUrlBuffer(bytes, 3), "%ffa%80");
  EXPECT_EQ(EscapeUrlBuffer(bytes, 0), "");
  EXPECT_EQ(EscapeUrlBuffer(bytes, -1), "");
}

TEST(NetworkIdentity, CrackUrlCanonicalisesThenSplits) {
  std::u16string longHost(120, u'h');
  std::u16string longPath = u"/" + std::u16string(2000, u'p');
  struct Case {
    std::u16string url;
    DWORD flags;
    bool ok;
    std::u16string host;
    std::u16string path;
    bool wineDiffers = false;  // Wine's WinINet answers otherwise than its documentation
  } cases[] = {
      // Browser mode, as the add-in's requests use it: the query stays as it was given.
      {u"https://stats.example.com/index.php/addin/a/e.php?os=Windows 10&t=1", ICU_BROWSER_MODE, true,
       u"stats.example.com", u"/index.php/addin/a/e.php?os=Windows 10&t=1"},
      // Wine drops the path from the first character beyond ASCII on.
      {u"http://h/a/./b/../c d/\u00e9?q=\u00e9 ./..", ICU_BROWSER_MODE, true, u"h",
       u"/a/c%20d/%C3%A9?q=\u00e9 ./..", true},
      // Wine escapes the blank despite ICU_NO_ENCODE.
      {u"http://h/a/../b c", ICU_BROWSER_MODE | ICU_NO_META | ICU_NO_ENCODE, true, u"h", u"/a/../b c", true},
      {u"http://h/a%41?b=%41", ICU_BROWSER_MODE | ICU_DECODE, true, u"h", u"/aA?b=%41"},
      // Wine's splitter leaves the escapes that ICU_ESCAPE asks it to decode.
      {u"http://h/a%41?b=%41", ICU_DECODE, true, u"h", u"/aA?b=A", true},
      // Longer than the first buffer once canonical: the heap buffer takes it.
      {u"http://" + longHost + longPath, ICU_BROWSER_MODE, true, longHost, longPath},
#ifdef _WIN32
      // WinINet splits FTP addresses too; the stand-in knows only the web's.
      {u"ftp://h/x", ICU_BROWSER_MODE, true, u"h", u"/x"},
#else
      {u"ftp://h/x", ICU_BROWSER_MODE, false, u"", u""},
#endif
      {u"no address", ICU_BROWSER_MODE, false, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KtwUtf16ToUtf8(c.url));
#ifdef _WIN32
    if (c.wineDiffers && UnderWine()) continue;
#endif
    std::u16string host(2085, u'\0'), path(2085, u'\0');
    URL_COMPONENTSW parts = {};
    parts.dwStructSize = sizeof parts;
    parts.lpszHostName = host.data();
    parts.dwHostNameLength = 2085;
    parts.lpszUrlPath = path.data();
    parts.dwUrlPathLength = 2085;
    int error = 0;
    ASSERT_EQ(CrackUrl(c.url.c_str(), &parts, &error, 0, c.flags), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(std::u16string(host.c_str()), c.host);
    EXPECT_EQ(std::u16string(path.c_str()), c.path);
    EXPECT_EQ(parts.dwUrlPathLength, c.path.size());
    EXPECT_EQ(error, 0);
  }
}

TEST(NetworkIdentity, CrackUrlReportsAFailedSplitAndAnOverlongPath) {
  URL_COMPONENTSW parts = {};
  parts.dwStructSize = sizeof parts;
  int error = 0;
#ifndef _WIN32
  // No address that WinINet canonicalises fails its split: only the stand-in's refuses FTP.
  EXPECT_FALSE(CrackUrl(u"ftp://h/x", &parts, &error, 0, ICU_BROWSER_MODE));
  EXPECT_EQ(error, -1);
  error = 0;
#endif
  EXPECT_FALSE(CrackUrl(u"no address", &parts, &error, 0, ICU_BROWSER_MODE));
#ifndef _WIN32          // Wine's canonicaliser takes it, and its splitter refuses it
  EXPECT_EQ(error, 0);  // the canonicaliser refused it; nothing was split
#endif
  // A path of 2084 characters fits the buffer but not the unescaped path's limit.
  std::u16string path(2085, u'\0');
  parts.lpszUrlPath = path.data();
  parts.dwUrlPathLength = 2085;
  std::u16string url = u"http://h/" + std::u16string(2083, u'x');
  EXPECT_FALSE(CrackUrl(url.c_str(), &parts, &error, 0, ICU_BROWSER_MODE | ICU_DECODE));
  parts.dwUrlPathLength = 2085;
  EXPECT_TRUE(CrackUrl(url.c_str(), &parts, &error, 0, ICU_BROWSER_MODE));
}

TEST(NetworkIdentity, RandomHexIsTheSameWithinOneSecond) {
  for (;;) {
    std::time_t before = std::time(nullptr);
    std::u16string first = MakeRandomHex32(), second = MakeRandomHex32();
    if (std::time(nullptr) != before) continue;
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(first.find_first_not_of(u"0123456789abcdef"), std::u16string::npos);
    break;
  }
}

}  // namespace
