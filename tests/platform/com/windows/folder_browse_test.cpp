// Folder browsing on the Windows side: the shell's own dialog, whose callback (a procedure of the
// layer's type) chooses and confirms the folder as its user would.
#include <gtest/gtest.h>

#include <string>

#include "platform/com/com_runtime.h"
#include "platform/com/shell_folders.h"
#include "platform/win32/utf16.h"
#include "platform/win32/window_system.h"

namespace {

constexpr UINT kInitialized = 1;               // BFFM_INITIALIZED
constexpr UINT kSetSelection = WM_USER + 103;  // BFFM_SETSELECTIONW

int ChooseAndAnswer(HWND dialog, UINT message, LPARAM, LPARAM folder) {
  if (message == kInitialized) {
    if (folder) SendMessageW(dialog, kSetSelection, TRUE, folder);
    PostMessageW(dialog, WM_COMMAND, folder ? IDOK : IDCANCEL, 0);
  }
  return 0;
}

TEST(FolderBrowsing, ShellDialogGivesTheFolderItsUserConfirmedOrNothing) {
  const std::u16string folder = u"C:\\windows";
  WCHAR name[KTW_MAX_PATH] = {};
  BROWSEINFOW info = {};
  info.pszDisplayName = name;
  info.lpszTitle = u"Choose";
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  info.lpfn = &ChooseAndAnswer;
  info.lParam = reinterpret_cast<LPARAM>(folder.c_str());
  LPITEMIDLIST list = SHBrowseForFolderW(&info);
  ASSERT_NE(list, nullptr);
  WCHAR path[KTW_MAX_PATH] = {};
  EXPECT_TRUE(SHGetPathFromIDListW(list, path));
  EXPECT_TRUE(KtwEqualNoCase(path, folder)) << KtwUtf16ToUtf8(path);
  CoTaskMemFree(list);

  info.lParam = 0;
  EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);
}

}  // namespace
