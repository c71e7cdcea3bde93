// The span renderer's blenders beyond plain RGB: CMYK with and without an alpha row, gray with an
// alpha row, 1-bpp bits, knockout over a backdrop, and colours converted through an ICC transform
// (held against Little CMS's transicc, liblcms2-utils, on Ghostscript's CMYK profile).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "core/codec/codec_module_set.h"
#include "core/codec/icc_module.h"
#include "core/graphics/graphics_root.h"
#include "core/graphics/raster/span_renderer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The engine's integer rules, as the blenders are defined by them.
uint32_t Merge(uint32_t b, uint32_t s, uint32_t a) {
  // Division truncates, so the order of operations matters to the exact comparisons below. Weight
  // 0 returns b and 255 returns s; Merge(10, 200, 128) is (1270 + 25600) / 255 = 105.
  return (b * (255 - a) + s * a) / 255;
}
// The alpha is that of the two layers together; the ratio is the weight the source colour gets
// when it is merged into the stored colour.
struct OverResult {
  uint32_t alpha, ratio;
};
OverResult Over(uint32_t da, uint32_t sa) {
  // For da 90 and sa 150 the product term is 13500 / 255 = 52, so alpha is 188 and the ratio 150 *
  // 255 / 188 = 203. Over an empty destination the ratio is 255, which takes the source colour
  // whole. If both are 0 the guard avoids a division by zero.
  const uint32_t a = uint8_t(da + sa - da * sa / 255);
  return {a, a ? sa * 255 / a : 0};
}

// One row: column x0 + i gets covers[i].
void RenderRow(CQV_SpanRenderer& renderer, int32_t x0, const std::vector<uint8_t>& covers, int32_t y = 0) {
  CQV_Scanline scanline;
  // The range is half open and must hold each cell added below. A failed ASSERT here leaves only
  // this helper, not the test that called it.
  ASSERT_TRUE(scanline.Reset(x0, x0 + int32_t(covers.size())));
  scanline.SetY(y);
  for (size_t i = 0; i < covers.size(); ++i) scanline.AddCell(x0 + int32_t(i), covers[i]);
  renderer.Render(scanline);
}

// All four bytes of a CMYK colour are ink, so there is no room for alpha in it. The tests pass the
// alpha in the low byte of the same argument, combined with this flag.
constexpr uint32_t kCmykType = 0x100;

TEST(RasterSpanBlenders, CmykFollowsCoverAndAlphaRow) {
  const uint8_t start[4] = {10, 20, 30, 40};
  const uint32_t color = 0xC8643200;  // C 200, M 100, Y 50, K 0
  const uint8_t ink[4] = {200, 100, 50, 0};
  // The span lands on columns 2 to 5 and mixes opaque, partial and zero cover. Columns 0, 1, 6 and
  // 7 lie outside it and must keep their starting bytes.
  const std::vector<uint8_t> covers = {255, 128, 0, 255};
  for (uint32_t format : {uint32_t(kDibCmyk), uint32_t(kDibCmyka)}) {
    for (uint32_t alpha : {255u, 150u}) {
      for (bool fullCover : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << format << std::dec << " alpha " << alpha << " full " << fullCover);
        CQV_DIBitmap device;
        ASSERT_TRUE(device.Create(8, 1, format));
        uint8_t* row = device.GetWritableScanline(0);
        for (int32_t x = 0; x < 8; ++x) std::copy(start, start + 4, row + x * 4);
        // Only a bitmap with a separate alpha mask has this row. The null pointer also selects the
        // plain rule in the expectations below.
        uint8_t* alphaRow = device.m_pAlphaMask ? device.m_pAlphaMask->GetWritableScanline(0) : nullptr;
        const uint8_t startAlpha = 90;
        if (alphaRow) std::fill(alphaRow, alphaRow + 8, startAlpha);
        CQV_SpanRenderer renderer;
        ASSERT_TRUE(
            renderer.Init(&device, nullptr, nullptr, color, fullCover, false, kCmykType | alpha, nullptr));
        RenderRow(renderer, 2, covers);
        for (int32_t col = 0; col < 8; ++col) {
          const int32_t i = col - 2;
          // With alpha 150, cover 128 gives a source alpha of 150 * 128 / 255 = 75. With an alpha
          // row and full cover the cell of cover 0 at column 4 is painted as well, but columns
          // outside the span still are not.
          const uint32_t cover = i >= 0 && i < int32_t(covers.size()) ? covers[size_t(i)] : 0;
          // full cover applies only with an alpha row
          const uint32_t src = i < 0 || i >= int32_t(covers.size()) ? 0
                               : alphaRow && fullCover              ? alpha
                                                                    : alpha * cover / 255;
          uint32_t weight = src, newAlpha = startAlpha;
          if (src == 255)
            newAlpha = alpha;
          else if (src && alphaRow) {
            // The stored alpha changes how strongly the ink counts. Source alpha 75 over 90 gives
            // alpha 139 and ratio 75 * 255 / 139 = 137, so the first channel becomes Merge(10,
            // 200, 137) = 112; without an alpha row the weight would stay 75.
            const OverResult o = Over(startAlpha, src);
            weight = o.ratio;
            newAlpha = o.alpha;
          }
          for (int32_t k = 0; k < 4; ++k) {
            const uint32_t expected = !src ? start[k] : src == 255 ? ink[k] : Merge(start[k], ink[k], weight);
            EXPECT_EQ(row[col * 4 + k], expected) << "col " << col << " channel " << k;
          }
          if (alphaRow) {
            EXPECT_EQ(alphaRow[col], src ? newAlpha : startAlpha) << "col " << col;
          }
        }
      }
    }
  }
}

// Runs of opaque covers are stored without per-pixel arithmetic; every pixel must still be what
// the per-pixel rule gives: merge(byte, channel, alpha x cover / 255), the colour outright at 255.
TEST(RasterSpanBlenders, RgbRunsOfOpaqueCoversFollowThePixelRule) {
  std::vector<uint8_t> covers(83);
  // Each group of 29 cells has 20 opaque ones followed by 9 of varying cover, so runs start and
  // stop several times, and the last group is cut short. Starting at column 3 also keeps the runs
  // from beginning at the edge of the row.
  for (size_t i = 0; i < covers.size(); ++i) covers[i] = i % 29 < 20 ? 255 : uint8_t(i * 37);
  const uint8_t bgr[3] = {0x30, 0x60, 0x90};  // as stored
  for (uint32_t format : {uint32_t(kDibRgb), uint32_t(kDibRgb32)}) {
    for (uint32_t alpha : {255u, 200u}) {
      for (bool fullCover : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << format << std::dec << " alpha " << alpha << " full " << fullCover);
        CQV_DIBitmap device;
        ASSERT_TRUE(device.Create(90, 1, format));
        uint8_t* row = device.GetWritableScanline(0);
        const int32_t bpp = device.m_bpp / 8;
        for (int32_t i = 0; i < 90 * bpp; ++i) row[i] = uint8_t(i * 11);
        // The expected values merge into the old bytes, so these are saved before the renderer
        // overwrites them. The varied fill makes a write to the wrong column or channel visible.
        const Bytes before(row, row + 90 * bpp);
        CQV_SpanRenderer renderer;
        ASSERT_TRUE(
            renderer.Init(&device, nullptr, nullptr, alpha << 24 | 0x906030, fullCover, false, 0, nullptr));
        RenderRow(renderer, 3, covers);
        for (int32_t x = 0; x < 90; ++x) {
          // Here full cover counts as 255 in both formats, without the need for an alpha row that
          // the CMYK case has. The span ends before column 86, which is 3 + 83.
          const uint32_t cover = x < 3 || x >= 86 ? 0 : fullCover ? 255 : covers[size_t(x - 3)];
          const uint32_t src = alpha * cover / 255;
          for (int32_t c = 0; c < 3; ++c) {
            const uint32_t old = before[size_t(x * bpp + c)];
            const uint32_t want = src == 255 ? bgr[c] : src ? Merge(old, bgr[c], src) : old;
            ASSERT_EQ(row[x * bpp + c], want) << "column " << x << " channel " << c;
          }
        }
      }
    }
  }
}

TEST(RasterSpanBlenders, GrayWithAlphaRowComposesOverTheMask) {
  // Gray of RGB (200, 100, 50) = (200*30 + 100*59 + 50*11) / 100 = 124.
  for (bool fullCover : {false, true}) {
    SCOPED_TRACE(fullCover);
    CQV_DIBitmap device;
    ASSERT_TRUE(device.Create(4, 1, kDib8bppRgba));
    ASSERT_NE(device.m_pAlphaMask, nullptr);
    uint8_t* row = device.GetWritableScanline(0);
    uint8_t* alphaRow = device.m_pAlphaMask->GetWritableScanline(0);
    // Each alpha meets a different cover: empty, half-way and opaque destinations take source
    // alphas 200, 100 and 50. In column 1 this gives alpha 161 and ratio 158, so grey 40 becomes
    // Merge(40, 124, 158) = 92. The last column has cover 0 and changes only under full cover.
    const uint8_t gray[4] = {40, 40, 40, 40}, alpha[4] = {0, 100, 255, 100};
    std::copy(gray, gray + 4, row);
    std::copy(alpha, alpha + 4, alphaRow);
    CQV_SpanRenderer renderer;
    ASSERT_TRUE(renderer.Init(&device, nullptr, nullptr, 0xC8C86432, fullCover, false, 0, nullptr));
    const std::vector<uint8_t> covers = {255, 128, 64, 0};
    RenderRow(renderer, 0, covers);
    for (int32_t col = 0; col < 4; ++col) {
      const uint32_t src = fullCover ? 200 : 200 * covers[size_t(col)] / 255;
      if (!src) {
        EXPECT_EQ(row[col], gray[col]);
        EXPECT_EQ(alphaRow[col], alpha[col]);
        continue;
      }
      const OverResult o = Over(alpha[col], src);
      EXPECT_EQ(row[col], Merge(gray[col], 124, o.ratio)) << col;
      EXPECT_EQ(alphaRow[col], o.alpha) << col;
    }
  }
}

TEST(RasterSpanBlenders, BitsSetOnlyTheVisibleColumnsWithThePaletteIndex) {
  struct Case {
    uint32_t color;
    bool palette;
    uint8_t fill;
    uint8_t expected[3];
  };
  // Clip box columns 5..18 of 24; the span covers columns 2..20 (cover 0 at column 12).
  const Case cases[] = {
      {0xFFFFFFFF, false, 0x00, {0x07, 0xF7, 0xE0}},  // white without palette: index 1 sets
      {0xFF000000, false, 0xFF, {0xF8, 0x08, 0x1F}},  // black without palette: index 0 clears
      {0xFF123456, true, 0x00, {0x07, 0xF7, 0xE0}},   // matches palette entry 1
      {0xFF654321, true, 0xFF, {0xF8, 0x08, 0x1F}},   // matches neither: index 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.color);
    CQV_DIBitmap device;
    ASSERT_TRUE(device.Create(24, 1, kDib1bppRgb));
    if (c.palette) {
      const uint32_t entries[2] = {0xFF000000, 0xFF123456};
      device.SetPalette(entries, 2);
    }
    std::fill(device.GetWritableScanline(0), device.GetWritableScanline(0) + 3, c.fill);
    CQV_ClipRegion clip(24, 1);
    // The right edge is exclusive, so 19 makes column 18 the last visible one. Byte 0 then shows
    // columns 5 to 7 (0x07), byte 1 all but column 12 (0xF7) and byte 2 columns 16 to 18 (0xE0);
    // the clearing cases expect the complements.
    clip.IntersectRect(CQV_Rect(5, 0, 19, 1));
    CQV_SpanRenderer renderer;
    ASSERT_TRUE(renderer.Init(&device, nullptr, &clip, c.color, false, false, 0, nullptr));
    // A cover of 200 is partial, yet one bit cannot hold a blend: any pixel expected to change
    // takes the index whole.
    std::vector<uint8_t> covers(19, 200);
    covers[10] = 0;
    RenderRow(renderer, 2, covers);
    const uint8_t* row = device.GetScanline(0);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(row[i], c.expected[i]) << "byte " << i;
  }
}

TEST(RasterSpanBlenders, KnockoutComposesTheBackdropNotThePriorDrawing) {
  const uint8_t backdrop[4] = {20, 40, 60, 100};  // B, G, R, A
  // The earlier drawing differs strongly from the backdrop, so composing over the wrong one of the
  // two gives other numbers.
  const uint8_t drawn[4] = {200, 200, 200, 200};
  const uint32_t alpha = 128, r = 250, g = 120, b = 10;
  const uint32_t color = alpha << 24 | r << 16 | g << 8 | b;
  struct Case {
    uint32_t format;
    bool rgbOrder;
  };
  for (const Case& c : {Case{kDibArgb, false}, Case{kDibArgb, true}, Case{kDibRgb, false}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.format << " rgb order " << c.rgbOrder);
    const int32_t bpp = c.format == kDibArgb ? 4 : 3;
    CQV_DIBitmap device, group;
    ASSERT_TRUE(device.Create(3, 1, c.format));
    ASSERT_TRUE(group.Create(3, 1, c.format));
    for (int32_t x = 0; x < 3; ++x) {
      std::copy(drawn, drawn + bpp, device.GetWritableScanline(0) + x * bpp);
      std::copy(backdrop, backdrop + bpp, group.GetWritableScanline(0) + x * bpp);
    }
    CQV_SpanRenderer renderer;
    ASSERT_TRUE(renderer.Init(&device, &group, nullptr, color, false, c.rgbOrder, 0, nullptr));
    const std::vector<uint8_t> covers = {255, 100, 0};
    RenderRow(renderer, 0, covers);
    const uint8_t* p = device.GetScanline(0);
    // Only the colour's channels swap with the byte order. The backdrop and the drawn pixel are
    // taken byte by byte as they lie in memory.
    const uint32_t comp[3] = {c.rgbOrder ? r : b, g, c.rgbOrder ? b : r};
    for (int32_t col = 0; col < 3; ++col) {
      const uint32_t cover = covers[size_t(col)];
      for (int32_t k = 0; k < 3; ++k) {
        uint32_t expected;
        if (bpp == 4 && !c.rgbOrder) {
          // Normal-order ARGB: full cover replaces with the colour at alpha s, whatever was drawn.
          expected = cover == 0 ? drawn[k] : cover == 255 ? comp[k] : Merge(drawn[k], comp[k], cover);
        } else if (bpp == 4) {
          // The colour is first composed over the backdrop, and the cover then fades that result
          // in over the drawn pixel. Backdrop alpha 100 under 128 gives alpha 178 and ratio 128 *
          // 255 / 178 = 183.
          const OverResult o = Over(backdrop[3], alpha);
          expected = Merge(drawn[k], Merge(backdrop[k], comp[k], o.ratio), cover);
        } else {
          // Without alpha the colour's own alpha is the weight. At cover 100 the first byte is
          // Merge(20, 10, 128) = 14, then Merge(200, 14, 100) = 127.
          expected = Merge(drawn[k], Merge(backdrop[k], comp[k], alpha), cover);
        }
        EXPECT_EQ(p[col * bpp + k], expected) << "col " << col << " channel " << k;
      }
      if (bpp == 4 && !c.rgbOrder) {
        // The alpha byte fades like the colour bytes: at cover 100 it is Merge(200, 128, 100) =
        // 171.
        const uint32_t expectedAlpha = cover == 0     ? drawn[3]
                                       : cover == 255 ? alpha
                                                      : Merge(drawn[3], alpha, cover);
        EXPECT_EQ(p[col * 4 + 3], expectedAlpha) << col;
      }
      if (bpp == 4 && c.rgbOrder) {
        EXPECT_EQ(p[col * 4 + 3], Over(backdrop[3], alpha).alpha) << col;
      }
    }
  }
}

// transicc's answer for one colour, scaled to 0..255 per output channel.
std::vector<double> Transicc(const std::string& in, const std::string& out, const std::vector<double>& values,
                             double outScale) {
  // The command goes through a shell, so the profile names must not contain a single quote. If the
  // tool cannot run or prints no number the result is empty, which is why callers check its size
  // before indexing.
  std::ostringstream command;
  command << "echo '";
  for (double v : values) command << v << " ";
  command << "' | transicc -n -t0 -i'" << in << "' -o'" << out << "' 2>/dev/null";
  std::vector<double> result;
  FILE* pipe = ::popen(command.str().c_str(), "r");
  if (!pipe) return result;
  // Reading stops at the first text that is not a number. Each value is rescaled from the tool's
  // range: 50 on a scale of 100 becomes 127.5.
  double v;
  while (std::fscanf(pipe, "%lf", &v) == 1) result.push_back(v * 255.0 / outScale);
  ::pclose(pipe);
  return result;
}

// A file that cannot be opened yields an empty vector and no error, so SetUp checks that the
// profiles exist before reading them.
Bytes ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RasterSpanIcc : public ::testing::Test {
 protected:
  static constexpr const char* kSrgb = "/usr/share/color/icc/sRGB.icc";
  static constexpr const char* kCmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
  void SetUp() override {
    ASSERT_EQ(std::system("command -v transicc > /dev/null"), 0) << "install liblcms2-utils";
    ASSERT_TRUE(std::filesystem::exists(kSrgb)) << "install icc-profiles-free";
    ASSERT_TRUE(std::filesystem::exists(kCmyk)) << "install libgs10-common";
    CreateGraphicsRoot();
    m_pSet = CreateCodecModuleSet();
    ASSERT_NE(m_pSet, nullptr);
    // The set is attached to the root only once both exist; the fixture keeps its own pointer
    // because it also has to destroy the set.
    GetGraphicsRoot()->m_pCodecModules = m_pSet;
    m_Srgb = ReadFile(kSrgb);
    m_CmykProfile = ReadFile(kCmyk);
  }
  void TearDown() override {
    // TearDown runs even when an ASSERT in SetUp stopped early, so the root may not exist yet. The
    // root's pointer is cleared before the set goes away, so that it never refers to a destroyed
    // set.
    if (GetGraphicsRoot()) GetGraphicsRoot()->m_pCodecModules = nullptr;
    DestroyCodecModuleSet(m_pSet);
    DestroyGraphicsRoot();
  }
  ICodec_IccModule* Icc() { return m_pSet->m_pIccModule; }
  CCodec_ModuleSet* m_pSet = nullptr;
  Bytes m_Srgb, m_CmykProfile;
};

TEST_F(RasterSpanIcc, RgbColourOntoCmykNeedsAndUsesTheTransform) {
  // The colour reaches the transform as the bytes B, G, R: the source is flagged byte-swapped.
  const uint32_t kSourceBgr = 0x400;
  CCodec_IccTransform* toCmyk =
      Icc()->CreateTransformToCmyk(m_Srgb.data(), uint32_t(m_Srgb.size()), 3, 1, m_CmykProfile.data(),
                                   uint32_t(m_CmykProfile.size()), 0, kSourceBgr, 0);
  ASSERT_NE(toCmyk, nullptr);
  CQV_DIBitmap device;
  ASSERT_TRUE(device.Create(2, 1, kDibCmyk));
  CQV_SpanRenderer renderer;
  // An RGB colour on a CMYK device is refused when no transform is given. The same renderer must
  // then accept a second Init that supplies one.
  EXPECT_FALSE(renderer.Init(&device, nullptr, nullptr, 0xFFC86432, false, false, 0, nullptr));
  ASSERT_TRUE(renderer.Init(&device, nullptr, nullptr, 0xFFC86432, false, false, 0, toCmyk));
  RenderRow(renderer, 0, {255, 255});
  // transicc takes RGB as 0 to 255 but reports CMYK in percent, hence the output scale of 100. The
  // tolerance of 1.5 below leaves room for rounding to bytes.
  const std::vector<double> expected = Transicc("*sRGB", kCmyk, {200, 100, 50}, 100.0);
  ASSERT_EQ(expected.size(), 4u);
  for (int32_t k = 0; k < 4; ++k) EXPECT_NEAR(device.GetScanline(0)[k], expected[size_t(k)], 1.5) << k;
  EXPECT_EQ(0, std::memcmp(device.GetScanline(0), device.GetScanline(0) + 4, 4));
  Icc()->DestroyTransform(toCmyk);
}

TEST_F(RasterSpanIcc, CmykColourOntoRgbAndGrayThroughTheTransform) {
  CCodec_IccTransform* toSrgb =
      Icc()->CreateTransformToSrgb(m_CmykProfile.data(), uint32_t(m_CmykProfile.size()), 4, 1, 0, 0);
  ASSERT_NE(toSrgb, nullptr);
  const uint32_t cmyk = 0x14283C50;  // 20, 40, 60, 80
  // The CMYK input is expected in percent, so each byte is divided by 2.55: 20 becomes about 7.84.
  // The RGB output already runs to 255 and needs no rescaling.
  const std::vector<double> rgb =
      Transicc(kCmyk, "*sRGB", {20 / 2.55, 40 / 2.55, 60 / 2.55, 80 / 2.55}, 255.0);
  ASSERT_EQ(rgb.size(), 3u);
  for (bool rgbOrder : {false, true}) {
    for (uint32_t format : {uint32_t(kDibRgb), uint32_t(kDibArgb)}) {
      SCOPED_TRACE(testing::Message() << std::hex << format << " rgb order " << rgbOrder);
      CQV_DIBitmap device;
      ASSERT_TRUE(device.Create(1, 1, format));
      CQV_SpanRenderer renderer;
      ASSERT_TRUE(renderer.Init(&device, nullptr, nullptr, cmyk, false, rgbOrder, kCmykType | 255, toSrgb));
      RenderRow(renderer, 0, {255});
      const uint8_t* p = device.GetScanline(0);
      // The reference comes in R, G, B order, while the device holds B, G, R unless the RGB order
      // was asked for; index 2 - ch turns one into the other.
      for (int32_t ch = 0; ch < 3; ++ch)  // R, G, B
        EXPECT_NEAR(p[rgbOrder ? ch : 2 - ch], rgb[size_t(ch)], 1.5) << ch;
      if (format == kDibArgb) {
        EXPECT_EQ(p[3], 255);
      }
    }
  }
  // A gray device takes the transform's first output byte; a transform with more outputs than
  // the one gray byte must not write past it (ASan watches).
  uint8_t bgr[3];
  const uint8_t bytes[4] = {20, 40, 60, 80};
  // The reference comes from running the same transform directly on the four ink bytes, so the
  // grey pixel can be compared exactly, without a tolerance.
  Icc()->TranslateScanline(toSrgb, bgr, bytes, 1);
  CQV_DIBitmap gray;
  ASSERT_TRUE(gray.Create(1, 1, kDib8bppRgb));
  CQV_SpanRenderer renderer;
  ASSERT_TRUE(renderer.Init(&gray, nullptr, nullptr, cmyk, false, false, kCmykType | 255, toSrgb));
  RenderRow(renderer, 0, {255});
  EXPECT_EQ(gray.GetScanline(0)[0], bgr[0]);
  Icc()->DestroyTransform(toSrgb);
}

}  // namespace
