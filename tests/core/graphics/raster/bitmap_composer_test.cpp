// The bitmap composer: which vector context each composition gets, the quarter-turn mode with
// its flips, the bitmap alpha, and whole compositions against the scalar path.
#include "core/graphics/raster/bitmap_composer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/codec/codec_module_set.h"
#include "core/codec/icc_module.h"
#include "core/graphics/blend.h"
#include "core/graphics/clip_region.h"
#include "core/graphics/dib.h"
#include "core/graphics/graphics_root.h"

namespace {

// One row is a query plus the answer expected for it. Rows are filled by position, so a new field
// has to go at the same place in the struct, in kChoices and, if it belongs to the query, in
// QueryOf.
struct ChoiceCase {
  const char* name;
  uint32_t src, dest;
  // The code is written out in each row rather than worked out from the formats, so the row must
  // keep the two in step by hand. Code 13, for example, is 8 + 4 + 1: clip, Normal, source without
  // alpha, which is why that row has kDibRgb onto kDibRgba with blend 0 and clipBuffer true.
  int32_t code, blend;
  bool byteOrder, clipBuffer, rect;
  // An id of 0 means that no vector context is chosen and the scalar rows do the work. The
  // components value of such a row is not compared, so it proves nothing about the chooser.
  int32_t id, components;
};

// Alpha of a query: the formats' flags for the composer, the alpha planes for the rectangle.
CQV_ContextQuery QueryOf(const ChoiceCase& c) {
  auto alpha = [&](uint32_t format) {
    const bool flag = (format >> 8) & kDibFlagAlpha;
    // A rectangle query counts alpha held in a separate plane, so ARGB, whose alpha sits in the
    // pixel, must report false there. The row "rectangle: transform with the alpha in the pixel"
    // therefore asks with false for its ARGB source and true for its kDibRgba destination, while a
    // composer query would give true for both.
    return c.rect ? flag && format != kDibArgb : flag;
  };
  // The order here is that of CQV_ContextQuery's fields. Several neighbours are plain bools, so a
  // swap would still compile and quietly ask a different question.
  return CQV_ContextQuery{c.src,        c.dest,       c.code,        c.blend, c.byteOrder,
                          c.clipBuffer, alpha(c.src), alpha(c.dest), c.rect};
}

// One case per row of the choice: the RGB table (codes 0-15: bit 1 source without alpha, 2
// destination without alpha, 4 Normal, 8 clip), its transform half (64-79), the byte-order,
// CMYK and palette tables and the rules for mask sources and grey and mask destinations.
const ChoiceCase kChoices[] = {
    {"rgb 0", kDibRgba, kDibArgb, 0, 1, false, false, false, 1, 3},
    {"rgb 1", kDibRgb, kDibArgb, 1, 1, false, false, false, 6, 3},
    {"rgb 2", kDibArgb, kDibRgb, 2, 1, false, false, false, 11, 4},
    {"rgb 3", kDibRgb, kDibRgb, 3, 1, false, false, false, 12, 3},
    {"rgb 4", kDibRgba, kDibArgb, 4, 0, false, false, false, 1, 3},
    {"rgb 5", kDibRgb, kDibArgb, 5, 0, false, false, false, 0, 3},
    {"rgb 6 needs a clip buffer", kDibArgb, kDibRgb, 6, 0, false, false, false, 0, 4},
    {"rgb 7", kDibRgb, kDibRgb, 7, 0, false, false, false, 0, 3},
    {"rgb 8", kDibArgb, kDibArgb, 8, 1, false, true, false, 1, 4},
    {"rgb 9", kDibRgb32, kDibArgb, 9, 1, false, true, false, 7, 4},
    {"rgb 10", kDibArgb, kDibRgb32, 10, 1, false, true, false, 11, 4},
    {"rgb 11", kDibRgb, kDibRgb, 11, 1, false, true, false, 13, 3},
    {"rgb 12", kDibArgb, kDibArgb, 12, 0, false, true, false, 1, 4},
    {"rgb 13", kDibRgb, kDibRgba, 13, 0, false, true, false, 10, 3},
    {"rgb 14", kDibArgb, kDibRgb, 14, 0, false, true, false, 9, 4},
    {"rgb 15", kDibRgb, kDibRgb, 15, 0, false, true, false, 14, 3},
    {"Normal ARGB onto ARGB without a clip stays scalar", kDibArgb, kDibArgb, 4, 0, false, false, false, 0,
     4},
    {"Darken likewise", kDibArgb, kDibArgb, 0, 4, false, false, false, 0, 4},
    {"Multiply gets the vector rows", kDibArgb, kDibArgb, 0, 1, false, false, false, 1, 4},
    {"transform 64", kDibArgb, kDibArgb, 64, 1, false, false, false, 15, 4},
    {"transform 65", kDibRgb32, kDibArgb, 65, 1, false, false, false, 6, 3},
    {"transform 66", kDibArgb, kDibRgb, 66, 1, false, false, false, 16, 4},
    {"transform 67", kDibRgb, kDibRgb, 67, 1, false, false, false, 12, 3},
    {"transform 68", kDibArgb, kDibRgba, 68, 0, false, false, false, 15, 4},
    {"transform 69", kDibRgb, kDibArgb, 69, 0, false, false, false, 0, 3},
    {"transform 70", kDibArgb, kDibRgb, 70, 0, false, false, false, 17, 4},
    {"transform 71", kDibRgb, kDibRgb, 71, 0, false, false, false, 0, 3},
    {"transform 72", kDibArgb, kDibArgb, 72, 1, false, true, false, 15, 4},
    {"transform 73", kDibRgb32, kDibArgb, 73, 1, false, true, false, 7, 3},
    {"transform 74", kDibArgb, kDibRgb, 74, 1, false, true, false, 16, 4},
    {"transform 75", kDibRgb32, kDibRgb, 75, 1, false, true, false, 13, 3},
    {"transform 76", kDibArgb, kDibArgb, 76, 0, false, true, false, 15, 4},
    {"transform 77", kDibRgb32, kDibArgb, 77, 0, false, true, false, 10, 3},
    {"transform 78", kDibArgb, kDibRgb, 78, 0, false, true, false, 17, 4},
    {"transform 79", kDibRgb32, kDibRgb32, 79, 0, false, true, false, 14, 3},
    {"transform, alpha in a plane: translated rows", kDibRgba, kDibArgb, 64, 1, false, false, false, 1, 3},
    {"transform, alpha in a plane onto RGB", kDibRgba, kDibRgb, 66, 1, false, false, false, 11, 3},
    {"transform, alpha in a plane, Normal, clip", kDibRgba, kDibRgb, 78, 0, false, true, false, 9, 3},
    {"rectangle: transform with the alpha in the pixel", kDibArgb, kDibRgba, 64, 1, false, false, true, 15,
     4},
    {"order 0", kDibArgb, kDibArgb, 0, 1, true, false, false, 18, 4},
    {"order 1", kDibRgb, kDibArgb, 1, 1, true, false, false, 19, 3},
    {"order 2", kDibArgb, kDibRgb, 2, 1, true, false, false, 20, 4},
    {"order 3", kDibRgb, kDibRgb, 3, 1, true, false, false, 21, 3},
    {"order 4", kDibArgb, kDibArgb, 4, 0, true, false, false, 18, 4},
    {"order 5", kDibRgb, kDibArgb, 5, 0, true, false, false, 0, 3},
    {"order 6", kDibArgb, kDibRgb, 6, 0, true, false, false, 22, 4},
    {"order 7", kDibRgb, kDibRgb, 7, 0, true, false, false, 0, 3},
    {"order 8", kDibArgb, kDibArgb, 8, 1, true, true, false, 18, 4},
    {"order 9", kDibRgb, kDibArgb, 9, 1, true, true, false, 23, 3},
    {"order 10", kDibArgb, kDibRgb, 10, 1, true, true, false, 20, 4},
    {"order 11", kDibRgb, kDibRgb, 11, 1, true, true, false, 24, 3},
    {"order 12", kDibArgb, kDibArgb, 12, 0, true, true, false, 18, 4},
    {"order 13", kDibRgb, kDibArgb, 13, 0, true, true, false, 25, 3},
    {"order 14", kDibArgb, kDibRgb, 14, 0, true, true, false, 22, 4},
    {"order 15", kDibRgb, kDibRgb, 15, 0, true, true, false, 26, 3},
    {"order with a transform", kDibArgb, kDibArgb, 64, 1, true, false, false, 0, 4},
    {"cmyk 16", kDibCmyka, kDibArgb, 16, 1, false, false, false, 1, 3},
    {"cmyk 17", kDibCmyk, kDibArgb, 17, 1, false, false, false, 6, 3},
    {"cmyk 18", kDibCmyka, kDibRgb, 18, 1, false, false, false, 11, 3},
    {"cmyk 19", kDibCmyk, kDibRgb, 19, 1, false, false, false, 12, 3},
    {"cmyk 20", kDibCmyka, kDibArgb, 20, 0, false, false, false, 1, 3},
    {"cmyk 21", kDibCmyk, kDibArgb, 21, 0, false, false, false, 0, 3},
    {"cmyk 22", kDibCmyka, kDibRgb, 22, 0, false, false, false, 9, 3},
    {"cmyk 23", kDibCmyk, kDibRgb, 23, 0, false, false, false, 0, 3},
    {"cmyk 24", kDibCmyka, kDibArgb, 24, 1, false, true, false, 1, 3},
    {"cmyk 25", kDibCmyk, kDibArgb, 25, 1, false, true, false, 7, 3},
    {"cmyk 26", kDibCmyka, kDibRgb, 26, 1, false, true, false, 11, 3},
    {"cmyk 27", kDibCmyk, kDibRgb, 27, 1, false, true, false, 13, 3},
    {"cmyk 28", kDibCmyka, kDibArgb, 28, 0, false, true, false, 1, 3},
    {"cmyk 29", kDibCmyk, kDibArgb, 29, 0, false, true, false, 10, 3},
    {"cmyk 30", kDibCmyka, kDibRgb, 30, 0, false, true, false, 9, 3},
    {"cmyk 31", kDibCmyk, kDibRgb, 31, 0, false, true, false, 14, 3},
    {"cmyk rows clipped by a mask alone keep the clip", kDibCmyk, kDibArgb, 25, 1, false, false, false, 7, 3},
    {"cmyk onto cmyk", kDibCmyk, kDibCmyk, 48, 1, false, true, false, 0, 4},
    {"cmyk 80", kDibCmyka, kDibArgb, 80, 1, false, true, false, 1, 3},
    {"cmyk onto grey", kDibCmyk, kDib8bppRgb, 16, 1, false, true, false, 32, 4},
    {"cmyk onto a mask", kDibCmyk, kDib8bppMask, 16, 1, false, true, false, 2, 4},
    {"palette 0", kDib8bppRgb, kDibRgb, 0, 0, false, false, false, 61, 1},
    {"palette 1", kDib8bppRgb, kDibRgb, 1, 0, false, false, false, 0, 1},
    {"palette 2", kDib8bppRgb, kDibRgba, 2, 0, false, false, false, 60, 1},
    {"palette 3", kDib8bppRgb, kDibArgb, 3, 0, false, false, false, 58, 1},
    {"palette 4", kDib8bppRgb, kDibCmyk, 4, 0, false, false, false, 0, 1},
    {"palette 8", kDib1bppRgb, kDibRgb, 8, 0, false, false, false, 54, 0},
    {"palette 10", kDib1bppRgb, kDibRgba, 10, 0, false, false, false, 53, 0},
    {"palette 11", kDib1bppRgb, kDibArgb, 11, 0, false, false, false, 51, 0},
    {"palette 12", kDib1bppRgb, kDibCmyk, 12, 0, false, false, false, 0, 0},
    {"palette in byte order onto ARGB", kDib8bppRgb, kDibArgb, 3, 0, true, false, false, 59, 1},
    {"palette in byte order onto RGB", kDib8bppRgb, kDibRgb, 0, 0, true, false, false, 62, 1},
    {"palette in byte order onto grey", kDib8bppRgb, kDib8bppRgb, 0, 0, true, false, false, 0, 1},
    {"rectangle: 1-bit palette in byte order", kDib1bppRgb, kDibArgb, 11, 0, true, false, true, 52, 0},
    {"rectangle: 1-bit palette in byte order onto RGB", kDib1bppRgb, kDibRgb, 8, 0, true, false, true, 55, 0},
    {"palette onto a mask", kDib8bppRgb, kDib8bppMask, 0, 0, false, false, false, 5, 1},
    {"1-bit palette onto grey", kDib1bppRgb, kDib8bppRgba, 10, 0, false, false, false, 49, 0},
    {"palette onto grey", kDib8bppRgb, kDib8bppRgb, 0, 0, false, false, false, 57, 1},
    {"mask onto a mask", kDib8bppMask, kDib8bppMask, 0, 0, false, false, false, 40, 1},
    {"mask onto grey with alpha", kDib8bppMask, kDib8bppRgba, 0, 0, false, false, false, 41, 1},
    {"mask onto ARGB, Normal, no clip", kDib8bppMask, kDibArgb, 0, 0, false, false, false, 0, 1},
    {"mask onto ARGB with a clip", kDib8bppMask, kDibArgb, 0, 0, false, true, false, 43, 1},
    {"mask onto RGB", kDib8bppMask, kDibRgb, 0, 0, false, false, false, 46, 1},
    {"mask onto RGB with alpha", kDib8bppMask, kDibRgba, 0, 0, false, false, false, 44, 1},
    {"mask in byte order onto ARGB", kDib8bppMask, kDibArgb, 0, 0, true, false, false, 45, 1},
    {"RGB onto a mask", kDibRgb, kDib8bppMask, 0, 0, false, false, false, 5, 3},
    {"ARGB onto a mask", kDibArgb, kDib8bppMask, 0, 0, false, false, false, 3, 4},
    {"RGB with alpha onto a mask", kDibRgba, kDib8bppMask, 0, 0, false, false, false, 4, 3},
    {"ARGB onto grey with alpha", kDibArgb, kDib8bppRgba, 0, 0, false, false, false, 27, 4},
    {"RGB onto grey", kDibRgb, kDib8bppRgb, 0, 0, false, false, false, 30, 3},
};

TEST(BitmapComposerChoice, EveryRowOfTheTablesGivesItsContext) {
  for (const ChoiceCase& c : kChoices) {
    // The start value -1 appears in no row, so a chosen context whose component count was left
    // unset fails the comparison below. It is reset for each row so that a count cannot carry over
    // from the row before.
    int32_t components = -1;
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run names every row
    // that a change to the tables has moved.
    EXPECT_EQ(ChooseComposerContext(QueryOf(c), &components), c.id) << c.name;
    if (c.id) {
      EXPECT_EQ(components, c.components) << c.name;
    }
  }
}

// Neighbouring calls differ in one argument where possible, to show what that argument decides.
// For a 1-bit mask onto kDib8bppRgb, the last argument turns 0 into 34; onto kDibRgb with the
// fourth argument true, raising the third from 0 to 1 turns 0 into 39.
TEST(BitmapComposerChoice, MaskRectanglesGetTheMaskContexts) {
  EXPECT_EQ(ChooseMaskRectContext(kDib1bppMask, kDib8bppMask, 0, false, false), 35);
  EXPECT_EQ(ChooseMaskRectContext(kDib1bppMask, kDib8bppRgb, 0, false, false), 0);
  EXPECT_EQ(ChooseMaskRectContext(kDib1bppMask, kDib8bppRgb, 0, false, true), 34);
  EXPECT_EQ(ChooseMaskRectContext(kDib1bppMask, kDib8bppRgba, 0, false, false), 33);
  EXPECT_EQ(ChooseMaskRectContext(kDib1bppMask, kDibArgb, 0, true, false), 37);
  EXPECT_EQ(ChooseMaskRectContext(kDib1bppMask, kDibRgb, 0, true, false), 0);
  EXPECT_EQ(ChooseMaskRectContext(kDib1bppMask, kDibRgb, 1, true, false), 39);
  EXPECT_EQ(ChooseMaskRectContext(kDib1bppMask, kDibArgb, 0, false, false), 36);
  EXPECT_EQ(ChooseMaskRectContext(kDib1bppMask, kDibRgb32, 0, false, false), 38);
  EXPECT_EQ(ChooseMaskRectContext(kDib1bppMask, kDibRgba, 0, false, false), 0);
  EXPECT_EQ(ChooseMaskRectContext(kDib8bppMask, kDibArgb, 0, false, true), 43);
}

// Runs body once on the vector path and once with KTW_FORCE_SCALAR=1, on equal bitmaps.
template <typename Body>
void BothWays(Body body) {
  const char* before = std::getenv("KTW_FORCE_SCALAR");
  // The value is copied because the pointer from getenv may no longer be valid once the
  // environment is changed. After that, the pointer serves as a null test and is not read through
  // again.
  const std::string saved = before ? before : "";
  ::unsetenv("KTW_FORCE_SCALAR");
  // The variable is removed first, so the vector run is a real one even when the whole test
  // program was started with scalar rows forced. Both runs share one process, so the switch has to
  // take effect each time it changes.
  body(false);
  ::setenv("KTW_FORCE_SCALAR", "1", 1);
  body(true);
  // A failed ASSERT inside body returns from the lambda alone, so control still gets here and
  // later tests see the environment they started with. Unset and set to an empty text are kept
  // apart by testing the pointer, not the saved string.
  if (before)
    ::setenv("KTW_FORCE_SCALAR", saved.c_str(), 1);
  else
    ::unsetenv("KTW_FORCE_SCALAR");
}

// The generator is seeded anew on each call, so the two runs of BothWays start from identical
// bytes without sharing a bitmap. Changing how many numbers are drawn per row changes the data of
// every test that uses it.
void Fill(CQV_DIBitmap& bitmap, uint32_t seed) {
  std::mt19937 random(seed);
  for (int32_t y = 0; y < bitmap.m_Height; ++y) {
    uint8_t* row = bitmap.GetWritableScanline(y);
    // The loop runs over the pitch, not the width, so padding bytes get known values too. Pixels
    // compares them later, and leftover memory there would make equal pictures look different.
    for (uint32_t i = 0; i < bitmap.m_Pitch; ++i) row[i] = uint8_t(random() >> 5);
  }
  // The alpha plane gets its own seed so that it does not repeat the colour bytes. In
  // ComposeBothWays the seeds 5 and 9 become 6 and 10 for the planes, which keeps all four streams
  // apart.
  if (bitmap.m_pAlphaMask) Fill(*bitmap.m_pAlphaMask, seed + 1);
}

// Returns the raw buffer, padding included, followed by the alpha plane if there is one. Comparing
// two such vectors thus also catches a row function that writes past the last pixel or changes the
// plane alone.
std::vector<uint8_t> Pixels(const CQV_DIBitmap& bitmap) {
  // The cast comes before the multiplication so that the byte count is computed in size_t and not
  // in 32 bits.
  std::vector<uint8_t> bytes(bitmap.m_pBuffer, bitmap.m_pBuffer + size_t(bitmap.m_Pitch) * bitmap.m_Height);
  if (bitmap.m_pAlphaMask) {
    const std::vector<uint8_t> alpha = Pixels(*bitmap.m_pAlphaMask);
    bytes.insert(bytes.end(), alpha.begin(), alpha.end());
  }
  return bytes;
}

// The values wrap at 256: in row 0, x = 36 gives 252 and x = 37 gives 259, stored as 3. As 7 is
// odd, any 256 neighbouring pixels of a row take every value from 0 to 255, so fully clipped,
// partly clipped and open pixels all occur in the wide rows.
CQV_CountRef<CQV_DIBitmap> RampMask(int32_t width, int32_t height) {
  CQV_CountRef<CQV_DIBitmap> mask;
  mask.New()->Create(width, height, kDib8bppMask);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) mask->GetWritableScanline(y)[x] = uint8_t(x * 7 + y * 13);
  return mask;
}

struct Composition {
  uint32_t src, dest;
  // The width is that of the destination rectangle. In vertical mode it is therefore the number of
  // source lines, not their length.
  int32_t blend, width, bitmapAlpha;
  bool clipMask, vertical;
  bool transform;
};

// Rows composed through the composer, the second time with the vector path switched off.
void ComposeBothWays(const Composition& c, CCodec_IccTransform* transform) {
  const int32_t height = 5;
  // In vertical mode a source row runs down the rectangle, so it holds height pixels and there are
  // width rows. The vertical case of width 640 hands over 640 rows of 5 pixels each, and the
  // source bitmap below is created with its sides swapped to match.
  const int32_t rowLength = c.vertical ? height : c.width;
  // The bitmap is larger than the rectangle, which leaves a margin on every side: columns 0 and
  // width + 1 onwards for the upright case. A write into the margin by one path shows up in the
  // comparison.
  const int32_t destWidth = c.width + 3, destHeight = height + 2;
  std::vector<uint8_t> results[2];
  bool usedContext[2] = {false, false};
  bool vectorOn = false;
  BothWays([&](bool scalar) {
    // This is asked during the vector run because the other run has the vector path switched off.
    // The answer lets the expectation below hold on machines without that SIMD level too.
    if (!scalar) vectorOn = IsSimdLevelAtLeast(64) == 1;
    CQV_DIBitmap dest;
    ASSERT_TRUE(dest.Create(destWidth, destHeight, c.dest));
    Fill(dest, 5);
    CQV_DIBitmap src;
    ASSERT_TRUE(src.Create(c.vertical ? height : c.width, c.vertical ? c.width : height, c.src));
    Fill(src, 9);
    CQV_ClipRegion clip(destWidth, destHeight);
    if (c.clipMask) {
      CQV_CountRef<CQV_DIBitmap> mask = RampMask(destWidth, destHeight);
      clip.IntersectMask(0, 0, mask);
    }
    const CQV_Rect rect =
        c.vertical ? CQV_Rect(2, 1, 2 + c.width, 1 + height) : CQV_Rect(1, 1, 1 + c.width, 1 + height);
    CQV_BitmapComposer composer;
    composer.Setup(&dest, c.clipMask ? &clip : nullptr, c.bitmapAlpha, 0, rect, c.vertical, false, false,
                   false, 0, c.transform ? transform : nullptr, c.blend, 0);
    // SetInfo comes after Setup, which supplies the target, rectangle, clip and blend, and before
    // the first scanline. The context is read right after it, when the choice for this composition
    // has been made.
    ASSERT_TRUE(composer.SetInfo(rowLength, c.vertical ? c.width : height, c.src, nullptr));
    usedContext[scalar] = composer.m_pSIMDContext != nullptr;
    const int32_t lines = c.vertical ? c.width : height;
    for (int32_t line = 0; line < lines; ++line) {
      // Formats with an alpha plane hand over its matching line; for the others, ARGB among them,
      // the composer gets a null alpha row.
      const uint8_t* alpha = src.m_pAlphaMask ? src.m_pAlphaMask->GetScanline(line) : nullptr;
      composer.ComposeScanline(line, src.GetScanline(line), alpha);
    }
    results[scalar] = Pixels(dest);
  });
  // Without this check the final comparison could pass by comparing the vector path with itself.
  EXPECT_FALSE(usedContext[1]);
  // The vector path starts at rows of 640 pixels. The 639 case pins the lower side of that limit,
  // and the vertical case must stay scalar as well, since its rows are 5 pixels long although its
  // rectangle is 640 wide.
  EXPECT_EQ(usedContext[0], vectorOn && rowLength >= 640);
  // The paths must agree to the last bit, with no tolerance, so a change in rounding has to be
  // made in the scalar and the vector rows together.
  EXPECT_EQ(results[0], results[1]);
}

TEST(BitmapComposer, CompositionsEqualTheScalarPath) {
  // A bitmap alpha below 255 has to count as a clip here. Normal ARGB onto ARGB without a clip has
  // id 0 in kChoices, yet the 700 wide case with alpha 200 and no mask is expected to get a
  // context.
  const Composition kCompositions[] = {
      {kDibArgb, kDibArgb, kBlendMultiply, 640, 255, false, false, false},
      {kDibArgb, kDibArgb, kBlendNormal, 700, 200, false, false, false},
      {kDibArgb, kDibArgb, kBlendHue, 641, 255, true, false, false},
      {kDibRgb, kDibRgba, kBlendScreen, 643, 255, true, false, false},
      {kDibRgb, kDibArgb, kBlendNormal, 640, 128, false, false, false},
      {kDibRgba, kDibRgb, kBlendOverlay, 655, 255, true, false, false},
      {kDibRgb32, kDibRgb, kBlendSoftLight, 640, 255, false, false, false},
      {kDibRgb, kDibRgb, kBlendNormal, 639, 90, true, false, false},
      {kDibArgb, kDibArgb, kBlendColorBurn, 640, 255, true, true, false},
      // Clipped by the mask alone: the context must be one that takes the clip.
      {kDibCmyk, kDibArgb, kBlendMultiply, 640, 255, true, false, false},
      {kDibCmyka, kDibRgb, kBlendNormal, 641, 100, false, false, false},
  };
  for (const Composition& c : kCompositions) {
    SCOPED_TRACE("src " + std::to_string(c.src) + " dest " + std::to_string(c.dest) + " blend " +
                 std::to_string(c.blend) + " width " + std::to_string(c.width));
    ComposeBothWays(c, nullptr);
  }
}

TEST(BitmapComposer, ColourManagedRowsReachTheConvertingContexts) {
  const char kProfile[] = "/usr/share/color/icc/ghostscript/a98.icc";
  // A missing profile fails the test instead of skipping it, so a machine without the package
  // cannot report these conversions as covered.
  ASSERT_TRUE(std::filesystem::exists(kProfile)) << "install libgs10-common";
  std::ifstream in(kProfile, std::ios::binary);
  // The extra parentheses around the first argument keep the line from being parsed as a function
  // declaration.
  const std::vector<uint8_t> profile((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  CreateGraphicsRoot();
  CCodec_ModuleSet* modules = CreateCodecModuleSet();
  // The codec modules are attached to the graphics root before the compositions run. The test
  // still owns the set and has to detach and destroy it itself.
  GetGraphicsRoot()->m_pCodecModules = modules;
  CCodec_IccTransform* transform =
      modules->m_pIccModule->CreateTransformToSrgb(profile.data(), uint32_t(profile.size()), 3, 1, 0, 0);
  ASSERT_NE(transform, nullptr);
  // The last field must be true in these cases, as ComposeBothWays otherwise passes a null
  // transform. The widths of 640 and 641 reach the vector limit; that a context is used is
  // checked, while its id is left to the choice table.
  for (const Composition& c : {Composition{kDibArgb, kDibArgb, kBlendMultiply, 640, 255, false, false, true},
                               Composition{kDibArgb, kDibRgb, kBlendNormal, 641, 200, false, false, true},
                               Composition{kDibRgb, kDibArgb, kBlendDarken, 640, 255, true, false, true}}) {
    SCOPED_TRACE("src " + std::to_string(c.src) + " dest " + std::to_string(c.dest));
    ComposeBothWays(c, transform);
  }
  // The teardown order matters: the transform goes back to the module that made it while that
  // module still exists, then the root lets go of the set before the set is destroyed, and the
  // root goes last.
  modules->m_pIccModule->DestroyTransform(transform);
  GetGraphicsRoot()->m_pCodecModules = nullptr;
  DestroyCodecModuleSet(modules);
  DestroyGraphicsRoot();
}

// Rows longer than the rectangle: only the rectangle's pixels change, on either path.
TEST(BitmapComposer, RowsLongerThanTheRectangleStayInside) {
  std::vector<uint8_t> results[2];
  BothWays([&](bool scalar) {
    CQV_DIBitmap dest, src;
    ASSERT_TRUE(dest.Create(800, 2, kDibArgb));
    ASSERT_TRUE(src.Create(700, 2, kDibArgb));
    Fill(dest, 1);
    Fill(src, 2);
    // The copy is taken after Fill and before the first scanline, so it holds exactly the bytes
    // that must survive to the right of the rectangle.
    const std::vector<uint8_t> before = Pixels(dest);
    CQV_BitmapComposer composer;
    composer.Setup(&dest, nullptr, 200, 0, CQV_Rect(0, 0, 640, 2), false, false, false, false, 0, nullptr,
                   kBlendMultiply, 0);
    // The source row is announced as 700 pixels while the rectangle takes 640. The composer has to
    // cut the surplus 60 itself, and the 160 spare destination pixels give an overrun room to
    // show.
    ASSERT_TRUE(composer.SetInfo(700, 2, kDibArgb, nullptr));
    for (int32_t line = 0; line < 2; ++line) composer.ComposeScanline(line, src.GetScanline(line), nullptr);
    results[scalar] = Pixels(dest);
    // At four bytes a pixel, columns 640 to 799 are bytes 2560 to 3199 of each row. Equal results
    // alone would not be enough, since both paths could overrun in the same way.
    for (int32_t y = 0; y < 2; ++y)
      for (size_t i = 640 * 4; i < 800 * 4; ++i)
        ASSERT_EQ(results[scalar][y * dest.m_Pitch + i], before[y * dest.m_Pitch + i]);
  });
  EXPECT_EQ(results[0], results[1]);
}

// Line 0 of a quarter-turn composition: which column it lands in and from which end it starts.
TEST(BitmapComposer, VerticalModeWalksTheColumnTheFlipsSay) {
  struct Case {
    bool flipX, flipY;
    int32_t column;
    bool upwards;
  };
  for (const Case& c : {Case{false, false, 0, false}, Case{true, false, 3, false}, Case{false, true, 0, true},
                        Case{true, true, 3, true}}) {
    CQV_DIBitmap dest;
    ASSERT_TRUE(dest.Create(4, 3, kDibRgb));
    CQV_BitmapComposer composer;
    composer.Setup(&dest, nullptr, 255, 0, CQV_Rect(0, 0, 4, 3), true, c.flipX, c.flipY, false, 0, nullptr,
                   kBlendNormal, 0);
    // The source is announced as 3 wide and 4 high for a rectangle 4 wide and 3 high, because each
    // source row fills one column.
    ASSERT_TRUE(composer.SetInfo(3, 4, kDibRgb, nullptr));
    // No byte is zero and no two are equal, so a swapped pixel or channel is seen and the count of
    // non-zero bytes below works.
    const uint8_t row[9] = {10, 11, 12, 20, 21, 22, 30, 31, 32};
    composer.ComposeScanline(0, row, nullptr);
    for (int32_t i = 0; i < 3; ++i) {
      // When walking upwards, source pixel 0 lands in row 2, pixel 1 in row 1 and pixel 2 in row
      // 0.
      const int32_t y = c.upwards ? 2 - i : i;
      const uint8_t* pixel = dest.GetScanline(y) + 3 * c.column;
      EXPECT_EQ(pixel[0], row[3 * i]) << "flips " << c.flipX << c.flipY << " pixel " << i;
      EXPECT_EQ(pixel[2], row[3 * i + 2]);
    }
    // Nothing else was written.
    int32_t written = 0;
    // The count relies on a new bitmap starting as zeros. Twelve bytes are the four pixels of a
    // row, and one column of three pixels of three bytes gives the 9 expected.
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t b = 0; b < 12; ++b) written += dest.GetScanline(y)[b] != 0;
    EXPECT_EQ(written, 9);
  }
}

// The bitmap alpha scales the clip with truncation; alpha 0 without a clip draws nothing.
TEST(BitmapComposer, BitmapAlphaScalesTheClip) {
  struct Case {
    int32_t alpha;
    uint8_t clip;
    bool clipped;
    uint8_t expected;
  };
  // Alpha 128 with clip 255 gives 128 * 255 / 255 = 128, but with clip 1 it gives 128 / 255, which
  // truncates to 0 where rounding would give 1. In the two unclipped cases the clip value is not
  // used, and the bitmap alpha alone is the result: 0 and 90.
  for (const Case& c : {Case{128, 255, true, 128}, Case{128, 1, true, 0}, Case{255, 77, true, 77},
                        Case{0, 0, false, 0}, Case{90, 0, false, 90}}) {
    CQV_DIBitmap dest;
    // A mask target that starts at zero ends up holding the effective clip itself when an opaque
    // source is drawn on it, so the scaled value can be read straight from the pixel.
    ASSERT_TRUE(dest.Create(2, 1, kDib8bppMask));
    CQV_ClipRegion region(2, 1);
    CQV_CountRef<CQV_DIBitmap> mask;
    mask.New()->Create(2, 1, kDib8bppMask);
    mask->GetWritableScanline(0)[0] = mask->GetWritableScanline(0)[1] = c.clip;
    region.IntersectMask(0, 0, mask);
    CQV_BitmapComposer composer;
    composer.Setup(&dest, c.clipped ? &region : nullptr, c.alpha, 0, CQV_Rect(0, 0, 2, 1), false, false,
                   false, false, 0, nullptr, kBlendNormal, 0);
    ASSERT_TRUE(composer.SetInfo(2, 1, kDibRgb, nullptr));
    const uint8_t row[6] = {1, 2, 3, 4, 5, 6};
    composer.ComposeScanline(0, row, nullptr);
    EXPECT_EQ(dest.GetScanline(0)[0], c.expected) << "alpha " << c.alpha << " clip " << int(c.clip);
  }
}

TEST(BitmapComposer, ARectangleOutsideTheBitmapIsRefused) {
  CQV_DIBitmap dest;
  ASSERT_TRUE(dest.Create(8, 8, kDibArgb));
  // Right and bottom are exclusive, so 8 would still fit in this 8 by 8 bitmap. The three
  // rectangles leave it by one pixel each, at the left, the right and the bottom. The refusal is
  // reported by SetInfo, so its result must be checked before any scanline is composed.
  for (const CQV_Rect& rect : {CQV_Rect(-1, 0, 4, 4), CQV_Rect(4, 4, 9, 8), CQV_Rect(0, 0, 8, 9)}) {
    CQV_BitmapComposer composer;
    composer.Setup(&dest, nullptr, 255, 0, rect, false, false, false, false, 0, nullptr, kBlendNormal, 0);
    EXPECT_FALSE(composer.SetInfo(8, 8, kDibArgb, nullptr));
  }
}

TEST(CompositeBitmapRect, WideRectanglesEqualTheScalarPath) {
  for (uint32_t srcFormat : {uint32_t(kDibArgb), uint32_t(kDibRgb), uint32_t(kDibRgba)}) {
    std::vector<uint8_t> results[2];
    BothWays([&](bool scalar) {
      CQV_DIBitmap dest, src;
      ASSERT_TRUE(dest.Create(700, 4, kDibArgb));
      ASSERT_TRUE(src.Create(690, 6, srcFormat));
      Fill(dest, 3);
      Fill(src, 4);
      CQV_ClipRegion clip(700, 4);
      CQV_CountRef<CQV_DIBitmap> mask = RampMask(700, 4);
      clip.IntersectMask(0, 0, mask);
      // The source is read from its row 1 on, so rows 1 to 4 of 6 land in columns 5 to 694 of the
      // destination. The offsets make an error in the start pointers visible, and 690 pixels are
      // enough for the vector rows.
      ASSERT_TRUE(
          CompositeBitmapRect(&dest, 5, 0, 690, 4, &src, 0, 1, kBlendLuminosity, &clip, false, nullptr));
      results[scalar] = Pixels(dest);
    });
    EXPECT_EQ(results[0], results[1]) << srcFormat;
  }
}

TEST(CompositeBitmapRect, RefusesWhatItCannotDraw) {
  CQV_DIBitmap dest, mask, src, bits;
  ASSERT_TRUE(dest.Create(4, 4, kDibArgb));
  ASSERT_TRUE(mask.Create(4, 4, kDib8bppMask));
  ASSERT_TRUE(src.Create(4, 4, kDibArgb));
  ASSERT_TRUE(bits.Create(4, 4, kDib1bppRgb));
  // This bitmap has had no Create call, so it stands for a target without pixels.
  CQV_DIBitmap empty;
  EXPECT_FALSE(CompositeBitmapRect(&empty, 0, 0, 4, 4, &src, 0, 0, 0, nullptr, false, nullptr));
  EXPECT_FALSE(CompositeBitmapRect(&dest, 0, 0, 4, 4, &mask, 0, 0, 0, nullptr, false, nullptr));
  EXPECT_FALSE(CompositeBitmapRect(&bits, 0, 0, 4, 4, &src, 0, 0, 0, nullptr, false, nullptr));
  // A rectangle wholly outside the target is a success with nothing to draw, unlike the unusable
  // formats around it. Callers can thus tell an empty intersection from a refusal.
  EXPECT_TRUE(CompositeBitmapRect(&dest, 10, 10, 4, 4, &src, 0, 0, 0, nullptr, false, nullptr));
  // The refusal also works the other way round: the mask function does not accept an ARGB bitmap
  // as its mask, just as the bitmap function above does not accept a mask as its source.
  EXPECT_FALSE(CompositeMaskRect(&dest, 0, 0, 4, 4, &src, 0xFF0000FF, 0, 0, 0, nullptr, false, 0, nullptr));
}

TEST(CompositeMaskRect, AColourWithoutAlphaDrawsNothing) {
  CQV_DIBitmap dest, mask;
  ASSERT_TRUE(dest.Create(4, 1, kDibArgb));
  ASSERT_TRUE(mask.Create(4, 1, kDib8bppMask));
  mask.GetWritableScanline(0)[1] = 255;
  // The top byte of 0x00FF0000 is the alpha, here 0, so even the fully covered pixel 1 stays
  // untouched. The call still returns true, because drawing nothing is not an error.
  EXPECT_TRUE(CompositeMaskRect(&dest, 0, 0, 4, 1, &mask, 0x00FF0000, 0, 0, 0, nullptr, false, 0, nullptr));
  EXPECT_EQ(Pixels(dest), std::vector<uint8_t>(16, 0));
  // The alpha word's own alpha when its second byte is set (the colour then being CMYK: no ink).
  EXPECT_TRUE(CompositeMaskRect(&dest, 0, 0, 4, 1, &mask, 0, 0, 0, 0, nullptr, false, 0x1FF, nullptr));
  // In 0x1FF the second byte is 1, so the low byte 0xFF replaces the colour's own alpha of 0 and
  // the pixel is drawn after all. Colour 0 as CMYK is white, so bytes 4 to 7, the covered pixel 1,
  // all become 255.
  EXPECT_EQ(std::vector<uint8_t>(dest.GetScanline(0) + 4, dest.GetScanline(0) + 8),
            std::vector<uint8_t>(4, 255));
}

}  // namespace
