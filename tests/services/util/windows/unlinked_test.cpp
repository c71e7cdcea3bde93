// The suites of the library's parts that call what the Windows side does not have yet: they
// cannot link into the Windows program, so they stand here as skipped, each with what it needs.
#include <gtest/gtest.h>

TEST(FileDialogs, AllCases) {
  GTEST_SKIP() << "needs GetSaveFileNameW, GetOpenFileNameW, the message loop calls, RegisterClassExW and "
                  "PostMessageW on the Windows side";
}

TEST(DialogColors, AllCases) {
  GTEST_SKIP() << "needs GetClientRect and SetSysColors on the Windows side";
}

TEST(FontCharsets, AllCases) {
  GTEST_SKIP() << "needs KtwGetFaceUnicodeRanges (GDI's GetFontUnicodeRanges) on the Windows side";
}

TEST(TextFunctions, AllCases) {
  GTEST_SKIP() << "needs GetSystemTime on the Windows side";
}

TEST(NetworkIdentity, AllCases) {
  GTEST_SKIP()
      << "needs GetAdaptersInfo, the adapter class entries, InternetCanonicalizeUrlW, InternetCrackUrlW "
         "and UrlUnescapeW on the Windows side";
}
