#include "platform/win32/shell_execute.h"

#include <gtest/gtest.h>

#include "platform/win32/debug_output.h"
#include "platform/win32/synchronization.h"
#include "tests/platform/win32/win32_test_env.h"

namespace {

TEST(ShellExecute, RequestsAreRecordedAndAnsweredWithThePresetResult) {
  KtwClearShellRequests();
  HINSTANCE result =
      ShellExecuteW(nullptr, u"open", u"https://www.example.com/", nullptr, nullptr, SW_SHOWNORMAL);
  EXPECT_GT(reinterpret_cast<INT_PTR>(result), 32);
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = u"open";
  info.lpFile = u"/opt/varne/VarneUpdater.exe";
  info.lpParameters = u"-updater -type \"PDF/A\"";
  info.nShow = SW_SHOW;
  ASSERT_TRUE(ShellExecuteExW(&info));
  ASSERT_NE(nullptr, info.hProcess);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(info.hProcess, 0));
  EXPECT_TRUE(CloseHandle(info.hProcess));

  KtwSetShellExecuteResult(2);  // file not found
  EXPECT_EQ(
      2, reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, u"open", u"x.pdf", nullptr, nullptr, SW_SHOWNA)));
  EXPECT_FALSE(ShellExecuteExW(&info));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  EXPECT_EQ(nullptr, info.hProcess);
  KtwSetShellExecuteResult(42);

  const auto requests = KtwShellRequests();
  ASSERT_EQ(4u, requests.size());
  EXPECT_EQ("ShellExecuteW", requests[0].call);
  EXPECT_EQ(u"https://www.example.com/", requests[0].file);
  EXPECT_EQ(u"-updater -type \"PDF/A\"", requests[1].parameters);
  EXPECT_EQ(SW_SHOW, requests[1].show);
  EXPECT_EQ(SW_SHOWNA, requests[2].show);
}

TEST(DebugOutput, TextsAreCapturedInOrder) {
  KtwClearDebugOutput();
  OutputDebugStringW(u"Check rms");
  OutputDebugStringA("caf\xE9");  // ANSI code page 1252
  OutputDebugStringW(nullptr);
  const auto texts = KtwDebugOutput();
  ASSERT_EQ(3u, texts.size());
  EXPECT_EQ(u"Check rms", texts[0]);
  EXPECT_EQ(u"caf\u00E9", texts[1]);
  EXPECT_EQ(u"", texts[2]);
}

}  // namespace
