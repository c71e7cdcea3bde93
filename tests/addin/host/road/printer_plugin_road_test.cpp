// The printer plug-in step at the end of the create road: the stand-in plug-in
// (platform/outside/printer_plugin) copied into a product install folder of the test's own.
#include "platform/outside/printer_plugin_interface.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/types.h"
#include "platform/win32/utf16.h"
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
    fs::copy(KTW_CONVERTER_INSTALL_DIR, install,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::path plugin = fs::path(KTW_PRINTER_PLUGIN_DIR) / "VarnePrinterPlugin_x64.so";
    EXPECT_TRUE(fs::is_regular_file(plugin))
        << "the stand-in plug-in is not built (target outside_printer_plugin)";
    if (withPlugin) fs::copy_file(plugin, install / "Plugins/Rivider/x64/VarnePrinterPlugin_x64.so");
    return install.string();
  }
  // The plug-in's own protection setting, beside it.
  void SetProtection(DWORD on) const {
    std::ofstream(root_ / "install/Plugins/Rivider/x64/VarnePrinterPlugin.ini") << "Protect=" << on << "\n";
  }
};

TEST_F(PrinterPluginRoad, PluginStepRunsAfterEachConversionAsConfigured) {
  const std::string kCalls =
      "CreatePluginMgr\nInitialize module=yes store=yes exchange=yes flag=1\nPrepare\n";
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
      {"protection on: the PDF is replaced", true, 1, -1, "ProcessFile mode=7\nDestoryPluginMgr manager\n",
       true},
      {"bit 7 selects mode 4", true, 1, 0x2000002E | 0x80, "ProcessFile mode=4\nDestoryPluginMgr manager\n",
       true},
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
    std::string out = RunShell(
        Press(book, "VarneCreateButton", "KTW_PRINTER_PLUGIN_LOG=" + Quote(log.string()), install), &status);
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
    const std::string head =
        std::string("%VarnePPDF mode=") + (c.settings >= 0 && (c.settings & 0x80) ? "4" : "7") + "\n";
    ASSERT_EQ(bytes.compare(0, head.size(), head), 0) << bytes.substr(0, 40);
    fs::path inner = root_ / "inner.pdf";
    std::ofstream(inner, std::ios::binary) << bytes.substr(head.size());
    ExpectValidPdf(inner);
  }
}

// The converter names the PDF through the platform's path mapping, so the plug-in must reach
// the same file whatever surrogates the wide path holds: a high one joined with the unit after
// it (a separator here) sent the plug-in to a file that is not there, and the PDF stayed
// unprotected.
TEST_F(PrinterPluginRoad, PluginProtectsThePdfWhateverSurrogatesItsPathHolds) {
  const std::string install = Install(true);
  SetProtection(1);
  HMODULE module =
      LoadLibraryW(KtwUtf8ToUtf16(install + "/Plugins/Rivider/x64/VarnePrinterPlugin_x64.dll").c_str());
  ASSERT_NE(module, nullptr);
  auto create = reinterpret_cast<CreatePluginMgrFn>(GetProcAddress(module, "CreatePluginMgr"));
  auto destroy = reinterpret_cast<DestoryPluginMgrFn>(GetProcAddress(module, "DestoryPluginMgr"));
  ASSERT_TRUE(create && destroy);
  IPrinterPluginManager* manager = create(1);
  ASSERT_NE(manager, nullptr);
  manager->Initialize(module, nullptr, nullptr, 1);
  manager->Prepare();
  const std::u16string root = KtwUtf8ToUtf16(root_.string());
  struct Case {
    const char* name;
    std::u16string folder;
  } cases[] = {
      {"plain", u"books"},
      {"pair", u"b\xD83D\xDE00ooks"},
      {"lone high before the separator", u"books\xD800"},
      {"lone high before a letter", u"b\xDBFFooks"},
      {"lone low", u"b\xDC00ooks"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string folder = root + u"\\" + c.folder;
    fs::create_directories(KtwNativePath(folder));
    std::ofstream(KtwNativePath(folder + u"\\book.pdf"), std::ios::binary) << "%PDF-1.4\n";
    int32_t mode = 7, result = 0;
    manager->ProcessFile((folder + u"\\book.pdf").c_str(), &mode, &result);
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(fs::exists(KtwNativePath(folder + u"\\book.pdf")));
    const std::string ppdf = KtwNativePath(folder + u"\\book.ppdf");
    ASSERT_TRUE(fs::is_regular_file(ppdf));
    EXPECT_EQ(ReadFile(ppdf), "%VarnePPDF mode=7\n%PDF-1.4\n");
  }
  destroy(manager);
  FreeLibrary(module);
}

}  // namespace
