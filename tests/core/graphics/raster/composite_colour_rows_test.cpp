// CMYK, ink and palette composite rows at the points their rules turn on, and the colour-managed
// CMYK row held against Little CMS's transicc (liblcms2-utils) on Ghostscript's CMYK profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/codec/cmyk_to_rgb.h"
#include "core/codec/codec_module_set.h"
#include "core/codec/icc_module.h"
#include "core/graphics/blend.h"
#include "core/graphics/dib.h"
#include "core/graphics/graphics_root.h"
#include "core/graphics/raster/composite_rows_cmyk.h"
#include "core/graphics/raster/composite_rows_palette.h"
#include "core/graphics/raster/scanline_compositor.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(CompositeColourRows, CmykEdgeCases) {
  {
    // No ink over RGB: the device conversion of (0, 0, 0, 0).
    Bytes dest(3, 7), cache(3);
    const Bytes src = {0, 0, 0, 0};
    CompositeRow_Cmyk2Rgb_NoBlend(dest.data(), src.data(), 1, 3, nullptr, cache.data());
    uint8_t r, g, b;
    CmykToRgb(0, 0, 0, 0, &r, &g, &b);
    EXPECT_EQ(Bytes({b, g, r}), dest);
  }
  {
    // Subtractive channels blend inverted: multiply of C 100 over C 100 is 255 - 155*155/255.
    Bytes dest = {100, 0, 0, 0};
    const Bytes src = {100, 0, 0, 0};
    CompositeRow_Cmyk2Cmyk_Blend_NoClip(dest.data(), src.data(), 1, kBlendMultiply);
    EXPECT_EQ(161, dest[0]);
  }
  // Luminosity takes the source's black; hue, saturation and colour keep the backdrop's.
  for (int32_t mode : {kBlendHue, kBlendSaturation, kBlendColor, kBlendLuminosity}) {
    Bytes dest = {20, 200, 60, 30};
    const Bytes src = {180, 10, 90, 210};
    CompositeRow_Cmyk2Cmyk_Blend_NoClip(dest.data(), src.data(), 1, mode);
    EXPECT_EQ(mode == kBlendLuminosity ? 210 : 30, dest[3]) << mode;
  }
}

TEST(CompositeColourRows, InkRowsUnderSaturationOrWithSourceAlphaLeaveTheDestination) {
  const Bytes before = {10, 20, 30, 40, 50, 60};
  const Bytes src = {200, 100, 0, 255, 90, 9};
  Bytes dest = before;
  CompositeRow_Ink2Ink_Blend_NoClip(dest.data(), src.data(), 2, kBlendSaturation, 3);
  EXPECT_EQ(before, dest);
  // Through the compositor's ink line: a source with its own alpha onto a destination without
  // alpha (ink index 128 + 2) has no row; without source alpha (128 + 3) the row runs.
  CQV_ScanlineCompositor compositor;
  ASSERT_TRUE(compositor.Init(kDibRgb, kDibRgb, 2, nullptr, 0, kBlendNormal, false, false, 0, nullptr));
  const uint8_t srcAlpha[2] = {128, 255};
  compositor.m_Transparency = 128 + 2;
  compositor.CompositeInkLine(nullptr, dest.data(), src.data(), 2, nullptr, srcAlpha, nullptr, false);
  EXPECT_EQ(before, dest);
  compositor.m_Transparency = 128 + 3;
  compositor.CompositeInkLine(nullptr, dest.data(), src.data(), 2, nullptr, nullptr, nullptr, false);
  EXPECT_NE(before, dest);
}

TEST(CompositeColourRows, PaletteRowsOntoColourDestinations) {
  const uint32_t palette[2] = {0xFF102030, 0xFFA0B0C0};
  {
    // A transparent ARGB pixel takes the palette colour at the clip's alpha.
    Bytes dest = {1, 2, 3, 0, 4, 5, 6, 255};
    const Bytes src = {1, 0};
    const uint8_t clip[2] = {100, 0};
    CompositeRow_8bppRgb2Argb_NoBlend(dest.data(), src.data(), palette, 2, clip, nullptr);
    EXPECT_EQ(Bytes({0xC0, 0xB0, 0xA0, 100, 4, 5, 6, 255}), dest);
  }
  {
    // A 1-bit source from column 3 starts at bit 0x10: 0x10 set, 0x08 clear.
    Bytes dest(6, 0);
    const uint8_t src[1] = {0x10};
    CompositeRow_1bppRgb2Rgb_NoBlend(dest.data(), src, palette, 2, 3, 3, nullptr);
    EXPECT_EQ(Bytes({0xC0, 0xB0, 0xA0, 0x30, 0x20, 0x10}), dest);
  }
  {
    const uint32_t inks[2] = {0x00000000, 0x11223344};  // CMYK words
    Bytes dest(8, 9);
    const Bytes src = {1, 0};
    CompositeRow_8bppCmyk2Cmyk_NoBlend(dest.data(), src.data(), inks, 2, nullptr, nullptr);
    EXPECT_EQ(Bytes({0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0}), dest);  // C in the word's top byte
  }
}

Bytes ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(CompositeColourRows, ColourManagedCmykRowMatchesTransicc) {
  const char kCmyk[] = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
  ASSERT_EQ(std::system("command -v transicc > /dev/null"), 0) << "install liblcms2-utils";
  ASSERT_TRUE(std::filesystem::exists(kCmyk)) << "install libgs10-common";
  // Rows use a transform only through the graphics root's ICC module.
  CreateGraphicsRoot();
  CCodec_ModuleSet* set = CreateCodecModuleSet();
  ASSERT_NE(set, nullptr);
  GetGraphicsRoot()->m_pCodecModules = set;
  ICodec_IccModule& icc = *set->m_pIccModule;
  const Bytes profile = ReadFile(kCmyk);
  CCodec_IccTransform* transform =
      icc.CreateTransformToSrgb(profile.data(), uint32_t(profile.size()), 4, 1, 0, 0);
  ASSERT_NE(transform, nullptr);
  const Bytes src = {0, 0, 0, 0, 255, 0, 0, 0, 20, 40, 60, 80, 0, 0, 0, 255};
  const int32_t width = 4;
  for (uint32_t destFormat : {uint32_t(kDibRgb), uint32_t(kDibArgb)}) {
    SCOPED_TRACE(destFormat);
    const int32_t bpp = destFormat == kDibArgb ? 4 : 3;
    CQV_ScanlineCompositor compositor;
    ASSERT_TRUE(
        compositor.Init(destFormat, kDibCmyk, width, nullptr, 0, kBlendNormal, false, false, 0, transform));
    Bytes dest(size_t(width * bpp), 77);
    compositor.CompositeCmykLine(nullptr, dest.data(), src.data(), width, nullptr, nullptr, nullptr, false);
    std::string command = "printf '";
    for (int32_t p = 0; p < width; ++p)
      for (int32_t k = 0; k < 4; ++k)
        command += std::to_string(src[size_t(p * 4 + k)] * 100.0 / 255.0) + (k == 3 ? "\\n" : " ");
    command += "' | transicc -n -t0 -i" + std::string(kCmyk) + " -o'*sRGB' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<double> rgb;
    double v;
    while (std::fscanf(pipe, "%lf", &v) == 1)
      rgb.push_back(std::min(255.0, std::max(0.0, v)));  // unbounded mode
    ::pclose(pipe);
    ASSERT_EQ(rgb.size(), size_t(width * 3));
    for (int32_t p = 0; p < width; ++p) {
      for (int32_t ch = 0; ch < 3; ++ch)
        EXPECT_NEAR(dest[size_t(p * bpp + 2 - ch)], rgb[size_t(p * 3 + ch)], 2.0)
            << "pixel " << p << " channel " << ch;
      if (bpp == 4) {
        EXPECT_EQ(dest[size_t(p * 4 + 3)], 255);
      }
    }
  }
  icc.DestroyTransform(transform);
  GetGraphicsRoot()->m_pCodecModules = nullptr;
  DestroyCodecModuleSet(set);
  DestroyGraphicsRoot();
}

}  // namespace
