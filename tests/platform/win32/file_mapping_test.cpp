/*
 * Covers named shared memory, its views and the INI readers, partly across two processes. The main
 * test writes an INI path into a named mapping, lets a child process open that mapping by name,
 * read settings through the path and set a named event, and then checks that event and the
 * lifetime of the name in the parent. The other tests go through refused mapping requests and the
 * exact lengths and text the INI calls return.
 */
#include "platform/win32/file_mapping.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/win32/ini_profile.h"
#include "platform/win32/synchronization.h"
#include "tests/platform/win32/win32_test_env.h"

namespace {

class FileMapping : public ::testing::Test {
 protected:
  Win32TestFolder folder_;
};

// A tool publishes an INI path in a named mapping and waits on an event that the process reading
// it sets, the way a running logger is redirected from outside.
TEST_F(FileMapping, NamedMappingCarriesDataToAnotherProcess) {
  const std::string ini = folder_.path() + "/log.ini";
  {
    std::ofstream out(ini);
    out << "; redirect\r\n[Settings]\r\nlevel = 3\r\nappender=0\r\nfilename=\"" << folder_.path()
        << "/out.log\"\r\n";
  }
  // INVALID_HANDLE_VALUE asks for memory without a file behind it; 520 bytes hold 260 two-byte
  // units, the size of the child's path array.
  HANDLE mapping =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 520, u"ExcelAddin_Setting");
  ASSERT_NE(nullptr, mapping);
  auto* view = static_cast<char16_t*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(nullptr, view);
  const std::u16string wide = KtwUtf8ToUtf16(ini);
  std::memcpy(view, wide.c_str(), (wide.size() + 1) * 2);
  HANDLE finish = CreateEventW(nullptr, TRUE, FALSE, u"ExcelAddin_Finish");

  EXPECT_EQ(0, RunInChild([] {
              HANDLE m = OpenFileMappingW(FILE_MAP_READ, FALSE, u"ExcelAddin_Setting");
              if (!m) return false;
              char16_t path[260] = {};
              const void* v = MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0);
              if (!v || MapViewOfFile(m, FILE_MAP_WRITE, 0, 0, 0)) return false;  // read access only
              std::memcpy(path, v, 520);
              UnmapViewOfFile(v);
              CloseHandle(m);
              WCHAR file[260];
              // Section and key match without regard to case.
              if (GetPrivateProfileIntW(u"settings", u"LEVEL", 0, path) != 3) return false;
              if (static_cast<int>(GetPrivateProfileIntW(u"Settings", u"missing", -1, path)) != -1)
                return false;
              if (GetPrivateProfileStringW(u"Settings", u"filename", u"", file, 260, path) == 0) return false;
              // The quotes around the value in the file must be gone.
              if (std::u16string(file).find(u"/out.log") == std::u16string::npos || file[0] == u'"')
                return false;
              HANDLE e = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"ExcelAddin_Finish");
              return e && SetEvent(e) && CloseHandle(e);
            }));
  // A timeout of 0 does not wait, so the child must already have set the event.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(finish, 0));
  // The view outlives the mapping handle.
  EXPECT_TRUE(CloseHandle(mapping));
  EXPECT_EQ(wide, std::u16string(view));
  // The open view alone keeps the name alive; after the unmap below nothing does.
  HANDLE reopened = OpenFileMappingW(FILE_MAP_READ, FALSE, u"ExcelAddin_Setting");
  EXPECT_NE(nullptr, reopened);
  CloseHandle(reopened);
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_EQ(nullptr, OpenFileMappingW(FILE_MAP_READ, FALSE, u"ExcelAddin_Setting"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  CloseHandle(finish);
}

TEST_F(FileMapping, BadRequestsAreRefused) {
  EXPECT_EQ(nullptr, CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 4096, nullptr);
  ASSERT_NE(nullptr, mapping);
  EXPECT_EQ(nullptr, MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  // Offsets must be multiples of the 64 KiB allocation granularity, so 4096 is refused although it
  // is a whole page.
  EXPECT_EQ(nullptr, MapViewOfFile(mapping, FILE_MAP_READ, 0, 4096, 0));
  EXPECT_EQ(ERROR_MAPPED_ALIGNMENT, GetLastError());
  EXPECT_EQ(nullptr, MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 8192));  // beyond the end
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  ASSERT_NE(nullptr, view);
  EXPECT_EQ(0, static_cast<const char*>(view)[4095]);
  EXPECT_EQ(4096u, KtwMappedViewSize(view));
  EXPECT_EQ(0u, KtwMappedViewSize(static_cast<const char*>(view) + 1));  // no view starts there
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_EQ(0u, KtwMappedViewSize(view));
  EXPECT_FALSE(UnmapViewOfFile(view));
  CloseHandle(mapping);
  // Events and mappings share one set of names, so a mapping cannot take a name an event holds.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, u"Taken");
  EXPECT_EQ(nullptr, CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, u"Taken"));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  CloseHandle(event);
}

TEST_F(FileMapping, IniListsAndCutsLikeWindows) {
  const std::string ini = folder_.path() + "/list.ini";
  {
    std::ofstream out(ini);
    // The first section must be found despite the byte order mark before it.
    out << "\xEF\xBB\xBF[One]\na=1\nb = 0x1F\n[Two]\nc=-5\nd=text\n";
  }
  const std::u16string path = KtwUtf8ToUtf16(ini);
  WCHAR buffer[32];
  // A null section lists the section names: 3 + 1 + 3 + 1 = 8 units, not counting the final extra
  // terminator, which makes the 9 compared.
  EXPECT_EQ(8u, GetPrivateProfileStringW(nullptr, nullptr, nullptr, buffer, 32, path.c_str()));
  EXPECT_EQ(0, std::memcmp(u"One\0Two\0\0", buffer, 9 * 2));
  EXPECT_EQ(4u, GetPrivateProfileStringW(u"one", nullptr, nullptr, buffer, 32, path.c_str()));
  EXPECT_EQ(0, std::memcmp(u"a\0b\0\0", buffer, 5 * 2));
  // The prefix selects hexadecimal: 16 + 15 = 31.
  EXPECT_EQ(31u, GetPrivateProfileIntW(u"One", u"b", 0, path.c_str()));
  EXPECT_EQ(-5, static_cast<int>(GetPrivateProfileIntW(u"Two", u"c", 0, path.c_str())));
  // The key exists, so text that is no number gives 0 instead of the default 9.
  EXPECT_EQ(0u, GetPrivateProfileIntW(u"Two", u"d", 9, path.c_str()));
  EXPECT_EQ(2u, GetPrivateProfileStringW(u"Two", u"d", u"", buffer, 3, path.c_str()));  // cut
  EXPECT_EQ(std::u16string(u"te"), buffer);
  // Trailing blanks of the default are dropped, leaving 3 units.
  EXPECT_EQ(3u, GetPrivateProfileStringW(u"Two", u"none", u"def  ", buffer, 32, path.c_str()));
  EXPECT_EQ(std::u16string(u"def"), buffer);
  EXPECT_EQ(7u, GetPrivateProfileIntW(u"Two", u"c", 7, u"/nonexistent/file.ini"));
}

}  // namespace
