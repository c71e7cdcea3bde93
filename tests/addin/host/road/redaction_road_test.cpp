// The redaction commands pressed through excel-host on a workbook with marks: the rectangle tool,
// removing every mark (a hidden sheet's survive), the standard redacted PDF and the rights-protected
// one over the stand-in rights library, whose protected file rms-open opens again; pdftotext says
// what each PDF shows.
#include "platform/win32/registry.h"
#include "services/util/product_identity.h"
#include "tests/addin/host/road/road_test_support.h"

#ifndef KTW_RMS_LIBRARY_DIR
#define KTW_RMS_LIBRARY_DIR ""
#endif

namespace {

using road::Quote;
using road::ReadFile;
using road::RunShell;

class RedactionRoad : public road::RoadTest {
 protected:
  void SetUp() override {
    road::RoadTest::SetUp();
    ASSERT_TRUE(road::Tool("pdftotext")) << "pdftotext is missing: apt-get install poppler-utils";
    ASSERT_TRUE(road::Tool("unzip")) << "unzip is missing: apt-get install unzip";
    book_ = root_ / "books/book.xlsx";
    fs::create_directories(book_.parent_path());
    fs::create_directories(root_ / "tmp");
    int status = 0;
    const std::string out =
        RunShell("/usr/bin/python3 " KTW_SOURCE_DIR "/tests/addin/host/road/make_marked_workbook.py " +
                     Quote(book_.string()),
                 &status);
    ASSERT_EQ(status, 0) << out;
  }

  // excel-host on the marked workbook with these presses (and other actions) in order. The runs
  // play a current Excel, whose marks are half transparent: they reach the PDF inside
  // transparency groups. The host must end cleanly: in the leak-checking build a leak or a
  // crash at exit shows only in its exit status.
  std::string Run(const std::string& actions, const std::string& extra = "",
                  const std::string& install = KTW_CONVERTER_INSTALL_DIR) const {
    int status = 0;
    std::string out =
        RunShell("env " + Environment("TMPDIR=" + Quote((root_ / "tmp").string()) + " " + extra) +
                     Quote(KTW_EXCEL_HOST) + " --install " + Quote(install) + " --register --workbook " +
                     Quote(book_.string()) + " " + actions,
                 &status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }

  // An install folder with the rights libraries; the rights client follows the script, whose
  // key file seals what it protects. The rights library is looked for under both products'
  // install folders, as on a machine where the reader and the creator share one.
  std::string RmsInstall(const std::string& script) const {
    const fs::path install = root_ / "install";
    const fs::path plugins = install / "Plugins/Rivider/x64";
    fs::create_directories(plugins);
    fs::copy(KTW_CONVERTER_INSTALL_DIR, install,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const char* marker : {"RMSEncryption.dll", "VPDFRMS.dll"}) std::ofstream(plugins / marker) << "";
    fs::copy_file(fs::path(KTW_RMS_LIBRARY_DIR) / "RMSEncryption.so", plugins / "RMSEncryption.so",
                  fs::copy_options::overwrite_existing);
    std::ofstream(root_ / "key.bin") << "the stand-in client's key material";
    std::ofstream(root_ / "script.json")
        << "{\"keyFile\": \"" << (root_ / "key.bin").string() << "\", " << script << "}";
    setenv("KTW_REGISTRY_FILE", (root_ / "registry.txt").c_str(), 1);
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, GetProductMachineKey(1).c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string path = KtwUtf8ToUtf16(install.string());
    RegSetValueExW(key, u"InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
    return install.string();
  }
  std::string RmsEnvironment() const {
    return "KTW_RMS_SCRIPT=" + Quote((root_ / "script.json").string()) +
           " KTW_RMS_LOG=" + Quote((root_ / "rms.log").string());
  }

  std::string Text(const fs::path& pdf, const char* pages = "") const {
    return RunShell("pdftotext " + std::string(pages) + " " + Quote(pdf.string()) + " -");
  }
  std::string Entry(const std::string& name) const {
    return RunShell("unzip -p " + Quote(book_.string()) + " " + Quote(name));
  }

  fs::path book_;
  fs::path pdf() const { return book_.parent_path() / "book.pdf"; }
};

TEST_F(RedactionRoad, MarkArmsTheRectangleToolAndUnmarkAllSparesTheHiddenSheet) {
  const std::string out = Run("--press VarneSplitMenuMark --press VarneSplitMenuRemove --save");
  // Marking switches Excel's rectangle tool on; removing the marks switches it off again.
  const size_t on = out.find("excel: ExecuteMso ShapeRectangle");
  ASSERT_NE(on, std::string::npos) << out;
  EXPECT_NE(out.find("excel: ExecuteMso ShapeRectangle", on + 1), std::string::npos) << out;
  EXPECT_NE(out.find("ribbon: InvalidateControl VarneSplitMenuRemove"), std::string::npos) << out;
  EXPECT_NE(out.find("ribbon: InvalidateControl VarneRedactDynamicMenu"), std::string::npos) << out;
  EXPECT_NE(out.find("save returned 0x00000000"), std::string::npos) << out;
  // The visible sheet's mark is gone from the saved workbook, the hidden sheet's is still there.
  EXPECT_EQ(Entry("xl/drawings/drawing1.xml").find("Rectangle 1"), std::string::npos);
  EXPECT_NE(Entry("xl/drawings/drawing2.xml").find("Rectangle 1"), std::string::npos);
}

TEST_F(RedactionRoad, StandardRedactionRemovesTheMarkedText) {
  const std::string out = Run("--press VarneRedactDynamicMenu --press VarneRedactStandardButton");
  EXPECT_NE(out.find("RedactedMenuContent of VarneRedactDynamicMenu returned 0x00000000"), std::string::npos)
      << out;
  // Without the rights libraries the menu holds the standard item alone.
  EXPECT_EQ(out.find("VarneRedactRMSButton"), std::string::npos) << out;
  ExpectValidPdf(pdf());
  const std::string text = Text(pdf());
  EXPECT_EQ(text.find("Rent"), std::string::npos) << text;
  EXPECT_EQ(text.find("1200"), std::string::npos) << text;
  EXPECT_NE(text.find("Food"), std::string::npos) << text;
}

TEST_F(RedactionRoad, ProtectedRedactionWrapsTheRedactedPdfAroundTheProtectedWorkbook) {
  const std::string install =
      RmsInstall(R"("issuers": [{"name": "Contoso", "templates": ["Internal", "Confidential"]}])");
  const std::string out =
      Run("--press VarneRedactDynamicMenu --press Menu0Button0", RmsEnvironment(), install);
  // The template submenu, sorted: Confidential first, under the library's own number 1.
  EXPECT_NE(out.find("<menu id=\"VarneRedactMenu\""), std::string::npos) << out;
  EXPECT_NE(out.find("<button id=\"Menu0Button0\" label =\"Confidential\""), std::string::npos) << out;
  ExpectValidPdf(pdf());
  const std::string log = ReadFile(root_ / "rms.log");
  EXPECT_NE(log.find("RMSEncrypt issuer=Contoso number=0 template=Confidential index=1 custom=0"),
            std::string::npos)
      << log;
  // What readers without the client see: the redacted workbook under the notice.
  const std::string wrapper = Text(pdf());
  EXPECT_NE(wrapper.find("This redacted document is protected by Microsoft RMS"), std::string::npos)
      << wrapper;
  EXPECT_EQ(wrapper.find("Rent"), std::string::npos) << wrapper;
  EXPECT_NE(wrapper.find("Food"), std::string::npos) << wrapper;
  // What the client opens for an authorised reader: the complete workbook.
  const fs::path opened = root_ / "opened.pdf";
  int status = 0;
  const std::string open =
      RunShell("env " + RmsEnvironment() + " " + Quote(fs::path(KTW_RMS_LIBRARY_DIR) / "rms-open") + " " +
                   Quote(pdf().string()) + " " + Quote(opened.string()),
               &status);
  ASSERT_EQ(status, 0) << open;
  EXPECT_NE(open.find("issuer=Contoso template=Confidential"), std::string::npos) << open;
  ExpectValidPdf(opened);
  const std::string complete = Text(opened);
  EXPECT_NE(complete.find("Rent"), std::string::npos) << complete;
  EXPECT_EQ(complete.find("protected by Microsoft RMS"), std::string::npos) << complete;
  // The working files are gone.
  EXPECT_TRUE(fs::is_empty(root_ / "tmp")) << out;
}

TEST_F(RedactionRoad, ProtectionRefusedLeavesNoUnprotectedPdfAndTellsTheUser) {
  const std::string install =
      RmsInstall(R"("issuers": [{"name": "Contoso", "templates": ["Confidential"]}], "refuse": 1)");
  const std::string out = Run("--press Menu0Button0", RmsEnvironment(), install);
  EXPECT_NE(ReadFile(root_ / "rms.log").find("RMSEncrypt issuer=Contoso"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(pdf())) << out;
  EXPECT_NE(ReadFile(journal_).find("The RMS-protected redacted PDF could not be created"), std::string::npos)
      << out;
  EXPECT_TRUE(fs::is_empty(root_ / "tmp")) << out;
}

TEST_F(RedactionRoad, StandardRedactionAfterAFailedProtectedOneStillRedacts) {
  const std::string install =
      RmsInstall(R"("issuers": [{"name": "Contoso", "templates": ["Confidential"]}], "refuse": 1)");
  const std::string out =
      Run("--press Menu0Button0 --press VarneRedactStandardButton", RmsEnvironment(), install);
  ExpectValidPdf(pdf());
  const std::string text = Text(pdf());
  EXPECT_EQ(text.find("Rent"), std::string::npos) << out << text;
  EXPECT_NE(text.find("Food"), std::string::npos) << text;
}

// A workbook whose grey marks lie over two cells (as the add-in's marking leaves them, shapes and
// the "Redacted" part): excel-host presses "Create PDF", LibreOffice prints the marks as grey
// paths, then the standard redaction removes everything under them. The results are held
// against pdftotext, pdftoppm and qpdf.

using MarkedCellsRoad = road::RoadTest;

struct Grey {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  uint8_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// The first page at 72 dpi without anti-aliasing: one pixel a unit of page space.
Grey Render(const fs::path& pdf) {
  const std::string pgm =
      RunShell("pdftoppm -r 72 -aa no -aaVector no -gray -f 1 -l 1 " + Quote(pdf.string()));
  Grey grey;
  std::istringstream header(pgm);
  std::string magic;
  int maxval = 0;
  header >> magic >> grey.width >> grey.height >> maxval;
  header.get();
  const size_t offset = static_cast<size_t>(header.tellg());
  if (magic != "P5" || pgm.size() < offset + size_t(grey.width) * grey.height) return Grey();
  grey.pixels.assign(pgm.begin() + offset, pgm.begin() + offset + size_t(grey.width) * grey.height);
  return grey;
}

TEST_F(MarkedCellsRoad, MarkedCellsLeaveNothingUnderTheirCoversThroughTheRoad) {
  for (const char* tool : {"pdftotext", "pdftoppm"})
    ASSERT_TRUE(road::Tool(tool)) << tool << " is missing: install poppler-utils";
  const fs::path book = root_ / "marked/book.xlsx";
  fs::create_directories(book.parent_path());
  int status = 0;
  std::string out =
      RunShell("/usr/bin/python3 " KTW_SOURCE_DIR "/tests/addin/host/road/make_marked_cells_workbook.py " +
                   Quote(book.string()),
               &status);
  ASSERT_EQ(status, 0) << out;
  out = RunShell(Press(book, "VarneCreateButton"), &status);
  ASSERT_EQ(status, 0) << out;
  const fs::path converted = root_ / "marked/book.pdf";
  ExpectValidPdf(converted);
  // The conversion shows the marks as grey boxes over the texts they hide.
  const std::string shown = RunShell("pdftotext " + Quote(converted.string()) + " -");
  ASSERT_NE(shown.find("SECRETACCOUNT"), std::string::npos) << shown;
  const Grey before = Render(converted);
  ASSERT_GT(before.width, 0);
  int marked = 0;
  for (uint8_t pixel : before.pixels) marked += pixel == 0x99;
  ASSERT_GT(marked, 500) << "the marks are not printed";

  // The standard redaction writes the redacted PDF at the same output path.
  const fs::path plain = root_ / "marked/plain.pdf";
  fs::rename(converted, plain);
  out = RunShell(Press(book, "VarneRedactDynamicMenu --press VarneRedactStandardButton"), &status);
  ASSERT_EQ(status, 0) << out;
  const fs::path& redacted = converted;
  ExpectValidPdf(redacted);
  const std::string text = RunShell("pdftotext " + Quote(redacted.string()) + " -");
  for (const char* gone : {"SECRETACCOUNT", "SECRETPHONE"})
    EXPECT_EQ(text.find(gone), std::string::npos) << gone << " is still read:\n" << text;
  for (const char* kept : {"KEEPHEAD", "KEEPNOTE", "Account", "Phone"})
    EXPECT_NE(text.find(kept), std::string::npos) << kept << " was lost:\n" << text;
  // Nothing of the removed cells or of the link over one of them is left in any stream.
  const std::string all = RunShell("qpdf --qdf --object-streams=disable " + Quote(redacted.string()) + " -");
  EXPECT_EQ(all.find("SECRETLINK"), std::string::npos) << "the link over a mark is still in the file";
  EXPECT_EQ(all.find("/Link"), std::string::npos) << "an annotation is left over a mark";
  // Every pixel the marks showed is covered black now; the rest of the page is as it was.
  const Grey after = Render(redacted);
  ASSERT_EQ(after.width, before.width);
  ASSERT_EQ(after.height, before.height);
  int uncovered = 0, changed = 0;
  for (int y = 1; y + 1 < before.height; ++y) {
    for (int x = 1; x + 1 < before.width; ++x) {
      bool nearMark = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) nearMark = nearMark || before.At(x + dx, y + dy) == 0x99;
      if (before.At(x, y) == 0x99 && after.At(x, y) != 0) ++uncovered;
      if (!nearMark && after.At(x, y) != before.At(x, y)) ++changed;
    }
  }
  EXPECT_EQ(uncovered, 0) << "a mark's place is not covered";
  EXPECT_EQ(changed, 0) << "pixels changed away from the marks";
}

}  // namespace
