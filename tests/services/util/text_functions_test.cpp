#include "services/util/text_functions.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win32/utf16.h"
#include "testing/test_files.h"

namespace {

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

// The peer: Python's escape with the two quote entities added, over each text (UTF-8, one per
// line of the Python program's input).
TEST(TextFunctions, XmlEscapeAgreesWithPythonSaxutils) {
  const std::vector<std::u16string> texts = {
      u"",
      u"plain text",
      u"a < b && c > \"d\" 'e'",
      u"<<&&>>",
      u"caf\u00e9 \u4e2d\u6587 \U0001F600",
      u"&amp; again",
      u"'\"'",
  };
  std::string input;
  for (const std::u16string& text : texts) input += KtwUtf16ToUtf8(text) + "\n";
  const std::string program =
      "import sys\nfrom xml.sax.saxutils import escape\n"
      "for line in sys.stdin.read().split('\\n')[:-1]:\n"
      "    print(escape(line, {'\"': '&quot;', \"'\": '&apos;'}))\n";
  const std::string output =
      CommandOutput("printf %s " + ShellQuote(input) + " | /usr/bin/python3 -c " + ShellQuote(program));
  ASSERT_FALSE(output.empty()) << "python3 is missing: apt-get install -y python3";
  size_t start = 0;
  for (const std::u16string& text : texts) {
    const size_t end = output.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    CQV_WideString escaped;
    XmlEscape(text.c_str(), -1, escaped);
    EXPECT_EQ(KtwUtf16ToUtf8(escaped.c_str()), output.substr(start, end - start)) << KtwUtf16ToUtf8(text);
    start = end + 1;
  }
  CQV_WideString counted;
  XmlEscape(u"<a>tail", 3, counted);
  EXPECT_EQ(KtwUtf16ToUtf8(counted.c_str()), "&lt;a&gt;");
  XmlEscape(nullptr, 5, counted);
  EXPECT_TRUE(counted.IsEmpty());
}

// The peer: date(1) for the same second in the same zone.
TEST(TextFunctions, PdfDateAgreesWithDateUnderFiveZones) {
#ifdef _WIN32
  // Windows takes the zone from the system's settings, not from TZ: only its own zone is asked
  // for (under Wine the host's, which date(1) reads too).
  const char* zones[] = {nullptr};
#else
  const char* zones[] = {"UTC0", "EST5", "IST-5:30", "NPT-5:45", "NST3:30"};
#endif
  const char* previous = getenv("TZ");
  const std::string saved = previous ? previous : "";
  for (const char* zone : zones) {
    if (zone) {
      setenv("TZ", zone, 1);
      tzset();
    }
    for (int attempt = 0;; ++attempt) {
      ASSERT_LT(attempt, 20) << "the clock never stayed within one second";
      // The clock the stand-in reads: time() may take a coarser one that lags it at a second's edge.
      const auto now = [] {
        timespec t;
        clock_gettime(CLOCK_REALTIME, &t);
        return t.tv_sec;
      };
      const time_t before = now();
      const CQV_ByteString local = MakePdfDateString(true);
      const CQV_ByteString utc = MakePdfDateString(false);
      if (now() != before) continue;
      const std::string stamp = std::to_string(static_cast<long long>(before));
      std::string expected = CommandOutput((zone ? "TZ=" + std::string(zone) : std::string()) + " date -d @" +
                                           stamp + " +D:%Y%m%d%H%M%S%z | tr -d '\\n'");
      ASSERT_EQ(expected.size(), 21u) << "date gave " << expected;
      const std::string offset = expected.substr(16);
      expected = expected.substr(0, 16) + (offset == "+0000" ? "Z" : offset.substr(0, 1)) +
                 offset.substr(1, 2) + "'" + offset.substr(3, 2) + "'";
      EXPECT_EQ(std::string(local.c_str()), expected) << (zone ? zone : "the system's zone");
      const std::string expectedUtc =
          CommandOutput("date -u -d @" + stamp + " +D:%Y%m%d%H%M%SZ | tr -d '\\n'");
      EXPECT_EQ(std::string(utc.c_str()), expectedUtc) << (zone ? zone : "the system's zone");
      break;
    }
  }
  if (previous)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(TextFunctions, ReverseFindCharFindsTheLastOccurrence) {
  EXPECT_EQ(ReverseFindChar(CQV_WideString(u"9.1.0.531"), u'.'), 5);
  EXPECT_EQ(ReverseFindChar(CQV_WideString(u"no dot"), u'.'), -1);
  EXPECT_EQ(ReverseFindChar(CQV_WideString(), u'.'), -1);
}
