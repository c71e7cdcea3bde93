// The user's picture against a loopback server: the cached file holds exactly the bytes served,
// over http and https as the address says, and an oversized or missing picture gives none.
#include "addin/account/user_avatar.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/win32/registry.h"
#include "platform/win32/utf16.h"
#include "services/util/file_paths.h"
#include "tests/support/local_http_server.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class UserAvatar : public ::testing::Test {
 protected:
  void SetUp() override {
    m_work = fs::temp_directory_path() / ("ktw_avatar_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_work);
    fs::create_directories(m_work / "www");
    fs::create_directories(m_work / "home");
    setenv("KTW_PROFILE_ROOT", (m_work / "home").string().c_str(), 1);
    setenv("HOME", (m_work / "home").string().c_str(), 1);
#ifndef _WIN32
    // Windows takes its temporary folder from TMP and TEMP; TMPDIR names the host shell's there.
    setenv("TMPDIR", (m_work / "home").string().c_str(), 1);
#endif
    setenv("KTW_REGISTRY_FILE", (m_work / "registry.txt").string().c_str(), 1);
#ifdef _WIN32
    // The reader's folders go under Documents, which the shell takes from the user's shell folders:
    // in the test's own registry, so that nothing lands in the real profile.
    HKEY folders = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER,
                              u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
                              0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &folders, nullptr),
              ERROR_SUCCESS);
    fs::create_directories(m_work / "home" / "Documents");
    const std::u16string documents = KtwUtf8ToUtf16((m_work / "home" / "Documents").string());
    RegSetValueExW(folders, u"Personal", 0, REG_SZ, reinterpret_cast<const BYTE*>(documents.c_str()),
                   static_cast<DWORD>((documents.size() + 1) * sizeof(char16_t)));
    RegCloseKey(folders);
#endif
    m_picture.resize(70000);
    for (size_t i = 0; i < m_picture.size(); ++i) m_picture[i] = static_cast<char>((i * 131) >> 3);
    std::ofstream(m_work / "www" / "u.png", std::ios::binary) << m_picture;
  }
  void TearDown() override {
#ifndef _WIN32
    unsetenv("TMPDIR");
#endif
    fs::remove_all(m_work);
  }
  fs::path m_work;
  std::string m_picture;
};

TEST_F(UserAvatar, CachedPictureIsByteEqualToWhatWasServed) {
  for (auto mode : {CLocalHttpServer::kPlain, CLocalHttpServer::kTls}) {
#ifdef _WIN32
    // WinINet trusts the system's certificate store only, which the test's own certificate is not
    // in (the plain half has run by then).
    if (mode == CLocalHttpServer::kTls)
      GTEST_SKIP() << "https: the self-signed test certificate is not in the store";
#endif
    CLocalHttpServer server(mode, m_work / "www", m_work / "server");
    ASSERT_TRUE(server.ok()) << server.error();
    std::string url = server.Base(mode == CLocalHttpServer::kTls ? "https" : "http") + "/u.png";
    bool aborted = true;
    std::u16string path = FetchUserAvatar(KtwUtf8ToUtf16(url), u"a/b@example.com", nullptr, &aborted);
    ASSERT_FALSE(path.empty()) << url;
    EXPECT_FALSE(aborted);
    EXPECT_EQ(Read(KtwNativePath(path)), m_picture) << url;
    EXPECT_NE(KtwUtf16ToUtf8(path).find("a_b@example.com"), std::string::npos) << KtwUtf16ToUtf8(path);
    EXPECT_EQ(KtwUtf16ToUtf8(path).rfind(m_work.string(), 0), 0u) << KtwUtf16ToUtf8(path);
  }
}

// Downloads left behind by an earlier run keep their names; the new one takes the next free name.
TEST_F(UserAvatar, LeftoverDownloadsAreSteppedAroundAndKept) {
  const fs::path downloads = KtwNativePath(GetDrmFolder(2, u"Temp"));
  ASSERT_FALSE(downloads.empty());
  fs::create_directories(downloads);
  std::ofstream(downloads / "avatar.png") << "old";
  std::ofstream(downloads / "avatar_1.png") << "older";
  CLocalHttpServer server(CLocalHttpServer::kPlain, m_work / "www", m_work / "server");
  ASSERT_TRUE(server.ok()) << server.error();
  std::u16string path = FetchUserAvatar(KtwUtf8ToUtf16(server.Base() + "/u.png"), u"u@x", nullptr, nullptr);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(Read(KtwNativePath(path)), m_picture);
  EXPECT_EQ(Read(downloads / "avatar.png"), "old");
  EXPECT_EQ(Read(downloads / "avatar_1.png"), "older");
  EXPECT_FALSE(fs::exists(downloads / "avatar_2.png"));
}

TEST_F(UserAvatar, MissingOversizedOrAbandonedPictureGivesNone) {
  std::ofstream(m_work / "www" / "big.png", std::ios::binary) << std::string(kAvatarMaxBytes + 1, 'x');
  CLocalHttpServer server(CLocalHttpServer::kPlain, m_work / "www", m_work / "server");
  ASSERT_TRUE(server.ok()) << server.error();
  bool aborted = false;
  EXPECT_EQ(FetchUserAvatar(KtwUtf8ToUtf16(server.Base() + "/none.png"), u"u@x", nullptr, &aborted), u"");
  EXPECT_EQ(FetchUserAvatar(KtwUtf8ToUtf16(server.Base() + "/big.png"), u"u@x", nullptr, &aborted), u"");
  EXPECT_EQ(FetchUserAvatar(u"", u"u@x", nullptr, &aborted), u"");
  EXPECT_EQ(FetchUserAvatar(
                KtwUtf8ToUtf16(server.Base() + "/u.png"), u"u@x", [] { return false; }, &aborted),
            u"");
  EXPECT_TRUE(aborted);
}

}  // namespace
