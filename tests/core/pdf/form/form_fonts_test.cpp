// The form's font registry and the appearance font map over a real document.
#include "core/pdf/form/form_fonts.h"

#include <gtest/gtest.h>

#include <string>

#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/engine/engine_startup.h"
#include "core/pdf/font/default_form_fonts.h"
#include "core/pdf/font/font.h"
#include "core/pdf/font/font_builders.h"
#include "core/pdf/form/appearance_font_map.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"

namespace {

// Opens a minimal one-page document without an AcroForm, so each test starts with no form fonts
// and has to make the form dictionary itself.
class FormFontsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartPdfEngine());
    // Font services start after the engine and stop before it. The parser is closed first of all,
    // while both still run.
    ASSERT_TRUE(StartFontServices());
    const std::string path = m_Folder.File("plain.pdf");
    WriteTestFile(path, BuildTestPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"}},
                                     "/Root 1 0 R"));
    ASSERT_EQ(m_Parser.StartParse(TestWidePath(path).c_str()), kParseSuccess);
    m_pDocument = m_Parser.GetDocument();
  }
  void TearDown() override {
    m_Parser.CloseParser();
    StopFontServices();
    StopPdfEngine();
  }
  TestTempFolder m_Folder;
  RIRE_Parser m_Parser;
  RIRE_Document* m_pDocument = nullptr;
};

}  // namespace

TEST_F(FormFontsTest, DocumentWithoutFormGetsHelveticaAndTheDefaultAppearance) {
  // The default font follows the system's charset, so Helvetica can be expected only where that
  // charset is 0.
  if (CharSetFromCodePage() != 0) GTEST_SKIP() << "the system's ANSI code page is not a Latin one";
  RIRE_Dictionary* form = nullptr;
  // The pointer is passed by reference: starting from null, the call makes the dictionary, hangs
  // it in the catalog and hands it back.
  InitFormDictionary(form, m_pDocument);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(m_pDocument->GetCatalog()->GetDict("AcroForm"), form);
  RIRE_Dictionary* helv = form->GetDict("DR")->GetDict("Font")->GetDict("Helv");
  ASSERT_NE(helv, nullptr);
  EXPECT_EQ(helv->GetString("BaseFont"), "Helvetica");
  // A size of 0 in Tf asks for automatic sizing.
  EXPECT_EQ(form->GetString("DA"), "/Helv 0 Tf 0 g");
  // A form that has its resources keeps them and its default appearance.
  form->SetString("DA", "/Other 9 Tf");
  InitFormDictionary(form, m_pDocument);
  EXPECT_EQ(form->GetString("DA"), "/Other 9 Tf");
}

TEST_F(FormFontsTest, RegisteringAStandardFontTwiceGivesItsShortNameOnce) {
  RIRE_Dictionary* form = nullptr;
  InitFormDictionary(form, m_pDocument);
  ASSERT_NE(form, nullptr);
  RIRE_Font* times = LoadDocumentFont(m_pDocument, AddStandardFormFont(m_pDocument, "Times-Roman"));
  ASSERT_NE(times, nullptr);
  CQV_ByteString first, second;
  // The last argument returns the resource name used. The second call must find the font already
  // registered and reuse its name instead of inventing a new one.
  AddFontToFormResources(form, m_pDocument, times, first);
  AddFontToFormResources(form, m_pDocument, times, second);
  EXPECT_EQ(first, "TiRo");
  EXPECT_EQ(second, "TiRo");
  RIRE_Dictionary* fonts = form->GetDict("DR")->GetDict("Font");
  int entries = 0;
  void* position = fonts->GetFirstPosition();
  // Compares dictionary addresses, not names, so a second entry for the same font under another
  // key would be counted too. GetNextEntry moves the position on, and the loop ends when it
  // becomes null.
  while (position) {
    CQV_ByteString key;
    if (fonts->GetNextEntry(position, key) && fonts->GetDict(key.AsView()) == times->GetFontDict()) ++entries;
  }
  EXPECT_EQ(entries, 1);
  RIRE_Font* found = nullptr;
  CQV_ByteString name;
  // The search goes by the font's BaseFont, while the name returned is its resource key.
  EXPECT_TRUE(FindFormFontByName(form, m_pDocument, "Times-Roman", found, name));
  EXPECT_EQ(name, "TiRo");
  EXPECT_FALSE(FindFormFontByName(form, m_pDocument, "times-roman", found, name)) << "case matters";
}

TEST_F(FormFontsTest, FontMapKeepsLatinTextInTheDefaultFontAndDropsWhatNoFontShows) {
  RIRE_Font* helvetica = LoadDocumentFont(m_pDocument, AddStandardFormFont(m_pDocument, "Helvetica"));
  ASSERT_NE(helvetica, nullptr);
  // Without the appearance's resources no fallback font is ever added.
  CPVT_FontMap map(m_pDocument, nullptr, helvetica, "Helv");
  CPVT_Provider provider(&map);
  // Index 0 is the default font and index 1 the place of the fallback, which stays empty in this
  // test.
  EXPECT_EQ(provider.GetFontIndexForChar('A', 0, 0), 0);
  EXPECT_EQ(provider.GetFontIndexForChar('b', 0, 0), 0);
  // Helvetica has no such character and there is no fallback, so the index is -1.
  EXPECT_EQ(provider.GetFontIndexForChar(0x4E2D, 1, 0), -1);
  EXPECT_EQ(map.GetFont(1), nullptr);
  EXPECT_EQ(map.GetFontAlias(1), "");
  EXPECT_EQ(map.GetFontAlias(0), "Helv");
  EXPECT_EQ(map.GetFont(2), nullptr);
  EXPECT_EQ(provider.GetCharWidth(0, 'A', 0), helvetica->GetCharWidth('A'));
  // Width queries do not fail on a character without a code or on an invalid index: they give 0.
  // The same goes for the descent of an index without a font.
  EXPECT_EQ(provider.GetCharWidth(0, 0x4E2D, 0), 0);
  EXPECT_EQ(provider.GetCharWidth(-1, 'A', 0), 0);
  EXPECT_EQ(provider.GetAscent(0), helvetica->GetAscent());
  EXPECT_EQ(provider.GetDescent(5), 0);
  EXPECT_TRUE(provider.IsLatinLetter('\''));
  EXPECT_FALSE(provider.IsLatinLetter('1'));
}
