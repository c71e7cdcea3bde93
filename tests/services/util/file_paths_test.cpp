#include "services/util/file_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/library_loader.h"
#include "platform/win32/path_api.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/system_time.h"
#include "platform/win32/utf16.h"

namespace fs = std::filesystem;

namespace {

// The folder temporary files go to: the stand-in's TMPDIR, Windows' TMP. Empty restores the
// process's own.
void SetTempFolder(const fs::path& folder) {
#ifdef _WIN32
  // Initialised once, on the first call, before TMP is overwritten below. Reading it on each call
  // would save an earlier test's folder as the original.
  static const std::string original = std::getenv("TMP") ? std::getenv("TMP") : "";
  _putenv_s("TMP", folder.empty() ? original.c_str() : folder.string().c_str());
#else
  if (folder.empty())
    unsetenv("TMPDIR");
  else
    setenv("TMPDIR", folder.c_str(), 1);
#endif
}

// The user's documents: under the stand-in's profile root, or Windows' own folder.
fs::path DocumentsFolder(const fs::path& profileRoot) {
#ifdef _WIN32
  (void)profileRoot;
  // SHGetFolderPathW takes no length and expects room for MAX_PATH characters. If it fails, the
  // result is an empty path.
  WCHAR path[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, path) != S_OK) return {};
  return KtwNativePath(path);
#else
  return profileRoot / "Documents";
#endif
}

class FilePaths : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the six X's, so the pattern must be a writable array, not
    // a pointer to a literal.
    char pattern[] = "/tmp/ktw-paths-XXXXXX";
    root_ = mkdtemp(pattern);
    fs::create_directories(root_ / "tmp");
    setenv("KTW_PROFILE_ROOT", (root_ / "profile").string().c_str(), 1);
    SetTempFolder(root_ / "tmp");
  }
  void TearDown() override {
    SetTempFolder({});
    fs::remove_all(root_);
  }
  // Creates the missing parent folders first, because ofstream makes only the file. Binary mode
  // keeps the bytes as given, and the unnamed stream closes at the end of its statement, so the
  // file is complete when Write returns.
  static void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  }
  fs::path root_;
};

// Whether text is literal, then digits and one '-' as in the pattern ('9' a digit, '-' itself,
// 'X' a capital hexadecimal digit), then the tail.
bool Shaped(const std::string& text, const std::string& literal, const std::string& pattern,
            const std::string& tail) {
  // With the lengths equal, the compares and the index in the loop below stay inside text, and
  // nothing can stand between the three parts.
  if (text.size() != literal.size() + pattern.size() + tail.size()) return false;
  if (text.compare(0, literal.size(), literal) != 0 ||
      text.compare(text.size() - tail.size(), tail.size(), tail))
    return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = text[literal.size() + i];
    const bool ok = pattern[i] == '9'   ? (c >= '0' && c <= '9')
                    : pattern[i] == 'X' ? ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))
                                        : c == pattern[i];
    if (!ok) return false;
  }
  return true;
}

std::string Utf8(const std::u16string& text) {
  return KtwUtf16ToUtf8(text);
}

std::u16string Wide(const fs::path& path) {
  return KtwUtf8ToUtf16(path.string());
}

}  // namespace

TEST_F(FilePaths, ValidFileNameReplacesReservedAndControlCharactersAndCutsAt150) {
  // Index 160 lies beyond the cut, so only the characters at 3 and 7 can be seen replaced in the
  // 150 that remain.
  std::u16string name(200, u'x');
  name[3] = u'\t';
  name[7] = u':';
  name[160] = u'?';
  const CQV_WideString valid = MakeValidFileName(CQV_WideString(name.c_str()));
  ASSERT_EQ(valid.GetLength(), 150);
  EXPECT_EQ(valid.GetAt(3), u'_');
  EXPECT_EQ(valid.GetAt(7), u'_');
  // The escape \x1f ends before j, which is no hexadecimal digit. Nine characters are replaced,
  // one underscore for each.
  EXPECT_EQ(Utf8(MakeValidFileName(CQV_WideString(u"a/b\\c*d?e\"f<g>h|i\x1fj")).c_str()),
            "a_b_c_d_e_f_g_h_i_j");

  // The text is changed in place, so it is an array. Each bad character becomes one blank and
  // blanks are not merged: the colon, the blank and the quote after Q3 give three.
  WCHAR text[] = u"Q3: \"plan\" <draft>|v2?.xlsx";
  ReplaceInvalidFileNameChars(text, u' ');
  EXPECT_EQ(Utf8(text), "Q3   plan   draft  v2 .xlsx");
  ReplaceInvalidFileNameChars(nullptr, u' ');
}

TEST_F(FilePaths, TimeStampedTempPathUsesTheLocalTimeAndMakesNoFile) {
  // Every field has a fixed width with leading zeros, so comparing two stamps as text orders them
  // by time.
  auto stamp = [] {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char text[64];
    snprintf(text, sizeof(text), "%04u%02u%02u-%02u%02u%02u%03u", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond, now.wMilliseconds);
    return std::string(text);
  };
  const std::string before = stamp();
  const std::string path = Utf8(MakeTempFilePath(u"Out", u"pdf", true));
  const std::string after = stamp();
  // Compares the folders themselves rather than their spelling, so a link or another form of the
  // same path still passes.
  ASSERT_TRUE(fs::equivalent(fs::path(path).parent_path(), root_ / "tmp")) << path;
  const std::string name = fs::path(path).filename().string();
  ASSERT_TRUE(Shaped(name, "Out", "99999999-999999999", ".pdf")) << name;
  // Skips the three letters of "Out" and takes 8 date digits, the dash and 9 time digits, 18 in
  // all. The stamp must lie between those read before and after the call.
  EXPECT_GE(name.substr(3, 18), before);
  EXPECT_LE(name.substr(3, 18), after);
  EXPECT_FALSE(fs::exists(path));
  // A null prefix adds nothing, and a null extension becomes ".tmp".
  const std::string plain = fs::path(Utf8(MakeTempFilePath(nullptr, nullptr, true))).filename().string();
  EXPECT_TRUE(Shaped(plain, "", "99999999-999999999", ".tmp")) << plain;
}

TEST_F(FilePaths, UniqueTempPathKeepsThePlatformFileAndSwapsTheExtension) {
  const std::string unchanged = Utf8(MakeTempFilePath(u"Out", u"tmp", false));
  std::string unchangedName = fs::path(unchanged).filename().string();
#ifdef _WIN32
  // Wine writes the hexadecimal digits and the extension in small letters, Windows in capitals.
  if (GetProcAddress(GetModuleHandleW(u"ntdll.dll"), "wine_get_version"))
    std::transform(unchangedName.begin() + 3, unchangedName.end(), unchangedName.begin() + 3,
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
#endif
  // The number of digits is left open: 7 is the length of "Out" plus ".TMP", so a name of 11
  // characters must have 4 hexadecimal digits between them.
  ASSERT_TRUE(Shaped(unchangedName, "Out", std::string(unchangedName.size() - 7, 'X'), ".TMP")) << unchanged;
  EXPECT_TRUE(fs::exists(unchanged));
  // Only the returned name gets the new extension. The file that reserves the name stays on disk
  // with ".TMP", and no ".pdf" is made.
  const std::string swapped = Utf8(MakeTempFilePath(u"Out", u"pdf", false));
  ASSERT_EQ(fs::path(swapped).extension(), ".pdf");
  EXPECT_FALSE(fs::exists(swapped));
  EXPECT_TRUE(fs::exists(fs::path(swapped).replace_extension(".TMP")));
  EXPECT_NE(fs::path(swapped).stem(), fs::path(unchanged).stem());
  // With a temporary folder that does not exist, both ways of naming give an empty path instead of
  // one that cannot be used.
  SetTempFolder(root_ / "missing");
  EXPECT_TRUE(MakeTempFilePath(u"Out", u"pdf", false).empty());
  EXPECT_TRUE(MakeTempFilePath(u"Out", u"pdf", true).empty());
}

TEST_F(FilePaths, DrmFolderBuildsTheProductTreeAndHidesANewTemp) {
  const fs::path documents = DocumentsFolder(root_ / "profile") / "Varne files";
  fs::remove_all(documents);  // on Windows the user's own folder, from an earlier run
  const struct {
    int32_t appType;
    const char* product;
  } cases[] = {{2, "Reader"}, {3, "VADU"}, {6, "ReaderPlus"}, {5, "Corvane"}, {1, "Corvane"}};
  // The folder must also exist after the call, so asking for the path creates each level of it.
  for (const auto& c : cases) {
    const std::u16string folder = GetDrmFolder(c.appType, u"user@example.com");
    EXPECT_EQ(fs::path(KtwNativePath(folder)), documents / c.product / "user@example.com");
    EXPECT_TRUE(fs::is_directory(KtwNativePath(folder)));
  }
  const std::u16string temp = GetDrmFolder(2, u"temp");
  EXPECT_TRUE(GetFileAttributesW(temp.c_str()) & FILE_ATTRIBUTE_HIDDEN);
  // A folder that was already there keeps its attributes.
  fs::create_directories(documents / "Reader" / "Temp2");
  const std::u16string existing = GetDrmFolder(2, u"Temp2");
  EXPECT_FALSE(GetFileAttributesW(existing.c_str()) & FILE_ATTRIBUTE_HIDDEN);
  // A file where a level should be: no folder.
  Write(documents / "Blocked", "x");
  EXPECT_TRUE(GetDrmFolder(2, u"Blocked\\Inner").empty());
  fs::remove_all(documents);
}

TEST_F(FilePaths, FindByExtensionMatchesExactlyAndRecursesWithRelativePaths) {
  const fs::path top = root_ / "search";
  Write(top / "a.pdf", "1");
  // Matching is by exact case, so this file is not found under "pdf". Where names ignore case it
  // is the same file as a.pdf, and the expected lists hold either way.
  Write(top / "A.PDF", "2");
  Write(top / "notes.txt", "3");
  Write(top / "noextension", "4");
  Write(top / "sub" / "b.pdf", "5");
  Write(top / "sub" / "deeper" / "c.pdf", "6");
  // A folder whose name ends in the extension must not be reported as a file.
  fs::create_directories(top / "folder.pdf");
#ifndef _WIN32  // a folder link needs a privilege on Windows that the test program lacks
  fs::create_directory_symlink(top, top / "sub" / "loop");
#endif

  std::vector<std::u16string> found;
  ASSERT_TRUE(FindFilesByExtension(Wide(top), {u"pdf"}, found, false, u""));
  EXPECT_EQ(found, (std::vector<std::u16string>{u"a.pdf"}));
  found.clear();
  ASSERT_TRUE(FindFilesByExtension(Wide(top), {u"txt", u"pdf"}, found, true, u""));
  // The order in which a folder lists its entries is not fixed, so the result is sorted before
  // comparing. No path through "loop" may appear in it.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found,
            (std::vector<std::u16string>{u"a.pdf", u"notes.txt", u"sub\\b.pdf", u"sub\\deeper\\c.pdf"}));
  found.clear();
  // An empty extension selects names without a dot, and the last argument is put before each
  // result with a backslash.
  ASSERT_TRUE(FindFilesByExtension(Wide(top), {u""}, found, false, u"base"));
  EXPECT_EQ(found, (std::vector<std::u16string>{u"base\\noextension"}));
  EXPECT_FALSE(FindFilesByExtension(Wide(root_ / "absent"), {u"pdf"}, found, true, u""));
}

TEST_F(FilePaths, ReadFileStopsAtTheFirstZeroByteAndDecodesUtf8) {
  // The length 9 counts bytes: 3 letters, 2 for the accented one, a blank and 3 for the last
  // character. The zero is appended separately because a plain literal would end there.
  Write(root_ / "text.xml", std::string("caf\xc3\xa9 \xe4\xb8\xad", 9) + std::string(1, '\0') + "after");
  CQV_WideString text(u"stale");
  ASSERT_TRUE(ReadFileToString(CQV_WideString(Wide(root_ / "text.xml").c_str()), text));
  EXPECT_EQ(std::u16string(text.c_str()), u"caf\u00e9 \u4e2d");
  Write(root_ / "empty.xml", "");
  ASSERT_TRUE(ReadFileToString(CQV_WideString(Wide(root_ / "empty.xml").c_str()), text));
  EXPECT_TRUE(text.IsEmpty());
  // An empty file succeeds and clears the text, while a file that cannot be opened fails and
  // leaves it alone.
  text = u"kept";
  EXPECT_FALSE(ReadFileToString(CQV_WideString(Wide(root_ / "missing.xml").c_str()), text));
  EXPECT_EQ(std::u16string(text.c_str()), u"kept");
}

TEST_F(FilePaths, AnsiConversionUsesTheCodePage) {
  EXPECT_EQ(WideToAnsi(u"caf\u00e9"), "caf\xe9");
#ifndef _WIN32  // the stand-in's code page is a setting; Windows' is the system's
  setenv("KTW_ACP", "1251", 1);
  EXPECT_EQ(WideToAnsi(u"\u0416"), "\xc6");
  unsetenv("KTW_ACP");
#endif
  EXPECT_EQ(WideToAnsi(nullptr), "");
  EXPECT_FALSE(IsInSplwow64());  // the test program is not the spooler's host
}
