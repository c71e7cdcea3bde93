// The ribbon XML for each host version and each condition of its groups, held by xmllint to the
// custom UI schema of the version's namespace (custom_ui_ribbon.xsd) and read back by python3's
// xml.etree (tests/addin/ribbon/ribbon_outline.py).
#include "addin/ribbon/ribbon_definition.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "addin/ribbon/ribbon_builder.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/module_resources.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf16.h"
#include "services/localization/addin_localization.h"
#include "services/settings/data_exchange.h"
#include "services/util/product_identity.h"

namespace fs = std::filesystem;

namespace {

// Runs a shell command and returns what it printed, with the error stream folded in so that a
// tool's complaint can be shown in the failing check. The status is the raw one from pclose; zero
// means the tool ran to its end and reported success.
std::string RunTool(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  *status = pclose(pipe);
  return out;
}

// Creates the key if it is missing and writes a text value. ASSERT needs a function returning
// void, and on failure it leaves just this helper, not the calling test.
void SetString(HKEY hive, const std::u16string& key, const char16_t* name, const std::u16string& value) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(hive, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  // The size is in bytes and includes the terminating zero: u"zh-CN" has 5 characters, so (5 + 1)
  // * 2 = 12.
  RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
  RegCloseKey(handle);
}

void SetDword(HKEY hive, const std::u16string& key, const char16_t* name, DWORD value) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExW(hive, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  // 4 is the size of a DWORD, which is passed by address as raw bytes.
  RegSetValueExW(handle, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
  RegCloseKey(handle);
}

// Creates a file along with its folders. Only its presence matters to these tests, not its
// content. The temporary stream closes at the end of the statement, so the file is complete on
// return.
void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "stand-in";
}

// The texts the labels are looked up by; the module's own table carries the same ids, and on
// Windows the program's (windows/ribbon_labels.rc).
const KTW_STRING_ENTRY kLabels[] = {{253, u"VARNE READER PDF"},
                                    {802, u"Varne Reader PDF "},
                                    {331, u"Create PDF"},
                                    {351, u"Convert the current document to PDF "},
                                    {362, u"Sign in to use OstrelPDF files in %s"}};

// Fixture that gives each case its own install folder and registry file, while all cases share one
// printer profile. Whatever a case changes in the profile therefore has to be written back by the
// next SetUp. Outline is the usual way through: it reads the conditions, builds the XML, checks it
// against the schema and returns one line per element.
class RibbonDefinition : public ::testing::Test {
 public:
  static void TearDownTestSuite() {
    // Windows has no profile root of the tests' own: the user's printer profile is put back.
    const fs::path file = KtwNativePath(PrinterProfile());
    // With an error code, remove reports a missing file there instead of throwing.
    std::error_code error;
    // An empty optional means there was no profile before the suite, so the one the tests wrote is
    // deleted rather than restored.
    if (savedProfile_)
      std::ofstream(file, std::ios::binary) << *savedProfile_;
    else
      fs::remove(file, error);
    fs::remove_all(std::string(::testing::TempDir()) + "ktw_ribbon_profile_" + std::to_string(getpid()));
  }
  static void SetUpTestSuite() {
    // The profile folder is chosen once per process, so every case shares one profile root.
    static const std::string profile =
        std::string(::testing::TempDir()) + "ktw_ribbon_profile_" + std::to_string(getpid());
    fs::remove_all(profile);
    // Set before PrinterProfile is first called below, because the folder is then fixed for the
    // life of the process.
    setenv("KTW_PROFILE_ROOT", profile.c_str(), 1);
    setenv("KTW_SIGNING_KEY_FILE", KTW_SETTINGS_SIGNING_KEY_FILE, 1);
    HINSTANCE program = GetModuleHandleW(nullptr);
    // The texts are registered under the same module handle that localization is given on the next
    // line.
    KtwRegisterStringTable(program, kLabels, sizeof(kLabels) / sizeof(kLabels[0]));
    InitAddinLocalization(AddinAppType, program);
    // The member is static, so a suite repeated in one process would otherwise still hold the
    // bytes saved the time before.
    savedProfile_.reset();
    const fs::path file = KtwNativePath(PrinterProfile());
    if (fs::exists(file)) {
      // Read as binary and written back as binary, so that line ends and encoding survive
      // unchanged.
      std::ifstream in(file, std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      savedProfile_ = bytes.str();
    }
  }

  void SetUp() override {
    // The counter makes the path new on every SetUp, also when one test calls SetUp several times.
    // With the path the registry file changes too, so values set for one case are not there in the
    // next.
    root_ = fs::path(::testing::TempDir()) /
            ("ktw_ribbon_" + std::to_string(getpid()) + "_" + std::to_string(++counter_));
    fs::remove_all(root_);
    fs::create_directories(root_);
    setenv("KTW_REGISTRY_FILE", (root_ / "registry.txt").string().c_str(), 1);
    install_ = root_ / "install";
    fs::create_directories(install_);
    // Comes after KTW_REGISTRY_FILE is set, so that the value lands in this case's registry file.
    // The install path points at the temporary folder, where the tests add or remove libraries.
    SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Varne Software\\Varne Reader", u"InstallPath",
              KtwUtf8ToUtf16(install_.string()));
    // Overwrites the shared profile, which may still have the cloud switched off by the case
    // before.
    WriteProfile(false);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Everything that makes the groups and the RMS button appear.
  void InstallEverything() {
    Touch(install_ / "KTWSDK.dll");
    Touch(install_ / "Plugins/Rivider/x64/RMSEncryption.dll");
    Touch(install_ / "Plugins/Rivider/x64/VPDFRMS.dll");
    // The special features group depends on this language: the table below loses the group once
    // the value is en-US.
    SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Varne Software\\Varne Reader", u"packagelang", u"zh-CN");
  }

  // Full path of the printer profile, or an empty string when there is no profile folder.
  // WriteProfile stops on the empty one.
  static std::u16string PrinterProfile() {
    const std::u16string folder = CBL_DataExchange::GetProfileFolder().c_str();
    return folder.empty() ? folder : folder + u"\\" + CBL_DataExchange::GetProfileFileName().c_str();
  }

  // Writes a whole new profile rather than editing the old one, so false also clears a Mode entry
  // left by an earlier call. Save answers 1 on success.
  void WriteProfile(bool cloudOff) {
    const std::u16string path = PrinterProfile();
    ASSERT_FALSE(path.empty());
    CBL_DataExchange profile;
    profile.GetOrCreateSection("General");
    if (cloudOff) profile.SetString("disableOstrelPDF", "Mode", u"1");
    ASSERT_EQ(profile.Save(path.c_str()), 1);
  }

  // The custom UI schema the host version reads the ribbon by: the 2009/07 one as written, or for
  // Excel 2007 the 2006/01 one, which has the same types in its own namespace without what Office
  // 2010 added (the lines marked so).
  std::string Schema(int version) {
    const std::string ribbon = KTW_SOURCE_DIR "/tests/addin/ribbon/custom_ui_ribbon.xsd";
    // Versions 14, 15 and 16 use the schema as it stands; just version 12 needs the rewritten
    // copies.
    if (version != 12) return ribbon;
    const std::string asWritten = "http://schemas.microsoft.com/office/2009/07/customui";
    const std::string excel2007 = "http://schemas.microsoft.com/office/2006/01/customui";
    // The copies keep their ribbon and rights subfolders, so a relative path from one schema to
    // the other still fits.
    for (const char* name : {"ribbon/custom_ui_ribbon.xsd", "rights/custom_ui_menu.xsd"}) {
      std::ifstream in(std::string(KTW_SOURCE_DIR "/tests/addin/") + name);
      const fs::path copy = root_ / "schema" / name;
      fs::create_directories(copy.parent_path());
      std::ofstream out(copy);
      for (std::string line; std::getline(in, line);) {
        // The whole line is dropped, so whatever carries this remark in the schema must begin and
        // end on that one line.
        if (line.find("Office 2010 and later") != std::string::npos) continue;
        // The search goes on behind the inserted text, so a line with several mentions has each of
        // them replaced and no replacement is scanned again.
        for (size_t at = line.find(asWritten); at != std::string::npos;
             at = line.find(asWritten, at + excel2007.size()))
          line.replace(at, asWritten.size(), excel2007);
        out << line << "\n";
      }
    }
    return (root_ / "schema/ribbon/custom_ui_ribbon.xsd").string();
  }

  // The outline python3 reads from the XML, after xmllint held it to the custom UI schema.
  std::vector<std::string> Outline(int version) {
    // The conditions are read at this moment. Registry values, libraries and profile must be in
    // place before Outline is called.
    std::u16string xml = BuildRibbonXml(version, ReadRibbonConditions());
    fs::path file = root_ / ("ribbon" + std::to_string(version) + ".xml");
    // The stream is a temporary and closes here, so xmllint and python3 find the complete file.
    std::ofstream(file, std::ios::binary) << KtwUtf16ToUtf8(xml);
    int status = 0;
    std::string lint =
        RunTool("xmllint --noout --schema '" + Schema(version) + "' '" + file.string() + "'", &status);
    // EXPECT rather than ASSERT: the function returns a value, and the outline is still worth
    // seeing when the schema check fails.
    EXPECT_EQ(status, 0) << "xmllint (apt-get install -y libxml2-utils) refused the ribbon:\n" << lint;
    std::string outline = RunTool(
        "/usr/bin/python3 '" KTW_SOURCE_DIR "/tests/addin/ribbon/ribbon_outline.py' '" + file.string() + "'",
        &status);
    EXPECT_EQ(status, 0) << outline;
    std::vector<std::string> lines;
    std::istringstream in(outline);
    // A line starts with the element's depth, then its tag and attributes. The root is the
    // exception: it has no depth and shows its namespace after the tag.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path root_;
  fs::path install_;
  static inline int counter_ = 0;
  static inline std::optional<std::string> savedProfile_;
};

// "group VarneCreatePDFGroup: VarneCreateButton VarneEmailButton" for each group, from an outline.
std::vector<std::string> Groups(const std::vector<std::string>& outline) {
  // Keeps the order of the outline, so comparing the result also checks the order of groups and
  // controls.
  std::vector<std::string> groups;
  for (const std::string& line : outline) {
    std::istringstream in(line);
    std::string depth, tag, id;
    in >> depth >> tag >> id;
    // Cuts "id=VarneCreateButton" down to "VarneCreateButton". A line with no third word gives an
    // empty id: find returns npos, npos + 1 wraps to 0, and substr takes the empty string whole.
    id = id.substr(id.find('=') + 1);
    // Depth 5 is a direct child of a group. Deeper entries, such as the menu buttons of
    // VarneSplitMark at 6 and 7, are left out, so a group lists its top controls alone.
    if (tag == "group")
      groups.push_back(id + ":");
    else if (depth == "5" && !groups.empty())
      groups.back() += " " + id;
  }
  return groups;
}

// The expected lines for the cases below. The settings group has two forms, which differ in the
// RMS button alone.
const char kCreate[] = "VarneCreatePDFGroup: VarneCreateButton VarneEmailButton";
const char kSettings[] =
    "VarneGeneralSettingGroup: VarneViewResult VarnePromptName VarneDocInfo VarnePDFA_1b";
const char kSettingsWithRms[] =
    "VarneGeneralSettingGroup: VarneViewResult VarnePromptName VarneDocInfo VarnePDFA_1b VarneRMSProtect";
const char kRedaction[] = "VarneRedactionGroup: VarneSplitMark VarneRedactDynamicMenu";
const char kHomePage[] = "VarneHomePageGroup: VarneOPDFHomePageButton VarneOPDFRemoveOPDFButton";
const char kSignIn[] = "VarneSignInGroup: VarneSignInButton VarneSignInGallery";
const char kSpecial[] = "VarneSpecialFeaturesGroup: VarnePDFToWordButton VarneTranslateButton";

// Each case starts with everything installed and changes one thing, so a difference in the groups
// comes from that change. The three cloud cases lose the home page and sign-in groups together.
// FIPS mode or one missing RMS library takes away just the RMS button, so both libraries are
// needed for it.
TEST_F(RibbonDefinition, GroupsAndControlsFollowTheHostVersionAndEachCondition) {
  const std::u16string userKey = GetProductUserKey(AddinAppType) + u"\\OstrelPDF";
  // FIPS mode is looked up under a key that ends in the product's major version, so the name is
  // put together at run time.
  const std::u16string fipsKey = u"SOFTWARE\\Varne Software\\Varne Reader " + GetProductMajorVersion(1);
  struct Case {
    const char* name;
    int version;
    std::function<void(RibbonDefinition&)> change;
    std::vector<std::string> groups;
  } cases[] = {
      {"everything installed",
       16,
       nullptr,
       {kCreate, kSettingsWithRms, kRedaction, kHomePage, kSignIn, kSpecial}},
      {"Excel 2007", 12, nullptr, {kCreate, kSettingsWithRms, kRedaction, kHomePage, kSignIn, kSpecial}},
      {"no cloud library",
       16,
       [](RibbonDefinition& t) { fs::remove(t.install_ / "KTWSDK.dll"); },
       {kCreate, kSettingsWithRms, kRedaction, kSpecial}},
      {"cloud off for the user",
       16,
       [&](RibbonDefinition&) { SetDword(HKEY_CURRENT_USER, userKey, u"DisableoPDF", 1); },
       {kCreate, kSettingsWithRms, kRedaction, kSpecial}},
      {"cloud off in the printer profile",
       16,
       [](RibbonDefinition& t) { t.WriteProfile(true); },
       {kCreate, kSettingsWithRms, kRedaction, kSpecial}},
      {"FIPS mode",
       14,
       [&](RibbonDefinition&) { SetDword(HKEY_CURRENT_USER, fipsKey, u"bFIPSMode", 1); },
       {kCreate, kSettings, kRedaction, kHomePage, kSignIn, kSpecial}},
      {"one RMS library missing",
       16,
       [](RibbonDefinition& t) { fs::remove(t.install_ / "Plugins/Rivider/x64/VPDFRMS.dll"); },
       {kCreate, kSettings, kRedaction, kHomePage, kSignIn, kSpecial}},
      {"English package",
       16,
       [](RibbonDefinition&) {
         // Replaces the zh-CN that InstallEverything wrote, which is why the change runs after it.
         SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Varne Software\\Varne Reader", u"packagelang", u"en-US");
       },
       {kCreate, kSettingsWithRms, kRedaction, kHomePage, kSignIn}},
      {"Chinese Enterprise edition",
       16,
       [](RibbonDefinition&) {
         // The language stays zh-CN here; the edition alone makes the special features group
         // disappear.
         SetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Varne Software\\Varne Reader", u"Edition", u"Enterprise");
       },
       {kCreate, kSettingsWithRms, kRedaction, kHomePage, kSignIn}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases share one test body, so the fixture is taken down and set up by hand for each. Without
    // this a deleted library or a registry value would carry over into the next case.
    TearDown();
    SetUp();
    InstallEverything();
    if (c.change) c.change(*this);
    // A fresh build for this case, after its change has been applied.
    std::vector<std::string> outline = Outline(c.version);
    ASSERT_FALSE(outline.empty());
    EXPECT_EQ(Groups(outline), c.groups);
    const char* ns = c.version == 12 ? "http://schemas.microsoft.com/office/2006/01/customui"
                                     : "http://schemas.microsoft.com/office/2009/07/customui";
    // The namespace is how the host version shows in the root element; the two callbacks are the
    // same for all versions.
    EXPECT_EQ(outline[0], std::string("customUI ") + ns + " onLoad=OnLoadCustomUI loadImage=GetImage");
  }
}

// Nothing is installed here, yet the tab is there with its label: it does not depend on the
// conditions of the groups.
TEST_F(RibbonDefinition, OnlyExcel2013GetsTheUpperCaseTab) {
  for (int version : {12, 14, 15, 16}) {
    std::vector<std::string> outline = Outline(version);
    // ASSERT stops before the lines are indexed up to outline[3].
    ASSERT_GE(outline.size(), 4u);
    EXPECT_EQ(outline[1], "1 ribbon startFromScratch=false");
    EXPECT_EQ(outline[2], "2 tabs ");
    // The mixed-case text ends in a space in the string table, and the space is kept in the label.
    EXPECT_EQ(outline[3], version == 15 ? "3 tab id=VarneTabReader label=VARNE READER PDF"
                                        : "3 tab id=VarneTabReader label=Varne Reader PDF ");
  }
}

// Every row of the control table with the attributes it is written with, in their order. The
// test's string table has only a few texts: a text the language lacks is left out, as Office
// refuses an empty one.
TEST_F(RibbonDefinition, RowsCarryTheirImagesTextsAndCallbacks) {
  InstallEverything();
  std::vector<std::string> outline = Outline(16);
  // Shared endings of the rows below. The attributes are compared in the order they are written,
  // so getEnabled has to follow onAction and getPressed.
  const std::string enable = " getEnabled=OnVarneButtonEnable";
  const std::string option = " onAction=OnClickVarneSetting getPressed=OnVarneSettingGetState" + enable;
  // VarneCreateButton has a label and tips because texts 331 and 351 are registered;
  // VarneEmailButton has none and so shows no label. The double space after its supertip comes
  // from the space that ends text 351. The sign-in tip also ends in a space, because the %s of
  // text 362 is filled with nothing.
  const std::vector<std::string> expected = {
      "customUI http://schemas.microsoft.com/office/2009/07/customui onLoad=OnLoadCustomUI "
      "loadImage=GetImage",
      "1 ribbon startFromScratch=false",
      "2 tabs ",
      "3 tab id=VarneTabReader label=Varne Reader PDF ",
      "4 group id=VarneCreatePDFGroup label=Create PDF",
      "5 button id=VarneCreateButton label=Create PDF size=large image=636 screentip=Create PDF "
      "supertip=Convert the current document to PDF  onAction=OnClickVarneCreate" +
          enable,
      "5 button id=VarneEmailButton size=large image=637 "
      "onAction=OnClickVarneCreate" +
          enable,
      "4 group id=VarneGeneralSettingGroup",
      "5 checkBox id=VarneViewResult" + option,
      "5 checkBox id=VarnePromptName" + option,
      "5 checkBox id=VarneDocInfo" + option,
      "5 checkBox id=VarnePDFA_1b" + option,
      "5 button id=VarneRMSProtect size=large image=284 "
      "onAction=OnClickRMSProtect" +
          enable,
      "4 group id=VarneRedactionGroup",
      "5 splitButton id=VarneSplitMark size=large",
      "6 button id=SplitMarkButton onAction=OnClickVarneRedacted" + enable,
      "6 menu id=VarneSplitMenu",
      "7 button id=VarneSplitMenuMark onAction=OnClickVarneRedacted" + enable,
      "7 button id=VarneSplitMenuSelect onAction=OnClickVarneRedacted" + enable,
      "7 button id=VarneSplitMenuRemove onAction=OnClickVarneRedacted" + enable,
      "5 dynamicMenu id=VarneRedactDynamicMenu size=large" + enable +
          " getContent=RedactedMenuContent invalidateContentOnDrop=true",
      "4 group id=VarneHomePageGroup",
      "5 button id=VarneOPDFHomePageButton size=large image=920 "
      "onAction=OnClickHomePage" +
          enable,
      "5 button id=VarneOPDFRemoveOPDFButton size=large image=937 "
      "onAction=OnClickRemoveOPDF" +
          enable,
      "4 group id=VarneSignInGroup",
      "5 button id=VarneSignInButton size=large image=926 supertip=Sign in to use "
      "OstrelPDF "
      "files in  onAction=OnClickVarneSignIn" +
          enable + " getVisible=OnVarneCtrlVisible",
      "5 gallery id=VarneSignInGallery size=large columns=1 itemHeight=40 itemWidth=40 "
      "getImage=ChangeUserImage "
      "onAction=OnClickGalleryItem getLabel=GetUserName getVisible=OnVarneCtrlVisible",
      "6 item id=VarnePersonalHomePageItem image=929",
      "6 item id=VarneSignOutItem image=927",
      "4 group id=VarneSpecialFeaturesGroup",
      "5 button id=VarnePDFToWordButton size=large image=935 "
      "onAction=OnClickVarnePDFToWord" +
          enable,
      "5 button id=VarneTranslateButton size=large image=936 "
      "onAction=OnClickVarneTranslate" +
          enable,
  };
  // Compares the full list, so a missing, additional or moved row fails as well as a changed
  // attribute.
  EXPECT_EQ(outline, expected);
}

TEST(RibbonXmlBuilder, FirstDefinitionWinsAndRowsWithoutAParentAreLeftOut) {
  RibbonXmlBuilder builder(16);
  builder.AddTab();
  RibbonControlDesc group;
  group.kind = kRibbonGroup;
  group.id = u"G";
  // The id exists only once AddTab has run, which is why the tab comes first.
  group.parentId = builder.CurrentTabId();
  ASSERT_NE(builder.AddControl(group), nullptr);
  RibbonControlDesc first;
  first.kind = kRibbonButton;
  first.id = u"B";
  first.parentId = u"G";
  first.onAction = u"First";
  ASSERT_NE(builder.AddControl(first), nullptr);
  RibbonControlDesc second = first;
  second.onAction = u"Second";
  // Null reports the repeated id B. The row already stored is left as it was, so the XML still
  // says First.
  EXPECT_EQ(builder.AddControl(second), nullptr);
  RibbonControlDesc lost = first;
  lost.id = u"Lost";
  lost.parentId = u"Nowhere";
  lost.imageId = 4242;
  // A row with an unknown parent is accepted when added; it is left out later, when the XML is
  // written.
  EXPECT_NE(builder.AddControl(lost), nullptr);
  CQV_ByteString xml = builder.Serialize();
  std::string text(xml.c_str(), static_cast<size_t>(xml.GetLength()));
  // The exact text also shows that fields left unset, such as label and size, write no attribute.
  EXPECT_NE(text.find("<button id=\"B\" onAction=\"First\"/>"), std::string::npos) << text;
  EXPECT_EQ(text.find("Second"), std::string::npos);
  EXPECT_EQ(text.find("Lost"), std::string::npos);
  // Its image was registered all the same, as every row's is.
  uint32_t resource = 0;
  EXPECT_TRUE(LookupRibbonImage(u"4242", &resource));
  EXPECT_EQ(resource, 4242u);
  // An id no row has used is reported as unknown, so the hit on 4242 comes from the lost row.
  EXPECT_FALSE(LookupRibbonImage(u"4243", &resource));
}

TEST_F(RibbonDefinition, CreateButtonImageIsRegisteredForTheImageCallback) {
  // Called for its side effect: building the ribbon registers the images. The XML names an image
  // by its number as text, and the callback turns "636" back into the resource number. The create
  // group needs no condition, so nothing has to be installed first.
  Outline(16);
  uint32_t resource = 0;
  ASSERT_TRUE(LookupRibbonImage(u"636", &resource));
  EXPECT_EQ(resource, 636u);
}

}  // namespace
