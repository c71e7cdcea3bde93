// The mask, grey, palette and rectangle contexts against the scalar compositor: the same rows
// through both, byte for byte, with guard bytes after every row, for every blend type the
// context takes, rows of 1 to 641 pixels, rows with and without a clip or a source alpha plane in
// one composition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/graphics/blend.h"
#include "core/graphics/dib.h"
#include "core/graphics/raster/bitmap_composer.h"
#include "core/graphics/raster/composite_rect.h"
#include "core/graphics/raster/scanline_compositor.h"
#include "core/simd/simd_context.h"
#include "tests/core/simd/context_test_support.h"

namespace {

// Sends identical random rows through the scalar compositor and through a SIMD context and
// requires identical bytes. The case table gives context ids and formats; each case is run over
// its destination formats, blend types and widths, and every combination composes three rows with
// one context. Rectangle fills are compared separately, both through the context directly and
// through CompositeRect, with an environment variable forcing the scalar reference. The last tests
// pin which ids the composer picks and which requests get no context.
enum Line { kRgbLine, kCmykLine, kPaletteLine, kByteMaskLine, kBitMaskLine };
// kNoBlending runs a case with kBlendNormal alone, kAllBlends with the whole list from BlendTypes.
enum Blends { kAllBlends, kNoBlending };

struct Case {
  // Passed to CreateSIMDContext as it stands, so it must name the class that handles the formats
  // beside it; an id may appear in several cases.
  int32_t id;
  Line line;
  uint32_t srcFormat;
  // Each format is a composition of its own, with a fresh context and fresh compositors.
  std::vector<uint32_t> destFormats;
  bool rgbOrder;
  Blends blends;
};

const std::vector<uint32_t> kGrey = {kDib8bppRgb, kDib8bppCmyk};

// One line per context id and source format.
const std::vector<Case> kCases = {
    {2, kCmykLine, kDibCmyka, {kDib8bppMask}, false, kNoBlending},
    {2, kCmykLine, kDibCmyk, {kDib8bppMask}, false, kNoBlending},
    {2, kPaletteLine, kDib8bppCmyk, {kDib8bppMask}, false, kNoBlending},
    {3, kRgbLine, kDibArgb, {kDib8bppMask}, false, kNoBlending},
    {4, kRgbLine, kDibRgba, {kDib8bppMask}, false, kNoBlending},
    {5, kRgbLine, kDibRgb, {kDib8bppMask}, false, kNoBlending},
    {5, kPaletteLine, kDib1bppRgb, {kDib8bppMask}, false, kNoBlending},
    {27, kRgbLine, kDibArgb, {kDib8bppRgba}, false, kAllBlends},
    {27, kRgbLine, kDibRgba, {kDib8bppRgba}, false, kAllBlends},
    {28, kRgbLine, kDibArgb, {kDib8bppRgb}, false, kAllBlends},
    {28, kRgbLine, kDibRgba, {kDib8bppRgb}, false, kAllBlends},
    {29, kRgbLine, kDibRgb, {kDib8bppRgba}, false, kAllBlends},
    {29, kRgbLine, kDibRgb32, {kDib8bppRgba}, false, kAllBlends},
    {30, kRgbLine, kDibRgb, {kDib8bppRgb}, false, kAllBlends},
    {30, kRgbLine, kDibRgb32, {kDib8bppRgb}, false, kAllBlends},
    {31, kCmykLine, kDibCmyka, {kDib8bppRgba}, false, kAllBlends},
    {32, kCmykLine, kDibCmyk, {kDib8bppRgb, kDib8bppRgba}, false, kAllBlends},
    {32, kCmykLine, kDibCmyka, kGrey, false, kAllBlends},
    {33, kBitMaskLine, kDib1bppMask, {kDib8bppRgba}, false, kNoBlending},
    {34, kBitMaskLine, kDib1bppMask, {kDib8bppRgb}, false, kNoBlending},
    {35, kBitMaskLine, kDib1bppMask, {kDib8bppMask}, false, kNoBlending},
    {36, kBitMaskLine, kDib1bppMask, {kDibArgb}, false, kAllBlends},
    {37, kBitMaskLine, kDib1bppMask, {kDibArgb}, true, kAllBlends},
    {38, kBitMaskLine, kDib1bppMask, {kDibRgb, kDibRgb32}, false, kAllBlends},
    {39, kBitMaskLine, kDib1bppMask, {kDibRgb, kDibRgb32}, true, kAllBlends},
    {40, kByteMaskLine, kDib8bppMask, {kDib8bppMask}, false, kNoBlending},
    {41, kByteMaskLine, kDib8bppMask, {kDib8bppRgba}, false, kNoBlending},
    {42, kByteMaskLine, kDib8bppMask, {kDib8bppRgb}, false, kNoBlending},
    {43, kByteMaskLine, kDib8bppMask, {kDibArgb}, false, kAllBlends},
    {44, kByteMaskLine, kDib8bppMask, {kDibRgba}, false, kAllBlends},
    {45, kByteMaskLine, kDib8bppMask, {kDibArgb}, true, kAllBlends},
    {46, kByteMaskLine, kDib8bppMask, {kDibRgb, kDibRgb32}, false, kAllBlends},
    {47, kByteMaskLine, kDib8bppMask, {kDibRgb, kDibRgb32}, true, kAllBlends},
    {49, kPaletteLine, kDib1bppRgb, {kDib8bppRgba}, false, kAllBlends},
    {50, kPaletteLine, kDib1bppRgb, {kDib8bppRgb}, false, kAllBlends},
    {50, kPaletteLine, kDib1bppCmyk, {kDib8bppRgb}, false, kAllBlends},
    {51, kPaletteLine, kDib1bppRgb, {kDibArgb}, false, kNoBlending},
    {52, kPaletteLine, kDib1bppRgb, {kDibArgb}, true, kNoBlending},
    {53, kPaletteLine, kDib1bppRgb, {kDibRgba}, false, kNoBlending},
    {54, kPaletteLine, kDib1bppRgb, {kDibRgb, kDibRgb32}, false, kNoBlending},
    {55, kPaletteLine, kDib1bppRgb, {kDibRgb, kDibRgb32}, true, kNoBlending},
    {56, kPaletteLine, kDib8bppRgb, {kDib8bppRgba}, false, kAllBlends},
    {56, kPaletteLine, kDib8bppRgba, {kDib8bppRgba}, false, kAllBlends},
    {57, kPaletteLine, kDib8bppRgba, {kDib8bppRgb}, false, kAllBlends},
    {57, kPaletteLine, kDib8bppCmyka, {kDib8bppRgb}, false, kAllBlends},
    {58, kPaletteLine, kDib8bppRgba, {kDibArgb}, false, kNoBlending},
    {59, kPaletteLine, kDib8bppRgb, {kDibArgb}, true, kNoBlending},
    {60, kPaletteLine, kDib8bppRgba, {kDibRgba}, false, kNoBlending},
    {61, kPaletteLine, kDib8bppRgba, {kDibRgb, kDibRgb32}, false, kNoBlending},
    {61, kPaletteLine, kDib8bppCmyk, {kDibRgb}, false, kNoBlending},
    {62, kPaletteLine, kDib8bppRgb, {kDibRgb, kDibRgb32}, true, kNoBlending},
};

std::vector<int32_t> BlendTypes(Blends blends) {
  std::vector<int32_t> types = {kBlendNormal};
  if (blends == kNoBlending) return types;
  // With kBlendNormal and the -1 below this makes 17 types. The numbers between the two ranges are
  // left out: 20, for one, must give no context in the last test.
  for (int32_t b = 1; b <= 11; ++b) types.push_back(b);
  for (int32_t b = 21; b <= 24; ++b) types.push_back(b);
  types.push_back(-1);
  return types;
}

// The low byte of a format is its bits per pixel; callers divide by 8 for the pixel size, which
// gives 0 for 1-bit formats.
int32_t Bits(uint32_t format) {
  return int32_t(format & 0xFF);
}
// Tells whether alpha travels in a separate plane. kDibArgb carries the alpha flag as well, but
// keeps its alpha in the fourth byte of the pixel, so it is left out.
bool AlphaPlane(uint32_t format) {
  return ((format >> 8) & kDibFlagAlpha) && format != kDibArgb;
}

// Runs of 16 pixels with empty or opaque backdrops, sources and coverage, and mixed runs.
Row MakeRow(std::mt19937& random, int32_t width, uint32_t srcFormat, int32_t destBpp, int32_t line) {
  const int32_t srcBits = Bits(srcFormat);
  // Only 1-bit rows can start inside a byte. With srcLeft = 5 and 17 pixels the row uses 22 bits,
  // and (5 + 17 + 7) / 8 gives the 3 bytes it needs.
  const int32_t srcLeft = srcBits == 1 ? int32_t(random() % 8) : 0;
  const size_t srcBytes = srcBits == 1 ? size_t(srcLeft + width + 7) / 8 : size_t(width) * (srcBits / 8);
  Row row = SizedRow(srcBytes, width, destBpp);
  row.srcLeft = srcLeft;
  for (uint8_t& b : row.src) b = Sample(random);
  for (int32_t x = 0; x < width; ++x) {
    // The kind of data changes every 16 pixels, enough to fill a vector of bytes with one kind,
    // and shifts by one with each line. Pixel 0 thus meets regimes 0, 1 and 2 over the three rows,
    // so even a 1-pixel row sees random, opaque and empty backdrops.
    const int32_t regime = (x / 16 + line) % 5;
    for (int32_t b = 0; b < destBpp; ++b) row.dest[size_t(x) * destBpp + b] = Sample(random);
    row.srcAlpha[x] = Sample(random);
    row.clip[x] = Sample(random);
    row.destAlpha[x] = Sample(random);
    // Four-byte destinations get the forced value in the pixel itself, the others in the alpha
    // plane. This has to follow the random fill above, which would overwrite it.
    uint8_t* destAlphaByte = destBpp == 4 ? &row.dest[size_t(x) * 4 + 3] : &row.destAlpha[x];
    if (regime == 1) *destAlphaByte = 255;
    if (regime == 2) *destAlphaByte = 0;
    if (regime == 3) row.srcAlpha[x] = 255, row.clip[x] = 255;
    if (regime == 4 && (x & 1)) row.srcAlpha[x] = 0;
    // Copies the forced alpha into 32-bit sources, whose fourth byte would otherwise stay random.
    // It comes after the two lines above so that it picks up 255 in regime 3 and the zeros on odd
    // pixels in regime 4.
    if (srcBits == 32 && regime >= 3) row.src[size_t(x) * 4 + 3] = row.srcAlpha[x];
    // Alternates the two extremes, so neighbouring lanes hold the first and last palette entry, or
    // no coverage and full coverage for a mask.
    if (srcBits == 8 && regime == 1) row.src[x] = (x & 1) ? 255 : 0;
  }
  return row;
}

// Three rows of one width through a fresh context and through the scalar rows; the second row
// comes without a clip (and, where the source may have one, without its alpha plane).
void CompareRows(const Case& c, uint32_t destFormat, int32_t blend, int32_t width, std::mt19937& random) {
  const uint32_t srcFormat = c.srcFormat;
  const int32_t destBpp = Bits(destFormat) / 8;
  std::vector<uint32_t> palette(256);
  for (uint32_t& entry : palette) entry = random();
  // The top byte is the alpha; setting its lowest bit keeps the colour from being wholly
  // transparent. 0x00123456 becomes 0x01123456.
  const uint32_t maskColour = random() | 0x01000000;
  CQV_ScanlineCompositor scalar, vector;
  const bool masked = c.line == kByteMaskLine || c.line == kBitMaskLine;
  // Both compositors get the same arguments, so a difference in the rows can come only from the
  // context. Mask lines take their colour from maskColour and get no palette.
  ASSERT_TRUE(scalar.Init(destFormat, srcFormat, width, masked ? nullptr : palette.data(), maskColour, blend,
                          true, c.rgbOrder, 0, nullptr));
  ASSERT_TRUE(vector.Init(destFormat, srcFormat, width, masked ? nullptr : palette.data(), maskColour, blend,
                          true, c.rgbOrder, 0, nullptr));
  // CMYK, mask and palette sources count as one component, even though a CMYK pixel has four
  // bytes; RGB sources count their bytes, 3 or 4.
  const int32_t components = c.line == kCmykLine || masked || Bits(srcFormat) <= 8 ? 1 : Bits(srcFormat) / 8;
  CQVHAL_SIMDContext* inner = CreateSIMDContext(c.id, blend, width, components, destBpp, nullptr);
  ASSERT_NE(inner, nullptr) << "id " << c.id << " blend " << blend;
  // Owns inner from here on and frees it in its destructor, so the early return in the loop leaks
  // nothing. One context serves all three rows, which is why the expected count is line + 1.
  CountingContext context(inner);
  for (int32_t line = 0; line < 3; ++line) {
    Row row = MakeRow(random, width, srcFormat, destBpp, line);
    // Copied after the fill, so both sides start from the same destination and the same guard
    // bytes.
    Row expected = row;
    // The planes go present, absent, present: the third row shows that the context takes a clip up
    // again after a null one. Only palette lines drop the source alpha as well; other sources with
    // an alpha plane keep it in every row.
    const bool clipRow = line != 1;
    const bool srcAlphaRow = AlphaPlane(srcFormat) && (line != 1 || c.line != kPaletteLine);
    // A null ctx selects the scalar path, since v is derived from it. The result of the call isn't
    // used; the count in the context tells whether the row went through it.
    auto run = [&](CQV_ScanlineCompositor& compositor, Row& r, CQVHAL_SIMDContext* ctx) {
      const uint8_t* clip = clipRow ? r.clip.data() : nullptr;
      const uint8_t* srcAlpha = srcAlphaRow ? r.srcAlpha.data() : nullptr;
      uint8_t* destAlpha = AlphaPlane(destFormat) ? r.destAlpha.data() : nullptr;
      const bool v = ctx != nullptr;
      switch (c.line) {
        case kRgbLine:
          return compositor.CompositeRgbLine(ctx, r.dest.data(), r.src.data(), width, clip, srcAlpha,
                                             destAlpha, v);
        case kCmykLine:
          return compositor.CompositeCmykLine(ctx, r.dest.data(), r.src.data(), width, clip, srcAlpha,
                                              destAlpha, v);
        case kPaletteLine:
          return compositor.CompositePaletteLine(ctx, r.dest.data(), r.src.data(), r.srcLeft, width, clip,
                                                 srcAlpha, destAlpha, v);
        case kByteMaskLine:
          return compositor.CompositeByteMaskLine(ctx, r.dest.data(), r.src.data(), width, clip, destAlpha,
                                                  v);
        case kBitMaskLine:
          return compositor.CompositeBitMaskLine(ctx, r.dest.data(), r.src.data(), r.srcLeft, width, clip,
                                                 destAlpha, v);
      }
    };
    run(scalar, expected, nullptr);
    run(vector, row, &context);
    // Equal bytes alone wouldn't prove that the context did the work, so the row count is checked
    // along with them.
    ExpectSameRow(context.m_Rows, line, row.dest, expected.dest, row.destAlpha, expected.destAlpha);
    // A failed ASSERT leaves only the function it is in, so each caller up to the test has to look
    // for it and stop.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(PlaneContexts, EveryContextEqualsTheScalarRowsByteForByte) {
  if (!VectorUnit()) GTEST_SKIP() << "the processor has no SSE4.1";
  // One generator with a fixed seed runs through all cases: a run repeats exactly, but adding or
  // moving a case changes the data of those after it.
  std::mt19937 random(2027);
  for (const Case& c : kCases) {
    for (uint32_t destFormat : c.destFormats) {
      for (int32_t blend : BlendTypes(c.blends)) {
        // 17 leaves one pixel after a group of 16, and 639 to 641 lie around the width of 640 from
        // which CompositeRect uses the context.
        for (int32_t width : {1, 17, 639, 640, 641}) {
          SCOPED_TRACE("id " + std::to_string(c.id) + " src " + std::to_string(c.srcFormat) + " dest " +
                       std::to_string(destFormat) + " blend " + std::to_string(blend) + " width " +
                       std::to_string(width));
          CompareRows(c, destFormat, blend, width, random);
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
}

// The translucent fill through its context row by row, and as CompositeRect runs it, against the
// fill the scalar way.
TEST(PlaneContexts, TheRectangleFillEqualsTheScalarFillThroughItsContext) {
  if (!VectorUnit()) GTEST_SKIP() << "the processor has no SSE4.1";
  const char* before = std::getenv("KTW_FORCE_SCALAR");
  // Copied because setenv below may invalidate the pointer from getenv; after that, before only
  // tells whether the variable was set at all.
  const std::string saved = before ? before : "";
  std::mt19937 random(48);
  for (uint32_t format : {kDibRgb, kDibRgb32, kDibArgb, kDibRgba}) {
    for (int32_t width : {1, 17, 639, 640, 641}) {
      SCOPED_TRACE("format " + std::to_string(format) + " width " + std::to_string(width));
      // scalar is the reference, vector is filled by direct calls to the context and filled by
      // CompositeRect.
      CQV_DIBitmap scalar, vector, filled;
      ASSERT_TRUE(scalar.Create(width, 3, format));
      ASSERT_TRUE(vector.Create(width, 3, format));
      ASSERT_TRUE(filled.Create(width, 3, format));
      for (int32_t y = 0; y < 3; ++y) {
        // The middle row is opaque, as a page backdrop is.
        uint8_t* line = scalar.GetWritableScanline(y);
        // Fills the whole pitch, padding included, so the comparison at the end also notices a
        // write past the last pixel.
        for (uint32_t i = 0; i < scalar.m_Pitch; ++i)
          line[i] = y == 1 && format == kDibArgb && i % 4 == 3 ? 255 : Sample(random);
        if (scalar.m_pAlphaMask)
          for (int32_t x = 0; x < width; ++x)
            scalar.m_pAlphaMask->GetWritableScanline(y)[x] = y == 1 ? 255 : Sample(random);
      }
      // The backdrop has to be copied now, because the reference fill below works in place on
      // scalar.
      for (CQV_DIBitmap* copy : {&vector, &filled}) {
        for (int32_t y = 0; y < 3; ++y) {
          std::copy_n(scalar.GetScanline(y), scalar.m_Pitch, copy->GetWritableScanline(y));
          if (scalar.m_pAlphaMask)
            std::copy_n(scalar.m_pAlphaMask->GetScanline(y), width,
                        copy->m_pAlphaMask->GetWritableScanline(y));
        }
      }
      // Alpha is fixed at 0x80 and must agree with the 0x80 handed to SIMDCompositeRect below;
      // only the colour is random.
      const uint32_t colour = 0x80000000 | (random() & 0xFFFFFF);
      ::setenv("KTW_FORCE_SCALAR", "1", 1);
      ASSERT_TRUE(CompositeRect(&scalar, 0, 0, width, 3, colour, 0, nullptr));
      // An unset variable is removed again rather than left empty, and this happens before the
      // next fill so that the test doesn't force that one scalar.
      if (before) {
        ::setenv("KTW_FORCE_SCALAR", saved.c_str(), 1);
      } else {
        ::unsetenv("KTW_FORCE_SCALAR");
      }
      // The fill as callers make it: through the context from 640 pixels on, unless forced scalar.
      ASSERT_TRUE(CompositeRect(&filled, 0, 0, width, 3, colour, 0, nullptr));
      const int32_t bpp = Bits(format) / 8;
      // A fill has no source pixels, hence -1 for the components. Made directly, the context is
      // also tried at widths below 640.
      CQVHAL_SIMDContext* context = CreateSIMDContext(48, -1, width, -1, bpp, nullptr);
      ASSERT_NE(context, nullptr);
      // Low byte first, so 0x80112233 gives 0x33, 0x22, 0x11; the alpha is passed separately.
      const uint8_t bgr[3] = {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16)};
      const bool hasAlpha = (format >> 8) & kDibFlagAlpha;
      for (int32_t y = 0; y < 3; ++y) {
        // kDibArgb gets a null row here although hasAlpha is true, because its alpha is in the
        // pixels.
        uint8_t* alphaRow = AlphaPlane(format) ? vector.m_pAlphaMask->GetWritableScanline(y) : nullptr;
        ASSERT_EQ(SIMDCompositeRect(context, bgr, vector.GetWritableScanline(y), alphaRow, hasAlpha,
                                    format == kDibArgb, 0x80),
                  1);
      }
      context->ReleaseBuffers();
      delete context;
      for (int32_t y = 0; y < 3; ++y) {
        const Bytes expected(scalar.GetScanline(y), scalar.GetScanline(y) + scalar.m_Pitch);
        ASSERT_EQ(expected, Bytes(vector.GetScanline(y), vector.GetScanline(y) + vector.m_Pitch))
            << "row " << y;
        ASSERT_EQ(expected, Bytes(filled.GetScanline(y), filled.GetScanline(y) + filled.m_Pitch))
            << "row " << y;
        // Only width bytes of each alpha row are compared, as only those were copied from the
        // reference.
        if (scalar.m_pAlphaMask) {
          const Bytes alpha(scalar.m_pAlphaMask->GetScanline(y), scalar.m_pAlphaMask->GetScanline(y) + width);
          ASSERT_EQ(alpha,
                    Bytes(vector.m_pAlphaMask->GetScanline(y), vector.m_pAlphaMask->GetScanline(y) + width));
          ASSERT_EQ(alpha,
                    Bytes(filled.m_pAlphaMask->GetScanline(y), filled.m_pAlphaMask->GetScanline(y) + width));
        }
      }
    }
  }
}

// The composer's choices reach the classes above.
TEST(PlaneContexts, TheComposerChoosesTheseClasses) {
  // The ids must agree with kCases: 43, 38 and 35 are listed there with these same mask and
  // destination formats.
  EXPECT_EQ(ChooseMaskRectContext(kDib8bppMask, kDibArgb, kBlendMultiply, false, false), 43);
  EXPECT_EQ(ChooseMaskRectContext(kDib1bppMask, kDibRgb32, kBlendNormal, false, true), 38);
  EXPECT_EQ(ChooseMaskRectContext(kDib1bppMask, kDib8bppMask, kBlendNormal, false, false), 35);
  int32_t components = 0;
  CQV_ContextQuery query{kDibArgb, kDib8bppRgba, 0, kBlendNormal, false, false, true, true, true};
  EXPECT_EQ(ChooseComposerContext(query, &components), 27);
  // kDib8bppRgb gets 58, which kCases runs with kDib8bppRgba, so palette sources with and without
  // alpha share this id.
  query = {kDib8bppRgb, kDibArgb, 3, kBlendNormal, false, false, false, true, true};
  EXPECT_EQ(ChooseComposerContext(query, &components), 58);
}

// Blend types without a kernel, and grey rows under a colour transform, stay with the scalar rows.
TEST(PlaneContexts, ShapesWithoutAKernelGiveNoContext) {
  // The arguments are id, blend, width, components and destination bytes. The first three calls
  // fail on the blend type, the next two on a pixel size the id doesn't take, and the last on a
  // width of 0.
  EXPECT_EQ(CreateSIMDContext(30, kBlendColorDodge2, 640, 3, 1, nullptr), nullptr);
  EXPECT_EQ(CreateSIMDContext(43, kBlendColorBurn2, 640, 1, 4, nullptr), nullptr);
  EXPECT_EQ(CreateSIMDContext(43, 20, 640, 1, 4, nullptr), nullptr);
  EXPECT_EQ(CreateSIMDContext(38, kBlendNormal, 640, 1, 2, nullptr), nullptr);
  EXPECT_EQ(CreateSIMDContext(48, -1, 640, -1, 1, nullptr), nullptr);
  EXPECT_EQ(CreateSIMDContext(40, kBlendNormal, 0, 1, 1, nullptr), nullptr);
  // Palettes and masks onto grey do not blend, so any blend type is theirs.
  CQVHAL_SIMDContext* context = CreateSIMDContext(41, kBlendColorDodge2, 640, 1, 1, nullptr);
  // Fatal, because the calls below use the pointer.
  ASSERT_NE(context, nullptr);
  // A grey class answers the mask set-up only.
  uint8_t dest[640] = {}, alpha[640] = {};
  const uint8_t src[640 * 4] = {};
  // 0 reports that the row was not composed; SIMDCompositeRect above returns 1 for a row it did.
  EXPECT_EQ(SIMDCompositeLineAlpha(context, src, dest, nullptr, alpha, nullptr), 0);
  context->ReleaseBuffers();
  delete context;
}

}  // namespace
