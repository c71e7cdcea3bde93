/*
 * Checks which source answers a policy question: the enciphered profile store, the policy keys of
 * the registry, or the user's own setting. The fixture gives each test its own folder and registry
 * file and registers two installed products there. A test then writes stores through MakeStore and
 * values through SetText or SetDword, and reads the answer back through CGPOData or through the
 * switches IsAutoConvertOPDF, IsOfficeAutoConvertOPDF and GetAppendMode. Stores and registry
 * values stay in place until the test ends, so later steps in a test build on earlier ones.
 */
#include "services/settings/group_policy_data.h"

#include "platform/win32/module_resources.h"
#include "services/settings/policy_switches.h"
#include "tests/services/settings/settings_test_support.h"
#include "tests/support/program_version.h"

using namespace settings_test;

namespace {

// MakeStore enciphers with this key by default, and GetProfileStoreKey must return the same text
// while no ProfStoreKey value is set. Changing it on one side alone makes the default stores
// unreadable.
constexpr char kStandingKey[] = "quietHarborLanternSeven2718q";
// Both prefixes end in a backslash because the tests append the product's key directly. They are
// used under HKEY_CURRENT_USER as well as HKEY_LOCAL_MACHINE.
const char16_t* const kMachinePolicy32 = u"SOFTWARE\\Wow6432Node\\Policies\\Varne\\";
const char16_t* const kMachinePolicy = u"SOFTWARE\\Policies\\Varne\\";

// Two installed products with a program of version 9.1.0.531 each, a registry of the test's own
// and policy stores made by make_profile_store.py.
class GroupPolicy : public ::testing::Test {
 protected:
  // The variable must name the new file before Install runs, because Install writes registry
  // values. The folder bears the running test's name, so no store is shared between tests.
  void SetUp() override {
    folder_ = Machine::root / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(folder_);
    setenv("KTW_REGISTRY_FILE", (folder_ / "registry.txt").string().c_str(), 1);
    // The order matters: programs_[0] becomes the program of product 1 and programs_[1] that of
    // product 2, and a test below picks its program by that index.
    Install(1, u"Varne CorvanePDF", u"VarneCorvanePDF.exe");
    Install(2, u"Varne Reader", u"VarneReader.exe");
  }
  // Program versions are set by path, outside the folder, so each one is withdrawn here. The
  // variable goes back to the shared registry before the folder with this test's registry file is
  // deleted.
  void TearDown() override {
    for (const auto& program : programs_) SetProgramVersion(program, nullptr);
    setenv("KTW_REGISTRY_FILE", (Machine::root / "registry.txt").string().c_str(), 1);
    fs::remove_all(folder_);
  }

  void Install(int32_t appType, const char16_t* product, const char16_t* program) {
    const fs::path install = folder_ / ("install" + std::to_string(appType));
    fs::create_directories(install / "profStore");
    const std::u16string key = std::u16string(u"SOFTWARE\\Wow6432Node\\Varne Software\\") + product;
    SetText(HKEY_LOCAL_MACHINE, key.c_str(), u"InstallPath", Wide(install));
    SetText(HKEY_LOCAL_MACHINE, key.c_str(), u"InstallAppName", program);
    VS_FIXEDFILEINFO info{};
    // The high and low halves of each word hold one part of the version: (9 << 16) | 1 is 9.1, and
    // 531 is 0.531, which together read 9.1.0.531.
    info.dwFileVersionMS = (9u << 16) | 1;
    info.dwFileVersionLS = 531;
    // The path is noted before the assertion below, so TearDown also visits a program whose
    // version could not be set.
    programs_.push_back(Wide(install) + u"\\" + program);
    ASSERT_TRUE(SetProgramVersion(programs_.back(), &info));
  }

  // The policies (Text, Mode) of a store of the given version, enciphered under key.
  void MakeStore(int32_t appType, const std::string& entries, const std::string& version = "9",
                 const std::string& key = kStandingKey, const std::string& name = "profstore.xml") {
    // The entries go into the XML as they are, without escaping, so callers must pass well-formed
    // elements.
    const std::string xml = "<Store version=\"" + version + "\"><Profstore><Preferences>" + entries +
                            "</Preferences></Profstore></Store>";
    const fs::path store = folder_ / ("install" + std::to_string(appType)) / "profStore" / name;
    // RunCommand leaves status untouched when the pipe cannot be opened, so starting at -1 makes
    // that case fail the assertion too.
    int status = -1;
    RunCommand(
        "printf %s " + ShellQuote(xml) + " | /usr/bin/python3 " +
            (fs::path(KTW_SOURCE_DIR) / "tests/services/settings/make_profile_store.py").generic_string() +
            " " + store.generic_string() + " " + ShellQuote(key),
        &status);
    // The status is that of the last command in the pipeline, the python script. A failed
    // assertion only leaves this helper; the calling test runs on.
    ASSERT_EQ(status, 0) << "make_profile_store.py failed (python3 missing or RC4 self-check)";
  }

  static std::string Entry(const std::string& text, const std::string& mode) {
    return "<P Text=\"" + text + "\" Mode=\"" + mode + "\"/>";
  }

  // Each call makes a new CGPOData, so nothing loaded for an earlier store can answer. The result
  // of LoadProfileStore is ignored on purpose: without a usable store the registry has to answer.
  // The value starts as "stale", so an empty result shows that a failed lookup clears the output.
  static std::u16string Policy(int32_t appType, int32_t section, const char16_t* policy,
                               bool* found = nullptr) {
    CGPOData data(appType);
    data.LoadProfileStore(nullptr);
    std::u16string value = u"stale";
    const bool present = data.GetPolicyValue(section, policy, u"Mode", value);
    if (found) *found = present;
    return value;
  }

  fs::path folder_;
  // Full program paths in the order of installation, kept so that TearDown can withdraw their
  // versions.
  std::vector<std::u16string> programs_;
};

}  // namespace

// For each policy the add-in asks for: nothing set gives nothing, the registry answers when the
// store is silent, and the store wins over the registry.
TEST_F(GroupPolicy, StoreWinsOverRegistryAndRegistryOverDefault) {
  const struct {
    int32_t appType;
    int32_t section;
    const char16_t* policy;
    const char16_t* key;  // under the product's policy key
  } policies[] = {
      {2, CGPOData::opdf, u"disableOstrelPDF", u"Reader 8.0\\OPDF"},
      {2, CGPOData::opdf, u"AutoConvertOstrelPDF", u"Reader 8.0\\OPDF\\Preferences"},
      {2, CGPOData::opdf, u"OfficeAutoConvertOstrelPDF", u"Reader 8.0\\OPDF\\Preferences"},
      {1, CGPOData::preference, u"GPOAppendMode", u"CorvanePDF 8.0\\Preferences"},
  };
  // Each round adds sources from the weakest to the strongest. In the second round the store of
  // the first is still on disk, but it holds only "other" and "disableOstrelPDF", so the empty
  // answer also covers a loaded store that lacks the policy.
  for (const auto& p : policies) {
    const std::string name = KtwUtf16ToUtf8(p.policy);
    bool found = true;
    EXPECT_EQ(Policy(p.appType, p.section, p.policy, &found), u"") << name;
    EXPECT_FALSE(found) << name;
    // A number in the registry comes back as text: the DWORD 0 is expected as "0", and it counts
    // as found.
    SetDword(HKEY_CURRENT_USER, (std::u16string(kMachinePolicy) + p.key).c_str(), p.policy, 0);
    EXPECT_EQ(Policy(p.appType, p.section, p.policy, &found), u"0") << name;
    EXPECT_TRUE(found) << name;
    // The unrelated entry comes first, so the lookup has to pass over an entry that does not
    // match.
    MakeStore(p.appType, Entry("other", "0") + Entry(name, "1"));
    EXPECT_EQ(Policy(p.appType, p.section, p.policy), u"1") << name;
  }
  // The same table through the switches that read them.
  SetDword(HKEY_CURRENT_USER, u"Software\\Varne Software\\Varne Reader 9.0\\OstrelPDF",
           u"AutoConvertOstrelPDF", 1);
  SetDword(HKEY_CURRENT_USER, u"Software\\Varne Software\\Varne Reader 9.0\\OstrelPDF",
           u"OfficeAutoConvertOstrelPDF", 1);
  SetDword(HKEY_CURRENT_USER, u"Software\\Varne Software\\Varne CorvanePDF 9.0\\Preferences\\CreatePDF",
           u"AppendMode", 0);
  // From here on the registry still holds 0 for every policy in the table, while the user's two
  // conversion settings are 1. A result of 0 can therefore only come from the store.
  MakeStore(2, Entry("disableOstrelPDF", "1"));
  EXPECT_EQ(IsAutoConvertOPDF(2), 0);
  MakeStore(2, Entry("AutoConvertOstrelPDF", "1"));
  EXPECT_EQ(IsAutoConvertOPDF(2), 0);
  MakeStore(2, Entry("AutoConvertOstrelPDF", "0") + Entry("OfficeAutoConvertOstrelPDF", "0"));
  EXPECT_EQ(IsAutoConvertOPDF(2), 1);
  EXPECT_EQ(IsOfficeAutoConvertOPDF(2), 1);
  // AutoConvertOstrelPDF is now absent from the store, so the registry's 0 answers for it and the
  // user's 1 decides. The Office switch is turned off by its own policy alone.
  MakeStore(2, Entry("OfficeAutoConvertOstrelPDF", "1"));
  EXPECT_EQ(IsAutoConvertOPDF(2), 1);
  EXPECT_EQ(IsOfficeAutoConvertOPDF(2), 0);
  // The calls above replaced the store of product 2 only; product 1 still has the one written in
  // the last round of the loop.
  EXPECT_EQ(GetAppendMode(), 1);  // the store's GPOAppendMode "1" over the user's 0
}

TEST_F(GroupPolicy, StoreLookupFallsToTheRegistryForAMissingKey) {
  // The second entry has the exact name and a Mode of "1", so an answer of "1" would mean that the
  // search went on after the first match.
  MakeStore(2, "<P Text=\"autoconvertostrelpdf\" Other=\"1\"/>" + Entry("AutoConvertOstrelPDF", "1"));
  SetText(HKEY_LOCAL_MACHINE, (std::u16string(kMachinePolicy) + u"Reader 8.0\\OPDF\\Preferences").c_str(),
          u"AutoConvertOstrelPDF", u"from registry");
  // The first entry matches (case aside) but has no Mode: the store is silent.
  EXPECT_EQ(Policy(2, CGPOData::opdf, u"AutoConvertOstrelPDF"), u"from registry");
}

// Each step adds a value at a stronger place and leaves the weaker ones set, so the answer must
// change every time. From the strongest down, the order is machine 32-bit, machine, user 32-bit,
// user.
TEST_F(GroupPolicy, RegistryOrderIsMachine32MachineUser32User) {
  const std::u16string tail = u"Reader 8.0\\OPDF";
  SetText(HKEY_CURRENT_USER, (std::u16string(kMachinePolicy) + tail).c_str(), u"disableOstrelPDF", u"user");
  EXPECT_EQ(Policy(2, CGPOData::opdf, u"disableOstrelPDF"), u"user");
  SetText(HKEY_CURRENT_USER, (std::u16string(kMachinePolicy32) + tail).c_str(), u"disableOstrelPDF",
          u"user32");
  EXPECT_EQ(Policy(2, CGPOData::opdf, u"disableOstrelPDF"), u"user32");
  SetText(HKEY_LOCAL_MACHINE, (std::u16string(kMachinePolicy) + tail).c_str(), u"disableOstrelPDF",
          u"machine");
  EXPECT_EQ(Policy(2, CGPOData::opdf, u"disableOstrelPDF"), u"machine");
  SetText(HKEY_LOCAL_MACHINE, (std::u16string(kMachinePolicy32) + tail).c_str(), u"disableOstrelPDF", u"");
  EXPECT_EQ(Policy(2, CGPOData::opdf, u"disableOstrelPDF"), u"machine");  // an empty text does not answer
  SetText(HKEY_LOCAL_MACHINE, (std::u16string(kMachinePolicy32) + tail).c_str(), u"disableOstrelPDF",
          u"machine32");
  EXPECT_EQ(Policy(2, CGPOData::opdf, u"disableOstrelPDF"), u"machine32");
  // AutoConvertOstrelPDF is not read from the OPDF key itself.
  SetText(HKEY_LOCAL_MACHINE, (std::u16string(kMachinePolicy32) + tail).c_str(), u"AutoConvertOstrelPDF",
          u"1");
  // This policy is looked up in the Preferences key below OPDF, so the value just written beside
  // disableOstrelPDF must not be found.
  EXPECT_EQ(Policy(2, CGPOData::opdf, u"AutoConvertOstrelPDF"), u"");
  // Another section id has no policies at all.
  std::u16string value = u"stale";
  // disableOstrelPDF is set at all four places by now, so the refusal comes from the section id
  // and not from a missing value.
  EXPECT_FALSE(CGPOData(2).GetPolicyValue(1, u"disableOstrelPDF", u"Mode", value));
  EXPECT_EQ(value, u"");
}

TEST_F(GroupPolicy, StoresOfAnotherVersionKeyOrShapeAreRefused) {
  const struct {
    const char* label;
    std::string version;
    std::string key;
    bool loads;
  } cases[] = {{"same major version", "9", kStandingKey, true},
               {"version 8 against 9.1.0.531", "8", kStandingKey, false},
               {"full version text", "9.1.0.531", kStandingKey, false},
               {"another key", "9", "quietHarborLanternSeven2718Q", false}};
  for (const auto& c : cases) {
    MakeStore(2, Entry("disableOstrelPDF", "1"), c.version, c.key);
    CGPOData data(2);
    EXPECT_EQ(data.LoadProfileStore(nullptr), c.loads) << c.label;
  }
  CGPOData data(2);
  EXPECT_FALSE(data.LoadProfileStore(u"absent.xml"));
  WriteBytes(folder_ / "install2" / "profStore" / "empty.xml", "");
  EXPECT_FALSE(data.LoadProfileStore(u"empty.xml"));
  // Without a program version there is no major version to compare with.
  SetProgramVersion(programs_[1], nullptr);
  // This is the same store as in the first case, which loads, so the refusal can only come from
  // the missing program version.
  MakeStore(2, Entry("disableOstrelPDF", "1"));
  EXPECT_FALSE(data.LoadProfileStore(nullptr));
}

// The store's key is a setting of the installation whose default is the standing key.
TEST_F(GroupPolicy, ConfiguredKeyReadsAStoreEncipheredWithIt) {
  EXPECT_EQ(std::string(CGPOData::GetProfileStoreKey(2).c_str()), kStandingKey);
  // The value sits in the key where Install wrote InstallPath, so each product can have its own
  // store key.
  SetText(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Varne Software\\Varne Reader", u"ProfStoreKey",
          u"anotherInstallationKey0001");
  MakeStore(2, Entry("disableOstrelPDF", "1"), "9", "anotherInstallationKey0001");
  CGPOData data(2);
  EXPECT_TRUE(data.LoadProfileStore(nullptr));
  MakeStore(2, Entry("disableOstrelPDF", "1"));
  // The configured key replaces the standing one: a store under the standing key is refused, even
  // by an object that has just loaded another store.
  EXPECT_FALSE(data.LoadProfileStore(nullptr));
}

TEST_F(GroupPolicy, SwitchEdgeCases) {
  const char16_t* user = u"Software\\Varne Software\\Varne Reader 9.0\\OstrelPDF";
  SetDword(HKEY_CURRENT_USER, user, u"AutoConvertOstrelPDF", 1);
  // Mode "0" in the store: the user's value decides; "1": off whatever the user says.
  MakeStore(2, Entry("AutoConvertOstrelPDF", "0"));
  EXPECT_EQ(IsAutoConvertOPDF(2), 1);
  SetDword(HKEY_CURRENT_USER, user, u"AutoConvertOstrelPDF", 0);
  EXPECT_EQ(IsAutoConvertOPDF(2), 0);
  SetDword(HKEY_CURRENT_USER, user, u"AutoConvertOstrelPDF", 1);
  MakeStore(2, Entry("AutoConvertOstrelPDF", "1"));
  EXPECT_EQ(IsAutoConvertOPDF(2), 0);
  // DisableoPDF 2 does not switch the service off; 1 does.
  fs::remove(folder_ / "install2" / "profStore" / "profstore.xml");
  // With the store file gone and no policy in the registry, only the user's own values are left to
  // decide.
  SetDword(HKEY_CURRENT_USER, user, u"DisableoPDF", 2);
  EXPECT_EQ(IsAutoConvertOPDF(2), 1);
  SetDword(HKEY_CURRENT_USER, user, u"DisableoPDF", 1);
  EXPECT_EQ(IsAutoConvertOPDF(2), 0);
  EXPECT_EQ(IsOfficeAutoConvertOPDF(2), 0);
  // A product without a user key: nothing is converted.
  EXPECT_EQ(IsAutoConvertOPDF(5), 0);
  // GetAppendMode: any policy text other than "1" is 0 without asking the user's value.
  SetDword(HKEY_CURRENT_USER, u"Software\\Varne Software\\Varne CorvanePDF 9.0\\Preferences\\CreatePDF",
           u"AppendMode", 1);
  // Product 1 has no store yet, so the user's 1 comes through.
  EXPECT_EQ(GetAppendMode(), 1);
  MakeStore(1, Entry("GPOAppendMode", "2"));
  EXPECT_EQ(GetAppendMode(), 0);
}
