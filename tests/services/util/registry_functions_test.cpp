/*
 * Checks the registry helpers and the product settings built on them. The fixture names a new
 * registry file and profile root for each test, so a test starts without values, writes those it
 * needs with SetDword or SetText, and calls the function under test. Many checks build on the
 * steps before them: a value is added or changed and the same question asked again, to show which
 * key takes precedence. Reordering statements inside a test therefore changes what it proves.
 */
#include "services/util/registry_access.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/win32/library_loader.h"
#include "platform/win32/module_resources.h"
#include "platform/win32/utf16.h"
#include "services/util/feature_switches.h"
#include "services/util/product_identity.h"
#include "tests/support/program_version.h"

namespace fs = std::filesystem;

namespace {

class RegistryFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ktw-util-test-XXXXXX";
    root_ = mkdtemp(pattern);
    // Only the path is chosen here. The file does not exist until something is stored, and
    // RegistryInode gives 0 until then.
    registry_ = root_ / "registry.txt";
    setenv("KTW_REGISTRY_FILE", registry_.string().c_str(), 1);
    setenv("KTW_PROFILE_ROOT", (root_ / "profile").string().c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Creates the key if it is absent and overwrites an existing value. A failed assertion leaves
  // only this helper; the calling test goes on.
  static void SetDword(HKEY root, const char16_t* key, const char16_t* name, DWORD value) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    RegCloseKey(handle);
  }
  static void SetText(HKEY root, const char16_t* key, const char16_t* name, const std::u16string& text,
                      DWORD type = REG_SZ) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and includes the closing zero: "hello" is stored as (5 + 1) * 2 = 12
    // bytes.
    RegSetValueExW(handle, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * 2));
    RegCloseKey(handle);
  }
  // Opens without creating, so asking does not alter the registry. The tests rely on this to tell
  // which reads leave a key behind.
  static bool KeyExists(HKEY root, const char16_t* key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    RegCloseKey(handle);
    return true;
  }
  static bool ReadDword(HKEY root, const char16_t* key, const char16_t* name, DWORD& value) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, key, 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
    // A value longer than 4 bytes makes the query fail, and one of another type is refused below,
    // so true means a real REG_DWORD was read.
    DWORD size = 4, type = 0;
    LSTATUS status = RegQueryValueExW(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(handle);
    return status == ERROR_SUCCESS && type == REG_DWORD;
  }
  // Identifies the file that now holds the registry. Equal numbers before and after a call show
  // that the file was not replaced by a new one.
  ino_t RegistryInode() const {
    struct stat info {};
    return ::stat(registry_.string().c_str(), &info) == 0 ? info.st_ino : 0;
  }

  fs::path root_;
  fs::path registry_;
};

}  // namespace

TEST_F(RegistryFunctions, ReadValueTakesTextAndNumbersOnly) {
  const char16_t* key = u"Software\\Test";
  BYTE bytes[3] = {1, 2, 3};
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(handle, u"bin", 0, REG_BINARY, bytes, 3);
  RegCloseKey(handle);
  SetDword(HKEY_CURRENT_USER, key, u"num", 0x12345678);
  SetText(HKEY_CURRENT_USER, key, u"text", u"hello");

  WCHAR buffer[16] = u"old";
  // A value of an unsupported type counts as absent: the result is 0 and the default replaces the
  // old text. With a null default the buffer becomes empty.
  EXPECT_EQ(RegReadValue(HKEY_CURRENT_USER, key, u"bin", buffer, sizeof(buffer), u"dflt"), 0);
  EXPECT_EQ(std::u16string(buffer), u"dflt");
  EXPECT_EQ(RegReadValue(HKEY_CURRENT_USER, key, u"absent", buffer, sizeof(buffer), nullptr), 0);
  EXPECT_EQ(std::u16string(buffer), u"");
  EXPECT_EQ(RegReadValue(HKEY_CURRENT_USER, key, u"text", buffer, sizeof(buffer), nullptr), 1);
  EXPECT_EQ(std::u16string(buffer), u"hello");
  DWORD number = 7;
  // The same variable is both buffer and default. A stored value overwrites the 7; without one,
  // copying the default onto itself leaves it.
  EXPECT_EQ(RegReadValue(HKEY_CURRENT_USER, key, u"num", &number, 4, reinterpret_cast<const WCHAR*>(&number)),
            1);
  EXPECT_EQ(number, 0x12345678u);
  number = 7;  // absent: the buffer keeps its default
  EXPECT_EQ(
      RegReadValue(HKEY_CURRENT_USER, key, u"nope", &number, 4, reinterpret_cast<const WCHAR*>(&number)), 0);
  EXPECT_EQ(number, 7u);
  // Reading under a missing key leaves the key behind, as the create-if-missing open does.
  EXPECT_EQ(RegReadValue(HKEY_CURRENT_USER, u"Software\\Fresh", u"x", buffer, sizeof(buffer), u""), 0);
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"Software\\Fresh"));

  CQV_WideString text;
  // A number is turned into decimal text: 0x12345678 is 305419896.
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, key, u"num", text), 1);
  EXPECT_EQ(KtwUtf16ToUtf8(text.c_str()), "305419896");
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, key, u"text", text), 1);
  EXPECT_EQ(KtwUtf16ToUtf8(text.c_str()), "hello");
  // A failed read leaves the text from the previous one, and unlike RegReadValue this function
  // does not create the key it looks under.
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, key, u"bin", text), 0);
  EXPECT_EQ(KtwUtf16ToUtf8(text.c_str()), "hello");
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, u"Software\\Missing", u"x", text), 0);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"Software\\Missing"));
}

TEST_F(RegistryFunctions, WriteValueByType) {
  const char16_t* key = u"Software\\Write";
  DWORD value = 5;
  // No length is passed, so the type must match what the pointer refers to: a DWORD here,
  // zero-terminated text for REG_SZ.
  EXPECT_EQ(RegWriteValue(HKEY_CURRENT_USER, key, u"d", &value, REG_DWORD), 1);
  EXPECT_EQ(RegWriteValue(HKEY_CURRENT_USER, key, u"m", u"a\0b\0", REG_MULTI_SZ), 1);
  EXPECT_EQ(RegWriteValue(HKEY_CURRENT_USER, key, u"s", u"text", REG_SZ), 1);
  DWORD read = 0;
  EXPECT_TRUE(ReadDword(HKEY_CURRENT_USER, key, u"d", read));
  EXPECT_EQ(read, 5u);
  CQV_WideString text;
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, key, u"m", text), 0);  // nothing was written
  EXPECT_EQ(RegReadString(HKEY_CURRENT_USER, key, u"s", text), 1);
  EXPECT_EQ(KtwUtf16ToUtf8(text.c_str()), "text");
}

TEST_F(RegistryFunctions, InstallPathAndProductKeys) {
  // Just one closing separator of either kind is removed, so two slashes leave one. Each pass
  // overwrites the same InstallPath value.
  struct Case {
    const char16_t* stored;
    const char* expected;
  } cases[] = {{u"C:\\Varne\\Reader\\", "C:\\Varne\\Reader"},
               {u"/opt/reader//", "/opt/reader/"},
               {u"/opt/reader", "/opt/reader"}};
  for (const Case& c : cases) {
    SetText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Varne Software\\Varne Lumaro", u"InstallPath",
            c.stored);
    EXPECT_EQ(KtwUtf16ToUtf8(GetInstallPath(3).c_str()), c.expected);
  }
  // Reader-like rows fall back to the Uninstall key; CorvanePDF has no fallback.
  SetText(HKEY_LOCAL_MACHINE,
          u"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Varne Reader_is1",
          u"InstallLocation", u"/opt/fallback\\");
  // Types 2 and 5 have no InstallPath of their own at this point, so both take the Uninstall
  // entry, with its closing separator removed in the same way.
  EXPECT_EQ(KtwUtf16ToUtf8(GetInstallPath(2).c_str()), "/opt/fallback");
  EXPECT_EQ(KtwUtf16ToUtf8(GetInstallPath(5).c_str()), "/opt/fallback");
  EXPECT_TRUE(GetInstallPath(1).IsEmpty());
  EXPECT_EQ(GetProductUserKey(2), u"Software\\Varne Software\\Varne Reader 9.0");
  EXPECT_EQ(GetProductUserKey(6), u"Software\\Varne Software\\Varne Reader Plus 8.50");
  // Type 5 has no user key. Settings kept under that key then read as 0, as the next check shows.
  EXPECT_TRUE(GetProductUserKey(5).empty());
  EXPECT_EQ(GetHasShowOPDFLoginTipDlg(5), 0);
  EXPECT_EQ(LoadPluginLibrary(u"anything.dll", 7, 2), nullptr);
  EXPECT_EQ(LoadPluginLibrary(u"nofolder.dll", 3, 2), nullptr);
  // Both kinds of slash separate folders, whatever platform the test runs on.
  EXPECT_EQ(GetFileNameFromPath(u"C:\\Program Files\\Office\\EXCEL.EXE"), u"EXCEL.EXE");
  EXPECT_EQ(GetFileNameFromPath(u"/usr/bin/excel-host"), u"excel-host");
}

TEST_F(RegistryFunctions, VersionTextsFromVersionRecords) {
  fs::path program = root_ / "VarneReader.exe";
  VS_FIXEDFILEINFO info{};
  // Each 32-bit field packs two numbers, the first in the high half. The file version reads 9.2
  // and 3.4, while the plain 77 in the last product field has a high half of 0 and gives 9.0.0.77.
  info.dwFileVersionMS = (9u << 16) | 2;
  info.dwFileVersionLS = (3u << 16) | 4;
  info.dwProductVersionMS = (9u << 16) | 0;
  info.dwProductVersionLS = 77;
  std::u16string path = KtwUtf8ToUtf16(program.string());
  ASSERT_TRUE(SetProgramVersion(path, &info));
  std::u16string text;
  VS_FIXEDFILEINFO out{};
  // The last argument chooses between the file's version and the product's; both come from the
  // same record.
  EXPECT_EQ(GetFileVersionString(path.c_str(), &out, text, false), 1);
  EXPECT_EQ(text, u"9.2.3.4");
  EXPECT_EQ(GetFileVersionString(path.c_str(), &out, text, true), 1);
  EXPECT_EQ(text, u"9.0.0.77");
  EXPECT_EQ(GetFileVersionString(u"/no/such/file", &out, text, true), 0);

  // FIPS mode without the program's version reads the key with the trailing blank only.
  SetDword(HKEY_CURRENT_USER, u"SOFTWARE\\Varne Software\\Varne Reader ", u"bFIPSMode", 1);
  EXPECT_TRUE(IsFIPSMode(1));
  // The install path now leads to the program written above, so its version is known and the key
  // name gains " 9.0". The switch set earlier lies under the other key and no longer counts until
  // it is set under this one.
  SetText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\WOW6432Node\\Varne Software\\Varne Reader", u"InstallPath",
          KtwUtf8ToUtf16(root_.string()));
  EXPECT_EQ(GetProductMajorVersion(1), u"9.0");
  EXPECT_FALSE(IsFIPSMode(1));
  SetDword(HKEY_CURRENT_USER, u"SOFTWARE\\Varne Software\\Varne Reader 9.0", u"bFIPSMode", 1);
  EXPECT_TRUE(IsFIPSMode(1));
  SetProgramVersion(path, nullptr);
}

TEST_F(RegistryFunctions, LogSwitchIsCreatedAsZero) {
  // The first question finds no value, answers false and stores a zero. Starting value at 99 shows
  // that the zero below really came from the registry.
  EXPECT_FALSE(IsLogEnabled());
  DWORD value = 99;
  ASSERT_TRUE(
      ReadDword(HKEY_CURRENT_USER, u"SOFTWARE\\Varne Software\\Varne PDF Rivider", u"EnableLog", value));
  EXPECT_EQ(value, 0u);
  // Any number but zero turns the log on, unlike the cloud switch, which accepts only 1.
  SetDword(HKEY_CURRENT_USER, u"SOFTWARE\\Varne Software\\Varne PDF Rivider", u"EnableLog", 3);
  EXPECT_TRUE(IsLogEnabled());
}

TEST_F(RegistryFunctions, BrowserEmulationWrittenOnceForHostProgram) {
  const char16_t* key =
      u"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";
  // The setting is stored under the running program's file name, so the test derives that name the
  // same way instead of fixing it.
  WCHAR program[1024] = {};
  GetModuleFileNameW(nullptr, program, 1024);
  std::u16string name = GetFileNameFromPath(program);
  SetBrowserEmulation();
  DWORD value = 0;
  ASSERT_TRUE(ReadDword(HKEY_CURRENT_USER, key, name.c_str(), value));
  EXPECT_EQ(value, 10000u);
  ino_t before = RegistryInode();
  SetBrowserEmulation();  // already 10000: the registry is not written again
  EXPECT_EQ(RegistryInode(), before);
  // A different number is replaced even when it is higher, so the call sets the value and does not
  // merely raise it.
  SetDword(HKEY_CURRENT_USER, key, name.c_str(), 11001);
  SetBrowserEmulation();
  ASSERT_TRUE(ReadDword(HKEY_CURRENT_USER, key, name.c_str(), value));
  EXPECT_EQ(value, 10000u);
}

TEST_F(RegistryFunctions, CloudSwitchFirstExactOneWins) {
  const char16_t* user = u"Software\\Varne Software\\Varne Reader 9.0\\OstrelPDF";
  EXPECT_FALSE(IsOPDFDisabled(2));
  // A value of 2 neither disables the service nor ends the search: the machine key is still
  // consulted, and its 1 decides.
  SetDword(HKEY_CURRENT_USER, user, u"DisableoPDF", 2);
  EXPECT_FALSE(IsOPDFDisabled(2));
  SetDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Varne Software\\Varne Reader\\OstrelPDF", u"DisableoPDF", 1);
  EXPECT_TRUE(IsOPDFDisabled(2));
  EXPECT_FALSE(IsOPDFDisabled(5));  // no user key: off before any machine key is read
  SetDword(HKEY_CURRENT_USER, user, u"DisableoPDF", 1);
  EXPECT_TRUE(IsOPDFDisabled(2));

  SetHasShowOPDFLoginTipDlg(2, 1);
  EXPECT_EQ(GetHasShowOPDFLoginTipDlg(2), 1);
  // The flag is kept per application type: set for 6, it stays 0 for 2.
  SetHasShowOPDFDRMCntTipDlg(6, 1);
  EXPECT_EQ(GetHasShowOPDFDRMCntTipDlg(6), 1);
  EXPECT_EQ(GetHasShowOPDFDRMCntTipDlg(2), 0);
}

TEST_F(RegistryFunctions, InternetExplorerAndRmsPolicies) {
  const char16_t* ie = u"SOFTWARE\\Microsoft\\Internet Explorer";
  EXPECT_EQ(GetIEMajorVersion(), 0);
  SetText(HKEY_LOCAL_MACHINE, ie, u"Version", u"8.0.7601");
  EXPECT_EQ(GetIEMajorVersion(), 8);
  // svcVersion is preferred when present, because from version 10 on Internet Explorer keeps a 9.x
  // text in Version. Only the part before the first dot is used.
  SetText(HKEY_LOCAL_MACHINE, ie, u"svcVersion", u"11.1.19041");
  EXPECT_EQ(GetIEMajorVersion(), 11);

  // Without a policy the answer is true. The user's 1 turns it to false, and the machine's 0 then
  // overrides that 1.
  EXPECT_TRUE(IsRmsV1Off());
  SetDword(HKEY_CURRENT_USER, u"SOFTWARE\\Policies\\Varne\\CorvanePDF\\RMS\\Preferences",
           u"UseMicrosoftIRMV1", 1);
  EXPECT_FALSE(IsRmsV1Off());
  SetDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Policies\\Varne\\CorvanePDF\\RMS\\Preferences",
           u"UseMicrosoftIRMV1", 0);
  EXPECT_TRUE(IsRmsV1Off());  // the machine key comes first

  int32_t type = 2;
  // No install path is stored yet, so there is no folder in which to look for the libraries.
  EXPECT_FALSE(AreRmsLibrariesPresent(&type));
  fs::path plugins = root_ / "Plugins" / "Rivider" / "x64";
  fs::create_directories(plugins);
  SetText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Varne Software\\Varne Reader", u"InstallPath",
          KtwUtf8ToUtf16(root_.string()));
  // Empty files are enough, since only their presence is tested. One library alone gives false;
  // both must lie in the x64 plugin folder under the install path.
  fs::path rms = plugins / "RMSEncryption.dll";
  {
    FILE* f = fopen(rms.string().c_str(), "w");
    fclose(f);
  }
  EXPECT_FALSE(AreRmsLibrariesPresent(&type));
  {
    FILE* f = fopen((plugins / "VPDFRMS.dll").string().c_str(), "w");
    fclose(f);
  }
  EXPECT_TRUE(AreRmsLibrariesPresent(&type));
  // Having both files in place is not sufficient for this wider check.
  EXPECT_FALSE(CheckRmsAvailable(2, nullptr));
}
