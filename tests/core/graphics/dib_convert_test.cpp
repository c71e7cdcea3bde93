// Format conversion: which pairs convert, the values of the individual converters, the
// histogram palette, and ARGB over white against ImageMagick's flatten.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "core/codec/cmyk_to_rgb.h"
#include "core/graphics/dib.h"
#include "core/graphics/palette_builder.h"
#include "tests/core/graphics/graphics_test_tools.h"

namespace {

// One source bitmap of the dispatch test. The palette flag asks for an explicit palette, because
// some converters depend on whether the bitmap has one and not just on its format.
struct SourceCase {
  const char* name;
  uint32_t format;
  bool palette;
};

// The order matters: entry s belongs to column s of DestCase::converts, so a source added or moved
// here needs the same change in each row of that table.
const SourceCase kSources[] = {
    {"1-bit plain", kDib1bppRgb, false},
    {"1-bit indexed", kDib1bppRgb, true},
    {"1-bit mask", kDib1bppMask, false},
    {"8-bit plain", kDib8bppRgb, false},
    {"8-bit indexed", kDib8bppRgb, true},
    {"24-bit", kDibRgb, false},
    {"32-bit", kDibRgb32, false},
    {"ARGB", kDibArgb, false},
    {"CMYK", kDibCmyk, false},
};

struct DestCase {
  uint32_t format;
  // Whether each source of kSources converts without a colour transform.
  bool converts[9];
};

// Runs each source against each destination with a null transform as the last argument. Besides
// the result, it checks when a palette is handed back.
TEST(DibConvertTest, DispatchTableWithoutTransform) {
  const DestCase cases[] = {
      {kDib8bppMask, {1, 1, 1, 1, 1, 1, 1, 1, 1}}, {kDib8bppRgb, {0, 1, 0, 1, 1, 1, 1, 1, 1}},
      {kDib8bppCmyk, {0, 0, 0, 1, 0, 0, 0, 0, 0}},  // RGB palettes and true colour need a transform
      {kDibRgb, {1, 1, 1, 1, 1, 1, 1, 1, 1}},      {kDibArgb, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {kDibCmyk, {1, 0, 1, 1, 0, 0, 0, 0, 1}},     {kDib1bppRgb, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {kDib1bppCmyk, {0, 0, 0, 0, 0, 0, 0, 0, 0}}, {kDib1bppMask, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const DestCase& dest : cases) {
    for (size_t s = 0; s < std::size(kSources); ++s) {
      SCOPED_TRACE(testing::Message() << kSources[s].name << " to " << std::hex << dest.format);
      std::unique_ptr<CQV_DIBitmap> source(MakeBitmap(5, 3, kSources[s].format));
      if (kSources[s].palette) source->BuildPalette();
      // The rows are 20 bytes apart, enough for five pixels of four bytes, so three rows need 60
      // bytes. The buffer has 68, which serves the narrower formats too.
      uint8_t* buffer = new uint8_t[5 * 3 * 4 + 8];
      uint32_t* palette = nullptr;
      EXPECT_EQ(ConvertBuffer(dest.format, buffer, 20, 5, 3, source.get(), 0, 0, &palette, nullptr),
                dest.converts[s]);
      // Only indexed destinations get a palette, and then only from palette and true-colour
      // sources (an 8-bit grey source reads as grey through the default palette).
      const bool indexedDest = (dest.format & 0xFF) == 8 && dest.format != kDib8bppMask;
      const bool greySource = kSources[s].format == kDib8bppRgb && !kSources[s].palette;
      EXPECT_EQ(palette != nullptr, dest.converts[s] && indexedDest && !greySource);
      // The palette that ConvertBuffer hands back belongs to the caller and is released with
      // CoreMemFree, not with delete. The call is also made when the pointer is still null.
      CoreMemFree(palette);
      delete[] buffer;
    }
  }
}

// Grey pixels and mask pixels have the same one-byte layout, so this conversion needs no new
// buffer. The unchanged buffer address shows that no pixels were moved.
TEST(DibConvertTest, GreyToMaskOnlyRelabelsAndToIndexedCopiesWithoutPalette) {
  std::unique_ptr<CQV_DIBitmap> grey(MakeBitmap(3, 1, kDib8bppRgb, {10, 20, 30}));
  uint8_t* buffer = grey->m_pBuffer;
  ASSERT_TRUE(grey->ConvertFormat(kDib8bppMask));
  EXPECT_EQ(grey->GetFormat(), kDib8bppMask);
  EXPECT_EQ(grey->m_pBuffer, buffer);

  std::unique_ptr<CQV_DIBitmap> plain(MakeBitmap(3, 1, kDib8bppRgb, {10, 20, 30}));
  uint8_t out[4] = {};
  // Starting from a non-null value proves that ConvertBuffer itself writes null when there is no
  // palette to return.
  uint32_t* palette = reinterpret_cast<uint32_t*>(1);
  ASSERT_TRUE(ConvertBuffer(kDib8bppRgb, out, 4, 3, 1, plain.get(), 0, 0, &palette, nullptr));
  EXPECT_EQ(palette, nullptr);
  EXPECT_EQ(Bytes(out, out + 3), Bytes({10, 20, 30}));
}

TEST(DibConvertTest, Rgb32ToArgbSetsAlphaAndKeepsColours) {
  // The fourth bytes 0 and 9 are both replaced by 255, so whatever the unused byte of a kDibRgb32
  // pixel holds does not leak into the alpha.
  std::unique_ptr<CQV_DIBitmap> bitmap(MakeBitmap(2, 1, kDibRgb32, {1, 2, 3, 0, 4, 5, 6, 9}));
  ASSERT_TRUE(bitmap->ConvertFormat(kDibArgb));
  EXPECT_EQ(RowBytesOf(bitmap.get()), Bytes({1, 2, 3, 255, 4, 5, 6, 255}));
}

TEST(DibConvertTest, HistogramPaletteOrdersBinsByFrequency) {
  // A bin keeps the upper four bits of red, green and blue: 0x12, 0x34 and 0x56 give 1, 3 and 5,
  // so 0x135. The way back sets the lower four bits to zero, which gives 0x103050.
  EXPECT_EQ(PaletteBinOf(0x12, 0x34, 0x56), 0x135u);
  EXPECT_EQ(PaletteBinColor(0x135), 0x103050u);
  // Three bins: (R, G, B) 0x20.. 2 pixels, 0xF0.. 3 pixels, 0x00.. 1 pixel.
  std::unique_ptr<CQV_DIBitmap> rgb(MakeBitmap(6, 1, kDibRgb,
                                               {0x25, 0x24, 0x23, 0xF1, 0xF2, 0xF3, 0xF0, 0xF0, 0xF0, 0x01,
                                                0x02, 0x03, 0x2F, 0x2F, 0x2F, 0xFF, 0xFF, 0xFF}));
  ASSERT_TRUE(rgb->ConvertFormat(kDib8bppRgb));
  ASSERT_NE(rgb->m_pPalette, nullptr);
  EXPECT_EQ(rgb->m_pPalette[0], 0xFFF0F0F0u);
  EXPECT_EQ(rgb->m_pPalette[1], 0xFF202020u);
  EXPECT_EQ(rgb->m_pPalette[2], 0xFF000000u);
  // Entries without a bin are filled with opaque black, so the 256 entries are defined even if the
  // image uses three.
  for (int i = 3; i < 256; ++i) ASSERT_EQ(rgb->m_pPalette[i], 0xFF000000u) << i;
  // The pixels fall into the bins 0x222, 0xFFF, 0xFFF, 0x000, 0x222 and 0xFFF. Sorted by count,
  // 0xFFF has index 0, 0x222 index 1 and 0x000 index 2.
  EXPECT_EQ(RowBytesOf(rgb.get()), Bytes({1, 0, 0, 2, 1, 0}));
}

TEST(DibConvertTest, TrueColourBeyond256BinsMapsLeftOutBinsToTheNearestEntry) {
  // 16 x 32 distinct bins, the first 256 twice as frequent as the rest.
  std::unique_ptr<CQV_DIBitmap> rgb(MakeBitmap(48, 16, kDibRgb));
  for (int y = 0; y < 16; ++y) {
    uint8_t* row = rgb->GetWritableScanline(y);
    for (int x = 0; x < 48; ++x) {
      // The image has 512 bins for 256 palette entries. Columns 32 to 47 repeat columns 0 to 15 of
      // the same row, so the bins of those columns count two pixels and the others one.
      const int bin = x < 32 ? y * 32 + x : y * 32 + (x - 32);  // columns 32.. repeat 0..15
      // The bin number is spread over the upper halves of the three bytes: bin 0x1AB gives blue
      // 0xB0, green 0xA0 and red 0x10. The lower halves stay zero, so a pixel has exactly the
      // colour of its bin.
      row[x * 3] = uint8_t((bin & 0xF) << 4);
      row[x * 3 + 1] = uint8_t(bin & 0xF0);
      row[x * 3 + 2] = uint8_t((bin >> 4) & 0xF0);
    }
  }
  // A converted clone is used because the loop below still needs the original colours.
  std::unique_ptr<CQV_DIBitmap> indexed(rgb->CloneConvert(kDib8bppRgb, nullptr, nullptr));
  ASSERT_NE(indexed, nullptr);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 48; ++x) {
      const uint8_t* p = rgb->GetScanline(y) + x * 3;
      const uint32_t color = 0xFF000000 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      const uint32_t entry = indexed->GetPaletteEntry(indexed->GetScanline(y)[x]);
      // Every pixel gets its own colour or, for the bins left out, the nearest palette colour.
      const int nearest = indexed->FindNearestPaletteIndex(color);
      // Colours are compared and not indices, so two entries with the same colour would count as
      // equal.
      EXPECT_EQ(entry, indexed->GetPaletteEntry(nearest)) << x << "," << y;
    }
  }
}

// One row of pixels before and after a conversion. The bytes are in memory order, blue first for
// RGB formats and cyan first for CMYK.
struct ValueCase {
  const char* name;
  uint32_t sourceFormat;
  int32_t width;
  Bytes source;
  uint32_t destFormat;
  Bytes expected;
};

TEST(DibConvertTest, ConverterValues) {
  uint8_t r, g, b;
  // The expected CMYK results come from the same CmykToRgb function, so those cases check channel
  // order and the choice of converter, not the colour values themselves.
  CmykToRgb(10, 20, 30, 40, &r, &g, &b);
  uint8_t kr, kg, kb;
  // Cyan, magenta and yellow are zero here because the grey converter ignores them.
  CmykToRgb(0, 0, 0, 40, &kr, &kg, &kb);
  // Half-transparent red over white gives blue and green (0 x 128 + 255 x 127) / 255 = 127, and
  // red stays 255. Grey becomes black ink alone, K = 255 - 200 = 55. A set mask bit becomes K = 0
  // and a clear one K = 255.
  const ValueCase cases[] = {
      {"ARGB over white", kDibArgb, 1, {0, 0, 255, 128}, kDibRgb, {127, 127, 255}},
      {"CMYK to RGB", kDibCmyk, 1, {10, 20, 30, 40}, kDibRgb, {b, g, r}},
      {"CMYK to grey uses K only", kDibCmyk, 1, {10, 20, 30, 40}, kDib8bppMask, {RgbToGrey(kr, kg, kb)}},
      {"mask bits to CMYK", kDib1bppMask, 2, {0x80}, kDibCmyk, {0, 0, 0, 0, 0, 0, 0, 255}},
      {"grey to CMYK", kDib8bppRgb, 2, {200, 10}, kDibCmyk, {0, 0, 0, 55, 0, 0, 0, 245}},
      {"bits to RGB", kDib1bppRgb, 2, {0x40}, kDibRgb, {0, 0, 0, 255, 255, 255}},
      {"grey to RGB", kDib8bppRgb, 1, {9}, kDibRgb, {9, 9, 9}},
      {"RGB to grey", kDibRgb, 2, {255, 255, 255, 0, 0, 255}, kDib8bppMask, {255, 76}},
      {"CMYK copied", kDibCmyk, 1, {1, 2, 3, 4}, kDibCmyka, {1, 2, 3, 4}},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<CQV_DIBitmap> source(MakeBitmap(c.width, 1, c.sourceFormat, c.source));
    std::unique_ptr<CQV_DIBitmap> converted(source->CloneConvert(c.destFormat, nullptr, nullptr));
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(RowBytesOf(converted.get()), c.expected);
  }
}

TEST(DibConvertTest, CmykPaletteImagesConvertThroughTheBuiltInConversion) {
  std::unique_ptr<CQV_DIBitmap> cmyk(MakeBitmap(2, 1, kDib8bppCmyk, {7, 0}));
  // The entry of a CMYK palette holds cyan in the highest byte and black in the lowest, so this
  // one is C 0x10, M 0x20, Y 0x30, K 0x40.
  cmyk->SetPaletteEntry(7, 0x10203040);
  std::unique_ptr<CQV_DIBitmap> rgb(cmyk->CloneConvert(kDibRgb32, nullptr, nullptr));
  ASSERT_NE(rgb, nullptr);
  uint8_t r, g, b;
  CmykToRgb(0x10, 0x20, 0x30, 0x40, &r, &g, &b);
  uint8_t r0, g0, b0;
  CmykToRgb(0, 0, 0, 0xFF, &r0, &g0, &b0);  // entry 0 of the default CMYK ramp: K = 255
  EXPECT_EQ(RowBytesOf(rgb.get()), Bytes({b, g, r, 0xFF, b0, g0, r0, 0xFF}));
}

// Neither target has a converter from 24-bit RGB without a transform. The format, the buffer
// address and the bytes must survive both refusals, so a caller can go on using the bitmap.
TEST(DibConvertTest, FailedConversionLeavesTheBitmapUnchanged) {
  std::unique_ptr<CQV_DIBitmap> rgb(MakeBitmap(2, 1, kDibRgb, {1, 2, 3, 4, 5, 6}));
  uint8_t* buffer = rgb->m_pBuffer;
  EXPECT_FALSE(rgb->ConvertFormat(kDibCmyk));
  EXPECT_FALSE(rgb->ConvertFormat(kDib1bppRgb));
  EXPECT_EQ(rgb->GetFormat(), kDibRgb);
  EXPECT_EQ(rgb->m_pBuffer, buffer);
  EXPECT_EQ(RowBytesOf(rgb.get()), Bytes({1, 2, 3, 4, 5, 6}));
}

TEST(DibConvertTest, AlphaMovesBetweenMaskAndFourthByte) {
  // kDibRgba keeps three bytes per pixel and puts the alpha in a separate mask bitmap, while
  // kDibArgb keeps it in the fourth byte. The mask starts at 255, so only the second pixel is
  // changed.
  std::unique_ptr<CQV_DIBitmap> rgba(MakeBitmap(2, 1, kDibRgba, {1, 2, 3, 4, 5, 6}));
  rgba->m_pAlphaMask->GetWritableScanline(0)[1] = 9;
  ASSERT_TRUE(rgba->ConvertFormat(kDibArgb));
  EXPECT_EQ(rgba->m_pAlphaMask, nullptr);
  EXPECT_EQ(RowBytesOf(rgba.get()), Bytes({1, 2, 3, 255, 4, 5, 6, 9}));
  std::unique_ptr<CQV_DIBitmap> back(rgba->CloneConvert(kDibRgba, nullptr, nullptr));
  ASSERT_NE(back, nullptr);
  // The colours are composed over white on the way, although the alpha is kept as well.
  EXPECT_EQ(RowBytesOf(back.get()), Bytes({1, 2, 3, 246, 246, 246}));
  EXPECT_EQ(RowBytesOf(back->m_pAlphaMask), Bytes({255, 9}));
  const CQV_Rect right(1, 0, 2, 1);
  std::unique_ptr<CQV_DIBitmap> part(rgba->CloneConvert(kDibRgba, &right, nullptr));
  ASSERT_NE(part, nullptr);
  // The clip applies to the mask as well as to the pixels, otherwise the part would carry the
  // alpha 255 of pixel 0.
  EXPECT_EQ(RowBytesOf(part->m_pAlphaMask), Bytes({9}));
}

TEST(DibConvertTest, ArgbOverWhiteAgreesWithImageMagickFlatten) {
  const std::string convert = RequireImageMagick();
  // An empty path fails the test instead of skipping it.
  ASSERT_FALSE(convert.empty());
  const int32_t width = 37, height = 23;
  // The fixed seed gives the same pixels on each run, so a failing byte can be reproduced.
  std::mt19937 random(11);
  Bytes pixels(size_t(width) * height * 4);
  for (uint8_t& v : pixels) v = uint8_t(random());
  for (size_t i = 0; i < 8; ++i) pixels[i * 4 + 3] = i % 2 ? 0 : 255;  // the alpha extremes too
  std::unique_ptr<CQV_DIBitmap> argb(MakeBitmap(width, height, kDibArgb, pixels));
  ASSERT_TRUE(argb->ConvertFormat(kDibRgb));
  const Bytes ours = RowBytesOf(argb.get());

  TestTempDir dir;
  // The file is raw pixel data without a header, so the command must state size, depth and channel
  // order. The vector still holds the ARGB input, although the bitmap was converted in place.
  WriteFileBytes(dir.File("in.bgra"), pixels);
  const std::string command = convert + " -size " + std::to_string(width) + "x" + std::to_string(height) +
                              " -depth 8 bgra:" + dir.File("in.bgra") +
                              " -background white -flatten -depth 8 bgr:" + dir.File("out.bgr");
  ASSERT_EQ(RunCommand(command), 0) << command;
  const Bytes theirs = ReadFileBytes(dir.File("out.bgr"));
  // The sizes must agree before the loop, which indexes both vectors with the same counter.
  ASSERT_EQ(theirs.size(), ours.size());
  // A difference of one is allowed, since the two programs may round the blend differently.
  for (size_t i = 0; i < ours.size(); ++i) ASSERT_NEAR(ours[i], theirs[i], 1) << "byte " << i;
}

}  // namespace
