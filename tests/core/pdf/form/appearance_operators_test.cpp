// The colour, border, font-name and text operators of widget appearances.
#include <gtest/gtest.h>

#include <string>

#include "core/pdf/document/pdf_array.h"
#include "core/pdf/form/appearance_colors.h"
#include "core/pdf/form/appearance_font_map.h"
#include "core/pdf/form/appearance_text.h"
#include "core/pdf/form/form_fonts.h"

namespace {

std::string Text(const CQV_ByteString& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.GetPtr()), static_cast<size_t>(bytes.GetLength()));
}

// Gives the fill form of the operator (g, rg, k). An empty text means that no colour was set.
std::string Op(const CPVT_ColorValue& color) {
  return Text(BuildColorOperator(color, true));
}

// Names a font for index 0 but never supplies the font itself, which is enough to test the
// operators that need only a name and shows what happens when codes cannot be looked up.
class AliasOnlyMap : public IPVT_FontMap {
 public:
  explicit AliasOnlyMap(const char* alias) : m_Alias(alias) {}
  RIRE_Font* GetFont(int32_t) override { return nullptr; }
  CQV_ByteString GetFontAlias(int32_t index) override { return index == 0 ? m_Alias : CQV_ByteString(); }

 private:
  CQV_ByteString m_Alias;
};

}  // namespace

// The last case shows that tokens are told apart by type: the "0 g" inside a string and the name
// /rg are not operators, so only the final 0 g counts.
TEST(AppearanceColors, DefaultAppearanceGivesTheColourOfItsLastColourOperator) {
  const struct {
    const char* da;
    const char* op;
  } cases[] = {
      {"/Helv 12 Tf 0 g", "0 g\n"},
      {"/Helv 12 Tf 1 0 0 rg", "1 0 0 rg\n"},
      {"/Helv 0 Tf 0 0 0 1 k", "0 0 0 1 k\n"},
      {"/Helv 12 Tf", ""},
      // PDF runs every operator: the colour in force at the end is the last one set.
      {"0.5 g /Helv 12 Tf 0 0 1 rg", "0 0 1 rg\n"},
      {"1 0 0 rg 0.25 g", "0.25 g\n"},
      {"g 1 rg /Helv 9 Tf", ""},  // operators without their operands set nothing
      {"(0 g) Tj /rg 0 g", "0 g\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Op(ParseColorFromDA(c.da)), c.op) << c.da;
}

// The element count alone picks the colour space: one is gray, three RGB, four CMYK. Any other
// count here gives no operator at all, not a shortened or padded colour.
TEST(AppearanceColors, ColourArraysByElementCount) {
  const struct {
    std::vector<float> values;
    const char* fill;
    const char* stroke;
  } cases[] = {
      {{0.5f}, "0.5 g\n", "0.5 G\n"},
      {{1, 0, 0}, "1 0 0 rg\n", "1 0 0 RG\n"},
      {{0, 0.2f, 0.443137f, 1}, "0 0.2 0.443137 1 k\n", "0 0.2 0.443137 1 K\n"},
      {{}, "", ""},
      {{1, 0}, "", ""},
      {{1, 0, 0, 0, 0}, "", ""},
  };
  for (const auto& c : cases) {
    RIRE_Array* array = RIRE_Array::Create();
    for (float v : c.values) array->AppendFloat(v);
    const CPVT_ColorValue color = ColorFromArray(array);
    EXPECT_EQ(Text(BuildColorOperator(color, true)), c.fill);
    EXPECT_EQ(Text(BuildColorOperator(color, false)), c.stroke);
    RIRE_Object::Release(array);
  }
  EXPECT_EQ(ColorFromArray(nullptr).nColorType, kPVTColorTransparent);
}

TEST(AppearanceColors, BordersOfEveryStyle) {
  // The arguments are left, right, bottom, top, as the expected "0 0 100 20 re" below confirms.
  const CQV_FloatRect rect(0, 100, 0, 20);
  const CPVT_ColorValue black{kPVTColorGray, 0, 0, 0, 0};
  const CPVT_ColorValue none;
  const CPVT_ColorValue white{kPVTColorGray, 1, 0, 0, 0};
  const CPVT_ColorValue half{kPVTColorGray, 0.5f, 0, 0, 0};
  const CPVT_DashPattern dash;
  // A solid border is filled, not stroked: the even-odd rule of f* leaves the ring between the
  // outer rectangle and one inset by the width, here 1 on each side, so 98 by 18.
  EXPECT_EQ(Text(BuildBorder(rect, 1, black, none, none, kBorderSolid, dash)),
            "0 g\n0 0 100 20 re\n1 1 98 18 re\nf*\n");
  // An unknown style falls back to the solid border.
  EXPECT_EQ(Text(BuildBorder(rect, 1, black, none, none, -3, dash)),
            "0 g\n0 0 100 20 re\n1 1 98 18 re\nf*\n");
  // A dashed border is stroked, so its path runs half the width inside the edge (0.5) to keep the
  // whole line within the rectangle.
  EXPECT_EQ(Text(BuildBorder(rect, 1, black, none, none, kBorderDashed, dash)),
            "0 G\n1 w [3 0] 0 d\n0.5 0.5 m\n0.5 19.5 l\n99.5 19.5 l\n99.5 0.5 l\n0.5 0.5 l S\n");
  // The two bevel polygons lie between insets of 1 and 2, half the width and the full width. The
  // first colour paints the left and top sides, the second the right and bottom ones. The frame
  // outside them is left out because its colour is none.
  EXPECT_EQ(Text(BuildBorder(rect, 2, none, white, half, kBorderBeveled, dash)),
            "1 g\n1 1 m\n1 19 l\n99 19 l\n98 18 l\n2 18 l\n2 2 l f\n"
            "0.5 g\n99 19 m\n99 1 l\n1 1 l\n2 2 l\n98 2 l\n98 18 l f\n");
  // For the inset style the frame takes only half the width: 2 gives an inset of 1, the other half
  // being left to the two edge colours, which are none here.
  EXPECT_EQ(Text(BuildBorder(rect, 2, black, none, none, kBorderInset, dash)),
            "0 g\n0 0 100 20 re\n1 1 98 18 re f*\n");
  EXPECT_EQ(Text(BuildBorder(rect, 1, black, none, none, kBorderUnderline, dash)),
            "0 G\n1 w\n0 0.5 m\n100 0.5 l S\n");
  // A width of zero or less draws nothing in any style, even with every colour set.
  for (int style = 0; style <= 4; ++style) {
    EXPECT_TRUE(BuildBorder(rect, 0, black, white, half, style, dash).IsEmpty()) << style;
    EXPECT_TRUE(BuildBorder(rect, -1, black, white, half, style, dash).IsEmpty()) << style;
  }
  EXPECT_TRUE(BuildBorder(rect, 1, none, none, none, kBorderSolid, dash).IsEmpty());
}

TEST(AppearanceText, FontNamesAreWrittenAsEscapedNames) {
  AliasOnlyMap plain("Helv");
  EXPECT_EQ(Text(BuildFontSetting(&plain, 0, 12)), "/Helv 12 Tf\n");
  // A size of zero, an index with an empty alias and a null map each suppress the whole operator,
  // so no Tf is written with a missing operand.
  EXPECT_TRUE(BuildFontSetting(&plain, 0, 0).IsEmpty());
  EXPECT_TRUE(BuildFontSetting(&plain, 1, 12).IsEmpty());
  EXPECT_TRUE(BuildFontSetting(nullptr, 0, 12).IsEmpty());
  // A resource name from a form's default appearance cannot close the operand and add its own
  // operators.
  AliasOnlyMap hostile("A Tf 1 0 0 rg /B");
  // Spaces become #20 and the slash #2F, so a reader takes the whole alias as one name, and the
  // only Tf operator is the one after 9.5.
  EXPECT_EQ(Text(BuildFontSetting(&hostile, 0, 9.5f)), "/A#20Tf#201#200#200#20rg#20#2FB 9.5 Tf\n");
}

TEST(AppearanceText, ShownStringsAreEscapedAndPasswordsHideEveryCharacter) {
  EXPECT_EQ(Text(BuildShowText(CQV_ByteString("a(b)\\c\n\r"))), "(a\\(b\\)\\\\c\\n\\r) Tj\n");
  EXPECT_TRUE(BuildShowText(CQV_ByteString()).IsEmpty());
  AliasOnlyMap map("Helv");
  // The substitute character is written without asking for a font, so it works although GetFont
  // gives null. One character gives one asterisk, whatever its code.
  EXPECT_EQ(Text(BuildWordCodes(&map, 0, u'\x4E2D', '*')), "*");
  EXPECT_TRUE(BuildWordCodes(&map, 0, 'A', 0).IsEmpty()) << "no font, no code";
  EXPECT_TRUE(BuildEditContent(&map, nullptr, CQV_FloatPoint(0, 0), true, 0, nullptr).IsEmpty());
}

// Names must match in full and in case: HelveticaNeue and helvetica both get the fallback.
TEST(FormFonts, StandardFontsGetTheirShortNames) {
  const struct {
    const char* base;
    const char* name;
  } cases[] = {
      {"Helvetica", "Helv"},     {"Helvetica-Oblique", "HeOb"},   {"Times-Roman", "TiRo"},
      {"ZapfDingbats", "ZaDb"},  {"ArialBlack", "Arial-Black"},   {"HelveticaNeue", "fallback"},
      {"helvetica", "fallback"}, {"Courier-BoldOblique", "CoBO"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Text(StandardFontShortName(CQV_ByteString(c.base), CQV_ByteString("fallback"))), c.name)
        << c.base;
}

// The results are Windows charset numbers. The two kinds of miss differ: a known block without a
// code page gives 255, a character beyond the last block gives 0.
TEST(FormFonts, CharactersChooseTheCharsetOfTheirBlock) {
  EXPECT_EQ(CharsetOfUnicode('A'), 0);
  EXPECT_EQ(CharsetOfUnicode(0x4E2D), 134);
  EXPECT_EQ(CharsetOfUnicode(0x3042), 128);
  EXPECT_EQ(CharsetOfUnicode(0xAC00), 129);
  EXPECT_EQ(CharsetOfUnicode(0x0416), 204);
  EXPECT_EQ(CharsetOfUnicode(0x2000), 255) << "a block without code-page bits";
  EXPECT_EQ(CharsetOfUnicode(0xFFF5), 0) << "past every block";
  // Encoding kinds without a code page give null, so a caller has to test the result before using
  // it.
  EXPECT_EQ(CodePageOfEncodingKind(2), nullptr);
  EXPECT_EQ(CodePageOfEncodingKind(7), nullptr);
}
