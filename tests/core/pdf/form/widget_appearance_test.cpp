// Widget appearances as viewers see them: the fixture form of make_appearance_form.py and
// LibreOffice's export of form fields get appearance streams through the annotation list, the
// request for appearances is removed, and qpdf, poppler and MuPDF must accept and draw them.
#include "core/pdf/form/widget_appearance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/pdf/document/annotation_list.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/engine/engine_startup.h"
#include "core/pdf/font/default_form_fonts.h"
#include "core/pdf/font/font.h"
#include "core/pdf/font/font_builders.h"
#include "core/pdf/form/form_fonts.h"
#include "core/pdf/writer/pdf_creator.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"

namespace {

// Page space has its origin at the bottom left, so top is greater than bottom, while image rows
// count downwards.
struct Box {
  float left, bottom, right, top;
};

// A gray PGM (P5, 8 bits) and the count of dark pixels inside a box of page space (72 dpi),
// kept 3 pixels clear of the box's edges so that borders do not count.
struct Gray {
  int width = 0, height = 0;
  std::string pixels;
  // Flips the box into image rows at one pixel per point. On a page 200 high, a box from 80 to 110
  // covers rows 90 to 119, and the 3 pixel margin leaves rows 93 to 116. Parts outside the image
  // are passed over, and a pixel counts as dark below 128.
  int DarkPixelsIn(const Box& box, float pageHeight) const {
    int count = 0;
    for (int y = static_cast<int>(pageHeight - box.top) + 3;
         y < static_cast<int>(pageHeight - box.bottom) - 3; ++y)
      for (int x = static_cast<int>(box.left) + 3; x < static_cast<int>(box.right) - 3; ++x)
        if (y >= 0 && y < height && x >= 0 && x < width &&
            static_cast<unsigned char>(pixels[static_cast<size_t>(y) * width + x]) < 128)
          ++count;
    return count;
  }
};

Gray ReadPgm(const std::string& path) {
  Gray gray;
  const std::string bytes = ReadTestFile(path);
  int maxValue = 0, consumed = 0;
  // %n stores how many bytes the header took and is not counted in the result, so a full header
  // gives 3. A missing or empty file leaves the width at 0, which callers test for.
  if (std::sscanf(bytes.c_str(), "P5 %d %d %d%n", &gray.width, &gray.height, &maxValue, &consumed) != 3)
    return gray;
  // Exactly one whitespace byte separates the header from the pixels. Skipping more could swallow
  // pixels whose values happen to be whitespace codes.
  gray.pixels = bytes.substr(static_cast<size_t>(consumed) + 1);
  return gray;
}

// Text extractors may put gaps or line breaks between characters that are drawn apart. Dropping
// them lets a field's value be found as one word.
std::string WithoutSpaces(std::string text) {
  std::string result;
  for (char c : text)
    if (c != ' ' && c != '\n' && c != '\f') result += c;
  return result;
}

// Duplicates are kept, so comparing two results also compares how often each word occurs.
std::vector<std::string> SortedWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  std::sort(words.begin(), words.end());
  return words;
}

class WidgetAppearanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartPdfEngine());
    ASSERT_TRUE(StartFontServices());
  }
  void TearDown() override {
    // The document goes first, while the font services and the engine it used are still running.
    m_Parser.CloseParser();
    StopFontServices();
    StopPdfEngine();
  }
  // The document is reached through the parser and never deleted by the tests. It must not be used
  // after CloseParser or after another Open.
  RIRE_Document* Open(const std::string& path) {
    if (m_Parser.StartParse(TestWidePath(path).c_str()) != kParseSuccess) return nullptr;
    return m_Parser.GetDocument();
  }
  // A one-page document whose page holds widget 4 (object numbers from 6 free for extras); form
  // is the AcroForm dictionary, object 5.
  RIRE_Document* OpenOneWidget(const std::string& widget, const std::string& form,
                               std::map<int, std::string> objects = {}) {
    // Closes the document of an earlier call before its file, which has the same name, is written
    // again. This is what lets tests call this in a loop.
    m_Parser.CloseParser();
    // Objects 1 to 5 are assigned after the caller's map arrives, so extras under those numbers
    // would be overwritten.
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>";
    objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
    objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>";
    objects[4] = widget;
    objects[5] = form;
    const std::string path = m_Folder.File("widget.pdf");
    WriteTestFile(path, BuildTestPdf(objects, "/Root 1 0 R"));
    return Open(path);
  }
  // Generates widget 4's appearance and gives its normal appearance stream (null when none was
  // made) and, in data, that stream's bytes as text.
  RIRE_Stream* GenerateNormalAppearance(RIRE_Document* document, std::string* data) {
    RIRE_Dictionary* widget = document->GetObjectByNumber(4)->GetDict();
    // Only a result of 1 means that the widget was handled. On any other result, data keeps what
    // it held before.
    if (GenerateWidgetAppearance(document, widget) != 1) return nullptr;
    RIRE_Dictionary* appearances = widget->GetDict("AP");
    RIRE_Stream* stream = appearances ? appearances->GetStream("N") : nullptr;
    // The stream's stored bytes are taken as they are, so tests can search them for operators
    // without decoding anything.
    if (stream)
      data->assign(reinterpret_cast<const char*>(stream->GetMemoryData()),
                   static_cast<size_t>(stream->GetRawSize()));
    return stream;
  }
  // Builds every page's annotation list (which regenerates the widgets), drops the request for
  // appearances so that viewers draw ours, and saves the document.
  std::string RegenerateAndSave(RIRE_Document* document, const std::string& name) {
    for (int32_t i = 0; i < document->GetPageCount(); ++i) {
      // The list lives for one turn of the loop. Building it is what matters, and its count only
      // proves that the page had annotations to work on.
      RIRE_PageAnnotList list(document, document->GetPage(i));
      EXPECT_GT(list.GetCount(), 0);
    }
    // Comes after the loop, so the request is still in the form while the lists are built, and
    // before saving, so the written file no longer has it.
    document->GetCatalog()->GetDict("AcroForm")->RemoveAt("NeedAppearances");
    const std::string saved = m_Folder.File(name);
    RIRE_Creator creator(document);
    EXPECT_EQ(creator.Create(TestWidePath(saved).c_str(), 0), 1);
    int code = 0;
    const std::string check = RunTestCommand("qpdf --check '" + saved + "' 2>&1", &code);
    // Both the message and the exit code are checked, since qpdf reports mere warnings through a
    // non-zero code. The output is shown on failure.
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
    EXPECT_EQ(code, 0) << check;
    return saved;
  }
  // The widgets' rectangles of the first page.
  static std::vector<Box> WidgetBoxes(RIRE_Document* document) {
    std::vector<Box> boxes;
    RIRE_Array* annots = document->GetPage(0)->GetArray("Annots");
    // A page without Annots gives an empty result. The order is that of the Annots array, so the
    // widget number in a failure message counts widgets only, not other annotations.
    for (int32_t i = 0; annots && i < annots->GetCount(); ++i) {
      RIRE_Dictionary* annot = annots->GetDict(i);
      if (!annot || annot->GetString("Subtype") != "Widget") continue;
      const CQV_FloatRect r = annot->GetRect("Rect");
      boxes.push_back({r.left, r.bottom, r.right, r.top});
    }
    return boxes;
  }
  // Draws the first page with pdftoppm and mutool and expects dark pixels in every box.
  void ExpectDrawnInEveryBox(const std::string& pdf, const std::vector<Box>& boxes, float pageHeight) {
    const std::string poppler = m_Folder.File("poppler");
    const std::string mupdf = m_Folder.File("mupdf.pgm");
    // With -singlefile, pdftoppm adds no page number and appends .pgm itself, so it gets the name
    // without an extension. mutool takes the full file name.
    RunTestCommand("pdftoppm -r 72 -gray -f 1 -l 1 -singlefile '" + pdf + "' '" + poppler + "' 2>&1");
    const std::string mutoolSaid =
        RunTestCommand("mutool draw -q -r 72 -c gray -o '" + mupdf + "' '" + pdf + "' 1 2>&1");
    const Gray popplerPage = ReadPgm(poppler + ".pgm");
    const Gray mupdfPage = ReadPgm(mupdf);
    // Stops before the pixels are looked at if a tool wrote no readable image. In a helper, ASSERT
    // leaves only the helper, and the calling test goes on.
    ASSERT_GT(popplerPage.width, 0) << "pdftoppm drew nothing";
    ASSERT_GT(mupdfPage.width, 0) << "mutool drew nothing";
    for (size_t i = 0; i < boxes.size(); ++i) {
      // More than 10 dark pixels are required, so a few stray ones do not pass for drawn text.
      EXPECT_GT(popplerPage.DarkPixelsIn(boxes[i], pageHeight), 10) << "pdftoppm, widget " << i;
      EXPECT_GT(mupdfPage.DarkPixelsIn(boxes[i], pageHeight), 10)
          << "mutool, widget " << i << ": " << mutoolSaid;
    }
  }

  TestTempFolder m_Folder;
  RIRE_Parser m_Parser;
};

}  // namespace

TEST_F(WidgetAppearanceTest, FixtureFormIsDrawnByPopplerAndMuPDFWithoutNeedAppearances) {
  REQUIRE_TEST_TOOL("qpdf", "qpdf");
  REQUIRE_TEST_TOOL("pdftoppm", "poppler-utils");
  REQUIRE_TEST_TOOL("mutool", "mupdf-tools");
  const std::string fixture = m_Folder.File("form.pdf");
  // The directory macro is a string literal, which the compiler joins with its neighbours into one
  // command.
  RunTestCommand("/usr/bin/python3 '" KTW_FORM_TEST_DIR "/make_appearance_form.py' '" + fixture + "'");
  RIRE_Document* document = Open(fixture);
  ASSERT_NE(document, nullptr);
  // The boxes are copied out before saving, so they can still be used when the saved file is
  // drawn.
  const std::vector<Box> boxes = WidgetBoxes(document);
  ASSERT_EQ(boxes.size(), 6u);
  const std::string saved = RegenerateAndSave(document, "filled.pdf");

  // Rotation 90 on a 40 by 230 widget turns the form's box and matrix.
  TestOpenedPdf reopened(ReadTestFile(saved));
  // The saved bytes are parsed anew, so the checks below see what was written to the file, not
  // what is still in memory.
  ASSERT_EQ(reopened.Result(), kParseSuccess);
  RIRE_Array* annots = reopened.Document()->GetPage(0)->GetArray("Annots");
  RIRE_Dictionary* turned = annots->GetDict(1)->GetDict("AP")->GetStream("N")->GetDict();
  const CQV_FloatRect bbox = turned->GetRect("BBox");
  // A quarter turn swaps the sides: the 40 by 230 widget gets a form box of 230 by 40, in which
  // the text is laid out as on a wide field.
  EXPECT_EQ(std::vector<float>({bbox.left, bbox.bottom, bbox.right, bbox.top}),
            std::vector<float>({0, 0, 230, 40}));
  // This matrix maps (x, y) to (40 - y, x). The box's corner (230, 40) lands on (0, 230) and its
  // origin on (40, 0), so the turned box fills the 40 by 230 widget exactly.
  const CQV_Matrix matrix = turned->GetMatrix("Matrix");
  EXPECT_EQ(std::vector<float>({matrix.a, matrix.b, matrix.c, matrix.d, matrix.e, matrix.f}),
            std::vector<float>({0, 1, -1, 0, 40, 0}));

  ExpectDrawnInEveryBox(saved, boxes, 400);
  const std::string popplerText = RunTestCommand("pdftotext -layout '" + saved + "' - 2>&1");
  const std::string mupdfText = RunTestCommand("mutool draw -q -F txt -o - '" + saved + "' 1 2>&1");
  // Two separate extractors must agree, which also shows that the fonts' codes can be turned back
  // into text, not just drawn.
  for (const std::string& text : {popplerText, mupdfText}) {
    const std::string packed = WithoutSpaces(text);
    // The row of asterisks is what the password field shows in place of its value.
    for (const char* word : {"HelloForm", "******", "428193", "Germany", "Banana", "Cherry", "Rotated"})
      EXPECT_NE(packed.find(word), std::string::npos) << word << " in\n" << text;
    EXPECT_EQ(packed.find("Apple"), std::string::npos) << "TI 1 starts with the second option";
    EXPECT_EQ(packed.find("hidden"), std::string::npos) << "a password is never shown";
    EXPECT_EQ(packed.find("France"), std::string::npos);
  }
}

// Pins the whole stream: the background comes first, then the border over it, then the text in its
// own marked-content section. Each part saves and restores the graphics state, so no colour leaks
// into the next.
TEST_F(WidgetAppearanceTest, SingleLineFieldStreamIsByteExact) {
  RIRE_Document* document = OpenOneWidget(
      "<< /Subtype /Widget /FT /Tx /Rect [0 0 100 20] /MK << /BG [1] /BC [0] >>"
      " /DA (/Helv 12 Tf 0 g) /V (Hi) >>",
      "<< /Fields [4 0 R] /DR << /Font << /Helv 6 0 R >> >> >>",
      {{6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}});
  ASSERT_NE(document, nullptr);
  std::string data;
  RIRE_Stream* stream = GenerateNormalAppearance(document, &data);
  ASSERT_NE(stream, nullptr);
  // A single line starts at the body's left edge (1) and is centred in the body (1 to 19): its
  // baseline sits at 19 - ascent + ((ascent - descent) - 18) / 2 with the font layer's ascent and
  // descent of Helvetica at 12 points.
  RIRE_Font* font = LoadDocumentFont(document, document->GetObjectByNumber(6)->GetDict());
  ASSERT_NE(font, nullptr);
  // Font metrics are in thousandths of the font size, so at 12 points a value of 750 means 9
  // points.
  const float ascent = font->GetAscent() * 12 / 1000.0f;
  const float descent = font->GetDescent() * 12 / 1000.0f;
  char baseline[32];
  // FloatToText returns the length it wrote, and the zero goes right after it. With an ascent of 9
  // and a descent of -3, the formula gives 19 - 9 + (12 - 18) / 2 = 7. Using the same number
  // writer as the stream keeps the digits equal.
  baseline[FloatToText(19 - ascent + ((ascent - descent) - 18) * 0.5f, baseline)] = 0;
  EXPECT_EQ(data,
            "q\n1 g\n0 0 100 20 re f\nQ\n"
            "q\n0 g\n0 0 100 20 re\n1 1 98 18 re\nf*\nQ\n"
            "/Tx BMC\nq\nBT\n0 g\n1 " +
                std::string(baseline) + " Td\n/Helv 12 Tf\n(Hi) Tj\nET\nQ\nEMC\n");
  RIRE_Dictionary* dict = stream->GetDict();
  // Length has to match the bytes exactly, or a reader would cut the stream short or run past its
  // end.
  EXPECT_EQ(dict->GetInteger("Length"), static_cast<int32_t>(data.size()));
  ASSERT_NE(dict->GetDict("Resources"), nullptr);
  // The stream names /Helv in its Tf, so its own Resources must hold that font. Here it comes from
  // the form's DR.
  EXPECT_NE(dict->GetDict("Resources")->GetDict("Font")->GetDict("Helv"), nullptr);
  EXPECT_FALSE(dict->HasKey("Type"));
}

TEST_F(WidgetAppearanceTest, DefaultAppearancesWithoutAFontWriteNothing) {
  // In turn: no Tf at all, a Tf with only a size, a number where the name belongs, an empty name,
  // and an empty string. None of them names a font.
  const char* cases[] = {"(0 g)", "(12 Tf 0 g)", "(3 12 Tf)", "(/ 12 Tf)", "()"};
  for (const char* da : cases) {
    RIRE_Document* document =
        OpenOneWidget(std::string("<< /Subtype /Widget /FT /Tx /Rect [0 0 100 20] /DA ") + da + " /V (Hi) >>",
                      "<< /Fields [4 0 R] >>");
    ASSERT_NE(document, nullptr);
    RIRE_Dictionary* widget = document->GetObjectByNumber(4)->GetDict();
    EXPECT_EQ(GenerateWidgetAppearance(document, widget), 0) << da;
    // Besides the result of 0, the widget must stay as it was, without a half-made AP dictionary.
    EXPECT_FALSE(widget->HasKey("AP")) << da;
    m_Parser.CloseParser();
  }
}

// The #xx escapes mean nothing inside the DA string itself. They are decoded when the name is read
// from it, giving "A Tf 1 0 0 rg /B", and must be put back when the name is written to the stream.
TEST_F(WidgetAppearanceTest, HostileFontNameOfADefaultAppearanceStaysOneName) {
  REQUIRE_TEST_TOOL("qpdf", "qpdf");
  RIRE_Document* document = OpenOneWidget(
      "<< /Subtype /Widget /FT /Tx /Rect [0 0 100 20] /V (Hi) /DA (/A#20Tf#201#200#200#20rg#20#2FB 12 Tf 0 "
      "g) >>",
      "<< /Fields [4 0 R] /NeedAppearances true >>");
  ASSERT_NE(document, nullptr);
  std::string data;
  RIRE_Stream* stream = GenerateNormalAppearance(document, &data);
  ASSERT_NE(stream, nullptr);
  EXPECT_NE(data.find("/A#20Tf#201#200#200#20rg#20#2FB 12 Tf\n"), std::string::npos) << data;
  // In the escaped name, "rg" follows #20 and not a real space, so finding " rg" would mean that
  // the name had broken up into operators.
  EXPECT_EQ(data.find(" rg"), std::string::npos) << data;
  // The unknown name got a Helvetica of its own in the form's resources.
  RIRE_Dictionary* font = document->GetCatalog()
                              ->GetDict("AcroForm")
                              ->GetDict("DR")
                              ->GetDict("Font")
                              ->GetDict("A Tf 1 0 0 rg /B");
  // The resource key is the decoded name. Looking it up by the escaped spelling would miss it.
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetString("BaseFont"), "Helvetica");
  RegenerateAndSave(document, "hostile_saved.pdf");
}

TEST_F(WidgetAppearanceTest, LibreOfficeFormFieldsAreDrawnAlikeByPopplerAndMuPDF) {
  REQUIRE_TEST_TOOL("qpdf", "qpdf");
  REQUIRE_TEST_TOOL("pdftoppm", "poppler-utils");
  REQUIRE_TEST_TOOL("mutool", "mupdf-tools");
  RIRE_Document* document = Open(KTW_TEXT_TEST_DIR "/form_export.pdf");
  ASSERT_NE(document, nullptr);
  const std::vector<Box> boxes = WidgetBoxes(document);
  ASSERT_FALSE(boxes.empty());
  // The page height is needed to flip the widget boxes into image rows, and unlike the fixture's
  // it is read from the file.
  const CQV_FloatRect media = document->GetPage(0)->GetRect("MediaBox");
  const std::string saved = RegenerateAndSave(document, "export_filled.pdf");
  ExpectDrawnInEveryBox(saved, boxes, media.top - media.bottom);
  // Both find the same words, though they may order the page's lines differently.
  const std::vector<std::string> popplerWords =
      SortedWords(RunTestCommand("pdftotext '" + saved + "' - 2>/dev/null"));
  const std::vector<std::string> mupdfWords =
      SortedWords(RunTestCommand("mutool draw -q -F txt -o - '" + saved + "' 2>/dev/null"));
  // Guards the comparison after it: two empty or nearly empty outputs would be equal as well.
  EXPECT_GT(popplerWords.size(), 20u);
  EXPECT_EQ(popplerWords, mupdfWords);
}

TEST_F(WidgetAppearanceTest, ButtonsTakeTheirParentsStateOnlyWhenTheyHaveNone) {
  const std::string path = m_Folder.File("buttons.pdf");
  // Field 4 holds the type and the state Off for three children. Widget 5 has no state, 6 has its
  // own, and 7 sets bit 65536 of Ff, the push button flag. Objects 8 and 9 lie outside the field
  // and lack a field type and the Widget subtype.
  WriteTestFile(path, BuildTestPdf({{1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>"},
                                    {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                    {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
                                    {4, "<< /FT /Btn /AS /Off /Kids [5 0 R 6 0 R 7 0 R] >>"},
                                    {5, "<< /Subtype /Widget /Parent 4 0 R /Rect [0 0 10 10] >>"},
                                    {6, "<< /Subtype /Widget /Parent 4 0 R /AS /Yes /Rect [0 0 10 10] >>"},
                                    {7, "<< /Subtype /Widget /Parent 4 0 R /Ff 65536 /Rect [0 0 10 10] >>"},
                                    {8, "<< /Subtype /Widget /Rect [0 0 10 10] >>"},
                                    {9, "<< /Subtype /Link /FT /Tx /Rect [0 0 10 10] >>"}},
                                   "/Root 1 0 R"));
  RIRE_Document* document = Open(path);
  ASSERT_NE(document, nullptr);
  // Fetches the dictionary anew for each check, so the values read are those in the document after
  // the call.
  auto widget = [&](int number) { return document->GetObjectByNumber(number)->GetDict(); };
  // The widget has no FT of its own. A result of 1 therefore shows that the type, like the state,
  // is found through Parent.
  EXPECT_EQ(GenerateWidgetAppearance(document, widget(5)), 1);
  EXPECT_EQ(widget(5)->GetString("AS"), "Off");
  EXPECT_EQ(GenerateWidgetAppearance(document, widget(6)), 1);
  EXPECT_EQ(widget(6)->GetString("AS"), "Yes");
  EXPECT_EQ(GenerateWidgetAppearance(document, widget(7)), 1);
  EXPECT_FALSE(widget(7)->HasKey("AS")) << "a push button is never changed";
  EXPECT_EQ(GenerateWidgetAppearance(document, widget(8)), 0) << "no field type";
  EXPECT_EQ(GenerateWidgetAppearance(document, widget(9)), 0) << "no widget";
  // A null document or a null widget is answered with 0, like a dictionary that is not a widget.
  EXPECT_EQ(GenerateWidgetAppearance(nullptr, widget(5)), 0);
  EXPECT_EQ(GenerateWidgetAppearance(document, nullptr), 0);
}

TEST_F(WidgetAppearanceTest, RotationsOutsideQuarterTurnsGiveAnEmptyBox) {
  // For 270 the matrix maps (x, y) to (y, 20 - x), so the corner (20, 200) lands on (200, 0)
  // inside the 200 by 20 widget. For 180 it maps to (200 - x, 20 - y). A rotation of -90 is not
  // taken as 270: like 45, it leaves an empty box and the identity matrix.
  const struct {
    const char* rotation;
    std::vector<float> bbox, matrix;
  } cases[] = {
      {"270", {0, 0, 20, 200}, {0, -1, 1, 0, 0, 20}},
      {"180", {0, 0, 200, 20}, {-1, 0, 0, -1, 200, 20}},
      {"-90", {0, 0, 0, 0}, {1, 0, 0, 1, 0, 0}},
      {"45", {0, 0, 0, 0}, {1, 0, 0, 1, 0, 0}},
  };
  for (const auto& c : cases) {
    // The widget has no DA, so the font name and the automatic size come from the form's. The form
    // has no DR either, which the check at the end of the loop relies on.
    RIRE_Document* document =
        OpenOneWidget(std::string("<< /Subtype /Widget /FT /Tx /Rect [0 0 200 20] /MK << /R ") + c.rotation +
                          " >> /V (Turned) >>",
                      "<< /DA (/Helv 0 Tf 0 g) >>");
    ASSERT_NE(document, nullptr);
    RIRE_Dictionary* widget = document->GetObjectByNumber(4)->GetDict();
    // Even a rotation that leaves an empty box counts as handled, so the stream exists and can be
    // examined.
    ASSERT_EQ(GenerateWidgetAppearance(document, widget), 1) << c.rotation;
    RIRE_Dictionary* dict = widget->GetDict("AP")->GetStream("N")->GetDict();
    const CQV_FloatRect bbox = dict->GetRect("BBox");
    EXPECT_EQ(std::vector<float>({bbox.left, bbox.bottom, bbox.right, bbox.top}), c.bbox) << c.rotation;
    const CQV_Matrix m = dict->GetMatrix("Matrix");
    EXPECT_EQ(std::vector<float>({m.a, m.b, m.c, m.d, m.e, m.f}), c.matrix) << c.rotation;
    // The form's DR was made with a Helvetica under the DA's name.
    EXPECT_NE(document->GetCatalog()->GetDict("AcroForm")->GetDict("DR")->GetDict("Font")->GetDict("Helv"),
              nullptr);
    m_Parser.CloseParser();
  }
}

// The value is UTF-16 with a byte order mark: an "A" followed by U+4E2D and U+6587. Helvetica can
// show only the first, so the text has to be split into runs with two fonts.
TEST_F(WidgetAppearanceTest, CharactersTheFieldFontLacksComeFromASystemFontOfTheirCharset) {
  REQUIRE_TEST_TOOL("pdftoppm", "poppler-utils");
  REQUIRE_TEST_TOOL("mutool", "mupdf-tools");
  // MuPDF passes over a widget without a field name (T), so this one has one.
  // The appearance stream has Resources, so the font map may add a fallback font to them.
  RIRE_Document* document = OpenOneWidget(
      "<< /Type /Annot /Subtype /Widget /P 3 0 R /F 4 /FT /Tx /T (cjk) /Rect [20 80 180 110] "
      "/DA (/Helv 14 Tf 0 g) /V <FEFF00414E2D6587> "
      "/AP << /N 7 0 R >> >>",
      "<< /Fields [4 0 R] /NeedAppearances true /DR << /Font << /Helv 6 0 R >> >> >>",
      {{6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"},
       {7, "<< /Resources << /Font << >> >> /Length 0 >>\nstream\n\nendstream"}});
  ASSERT_NE(document, nullptr);
  std::string data;
  RIRE_Stream* stream = GenerateNormalAppearance(document, &data);
  ASSERT_NE(stream, nullptr);
  RIRE_Dictionary* fonts = stream->GetDict()->GetDict("Resources")->GetDict("Font");
  std::vector<std::string> names;
  // Lists the resource names of the fonts, since the name given to the fallback is not known in
  // advance.
  void* position = fonts->GetFirstPosition();
  while (position) {
    CQV_ByteString key;
    fonts->GetNextEntry(position, key);
    names.push_back(key.c_str());
  }
  // Two entries are the default font and one fallback shared by both Chinese characters. The
  // message adds the font found for charset 134, because the result depends on the fonts installed
  // on the machine.
  ASSERT_EQ(names.size(), 2u) << data << "|" << FindFormFontForCharSet(134, nullptr).c_str() << "|";
  // The dictionary's order is not relied on: whichever name is not Helv is the fallback.
  const std::string fallback = names[0] == "Helv" ? names[1] : names[0];
  EXPECT_NE(data.find("/Helv 14 Tf\n(A) Tj\n"), std::string::npos) << data;
  EXPECT_NE(data.find("/" + fallback + " 14 Tf\n"), std::string::npos) << data;
  // The fallback has to be registered in the form's DR under the same name as in the stream's
  // Resources.
  EXPECT_NE(
      document->GetCatalog()->GetDict("AcroForm")->GetDict("DR")->GetDict("Font")->GetDict(fallback.c_str()),
      nullptr);
  const std::string saved = RegenerateAndSave(document, "cjk.pdf");
  // Both viewers draw the field, and the two characters after the "A" (which ends before x = 32)
  // in the system font.
  ExpectDrawnInEveryBox(saved, {{20, 80, 180, 110}, {32, 80, 180, 110}}, 200);
}

TEST_F(WidgetAppearanceTest, TextBeforeCharactersWithoutCodesIsStillShown) {
  // A new stream has no Resources, so no fallback font is added and the last character, which
  // Helvetica lacks, is dropped; the characters before it stay.
  RIRE_Document* document = OpenOneWidget(
      "<< /Subtype /Widget /FT /Tx /Rect [0 0 100 20] /DA (/Helv 12 Tf 0 g) /V <FEFF004100424E2D> >>",
      "<< /Fields [4 0 R] >>");
  ASSERT_NE(document, nullptr);
  std::string data;
  RIRE_Stream* stream = GenerateNormalAppearance(document, &data);
  ASSERT_NE(stream, nullptr);
  // The ET right after the string shows two things: the run "AB" is written out although the
  // character after it has no code, and that character leaves no empty string or font change
  // behind.
  EXPECT_NE(data.find("/Helv 12 Tf\n(AB) Tj\nET\n"), std::string::npos) << data;
}
