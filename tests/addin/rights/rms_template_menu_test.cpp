// The template items of the redaction menu over the stand-in rights library: ids, sorted labels,
// separators, escaping, the refresh flags handed to the library; the menus are read back by
// xmllint.
#include "addin/rights/rms_template_menu.h"

#include "addin/rights/rms_library.h"
#include "platform/com/atl_wrappers.h"
#include "platform/office/ribbon_ui.h"
#include "tests/addin/rights/rms_test_support.h"

namespace {

class RmsTemplateMenu : public RmsMachine {
 protected:
  // The items inside a menu element, as the redaction menu wraps them.
  std::string Menu(RmsTestBase& base, int expected = 1) {
    std::u16string items;
    EXPECT_EQ(LoadRmsHelper(base), 1);
    EXPECT_EQ(RefreshRmsTemplates(base, &items), expected);
    return KtwUtf16ToUtf8(items);
  }
  // The items in the redaction menu's submenu, held by xmllint to the custom UI schema of both
  // namespaces a dynamic menu's content may use (customUI of Office 2007, customui14 after it).
  void Lint(const std::string& items) {
    const std::string schema = ReadText(KTW_SOURCE_DIR "/tests/addin/rights/custom_ui_menu.xsd");
    ASSERT_FALSE(schema.empty());
    for (const std::string ns : {"http://schemas.microsoft.com/office/2006/01/customui",
                                 "http://schemas.microsoft.com/office/2009/07/customui"}) {
      SCOPED_TRACE(ns);
      std::string variant = schema;
      const std::string from = "http://schemas.microsoft.com/office/2009/07/customui";
      for (size_t at = variant.find(from); at != std::string::npos; at = variant.find(from, at + ns.size()))
        variant.replace(at, from.size(), ns);
      std::ofstream(root_ / "menu.xsd") << variant;
      const fs::path file = root_ / "menu.xml";
      std::ofstream(file)
          << "<menu xmlns=\"" << ns
          << "\"><button id=\"VarneRedactStandardButton\" onAction=\"OnClickVarneRedacted\" "
             "label=\"&amp;Standard Redaction\"/><menu id=\"VarneRedactMenu\" label=\"&amp;RMS "
             "Redaction\">"
          << items << "</menu></menu>";
      int status = 0;
      std::string out =
          RunTool("xmllint --noout --schema '" + (root_ / "menu.xsd").string() + "' '" + file.string() + "'",
                  &status);
      EXPECT_EQ(status, 0) << "xmllint (apt-get install libxml2-utils) refused the menu:\n" << out << items;
    }
  }
};

TEST_F(RmsTemplateMenu, OneIssuerHasSortedItemsDirectlyInTheMenu) {
  Script(R"({"issuers": [{"name": "Contoso", "templates": ["b", "A", "c"]}]})");
  RmsTestBase base;
  const std::string items = Menu(base);
  Lint(items);
  EXPECT_EQ(items,
            "<button id=\"Menu0Button0\" label =\"A\" onAction =\"OnClickVarneRedacted\" />"
            "<button id=\"Menu0Button1\" label =\"b\" onAction =\"OnClickVarneRedacted\" />"
            "<button id=\"Menu0Button2\" label =\"c\" onAction =\"OnClickVarneRedacted\" />");
  // The stored list keeps the library's own numbers for the sorted positions.
  const RmsTemplateList& list = base.m_mapRmsTemplates.at(u"Contoso");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].index, 1);
  EXPECT_EQ(list[1].index, 0);
  EXPECT_EQ(list[2].index, 2);
  EXPECT_EQ(base.m_vecRmsIssuers, std::vector<std::u16string>{u"Contoso"});
}

TEST_F(RmsTemplateMenu, TwoIssuersGetSubmenusWithEscapedNamesAndTheCustomTemplatesAfterASeparator) {
  Script(R"({"issuers": [{"name": "R&D <plan> \"x\"", "templates": ["zeta", "R&D <plan>"]},
                         {"name": "Fabrikam", "templates": []}],
             "custom": [{"name": "mine", "value": 4, "text": "t"}, {"value": 9}, {"name": "Ours", "value": 1}]})");
  RmsTestBase base;
  const std::string items = Menu(base);
  Lint(items);
  EXPECT_EQ(
      items,
      "<menu id=\"Menu0\" label =\"R&amp;D &lt;plan&gt; &quot;x&quot;\">"
      "<button id=\"Menu0Button0\" label =\"R&amp;&amp;D &lt;plan&gt;\" onAction =\"OnClickVarneRedacted\" />"
      "<button id=\"Menu0Button1\" label =\"zeta\" onAction =\"OnClickVarneRedacted\" />"
      "<menuSeparator id=\"separatorMessage0\" />"
      "<button id=\"CustomMenu0Button0\" label =\"mine\" onAction =\"OnClickVarneRedacted\" />"
      "<button id=\"CustomMenu0Button1\" label =\"Ours\" onAction =\"OnClickVarneRedacted\" />"
      "</menu>"
      // no regular templates: no separator
      "<menu id=\"Menu1\" label =\"Fabrikam\">"
      "<button id=\"CustomMenu1Button0\" label =\"mine\" onAction =\"OnClickVarneRedacted\" />"
      "<button id=\"CustomMenu1Button1\" label =\"Ours\" onAction =\"OnClickVarneRedacted\" />"
      "</menu>");
  // Custom templates keep their custom numbers (the unnamed one is left out).
  ASSERT_EQ(base.m_vecCustomRmsTemplates.size(), 2u);
  EXPECT_EQ(base.m_vecCustomRmsTemplates[0].index, 0);
  EXPECT_EQ(base.m_vecCustomRmsTemplates[1].index, 2);
  EXPECT_EQ(base.m_mapRmsTemplates.at(u"Fabrikam").size(), 2u);
}

TEST_F(RmsTemplateMenu, RefreshFlagsFollowTheIssuerAskedFor) {
  Script(R"({"issuers": [{"name": "A", "templates": ["t"]}, {"name": "B", "templates": ["u"]}]})");
  struct Case {
    int refreshIssuer, silent;
    const char* lines;
  } cases[] = {
      {-1, 1, "cache=0 issuer=A number=0 refresh=1|cache=0 issuer=B number=1 refresh=1|"},
      {1, 0, "cache=1 issuer=A number=0 refresh=0|cache=0 issuer=B number=1 refresh=1|"},
      {1, 1, "cache=1 issuer=A number=0 refresh=0|cache=1 issuer=B number=1 refresh=0|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    fs::remove(root_ / "rms.log");
    RmsTestBase base;
    base.m_nRefreshIssuer = c.refreshIssuer;
    base.m_bSilentRMS = c.silent;
    Menu(base);
    std::string asked;
    std::istringstream log(Log());
    for (std::string line; std::getline(log, line);)
      if (line.rfind("GetTemplateCount ", 0) == 0) asked += line.substr(17) + "|";
    EXPECT_EQ(asked, c.lines);
  }
}

TEST_F(RmsTemplateMenu, FailuresStopTheMenuOrTheClickWithoutLeavingHalfAnIssuer) {
  RmsTestBase base;
  // The client is unusable: nothing is read.
  Script(R"({"available": 0, "issuers": [{"name": "A", "templates": ["t"]}]})");
  EXPECT_EQ(Menu(base, 0), "");
  // One issuer's templates cannot be counted: the first issuer's items stay, 0 from the loader.
  Script(R"({"issuers": [{"name": "A", "templates": ["t"]}, {"name": "B", "templates": ["u"]}],
             "failTemplates": "B"})");
  std::u16string items;
  EXPECT_EQ(LoadRmsTemplates(base, &items), 0);
  EXPECT_EQ(KtwUtf16ToUtf8(items).find("<menu id=\"Menu0\""), 0u);
  EXPECT_EQ(KtwUtf16ToUtf8(items).find("Menu1"), std::string::npos);
}

TEST_F(RmsTemplateMenu, ConnectClickReadsTheClientAndAsksTheRibbonForTheMenuAgain) {
  Script(R"({"issuers": [{"name": "A", "templates": ["t"]}]})");
  ATL::CComObject<CRibbonUI>* ribbon = nullptr;
  ASSERT_EQ(ATL::CComObject<CRibbonUI>::CreateInstance(&ribbon), S_OK);
  ATL::CComPtr<CRibbonUI> hold(ribbon);
  RmsTestBase base;
  ASSERT_EQ(LoadRmsHelper(base), 1);
  // Without a ribbon the invalidation raises, as every ribbon call of the command base does.
  EXPECT_THROW(RefreshRmsTemplates(base, nullptr), _com_error);
  base.m_bSilentRMS = 0;
  base.m_spRibbonUI = static_cast<IRibbonUI*>(ribbon);
  EXPECT_EQ(RefreshRmsTemplates(base, nullptr), 1);
  EXPECT_EQ(base.m_bSilentRMS, 1);
  ASSERT_EQ(ribbon->Invalidations().size(), 1u);
  EXPECT_EQ(ribbon->Invalidations()[0].controlId, "dynamic");
  EXPECT_NE(Log().find("CheckRMSIsAvailable path=" + (root_ / "install").string() +
                       "\\plugins\\Rivider\\x64\\VPDFRMS.dll appType=2 flag=0"),
            std::string::npos)
      << Log();
}

TEST_F(RmsTemplateMenu, LibraryIsLoadedOnceAndLookedUpAgainAfterDisconnect) {
  RmsTestBase base;
  fs::remove(root_ / "install/Plugins/Rivider/x64" / kRmsLibraryFile);
  EXPECT_EQ(LoadRmsHelper(base), 0);
  EXPECT_EQ(base.m_hRmsModule, nullptr);
  fs::copy_file(fs::path(KTW_RMS_LIBRARY_DIR) / kRmsLibraryFile,
                root_ / "install/Plugins/Rivider/x64" / kRmsLibraryFile);
  ASSERT_EQ(LoadRmsHelper(base), 1);
  HMODULE first = base.m_hRmsModule;
  EXPECT_EQ(LoadRmsHelper(base), 1);
  EXPECT_EQ(base.m_hRmsModule, first);
  base.disconnect();
  EXPECT_EQ(base.m_hRmsModule, nullptr);
  EXPECT_EQ(base.m_pfnGetIssuer, nullptr);
  ASSERT_EQ(LoadRmsHelper(base), 1);
  EXPECT_NE(base.m_pfnGetIssuer, nullptr);
}

}  // namespace
