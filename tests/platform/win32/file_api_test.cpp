/*
 * Exercises the Windows file calls on real files and compares the results with what the standard
 * library sees on disk. The fixture gives a test its own temporary folder and deletes it
 * afterwards; Put and Get prepare and read back content without touching the calls under test,
 * while Open and Seek wrap the calls themselves. Several tests run a table or a fixed sequence,
 * and checks of GetLastError directly follow the call they judge, because a later call may replace
 * the code. The move and delete test stands outside the fixture and manages its own folder.
 */
#include "platform/win32/file_api.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/win32/code_page_api.h"

namespace {

class FileApiTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X characters in place, so the string must be writable and
    // afterwards holds the folder's real name.
    std::string pattern = testing::TempDir() + "/file_api_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_Folder = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(m_Folder); }

  std::string Path(const std::string& name) const { return (m_Folder / name).string(); }
  void Put(const std::string& name, const std::string& content) const {
    std::ofstream(Path(name), std::ios::binary) << content;
  }
  std::string Get(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The handle comes back unchecked: failure is INVALID_HANDLE_VALUE, not null, and the caller has
  // to close it.
  HANDLE Open(const std::string& name, DWORD access, DWORD disposition) const {
    return CreateFileA(Path(name).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  std::filesystem::path m_Folder;
};

LONGLONG Seek(HANDLE file, LONGLONG distance, DWORD method) {
  LARGE_INTEGER move;
  move.QuadPart = distance;
  LARGE_INTEGER position;
  // A seek that succeeds without storing a position returns -99, which differs from both a valid
  // offset and the -1 for failure.
  position.QuadPart = -99;
  if (!SetFilePointerEx(file, move, &position, method)) return -1;
  return position.QuadPart;
}

TEST_F(FileApiTest, CreationDispositionsFollowWindows) {
  // One row opens f from a known start, missing or holding old, and states the outcome, the last
  // error and what is left on disk.
  struct Case {
    const char* name;
    DWORD disposition;
    bool existsBefore;
    bool opens;
    DWORD lastError;
    const char* contentAfter;  // null: no file afterwards
  };
  const Case cases[] = {
      {"create new, missing", CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {"create new, existing", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {"create always, missing", CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {"create always, existing", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {"open existing, missing", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"open existing, existing", OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
      {"open always, missing", OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {"open always, existing", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {"truncate existing, missing", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"truncate existing, existing", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
      {"unknown disposition", 77, true, false, ERROR_INVALID_PARAMETER, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Path("f"));
    if (c.existsBefore) Put("f", "old");
    HANDLE file = Open("f", GENERIC_READ | GENERIC_WRITE, c.disposition);
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
    // The code matters on success too: CREATE_ALWAYS and OPEN_ALWAYS open an existing file yet
    // report ERROR_ALREADY_EXISTS, and a plain success must reset the code left by the row before.
    EXPECT_EQ(GetLastError(), c.lastError);
    if (file != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(file));
    }
    EXPECT_EQ(std::filesystem::exists(Path("f")), c.contentAfter != nullptr);
    if (c.contentAfter) {
      EXPECT_EQ(Get("f"), c.contentAfter);
    }
  }
}

TEST_F(FileApiTest, MissingFolderAndFoldersThemselvesAreRefused) {
  EXPECT_EQ(Open("nowhere/f", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  // A missing parent folder has its own code; a missing file in an existing folder gives
  // ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  std::filesystem::create_directory(Path("dir"));
  EXPECT_EQ(Open("dir", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(CreateFileA("", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileW(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
}

TEST_F(FileApiTest, WidePathIsUtf8WithEitherSeparator) {
  std::filesystem::create_directory(Path("sub"));
  const std::string folder = m_Folder.string();
  // Mixes both separators and characters of two, three and four UTF-8 bytes; U+1F600 is a
  // surrogate pair in UTF-16. Widening the folder byte by byte is right only while its name is
  // ASCII.
  const std::u16string wide =
      std::u16string(folder.begin(), folder.end()) + u"\\sub/\u00e9t\u00e9 \u4e2d\U0001F600.txt";
  HANDLE file =
      CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(WriteFile(file, "hi", 2, &written, nullptr));
  EXPECT_EQ(written, 2u);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_EQ(Get("sub/\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD\xF0\x9F\x98\x80.txt"), "hi");
}

TEST_F(FileApiTest, NarrowPathIsAnsiText) {
  const std::u16string name = u"r\u00e9sum\u00e9.txt";
  char narrow[64] = {};
  BOOL usedDefault = FALSE;
  ASSERT_GT(WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, narrow, sizeof narrow, nullptr, &usedDefault),
            0);
  // Without an e-acute the name would hold a substitute character and could not match the file
  // looked up below.
  if (usedDefault) GTEST_SKIP() << "the ANSI code page " << GetACP() << " has no e-acute";
  HANDLE file = CreateFileA((m_Folder.string() + "\\" + narrow).c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  EXPECT_TRUE(std::filesystem::exists(Path("r\xC3\xA9sum\xC3\xA9.txt")));
}

TEST_F(FileApiTest, ReadWriteAndSeekTable) {
  HANDLE file = Open("rw", GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD count = 0;
  ASSERT_TRUE(WriteFile(file, "0123456789", 10, &count, nullptr));
  struct Case {
    LONGLONG distance;
    DWORD method;
    LONGLONG position;  // -1: the seek fails
    DWORD toRead;
    const char* read;
  };
  // Rows share one file pointer, so their order counts: reading 4 bytes from 0 leaves it at 4, and
  // 2 further gives 6, where a request for 10 yields the 4 bytes left. Position 25 lies past the
  // end, where a read succeeds with no bytes; 30 back from there would be -5 and fails. Method 9
  // is not a seek method.
  const Case cases[] = {
      {0, FILE_BEGIN, 0, 4, "0123"},  {2, FILE_CURRENT, 6, 10, "6789"},
      {-3, FILE_END, 7, 2, "78"},     {0, FILE_END, 10, 5, ""},
      {25, FILE_BEGIN, 25, 5, ""},    {-1, FILE_BEGIN, -1, 0, ""},
      {-30, FILE_CURRENT, -1, 0, ""}, {1, 9, -1, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "distance " << c.distance << " method " << c.method);
    const LONGLONG position = Seek(file, c.distance, c.method);
    EXPECT_EQ(position, c.position);
    if (position < 0) {
      EXPECT_TRUE(GetLastError() == ERROR_NEGATIVE_SEEK || GetLastError() == ERROR_INVALID_PARAMETER);
      continue;
    }
    char buffer[16] = {};
    // A read at the end must store 0 itself, not leave the old value.
    count = 99;
    EXPECT_TRUE(ReadFile(file, buffer, c.toRead, &count, nullptr));
    EXPECT_EQ(std::string(buffer, count), c.read);
  }
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(file, &size));
  EXPECT_EQ(size.QuadPart, 10);
  EXPECT_TRUE(FlushFileBuffers(file));
  EXPECT_TRUE(CloseHandle(file));
}

TEST_F(FileApiTest, SetEndOfFileCutsAndExtendsAtThePointer) {
  Put("cut", "0123456789");
  HANDLE file = Open("cut", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  ASSERT_EQ(Seek(file, 4, FILE_BEGIN), 4);
  ASSERT_TRUE(SetEndOfFile(file));
  EXPECT_EQ(std::filesystem::file_size(Path("cut")), 4u);
  // The pointer may go beyond the 4 bytes left; setting the end there adds two zero bytes.
  ASSERT_EQ(Seek(file, 6, FILE_BEGIN), 6);
  ASSERT_TRUE(SetEndOfFile(file));
  CloseHandle(file);
  // The explicit length keeps the two zeros, where a plain C string would end after 0123.
  EXPECT_EQ(Get("cut"), std::string("0123\0\0", 6));
}

TEST_F(FileApiTest, AccessModeIsEnforced) {
  Put("ro", "data");
  HANDLE reader = Open("ro", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  // Starts nonzero to show that a refused write resets the count.
  DWORD count = 7;
  EXPECT_FALSE(WriteFile(reader, "x", 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(SetEndOfFile(reader));
  EXPECT_FALSE(FlushFileBuffers(reader));
  CloseHandle(reader);

  HANDLE writer = Open("ro", GENERIC_WRITE, OPEN_EXISTING);
  char buffer[4];
  EXPECT_FALSE(ReadFile(writer, buffer, 4, &count, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(ReadFile(writer, buffer, 4, &count, buffer)) << "overlapped reads are not offered";
  CloseHandle(writer);
  EXPECT_EQ(Get("ro"), "data");
}

TEST_F(FileApiTest, StaleAndForeignHandlesAreRefused) {
  HANDLE file = Open("h", GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_TRUE(CloseHandle(file));
  int notAHandle = 0;
  // Covers a handle already closed, the two usual empty values and a pointer to something that was
  // never a handle.
  for (HANDLE bad :
       {file, INVALID_HANDLE_VALUE, static_cast<HANDLE>(nullptr), static_cast<HANDLE>(&notAHandle)}) {
    // Clears the code so that the one from the last pass cannot satisfy the check.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(CloseHandle(bad));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    DWORD count = 0;
    EXPECT_FALSE(WriteFile(bad, "x", 1, &count, nullptr));
    LARGE_INTEGER size;
    EXPECT_FALSE(GetFileSizeEx(bad, &size));
  }
}

TEST_F(FileApiTest, LastErrorBelongsToEachThread) {
  SetLastError(ERROR_DISK_FULL);
  // A new thread starts with no error, and the join makes sure its own code is set before the
  // first thread looks again.
  std::thread([] {
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    SetLastError(ERROR_ACCESS_DENIED);
  }).join();
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
}

}  // namespace

TEST(FileApiMoveAndDelete, MoveReplacesOnlyWhenAskedAndDeleteRemoves) {
  const std::string dir = testing::TempDir() + "/ktw_move_" + std::to_string(::getpid());
  ::mkdir(dir.c_str(), 0700);
  const std::string from = dir + "/from.txt", to = dir + "/to.txt";
  auto write = [](const std::string& path, const char* text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs(text, f);
    std::fclose(f);
  };
  auto read = [](const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::string("<missing>");
    char buffer[64] = {};
    size_t n = std::fread(buffer, 1, sizeof(buffer) - 1, f);
    std::fclose(f);
    return std::string(buffer, n);
  };
  write(from, "new");
  write(to, "old");
  // Without the replace flag the move fails and leaves both files, so the second attempt can still
  // move from.
  EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), 0));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(read(to), "old");
  EXPECT_TRUE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(read(to), "new");
  EXPECT_EQ(read(from), "<missing>");
  const std::u16string wide(to.begin(), to.end());
  EXPECT_TRUE(DeleteFileW(wide.c_str()));
  EXPECT_EQ(read(to), "<missing>");
  EXPECT_FALSE(DeleteFileA(to.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A folder is refused; with both files gone it is empty, as rmdir needs.
  EXPECT_FALSE(DeleteFileA(dir.c_str()));
  ::rmdir(dir.c_str());
}

namespace {

TEST_F(FileApiTest, EmptyingAFileNeverGoesThroughALink) {
  Put("precious", "keep me");
  std::filesystem::create_symlink(Path("precious"), Path("link"));
  // Both dispositions empty an existing file, so following the link would wipe precious.
  for (DWORD disposition : {CREATE_ALWAYS, TRUNCATE_EXISTING}) {
    SCOPED_TRACE(disposition);
    EXPECT_EQ(Open("link", GENERIC_WRITE, disposition), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  EXPECT_EQ(Get("precious"), "keep me");
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link")));
  // Opening without emptying still follows the link, as Windows does.
  HANDLE file = Open("link", GENERIC_READ, OPEN_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
}

TEST_F(FileApiTest, FullDiskFolderFailsEveryWriteThere) {
  std::filesystem::create_directories(Path("full"));
  // Set only around the two opens: the write to full fails after the variable is gone, so the
  // choice is made no later than the open. Creating the file there still succeeds and leaves it
  // empty.
  setenv("KTW_DISK_FULL_FOLDER", Path("full").c_str(), 1);
  HANDLE full = Open("full/out.pdf", GENERIC_WRITE, CREATE_NEW);
  HANDLE elsewhere = Open("out.pdf", GENERIC_WRITE, CREATE_NEW);
  unsetenv("KTW_DISK_FULL_FOLDER");
  ASSERT_NE(full, INVALID_HANDLE_VALUE);
  ASSERT_NE(elsewhere, INVALID_HANDLE_VALUE);
  DWORD written = 99;
  EXPECT_FALSE(WriteFile(full, "%PDF", 4, &written, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(WriteFile(elsewhere, "%PDF", 4, &written, nullptr));
  CloseHandle(full);
  CloseHandle(elsewhere);
  EXPECT_EQ(Get("full/out.pdf"), "");
  EXPECT_EQ(Get("out.pdf"), "%PDF");
}

}  // namespace
