// The folder, search, temporary-file, profile, mapping, shell and spooler calls of the Windows
// side, against the real file system and shell (Wine's), in a folder of the temporary folder.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/file_api.h"
#include "platform/win32/file_mapping.h"
#include "platform/win32/file_search.h"
#include "platform/win32/handle.h"
#include "platform/win32/ini_profile.h"
#include "platform/win32/path_api.h"
#include "platform/win32/printers.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/synchronization.h"
#include "platform/win32/thread_api.h"

namespace {

// True for a folder as well as for a file, since both have attributes.
bool Exists(const std::u16string& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The bytes go out unchanged, with no line-end conversion, and replace a file of the same name.
// The ASSERT ends only this helper, not the test that called it.
void WriteBytes(const std::u16string& path, const std::string& bytes) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(file);
}

// Only the letters A to Z are folded; other characters must match exactly. An empty tail matches
// any text.
bool EndsWithNoCase(const std::u16string& text, const std::u16string& tail) {
  // Without this check the subtraction below would wrap around for a tail longer than the text.
  if (text.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    char16_t a = text[text.size() - tail.size() + i], b = tail[i];
    if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a + 32);
    if (b >= u'A' && b <= u'Z') b = static_cast<char16_t>(b + 32);
    if (a != b) return false;
  }
  return true;
}

// Each test gets a new, empty folder of its own and has it removed afterwards, so no test sees
// another's files.
class WindowsFileCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    char16_t temp[MAX_PATH] = {};
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    // The temporary path ends in a backslash, so the name is joined on directly. The last letter
    // comes from the process number: 28 % 26 = 2 gives 'c'.
    root_ = std::u16string(temp) + u"ktw-file-calls-" +
            std::u16string(1, static_cast<char16_t>(u'a' + GetCurrentProcessId() % 26));
    // A run that was cut short may have left the folder behind, and creating it again would then
    // answer ERROR_ALREADY_EXISTS and fail the assert.
    RemoveTree(root_);
    ASSERT_EQ(SHCreateDirectoryExW(nullptr, root_.c_str(), nullptr), ERROR_SUCCESS);
  }
  void TearDown() override { RemoveTree(root_); }

  // The error code overload reports failure without throwing, and a folder that isn't there is no
  // error, so this can be called before the folder exists.
  static void RemoveTree(const std::u16string& folder) {
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(folder), ignored);
  }

  // Held without a backslash at the end, so the tests put one in front of each name they add.
  std::u16string root_;
};

TEST_F(WindowsFileCalls, FolderChainIsMadeOnceAndOnlyFromAFullPath) {
  const std::u16string chain = root_ + u"\\one\\two\\three";
  // Neither "one" nor "two" exists yet; a single call must make every missing folder of the path.
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, chain.c_str(), nullptr), ERROR_SUCCESS);
  EXPECT_NE(GetFileAttributesW(chain.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, chain.c_str(), nullptr), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, u"relative\\folder", nullptr), ERROR_BAD_PATHNAME);
  // Windows (here Wine) answers a file of the name as it answers a folder; the layer's other side
  // tells them apart (ERROR_FILE_EXISTS).
  WriteBytes(root_ + u"\\file", "x");
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, (root_ + u"\\file").c_str(), nullptr), ERROR_ALREADY_EXISTS);
}

TEST_F(WindowsFileCalls, TemporaryNamesSearchesAndAttributes) {
  char16_t made[MAX_PATH] = {};
  // With the number 0 the call picks a free number itself and creates the empty file, which the
  // search below then finds.
  const UINT number = GetTempFileNameW(root_.c_str(), u"ktwx", 0, made);
  ASSERT_NE(number, 0u);
  const std::u16string name = made;
  EXPECT_EQ(name.substr(0, root_.size() + 4), root_ + u"\\ktw");  // three units of the prefix
  EXPECT_TRUE(EndsWithNoCase(name, u".tmp"));
  EXPECT_TRUE(Exists(name));
  char16_t named[MAX_PATH] = {};
  // The number appears in the name in hexadecimal, so 0xABC gives "ktwabc.tmp".
  EXPECT_EQ(GetTempFileNameW(root_.c_str(), u"ktw", 0xABC, named), 0xABCu);
  EXPECT_TRUE(EndsWithNoCase(named, u"\\ktwabc.tmp"));
  EXPECT_FALSE(Exists(named));  // a given number makes no file

  WIN32_FIND_DATAW entry;
  // The pattern's capitals must still find the ".tmp" file, because names match without regard to
  // case.
  HANDLE search = FindFirstFileW((root_ + u"\\*.TMP").c_str(), &entry);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  // The entry holds the bare name, so the folder is put in front before comparing.
  EXPECT_EQ(root_ + u"\\" + entry.cFileName, name);
  EXPECT_FALSE(FindNextFileW(search, &entry));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(search));
  // A search that finds nothing gives no handle, so there is nothing to close.
  EXPECT_EQ(FindFirstFileW((root_ + u"\\*.none").c_str(), &entry), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  ASSERT_TRUE(SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_HIDDEN));
  EXPECT_NE(GetFileAttributesW(name.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);

  char16_t longName[MAX_PATH] = {};
  const DWORD length = GetLongPathNameW(name.c_str(), longName, MAX_PATH);
  EXPECT_EQ(length, name.size());
  EXPECT_EQ(std::u16string(longName), name);
  // With enough room the answer is the length without the terminator. With only 4 units it is the
  // size needed, terminator included, hence the one more.
  EXPECT_EQ(GetLongPathNameW(name.c_str(), longName, 4), name.size() + 1);
  EXPECT_EQ(GetLongPathNameW((root_ + u"\\missing").c_str(), longName, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(WindowsFileCalls, ProfileValuesComeFromTheNamedFile) {
  const std::u16string ini = root_ + u"\\log.ini";
  WriteBytes(ini, "[Settings]\r\nlevel = 3\r\nfilename=\"x.log\"\r\n");
  EXPECT_EQ(GetPrivateProfileIntW(u"Settings", u"level", 0, ini.c_str()), 3u);
  // The key isn't in the file, so the default comes back; as the result is unsigned, -1 is seen as
  // the largest UINT.
  EXPECT_EQ(GetPrivateProfileIntW(u"settings", u"appender", -1, ini.c_str()), static_cast<UINT>(-1));
  char16_t value[32] = {};
  // The quotes around the value in the file are dropped, which leaves the 5 units of x.log. The
  // count leaves out the terminator.
  EXPECT_EQ(GetPrivateProfileStringW(u"Settings", u"filename", u"", value, 32, ini.c_str()), 5u);
  EXPECT_EQ(std::u16string(value), u"x.log");
  EXPECT_EQ(GetPrivateProfileStringW(u"Settings", u"missing", u"fallback", value, 32, ini.c_str()), 8u);
  EXPECT_EQ(std::u16string(value), u"fallback");
}

TEST_F(WindowsFileCalls, NamedMappingIsSharedAndItsViewCoversWholePages) {
  const std::u16string name =
      u"KtwFileCallsMapping" + std::u16string(1, static_cast<char16_t>(u'a' + GetCurrentProcessId() % 26));
  // INVALID_HANDLE_VALUE asks for shared memory with no file of its own behind it, found by other
  // callers through its name.
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 520, name.c_str());
  ASSERT_NE(mapping, nullptr);
  void* written = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 520);
  ASSERT_NE(written, nullptr);
  // The text has 10 units and a terminator: 11 * 2 = 22 bytes. The terminator must be copied
  // because the reader below takes the text up to it.
  std::memcpy(written, u"C:\\log.ini", 22);
  HANDLE opened = OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str());
  ASSERT_NE(opened, nullptr);
  // A length of 0 maps everything from the offset to the end, so the reader need not know the 520.
  const void* read = MapViewOfFile(opened, FILE_MAP_READ, 0, 0, 0);
  CloseHandle(opened);  // the view keeps the mapping
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(read)), u"C:\\log.ini");
  // The size is in whole pages of 4096 bytes, so for the 520 asked for it can't be less than 4096.
  EXPECT_EQ(KtwMappedViewSize(read) % 4096, 0u);
  EXPECT_GE(KtwMappedViewSize(read), 520u);
  EXPECT_EQ(KtwMappedViewSize(nullptr), 0u);
  EXPECT_TRUE(UnmapViewOfFile(read));
  EXPECT_TRUE(UnmapViewOfFile(written));
  CloseHandle(mapping);
  // The name lasts as long as a handle or a view does. Both views and the last handle are gone by
  // now, so it can't be opened any more.
  EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str()), nullptr);

  HANDLE file = CreateFileW((root_ + u"\\backing").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // A mapping over an ordinary file is refused here, even though the file was opened without
  // trouble.
  EXPECT_EQ(CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 520, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  CloseHandle(file);
}

TEST_F(WindowsFileCalls, ShellStartsTheProgramWithItsParametersAndHandsBackItsProcess) {
  const std::u16string marker = root_ + u"\\started.txt";
  // The marker's path is quoted because the temporary folder may have spaces in its name.
  const std::u16string parameters = u"/c echo started> \"" + marker + u"\"";
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // This flag makes the call hand back the process handle, which the test must then close itself.
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpFile = u"cmd.exe";
  info.lpParameters = parameters.c_str();
  info.nShow = SW_HIDE;
  ASSERT_TRUE(ShellExecuteExW(&info));
  ASSERT_NE(info.hProcess, nullptr);
  // The marker is looked for only after the command has ended, since it may not be written before
  // then. The wait gives up after 60 seconds.
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 60000), WAIT_OBJECT_0);
  CloseHandle(info.hProcess);
  EXPECT_TRUE(Exists(marker));

  SHELLEXECUTEINFOW missing{};
  missing.cbSize = sizeof missing;
  // Without this flag the failure could put up a message box, and the test would hang waiting for
  // someone to close it.
  missing.fMask = SEE_MASK_FLAG_NO_UI;
  const std::u16string nothing = root_ + u"\\no-such-program.exe";
  missing.lpFile = nothing.c_str();
  EXPECT_FALSE(ShellExecuteExW(&missing));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  SHELLEXECUTEINFOW shortRecord{};
  // The record's size is how the call knows its layout, so one 8 bytes short must be refused.
  shortRecord.cbSize = sizeof shortRecord - 8;
  EXPECT_FALSE(ShellExecuteExW(&shortRecord));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(WindowsSpoolerCalls, DriverFolderIsTheSpoolersX64FolderInBytes) {
  // The call takes a byte buffer, but the test reads it as 16-bit text, hence the alignment and
  // the two bytes for each unit.
  alignas(char16_t) BYTE folder[MAX_PATH * 2] = {};
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, folder, sizeof folder, &needed));
  const std::u16string path = reinterpret_cast<const char16_t*>(folder);
  EXPECT_TRUE(EndsWithNoCase(path, u"\\spool\\drivers\\x64")) << std::string(path.begin(), path.end());
  // The size is in bytes and includes the terminator: a path of 10 units would need 22.
  EXPECT_EQ(needed, (path.size() + 1) * 2);
  DWORD small = 0;
  // Four bytes hold only two units, so the call must fail and still report the full size, the same
  // as the first call did.
  EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, folder, 4, &small));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(small, needed);
}

}  // namespace
