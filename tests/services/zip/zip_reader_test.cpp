// The ZIP reader against archives written by python3's zipfile (make_archives.py) and by zip,
// with unzip as the oracle of where each entry lands.
#include "services/zip/zip_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/win32/utf16.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every file and folder under root, relative, with the files' bytes.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (auto& item : fs::recursive_directory_iterator(root)) {
    std::string name = fs::relative(item.path(), root).string();
    tree[name] = item.is_directory() ? std::string("<dir>") : Read(item.path());
  }
  return tree;
}

std::u16string Wide(const fs::path& path) {
  return KtwUtf8ToUtf16(path.string());
}

// Whether this user may write a file marked read-only.
bool MayWriteReadOnlyFiles(const fs::path& folder) {
  const fs::path probe = folder / "read_only_probe";
  std::ofstream(probe) << "x";
  const auto write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  fs::permissions(probe, write, fs::perm_options::remove);
  const bool writable = std::ofstream(probe, std::ios::app).good();
  fs::permissions(probe, fs::perms::owner_write, fs::perm_options::add);
  fs::remove(probe);
  return writable;
}

class ZipReader : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = fs::temp_directory_path() / ("ktw_zip_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_root);
    m_archives = m_root / "archives";
    std::string command = "/usr/bin/python3 " KTW_SOURCE_DIR "/tests/services/zip/make_archives.py '" +
                          m_archives.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << "python3 is needed for the fixtures";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(m_root, fs::perms::all, fs::perm_options::add, ignored);
    for (auto& item : fs::recursive_directory_iterator(m_root, ignored))
      fs::permissions(item.path(), fs::perms::owner_write, fs::perm_options::add, ignored);
    fs::remove_all(m_root, ignored);
  }
  fs::path m_root;
  fs::path m_archives;
};

TEST_F(ZipReader, PackageEntriesLandWhereUnzipPutsThemAndNeverOutside) {
  fs::path ours = m_root / "deep" / "ours";
  fs::path theirs = m_root / "deep" / "theirs";
  fs::create_directories(theirs);
  ASSERT_TRUE(UnzipArchiveToFolder(Wide(m_archives / "escape.zip"), Wide(ours), nullptr));
  std::string command = "cd '" + theirs.string() + "' && unzip -qq '" + (m_archives / "escape.zip").string() +
                        "' 2>/dev/null; test -f evil.txt";
  ASSERT_EQ(std::system(command.c_str()), 0) << "unzip is needed as the oracle";
  EXPECT_EQ(Tree(ours), Tree(theirs));
  EXPECT_EQ(Read(ours / "evil.txt"), "evil\n");
  EXPECT_FALSE(fs::exists(m_root / "evil.txt"));
  EXPECT_FALSE(fs::exists(m_root / "deep" / "evil.txt"));
}

TEST_F(ZipReader, CleanedNamesStayBelowTheBaseFolder) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"C:\\dir\\..\\x.txt", u"x.txt"},   {u"../../evil.txt", u"evil.txt"},
      {u"/abs/file.txt", u"abs/file.txt"}, {u"a/../../b/../c.txt", u"c.txt"},
      {u"..\\..\\w.txt", u"w.txt"},        {u"\\\\server\\s.txt", u"server\\s.txt"},
      {u"C:/../D:/e.txt", u"e.txt"},       {u"plain/name.txt", u"plain/name.txt"},
  };
  for (auto& [name, cleaned] : cases) EXPECT_EQ(CleanZipEntryName(name), cleaned) << KtwUtf16ToUtf8(name);

  fs::path out = m_root / "drive";
  ASSERT_TRUE(UnzipArchiveToFolder(Wide(m_archives / "drive.zip"), Wide(out), nullptr));
  EXPECT_EQ(Read(out / "x.txt"), "x\n");
}

TEST_F(ZipReader, FindsTheArchiveBehindAStubAndBeforeALongComment) {
  for (const char* name : {"plain.zip", "stub.zip"}) {
    fs::path out = m_root / name;
    ASSERT_TRUE(UnzipArchiveToFolder(Wide(m_archives / name), Wide(out), nullptr)) << name;
    EXPECT_EQ(Read(out / "hello.txt"), "hello\n") << name;
  }
  ZipHandle* handle = OpenZipForReading(Wide(m_archives / "stub.zip"), nullptr);
  ASSERT_NE(handle, nullptr);
  ZipEntryInfo info;
  EXPECT_EQ(GetZipEntry(handle, -1, &info), ZipErrNone);
  EXPECT_EQ(info.index, 1);
  EXPECT_EQ(GetZipEntry(handle, 1, &info), ZipErrArgs);
  EXPECT_EQ(GetZipLastError(), ZipErrArgs);
  EXPECT_EQ(CloseZip(handle), ZipErrNone);
  EXPECT_EQ(CloseZip(nullptr), ZipErrArgs);
  EXPECT_EQ(OpenZipForReading(Wide(m_archives / "missing.zip"), nullptr), nullptr);
  EXPECT_EQ(GetZipLastError(), ZipErrNoFile);
}

TEST_F(ZipReader, CrcMismatchFailsTheEntryAndLeavesNoFile) {
  ZipHandle* handle = OpenZipForReading(Wide(m_archives / "badcrc.zip"), nullptr);
  ASSERT_NE(handle, nullptr);
  fs::path out = m_root / "bad";
  SetUnzipBaseFolder(handle, Wide(out));
  EXPECT_EQ(UnzipZipEntry(handle, 0, u"bad.txt"), ZipErrCorrupt);
  EXPECT_FALSE(fs::exists(out / "bad.txt"));
  CloseZip(handle);
}

TEST_F(ZipReader, EntryDataOfAnotherSizeThanDeclaredFailsAndLeavesNoFile) {
  for (const char* archive : {"longer.zip", "shorter.zip"}) {
    SCOPED_TRACE(archive);
    ZipHandle* handle = OpenZipForReading(Wide(m_archives / archive), nullptr);
    ASSERT_NE(handle, nullptr);
    fs::path out = m_root / "sizes";
    SetUnzipBaseFolder(handle, Wide(out));
    ZipEntryInfo info;
    ASSERT_EQ(GetZipEntry(handle, 0, &info), ZipErrNone);
    EXPECT_EQ(UnzipZipEntry(handle, 0, info.name), ZipErrCorrupt);
    EXPECT_FALSE(fs::exists(out / std::u16string(info.name)));
    CloseZip(handle);
  }
}

TEST_F(ZipReader, ExtendedTimestampAndReadOnlyEntries) {
  ZipHandle* handle = OpenZipForReading(Wide(m_archives / "times.zip"), nullptr);
  ASSERT_NE(handle, nullptr);
  fs::path out = m_root / "times";
  SetUnzipBaseFolder(handle, Wide(out));
  ASSERT_EQ(UnzipZipEntry(handle, 0, u"stamped.txt"), ZipErrNone);
  struct stat info {};
  ASSERT_EQ(::stat((out / "stamped.txt").string().c_str(), &info), 0);
  EXPECT_EQ(info.st_mtime, 1000000000);
  EXPECT_EQ(UnzipZipEntry(handle, 1, u"locked.txt"), ZipErrNone);
  EXPECT_EQ(Read(out / "locked.txt"), "locked\n");
  ASSERT_EQ(::stat((out / "locked.txt").string().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & S_IWUSR, 0u);
  // The first copy is read-only, so the second cannot replace it (root writes it anyway, and so
  // does Windows under Wine run by root).
  if (!MayWriteReadOnlyFiles(m_root)) {
    EXPECT_EQ(UnzipZipEntry(handle, 1, u"locked.txt"), ZipErrNoFile);
  }
  CloseZip(handle);
}

TEST_F(ZipReader, EncryptedEntryNeedsItsPassword) {
  fs::path source = m_root / "s.txt";
  std::ofstream(source, std::ios::binary) << "secret\n";
  fs::path archive = m_archives / "enc.zip";
  std::string command = "cd '" + m_root.string() + "' && zip -q -P pw '" + archive.string() + "' s.txt";
  ASSERT_EQ(std::system(command.c_str()), 0) << "zip is needed to make the encrypted archive";

  fs::path out = m_root / "enc";
  ZipHandle* handle = OpenZipForReading(Wide(archive), nullptr);
  ASSERT_NE(handle, nullptr);
  SetUnzipBaseFolder(handle, Wide(out));
  EXPECT_EQ(UnzipZipEntry(handle, 0, u"none.txt"), ZipErrPassword);
  EXPECT_EQ(fs::file_size(out / "none.txt"), 0u);
  CloseZip(handle);

  handle = OpenZipForReading(Wide(archive), "pw");
  ASSERT_NE(handle, nullptr);
  SetUnzipBaseFolder(handle, Wide(out));
  EXPECT_EQ(UnzipZipEntry(handle, 0, u"s.txt"), ZipErrNone);
  EXPECT_EQ(Read(out / "s.txt"), "secret\n");
  CloseZip(handle);

  // About one wrong password in 256 passes the entry's one-byte check and decrypts to noise: every
  // one is still a wrong password, and leaves no noise behind.
  for (int i = 0; i < 1500; ++i) {
    const std::string wrong = "wrong" + std::to_string(i);
    handle = OpenZipForReading(Wide(archive), wrong.c_str());
    ASSERT_NE(handle, nullptr);
    SetUnzipBaseFolder(handle, Wide(out));
    ASSERT_EQ(UnzipZipEntry(handle, 0, u"w.txt"), ZipErrPassword) << wrong;
    CloseZip(handle);
    std::error_code error;
    ASSERT_TRUE(!fs::exists(out / "w.txt") || fs::file_size(out / "w.txt", error) == 0) << wrong;
  }
}

}  // namespace
