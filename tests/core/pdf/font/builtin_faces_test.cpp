// Fonts a page names without embedding them get faces from the font manager's built-in programs
// when no system font answers: a standard font its URW face, an unknown one the multiple-master
// substitute, which a multiple-master font always takes. Widths are held against fontTools
// reading the URW sources.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "core/graphics/font/font.h"
#include "core/graphics/font/font_manager.h"
#include "core/graphics/graphics_root.h"
#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/font/font.h"
#include "core/pdf/font/font_builders.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"
#include "tests/core/pdf/font/font_test_support.h"

namespace {

const char kPython[] = "/usr/bin/python3";

class BuiltinFacesTest : public FontEngineTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    FontEngineTest::SetUp();
    // Without system fonts a manager made here (no system font info) is the one the fonts use.
    if (!GetParam()) GetGraphicsRoot()->m_pFontManager = new CQV_FontManager;
    ASSERT_TRUE(StartFontServices());
  }
  void TearDown() override {
    m_pPdf.reset();
    StopFontServices();
    if (!GetParam()) {
      delete GetGraphicsRoot()->m_pFontManager;
      GetGraphicsRoot()->m_pFontManager = nullptr;
    }
    FontEngineTest::TearDown();
  }
  std::unique_ptr<TestOpenedPdf> m_pPdf;
};

TEST_P(BuiltinFacesTest, NonEmbeddedFontsGetFacesWithAGlyphForA) {
  const bool systemFonts = GetParam();
  const struct {
    const char* title;
    std::string font;
    const char* postScriptName;  // the built-in face's
    const char* source;          // the URW file it comes from
    bool alwaysBuiltin;          // also when the system has fonts
  } cases[] = {
      {"a standard font", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", "NimbusSans-Regular",
       "NimbusSans-Regular", false},
      {"an unknown serif font",
       "<< /Type /Font /Subtype /Type1 /BaseFont /UnknownSerif /FontDescriptor << /FontName /UnknownSerif "
       "/Flags 34 /FontBBox [-200 -300 1200 1000] /ItalicAngle 0 /Ascent 900 /Descent -250 /CapHeight 700 "
       "/StemV 80 >> >>",
       "VarneSerifMM", "NimbusRoman-Regular", true},
      // A multiple-master font takes the multiple-master substitute, not the system's DejaVu Sans.
      {"a multiple-master font named after a system font",
       "<< /Type /Font /Subtype /MMType1 /BaseFont /DejaVuSans /FontDescriptor << /FontName /DejaVuSans "
       "/Flags 32 /FontBBox [-200 -300 1200 1000] /ItalicAngle 0 /Ascent 900 /Descent -250 /CapHeight 700 "
       "/StemV 80 >> >>",
       "VarneSansMM", "NimbusSans-Regular", true},
  };
  std::map<int, std::string> objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  objects[3] =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] "
      "/Resources << /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R >> >> /Contents 4 0 R >>";
  const std::string content = "BT /F1 12 Tf 50 700 Td (A) Tj /F2 12 Tf (A) Tj /F3 12 Tf (A) Tj ET";
  objects[4] = "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
  std::string sources;
  for (size_t i = 0; i < std::size(cases); ++i) {
    objects[5 + static_cast<int>(i)] = cases[i].font;
    sources += std::string(" /usr/share/fonts/opentype/urw-base35/") + cases[i].source + ".otf";
  }
  m_pPdf = std::make_unique<TestOpenedPdf>(BuildTestPdf(objects, "/Root 1 0 R"));
  ASSERT_EQ(m_pPdf->Result(), 0);
  RIRE_Document* document = m_pPdf->Document();
  // The URW sources' advances of A: a built-in face's width is its source's.
  const std::string widths = RunTestCommand(std::string(kPython) +
                                            " -c 'import sys\nfrom fontTools.ttLib import TTFont\n"
                                            "for f in sys.argv[1:]: print(TTFont(f)[\"hmtx\"][\"A\"][0])'" +
                                            sources);
  ASSERT_FALSE(widths.empty()) << "install python3-fonttools and fonts-urw-base35";
  std::istringstream expectedWidths(widths);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].title);
    int expectedWidth = 0;
    expectedWidths >> expectedWidth;
    RIRE_Dictionary* dict = document->GetObjectByNumber(5 + static_cast<int>(i))->GetDict();
    auto* font = static_cast<RIRE_Font*>(document->GetPageCaches()->AcquireFont(dict, 0));
    ASSERT_NE(font, nullptr);
    CQV_Font* face = font->GetFace();
    ASSERT_NE(face, nullptr);
    ASSERT_NE(face->GetFace(), nullptr);
    const uint32_t glyph = font->GlyphFromCode('A', nullptr);
    EXPECT_NE(glyph, 0u);
    EXPECT_NE(glyph, kNoGlyph);
    if (!systemFonts || cases[i].alwaysBuiltin) {
      EXPECT_STREQ(face->GetPostScriptName().c_str(), cases[i].postScriptName);
      EXPECT_EQ(font->GetCharWidth('A'), expectedWidth);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SystemFonts, BuiltinFacesTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithSystemFonts" : "WithoutSystemFonts";
                         });

}  // namespace
