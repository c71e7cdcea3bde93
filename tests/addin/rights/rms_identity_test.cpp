// The signed-in identities over the stand-in registry and profile folder, and the trace lines of
// the permission check.
#include "addin/rights/rms_identity.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "addin/rights/document_permission.h"
#include "platform/office/office_com_util.h"
#include "platform/win32/format.h"
#include "platform/win32/registry.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/utf16.h"

namespace fs = std::filesystem;

namespace {

class RmsIdentity : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ktw-rms-identity-XXXXXX";
    root_ = mkdtemp(pattern);
    setenv("KTW_REGISTRY_FILE", (root_ / "registry.txt").string().c_str(), 1);
    setenv("KTW_PROFILE_ROOT", (root_ / "profile").string().c_str(), 1);
  }
  void TearDown() override {
    if (!drm_.empty()) fs::remove_all(drm_);
    fs::remove_all(root_);
  }
  void SetText(const std::u16string& key, const char16_t* name, const std::u16string& value,
               DWORD type = REG_SZ) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(handle, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(handle);
  }
  void Office(const char16_t* version, const char16_t* id, const char16_t* address, bool profiled) {
    std::u16string base =
        std::u16string(u"Software\\Microsoft\\Office\\") + version + u"\\Common\\Identity\\";
    if (profiled) SetText(base + u"Profiles\\" + id, u"Unused", u"");
    SetText(base + u"Identities\\" + id, u"SigninName", address);
  }
  fs::path root_;
  fs::path drm_;
};

TEST_F(RmsIdentity, OfficeIdentitiesThenTheRightsClientThenTheLicenceFiles) {
  Office(u"16.0", u"A1", u"bob@x.com", true);
  Office(u"16.0", u"B2", u"Cy@X.com", true);
  Office(u"16.0", u"C3", u"dan@x.com", false);  // no profile: not signed in
  Office(u"16.0", u"D4", u"x.com@other.org", true);
  Office(u"15.0", u"E5", u"old@x.com", true);
  SetText(u"Software\\Classes\\Local Settings\\Software\\Microsoft\\MSIPC\\client\\Identities", u"Email",
          u"eve@y.com", REG_EXPAND_SZ);
  SetText(u"Software\\Classes\\Local Settings\\Software\\Microsoft\\MSIPC\\other\\Identities", u"Email",
          u"z@z.com", REG_DWORD);
  // The user's own local folder: on Windows that of the real profile, which the test leaves as
  // it found it.
  WCHAR local[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local), S_OK);
  drm_ = fs::path(KtwUtf16ToUtf8(local)) / "Microsoft" / "DRM";
  ASSERT_FALSE(fs::exists(drm_)) << drm_.string();
  const fs::path& drm = drm_;
  fs::create_directories(drm / "GIC-dir@x.com-{1}.drm");
  for (const char* name : {"GIC-bob@x.com.txt", "XYZ-bob@x.com-{AB}.drm", "GIC-fay@x.com-{AB12}.DRM"})
    std::ofstream(drm / name) << "licence";
  struct {
    int version;
    const char16_t* domain;
    std::u16string expected;
  } cases[] = {
      {16, u"@x.com", u"bob@x.com|Cy@X.com"},  // the domain must follow the first character
      {15, u"@x.com", u"old@x.com"},
      {16, u"@y.com", u"eve@y.com"},  // no Office identity: the rights client's
      {16, u"@q.com", u""},
      {14, u"@x.com", u"fay@x.com"},  // before 2013: the licence file's address
      {14, u"@y.com", u""},
      {14, nullptr, u"fay@x.com"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Rights::GetRmsIdentityEmails(c.version, c.domain), c.expected)
        << c.version << " " << (c.domain ? KtwUtf16ToUtf8(c.domain) : "null");
  std::u16string every = Rights::GetRmsIdentityEmails(16, nullptr);
  EXPECT_EQ(every, u"bob@x.com|Cy@X.com|x.com@other.org");
}

std::vector<std::u16string> g_lines;
void Capture(const char16_t* format, ...) {
  WCHAR buffer[512] = {};
  va_list args;
  va_start(args, format);
  FormatWindowsTextV(buffer, 512, format, args);
  va_end(args);
  g_lines.emplace_back(buffer);
}

TEST_F(RmsIdentity, PermissionCheckTracesItsDecision) {
  ATL::CComPtr<CPermission> permission;
  ASSERT_EQ(KtwCreateObject(permission), S_OK);
  permission->m_enabled = true;
  permission->m_author = u"ann@x.com";
  permission->Grant(u"Everyone", 24);
  permission->Grant(u"bob@x.com", 1);
  bool print = false;
  g_lines.clear();
  ASSERT_TRUE(Rights::UpdatePermission(
      permission, 16, [](int, const std::u16string&) { return std::u16string(u"bob@x.com"); }, print,
      &Capture));
  EXPECT_TRUE(print);
  ASSERT_GE(g_lines.size(), 5u);
  EXPECT_EQ(g_lines[1], u"ICommonInterface::updatePermission rms protected document");
  EXPECT_EQ(g_lines[2], u"ICommonInterface::updatePermission lCnt: 2");
  EXPECT_EQ(g_lines[3], u"ICommonInterface::updatePermission wsEmail: bob@x.com");
  EXPECT_EQ(g_lines.back(), u"ICommonInterface::updatePermission end-m_bPrintAuth: 1\n\n\n\n\n");
  EXPECT_NE(std::find(g_lines.begin(), g_lines.end(), u"ICommonInterface::updatePermission has print"),
            g_lines.end());
}

}  // namespace
