// The printer plug-in step at the end of the create road: the stand-in plug-in
// (platform/outside/printer_plugin) copied into a product install folder of the test's own.
#include "platform/win32/types.h"
#include "tests/addin/host/road/road_test_support.h"

#ifndef KTW_PRINTER_PLUGIN_DIR
#define KTW_PRINTER_PLUGIN_DIR ""
#endif

namespace {

using road::Quote;
using road::ReadFile;
using road::RunShell;

class PrinterPluginRoad : public road::RoadTest {
 protected:
  // An install folder with the converter and, when asked, the plug-in beside it.
  std::string Install(bool withPlugin) const {
    fs::path install = root_ / "install";
    fs::create_directories(install / "Plugins/Rivider/x64");
    fs::copy(KTW_CONVERTER_INSTALL_DIR, install, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::path plugin = fs::path(KTW_PRINTER_PLUGIN_DIR) / "VarnePrinterPlugin_x64.so";
    EXPECT_TRUE(fs::is_regular_file(plugin)) << "the stand-in plug-in is not built (target outside_printer_plugin)";
    if (withPlugin) fs::copy_file(plugin, install / "Plugins/Rivider/x64/VarnePrinterPlugin_x64.so");
    return install.string();
  }
  // The plug-in's own protection setting, beside it.
  void SetProtection(DWORD on) const {
    std::ofstream(root_ / "install/Plugins/Rivider/x64/VarnePrinterPlugin.ini") << "Protect=" << on << "\n";
  }
};

TEST_F(PrinterPluginRoad, PluginStepRunsAfterEachConversionAsConfigured) {
  const std::string kCalls = "CreatePluginMgr\nInitialize module=yes store=yes exchange=yes flag=1\nPrepare\n";
  struct Case {
    const char* name;
    bool plugin;
    DWORD protect;
    int64_t settings;  // -1: the defaults of a fresh profile
    const char* log;   // the plug-in's calls
    bool protectedFile;
  } cases[] = {
      {"no plug-in: the road is unchanged", false, 1, -1, "", false},
      {"protection off: the PDF stays", true, 0, -1, "ProcessFile mode=7\nDestoryPluginMgr manager\n", false},
      {"protection on: the PDF is replaced", true, 1, -1, "ProcessFile mode=7\nDestoryPluginMgr manager\n", true},
      {"bit 7 selects mode 4", true, 1, 0x2000002E | 0x80, "ProcessFile mode=4\nDestoryPluginMgr manager\n", true},
      {"PDF/A: no plug-in step", true, 1, 0x2000002E | 0x10, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "install");
    fs::remove_all(root_ / "books");
    fs::remove(root_ / "plugin.log");
    std::string install = Install(c.plugin);
    SetProtection(c.protect);
    if (c.settings >= 0) WriteSettings(static_cast<uint32_t>(c.settings));
    fs::path book = Workbook("books/sample.xlsx");
    fs::path log = root_ / "plugin.log";
    int status = 0;
    std::string out =
        RunShell(Press(book, "VarneCreateButton", "KTW_PRINTER_PLUGIN_LOG=" + Quote(log.string()), install), &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("OnClickVarneCreate returned 0x00000000"), std::string::npos) << out;
    const std::string calls = fs::exists(log) ? ReadFile(log) : std::string();
    EXPECT_EQ(calls, *c.log ? kCalls + c.log : std::string()) << out;
    fs::path pdf = root_ / "books/sample.pdf";
    fs::path ppdf = root_ / "books/sample.ppdf";
    if (!c.protectedFile) {
      ExpectValidPdf(pdf);
      EXPECT_FALSE(fs::exists(ppdf));
      continue;
    }
    EXPECT_FALSE(fs::exists(pdf));
    ASSERT_TRUE(fs::is_regular_file(ppdf));
    // The protected file carries the plug-in's line and then the PDF the road made.
    std::string bytes = ReadFile(ppdf);
    const std::string head = std::string("%VarnePPDF mode=") + (c.settings >= 0 && (c.settings & 0x80) ? "4" : "7") + "\n";
    ASSERT_EQ(bytes.compare(0, head.size(), head), 0) << bytes.substr(0, 40);
    fs::path inner = root_ / "inner.pdf";
    std::ofstream(inner, std::ios::binary) << bytes.substr(head.size());
    ExpectValidPdf(inner);
  }
}

}  // namespace
