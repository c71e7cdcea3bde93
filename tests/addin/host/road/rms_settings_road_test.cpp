// The rights-management settings button pressed through excel-host: the printer plug-in's
// property sheet with the plug-in's own page, made by the add-in from the plug-in's template.
#include "platform/win32/types.h"
#include "tests/addin/host/road/road_test_support.h"

#ifndef KTW_PRINTER_PLUGIN_DIR
#define KTW_PRINTER_PLUGIN_DIR ""
#endif
#ifndef KTW_RMS_LIBRARY_DIR
#define KTW_RMS_LIBRARY_DIR ""
#endif

namespace {

using road::Quote;
using road::ReadFile;
using road::RunShell;

class RmsSettingsRoad : public road::RoadTest {
 protected:
  // The environment of a case, its script named by its full path.
  std::string Scripted(const std::string& extra) const {
    const std::string name = "KTW_RMS_SCRIPT=";
    return extra.rfind(name, 0) == 0 ? name + Quote((root_ / extra.substr(name.size())).string()) : extra;
  }
  std::string Install(bool rms, bool plugin) const {
    fs::path install = root_ / "install";
    fs::path plugins = install / "Plugins/Rivider/x64";
    fs::create_directories(plugins);
    fs::copy(KTW_CONVERTER_INSTALL_DIR, install,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The ribbon offers the button when the rights files are installed; the library itself is
    // the .so that a .dll name loads.
    for (const char* marker : {"RMSEncryption.dll", "VPDFRMS.dll"}) std::ofstream(plugins / marker) << "";
    if (rms) fs::copy_file(fs::path(KTW_RMS_LIBRARY_DIR) / "RMSEncryption.so", plugins / "RMSEncryption.so");
    // The stand-in library's script that makes the rights client unusable.
    std::ofstream(root_ / "unusable.json") << "{\"available\": 0}";
    if (plugin)
      fs::copy_file(fs::path(KTW_PRINTER_PLUGIN_DIR) / "VarnePrinterPlugin_x64.so",
                    plugins / "VarnePrinterPlugin_x64.so");
    std::ofstream(plugins / "VarnePrinterPlugin.ini") << "Protect=0\n";
    return install.string();
  }
};

TEST_F(RmsSettingsRoad, SettingsButtonShowsThePluginSheetOnlyWhenRightsAndPluginAreThere) {
  const std::string kSheetCalls =
      "CreatePluginMgr\nInitialize module=yes store=yes exchange=yes flag=1\nAddPages\nPrepare\n";
  struct Case {
    const char* name;
    bool rms, plugin;
    const char* extra;    // environment
    const char* calls;    // after kSheetCalls; null: the plug-in was never asked
    const char* journal;  // a text the UI journal holds; null: the journal stays empty
    const char* protect;  // the plug-in's setting afterwards
  } cases[] = {
      {"rights library does not load: nothing shown", false, true, "", nullptr, nullptr, "Protect=0\n"},
      {"rights unusable: nothing shown", true, true, "KTW_RMS_SCRIPT=unusable.json", nullptr, nullptr,
       "Protect=0\n"},
      {"no plug-in: the missing library is named", true, false, "", nullptr,
       "Missing VarnePrinterPlugin_x64.dll.", "Protect=0\n"},
      {"a click on the box, then the close box: nothing stored", true, true, "KTW_DIALOG_PRESS=1001",
       "Page shown protect=0\nFinishSheet\nDestoryPluginMgr manager\n", "\"call\":\"PropertySheetW\"",
       "Protect=0\n"},
      {"OK: the page stores what it shows", true, true, "KTW_DIALOG_PRESS=1",
       "Page shown protect=0\nPage applied protect=0\nFinishSheet\nDestoryPluginMgr manager\n",
       "\"call\":\"PropertySheetW\"", "Protect=0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "install");
    fs::remove(root_ / "plugin.log");
    fs::remove(journal_);
    std::string install = Install(c.rms, c.plugin);
    fs::path book = Workbook("books/sample.xlsx");
    fs::path log = root_ / "plugin.log";
    int status = 0;
    std::string out =
        RunShell(Press(book, "VarneRMSProtect",
                       "KTW_PRINTER_PLUGIN_LOG=" + Quote(log.string()) + " " + Scripted(c.extra), install),
                 &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("OnClickRMSProtect returned 0x00000000"), std::string::npos) << out;
    const std::string calls = fs::exists(log) ? ReadFile(log) : std::string();
    EXPECT_EQ(calls, c.calls ? kSheetCalls + c.calls : std::string()) << out;
    const std::string journal = fs::exists(journal_) ? ReadFile(journal_) : std::string();
    if (c.journal)
      EXPECT_NE(journal.find(c.journal), std::string::npos) << journal;
    else
      EXPECT_EQ(journal, "") << journal;
    EXPECT_EQ(ReadFile(root_ / "install/Plugins/Rivider/x64/VarnePrinterPlugin.ini"), c.protect);
  }
}

}  // namespace
