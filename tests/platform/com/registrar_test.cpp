/*
 * Runs registry scripts through ATL::CRegObject and reads the outcome back with plain registry
 * calls. The fixture points the registry at a file in a new temporary folder for each test and
 * deletes the folder afterwards. Registering and unregistering take the same script text, because
 * its key modifiers also decide what is removed. The tests cover a full round trip, a key shared
 * with someone else's data, and malformed scripts that must leave nothing behind.
 */
#include "platform/com/registrar.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/win32/registry.h"

namespace {

// Gives each test its own registry file.
class RegistryFileTest : public ::testing::Test {
 protected:
  // The order matters: the variable must name the new file before the classes key is created, or
  // the key would land elsewhere. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    char pattern[] = "/tmp/ktw_com_registry_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
    setenv("KTW_REGISTRY_FILE", (m_folder + "/registry.txt").c_str(), 1);
    // Every Windows machine has the classes key that HKEY_CLASSES_ROOT shows.
    HKEY classes = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &classes, nullptr),
              static_cast<LSTATUS>(ERROR_SUCCESS));
    RegCloseKey(classes);
  }
  void TearDown() override {
    unsetenv("KTW_REGISTRY_FILE");
    std::string command = "rm -rf '" + m_folder + "'";
    EXPECT_EQ(system(command.c_str()), 0);
  }

  static bool KeyExists(HKEY root, const char16_t* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
  // The text of a value, or "<missing>".
  static std::u16string Text(HKEY root, const char16_t* path, const char16_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return u"<missing>";
    char16_t buffer[512] = {};
    // Leaves the last character of the zeroed buffer untouched, so that the string built from it
    // ends even when the stored text has no null.
    DWORD size = sizeof(buffer) - sizeof(char16_t);
    DWORD type = 0;
    LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    // A value of another type counts as missing, so a number written where text was expected fails
    // the comparison.
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return u"<missing>";
    return std::u16string(buffer);
  }
  // Returns 0xDEADBEEF for a missing key, a missing value or a value that is not a DWORD, so a
  // script under test should not use that number itself.
  static DWORD Number(HKEY root, const char16_t* path, const char16_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0xDEADBEEF;
    DWORD value = 0, size = sizeof(value), type = 0;
    LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_DWORD ? value : 0xDEADBEEF;
  }

  std::string m_folder;
};

// Covers the script grammar in one text. NoRemove keys survive unregistering, ForceRemove keys are
// emptied before they are written, and plain keys such as Addins and Tool are removed again. A
// key's own "= s" sets its default value, while "val" sets a named one. Inside quotes, two quote
// marks stand for one and %% for a percent sign, so FriendlyName reads "It's 100% mine". Numbers
// may be bare or quoted, decimal or hex: '0x10' is stored as 16.
const char16_t kScript[] =
    u"HKCR\n"
    u"{\n"
    u"  NoRemove CLSID\n"
    u"  {\n"
    u"    ForceRemove {11111111-2222-3333-4444-555555555555} = s 'Sample Class'\n"
    u"    {\n"
    u"      'Programmable'\n"
    u"      InprocServer32 = s '%MODULE%'\n"
    u"      {\n"
    u"        val ThreadingModel = s 'Apartment'\n"
    u"      }\n"
    u"      Version = s '1.0'\n"
    u"    }\n"
    u"  }\n"
    u"}\n"
    u"HKLM\n"
    u"{\n"
    u"  NoRemove Software { NoRemove Sample { Addins { Tool\n"
    u"  {\n"
    u"    val FriendlyName = s 'It''s 100%% mine'\n"
    u"    val LoadBehavior = d 3\n"
    u"    val Mask = d '0x10'\n"
    u"  } } } }\n"
    u"}\n";

TEST_F(RegistryFileTest, RegisterWritesKeysAndValuesThenUnregisterKeepsNoRemoveKeys) {
  ATL::CRegObject registrar;
  // Must come before the script runs, because a placeholder with no replacement is an error. The
  // script writes %MODULE% in capitals, so the match has to ignore case.
  ASSERT_EQ(registrar.AddReplacement(u"module", u"/opt/ktw/addin.so"), S_OK);
  ASSERT_EQ(registrar.StringRegister(kScript), S_OK);

  const char16_t* classKey = u"CLSID\\{11111111-2222-3333-4444-555555555555}";
  // A null value name reads the key's default value.
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, classKey, nullptr), u"Sample Class");
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\{11111111-2222-3333-4444-555555555555}\\Programmable"));
  EXPECT_EQ(
      Text(HKEY_CLASSES_ROOT, u"CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32", nullptr),
      u"/opt/ktw/addin.so");
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, u"CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32",
                 u"ThreadingModel"),
            u"Apartment");
  const char16_t* toolKey = u"Software\\Sample\\Addins\\Tool";
  EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, toolKey, u"FriendlyName"), u"It's 100% mine");
  EXPECT_EQ(Number(HKEY_LOCAL_MACHINE, toolKey, u"LoadBehavior"), 3u);
  EXPECT_EQ(Number(HKEY_LOCAL_MACHINE, toolKey, u"Mask"), 16u);

  // ForceRemove replaces the whole key: what an earlier version left below it goes away.
  HKEY stale = nullptr;
  // Plants a subkey that the script does not mention, which registering again must wipe.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{11111111-2222-3333-4444-555555555555}\\Stale", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &stale, nullptr),
            static_cast<LSTATUS>(ERROR_SUCCESS));
  RegCloseKey(stale);
  ASSERT_EQ(registrar.StringRegister(kScript), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\{11111111-2222-3333-4444-555555555555}\\Stale"));

  // Another product's class under CLSID must survive.
  HKEY other = nullptr;
  // CLSID now holds a key from outside the script, so removing the whole CLSID tree on unregister
  // would show up below.
  RegCreateKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{99999999-2222-3333-4444-555555555555}", 0, nullptr, 0,
                  KEY_ALL_ACCESS, nullptr, &other, nullptr);
  RegCloseKey(other);

  ASSERT_EQ(registrar.StringUnregister(kScript), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, classKey));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID"));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, u"CLSID\\{99999999-2222-3333-4444-555555555555}"));
  // Tool and Addins are plain keys with nothing foreign in them, so both go. Sample, one level up,
  // is marked NoRemove and stays.
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, toolKey));
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Sample\\Addins"));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Sample"));
}

// Shared carries no NoRemove, so unregistering would normally delete it. The subkey Theirs did not
// come from the script, so the key must stay and lose just the value Ours.
TEST_F(RegistryFileTest, PlainKeyWithForeignSubkeysIsKept) {
  ATL::CRegObject registrar;
  const char16_t script[] = u"HKCU { Shared { val Ours = s 'x' } }";
  ASSERT_EQ(registrar.StringRegister(script), S_OK);
  HKEY foreign = nullptr;
  RegCreateKeyExW(HKEY_CURRENT_USER, u"Shared\\Theirs", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &foreign,
                  nullptr);
  RegCloseKey(foreign);
  ASSERT_EQ(registrar.StringUnregister(script), S_OK);
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, u"Shared\\Theirs"));
  EXPECT_EQ(Text(HKEY_CURRENT_USER, u"Shared", u"Ours"), u"<missing>");
}

TEST_F(RegistryFileTest, BrokenScriptsFailBeforeTouchingTheRegistry) {
  ATL::CRegObject registrar;
  // In order: an unterminated string, an unknown root, a placeholder without replacement, a val
  // without a name, a number that isn't one, and a missing closing brace. Apart from the bad
  // number, each has a valid Good key before the error, so a registrar that wrote while it parsed
  // would leave Good behind.
  const char16_t* broken[] = {
      u"HKCU { Good = s 'x' } HKCU { Bad = s 'unterminated }",
      u"HKCU { Good = s 'x' } HKXX { }",
      u"HKCU { Good = s 'x' Missing = s '%NOPE%' }",
      u"HKCU { Good = s 'x' val = s 'y' }",
      u"HKCU { Good = d 'twelve' }",
      u"HKCU { Good = s 'x' ",
  };
  std::u16string deep = u"HKCU { Good = s 'x' ";
  // Opens 100000 nested keys and closes none. A parser that recursed without a limit could exhaust
  // the stack here, but the script has to fail with the same ordinary error.
  for (int i = 0; i < 100000; ++i) deep += u"K { ";
  for (const char16_t* script : broken) {
    EXPECT_EQ(registrar.StringRegister(script), DISP_E_EXCEPTION);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"Good"));
  }
  EXPECT_EQ(registrar.StringRegister(deep.c_str()), DISP_E_EXCEPTION);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, u"Good"));
  // Closing braces may follow each other without spaces.
  ASSERT_EQ(registrar.StringRegister(u"HKCU { Good { Inner = s 'v'}}"), S_OK);
  EXPECT_EQ(Text(HKEY_CURRENT_USER, u"Good\\Inner", nullptr), u"v");
}

}  // namespace
