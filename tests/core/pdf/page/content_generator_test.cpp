// Writing page objects back into content: pages built here are parsed, regenerated and read
// back; the results are held against the operators the generator must write and, where a page
// is saved, against qpdf, pdftoppm, pdftotext and pdffonts.
#include "core/pdf/page/content_generator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_filter_decoding.h"
#include "core/pdf/font/font.h"
#include "core/pdf/font/font_builders.h"
#include "core/pdf/font/system_font.h"
#include "core/pdf/image/image.h"
#include "core/pdf/page/content_owner.h"
#include "core/pdf/page/page_objects.h"
#include "core/pdf/page/page_services.h"
#include "core/pdf/page/resource_naming.h"
#include "core/pdf/writer/pdf_creator.h"
#include "core/runtime/memory_manager.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"
#include "tests/core/pdf/image/image_test_support.h"

namespace {

const char kResources[] =
    "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
    "/XObject << /Im1 5 0 R /Fm1 6 0 R >> /ExtGState << /Half << /ca 0.5 >> /Masked 7 0 R /Spot 10 0 R >> "
    "/Shading << /Sh1 8 0 R >> /Properties << /P1 << /Name (layer) >> >>";

// One page (object 3) with the given content (object 4) and resources, and the objects every
// test may name: an image (5), a form (6), an ExtGState with a soft mask (7), a shading (8), an
// ExtGState whose mask shows only the square from 0 0 to 40 40 of the space it is set in (10).
std::string PagePdf(const std::string& content, const std::string& resources = kResources,
                    const std::string& header = "%PDF-1.7\n") {
  const std::string image(16, '\x80');
  const std::string form = "0 0 1 rg 0 0 10 10 re f";
  const std::string mask = "1 g 0 0 200 200 re f";
  const std::string spot = "1 g 0 0 40 40 re f";
  return BuildTestPdf(
      {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
       {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << " + resources +
               " >> >>"},
       {4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"},
       {5,
        "<< /Type /XObject /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 "
        "/Length 16 >>\nstream\n" +
            image + "\nendstream"},
       {6, "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length " + std::to_string(form.size()) +
               " >>\nstream\n" + form + "\nendstream"},
       {7, "<< /Type /ExtGState /SMask << /S /Luminosity /G 9 0 R >> >>"},
       {8,
        "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 200 0] /Function << /FunctionType 2 /Domain "
        "[0 1] "
        "/C0 [1 0 0] /C1 [0 0 1] /N 1 >> >>"},
       {9,
        "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS /DeviceGray >> "
        "/Length " +
            std::to_string(mask.size()) + " >>\nstream\n" + mask + "\nendstream"},
       {10, "<< /Type /ExtGState /SMask << /S /Luminosity /G 11 0 R >> >>"},
       {11,
        "<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Group << /S /Transparency /CS /DeviceGray >> "
        "/Length " +
            std::to_string(spot.size()) + " >>\nstream\n" + spot + "\nendstream"}},
      "/Root 1 0 R", header);
}

class ContentGeneratorTest : public ImageEngineTest {
 protected:
  void SetUp() override {
    RegisterPageContentServices();
    ImageEngineTest::SetUp();
    ASSERT_TRUE(StartFontServices());
  }
  void TearDown() override {
    StopFontServices();
    ImageEngineTest::TearDown();
  }
};

// A page parsed from a PDF, regenerated on demand.
struct Regenerated {
  explicit Regenerated(const std::string& pdf) : file(ToBytes(pdf)) {
    if (!file.Document()) return;
    page.Load(file.Document(), file.Document()->GetPage(0), 0);
    page.ParseContent(nullptr, 0);
  }
  int32_t Run() {
    RIRE_ContentStreamWriter writer(&page);
    if (!writer.Start(nullptr)) return -1;
    return writer.Continue(nullptr);
  }
  std::string Content() const {
    RIRE_Object* contents = page.m_pDict->GetItem("Contents");
    RIRE_Object* resolved = contents ? contents->Resolve() : nullptr;
    if (!resolved || resolved->GetType() != kPDFObjStream) return "<no stream>";
    const RIRE_Stream* stream = static_cast<RIRE_Stream*>(resolved);
    const uint8_t* data = stream->GetMemoryData();
    return data ? std::string(reinterpret_cast<const char*>(data), stream->GetRawSize()) : std::string();
  }
  std::string Save(const TestTempDir& dir, const char* name) {
    const std::string path = dir.File(name);
    const CQV_WideString wide = TestWidePath(path);
    RIRE_Creator creator(file.Document());
    EXPECT_EQ(creator.Create(wide.c_str(), 0), 1);
    return path;
  }
  OpenedPdf file;
  RIRE_Page page;
};

// pdftoppm with the given options renders both files the same.
::testing::AssertionResult SameRender(const std::string& in, const std::string& out,
                                      const std::string& options) {
  int status = -1;
  const Bytes before = RunCommand("pdftoppm " + options + " '" + in + "'", &status);
  if (status != 0) return ::testing::AssertionFailure() << "pdftoppm is missing: install poppler-utils";
  if (RunCommand("pdftoppm " + options + " '" + out + "'", &status) != before)
    return ::testing::AssertionFailure() << "the regenerated page renders differently";
  return ::testing::AssertionSuccess();
}

int CountOperator(const std::string& content, const std::string& op) {
  int count = 0;
  for (size_t at = content.find(op); at != std::string::npos; at = content.find(op, at + 1)) {
    const bool before = at == 0 || std::strchr(" \n", content[at - 1]);
    const bool after = at + op.size() == content.size() || std::strchr(" \n", content[at + op.size()]);
    if (before && after) ++count;
  }
  return count;
}

}  // namespace

TEST_F(ContentGeneratorTest, WritesTheOperatorsOfEachObject) {
  struct Case {
    const char* content;
    const char* expected;
  };
  const Case cases[] = {
      {"", ""},
      // Moves in the space of the Tm written; a second object of the block moves from the first.
      // Numbers are written as the floats they are (100 / 12 is 8.333334 as a float), so the
      // second move is the 1 0 that was read and nothing adds up along a run.
      {"BT /F1 1 Tf 12 0 0 12 100 700 Tm (A) Tj 1 0 Td (B) Tj ET",
       "q\nBT\n0 g 0 G /F1 1 Tf 12 0 0 12 0 0 Tm 8.333334 58.333336 TD[(A)]TJ\n1 0 TD[(B)]TJ\nET\nQ\n"},
      {"BT /F1 10 Tf [(Hello)-250(World)] TJ ET",
       "q\nBT\n0 g 0 G /F1 10 Tf 1 0 0 1 0 0 Tm 0 0 TD[(Hello)-250(World)]TJ\nET\nQ\n"},
      // Hex digits in either case, across white space, an odd count padded with 0.
      {"BT /F1 10 Tf [<48 65\n6c6C6f>-250<576>] TJ ET",
       "q\nBT\n0 g 0 G /F1 10 Tf 1 0 0 1 0 0 Tm 0 0 TD[(Hello)-250(W`)]TJ\nET\nQ\n"},
      {"0 0 m 10 0 l 10 10 l h f", "0 g 0 G 0 0 m\n10 0 l\n10 10 l\n0 0 l h\nf\n"},
      {"1 0 0 rg 2 w 5 5 40 20 re B", "1 0 0 rg 0 G 2 w 5 5 40 20 re\nB\n"},
      // After the clip's Q nothing of the states is known: they are written in full.
      {"q 0 0 50 50 re W n 0 0 m 10 10 l S Q 0 0 m 5 5 l S",
       "q 0 0 50 50 re\nW n\n0 g 0 G 0 0 m\n10 10 l\nS\nQ 0 g 0 G 0 J [] 0 d 0 j 1 w 10 M "
       "/RelativeColorimetric ri 1 i /QVE1 gs 0 0 m\n5 5 l\nS\n"},
      {"q 0 0 0 100 0 0 cm /Im1 Do Q", ""},
      // Nor do the marks around it, which would come back as a marked sequence of its own.
      {"/Span <</MCID 1>> BDC q 0 0 0 100 0 0 cm /Im1 Do Q EMC 0 0 1 1 re f", "0 g 0 G 0 0 1 1 re\nf\n"},
      // Existing entries keep their names; new ones are made.
      {"q 2 0 0 2 10 10 cm /Fm1 Do Q /Sh1 sh",
       "0 g 0 G q 2 0 0 2 10 10 cm /Fm1 Do Q\nq 1 0 0 1 0 0 cm /Sh1 sh Q\n"},
      {"/Half gs 0 0 10 10 re f", "0 g 0 G /Half gs 0 0 10 10 re\nf\n"},
      {"/OC /P1 BDC 0 0 10 10 re f EMC /Span <</MCID 3>> BDC 0 0 1 1 re f EMC",
       "/OC /P1 BDC 0 g 0 G 0 0 10 10 re\nf\nEMC /Span <</MCID 3>> BDC 0 0 1 1 re\nf\nEMC "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    Regenerated page(PagePdf(c.content));
    ASSERT_EQ(page.Run(), kGenerateDone);
    EXPECT_EQ(page.Content(), c.expected);
  }
}

TEST_F(ContentGeneratorTest, TextRunsShareOneBlockAndMarksEncloseIt) {
  Regenerated page(
      PagePdf("/Span <</MCID 1>> BDC BT /F1 9 Tf 10 10 Td (a) Tj (b) Tj ET EMC "
              "BT /F1 9 Tf 10 30 Td (c) Tj /Span <</MCID 2>> BDC (d) Tj EMC ET"));
  ASSERT_EQ(page.Run(), kGenerateDone);
  const std::string content = page.Content();
  // The first block's common mark goes around q BT ... ET Q; the second block's marks differ
  // from object to object and are written inside it.
  EXPECT_EQ(content.find("/Span <</MCID 1>> BDC q\nBT\n"), 0u) << content;
  EXPECT_NE(content.find("ET\nQ\nEMC "), std::string::npos) << content;
  EXPECT_NE(content.find("TJ\n/Span <</MCID 2>> BDC "), std::string::npos) << content;
  EXPECT_NE(content.find("EMC ET\nQ\n"), std::string::npos) << content;
  EXPECT_EQ(CountOperator(content, "BT"), 2);
  EXPECT_EQ(CountOperator(content, "q"), CountOperator(content, "Q"));
  EXPECT_EQ(CountOperator(content, "BDC"), CountOperator(content, "EMC"));
}

TEST_F(ContentGeneratorTest, PausedGenerationWritesOneObjectPerCall) {
  struct AlwaysPause : IRIRE_PauseHandler {
    int32_t NeedToPauseNow() override { return 1; }
  } pause;
  Regenerated page(PagePdf("0 0 1 1 re f 0 0 2 2 re f 0 0 3 3 re f"));
  RIRE_ContentStreamWriter writer(&page.page);
  EXPECT_EQ(writer.Continue(nullptr), kGenerateNotStarted);
  ASSERT_EQ(writer.Start(nullptr), 1);
  EXPECT_EQ(writer.Continue(&pause), kGeneratePaused);
  EXPECT_EQ(writer.Continue(&pause), kGeneratePaused);
  EXPECT_EQ(writer.Continue(&pause), kGenerateDone);
  EXPECT_EQ(page.Content(), "0 g 0 G 0 0 1 1 re\nf\n0 0 2 2 re\nf\n0 0 3 3 re\nf\n");
}

TEST_F(ContentGeneratorTest, AFormIsWrittenInsideItsInverseMatrix) {
  const std::string pdf = PagePdf("/Fm1 Do");
  OpenedPdf file(ToBytes(pdf));
  ASSERT_NE(file.Document(), nullptr);
  RIRE_Stream* stream = file.Stream(6);
  ASSERT_NE(stream, nullptr);
  stream->GetDict()->SetMatrix("Matrix", CQV_Matrix(2, 0, 0, 2, 0, 0));
  RIRE_FormContent form(file.Document(), nullptr, stream, nullptr);
  form.ParseContent(nullptr, nullptr, nullptr, nullptr, 0);
  RIRE_ContentStreamWriter writer(&form);
  ASSERT_EQ(writer.Start(nullptr), 1);
  ASSERT_EQ(writer.Continue(nullptr), kGenerateDone);
  const std::string content(reinterpret_cast<const char*>(stream->GetMemoryData()), stream->GetRawSize());
  EXPECT_EQ(content.rfind("0.5 0 0 0.5 0 0 cm q ", 0), 0u) << content;
  EXPECT_NE(content.find("0 0 1 rg "), std::string::npos) << content;
  EXPECT_EQ(content.substr(content.size() - 2), "Q\n");
  // The form's alpha is inherited from whoever draws it: nothing resets it.
  EXPECT_EQ(content.find(" gs "), std::string::npos) << content;
}

// Nowhere to store the content, or objects that are only part of it: nothing is written and
// the generator says so.
TEST_F(ContentGeneratorTest, NoTruncatedOrLostContentIsStored) {
  {
    std::string pdf = PagePdf("0 0 10 10 re f");
    Regenerated page(pdf);
    page.page.m_pDict->SetName("Contents", "Nothing");
    EXPECT_EQ(page.Run(), kGenerateFailed);
  }
  {
    // An operator short of operands stops the parse: its objects are only the part before.
    Regenerated page(PagePdf("0 0 10 10 re f 1 m 20 20 30 30 re f"));
    ASSERT_EQ(page.page.GetParseState(), kParseStateStopped);
    const std::string before = page.Content();
    EXPECT_EQ(page.Run(), -1);
    EXPECT_EQ(page.Content(), before);
  }
}

// Counts the engine heap's reallocations to a megabyte or more while it is installed.
struct LargeReallocCounter {
  LargeReallocCounter() {
    s_pReal = CoreMemGetManager()->heapFunctions;
    m_Table = *s_pReal;
    m_Table.Realloc = [](CQV_HeapFunctions*, void* pointer, uint64_t size, uint32_t flags) {
      if (size >= (1u << 20)) ++s_Count;
      return s_pReal->Realloc(s_pReal, pointer, size, flags);
    };
    m_Table.ReallocDebug = [](CQV_HeapFunctions* table, void* pointer, uint64_t size, uint32_t flags,
                              const char*, int32_t) { return table->Realloc(table, pointer, size, flags); };
    s_Count = 0;
    CoreMemGetManager()->heapFunctions = &m_Table;
  }
  ~LargeReallocCounter() { CoreMemGetManager()->heapFunctions = s_pReal; }
  static inline CQV_HeapFunctions* s_pReal = nullptr;
  static inline int32_t s_Count = 0;
  CQV_HeapFunctions m_Table;
};

// The content of a large page is collected in a buffer that grows by a share of its size: in
// fixed 10 KB steps, the 5 MB of this page were reallocated (and copied) 161 times past the
// first megabyte.
TEST_F(ContentGeneratorTest, TheContentBufferGrowsByAShareOfItsSize) {
  std::string content;
  for (int32_t path = 0; path < 200; ++path) {
    content += "0 0 m";
    for (int32_t i = 0; i < 2000; ++i)
      content += " " + std::to_string(i % 190 + 0.25) + " " + std::to_string(path) + ".5 l";
    content += " S\n";
  }
  Regenerated page(PagePdf(content));
  ASSERT_EQ(page.page.GetParseState(), kParseStateParsed);
  int32_t large = 0;
  {
    LargeReallocCounter counter;
    ASSERT_EQ(page.Run(), kGenerateDone);
    large = LargeReallocCounter::s_Count;
  }
  const std::string written = page.Content();
  ASSERT_GT(written.size(), 3u << 20);
  EXPECT_LT(large, 20) << written.size() << " bytes";
}

TEST_F(ContentGeneratorTest, ASingularExtGStateMatrixLeavesTheRestOfThePageDrawn) {
  TestTempDir dir;
  // The masked square is drawn under a matrix without inverse; the square after Q must stay.
  const std::string pdf = PagePdf("q 1 0 0 0 0 0 cm /Masked gs 0 0 10 10 re f Q 0 0 1 rg 50 50 100 100 re f");
  WriteTestFile(dir.File("in.pdf"), pdf);
  Regenerated page(pdf);
  ASSERT_EQ(page.Run(), kGenerateDone);
  const std::string content = page.Content();
  EXPECT_EQ(content.find("cm /Masked gs"), std::string::npos) << content;
  EXPECT_TRUE(SameRender(dir.File("in.pdf"), page.Save(dir, "out.pdf"), "-r 10 -gray"));
}

// Objects under a soft mask render in pdftoppm as they did before.
TEST_F(ContentGeneratorTest, MaskedObjectsRenderAsBefore) {
  const char* const cases[] = {
      // The same mask set again under another matrix lies elsewhere: the second square shows
      // only through the moved mask (graphics packages set one fading at each place it is used).
      "q /Spot gs 1 0 0 rg 0 0 40 40 re f Q q 1 0 0 1 100 100 cm /Spot gs 0 0 1 rg 0 0 40 40 re f Q",
      // The cm pair around a mask's gs never cancels exactly in rounded numbers. Left in force
      // it tilted the rest of the page by about 1e-8, enough for pdftoppm to stop snapping the
      // thin rule to whole pixels and draw it in grey across two rows.
      "q 0.9 0.3 -0.2 0.7 30 20 cm /Spot gs 1 0 0 rg 0 0 40 40 re f Q 0 G 0.398 w 10 150.3 m 190 150.3 l S",
  };
  for (const char* content : cases) {
    SCOPED_TRACE(content);
    TestTempDir dir;
    const std::string pdf = PagePdf(content);
    WriteTestFile(dir.File("in.pdf"), pdf);
    Regenerated page(pdf);
    ASSERT_EQ(page.Run(), kGenerateDone);
    EXPECT_TRUE(SameRender(dir.File("in.pdf"), page.Save(dir, "out.pdf"), "-r 72")) << page.Content();
  }
}

// Text under a text matrix without inverse (a flat Tm, Tz 0, a flat cm, also in a clip and in
// a stroking mode) stays where it was: no move in text space reaches the point under such a
// matrix, so the generator must not place it by one (the redaction fuzzer found it moved).
TEST_F(ContentGeneratorTest, TextUnderASingularMatrixIsWrittenWhereItWas) {
  const char* const contents[] = {
      "BT /F1 9 Tf 0 0 0.6 0.8 50 20 Tm (a) Tj (b) Tj 1 0 0 1 70 90 Tm (c) Tj ET",
      "BT /F1 9 Tf 1 0 0 1 30 40 Tm (a) Tj 0 0 0 0 60 70 Tm (b) Tj ET",
      "BT /F1 9 Tf 0 Tz 20 30 Td (a) Tj 100 Tz 5 5 Td (b) Tj ET",
      "q 0 0 0.6 0.8 50 20 cm BT /F1 9 Tf 10 100 Td (a) Tj ET Q",
      "q 0 0 0.6 0.8 50 20 cm BT /F1 9 Tf 4 Tr 10 100 Td (clip) Tj ET 0 0 1 rg 0 0 200 200 re f Q",
      "q 0 0 0.6 0.8 50 20 cm BT /F1 9 Tf 1 Tr 10 100 Td (a) Tj ET Q",
      "q 2 0 0 2 10 10 cm BT /F1 9 Tf 1 Tr 0 0 0 0 15 25 Tm (a) Tj ET Q",
  };
  // Every text object's and clip text's origin, in order.
  auto origins = [](const RIRE_Page& page) {
    std::vector<std::pair<float, float>> found;
    for (int32_t i = 0; i < page.CountObjects(); ++i) {
      const RIRE_PageObject* object = page.GetObjectAt(i);
      if (const RIRE_ClipRecord* clip = object->m_ClipPath.Get())
        for (int32_t t = 0; t < clip->m_TextCount; ++t)
          if (clip->m_pTexts[t]) found.emplace_back(clip->m_pTexts[t]->m_PosX, clip->m_pTexts[t]->m_PosY);
      if (object->m_Type == kPageObjectText) {
        const RIRE_TextObject* text = static_cast<const RIRE_TextObject*>(object);
        found.emplace_back(text->m_PosX, text->m_PosY);
      }
    }
    return found;
  };
  for (const char* content : contents) {
    SCOPED_TRACE(content);
    Regenerated page(PagePdf(content));
    const auto before = origins(page.page);
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(page.Run(), kGenerateDone);
    RIRE_Page again;
    again.Load(page.file.Document(), page.page.m_pDict, 0);
    again.ParseContent(nullptr, 0);
    const auto after = origins(again);
    ASSERT_EQ(after.size(), before.size()) << page.Content();
    for (size_t i = 0; i < before.size(); ++i) {
      EXPECT_NEAR(after[i].first, before[i].first, 1e-3) << i << " " << page.Content();
      EXPECT_NEAR(after[i].second, before[i].second, 1e-3) << i << " " << page.Content();
    }
  }
}

TEST_F(ContentGeneratorTest, InlineImagesAreWrittenBackAndLargeOnesCompressed) {
  struct Case {
    size_t bytes;
    const char* header;
    bool compressed;
    const char* lengthKey;
  };
  const Case cases[] = {{20000, "%PDF-1.7\n", true, nullptr},
                        {16384, "%PDF-1.7\n", false, nullptr},
                        {16, "%PDF-2.0\n", false, "/L 16"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string data(c.bytes, '\x40');
    const std::string inlineImage = "q 10 0 0 10 0 0 cm BI /W " + std::to_string(c.bytes) +
                                    " /H 1 /CS /G /BPC 8 /L " + std::to_string(c.bytes) + " ID " + data +
                                    " EI Q";
    Regenerated page(PagePdf(inlineImage, kResources, c.header));
    ASSERT_EQ(page.Run(), kGenerateDone);
    const std::string content = page.Content();
    EXPECT_EQ(content.find(" /F /Fl") != std::string::npos, c.compressed) << content.substr(0, 120);
    EXPECT_EQ(content.find(data) != std::string::npos, !c.compressed);
    if (c.lengthKey) {
      EXPECT_NE(content.find(c.lengthKey), std::string::npos) << content;
    }
    EXPECT_NE(content.find(" /CS /G"), std::string::npos) << content.substr(0, 120);
    // Read back, it is the same image.
    RIRE_Page again;
    again.Load(page.file.Document(), page.page.m_pDict, 0);
    again.ParseContent(nullptr, 0);
    ASSERT_EQ(again.CountObjects(), 1);
    ASSERT_EQ(again.GetObjectAt(0)->m_Type, kPageObjectImage);
  }
}

// The whole road: a page of every kind of object, regenerated, saved and held against the
// outside tools. pdftoppm must give the same pixels: these numbers need no rounding.
TEST_F(ContentGeneratorTest, RegeneratedPageRendersAndReadsTheSame) {
  TestTempDir dir;
  const std::string content =
      "q 0.5 0 0 0.5 0 0 cm /Sh1 sh Q "
      "q 1 0 0 1 20 20 cm 0 0 1 RG 3 w 1 J [4 2] 0 d 0 0 m 50 80 l 100 0 l S Q "
      "q 20 120 60 60 re W n 0 0.5 0 rg 0 0 200 200 re f Q "
      "/Half gs 1 0 0 rg 100 100 80 80 re f "
      "q 40 0 0 40 150 10 cm /Im1 Do Q q 3 0 0 3 120 150 cm /Fm1 Do Q "
      "BT /F1 14 Tf 0 g 20 60 Td (Round) Tj 0 -16 Td [(tr)-40(ip)] TJ 2 Tr 1 0 0 RG (!) Tj ET";
  const std::string pdf = PagePdf(content);
  WriteTestFile(dir.File("in.pdf"), pdf);
  Regenerated page(pdf);
  ASSERT_EQ(page.Run(), kGenerateDone);
  const std::string out = page.Save(dir, "out.pdf");
  int status = -1;
  const Bytes check = RunCommand("qpdf --check '" + out + "'", &status);
  EXPECT_EQ(status, 0) << "qpdf --check (install qpdf): " << std::string(check.begin(), check.end());
  EXPECT_TRUE(SameRender(dir.File("in.pdf"), out, "-r 72"));
  EXPECT_EQ(RunCommand("pdftotext '" + out + "' -", &status),
            RunCommand("pdftotext '" + dir.File("in.pdf") + "' -", &status));
  const std::string generated = page.Content();
  EXPECT_EQ(CountOperator(generated, "q"), CountOperator(generated, "Q"));
}

// New text written with a standard font and with an installed system font reaches the file:
// pdffonts lists both fonts and pdftotext reads both texts.
TEST_F(ContentGeneratorTest, NewTextWithStandardAndSystemFonts) {
  TestTempDir dir;
  Regenerated page(PagePdf(""));
  RIRE_Document* document = page.file.Document();
  ASSERT_NE(document, nullptr);
  LOGFONTA logFont = {};
  logFont.lfWeight = 400;
  std::strcpy(logFont.lfFaceName, "DejaVu Sans");
  RIRE_Font* fonts[2] = {AddStandard14Font(document, "Times-Roman", nullptr),
                         AddSystemFont(document, &logFont, 0, 0)};
  ASSERT_NE(fonts[0], nullptr);
  ASSERT_NE(fonts[1], nullptr) << "the DejaVu fonts are missing: install fonts-dejavu-core";
  const char* texts[2] = {"Standard", "System"};
  for (int i = 0; i < 2; ++i) {
    RIRE_TextObject* text = new RIRE_TextObject;
    RIRE_TextParams* params = text->m_TextState.MakeWritable();
    // The page caches keep the fonts; the state takes one more reference of each.
    params->SetFont(
        static_cast<RIRE_Font*>(document->GetPageCaches()->AcquireFont(fonts[i]->GetFontDict(), 1)), document,
        fonts[i]->GetFontDict());
    params->m_FontSize = 1;
    params->m_Matrix[0] = params->m_Matrix[3] = 20;
    text->m_ColorState.MakeWritable()->SetFillColor(nullptr, nullptr, 0);
    text->SetText(texts[i]);
    text->SetPosition(20, 150 - 50 * i);
    text->m_TextBlock = i;
    page.page.InsertObject(nullptr, text);
  }
  ASSERT_EQ(page.Run(), kGenerateDone);
  const std::string out = page.Save(dir, "out.pdf");
  int status = -1;
  const Bytes fontList = RunCommand("pdffonts '" + out + "'", &status);
  ASSERT_EQ(status, 0) << "pdffonts is missing: install poppler-utils";
  const std::string listed(fontList.begin(), fontList.end());
  EXPECT_NE(listed.find("Times-Roman"), std::string::npos) << listed;
  EXPECT_NE(listed.find("DejaVuSans"), std::string::npos) << listed;
  const Bytes text = RunCommand("pdftotext '" + out + "' -", &status);
  EXPECT_EQ(std::string(text.begin(), text.end()), "Standard\nSystem\n\n\f");
}

// A reader keeps hexadecimal inline data without its '>': written back without it, the data
// would swallow everything after it.
TEST_F(ContentGeneratorTest, InlineImageDataIsWrittenAsAReaderTakesIt) {
  Regenerated page(PagePdf("BI /W 1 /H 1 /IM true /F /AHx ID 8> EI 0 0 2 2 re f"));
  std::vector<int32_t> kinds;
  for (CQV_ListPosition pos = page.page.GetFirstObjectPosition(); pos;)
    kinds.push_back(page.page.GetNextObject(pos)->m_Type);
  ASSERT_EQ(kinds.size(), 2u);
  ASSERT_EQ(page.Run(), kGenerateDone);
  RIRE_Page again;
  again.Load(page.file.Document(), page.page.m_pDict, 0);
  again.ParseContent(nullptr, 0);
  std::vector<int32_t> reread;
  for (CQV_ListPosition pos = again.GetFirstObjectPosition(); pos;)
    reread.push_back(again.GetNextObject(pos)->m_Type);
  EXPECT_EQ(reread, kinds) << page.Content();
}

// Inline images come back as the same objects with the same decoded data wherever a reader could
// end them early: a dictionary without entries (its "ID" needs white space of its own), names
// that read as "ID" or "EI", unfiltered data holding "EI" (read by its size), data of no known
// size or with a filter in which white space, "EI" and white space stand (written in hexadecimal),
// and hexadecimal data holding '>'. Data set on the stream stands for what another producer made.
TEST_F(ContentGeneratorTest, InlineImagesReadBackWhereverAReaderCouldEndThemEarly) {
  uint8_t* packed = nullptr;
  uint32_t packedSize = 0;
  FlateCompressBlock(reinterpret_cast<const uint8_t*>("\x01\x02"), 2, &packed, &packedSize);
  ASSERT_TRUE(packed);
  const std::string flate(reinterpret_cast<const char*>(packed), packedSize);
  CoreMemFree(packed);
  struct Case {
    const char* name;
    std::string content;
    std::string data;  // set as the image's raw data when not empty
  };
  const Case cases[] = {
      {"no entries", "BI <> ID x EI", ""},
      {"names", "BI /W 2 /H 1 /CS /G /BPC 8 /#49D 1 /Q /#45I ID \x01\x02 EI", ""},
      {"EI in sized data",
       std::string("BI /W 2 /H 2 /CS /G /BPC 8 ID \x01\x02"
                   "EI\x03 EI"),
       ""},
      {"EI in data of no size", "BI /CS /G ID x EI", "a EI b\nEI"},
      {"EI in Flate data", "BI /W 2 /H 1 /CS /G /BPC 8 /F /Fl ID x EI", flate + " EI x"},
      {"> in hexadecimal data", "BI /W 1 /H 1 /CS /G /BPC 8 /F /AHx ID 8> EI", "8>9"},
  };
  auto decoded = [](const RIRE_PageObject* object) {
    const RIRE_Stream* stream = static_cast<const RIRE_ImageObject*>(object)->GetImage()->GetStream();
    std::string raw(stream->GetRawSize(), '\0');
    if (!raw.empty()) stream->ReadRaw(0, reinterpret_cast<uint8_t*>(raw.data()), raw.size());
    if (!stream->GetDict()->HasKey("Filter")) return raw;
    uint8_t* out = nullptr;
    uint32_t outSize = 0;
    if (!DecodeStreamData(reinterpret_cast<const uint8_t*>(raw.data()), static_cast<uint32_t>(raw.size()),
                          stream->GetDict(), &out, &outSize, nullptr, nullptr, 0, 0))
      return std::string("<undecodable>");
    std::string text(reinterpret_cast<const char*>(out), outSize);
    if (out != reinterpret_cast<const uint8_t*>(raw.data())) CoreMemFree(out);
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Regenerated page(PagePdf(c.content + " 0 0 2 2 re f"));
    ASSERT_EQ(page.page.CountObjects(), 2);
    RIRE_PageObject* image = page.page.GetObjectAt(0);
    ASSERT_EQ(image->m_Type, kPageObjectImage);
    if (!c.data.empty()) {
      RIRE_Stream* stream = static_cast<RIRE_ImageObject*>(image)->GetImage()->GetStream();
      ASSERT_TRUE(
          stream->SetMemoryCopy(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size(), nullptr));
    }
    const std::string before = decoded(image);
    ASSERT_EQ(page.Run(), kGenerateDone);
    RIRE_Page again;
    again.Load(page.file.Document(), page.page.m_pDict, 0);
    again.ParseContent(nullptr, 0);
    ASSERT_EQ(again.CountObjects(), 2) << page.Content();
    ASSERT_EQ(again.GetObjectAt(0)->m_Type, kPageObjectImage) << page.Content();
    EXPECT_EQ(again.GetObjectAt(1)->m_Type, kPageObjectPath) << page.Content();
    EXPECT_EQ(decoded(again.GetObjectAt(0)), before) << page.Content();
  }
}

// A marked sequence that held nothing ends before the clip of the object after it: a clip text
// written inside it would be read back as drawn there, and the sequence no longer as empty.
TEST_F(ContentGeneratorTest, AnEmptySequenceEndsBeforeTheNextObjectsClip) {
  Regenerated page(PagePdf("BT /F1 1 Tf 7 Tr (b) Tj ET /A BMC EMC /Sh1 sh"));
  auto kinds = [](const RIRE_Page& p) {
    std::vector<int32_t> list;
    for (CQV_ListPosition pos = p.GetFirstObjectPosition(); pos;)
      list.push_back(p.GetNextObject(pos)->m_Type);
    return list;
  };
  const std::vector<int32_t> expected = {kPageObjectEmpty, kPageObjectShading};
  ASSERT_EQ(kinds(page.page), expected);
  ASSERT_EQ(page.Run(), kGenerateDone);
  const std::string content = page.Content();
  EXPECT_LT(content.find("EMC"), content.find("7 Tr")) << content;
  RIRE_Page again;
  again.Load(page.file.Document(), page.page.m_pDict, 0);
  again.ParseContent(nullptr, 0);
  EXPECT_EQ(kinds(again), expected) << content;
}

// Content written anew reads back as the very numbers that were read: rounded to six decimals
// (three above 10) they moved thin lines across pixel edges in pdftoppm. And the matrix of an
// object after large translations that cancel is composed as exactly as a float can hold it
// (composed in floats it was off by about 1e-4, as graphics packages' cm pairs showed).
TEST_F(ContentGeneratorTest, RegeneratedNumbersReadBackAsTheyWereRead) {
  Regenerated page(
      PagePdf("0.99626 0 0 0.99626 72.5 36.25 cm 1 0 0 1 2000.1 3000.7 cm 0.5 0 0 0.5 0 0 cm "
              "1 0 0 1 -4000.3 -6001.9 cm 19.84279 -88.34551 m 123.456789 0.333333 l 0.0000001 7 l S"));
  auto path = [](const RIRE_Page& p) {
    EXPECT_EQ(p.CountObjects(), 1);
    return p.CountObjects() == 1 && p.GetObjectAt(0)->m_Type == kPageObjectPath
               ? static_cast<const RIRE_PathObject*>(p.GetObjectAt(0))
               : nullptr;
  };
  const RIRE_PathObject* before = path(page.page);
  ASSERT_NE(before, nullptr);
  EXPECT_NEAR(before->m_Matrix.e, 72.5 + 0.99626 * (2000.1 - 0.5 * 4000.3), 1e-5);
  EXPECT_NEAR(before->m_Matrix.f, 36.25 + 0.99626 * (3000.7 - 0.5 * 6001.9), 1e-5);
  ASSERT_EQ(page.Run(), kGenerateDone);
  RIRE_Page again;
  again.Load(page.file.Document(), page.page.m_pDict, 0);
  again.ParseContent(nullptr, 0);
  const RIRE_PathObject* after = path(again);
  ASSERT_NE(after, nullptr);
  const CQV_Matrix& m = before->m_Matrix;
  const CQV_Matrix& n = after->m_Matrix;
  EXPECT_TRUE(m.a == n.a && m.b == n.b && m.c == n.c && m.d == n.d && m.e == n.e && m.f == n.f)
      << page.Content();
  const CQV_PathData* p = before->m_Path.Get();
  const CQV_PathData* q = after->m_Path.Get();
  ASSERT_EQ(p->GetPointCount(), q->GetPointCount());
  for (int32_t i = 0; i < p->GetPointCount(); ++i) {
    EXPECT_EQ(p->GetPoints()[i].m_PointX, q->GetPoints()[i].m_PointX) << i << " " << page.Content();
    EXPECT_EQ(p->GetPoints()[i].m_PointY, q->GetPoints()[i].m_PointY) << i << " " << page.Content();
  }
}

// A marked sequence whose operand is an array written in place (no property list) keeps its tag
// only: the array is freed with the operands, and the mark kept a pointer to it (found by the
// fuzzer, a use after free under AddressSanitizer when the page was regenerated).
TEST_F(ContentGeneratorTest, AMarkWithAnOperandArrayKeepsItsTagOnly) {
  Regenerated page(PagePdf("/Span [1 2] BDC 0 0 1 1 re f EMC"));
  ASSERT_EQ(page.Run(), kGenerateDone);
  EXPECT_EQ(page.Content(), "/Span BMC 0 g 0 G 0 0 1 1 re\nf\nEMC ");
}
