#include "platform/win32/special_folders.h"

#include <gtest/gtest.h>

#include "tests/platform/win32/win32_test_env.h"

namespace {

TEST(SpecialFolders, ProfileFoldersLieUnderTheConfiguredRootAndExist) {
  Win32TestFolder folder;
  const std::u16string root = KtwUtf8ToUtf16(folder.path()) + u"/profile";
  const struct {
    int csidl;
    const char16_t* below;
  } cases[] = {{CSIDL_APPDATA, u"/AppData/Roaming"},
               {CSIDL_LOCAL_APPDATA, u"/AppData/Local"},
               {CSIDL_COMMON_APPDATA, u"/ProgramData"},
               {CSIDL_PERSONAL | CSIDL_FLAG_CREATE, u"/Documents"}};
  for (const auto& c : cases) {
    WCHAR path[MAX_PATH];
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, c.csidl, FALSE));
    EXPECT_EQ(root + c.below, path);
    EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, GetFileAttributesW(path));
    WCHAR same[MAX_PATH];
    ASSERT_EQ(S_OK, SHGetFolderPathW(nullptr, c.csidl, nullptr, 0, same));
    EXPECT_EQ(std::u16string(path), same);
  }
  WCHAR path[MAX_PATH];
  EXPECT_FALSE(SHGetSpecialFolderPathW(nullptr, path, 0x7F, FALSE));
  EXPECT_EQ(E_INVALIDARG, SHGetFolderPathW(nullptr, 0x7F, nullptr, 0, path));
}

TEST(SpecialFolders, CreateDirectoryMakesOneLevelWithWindowsSeparators) {
  Win32TestFolder folder;
  WCHAR appData[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE));
  std::u16string path = appData;
  for (const char16_t* part : {u"\\Varne Software", u"\\Varne PDF Rivider", u"\\Rivider-Log"}) {
    path += part;
    EXPECT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
  }
  EXPECT_TRUE(PathFileExistsW(path.c_str()));
  EXPECT_FALSE(CreateDirectoryW(path.c_str(), nullptr));
  EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
  EXPECT_FALSE(CreateDirectoryW((path + u"\\a\\b").c_str(), nullptr));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((path + u"\\missing.log").c_str()));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((path + u"\\no\\missing.log").c_str()));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
}

TEST(SpecialFolders, TempPathEndsInASeparatorAndReportsTheSizeNeeded) {
  setenv("TMPDIR", "/tmp/ktw-temp", 1);
  WCHAR small[4];
  EXPECT_EQ(15u, GetTempPathW(4, small));  // "/tmp/ktw-temp/" and its terminator
  WCHAR path[MAX_PATH];
  EXPECT_EQ(14u, GetTempPathW(MAX_PATH, path));
  EXPECT_EQ(std::u16string(u"/tmp/ktw-temp/"), path);
  unsetenv("TMPDIR");
  EXPECT_EQ(5u, GetTempPathW(MAX_PATH, path));
  EXPECT_EQ(std::u16string(u"/tmp/"), path);
}

}  // namespace
