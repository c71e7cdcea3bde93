// The layout through the real font layer against poppler's: form_export.pdf is LibreOffice's
// export of three multi-line text fields (make_form_export.sh). It asks the viewer for the
// appearances (NeedAppearances), so `pdftotext -bbox` shows each field's value as poppler lays
// it out in the field's font, Helvetica. We lay out the same value in the same font through the
// font layer, once with the font's width table (what poppler uses too) and once with FreeType's
// advances of the face the font layer shows it with (a system substitute such as Liberation
// Sans), and expect the same words on the same lines at the same places.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_text_string.h"
#include "core/pdf/text/variable_text.h"
#include "tests/core/pdf/font/font_test_support.h"

namespace {

// Widths and heights of the one font every character is shown in.
class FontLayerProvider : public IPDF_VariableText_Provider {
 public:
  FontLayerProvider(RIRE_Font* font, bool faceAdvances) : m_pFont(font), m_bFaceAdvances(faceAdvances) {}
  int32_t GetCharWidth(int32_t fontIndex, uint16_t word, int32_t) override {
    if (fontIndex != 0) return 0;
    const uint32_t code = m_pFont->CodeFromUnicode(word);
    return m_bFaceAdvances ? m_pFont->GetGlyphAdvance(code) : m_pFont->GetCharWidth(code);
  }
  int32_t GetAscent(int32_t fontIndex) override { return fontIndex == 0 ? m_pFont->GetAscent() : 0; }
  int32_t GetDescent(int32_t fontIndex) override { return fontIndex == 0 ? m_pFont->GetDescent() : 0; }
  int32_t GetFontIndexForChar(uint16_t, int32_t, int32_t) override { return 0; }
  bool IsLatinLetter(uint16_t) override { return false; }
  int32_t GetDefaultFontIndex() override { return 0; }

 private:
  RIRE_Font* m_pFont;
  bool m_bFaceAdvances;
};

struct Word {
  std::string text;
  float x;
};
using Lines = std::vector<std::vector<Word>>;

std::string Utf8(const std::u16string& text) {
  return KtwUtf16ToUtf8(text);
}

// The value of attribute name="..." in a tag.
std::string Attribute(const std::string& tag, const std::string& name) {
  const size_t at = tag.find(name + "=\"");
  if (at == std::string::npos) return "";
  const size_t start = at + name.size() + 2;
  return tag.substr(start, tag.find('"', start) - start);
}

// pdftotext's words inside a rectangle of page space, in lines from the top.
Lines PopplerLines(const std::string& bbox, const CQV_FloatRect& rect, float pageHeight) {
  Lines lines;
  float lastY = -1;
  for (size_t at = bbox.find("<word "); at != std::string::npos; at = bbox.find("<word ", at + 1)) {
    const size_t close = bbox.find('>', at);
    const std::string tag = bbox.substr(at, close - at);
    const std::string text = bbox.substr(close + 1, bbox.find('<', close) - close - 1);
    const float x = std::stof(Attribute(tag, "xMin"));
    const float y = pageHeight - std::stof(Attribute(tag, "yMin"));
    if (x < rect.left || x > rect.right || y > rect.top || y < rect.bottom) continue;
    if (lines.empty() || std::fabs(y - lastY) > 0.5f) lines.emplace_back();
    lines.back().push_back({text, x});
    lastY = y;
  }
  return lines;
}

// Our lines, split into words at the spaces as pdftotext splits them.
Lines OurLines(RIRE_VariableText& vt) {
  Lines lines;
  IPDF_VariableText_Iterator* it = vt.GetIterator();
  it->SetAt(vt.GetBeginPlace());
  CPVT_Place last;
  bool inWord = false;
  do {
    CPVT_WordRecord record;
    if (!it->GetWord(record)) continue;
    if (lines.empty() || record.WordPlace.nSecIndex != last.nSecIndex ||
        record.WordPlace.nLineIndex != last.nLineIndex) {
      lines.emplace_back();
      inWord = false;
    }
    last = record.WordPlace;
    if (record.Word == u' ') {
      inWord = false;
      continue;
    }
    if (!inWord) lines.back().push_back({"", record.ptWord.x});
    inWord = true;
    lines.back().back().text += Utf8(std::u16string(1, static_cast<char16_t>(record.Word)));
  } while (it->NextWord());
  return lines;
}

std::string Show(const Lines& lines) {
  std::string out;
  for (const auto& line : lines) {
    for (const Word& w : line) out += w.text + " ";
    out += "| ";
  }
  return out;
}

using FormExportOracleTest = FontLoadingTest;

TEST_F(FormExportOracleTest, FieldTextWrapsWherePopplerWrapsIt) {
  if (RunTestCommand("command -v pdftotext").empty()) FAIL() << "pdftotext missing: install poppler-utils";
  const std::string file = std::string(KTW_TEXT_TEST_DIR) + "/form_export.pdf";
  const std::string bbox = RunTestCommand("pdftotext -bbox " + file + " -");
  RIRE_Document* document = Open(file);
  ASSERT_NE(document, nullptr);
  RIRE_Dictionary* form = document->GetCatalog()->GetDict("AcroForm");
  ASSERT_NE(form, nullptr);
  RIRE_Array* fields = form->GetArray("Fields");
  ASSERT_NE(fields, nullptr);
  ASSERT_EQ(fields->GetCount(), 3);
  const float pageHeight = 841.889764f;
  struct Mode {
    bool faceAdvances;
    float tolerance;  // the face's advances come truncated to thousandths: 610 for T's 611
  } modes[] = {{false, 0.01f}, {true, 0.25f}};
  for (const Mode& mode : modes) {
    for (int32_t f = 0; f < fields->GetCount(); ++f) {
      RIRE_Dictionary* field = fields->GetDict(f);
      ASSERT_NE(field, nullptr);
      // "0 0 0 rg /He 11.991 Tf": the font's resource name and the size.
      const std::string appearance = field->GetString("DA").c_str();
      const size_t name = appearance.find('/');
      const size_t size = appearance.find(' ', name);
      ASSERT_NE(size, std::string::npos) << appearance;
      const std::string fontName = appearance.substr(name + 1, size - name - 1);
      const float fontSize = std::stof(appearance.substr(size + 1));
      RIRE_Dictionary* fontDict = form->GetDict("DR")->GetDict("Font")->GetDict(fontName.c_str());
      ASSERT_NE(fontDict, nullptr);
      RIRE_Font* font = static_cast<RIRE_Font*>(document->GetPageCaches()->AcquireFont(fontDict, 0));
      ASSERT_NE(font, nullptr);
      RIRE_Array* r = field->GetArray("Rect");
      const CQV_FloatRect rect(r->GetNumber(0), r->GetNumber(2), r->GetNumber(1), r->GetNumber(3));
      const CQV_WideString value = TextStringObjectToWide(field->GetString("V"));

      FontLayerProvider provider(font, mode.faceAdvances);
      RIRE_VariableText vt;
      vt.SetProvider(&provider);
      vt.SetMultiLine(true);
      vt.SetAutoWrap(true);
      vt.SetFontSize(fontSize);
      // poppler starts every line 2 points in from the field's left edge and lets a line run
      // as wide as the field, not counting the space after its last word. The engine counts
      // that space too (a space is no break point, so one that crosses the edge carries its
      // word down), so it gets the width of one space more: for words parted by single spaces
      // both rules then break at the same places.
      const float space = static_cast<float>(provider.GetCharWidth(0, u' ', 0)) * fontSize * 0.001f;
      vt.SetLayoutRect(CQV_FloatRect(rect.left + 2, rect.right + 2 + space, rect.bottom, rect.top));
      vt.Initialize();
      vt.SetText(value.c_str(), 0, nullptr, nullptr);
      vt.RearrangeAll();

      const Lines theirs = PopplerLines(bbox, rect, pageHeight);
      const Lines ours = OurLines(vt);
      ASSERT_GT(theirs.size(), 2u) << f;
      ASSERT_EQ(Show(ours), Show(theirs)) << "field " << f << " face advances " << mode.faceAdvances;
      for (size_t l = 0; l < ours.size(); ++l) {
        for (size_t w = 0; w < ours[l].size(); ++w)
          EXPECT_NEAR(ours[l][w].x, theirs[l][w].x, mode.tolerance)
              << "field " << f << " " << ours[l][w].text;
      }
    }
  }
}

}  // namespace
