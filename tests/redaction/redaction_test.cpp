// Redaction held against the outside tools: crafted PDFs (make_redaction_fixtures.py) are
// redacted and saved; pdftotext must find nothing under an area and everything outside it,
// pdftoppm must render the pages the same outside the areas and black inside them, the written
// bytes must hold no removed text anywhere, and qpdf --check must pass.
#include "redaction/redaction.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/pdf/document/pdf_document.h"
#include "core/pdf/engine/engine_startup.h"
#include "core/pdf/font/font_builders.h"
#include "core/pdf/page/page_services.h"
#include "core/pdf/writer/pdf_creator.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"

namespace {

class RedactionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterPageContentServices();
    ASSERT_TRUE(StartPdfEngine());
    ASSERT_TRUE(StartFontServices());
  }
  void TearDown() override {
    StopFontServices();
    StopPdfEngine();
  }
};

constexpr uint32_t kRed = 0x0000FF;

struct Box {
  float left, bottom, right, top;
  bool Holds(float x, float y) const { return x > left && x < right && y > bottom && y < top; }
};

// Redacts a PDF held in memory and saves it as a complete new file; the result of Apply.
int32_t Redact(const std::string& bytes, const std::string& out, CRedactionReport* report = nullptr,
               int32_t marksOnly = 1, const CRedactionShapeNames* names = nullptr) {
  TestOpenedPdf file(bytes);
  EXPECT_EQ(file.Result(), 0);
  IRedaction* redaction = CreateRedaction();
  redaction->SetMarkColor(kRed);
  if (names) redaction->SetShapeNames(*names);
  const int32_t result = redaction->Apply(file.Document(), nullptr, nullptr, marksOnly, 1);
  if (report) *report = redaction->GetReport();
  if (result) {
    RIRE_Creator creator(file.Document());
    EXPECT_EQ(creator.Create(TestWidePath(out).c_str(), 0), 1);
  }
  redaction->Release();
  return result;
}

struct Gray {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

// One page rendered at 72 dpi without anti-aliasing, so one pixel is one unit of page space.
Gray Render(const std::string& pdf, int page) {
  int status = -1;
  const std::string pgm =
      RunTestCommand("pdftoppm -r 72 -aa no -aaVector no -gray -f " + std::to_string(page) + " -l " +
                         std::to_string(page) + " '" + pdf + "'",
                     &status);
  Gray gray;
  std::istringstream header(pgm);
  std::string magic;
  int maxval = 0;
  header >> magic >> gray.width >> gray.height >> maxval;
  header.get();
  const size_t offset = static_cast<size_t>(header.tellg());
  if (magic != "P5" || pgm.size() < offset + size_t(gray.width) * gray.height) return Gray();
  gray.pixels.assign(pgm.begin() + offset, pgm.begin() + offset + size_t(gray.width) * gray.height);
  return gray;
}

// Whether value is among the pixels around (x, y): a curve cut into pieces is flattened at other
// points than the whole curve was, which moves its edge by up to one pixel.
bool SeenNear(const Gray& gray, int x, int y, uint8_t value) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = x + dx, ny = y + dy;
      if (nx >= 0 && ny >= 0 && nx < gray.width && ny < gray.height &&
          gray.pixels[size_t(ny) * gray.width + nx] == value)
        return true;
    }
  return false;
}

struct Word {
  std::string text;
  float x, y;  // centre, in page space
};

std::vector<Word> Words(const std::string& pdf, int page, float height = 300) {
  const std::string html = RunTestCommand("pdftotext -bbox -f " + std::to_string(page) + " -l " +
                                          std::to_string(page) + " '" + pdf + "' -");
  std::vector<Word> words;
  for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (std::sscanf(html.c_str() + at, "<word xMin=\"%f\" yMin=\"%f\" xMax=\"%f\" yMax=\"%f\"", &x0, &y0, &x1,
                    &y1) != 4)
      continue;
    const size_t open = html.find('>', at), close = html.find("</word>", at);
    words.push_back({html.substr(open + 1, close - open - 1), (x0 + x1) / 2, height - (y0 + y1) / 2});
  }
  return words;
}

std::string AllText(const std::string& pdf) {
  return RunTestCommand("pdftotext '" + pdf + "' -");
}

struct FixtureCase {
  const char* name;
  std::vector<Box> areas;               // page 1
  std::vector<const char*> gone;        // in no byte of the written file
  std::vector<const char*> kept;        // still read by pdftotext
  bool rectangular;                     // the cover fills each area box
  std::vector<const char*> stays = {};  // still in the written file
  int tolerance = 0;                    // grey levels a re-encoded JPEG may move outside
  int images = -1;                      // image XObjects left in the written file (or -1)
};

// The image XObjects among the objects of the file, as qpdf reads them.
int CountImageObjects(const std::string& pdf) {
  const std::string json = RunTestCommand("qpdf --json --json-key=qpdf '" + pdf + "'");
  int count = 0;
  for (size_t at = json.find("\"/Subtype\": \"/Image\""); at != std::string::npos;
       at = json.find("\"/Subtype\": \"/Image\"", at + 1))
    ++count;
  return count;
}

const Box kMark = {100, 90, 200, 130};

// The crafted PDFs, in the folder "in" of dir.
bool MakeFixtures(const TestTempFolder& dir) {
  int status = -1;
  RunTestCommand("/usr/bin/python3 " KTW_SOURCE_DIR "/tests/redaction/make_redaction_fixtures.py '" +
                     dir.File("in") + "'",
                 &status);
  EXPECT_EQ(status, 0) << "make_redaction_fixtures.py failed";
  return status == 0;
}

}  // namespace

TEST_F(RedactionTest, CraftedPagesKeepNothingUnderTheAreasAndChangeNothingOutside) {
  REQUIRE_TEST_TOOL("pdftotext", "poppler-utils");
  REQUIRE_TEST_TOOL("pdftoppm", "poppler-utils");
  REQUIRE_TEST_TOOL("qpdf", "qpdf");
  TestTempFolder dir;
  ASSERT_TRUE(MakeFixtures(dir));
  int status = -1;
  const FixtureCase cases[] = {
      {"split_runs", {kMark}, {"CRET", "SECR", "ETTWO", "(SE"}, {"KEEPTOP", "KEEPOUT", "KEEPLOW"}, true},
      {"rotated", {{106, 118.8f, 194, 181.2f}}, {"SECRETTURN"}, {"KEEPTOP"}, false},
      {"clip_mode", {kMark}, {"SECRETCLIP", "SECRETFOUR"}, {"KEEPTOP", "KEEPCLIP"}, true},
      {"shared_form", {kMark}, {}, {"KEEPTOP", "KEEPFORM"}, true},
      {"moved_form", {{150, 40, 250, 80}}, {"SECRETFORM"}, {"KEEPTOP", "KEEPFORM"}, true},
      {"mark_in_group", {{150, 40, 250, 80}}, {"SECRETGROUP"}, {"KEEPTOP"}, true},
      {"annotations", {kMark}, {"SECRETLINK", "SECRETVALUE", "SECRETFIELD"}, {"KEEPTOP"}, true, {"KEEPLINK"}},
      {"type3", {kMark}, {"abba"}, {"KEEPTOP", "ab"}, true},
      {"paths", {kMark}, {}, {"KEEPTOP"}, true},
      {"dashed", {kMark}, {}, {"KEEPTOP"}, true},
      {"image_flate", {kMark}, {}, {"KEEPTOP"}, true},
      {"image_jpeg", {kMark}, {}, {"KEEPTOP"}, true, {}, 16},
      // The old soft mask leaves the file with the pixels it hid, unless another image uses it.
      {"image_smask", {kMark}, {}, {"KEEPTOP"}, true, {}, 0, 2},
      {"image_smask_shared", {kMark}, {}, {"KEEPTOP"}, true, {}, 0, 4},
      {"image_shared", {kMark}, {}, {"KEEPTOP"}, true},
      {"image_grey", {kMark}, {}, {"KEEPTOP"}, true},
      {"image_bilevel", {kMark}, {}, {"KEEPTOP"}, true},
      {"image_stencil", {kMark}, {}, {"KEEPTOP"}, true},
      {"image_smask1", {kMark}, {}, {"KEEPTOP"}, true, {}, 0, 2},
      {"image_colorkey", {kMark}, {}, {"KEEPTOP"}, true},
  };
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = dir.File(std::string("in/") + c.name + ".pdf");
    const std::string out = dir.File(std::string(c.name) + ".pdf");
    CRedactionReport report;
    ASSERT_EQ(Redact(ReadTestFile(in), out, &report), 1) << "reason " << report.m_Reason;
    EXPECT_EQ(report.m_Areas, static_cast<int32_t>(c.areas.size()));
    const std::string check = RunTestCommand("qpdf --check '" + out + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    for (const Word& word : Words(out, 1))
      for (const Box& area : c.areas)
        EXPECT_FALSE(area.Holds(word.x, word.y)) << word.text << " is left under an area";
    const std::string text = AllText(out);
    const std::string written = ReadTestFile(out);
    for (const char* gone : c.gone) {
      EXPECT_EQ(text.find(gone), std::string::npos) << gone << " is still read";
      EXPECT_EQ(written.find(gone), std::string::npos) << gone << " is still in the file";
    }
    for (const char* kept : c.kept) EXPECT_NE(text.find(kept), std::string::npos) << kept << " was lost";
    for (const char* stays : c.stays)
      EXPECT_NE(written.find(stays), std::string::npos) << stays << " was lost";
    if (c.images >= 0) {
      EXPECT_EQ(CountImageObjects(out), c.images) << "image objects in the file";
    }
    const Gray before = Render(in, 1), after = Render(out, 1);
    ASSERT_EQ(before.width, 300);
    ASSERT_EQ(after.width, before.width);
    ASSERT_EQ(after.height, before.height);
    int changedOutside = 0, lightInside = 0;
    for (int y = 0; y < before.height; ++y) {
      for (int x = 0; x < before.width; ++x) {
        const float px = x + 0.5f, py = before.height - y - 0.5f;
        bool near = false, deep = false;
        for (const Box& a : c.areas) {
          near = near || Box{a.left - 2, a.bottom - 2, a.right + 2, a.top + 2}.Holds(px, py);
          deep = deep || Box{a.left + 2, a.bottom + 2, a.right - 2, a.top - 2}.Holds(px, py);
        }
        const size_t at = size_t(y) * before.width + x;
        if (!near && std::abs(before.pixels[at] - after.pixels[at]) > c.tolerance &&
            !SeenNear(before, x, y, after.pixels[at]))
          ++changedOutside;
        if (deep && c.rectangular && after.pixels[at] != 0) ++lightInside;
      }
    }
    EXPECT_EQ(changedOutside, 0) << "pixels changed outside the areas";
    EXPECT_EQ(lightInside, 0) << "the cover box leaves pixels uncovered";
  }
}

// The form drawn on a second, unmarked page keeps its text there, and that page renders as before.
TEST_F(RedactionTest, ASharedFormIsCopiedBeforeItIsCut) {
  REQUIRE_TEST_TOOL("pdftotext", "poppler-utils");
  TestTempFolder dir;
  ASSERT_TRUE(MakeFixtures(dir));
  const std::string in = dir.File("in/shared_form.pdf"), out = dir.File("out.pdf");
  CRedactionReport report;
  ASSERT_EQ(Redact(ReadTestFile(in), out, &report), 1);
  EXPECT_EQ(report.m_FormCopies, 1);
  const std::string first = RunTestCommand("pdftotext -f 1 -l 1 '" + out + "' -");
  const std::string second = RunTestCommand("pdftotext -f 2 -l 2 '" + out + "' -");
  EXPECT_EQ(first.find("SECRETFORM"), std::string::npos) << first;
  EXPECT_NE(second.find("SECRETFORM"), std::string::npos) << second;
  const Gray before = Render(in, 2), after = Render(out, 2);
  EXPECT_TRUE(before.pixels == after.pixels);
}

namespace {

// A picture written by pdfimages (P5 grey or P6 colour).
struct Picture {
  int width = 0, height = 0, channels = 0;
  std::vector<uint8_t> samples;
  int At(int x, int y, int channel) const { return samples[(size_t(y) * width + x) * channels + channel]; }
};

// The images of a page in the order pdfimages lists them (an image, then its soft mask).
std::vector<Picture> PageImages(const std::string& pdf, int page, const std::string& root) {
  RunTestCommand("pdfimages -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "' '" +
                 root + "'");
  std::vector<Picture> pictures;
  for (int i = 0;; ++i) {
    char number[8];
    std::snprintf(number, sizeof number, "-%03d", i);
    std::string bytes = ReadTestFile(root + number + ".ppm");
    if (bytes.empty()) bytes = ReadTestFile(root + number + ".pgm");
    if (bytes.empty()) bytes = ReadTestFile(root + number + ".pbm");
    if (bytes.empty()) break;
    std::istringstream header(bytes);
    std::string magic;
    int maxval = 1;
    Picture picture;
    header >> magic >> picture.width >> picture.height;
    if (magic != "P4") header >> maxval;
    header.get();
    picture.channels = magic == "P6" ? 3 : 1;
    const size_t offset = static_cast<size_t>(header.tellg());
    if (magic == "P4") {
      // One bit a pixel, 1 black: read as grey levels.
      const size_t row = (size_t(picture.width) + 7) / 8;
      if (bytes.size() < offset + row * picture.height) break;
      for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
          picture.samples.push_back((bytes[offset + y * row + x / 8] >> (7 - x % 8) & 1) ? 0 : 255);
      pictures.push_back(picture);
      continue;
    }
    const size_t size = size_t(picture.width) * picture.height * picture.channels;
    if (bytes.size() < offset + size) break;
    picture.samples.assign(bytes.begin() + offset, bytes.begin() + offset + size);
    pictures.push_back(picture);
  }
  return pictures;
}

}  // namespace

// The fixture images are 100 x 100 pixels at (50, 50) .. (150, 150): the mark covers the columns
// 50 .. 100 and the rows 20 .. 60. Under it the pixels take the fill colour (black) and go
// transparent in a soft mask; elsewhere they stay as they were (JPEG within its coding loss).
TEST_F(RedactionTest, ImagesUnderAnAreaArePaintedAndKeepTheirPixelsElsewhere) {
  REQUIRE_TEST_TOOL("pdfimages", "poppler-utils");
  REQUIRE_TEST_TOOL("pdftoppm", "poppler-utils");
  TestTempFolder dir;
  ASSERT_TRUE(MakeFixtures(dir));
  struct Case {
    const char* name;
    int tolerance;
    bool masked;
    bool shared;
  };
  const Case cases[] = {
      {"image_flate", 0, false, false},
      {"image_jpeg", 16, false, false},
      {"image_smask", 0, true, false},
      {"image_shared", 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = dir.File(std::string("in/") + c.name + ".pdf");
    const std::string out = dir.File(std::string(c.name) + ".pdf");
    CRedactionReport report;
    ASSERT_EQ(Redact(ReadTestFile(in), out, &report), 1) << "reason " << report.m_Reason;
    EXPECT_EQ(report.m_Images, 1);
    EXPECT_EQ(report.m_ImageCopies, c.shared ? 1 : 0);
    const std::string list = RunTestCommand("pdfimages -list -f 1 -l 1 '" + out + "'");
    EXPECT_EQ(list.find(" jpeg ") != std::string::npos, c.tolerance > 0) << "stored in its own coding\n"
                                                                         << list;
    const std::vector<Picture> before = PageImages(in, 1, dir.File(std::string(c.name) + "-in"));
    const std::vector<Picture> after = PageImages(out, 1, dir.File(std::string(c.name) + "-out"));
    ASSERT_EQ(after.size(), c.masked ? 2u : 1u);
    ASSERT_EQ(before.size(), after.size());
    const Picture& image = after[0];
    ASSERT_EQ(image.width, 100);
    ASSERT_EQ(image.height, 100);
    ASSERT_EQ(image.channels, 3);
    int lightInside = 0, changedOutside = 0, maskOpenInside = 0, maskChangedOutside = 0;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 100; ++x) {
        const bool inside = x >= 52 && x < 98 && y >= 22 && y < 58;
        const bool outside = x < 48 || y < 18 || y >= 62;
        for (int ch = 0; ch < 3; ++ch) {
          if (inside && image.At(x, y, ch) > c.tolerance) ++lightInside;
          if (outside && std::abs(image.At(x, y, ch) - before[0].At(x, y, ch)) > c.tolerance)
            ++changedOutside;
        }
        if (!c.masked) continue;
        if (inside && after[1].At(x, y, 0) != 0) ++maskOpenInside;
        if (outside && after[1].At(x, y, 0) != 255) ++maskChangedOutside;
      }
    }
    EXPECT_EQ(lightInside, 0) << "image samples under the area keep their content";
    EXPECT_EQ(changedOutside, 0) << "image samples outside the area changed";
    EXPECT_EQ(maskOpenInside, 0) << "the mask still shows the area";
    EXPECT_EQ(maskChangedOutside, 0) << "the mask changed outside the area";
    if (!c.shared) continue;
    const std::vector<Picture> otherBefore = PageImages(in, 2, dir.File("shared-in2"));
    const std::vector<Picture> otherAfter = PageImages(out, 2, dir.File("shared-out2"));
    ASSERT_EQ(otherAfter.size(), 1u);
    EXPECT_TRUE(otherAfter[0].samples == otherBefore[0].samples) << "the unmarked page's image changed";
    EXPECT_TRUE(Render(in, 2).pixels == Render(out, 2).pixels);
  }
}

namespace {

// pdfimages -list rows of a page: kind, size, colour space, components, depth, and for the first
// image its coding (a soft mask's is the image writer's choice).
std::vector<std::string> ImageKinds(const std::string& pdf, int page) {
  std::istringstream rows(RunTestCommand("pdfimages -list -f " + std::to_string(page) + " -l " +
                                         std::to_string(page) + " '" + pdf + "'"));
  std::vector<std::string> kinds;
  std::string line;
  for (int n = 0; std::getline(rows, line); ++n) {
    if (n < 2) continue;
    std::istringstream fields(line);
    std::string field, kind;
    for (int column = 0; column < (kinds.empty() ? 9 : 8) && fields >> field; ++column)
      if (column >= 2) kind += field + " ";
    kinds.push_back(kind);
  }
  return kinds;
}

}  // namespace

// Grey, 1-bit, stencil, 1-bit soft-masked and colour-keyed images come back in their own kind,
// depth and coding, painted only under the area: black for grey and 1-bit samples, nothing for a
// stencil, transparency in a 1-bit soft mask, and the colour key still keys out its index.
TEST_F(RedactionTest, ImagesKeepTheirKindAndDepthWhenRepainted) {
  REQUIRE_TEST_TOOL("pdfimages", "poppler-utils");
  TestTempFolder dir;
  ASSERT_TRUE(MakeFixtures(dir));
  struct Case {
    const char* name;
    int image;   // which of the page's pictures is checked under the area
    int inside;  // its samples there (-1: all one value)
  };
  const Case cases[] = {
      {"image_grey", 0, 0},   {"image_bilevel", 0, 0},   {"image_stencil", 0, -1},
      {"image_smask1", 1, 0}, {"image_colorkey", 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = dir.File(std::string("in/") + c.name + ".pdf");
    const std::string out = dir.File(std::string(c.name) + ".pdf");
    CRedactionReport report;
    ASSERT_EQ(Redact(ReadTestFile(in), out, &report), 1) << "reason " << report.m_Reason;
    EXPECT_EQ(report.m_Images, 1);
    EXPECT_EQ(ImageKinds(out, 1), ImageKinds(in, 1));
    const std::vector<Picture> before = PageImages(in, 1, dir.File(std::string(c.name) + "-in"));
    const std::vector<Picture> after = PageImages(out, 1, dir.File(std::string(c.name) + "-out"));
    ASSERT_EQ(after.size(), before.size());
    ASSERT_GT(after.size(), size_t(c.image));
    const Picture& was = before[c.image];
    const Picture& now = after[c.image];
    ASSERT_EQ(now.width, 100);
    ASSERT_EQ(now.channels, was.channels);
    // pdfimages writes a stencil's stored bits, which the writer may store inverted under an
    // inverting Decode; painted or not is then told by the unpainted stripes (x / 4 odd).
    const bool stencil = std::string(c.name) == "image_stencil";
    const bool inverted = stencil && now.At(0, 0, 0) != was.At(0, 0, 0);
    int wrongInside = 0, changedOutside = 0;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 100; ++x) {
        const bool inside = x >= 52 && x < 98 && y >= 22 && y < 58;
        const bool outside = x < 48 || y < 18 || y >= 62;
        for (int ch = 0; ch < now.channels; ++ch) {
          const int expected = c.inside >= 0 ? c.inside : stencil ? now.At(4, 0, 0) : now.At(52, 22, ch);
          if (inside && now.At(x, y, ch) != expected) ++wrongInside;
          const int old = inverted ? 255 - was.At(x, y, ch) : was.At(x, y, ch);
          if (outside && now.At(x, y, ch) != old) ++changedOutside;
        }
      }
    }
    EXPECT_EQ(wrongInside, 0) << "samples under the area keep their content";
    EXPECT_EQ(changedOutside, 0) << "samples outside the area changed";
  }
}

namespace {

std::string OnePage(const std::string& content, const std::string& resources = "/Font << /F1 4 0 R >>",
                    const std::string& catalogExtra = "", const std::map<int, std::string>& extra = {}) {
  std::map<int, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 5 0 R /Resources << " + resources +
              " >> >>"},
      {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {5, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"}};
  for (const auto& [number, text] : extra) objects[number] = text;
  return BuildTestPdf(objects, "/Root 1 0 R");
}

}  // namespace

// Redaction never answers success for what it did not do.
TEST_F(RedactionTest, FailuresAreReportedNotTakenForSuccess) {
  TestTempFolder dir;
  // An image that does not decode may not pass for redacted.
  const std::string broken =
      "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 "
      "/Filter /DCTDecode /Length 4 >>\nstream\n\x01\x02\x03\x04\nendstream";
  struct Case {
    const char* what;
    std::string pdf;
    int32_t reason;
  };
  const Case cases[] = {
      {"no mark", OnePage("BT /F1 12 Tf 110 100 Td (SECRET) Tj ET"), kRedactionNoMarks},
      {"an unreadable page", OnePage("1 0 0 rg 100 90 100 40 re f 1 m 0 0 5 5 re f"),
       kRedactionUnparsablePage},
      {"an undecodable image under the area",
       OnePage("q 50 0 0 50 120 95 cm /Im Do Q 1 0 0 rg 100 90 100 40 re f", "/XObject << /Im 6 0 R >>", "",
               {{6, broken}}),
       kRedactionImageUnreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CRedactionReport report;
    EXPECT_EQ(Redact(c.pdf, dir.File("out.pdf"), &report), 0);
    EXPECT_EQ(report.m_Reason, c.reason);
  }
  TestOpenedPdf none(OnePage(""));
  IRedaction* redaction = CreateRedaction();
  EXPECT_EQ(redaction->Apply(nullptr, nullptr, nullptr, 1, 1), 0);
  EXPECT_EQ(redaction->GetReport().m_Reason, kRedactionNoDocument);
  redaction->Release();
}

TEST_F(RedactionTest, ProgressRunsFromFiveToAHundredPerPage) {
  const std::string page = "1 0 0 rg 10 10 20 20 re f";
  std::map<int, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R] /Count 3 >>"},
      {5, "<< /Length " + std::to_string(page.size()) + " >>\nstream\n" + page + "\nendstream"}};
  for (int i = 0; i < 3; ++i)
    objects[10 + i] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 5 0 R >>";
  TestOpenedPdf file(BuildTestPdf(objects, "/Root 1 0 R"));
  std::vector<int32_t> calls;
  IRedaction* redaction = CreateRedaction();
  redaction->SetMarkColor(kRed);
  auto progress = [](int32_t percent, void* user) {
    static_cast<std::vector<int32_t>*>(user)->push_back(percent);
    return 0;
  };
  EXPECT_EQ(redaction->Apply(file.Document(), progress, &calls, 1, 1), 1);
  EXPECT_EQ(calls, (std::vector<int32_t>{5, 38, 71, 100, 100}));
  EXPECT_EQ(redaction->GetReport().m_Areas, 3);
  redaction->Release();
}

// Marks are chosen by page and marked-content id together; without a structure tree every mark
// goes instead of none.
TEST_F(RedactionTest, NamedSelectionKeysMarksByPageAndId) {
  REQUIRE_TEST_TOOL("pdftotext", "poppler-utils");
  TestTempFolder dir;
  auto mark = [](int mcid, int x) {
    return "/Figure <</MCID " + std::to_string(mcid) + ">> BDC 1 0 0 rg " + std::to_string(x) +
           " 90 60 40 re f EMC ";
  };
  const std::string first =
      "BT /F1 12 Tf 20 100 Td (SECRETA) Tj 120 0 Td (KEEPC) Tj ET " + mark(0, 10) + mark(1, 130);
  const std::string second = "BT /F1 12 Tf 140 100 Td (SECRETB) Tj ET " + mark(1, 130);
  auto stream = [](const std::string& s) {
    return "<< /Length " + std::to_string(s.size()) + " >>\nstream\n" + s + "\nendstream";
  };
  const std::map<int, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 20 0 R /MarkInfo << /Marked true >> >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>"},
      {3,
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 5 0 R /Resources << /Font << /F1 4 0 "
       "R >> >> >>"},
      {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
      {5, stream(first)},
      {6,
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 7 0 R /Resources << /Font << /F1 4 0 "
       "R >> >> >>"},
      {7, stream(second)},
      {20, "<< /Type /StructTreeRoot /K [21 0 R] >>"},
      {21, "<< /Type /StructElem /S /Document /P 20 0 R /K [22 0 R 23 0 R] >>"},
      {22, "<< /Type /StructElem /S /Figure /P 21 0 R /Pg 3 0 R /K [0] /Alt (Shape A) >>"},
      {23, "<< /Type /StructElem /S /Figure /P 21 0 R /Pg 6 0 R /K [1] /Alt (Shape B) >>"},
  };
  CRedactionShapeNames names;
  ASSERT_TRUE(names.AddName(1, "Shape A"));
  ASSERT_TRUE(names.AddName(2, "Shape B"));
  CRedactionReport report;
  const std::string out = dir.File("named.pdf");
  ASSERT_EQ(Redact(BuildTestPdf(objects, "/Root 1 0 R"), out, &report, 0, &names), 1);
  EXPECT_EQ(report.m_Areas, 2);
  EXPECT_EQ(report.m_UsedMarksOnly, 0);
  const std::string text = AllText(out);
  EXPECT_EQ(text.find("SECRETA"), std::string::npos) << text;
  EXPECT_EQ(text.find("SECRETB"), std::string::npos) << text;
  // Page 1's mark with id 1 is not named there (id 1 is named on page 2 only): it stays.
  EXPECT_NE(text.find("KEEPC"), std::string::npos) << text;

  const std::string untagged = OnePage("BT /F1 12 Tf 20 100 Td (SECRETU) Tj ET 1 0 0 rg 10 90 80 40 re f");
  ASSERT_EQ(Redact(untagged, out, &report, 0, &names), 1);
  EXPECT_EQ(report.m_UsedMarksOnly, 1);
  EXPECT_EQ(AllText(out).find("SECRETU"), std::string::npos);
}

// Replacement and alternate texts of the structure elements whose glyphs went are dropped, so
// no reader finds there what the page no longer shows; other elements keep theirs.
TEST_F(RedactionTest, StructureTextsOfRemovedContentGo) {
  TestTempFolder dir;
  const std::string content =
      "/Span <</MCID 5>> BDC BT /F1 12 Tf 110 100 Td (SECRETS) Tj ET EMC "
      "/Span <</MCID 6>> BDC BT /F1 12 Tf 20 250 Td (KEEPS) Tj ET EMC 1 0 0 rg 100 90 100 40 re f";
  const std::string pdf =
      OnePage(content, "/Font << /F1 4 0 R >>", "/StructTreeRoot 20 0 R",
              {{20, "<< /Type /StructTreeRoot /K [21 0 R] >>"},
               {21, "<< /Type /StructElem /S /Document /P 20 0 R /K [22 0 R 23 0 R] >>"},
               {22,
                "<< /Type /StructElem /S /Span /P 21 0 R /Pg 3 0 R /K [5] /ActualText (SECRETACTUAL) "
                "/Alt (SECRETALT) >>"},
               {23, "<< /Type /StructElem /S /Span /P 21 0 R /Pg 3 0 R /K [6] /ActualText (KEEPACTUAL) >>"}});
  CRedactionReport report;
  const std::string out = dir.File("out.pdf");
  ASSERT_EQ(Redact(pdf, out, &report), 1);
  EXPECT_EQ(report.m_StructureTexts, 1);
  // Unchanged objects are copied as they were, so these texts would show in the raw bytes.
  const std::string written = ReadTestFile(out);
  EXPECT_EQ(written.find("SECRET"), std::string::npos);
  EXPECT_NE(written.find("KEEPACTUAL"), std::string::npos);
  EXPECT_NE(AllText(out).find("KEEPS"), std::string::npos);
}

// Outline titles, Info entries and XMP texts that quote removed words lose them, structure texts
// of removed form content (Stm) go, and a form that an annotation also shows is copied before it
// is cut, so the annotation keeps its appearance.
TEST_F(RedactionTest, TitlesMetadataAndFormStructureTextsQuotingRemovedTextAreCleaned) {
  REQUIRE_TEST_TOOL("qpdf", "qpdf");
  TestTempFolder dir;
  auto stream = [](const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
  };
  const std::string xmp =
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
      "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
      "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" pdf:Keywords=\"SECRETWORD, KEEPWORD\"><dc:title><rdf:Alt>"
      "<rdf:li xml:lang=\"x-default\">SECRETWORD report</rdf:li></rdf:Alt></dc:title></rdf:Description>"
      "</rdf:RDF></x:xmpmeta>";
  const std::string content =
      "BT /F1 12 Tf 110 100 Td (SECRETWORD) Tj ET BT /F1 12 Tf 20 250 Td (KEEPS) Tj ET /Fm1 Do /Fm2 Do "
      "1 0 0 rg 100 90 100 40 re f";
  const std::string form =
      "/Type /XObject /Subtype /Form /BBox [0 0 300 300] /Resources << /Font << /F1 4 0 R >> >>";
  const std::string pdf = OnePage(
      content, "", "/Outlines 30 0 R /StructTreeRoot 20 0 R /Metadata 40 0 R",
      {{3,
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 5 0 R /Annots [8 0 R] /Resources << "
        "/Font << /F1 4 0 R >> /XObject << /Fm1 6 0 R /Fm2 7 0 R >> >> >>"},
       {6, stream(form, "/Span <</MCID 0>> BDC BT /F1 12 Tf 110 110 Td (SECRETINFORM) Tj ET EMC")},
       {7, stream(form, "BT /F1 10 Tf 120 95 Td (KEEPAPPEAR) Tj ET")},
       {8, "<< /Type /Annot /Subtype /Square /Rect [20 200 90 220] /AP << /N 7 0 R >> >>"},
       {20, "<< /Type /StructTreeRoot /K [21 0 R] >>"},
       {21, "<< /Type /StructElem /S /Document /P 20 0 R /K [22 0 R] >>"},
       {22,
        "<< /Type /StructElem /S /Span /P 21 0 R /Pg 3 0 R /K [<< /Type /MCR /Stm 6 0 R /MCID 0 >>] "
        "/ActualText (SECRETSTM) >>"},
       {30, "<< /Type /Outlines /First 31 0 R /Last 33 0 R /Count 4 >>"},
       {31, "<< /Title (About SECRETWORD) /Parent 30 0 R /Next 32 0 R /Dest [3 0 R /XYZ 0 300 0] >>"},
       {32,
        "<< /Title (SECRETWORD chapter) /Parent 30 0 R /Prev 31 0 R /Next 33 0 R /First 34 0 R /Last 34 0 R "
        "/Count 1 >>"},
       {33, "<< /Title (KEEPTITLE) /Parent 30 0 R /Prev 32 0 R /Dest [3 0 R /XYZ 0 300 0] >>"},
       {34, "<< /Title (KEEPKID) /Parent 32 0 R /Dest [3 0 R /XYZ 0 300 0] >>"},
       {40, stream("/Type /Metadata /Subtype /XML", xmp)},
       {50, "<< /Title (SECRETWORD report) /Author (KEEPAUTHOR) >>"}});
  CRedactionReport report;
  const std::string out = dir.File("out.pdf");
  TestOpenedPdf file(pdf.substr(0, pdf.rfind("/Root 1 0 R")) + "/Root 1 0 R /Info 50 0 R" +
                     pdf.substr(pdf.rfind("/Root 1 0 R") + 11));
  IRedaction* redaction = CreateRedaction();
  redaction->SetMarkColor(kRed);
  ASSERT_EQ(redaction->Apply(file.Document(), nullptr, nullptr, 1, 1), 1) << redaction->GetReport().m_Reason;
  report = redaction->GetReport();
  RIRE_Creator creator(file.Document());
  ASSERT_EQ(creator.Create(TestWidePath(out).c_str(), 0), 1);
  redaction->Release();
  EXPECT_EQ(report.m_OutlineTitles, 2);
  EXPECT_EQ(report.m_MetadataTexts, 3);
  EXPECT_EQ(report.m_StructureTexts, 1);
  EXPECT_EQ(report.m_FormCopies, 1);
  int status = -1;
  const std::string check = RunTestCommand("qpdf --check '" + out + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << check;
  // Every stream and object decoded: no removed word is left, the rest is.
  const std::string all = RunTestCommand("qpdf --qdf --object-streams=disable '" + out + "' -");
  EXPECT_EQ(all.find("SECRET"), std::string::npos);
  for (const char* kept : {"KEEPS", "KEEPTITLE", "KEEPAUTHOR", "KEEPWORD", "KEEPAPPEAR", "<dc:title>"})
    EXPECT_NE(all.find(kept), std::string::npos) << kept << " was lost";
  // The leaf quoting a removed word left the outline; the chapter keeps its place, untitled, for
  // its kid; qpdf reads the tree so, and the visible count agrees.
  const std::string outlines = RunTestCommand("qpdf --json --json-key=outlines '" + out + "'");
  EXPECT_EQ(outlines.find("About"), std::string::npos) << outlines;
  const size_t chapter = outlines.find("\"title\": \"\"");
  EXPECT_NE(chapter, std::string::npos) << outlines;
  // qpdf lists an item's kids before its title.
  EXPECT_LT(outlines.find("KEEPKID"), chapter) << outlines;
  EXPECT_LT(chapter, outlines.find("KEEPTITLE")) << outlines;
  EXPECT_NE(all.find("/Count 3"), std::string::npos) << "the outline root's count";
}
