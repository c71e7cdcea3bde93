// Separation and DeviceN spaces: colours through their tint transforms into the alternate,
// the None colorant, transforms that do not fit, and failed evaluations reported as no colour.
#include "core/pdf/colour/spot_color_spaces.h"

#include <gtest/gtest.h>

#include "core/pdf/colour/pdf_function.h"
#include "tests/core/pdf/colour/colour_test_support.h"

namespace {

class SpotColorSpaceTest : public ColourEngineTest {};

// { tint } to cyan = tint / 2, magenta = tint, yellow = 0, black = tint * tint.
const char kCmykTint[] = "{ dup 2 div exch dup 0 exch dup mul }";

TEST_F(SpotColorSpaceTest, SeparationsConvertThroughTheirTintTransforms) {
  // Objects 10 to 16 are the spaces and 20 to 23 the tint transforms they share. The transforms
  // differ in how many values they take and give, and that decides whether a space uses, drops or
  // fails on its transform.
  TestPdf pdf({{10, "[/Separation /Spot /DeviceCMYK 20 0 R]"},
               {11, "[/Separation /None /DeviceGray 20 0 R]"},
               {12, "[/Separation /Spot /DeviceRGB 21 0 R]"},
               {13, "[/Separation /Spot /DeviceGray 22 0 R]"},
               {14, "[/Separation /Spot /DeviceGray /Identity]"},
               {15, "[/Separation /Spot 15 0 R 21 0 R]"},
               {16, "[/Separation /Spot /DeviceGray 23 0 R]"},
               {20, PlainStreamText("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]", kCmykTint)},
               {21, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"},
               {22, PlainStreamText("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ add }")},
               {23, PlainStreamText("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ 0 div }")}});
  RIRE_Document* document = pdf.Document();
  float r, g, b, c, m, y, k;

  // Load returns the base type. The cast is valid because the array's first name is Separation.
  auto* spot = static_cast<RIRE_SeparationCS*>(RIRE_ColorSpace::Load(document, pdf.Object(10)));
  ASSERT_NE(spot, nullptr);
  EXPECT_TRUE(spot->HasSpotColorants());
  EXPECT_FALSE(spot->CheckOutputSupport(0, 0, 0));
  ASSERT_EQ(spot->GetColorantNames()->GetCount(), 1);
  EXPECT_EQ(spot->GetColorantNames()->GetAt(0), "Spot");
  const float half = 0.5f;
  // For tint 0.5 the program leaves 0.25, 0.5, 0 and 0.5 * 0.5 = 0.25, bottom to top, which is the
  // order cyan, magenta, yellow, black.
  ASSERT_TRUE(spot->GetCMYKNative(&half, c, m, y, k));
  EXPECT_FLOAT_EQ(c, 0.25f);
  EXPECT_FLOAT_EQ(m, 0.5f);
  EXPECT_FLOAT_EQ(y, 0.0f);
  EXPECT_FLOAT_EQ(k, 0.25f);
  ASSERT_TRUE(spot->GetRGB(&half, r, g, b));
  float er, eg, eb;
  // The expected colour comes from the stock DeviceCMYK space fed with the same inks, so this
  // check does not depend on the CMYK formula itself. The four inks are exact in binary, which is
  // why the results can be compared without a tolerance.
  const float ink[4] = {0.25f, 0.5f, 0.0f, 0.25f};
  GetStockColorSpace(kColorSpaceDeviceCMYK)->GetRGB(ink, er, eg, eb);
  EXPECT_EQ(r, er);
  EXPECT_EQ(g, eg);
  EXPECT_EQ(b, eb);
  float value, minimum, maximum;
  spot->GetDefaultValue(0, value, minimum, maximum);
  EXPECT_EQ(value, 1.0f) << "a full colorant";
  // Loaded spaces go back through ReleaseColorSpace while the document still exists. The stock
  // space was not loaded here and is not released.
  ReleaseColorSpace(spot);

  auto* none = static_cast<RIRE_SeparationCS*>(RIRE_ColorSpace::Load(document, pdf.Object(11)));
  ASSERT_NE(none, nullptr);
  // The name None decides the kind, and both conversions then refuse, although this array has an
  // alternate and a transform as well.
  EXPECT_EQ(none->GetKind(), kSeparationNone);
  EXPECT_FALSE(none->GetRGB(&half, r, g, b));
  EXPECT_FALSE(none->GetCMYKNative(&half, c, m, y, k));
  ReleaseColorSpace(none);

  // One output for three alternate components: the transform is dropped and the tint fills
  // every component of the alternate.
  auto* narrow = static_cast<RIRE_SeparationCS*>(RIRE_ColorSpace::Load(document, pdf.Object(12)));
  ASSERT_NE(narrow, nullptr);
  EXPECT_EQ(narrow->GetTintTransform(), nullptr);
  const float tint = 0.3f;
  ASSERT_TRUE(narrow->GetRGB(&tint, r, g, b));
  EXPECT_EQ(r, 0.3f);
  EXPECT_EQ(g, 0.3f);
  EXPECT_EQ(b, 0.3f);
  ReleaseColorSpace(narrow);

  // Two inputs where a Separation gives one: it loads, and no colour comes out.
  auto* twoInputs = static_cast<RIRE_SeparationCS*>(RIRE_ColorSpace::Load(document, pdf.Object(13)));
  ASSERT_NE(twoInputs, nullptr);
  // This transform is kept, unlike the one before, because its single output fits DeviceGray. The
  // wrong input count shows up when a colour is asked for.
  ASSERT_NE(twoInputs->GetTintTransform(), nullptr);
  EXPECT_FALSE(twoInputs->GetRGB(&tint, r, g, b));
  ReleaseColorSpace(twoInputs);

  // No transform with a DeviceGray alternate: the tint is the gray, 0.3 gray is black 0.7.
  auto* identity = static_cast<RIRE_SeparationCS*>(RIRE_ColorSpace::Load(document, pdf.Object(14)));
  ASSERT_NE(identity, nullptr);
  ASSERT_TRUE(identity->GetCMYKNative(&tint, c, m, y, k));
  EXPECT_EQ(c + m + y, 0.0f);
  EXPECT_FLOAT_EQ(k, 0.7f);
  ReleaseColorSpace(identity);

  // Object 15 names itself as its alternate. Load has to notice that and return null, since
  // following the reference would not end.
  EXPECT_EQ(RIRE_ColorSpace::Load(document, pdf.Object(15)), nullptr) << "its own alternate";

  // A transform that fails to evaluate gives no colour.
  auto* faulty = static_cast<RIRE_SeparationCS*>(RIRE_ColorSpace::Load(document, pdf.Object(16)));
  // { 0 div } divides whatever tint it gets by zero. Its counts of inputs and outputs fit, so the
  // space loads and the fault appears in the conversion.
  ASSERT_NE(faulty, nullptr);
  EXPECT_FALSE(faulty->GetRGB(&tint, r, g, b));
  ReleaseColorSpace(faulty);
}

TEST_F(SpotColorSpaceTest, DeviceNSpacesNeedATransformThatFillsTheAlternate) {
  TestPdf pdf({{10, "[/DeviceN [/Cyan /Spot] /DeviceRGB 20 0 R]"},
               {11, "[/DeviceN [/A /B /C] /DeviceCMYK 21 0 R]"},
               {12, "[/DeviceN /A /DeviceRGB 20 0 R]"},
               {13, "[/DeviceN [/A /B] /NoSuchSpace 20 0 R]"},
               {14, "[/DeviceN [/A /B] /DeviceRGB]"},
               {15, "[/DeviceN [/A /B] /DeviceRGB 22 0 R]"},
               {20, PlainStreamText("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]",
                                    "{ 2 copy add 2 div }")},
               {21, PlainStreamText("/FunctionType 4 /Domain [0 1 0 1 0 1] /Range [0 1 0 1 0 1]", "{ }")},
               {22, PlainStreamText("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1]", "{ 0 mod }")}});
  RIRE_Document* document = pdf.Document();
  // Cyan is a process colorant and Spot is not, yet both are plain components here, fed to the
  // transform in array order.
  auto* space = static_cast<RIRE_DeviceNCS*>(RIRE_ColorSpace::Load(document, pdf.Object(10)));
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(space->CountComponents(), 2);
  EXPECT_EQ(space->GetColorantNames()->GetAt(1), "Spot");
  EXPECT_TRUE(space->CheckOutputSupport(0, 0, 0)) << "the alternate's answer";
  const float tints[2] = {0.2f, 0.6f};
  float r, g, b;
  ASSERT_TRUE(space->GetRGB(tints, r, g, b));
  // From 0.2 0.6 the program copies the pair, adds it to 0.8 and halves it, which leaves 0.2 0.6
  // 0.4 as red, green and blue.
  EXPECT_FLOAT_EQ(r, 0.2f);
  EXPECT_FLOAT_EQ(g, 0.6f);
  EXPECT_FLOAT_EQ(b, 0.4f);
  float c, m, y, k;
  ASSERT_TRUE(space->GetCMYK(tints, c, m, y, k));
  // Cyan is 1 - red = 0.8, with no black taken out of it. Removing the common part of 0.4 would
  // give 0.4.
  EXPECT_FLOAT_EQ(c, 0.8f);
  // Image rows read bytes / 255 as tints.
  const uint8_t source[2] = {51, 153};
  uint8_t row[3];
  space->ConvertRow(row, source, 1, 1, 1, false);
  // Computed with the same division, not reused as 0.2 and 0.6, because the bytes are truncated
  // below and a tiny float difference could move one by a whole step.
  const float byteTints[2] = {51 / 255.0f, 153 / 255.0f};
  ASSERT_TRUE(space->GetRGB(byteTints, r, g, b));
  // The row is stored blue, green, red, so the first byte is the mean of the two tints, about 0.4
  // * 255.
  EXPECT_EQ(std::vector<uint8_t>(row, row + 3),
            (std::vector<uint8_t>{uint8_t(b * 255), uint8_t(g * 255), uint8_t(r * 255)}));
  ReleaseColorSpace(space);

  // Each of these has one fault that makes Load give null: 11 has a transform with three outputs
  // for the four CMYK components, 12 gives its colorants as a bare name and not an array, 13 names
  // an unknown alternate and 14 has no transform. A Separation without a usable transform still
  // loads, a DeviceN space does not.
  for (uint32_t object : {11u, 12u, 13u, 14u}) {
    SCOPED_TRACE(object);
    EXPECT_EQ(RIRE_ColorSpace::Load(document, pdf.Object(object)), nullptr);
  }
  auto* faulty = static_cast<RIRE_DeviceNCS*>(RIRE_ColorSpace::Load(document, pdf.Object(15)));
  ASSERT_NE(faulty, nullptr);
  // { 0 mod } asks for a remainder by zero. The declared counts fit, so this space loads like the
  // sound one and fails when a colour is wanted.
  EXPECT_FALSE(faulty->GetRGB(tints, r, g, b));
  ReleaseColorSpace(faulty);
}

}  // namespace
