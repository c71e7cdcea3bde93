// Every colour context against the scalar compositor: the same rows through both, byte for byte,
// with guard bytes after every row, for every blend type the context takes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/codec/codec_module_set.h"
#include "core/codec/icc_module.h"
#include "core/graphics/blend.h"
#include "core/graphics/dib.h"
#include "core/graphics/graphics_root.h"
#include "core/graphics/raster/scanline_compositor.h"
#include "core/simd/simd_context.h"
#include "tests/core/simd/context_test_support.h"

namespace {

// kBlending leaves out the normal type, kNoBlending is the normal type alone, and kAllBlends is
// both together.
enum Blends { kAllBlends, kBlending, kNoBlending };
// kClipSomeRows gives coverage to the first and third row and a null pointer to the second.
enum Clips { kNoClip, kClipEveryRow, kClipSomeRows };

// One family of cases for a context id. The test runs each source format with each destination
// format, each blend type and each width.
struct Shape {
  // Handed to CreateSIMDContext as it stands, so it must match the formats, clip and blends beside
  // it.
  int32_t id;
  std::vector<uint32_t> srcFormats;
  std::vector<uint32_t> destFormats;
  bool rgbOrder;
  Clips clip;
  // Passes the suite's ICC transform to both compositors and to the context; otherwise all three
  // get null.
  bool transform;
  Blends blends;
};

// The two entries carry alpha differently: kDibArgb as the fourth byte of the pixel, kDibRgba in a
// separate plane.
const std::vector<uint32_t> kArgbSources = {kDibArgb, kDibRgba};
const std::vector<uint32_t> kRgbFormats = {kDibRgb, kDibRgb32};
const std::vector<uint32_t> kAlphaDests = {kDibArgb, kDibRgba};

// One line per context id; the plain classes also meet sources the compositor translated.
const std::vector<Shape> kShapes = {
    {1, kArgbSources, kAlphaDests, false, kNoClip, false, kAllBlends},
    {1, kArgbSources, kAlphaDests, false, kClipSomeRows, false, kAllBlends},
    {1, {kDibRgba}, kAlphaDests, false, kClipSomeRows, true, kAllBlends},
    {6, kRgbFormats, kAlphaDests, false, kNoClip, false, kBlending},
    {6, kRgbFormats, kAlphaDests, false, kNoClip, true, kBlending},
    {7, kRgbFormats, kAlphaDests, false, kClipEveryRow, false, kBlending},
    {7, kRgbFormats, kAlphaDests, false, kClipEveryRow, true, kBlending},
    {9, kArgbSources, kRgbFormats, false, kClipSomeRows, false, kNoBlending},
    {10, kRgbFormats, kAlphaDests, false, kClipEveryRow, false, kNoBlending},
    {10, kRgbFormats, kAlphaDests, false, kClipEveryRow, true, kNoBlending},
    {11, kArgbSources, kRgbFormats, false, kNoClip, false, kBlending},
    {11, kArgbSources, kRgbFormats, false, kClipSomeRows, false, kBlending},
    {11, {kDibRgba}, kRgbFormats, false, kClipSomeRows, true, kBlending},
    {12, kRgbFormats, kRgbFormats, false, kNoClip, false, kBlending},
    {12, kRgbFormats, kRgbFormats, false, kNoClip, true, kBlending},
    {13, kRgbFormats, kRgbFormats, false, kClipEveryRow, false, kBlending},
    {14, kRgbFormats, kRgbFormats, false, kClipEveryRow, false, kNoBlending},
    {14, kRgbFormats, kRgbFormats, false, kClipEveryRow, true, kNoBlending},
    {15, {kDibArgb}, kAlphaDests, false, kClipSomeRows, true, kAllBlends},
    {16, {kDibArgb}, kRgbFormats, false, kClipSomeRows, true, kBlending},
    {17, {kDibArgb}, kRgbFormats, false, kClipSomeRows, true, kNoBlending},
    {18, {kDibArgb}, {kDibArgb}, true, kNoClip, false, kAllBlends},
    {18, {kDibArgb}, {kDibArgb}, true, kClipSomeRows, false, kAllBlends},
    {19, kRgbFormats, {kDibArgb}, true, kNoClip, false, kBlending},
    {20, {kDibArgb}, kRgbFormats, true, kClipSomeRows, false, kBlending},
    {21, kRgbFormats, kRgbFormats, true, kNoClip, false, kBlending},
    {22, {kDibArgb}, kRgbFormats, true, kClipSomeRows, false, kNoBlending},
    {23, kRgbFormats, {kDibArgb}, true, kClipEveryRow, false, kBlending},
    {24, kRgbFormats, kRgbFormats, true, kClipEveryRow, false, kBlending},
    {25, kRgbFormats, {kDibArgb}, true, kClipEveryRow, false, kNoBlending},
    {26, kRgbFormats, kRgbFormats, true, kClipEveryRow, false, kNoBlending},
    // CMYK sources, which the compositor converts to B, G, R before the context sees them.
    {1, {kDibCmyka}, kAlphaDests, false, kClipSomeRows, false, kAllBlends},
    {6, {kDibCmyk}, kAlphaDests, false, kNoClip, false, kBlending},
    {7, {kDibCmyk}, kAlphaDests, false, kClipEveryRow, false, kBlending},
    {9, {kDibCmyka}, kRgbFormats, false, kClipSomeRows, false, kNoBlending},
    {10, {kDibCmyk}, kAlphaDests, false, kClipEveryRow, false, kNoBlending},
    {11, {kDibCmyka}, kRgbFormats, false, kClipSomeRows, false, kBlending},
    {12, {kDibCmyk}, kRgbFormats, false, kNoClip, false, kBlending},
    {13, {kDibCmyk}, kRgbFormats, false, kClipEveryRow, false, kBlending},
    {14, {kDibCmyk}, kRgbFormats, false, kClipEveryRow, false, kNoBlending},
};

// Gives 1 type for kNoBlending, 15 for kBlending (1 to 11 and 21 to 24) and 16 for kAllBlends. The
// numbers between the two ranges are left out because the factory has no context for them.
std::vector<int32_t> BlendTypes(Blends blends) {
  std::vector<int32_t> types;
  if (blends != kBlending) types.push_back(kBlendNormal);
  if (blends == kNoBlending) return types;
  for (int32_t b = 1; b <= 11; ++b) types.push_back(b);
  for (int32_t b = 21; b <= 24; ++b) types.push_back(b);
  return types;
}

// Formats whose alpha lies in its own plane. For the others the compositor must be given a null
// alpha pointer.
bool AlphaPlane(uint32_t format) {
  return format == kDibRgba || format == kDibCmyka;
}

// Bytes that reach every branch: runs of 16 pixels with opaque or empty backdrops, opaque or
// empty sources and coverage, and mixed runs.
Row MakeRow(std::mt19937& random, int32_t width, int32_t srcBpp, int32_t destBpp, int32_t line) {
  Row row = SizedRow(size_t(width) * srcBpp, width, destBpp);
  for (int32_t x = 0; x < width; ++x) {
    const int32_t regime = (x / 16 + line) % 5;
    for (int32_t b = 0; b < srcBpp; ++b) row.src[size_t(x) * srcBpp + b] = Sample(random);
    for (int32_t b = 0; b < destBpp; ++b) row.dest[size_t(x) * destBpp + b] = Sample(random);
    row.srcAlpha[x] = Sample(random);
    row.clip[x] = Sample(random);
    row.destAlpha[x] = Sample(random);
    // Four-byte pixels are steered through their fourth byte, narrower ones through the separate
    // alpha plane.
    uint8_t* destAlphaByte = destBpp == 4 ? &row.dest[size_t(x) * 4 + 3] : &row.destAlpha[x];
    uint8_t* srcAlphaByte = srcBpp == 4 ? &row.src[size_t(x) * 4 + 3] : &row.srcAlpha[x];
    if (regime == 1) *destAlphaByte = 255;
    if (regime == 2) *destAlphaByte = 0;
    // The comma operator keeps both assignments under the condition.
    if (regime == 3) *srcAlphaByte = 255, row.clip[x] = 255;
    // Only odd pixels become empty, so neighbours with and without a source alternate within one
    // run.
    if (regime == 4 && (x & 1)) *srcAlphaByte = 0;
  }
  return row;
}

class ColourContexts : public ::testing::Test {
 protected:
  // Runs once for the whole suite, since loading the profile and building the codec modules need
  // not be repeated per test.
  static void SetUpTestSuite() {
    const char kProfile[] = "/usr/share/color/icc/ghostscript/a98.icc";
    // Leaves both pointers null. The test then fails on its transform check, and the teardown has
    // nothing to undo.
    if (!std::filesystem::exists(kProfile)) return;
    std::ifstream in(kProfile, std::ios::binary);
    const Bytes profile((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The root has to exist before the module set can be attached to it.
    CreateGraphicsRoot();
    s_pModules = CreateCodecModuleSet();
    GetGraphicsRoot()->m_pCodecModules = s_pModules;
    s_pTransform =
        s_pModules->m_pIccModule->CreateTransformToSrgb(profile.data(), uint32_t(profile.size()), 3, 1, 0, 0);
  }
  static void TearDownTestSuite() {
    if (!s_pModules) return;
    // The transform is destroyed through the ICC module, so this must come before the module set
    // goes.
    if (s_pTransform) s_pModules->m_pIccModule->DestroyTransform(s_pTransform);
    // Detached first, so that the root never points to a destroyed module set.
    GetGraphicsRoot()->m_pCodecModules = nullptr;
    DestroyCodecModuleSet(s_pModules);
    DestroyGraphicsRoot();
    s_pModules = nullptr;
    s_pTransform = nullptr;
  }

  static CCodec_ModuleSet* s_pModules;
  static CCodec_IccTransform* s_pTransform;
};
CCodec_ModuleSet* ColourContexts::s_pModules = nullptr;
CCodec_IccTransform* ColourContexts::s_pTransform = nullptr;

// Three rows of one width through a fresh context and through the scalar rows.
void CompareRows(const Shape& shape, uint32_t srcFormat, uint32_t destFormat, int32_t blend, int32_t width,
                 CCodec_IccTransform* transform, std::mt19937& random) {
  // The low byte of a format is its bits per pixel, so 24 gives 3 bytes and 32 gives 4.
  const int32_t srcBpp = int32_t(srcFormat & 0xFF) / 8, destBpp = int32_t(destFormat & 0xFF) / 8;
  const bool clipped = shape.clip != kNoClip;
  // Both are initialised identically. They differ only in the composing call, where one gets a
  // null context and the other the context under test.
  CQV_ScanlineCompositor scalar, vector;
  ASSERT_TRUE(
      scalar.Init(destFormat, srcFormat, width, nullptr, 0, blend, clipped, shape.rgbOrder, 0, transform));
  ASSERT_TRUE(
      vector.Init(destFormat, srcFormat, width, nullptr, 0, blend, clipped, shape.rgbOrder, 0, transform));
  // Under a transform only an ARGB source reaches the converting classes; the compositor hands
  // the others their translated 3-byte rows.
  const bool cmyk = (srcFormat >> 8) & kDibFlagCmyk;
  // The context must be created for the rows it will receive, not for the stored format. A
  // four-byte source without alpha counts as 4 components, but as 3 once a transform has converted
  // it.
  const int32_t components = (transform && srcFormat != kDibArgb) || cmyk ? 3 : srcBpp;
  CQVHAL_SIMDContext* inner = CreateSIMDContext(shape.id, blend, width, components, destBpp, transform);
  ASSERT_NE(inner, nullptr) << "id " << shape.id << " blend " << blend;
  CountingContext context(inner);
  const int32_t kRows = 3;
  // All three rows go through the same context. With kClipSomeRows the unclipped row lies between
  // two clipped ones, so coverage left over from the first row would show in the second.
  for (int32_t line = 0; line < kRows; ++line) {
    Row row = MakeRow(random, width, srcBpp, destBpp, line);
    // Copied before either side runs, because composing writes into the destination in place.
    Row expected = row;
    const bool clipRow = shape.clip == kClipEveryRow || (shape.clip == kClipSomeRows && line != 1);
    const uint8_t* clip = clipRow ? row.clip.data() : nullptr;
    const uint8_t* srcAlpha = AlphaPlane(srcFormat) ? row.srcAlpha.data() : nullptr;
    // CMYK sources have their own entry point with the same parameters, so one member pointer
    // serves both calls below.
    auto compose =
        cmyk ? &CQV_ScanlineCompositor::CompositeCmykLine : &CQV_ScanlineCompositor::CompositeRgbLine;
    (scalar.*compose)(nullptr, expected.dest.data(), row.src.data(), width,
                      clipRow ? expected.clip.data() : nullptr, srcAlpha ? expected.srcAlpha.data() : nullptr,
                      AlphaPlane(destFormat) ? expected.destAlpha.data() : nullptr, false);
    (vector.*compose)(&context, row.dest.data(), row.src.data(), width, clip, srcAlpha,
                      AlphaPlane(destFormat) ? row.destAlpha.data() : nullptr, true);
    ExpectSameRow(context.m_Rows, line, row.dest, expected.dest, row.destAlpha, expected.destAlpha);
    // A fatal assertion in a helper returns only from that helper, so the loop has to check for
    // it.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST_F(ColourContexts, EveryContextEqualsTheScalarRowsByteForByte) {
  if (!VectorUnit()) GTEST_SKIP() << "the processor has no SSE4.1";
  // Comes after the skip, so a machine without the vector unit does not need the profile.
  // Elsewhere a missing profile is a failure.
  ASSERT_NE(s_pTransform, nullptr) << "install libgs10-common (its a98.icc profile)";
  // The fixed seed makes runs repeatable. One generator feeds all shapes in turn, so adding or
  // moving a shape changes the data of those after it.
  std::mt19937 random(2027);
  for (const Shape& shape : kShapes) {
    for (uint32_t srcFormat : shape.srcFormats) {
      for (uint32_t destFormat : shape.destFormats) {
        for (int32_t blend : BlendTypes(shape.blends)) {
          // Width 1 is a lone pixel and 17 leaves one pixel after a run of 16. Since 640 is 40
          // runs of 16, its neighbours end one pixel short and one pixel over.
          for (int32_t width : {1, 17, 639, 640, 641}) {
            // CompareRows does not name its case in most messages, so the trace supplies the full
            // combination.
            SCOPED_TRACE("id " + std::to_string(shape.id) + " src " + std::to_string(srcFormat) + " dest " +
                         std::to_string(destFormat) + " blend " + std::to_string(blend) + " width " +
                         std::to_string(width) + (shape.transform ? " transform" : ""));
            CompareRows(shape, srcFormat, destFormat, blend, width, shape.transform ? s_pTransform : nullptr,
                        random);
            // Stops at the first fatal mismatch rather than repeating it through the remaining
            // combinations.
            if (HasFatalFailure()) return;
          }
        }
      }
    }
  }
}

// Over a pixel with alpha 0 a blend has nothing to blend with: the pixel takes the source colour
// and the source's alpha (here the coverage of an opaque source), whatever the blend type.
TEST(ColourContextFactory, ATransparentPixelTakesTheSourceColourAndAlphaWithEveryBlend) {
  if (!VectorUnit()) GTEST_SKIP() << "the processor has no SSE4.1";
  for (int32_t blend : {kBlendMultiply, kBlendDarken, kBlendExclusion, kBlendHue, kBlendLuminosity}) {
    // Two runs of 16 pixels and one left over, so the end of the row is checked too.
    const int32_t width = 33;
    CQVHAL_SIMDContext* context = CreateSIMDContext(7, blend, width, 3, 4, nullptr);
    ASSERT_NE(context, nullptr);
    // The guard bytes follow directly after the last pixel, and the coverage is 128 for every
    // pixel.
    Bytes src, dest(size_t(width) * 4 + kGuard, kGuardByte), clip(size_t(width), 128);
    for (int32_t x = 0; x < width; ++x) {
      src.insert(src.end(), {uint8_t(10 + x), 20, 200});
      // A backdrop of 99 under alpha 0 would tint the result if a blend took it into account.
      dest[size_t(x) * 4] = dest[size_t(x) * 4 + 1] = dest[size_t(x) * 4 + 2] = 99;
      dest[size_t(x) * 4 + 3] = 0;
    }
    ASSERT_EQ(SIMDCompositeLineDestAlpha(context, src.data(), dest.data(), clip.data(), nullptr), 1);
    for (int32_t x = 0; x < width; ++x) {
      const Bytes pixel(dest.begin() + 4 * x, dest.begin() + 4 * x + 4);
      // The source has no alpha and so counts as opaque, which leaves the coverage of 128 as the
      // resulting alpha. The colour is not scaled by it: pixel 5 stays 15, 20, 200.
      EXPECT_EQ(pixel, Bytes({uint8_t(10 + x), 20, 200, 128})) << "blend " << blend << " pixel " << x;
    }
    EXPECT_EQ(Bytes(dest.end() - kGuard, dest.end()), Bytes(kGuard, kGuardByte));
    context->ReleaseBuffers();
    delete context;
  }
}

// Each call spoils one aspect of the request, so a null result can be traced to that aspect. The
// refused blends 12, 20 and 25 lie directly beside the accepted ranges 1 to 11 and 21 to 24.
TEST(ColourContextFactory, IdsWithoutAClassGiveNoContext) {
  for (int32_t id : {-1, 0, 8, 63})
    EXPECT_EQ(CreateSIMDContext(id, kBlendNormal, 640, 4, 4, nullptr), nullptr) << id;
  // Blend types the kernels have no form for stay with the scalar rows.
  for (int32_t blend : {12, 13, 20, 25})
    EXPECT_EQ(CreateSIMDContext(1, blend, 640, 4, 4, nullptr), nullptr) << blend;
  // The converting classes need a transform the engine can run.
  EXPECT_EQ(CreateSIMDContext(15, kBlendNormal, 640, 4, 4, nullptr), nullptr);
  // Two bytes per source pixel is not a layout the factory accepts, and below it a width of 0 is
  // refused as well.
  EXPECT_EQ(CreateSIMDContext(1, kBlendNormal, 640, 2, 4, nullptr), nullptr);
  EXPECT_EQ(CreateSIMDContext(1, kBlendNormal, 0, 4, 4, nullptr), nullptr);
}

TEST(ColourContextFactory, DriversWithoutAContextOrAMatchingSetUpTouchNothing) {
  uint8_t dest[16 * 4] = {};
  // Only the first pixel is set, and it is opaque; the other fifteen are all zero.
  const uint8_t src[16 * 4] = {1, 2, 3, 255};
  EXPECT_EQ(SIMDCompositeLine(nullptr, src, dest, nullptr), 0);
  CQVHAL_SIMDContext* context = CreateSIMDContext(1, kBlendNormal, 16, 4, 4, nullptr);
  ASSERT_NE(context, nullptr);
  // The ARGB-onto-ARGB classes take their rows with both alpha planes, not through SetScanlines.
  EXPECT_EQ(SIMDCompositeLine(context, src, dest, nullptr), 0);
  // A return value of 0 also promises an untouched destination, so a caller can still compose the
  // row by other means.
  EXPECT_EQ(dest[0], 0);
  // The refusals above hold on any processor, but a composed row needs the vector unit.
  if (VectorUnit()) {
    EXPECT_EQ(SIMDCompositeLineAlpha(context, src, dest, nullptr, nullptr, nullptr), 1);
    // An opaque pixel over an empty one replaces it, so the source bytes arrive unchanged.
    EXPECT_EQ(dest[0], 1);
    EXPECT_EQ(dest[3], 255);
  }
  context->ReleaseBuffers();
  delete context;
}

TEST(ProcessorProbe, ForceScalarTakesTheLevelToNone) {
  const char* before = std::getenv("KTW_FORCE_SCALAR");
  // Copied at once, because changing the environment may invalidate the pointer that getenv
  // returned.
  const std::string saved = before ? before : "";
  ::setenv("KTW_FORCE_SCALAR", "1", 1);
  // The variable is set while the process runs, so the probe must consult it on each call and not
  // keep an earlier answer.
  EXPECT_EQ(IsSimdLevelAtLeast(1), 0);
  // Level 0 asks for nothing and is met even when the scalar path is forced.
  EXPECT_EQ(IsSimdLevelAtLeast(0), 1);
  ::unsetenv("KTW_FORCE_SCALAR");
  // Every x86-64 processor has SSE2; the vector path needs SSE4.1 besides a level of 64.
  EXPECT_GE(GetProcessorSimdLevel(), 3);
  EXPECT_EQ(IsSimdLevelAtLeast(64) != 0, GetProcessorSimdLevel() >= 7 && VectorUnit());
  // Here the old pointer is only tested for null and the value comes from the copy. A variable
  // that was not set before stays unset.
  if (before) ::setenv("KTW_FORCE_SCALAR", saved.c_str(), 1);
}

}  // namespace
