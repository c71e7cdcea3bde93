// The redaction menu's content over the stand-in rights library: the standard item alone where
// rights management cannot be offered, the plain protected item when the client answers without
// issuers, the template submenu when it has some; every menu is held by xmllint to the custom UI
// schema of both namespaces.
#include "addin/rights/redaction_menu.h"

#include <functional>

#include "platform/win32/library_loader.h"
#include "platform/win32/module_resources.h"
#include "services/localization/addin_localization.h"
#include "tests/addin/rights/rms_test_support.h"

namespace {

const KTW_STRING_ENTRY kTexts[] = {
    {260, u"&Standard Redaction"},
    {261, u"&RMS Redaction"},
    {300, u"Create a PDF with marked objects completely removed from the document"},
    {301, u"Create a PDF with only RMS-approved users allowed to view redacted content"}};

class RedactionMenu : public RmsMachine {
 protected:
  static void SetUpTestSuite() {
    HINSTANCE program = GetModuleHandleW(nullptr);
    KtwRegisterStringTable(program, kTexts, sizeof(kTexts) / sizeof(kTexts[0]));
    InitAddinLocalization(AddinAppType, program);
  }
  void InstallMarkers() const {
    // On Windows the stand-in library itself is the first, and stays.
    for (const char* marker : {"RMSEncryption.dll", "VPDFRMS.dll"})
      if (!fs::exists(root_ / "install/Plugins/Rivider/x64" / marker))
        std::ofstream(root_ / "install/Plugins/Rivider/x64" / marker) << "";
  }
  void SetFips() const {
    HKEY key = nullptr;
    const std::u16string path = u"SOFTWARE\\Varne Software\\Varne Reader " + GetProductMajorVersion(1);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    DWORD on = 1;
    RegSetValueExW(key, u"bFIPSMode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), 4);
    RegCloseKey(key);
  }
  // xmllint against the schema in the 2009/07 namespace (customui14) and, put in its place, the
  // 2006/01 one (customUI) that the menu is written in.
  void Lint(const std::string& menu) {
    const std::string schema = ReadText(KTW_SOURCE_DIR "/tests/addin/rights/custom_ui_menu.xsd");
    ASSERT_FALSE(schema.empty());
    const std::string written = "http://schemas.microsoft.com/office/2006/01/customui";
    const std::string later = "http://schemas.microsoft.com/office/2009/07/customui";
    for (const std::string& ns : {written, later}) {
      SCOPED_TRACE(ns);
      std::string xsd = schema, xml = menu;
      for (size_t at = xsd.find(later); at != std::string::npos; at = xsd.find(later, at + ns.size()))
        xsd.replace(at, later.size(), ns);
      xml.replace(xml.find(written), written.size(), ns);
      std::ofstream(root_ / "menu.xsd") << xsd;
      std::ofstream(root_ / "menu.xml") << xml;
      int status = 0;
      const std::string out = RunTool("xmllint --noout --schema '" + (root_ / "menu.xsd").string() + "' '" +
                                          (root_ / "menu.xml").string() + "'",
                                      &status);
      EXPECT_EQ(status, 0) << "xmllint (apt-get install libxml2-utils) refused the menu:\n" << out << menu;
    }
  }
};

const char kStandard[] =
    "<button id=\"VarneRedactStandardButton\" onAction=\"OnClickVarneRedacted\" label=\"&amp;Standard "
    "Redaction\" screentip=\"&amp;Standard Redaction\" supertip=\"Create a PDF with marked objects "
    "completely "
    "removed from the document\"/>";
const char kProtectedTexts[] =
    " label=\"&amp;RMS Redaction\" screentip=\"&amp;RMS Redaction\" supertip=\"Create a PDF with only "
    "RMS-approved users allowed to view redacted content\"";

TEST_F(RedactionMenu, ProtectedItemsFollowWhatTheRightsClientOffers) {
  const std::string head = "<menu xmlns=\"http://schemas.microsoft.com/office/2006/01/customui\">";
  const std::string plain =
      std::string("<button id=\"VarneRedactRMSButton\" onAction=\"OnClickVarneRedacted\"") + kProtectedTexts +
      "/>";
  const std::string issuers = R"("issuers": [{"name": "Contoso", "templates": ["b", "A"]}])";
  struct Case {
    const char* name;
    bool markers;
    bool fips;
    std::string script;
    std::string items;  // after the standard item
    int signedIn;       // m_bRMSSignInClient afterwards
  } cases[] = {
      {"rights libraries not installed", false, false, "{" + issuers + "}", "", 0},
      {"FIPS mode", true, true, "{" + issuers + "}", "", 0},
      {"client unusable", true, false, "{\"available\": 0, " + issuers + "}", plain, 0},
      {"client without issuers", true, false, "{}", plain, 1},
      {"issuers only after signing in", true, false, "{\"silentSignIn\": 0, " + issuers + "}", plain, 1},
      {"issuers found", true, false, "{" + issuers + "}",
       std::string("<menu id=\"VarneRedactMenu\"") + kProtectedTexts +
           "><button id=\"Menu0Button0\" label =\"A\" onAction =\"OnClickVarneRedacted\" />"
           "<button id=\"Menu0Button1\" label =\"b\" onAction =\"OnClickVarneRedacted\" /></menu>",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    if (c.markers) InstallMarkers();
    if (c.fips) SetFips();
    Script(c.script);
    RmsTestBase base;
    const std::string menu = KtwUtf16ToUtf8(BuildRedactionMenuContent(base));
    EXPECT_EQ(menu, head + kStandard + c.items + "</menu>");
    EXPECT_EQ(base.m_bRMSSignInClient, c.signedIn);
    Lint(menu);
  }
}

}  // namespace
