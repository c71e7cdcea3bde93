// The scanline compositor's choice of row per format pair, and its rows through that choice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/graphics/blend.h"
#include "core/graphics/dib.h"
#include "core/graphics/raster/scanline_compositor.h"
#include "core/simd/simd_context.h"

using Bytes = std::vector<uint8_t>;

// In the refused rows the transparency of 0 is only a filler: the loop compares that field only
// when Init is expected to succeed.
TEST(ScanlineCompositor, InitChoosesTheTransparencyIndexOrRefuses) {
  struct Case {
    uint32_t dest, src;
    int32_t blend;
    bool clip, ok;
    int32_t transparency;
  } cases[] = {
      {kDibRgb, kDibArgb, kBlendNormal, false, true, 6},
      {kDibRgb, kDibArgb, kBlendMultiply, true, true, 10},
      {kDibArgb, kDibRgb, kBlendNormal, false, true, 5},
      {kDibRgb, kDibCmyk, kBlendNormal, false, true, 23},
      {kDibArgb, kDib1bppRgb, kBlendNormal, false, true, 11},
      {kDibCmyk, kDibRgb, kBlendNormal, false, false, 0},
      {kDib1bppRgb, kDibRgb, kBlendNormal, false, false, 0},
  };
  for (const Case& c : cases) {
    CQV_ScanlineCompositor compositor;
    EXPECT_EQ(c.ok, compositor.Init(c.dest, c.src, 4, nullptr, 0, c.blend, c.clip, false, 0, nullptr))
        << std::hex << c.dest << " " << c.src;
    if (c.ok) {
      EXPECT_EQ(c.transparency, compositor.m_Transparency) << std::hex << c.dest << " " << c.src;
    }
  }
  CQV_ScanlineCompositor toMask;
  EXPECT_TRUE(toMask.Init(kDib8bppMask, kDib8bppRgb, 2, nullptr, 0, 0, false, false, 0, nullptr));
  EXPECT_EQ(nullptr, toMask.m_pSrcPalette);
  // The destination starts at 0 and 7 and the source values differ, yet both bytes must become
  // 255: neither the old mask nor the grey level counts, only that the source pixel is opaque.
  Bytes mask = {0, 7}, src = {1, 2};
  toMask.CompositePaletteLine(nullptr, mask.data(), src.data(), 0, 2, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(Bytes({255, 255}), mask);
}

TEST(ScanlineCompositor, OpaqueRgbOverArgbCopiesAndSetsAlpha) {
  CQV_ScanlineCompositor compositor;
  ASSERT_TRUE(compositor.Init(kDibArgb, kDibRgb, 2, nullptr, 0, kBlendNormal, false, false, 0, nullptr));
  // The starting alphas, 0 and 77, differ so that the check shows the alpha byte being overwritten
  // with 255 rather than merged with what was there.
  Bytes dest = {9, 9, 9, 0, 9, 9, 9, 77};
  const Bytes src = {1, 2, 3, 4, 5, 6};
  compositor.CompositeRgbLine(nullptr, dest.data(), src.data(), 2, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(Bytes({1, 2, 3, 255, 4, 5, 6, 255}), dest);
}

// 0x218 has 3-byte pixels: a bit-mask row must stay inside them (the buffers are exact, so an
// overrun shows under AddressSanitizer) and put its alpha into the alpha row.
TEST(ScanlineCompositor, BitMaskOntoRgbWithAlphaRowWritesThreeBytesPerPixel) {
  CQV_ScanlineCompositor compositor;
  ASSERT_TRUE(compositor.Init(kDibRgba, kDib1bppMask, 5, nullptr, 0xFF336699, kBlendNormal, false, false, 0,
                              nullptr));
  Bytes dest(15, 0), alpha(5, 0);
  // Bits are read from the high end: 0xA8 is 10101000, so its first five bits are 1, 0, 1, 0, 1.
  // The colour 0xFF336699 lands in memory as B, G, R, that is 0x99, 0x66, 0x33.
  const Bytes bits = {0xA8};  // pixels 0, 2 and 4 set
  compositor.CompositeBitMaskLine(nullptr, dest.data(), bits.data(), 0, 5, nullptr, alpha.data(), false);
  EXPECT_EQ(Bytes({0x99, 0x66, 0x33, 0, 0, 0, 0x99, 0x66, 0x33, 0, 0, 0, 0x99, 0x66, 0x33}), dest);
  EXPECT_EQ(Bytes({255, 0, 255, 0, 255}), alpha);
}

TEST(ScanlineCompositor, MaskRowsPaintTheColourByCoverage) {
  CQV_ScanlineCompositor compositor;
  ASSERT_TRUE(
      compositor.Init(kDibRgb, kDib8bppMask, 2, nullptr, 0xFFFF0000, kBlendNormal, true, false, 0, nullptr));
  Bytes dest(6, 0);
  const Bytes mask = {255, 0};
  // Mask and clip multiply. Pixel 0 gets 255 * 128 / 255 = 128, so opaque red over black leaves
  // 128 in the third byte, R. Pixel 1 has mask 0, so its full clip value changes nothing.
  const uint8_t clip[2] = {128, 255};
  compositor.CompositeByteMaskLine(nullptr, dest.data(), mask.data(), 2, clip, nullptr, false);
  EXPECT_EQ(Bytes({0, 0, 128, 0, 0, 0}), dest);
}

TEST(ScanlineCompositor, InvertedGreyDestinationKeepsUntouchedPixels) {
  CQV_ScanlineCompositor compositor;
  ASSERT_TRUE(compositor.Init(kDib8bppCmyk, kDibCmyk, 2, nullptr, 0, kBlendNormal, true, false, 0, nullptr));
  Bytes dest = {40, 200};
  const Bytes src = {0, 0, 0, 0, 0, 0, 0, 0};  // no ink: white
  // Clip 0 must leave the first byte at 40. Clip 255 replaces the second, and since this format
  // stores grey inverted, white is written as 0 and not 255.
  const uint8_t clip[2] = {0, 255};
  compositor.CompositeCmykLine(nullptr, dest.data(), src.data(), 2, clip, nullptr, nullptr, false);
  EXPECT_EQ(Bytes({40, 0}), dest);
}

TEST(ScanlineCompositor, CmykSourceOverRgbComposesItsDeviceConversion) {
  CQV_ScanlineCompositor compositor;
  ASSERT_TRUE(compositor.Init(kDibRgb, kDibCmyk, 1, nullptr, 0, kBlendNormal, false, false, 0, nullptr));
  // The old bytes are 7, so a row that leaves the destination alone cannot pass; no ink must come
  // out as white, 255 in each channel.
  Bytes dest(3, 7);
  const Bytes src = {0, 0, 0, 0};
  compositor.CompositeCmykLine(nullptr, dest.data(), src.data(), 1, nullptr, nullptr, nullptr, false);
  EXPECT_EQ(Bytes({255, 255, 255}), dest);
}

TEST(ScanlineCompositor, ForceScalarSwitchHidesTheProcessorFeatures) {
  // Every processor the kernels run on has SSE2 (level 4); the switch takes it down to level 0.
  const char* before = std::getenv("KTW_FORCE_SCALAR");
  // The value is copied because the pointer from getenv may be invalidated by the setenv and
  // unsetenv calls below. Afterwards the pointer is only tested for null, to tell an unset
  // variable from an empty one.
  const std::string saved = before ? before : "";
  const bool kernelsRun = __builtin_cpu_supports("sse4.1");
  ::unsetenv("KTW_FORCE_SCALAR");
  EXPECT_EQ(IsSimdLevelAtLeast(4) != 0, kernelsRun);
  ::setenv("KTW_FORCE_SCALAR", "0", 1);
  // The value "0" must act like an unset variable. The answers also have to follow each change of
  // the environment within one process, so a result kept from the first call would fail here.
  EXPECT_EQ(IsSimdLevelAtLeast(4) != 0, kernelsRun);
  ::setenv("KTW_FORCE_SCALAR", "1", 1);
  EXPECT_FALSE(IsSimdLevelAtLeast(1));
  // With the switch on, level 0 is the one level still granted; the lowest real level, 1, and the
  // high value 64 are both refused.
  EXPECT_TRUE(IsSimdLevelAtLeast(0));
  EXPECT_FALSE(IsSimdLevelAtLeast(64));
  // The environment is shared by the whole test process, so the caller's setting is put back for
  // the tests that run after this one.
  if (before)
    ::setenv("KTW_FORCE_SCALAR", saved.c_str(), 1);
  else
    ::unsetenv("KTW_FORCE_SCALAR");
}
