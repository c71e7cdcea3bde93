// A workbook marked for redaction on the road a person takes: excel-host presses "Create PDF" on a
// workbook whose grey marks lie over two cells (as the add-in's marking leaves them, shapes and
// the "Redacted" part), LibreOffice prints the marks as grey paths, and the road's redaction step
// removes everything under them. The results are held against pdftotext, pdftoppm and qpdf.
#include "services/convert/post_process.h"
#include "tests/addin/host/road/road_test_support.h"

namespace {

using road::Quote;
using road::ReadFile;
using road::RunShell;
using RedactionRoad = road::RoadTest;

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

TEST_F(RedactionRoad, MarkedCellsLeaveNothingUnderTheirCoversThroughTheRoad) {
  for (const char* tool : {"pdftotext", "pdftoppm"})
    ASSERT_TRUE(road::Tool(tool)) << tool << " is missing: install poppler-utils";
  const fs::path book = root_ / "marked/book.xlsx";
  fs::create_directories(book.parent_path());
  int status = 0;
  std::string out =
      RunShell("/usr/bin/python3 " KTW_SOURCE_DIR "/tests/addin/host/road/make_marked_workbook.py " +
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

  // The step the redaction command runs after converting: the marks by page as the marking
  // files them, colour 0x999999.
  const fs::path redacted = root_ / "marked/redacted.pdf";
  const MarkedAreaMap areas = {{1, {CQV_ByteString("Rectangle 1"), CQV_ByteString("Rectangle 2")}}};
  ASSERT_TRUE(RedactPDFByColor(KtwUtf8ToUtf16(converted.string()).c_str(),
                               KtwUtf8ToUtf16(redacted.string()).c_str(), 0x999999, &areas, 0));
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
  ReleasePdfEngine();
}

}  // namespace
