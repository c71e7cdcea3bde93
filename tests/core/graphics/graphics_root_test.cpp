// The graphics root's life, and how bitmap conversion uses or ignores a colour transform
// depending on whether the root holds a codec module set with an ICC module.
#include "core/graphics/graphics_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "core/codec/cmyk_to_rgb.h"
#include "core/codec/codec_module_set.h"
#include "core/graphics/dib.h"
#include "tests/core/graphics/graphics_test_tools.h"

namespace {

TEST(GraphicsRootTest, ExistsOnlyBetweenCreateAndDestroy) {
  // The root is global, so this also fails when an earlier test left one behind.
  ASSERT_EQ(GetGraphicsRoot(), nullptr);
  CreateGraphicsRoot();
  CQV_GraphicsRoot* root = GetGraphicsRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->m_LargeAllocThreshold, 12000000u);
  EXPECT_EQ(root->m_pCodecModules, nullptr);
  // The ICC module is reached through the root's codec modules, so without a module set there is
  // none.
  EXPECT_EQ(GraphicsIccModule(), nullptr);
  DestroyGraphicsRoot();
  EXPECT_EQ(GetGraphicsRoot(), nullptr);
  DestroyGraphicsRoot();  // nothing left to destroy
}

// Converts three CMYK pixels to 24-bit RGB and returns the row. ConvertFormat changes the bitmap
// in place, so each call starts from a new one.
Bytes ConvertCmykRow(CCodec_IccTransform* transform) {
  std::unique_ptr<CQV_DIBitmap> cmyk(MakeBitmap(3, 1, kDibCmyk, {0, 0, 0, 0, 255, 0, 0, 0, 20, 40, 60, 80}));
  EXPECT_TRUE(cmyk->ConvertFormat(kDibRgb, transform));
  return RowBytesOf(cmyk.get());
}

TEST(GraphicsRootTest, TransformIsIgnoredWithoutAnIccModule) {
  CreateGraphicsRoot();
  uint8_t r, g, b;
  CmykToRgb(255, 0, 0, 0, &r, &g, &b);
  const Bytes builtIn = ConvertCmykRow(nullptr);
  // The second pixel is the pure cyan one passed to CmykToRgb. It starts at byte 3, and bytes run
  // blue, green, red, so its red is byte 5.
  EXPECT_EQ(builtIn[3], b);
  EXPECT_EQ(builtIn[5], r);
  // Never dereferenced: without a module set nothing can run it.
  CCodec_IccTransform* bogus = reinterpret_cast<CCodec_IccTransform*>(uintptr_t(0x10));
  EXPECT_EQ(ConvertCmykRow(bogus), builtIn);
  // Source and destination have the same format, so the transfer must copy the bytes unchanged.
  std::unique_ptr<CQV_DIBitmap> source(MakeBitmap(2, 1, kDibRgb, {1, 2, 3, 4, 5, 6}));
  std::unique_ptr<CQV_DIBitmap> dest(MakeBitmap(2, 1, kDibRgb));
  ASSERT_TRUE(dest->TransferBitmap(0, 0, 2, 1, source.get(), 0, 0, bogus));
  EXPECT_EQ(RowBytesOf(dest.get()), Bytes({1, 2, 3, 4, 5, 6}));
  DestroyGraphicsRoot();
  EXPECT_EQ(ConvertCmykRow(bogus), builtIn);  // nor without a root
}

TEST(GraphicsRootTest, TransformRunsThroughTheRootsIccModule) {
  const char kCmykProfile[] = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
  ASSERT_TRUE(std::filesystem::exists(kCmykProfile)) << kCmykProfile << " is missing: install libgs10-common";
  CreateGraphicsRoot();
  CCodec_ModuleSet* set = CreateCodecModuleSet();
  ASSERT_NE(set, nullptr);
  ASSERT_NE(set->m_pIccModule, nullptr);
  // From here on bitmap conversion can find the ICC module through the root.
  GetGraphicsRoot()->m_pCodecModules = set;
  const Bytes profile = ReadFileBytes(kCmykProfile);
  CCodec_IccTransform* transform =
      set->m_pIccModule->CreateTransformToSrgb(profile.data(), uint32_t(profile.size()), 4, 1, 0, 0);
  ASSERT_NE(transform, nullptr);
  const uint8_t cmyk[12] = {0, 0, 0, 0, 255, 0, 0, 0, 20, 40, 60, 80};
  uint8_t bgr[9];
  // The reference comes from the module directly: 12 CMYK bytes in, 9 bytes in blue, green, red
  // order out.
  set->m_pIccModule->TranslateScanline(transform, bgr, cmyk, 3);
  const Bytes managed = ConvertCmykRow(transform);
  EXPECT_EQ(managed, Bytes(bgr, bgr + 9));
  // A result different from the built-in conversion proves that the transform really ran.
  EXPECT_NE(managed, ConvertCmykRow(nullptr));
  // The transform goes while its module still exists, and the root drops the set before the set is
  // destroyed.
  set->m_pIccModule->DestroyTransform(transform);
  GetGraphicsRoot()->m_pCodecModules = nullptr;
  DestroyCodecModuleSet(set);
  DestroyGraphicsRoot();
}

}  // namespace
