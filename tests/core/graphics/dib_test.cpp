// Bitmaps: creation and its limits, palettes, pixels, clearing, copies and row access.
#include "core/graphics/dib.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/graphics/bitmap_storer.h"
#include "core/graphics/clip_region.h"
#include "core/graphics/count_ref.h"
#include "tests/core/graphics/graphics_test_tools.h"

namespace {

// Input and outcome of one Create call. A pitch of 0 asks for the default, and expectPitch is 0 in
// the cases that fail.
struct CreateCase {
  int32_t width, height;
  uint32_t format;
  int32_t pitch;
  bool ok;
  uint32_t expectPitch;
  bool alphaMask;
};

TEST(DibTest, CreateSizesPitchesAndAlphaMasks) {
  // The default pitch rounds a row up to a multiple of four bytes: ten 24-bit pixels need 30 bytes
  // and get 32, five need 15 and get 16. A pitch given by the caller is kept if it holds a row, so
  // 40 stays 40 for seven pixels.
  const CreateCase cases[] = {
      {10, 10, kDibRgb, 0, true, 32, false},
      {1, 1, kDib1bppRgb, 0, true, 4, false},
      {3, 2, kDib8bppMask, 0, true, 4, false},
      {5, 5, kDibRgba, 0, true, 16, true},
      {5, 5, kDibArgb, 0, true, 20, false},
      {5, 5, kDibCmyka, 0, true, 20, true},
      {5, 5, kDib8bppRgba, 0, true, 8, true},
      {7, 3, kDibRgb, 40, true, 40, false},
      {0, 10, kDibRgb, 0, false, 0, false},
      {10, 0, kDibRgb, 0, false, 0, false},
      {10, 10, kDibRgb, -4, false, 0, false},
      {10, 10, kDibRgb, 8, false, 0, false},            // shorter than a row
      {0x4000, 0x4001, kDibRgb32, 0, false, 0, false},  // pitch x height + 4 above 0x40000000
      {10, 10, 0x110, 0, false, 0, false},              // 16 bits is no format
  };
  for (const CreateCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << std::hex << c.format);
    CQV_DIBitmap bitmap;
    EXPECT_EQ(bitmap.Create(c.width, c.height, c.format, nullptr, c.pitch), c.ok);
    EXPECT_EQ(bitmap.m_Pitch, c.expectPitch);
    // A refused Create must leave the bitmap empty, with no size and no buffer, and the remaining
    // checks would read through a null pointer.
    if (!c.ok) {
      EXPECT_EQ(bitmap.m_Width, 0);
      EXPECT_EQ(bitmap.m_Height, 0);
      EXPECT_EQ(bitmap.m_pBuffer, nullptr);
      continue;
    }
    EXPECT_EQ(bitmap.GetFormat(), c.format);
    // The buffer has four bytes beyond the last row. They are cleared with the rest, so the loop
    // covers them too.
    const size_t size = size_t(c.expectPitch) * c.height + 4;
    for (size_t i = 0; i < size; ++i) ASSERT_EQ(bitmap.m_pBuffer[i], 0) << i;
    ASSERT_EQ(bitmap.m_pAlphaMask != nullptr, c.alphaMask);
    if (c.alphaMask) {
      EXPECT_EQ(bitmap.m_pAlphaMask->GetFormat(), kDib8bppMask);
      // A new mask is fully opaque. RowBytesOf leaves out the row padding, so the 5 x 5 mask
      // yields 25 bytes although its rows are 8 bytes apart.
      EXPECT_EQ(RowBytesOf(bitmap.m_pAlphaMask), Bytes(size_t(c.width) * c.height, 255));
    }
  }
}

TEST(DibTest, AdoptedBufferAndPaletteStayTheCallers) {
  Bytes buffer(64, 7);
  uint32_t palette[2] = {0xFF112233, 0xFF445566};
  {
    CQV_DIBitmap bitmap;
    // Four rows at a pitch of 16 fill the 64 bytes of the buffer exactly. The bitmap works on the
    // caller's memory, which therefore has to outlive it; here the inner block destroys the bitmap
    // first.
    ASSERT_TRUE(bitmap.Create(8, 4, kDib1bppRgb, buffer.data(), 16, palette, 99));
    EXPECT_EQ(bitmap.GetBuffer(), buffer.data());
    EXPECT_EQ(bitmap.GetScanline(2), buffer.data() + 32);
    EXPECT_EQ(bitmap.GetUserData(), 99u);
    EXPECT_EQ(bitmap.GetPaletteEntry(1), 0xFF445566u);
  }
  EXPECT_EQ(buffer[0], 7);  // neither freed nor cleared (ASan would report a free)
}

// Without a palette of its own, a bitmap answers from a computed default. Grey entry 5 is 05 05 05
// with full alpha. The CMYK ramp runs the other way, with only black ink, so entry 5 is K = 255 -
// 5 = 0xFA.
TEST(DibTest, DefaultPalettesAndIndexLookup) {
  std::unique_ptr<CQV_DIBitmap> grey(MakeBitmap(2, 2, kDib8bppRgb));
  std::unique_ptr<CQV_DIBitmap> cmyk(MakeBitmap(2, 2, kDib8bppCmyk));
  std::unique_ptr<CQV_DIBitmap> bits(MakeBitmap(2, 2, kDib1bppRgb));
  std::unique_ptr<CQV_DIBitmap> cmykBits(MakeBitmap(2, 2, kDib1bppCmyk));
  EXPECT_EQ(grey->GetPaletteEntry(5), 0xFF050505u);
  EXPECT_EQ(cmyk->GetPaletteEntry(5), 0xFAu);
  EXPECT_EQ(bits->GetPaletteEntry(0), 0xFF000000u);
  EXPECT_EQ(bits->GetPaletteEntry(1), 0xFFFFFFFFu);
  EXPECT_EQ(cmykBits->GetPaletteEntry(0), 0xFFu);
  // With no palette the index is computed and not searched for: grey takes the lowest byte of the
  // colour, 0x56, and CMYK takes 255 - 0x10 = 0xEF.
  EXPECT_EQ(grey->FindPaletteIndex(0xFF123456), 0x56);
  EXPECT_EQ(cmyk->FindPaletteIndex(0x10), 0xEF);
  EXPECT_EQ(bits->FindPaletteIndex(0xFFFFFFFF), 1);
  EXPECT_EQ(cmykBits->FindPaletteIndex(0x00), 1);
  EXPECT_EQ(cmykBits->FindPaletteIndex(0xFF), 0);

  grey->SetPaletteEntry(3, 0xFF0000FF);  // builds the default palette first
  ASSERT_NE(grey->m_pPalette, nullptr);
  EXPECT_EQ(grey->GetPaletteEntry(3), 0xFF0000FFu);
  EXPECT_EQ(grey->GetPaletteEntry(4), 0xFF040404u);
  EXPECT_EQ(grey->FindPaletteIndex(0xFF0000FF), 3);
  // Once a palette exists, the lookup wants an exact match and returns -1 if there is none.
  // Callers must handle that before using the result as an index.
  EXPECT_EQ(grey->FindPaletteIndex(0x12345678), -1);
  // The nearest lookup accepts a near miss: 0101FE differs by one in each channel from entry 3,
  // which was set to 0000FF.
  EXPECT_EQ(grey->FindNearestPaletteIndex(0xFF0101FE), 3);
  // A locked palette ignores SetPaletteEntry without reporting it, so entry 3 keeps its colour.
  grey->m_bPaletteLocked = 1;
  grey->SetPaletteEntry(3, 0);
  EXPECT_EQ(grey->GetPaletteEntry(3), 0xFF0000FFu);
}

// One pixel before and after SetPixel. The bytes before matter for formats that blend or leave a
// byte alone.
struct PixelCase {
  uint32_t format;
  Bytes before;
  uint32_t color;
  Bytes after;
};

TEST(DibTest, SetPixelWritesEachFormat) {
  // The meaning of the colour depends on the format. 24-bit RGB blends by the alpha, while ARGB
  // stores it and kDibRgba writes only the three colour bytes. kDibRgb32 keeps its fourth byte,
  // here 40. Grey is weighted: (150 x 59 + 100 x 30 + 200 x 11) / 100 = 140. Masks use the alpha
  // alone, and for a one-bit mask even alpha 1 sets the bit.
  const PixelCase cases[] = {
      {kDibRgb, {0, 0, 0}, 0x80FF0000, {0, 0, 128}},  // blended: (255 x 128) / 255
      {kDibRgb32, {10, 20, 30, 40}, 0xFF010203, {3, 2, 1, 40}},
      {kDibArgb, {0, 0, 0, 0}, 0x80010203, {3, 2, 1, 0x80}},
      {kDibRgba, {0, 0, 0}, 0x10010203, {3, 2, 1}},
      {kDib8bppRgb, {0}, 0xFF6496C8, {(0x96 * 59 + 0x64 * 30 + 0xC8 * 11) / 100}},
      {kDib8bppMask, {0}, 0x7F000000, {0x7F}},
      {kDib1bppRgb, {0}, 0xFFFFFFFF, {0x80}},
      {kDib1bppMask, {0}, 0x01000000, {0x80}},
      {kDib1bppCmyk, {0}, 0, {0x80}},
      {kDibCmyk, {0, 0, 0, 0}, 0x01020304, {1, 2, 3, 4}},
  };
  for (const PixelCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.format);
    std::unique_ptr<CQV_DIBitmap> bitmap(MakeBitmap(1, 1, c.format, c.before));
    bitmap->SetPixel(0, 0, c.color);
    bitmap->SetPixel(1, 0, c.color);   // outside: nothing
    bitmap->SetPixel(0, -1, c.color);  // outside: nothing
    EXPECT_EQ(RowBytesOf(bitmap.get()), c.after);
  }
}

// A colour given to Clear and the bytes that each pixel must then have.
struct ClearCase {
  uint32_t format;
  uint32_t color;
  Bytes pixel;
};

TEST(DibTest, ClearFillsEveryRowWithTheFormatsPixel) {
  // CMYK stores the colour from its highest byte down, the RGB formats from the lowest up.
  // One-byte formats store an index or the alpha: grey takes 0x77, the mask 0x99, and CMYK 255 -
  // 0x10 = 0xEF.
  const ClearCase cases[] = {
      {kDibCmyk, 0xFF102030, {0xFF, 0x10, 0x20, 0x30}},
      {kDibArgb, 0xFF102030, {0x30, 0x20, 0x10, 0xFF}},
      {kDibRgb, 0xFF102030, {0x30, 0x20, 0x10}},
      {kDibRgb, 0xFF404040, {0x40, 0x40, 0x40}},
      {kDib8bppRgb, 0xFF000077, {0x77}},
      {kDib8bppMask, 0x99000000, {0x99}},
      {kDib8bppCmyk, 0x10, {0xEF}},
  };
  for (const ClearCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.format);
    std::unique_ptr<CQV_DIBitmap> bitmap(MakeBitmap(3, 2, c.format));
    bitmap->Clear(c.color);
    Bytes expected;
    // The bitmap is 3 x 2, so the pixel is repeated six times. Two rows are needed to see that the
    // fill goes beyond the first.
    for (int i = 0; i < 6; ++i) expected.insert(expected.end(), c.pixel.begin(), c.pixel.end());
    EXPECT_EQ(RowBytesOf(bitmap.get()), expected);
  }
  std::unique_ptr<CQV_DIBitmap> bits(MakeBitmap(8, 2, kDib1bppRgb));
  bits->Clear(0xFFFFFFFF);
  EXPECT_EQ(RowBytesOf(bits.get()), Bytes({0xFF, 0xFF}));
  bits->Clear(0xFF000000);
  EXPECT_EQ(RowBytesOf(bits.get()), Bytes({0, 0}));
  // With a palette set, Clear has to search for the colour, which makes a failed lookup possible.
  const uint32_t palette[2] = {0xFF000000, 0xFFFFFFFF};
  bits->SetPalette(palette, 2);
  bits->Clear(0x12345678);  // in no entry: -1 counts as non-zero
  EXPECT_EQ(RowBytesOf(bits.get()), Bytes({0xFF, 0xFF}));
}

TEST(DibTest, CloneShiftsOneBitRowsToTheClipsLeftColumn) {
  // Row bits 0001 1011 0100 0000: from column 3 on they read 1101 1010 0000 ...
  std::unique_ptr<CQV_DIBitmap> bits(MakeBitmap(16, 1, kDib1bppRgb, {0x1B, 0x40}));
  const CQV_Rect clip(3, 0, 16, 1);
  std::unique_ptr<CQV_DIBitmap> clone(bits->Clone(&clip));
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->m_Width, 13);
  EXPECT_EQ(clone->GetScanline(0)[0], 0xDA);
  // The clone is 13 pixels wide, so only the upper five bits of its second byte belong to the
  // image. The other three are masked out and left unspecified.
  EXPECT_EQ(clone->GetScanline(0)[1] & 0xF8, 0x00);

  std::unique_ptr<CQV_DIBitmap> rgb(
      MakeBitmap(3, 2, kDibRgba, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}));
  rgb->m_pAlphaMask->GetWritableScanline(1)[2] = 77;
  // The clip reaches past the 3 x 2 image and is cut to it, which leaves columns 1 and 2 of row 1.
  // The mask is cut the same way, so the 77 set at column 2 ends up at column 1 of the clone.
  const CQV_Rect corner(1, 1, 9, 9);
  std::unique_ptr<CQV_DIBitmap> part(rgb->Clone(&corner));
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(RowBytesOf(part.get()), Bytes({13, 14, 15, 16, 17, 18}));
  EXPECT_EQ(RowBytesOf(part->m_pAlphaMask), Bytes({255, 77}));
  const CQV_Rect outside(5, 5, 9, 9);
  // A clip that misses the image gives null and not an empty bitmap, so callers have to check the
  // result.
  EXPECT_EQ(rgb->Clone(&outside), nullptr);
}

TEST(DibTest, DownSampleScanlineScalesAndMirrors) {
  std::unique_ptr<CQV_DIBitmap> rgb(MakeBitmap(4, 1, kDibRgb, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}));
  Bytes row(8 * 3);
  // The third argument is the bits per pixel of the output and the fourth its full width. Going
  // from four pixels to eight repeats each one, with no blending between neighbours.
  rgb->DownSampleScanline(0, row.data(), 24, 8, 0, 0, 8);
  EXPECT_EQ(row, Bytes({1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4}));
  Bytes mirrored(4 * 3);
  // The fifth argument mirrors the row: pixels change places, but the bytes within a pixel keep
  // their order.
  rgb->DownSampleScanline(0, mirrored.data(), 24, 4, 1, 0, 4);
  EXPECT_EQ(mirrored, Bytes({4, 4, 4, 3, 3, 3, 2, 2, 2, 1, 1, 1}));

  std::unique_ptr<CQV_DIBitmap> bits(MakeBitmap(2, 1, kDib1bppRgb, {0x40}));
  uint32_t palette[2] = {0xFF0000FF, 0xFF00FF00};
  bits->SetPalette(palette, 2);
  Bytes colors(2 * 4);
  // The byte 0x40 holds the pixels 0 and 1. With 32-bit output they are replaced by their palette
  // colours, so entry 0, 0xFF0000FF, is written as FF 00 00 FF.
  bits->DownSampleScanline(0, colors.data(), 32, 2, 0, 0, 2);
  EXPECT_EQ(colors, Bytes({0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF}));
  Bytes bytes(2);
  bits->DownSampleScanline(0, bytes.data(), 8, 2, 0, 0, 2);  // one-byte rows ignore the palette
  EXPECT_EQ(bytes, Bytes({0, 0xFF}));
}

TEST(DibTest, TransferBitmapClipsAndConverts) {
  std::unique_ptr<CQV_DIBitmap> dest(MakeBitmap(4, 2, kDibRgb));
  std::unique_ptr<CQV_DIBitmap> source(MakeBitmap(2, 2, kDibRgb, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  // Placed at column 3: only the first source column fits.
  ASSERT_TRUE(dest->TransferBitmap(3, 1, 2, 2, source.get(), 0, 0));
  EXPECT_EQ(RowBytesOf(dest.get()),
            Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3}));

  std::unique_ptr<CQV_DIBitmap> grey(MakeBitmap(2, 1, kDib8bppRgb));
  std::unique_ptr<CQV_DIBitmap> white(MakeBitmap(2, 1, kDibRgb, {255, 255, 255, 0, 0, 255}));
  // The pixels are converted to the destination's format, which itself does not change.
  ASSERT_TRUE(grey->TransferBitmap(0, 0, 2, 1, white.get(), 0, 0));
  EXPECT_EQ(RowBytesOf(grey.get()), Bytes({255, 76}));  // grey of pure red: 255 x 30 / 100

  std::unique_ptr<CQV_DIBitmap> bits(MakeBitmap(16, 1, kDib1bppRgb, {0, 0}));
  std::unique_ptr<CQV_DIBitmap> ones(MakeBitmap(4, 1, kDib1bppRgb, {0xF0}));
  // Columns 6 to 9 cross a byte boundary: two bits land at the end of the first byte, 0x03, and
  // two at the start of the second, 0xC0.
  ASSERT_TRUE(bits->TransferBitmap(6, 0, 4, 1, ones.get(), 0, 0));
  EXPECT_EQ(RowBytesOf(bits.get()), Bytes({0x03, 0xC0}));

  CQV_DIBitmap empty;
  // A bitmap without a buffer refuses the transfer.
  EXPECT_FALSE(empty.TransferBitmap(0, 0, 1, 1, source.get(), 0, 0));
}

TEST(DibTest, OverlapRectKeepsTheCopyInsideBothBitmapsAndTheClip) {
  std::unique_ptr<CQV_DIBitmap> dest(MakeBitmap(100, 100, kDibRgb));
  CQV_ClipRegion clip(100, 100);
  clip.IntersectRect(CQV_Rect(0, 0, 60, 100));
  int32_t left = -5, top = 90, width = 80, height = 30, srcLeft = 0, srcTop = 0;
  // The position and size go in and come out through the same variables. Moving the left edge from
  // -5 to 0 moves srcLeft to 5, and a source 50 wide then has 45 columns left. That ends before
  // the clip's edge at 60. The height is cut from 30 to 100 - 90 = 10.
  dest->GetOverlapRect(left, top, width, height, 50, 50, srcLeft, srcTop, &clip);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(top, 90);
  EXPECT_EQ(width, 45);  // source columns 5..49
  EXPECT_EQ(height, 10);
  EXPECT_EQ(srcLeft, 5);
  EXPECT_EQ(srcTop, 0);
  // Column 101 lies beyond the destination, which is 100 wide. No overlap is reported as width and
  // height 0, so callers must test the size before copying.
  left = 101;
  width = 5;
  height = 5;
  dest->GetOverlapRect(left, top, width, height, 50, 50, srcLeft, srcTop, nullptr);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
}

// The copy must carry three separate things: the indices, the changed palette entry and the alpha
// mask. Each is given a value that differs from its default, so a part left behind would show.
TEST(DibTest, CopyTakesPixelsPaletteAndMask) {
  std::unique_ptr<CQV_DIBitmap> source(MakeBitmap(2, 1, kDib8bppRgba, {4, 9}));
  source->SetPaletteEntry(4, 0xFF010203);
  source->m_pAlphaMask->GetWritableScanline(0)[1] = 3;
  CQV_DIBitmap copy;
  ASSERT_TRUE(copy.Copy(source.get()));
  EXPECT_EQ(RowBytesOf(&copy), Bytes({4, 9}));
  EXPECT_EQ(copy.GetPaletteEntry(4), 0xFF010203u);
  EXPECT_EQ(RowBytesOf(copy.m_pAlphaMask), Bytes({255, 3}));
  EXPECT_FALSE(copy.Copy(source.get()));  // only on an empty bitmap
}

TEST(DibTest, CountedBitmapsLiveWhileAHandleRefersToThem) {
  CQV_CountRef<CQV_DIBitmap> first;
  // New makes an empty bitmap and gives the handle the first reference, so Create still has to
  // follow. The plain pointer is not counted and keeps nothing alive.
  CQV_DIBitmap* bitmap = first.New();
  ASSERT_NE(bitmap, nullptr);
  ASSERT_TRUE(bitmap->Create(2, 2, kDib8bppMask));
  EXPECT_EQ(first.RefCount(), 1);
  {
    // Copying the handle shares the bitmap and raises the count. The end of the block destroys the
    // second handle and brings the count back to 1.
    CQV_CountRef<CQV_DIBitmap> second = first;
    EXPECT_EQ(second.Get(), bitmap);
    EXPECT_EQ(first.RefCount(), 2);
  }
  EXPECT_EQ(first.RefCount(), 1);
  first.Release();
  EXPECT_EQ(first.Get(), nullptr);
}

TEST(DibTest, BitmapStorerCollectsRowsAndAlpha) {
  CQV_BitmapStorer storer;
  uint32_t palette[256] = {};
  palette[1] = 0xFFABCDEF;
  // SetInfo creates the bitmap, so it has to come before the first row is stored.
  ASSERT_TRUE(storer.SetInfo(2, 2, kDib8bppRgba, palette));
  const uint8_t row[4] = {1, 2, 0, 0};
  const uint8_t alpha[4] = {50, 60, 0, 0};
  // Only row 1 is delivered. Row 0 keeps what a new bitmap holds: index 0 and alpha 255.
  storer.ComposeScanline(1, row, alpha);
  // Detaching passes ownership to the caller and leaves the storer without a bitmap, so the bitmap
  // has to be freed here.
  std::unique_ptr<CQV_DIBitmap> bitmap(storer.DetachBitmap());
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(storer.GetBitmap(), nullptr);
  EXPECT_EQ(RowBytesOf(bitmap.get()), Bytes({0, 0, 1, 2}));
  EXPECT_EQ(RowBytesOf(bitmap->m_pAlphaMask), Bytes({255, 255, 50, 60}));
  EXPECT_EQ(bitmap->GetPaletteEntry(1), 0xFFABCDEFu);
  // A width of 0 makes the creation fail, and the storer must then report no bitmap at all.
  EXPECT_FALSE(storer.SetInfo(0, 2, kDibRgb, nullptr));
  EXPECT_EQ(storer.GetBitmap(), nullptr);
}

}  // namespace
