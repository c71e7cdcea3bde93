// Indexed and Pattern spaces and the colour value: palette lookups by PDF version, short
// lookups that must never be read past, Pattern bases, and the cache references a colour holds.
#include "core/pdf/colour/indexed_pattern_spaces.h"

#include <gtest/gtest.h>

#include "core/pdf/colour/color_value.h"
#include "core/pdf/colour/pattern.h"
#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_array.h"
#include "tests/core/pdf/colour/colour_test_support.h"

namespace {

// Builds small PDFs in memory, loads colour spaces from their objects and checks both the colours
// that come out and the reference counts left in the page caches. Spaces from a direct Load are
// handed back with ReleaseColorSpace, while those acquired from the caches pass to a
// RIRE_ColorValue, which gives them back itself. The counts include one reference held by the
// cache, so an entry that nobody else uses stands at 1.
class IndexedPatternTest : public ColourEngineTest {};

TEST_F(IndexedPatternTest, IndexedLookupsFollowTheDocumentVersion) {
  const std::map<int, std::string> objects = {{10, "[/Indexed /DeviceRGB 1 <FF000000FF00>]"}};
  TestPdf old(objects, "%PDF-1.7\n");
  TestPdf current(objects, "%PDF-2.0\n");
  // Both documents hold the same objects, so the version read from the header is the one thing
  // that can make the two spaces differ.
  ASSERT_EQ(current.Document()->GetFileVersion(), 20u);
  RIRE_ColorSpace* space17 = RIRE_ColorSpace::Load(old.Document(), old.Object(10));
  RIRE_ColorSpace* space20 = RIRE_ColorSpace::Load(current.Document(), current.Object(10));
  ASSERT_NE(space17, nullptr);
  ASSERT_NE(space20, nullptr);
  enum Expect { kRed, kGreen, kNone };
  struct Case {
    float index;
    Expect pdf17, pdf20;
  };
  const Case cases[] = {{0, kRed, kRed},     {1, kGreen, kGreen}, {1.7f, kGreen, kGreen},
                        {-0.5f, kRed, kRed}, {-1, kNone, kRed},   {2, kNone, kGreen}};
  for (const Case& c : cases) {
    for (auto [space, expect] : {std::pair{space17, c.pdf17}, std::pair{space20, c.pdf20}}) {
      SCOPED_TRACE(testing::Message() << "index " << c.index << (space == space17 ? " in 1.7" : " in 2.0"));
      // No palette component is 0.5, so a value still at 0.5 after the call was not written.
      float r = 0.5f, g = 0.5f, b = 0.5f;
      const bool ok = space->GetRGB(&c.index, r, g, b);
      EXPECT_EQ(ok, expect != kNone);
      if (expect == kNone) {
        EXPECT_EQ(r, 0.5f) << "no colour leaves the values untouched";
        continue;
      }
      EXPECT_EQ(r, expect == kRed ? 1.0f : 0.0f);
      EXPECT_EQ(g, expect == kGreen ? 1.0f : 0.0f);
      EXPECT_EQ(b, 0.0f);
    }
  }
  uint8_t entry[3];
  ASSERT_TRUE(space17->GetPaletteEntry(1, entry));
  EXPECT_EQ(std::vector<uint8_t>(entry, entry + 3), (std::vector<uint8_t>{0, 255, 0}));
  EXPECT_FALSE(space17->GetPaletteEntry(2, entry));
  EXPECT_FALSE(space17->GetPaletteEntry(-1, entry));
  // Rows take each byte as the index; one beyond the palette comes out black.
  const uint8_t indexes[3] = {1, 0, 9};
  uint8_t row[9];
  space17->ConvertRow(row, indexes, 3, 3, 1, false);
  // Index 0 is red and comes out as 0, 0, 255, so a row is written blue first. Green reads the
  // same in either order and would not show this.
  EXPECT_EQ(std::vector<uint8_t>(row, row + 9), (std::vector<uint8_t>{0, 255, 0, 0, 0, 255, 0, 0, 0}));
  ReleaseColorSpace(space17);
  ReleaseColorSpace(space20);
}

TEST_F(IndexedPatternTest, ShortLookupsAreNeverReadPast) {
  TestPdf pdf({{10, "[/Indexed /DeviceRGB 3 <FF00000000>]"},  // 5 bytes: index 1 needs 6
               {11, "[/Indexed /DeviceGray 255]"},
               {12, "[/Indexed /DeviceRGB 2 13 0 R]"},
               {13, StreamText("", {0, 0, 255, 9})},
               {14, "[/Indexed /DeviceRGB 2147483647 <FFFFFF>]"},
               {15, "[/Indexed /DeviceRGB 1 42]"},
               {16, "[/Indexed /Pattern 1 <00>]"},
               {17, "[/Indexed 17 0 R 1 <00>]"}});
  RIRE_Document* document = pdf.Document();
  RIRE_ColorSpace* shortLookup = RIRE_ColorSpace::Load(document, pdf.Object(10));
  ASSERT_NE(shortLookup, nullptr) << "loading does not compare the palette with the lookup";
  float r = 0.5f, g = 0.5f, b = 0.5f;
  // 2147483647 has no exact float and rounds to 2147483648, one more than an int32_t can hold, so
  // turning the index into an integer is already an edge case.
  const float one = 1, zero = 0, big = 2147483647.0f;
  // Index 1 is within the declared maximum of 3 but needs bytes 3 to 5, and the lookup ends at
  // byte 4. Unlike an index outside the palette in 1.7, this failure does write the outputs: they
  // go from 0.5 to black.
  EXPECT_FALSE(shortLookup->GetRGB(&one, r, g, b));
  EXPECT_EQ(r + g + b, 0.0f) << "black";
  EXPECT_TRUE(shortLookup->GetRGB(&zero, r, g, b));
  uint8_t entry[3];
  EXPECT_FALSE(shortLookup->GetPaletteEntry(1, entry));
  ReleaseColorSpace(shortLookup);

  EXPECT_EQ(RIRE_ColorSpace::Load(document, pdf.Object(11)), nullptr) << "four elements are needed";

  RIRE_ColorSpace* streamLookup = RIRE_ColorSpace::Load(document, pdf.Object(12));
  ASSERT_NE(streamLookup, nullptr);
  EXPECT_TRUE(streamLookup->GetRGB(&zero, r, g, b));
  EXPECT_EQ(b, 1.0f) << "the stream's decoded bytes are the lookup";
  // Entry 0 takes bytes 0 to 2, which are blue. Entry 1 would start at the byte 9 and run two
  // bytes past the end.
  EXPECT_FALSE(streamLookup->GetRGB(&one, r, g, b)) << "4 bytes hold one entry and a part";
  ReleaseColorSpace(streamLookup);

  RIRE_ColorSpace* huge = RIRE_ColorSpace::Load(document, pdf.Object(14));
  ASSERT_NE(huge, nullptr);
  EXPECT_FALSE(huge->GetRGB(&big, r, g, b)) << "the index overflow is caught before the lookup";
  ReleaseColorSpace(huge);

  RIRE_ColorSpace* noLookup = RIRE_ColorSpace::Load(document, pdf.Object(15));
  // Loading succeeds although the number 42 is neither a string nor a stream. The failure comes at
  // the first colour, since even index 0 needs three bytes.
  ASSERT_NE(noLookup, nullptr) << "a lookup of another kind leaves it empty";
  EXPECT_FALSE(noLookup->GetRGB(&zero, r, g, b));
  ReleaseColorSpace(noLookup);

  EXPECT_EQ(RIRE_ColorSpace::Load(document, pdf.Object(16)), nullptr)
      << "a Pattern base has nothing to index";
  EXPECT_EQ(RIRE_ColorSpace::Load(document, pdf.Object(17)), nullptr) << "a base that is the array itself";
}

TEST_F(IndexedPatternTest, PatternSpacesTakeABaseForUncolouredPatterns) {
  TestPdf pdf({{10, "[/Pattern /DeviceRGB]"},
               {11, "[/Pattern /Pattern]"},
               {12, "[/Pattern 12 0 R]"},
               {13, "[/Pattern [/Indexed /DeviceGray 0 <80>]]"},
               {14, "[/Pattern /NoSuchSpace]"}});
  RIRE_Document* document = pdf.Document();
  RIRE_ColorSpace* rgbBase = RIRE_ColorSpace::Load(document, pdf.Object(10));
  ASSERT_NE(rgbBase, nullptr);
  // Three components of the base and one for the pattern itself. Without a base, as in object 14,
  // only that one is left.
  EXPECT_EQ(rgbBase->CountComponents(), 4);
  // A Pattern colour is a RIRE_PatternValue, not one float per component. A buffer sized from the
  // four components would have 16 bytes, far fewer than the 88 asked for here.
  EXPECT_EQ(rgbBase->GetValueBufferSize(), 88u);
  RIRE_PatternValue value = {};
  value.m_nComps = 3;
  value.m_Comps[0] = 0.25f;
  value.m_Comps[1] = 0.5f;
  value.m_Comps[2] = 1.0f;
  float r, g, b;
  // GetRGB takes a float pointer for every kind of space, but a Pattern space reads a
  // RIRE_PatternValue behind it, hence the cast. Its m_Comps go through the DeviceRGB base and
  // come out unchanged.
  ASSERT_TRUE(rgbBase->GetRGB(reinterpret_cast<const float*>(&value), r, g, b));
  EXPECT_EQ(r, 0.25f);
  EXPECT_EQ(b, 1.0f);
  ReleaseColorSpace(rgbBase);

  EXPECT_EQ(RIRE_ColorSpace::Load(document, pdf.Object(11)), nullptr);
  EXPECT_EQ(RIRE_ColorSpace::Load(document, pdf.Object(12)), nullptr);

  // The base of a Pattern space comes from the page caches and goes back with the space.
  RIRE_PageCaches* caches = document->GetPageCaches();
  RIRE_ColorSpace* indexedBase = RIRE_ColorSpace::Load(document, pdf.Object(13));
  ASSERT_NE(indexedBase, nullptr);
  // The cache entry is keyed by the inner array object, so the test fetches that same object as
  // its key.
  RIRE_Object* baseArray = pdf.Object(13)->AsArray()->GetItem(1);
  ASSERT_NE(caches->LookupColorSpaceEntry(baseArray), nullptr);
  // One reference is the cache's own and one belongs to the Pattern space. After the release the
  // entry stays, with the cache's reference alone.
  EXPECT_EQ(caches->LookupColorSpaceEntry(baseArray)->m_Count, 2u);
  ReleaseColorSpace(indexedBase);
  EXPECT_EQ(caches->LookupColorSpaceEntry(baseArray)->m_Count, 1u);

  RIRE_ColorSpace* noBase = RIRE_ColorSpace::Load(document, pdf.Object(14));
  // An unknown base name does not stop the load; the space simply has no base to turn components
  // into a colour.
  ASSERT_NE(noBase, nullptr);
  EXPECT_EQ(noBase->CountComponents(), 1);
  EXPECT_FALSE(noBase->GetRGB(reinterpret_cast<const float*>(&value), r, g, b));
  // r was 0.25 from the earlier call, so the failing call itself wrote 0.75. Callers must go by
  // the return value and not by whether the outputs changed.
  EXPECT_EQ(r, 0.75f);
  ReleaseColorSpace(noBase);
}

TEST_F(IndexedPatternTest, ColourValuesHoldOneReferenceEach) {
  TestPdf pdf({{10, "[/CalRGB << >>]"},
               {11, "<< /PatternType 1 /PaintType 2 /Matrix [1 0 0 1 10 0] >>"},
               {12, "[/Pattern /DeviceGray]"}});
  RIRE_PageCaches* caches = pdf.Document()->GetPageCaches();
  RIRE_Object* calRgb = pdf.Object(10);
  RIRE_Object* patternObject = pdf.Object(11);
  {
    RIRE_ColorValue colour;
    // SetColorSpace takes over the reference that AcquireColorSpace returned, so the test does not
    // release it.
    colour.SetColorSpace(caches->AcquireColorSpace(calRgb, nullptr));
    EXPECT_EQ(caches->LookupColorSpaceEntry(calRgb)->m_Count, 2u);
    // The second acquire raises the count to 3, and setting a space the colour already has gives
    // the extra reference back.
    colour.SetColorSpace(caches->AcquireColorSpace(calRgb, nullptr));
    EXPECT_EQ(caches->LookupColorSpaceEntry(calRgb)->m_Count, 2u) << "the same space twice is one reference";
    const float values[3] = {0.1f, 0.2f, 0.3f};
    colour.SetValue(values);

    RIRE_ColorValue copy;
    copy.Copy(colour);
    EXPECT_EQ(caches->LookupColorSpaceEntry(calRgb)->m_Count, 3u);
    EXPECT_TRUE(copy.IsEqual(colour));
    const float other[3] = {0.1f, 0.2f, 0.4f};
    copy.SetValue(other);
    EXPECT_FALSE(copy.IsEqual(colour));

    RIRE_ColorValue patterned;
    patterned.SetColorSpace(caches->AcquireColorSpace(pdf.Object(12), nullptr));
    RIRE_Pattern* pattern = caches->AcquirePattern(patternObject, 0, CQV_Matrix());
    ASSERT_NE(pattern, nullptr);
    const float gray = 0.5f;
    patterned.SetPatternValue(pattern, &gray, 1);
    EXPECT_EQ(patterned.GetPattern(), pattern);
    ASSERT_NE(patterned.GetPatternColor(), nullptr);
    EXPECT_EQ(patterned.GetPatternColor()[0], 0.5f);
    EXPECT_EQ(caches->LookupPatternEntry(patternObject)->m_Count, 2u);
    // One value too many for a pattern colour: the call is refused before it takes the pattern
    // over, so the reference just acquired must be released by hand.
    const float many[17] = {};
    patterned.SetPatternValue(caches->AcquirePattern(patternObject, 0, CQV_Matrix()), many, 17);
    caches->ReleasePattern(patternObject);  // the refused call left the reference with the caller
    EXPECT_EQ(patterned.GetPatternColor()[0], 0.5f) << "17 values leave the colour unchanged";

    RIRE_ColorValue patternCopy;
    patternCopy.Copy(patterned);
    EXPECT_EQ(patternCopy.GetPattern(), pattern);
    // The cache, the original and the copy. This also shows that the refused call and the release
    // after it balanced out.
    EXPECT_EQ(caches->LookupPatternEntry(patternObject)->m_Count, 3u);
    EXPECT_TRUE(patternCopy.IsEqual(patterned));

    int32_t ir, ig, ib;
    ASSERT_TRUE(patterned.GetRGB(ir, ig, ib));
    // The gray 0.5 goes through the DeviceGray base, and 0.5 * 255 = 127.5 is rounded up.
    EXPECT_EQ(ir, 128);

    // Moving the first colour to a pattern gives its space back.
    colour.SetPatternValue(caches->AcquirePattern(patternObject, 0, CQV_Matrix()), nullptr, 0);
    // The references left are those of the cache and of copy, which still uses the CalRGB space.
    EXPECT_EQ(caches->LookupColorSpaceEntry(calRgb)->m_Count, 2u);
    EXPECT_EQ(colour.GetColorSpace(), GetStockColorSpace(kColorSpacePattern));
    EXPECT_EQ(colour.GetPatternColor(), nullptr);
  }
  EXPECT_EQ(caches->LookupColorSpaceEntry(calRgb)->m_Count, 1u) << "every colour gave its reference back";
  EXPECT_EQ(caches->LookupPatternEntry(patternObject)->m_Count, 1u);
}

}  // namespace
