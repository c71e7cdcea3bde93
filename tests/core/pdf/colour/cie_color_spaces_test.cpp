// CalGray, CalRGB and Lab against Little CMS's own calculator: transicc (liblcms2-utils), given
// the same CIE XYZ with absolute colorimetric intent and no observer adaptation, is the sRGB
// encoding of those XYZ values; the sRGB curve against python3's exact formula.
#include "core/pdf/colour/cie_color_spaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tests/core/pdf/colour/colour_test_support.h"

namespace {

class CieColorSpaceTest : public ColourEngineTest {
 protected:
  void SetUp() override {
    ColourEngineTest::SetUp();
    ASSERT_TRUE(RequireTool("transicc", "liblcms2-utils"));
    ASSERT_TRUE(RequireTool("/usr/bin/python3", "python3"));
  }
  // transicc's sRGB of XYZ triples with white Y = 1.
  static std::vector<std::vector<double>> SrgbOfXyz(const std::vector<std::vector<double>>& xyz) {
    std::vector<std::vector<double>> scaled;
    // The tool expects XYZ on a scale where white has Y = 100.
    for (const auto& v : xyz) scaled.push_back({v[0] * 100, v[1] * 100, v[2] * 100});
    // The inner quotes keep the shell from expanding the star in the profile name.
    return TransiccToSrgb("-t3 -d0 -i'*XYZ'", scaled);
  }
};

TEST_F(CieColorSpaceTest, SrgbCurveGivesTheNearestByteOfTheExactCurve) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  // Besides ordinary values these cover both ends, input beyond them (1.5 and -0.25, which must
  // clamp to 255 and 0) and the point where the curve changes from linear to power.
  std::vector<float> values = {0.0f, 1.0f, 1.5f, -0.25f, 0.5f, 0.0031308f, 0.00293f, 0.19f};
  for (int i = 0; i < 400; ++i) values.push_back(unit(random));
  std::ostringstream script;
  // Nine significant digits are enough to restore a float exactly, so the script works on the same
  // values as EncodeSRGB.
  script.precision(9);
  script << "def s(x):\n  x = min(max(x, 0.0), 1.0)\n"
            "  return 12.92 * x if x <= 0.0031308 else 1.055 * x ** (1 / 2.4) - 0.055\n"
            "for v in [";
  for (float v : values) script << v << ",";
  // Adding 0.5 before int() rounds to the nearest byte: 0.5 encodes to about 187.52 and prints
  // 188.
  script << "]:\n  print(int(s(v) * 255 + 0.5))\n";
  TestTempDir dir;
  WriteFileBytes(dir.File("curve.py"), ToBytes(script.str()));
  int status = 0;
  const auto expected = NumberLines(RunCommand("/usr/bin/python3 " + dir.File("curve.py"), &status));
  ASSERT_EQ(status, 0);
  // Keeps the loop below from pairing values with the wrong lines or reading past the end if the
  // script printed less.
  ASSERT_EQ(expected.size(), values.size());
  // Compared without a tolerance: EncodeSRGB has to return a whole number of 255ths and not a
  // point on the smooth curve.
  for (size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(EncodeSRGB(values[i]) * 255.0f, static_cast<float>(expected[i][0])) << "v = " << values[i];
}

TEST_F(CieColorSpaceTest, CalRgbAndLabAgreeWithTransiccWithinOne) {
  TestPdf pdf({{10,
                "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [1.8 2.2 2.4] "
                "/Matrix [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] >>]"},
               {11, "[/Lab << /WhitePoint [0.9505 1 1.089] >>]"}});
  RIRE_ColorSpace* calRgb = RIRE_ColorSpace::Load(pdf.Document(), pdf.Object(10));
  RIRE_ColorSpace* lab = RIRE_ColorSpace::Load(pdf.Document(), pdf.Object(11));
  ASSERT_NE(calRgb, nullptr);
  ASSERT_NE(lab, nullptr);

  std::mt19937 random(5);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::vector<float>> abc, lstar;
  std::vector<std::vector<double>> calXyz, labXyz;
  const double gamma[3] = {1.8, 2.2, 2.4};
  // Must stay equal to the Matrix in the document above. It lists X, Y, Z of the first component,
  // then of the second and third, so X is built from entries 0, 3 and 6. Components 1, 1, 1 give
  // 0.9505, 1, 1.089, the white point.
  const double m[9] = {0.4124, 0.2126, 0.0193, 0.3576, 0.7152, 0.1192, 0.1805, 0.0722, 0.9505};
  for (int i = 0; i < 200; ++i) {
    // Narrowed to float before use, so that the expected value starts from the same number GetRGB
    // receives.
    const float a = float(unit(random)), b = float(unit(random)), c = float(unit(random));
    abc.push_back({a, b, c});
    // Gamma is applied to each component first and the matrix mixes the results; the other order
    // would give different colours.
    const double la = std::pow(a, gamma[0]), lb = std::pow(b, gamma[1]), lc = std::pow(c, gamma[2]);
    calXyz.push_back({la * m[0] + lb * m[3] + lc * m[6], la * m[1] + lb * m[4] + lc * m[7],
                      la * m[2] + lb * m[5] + lc * m[8]});
    // L* 0..100, a* and b* within +-60: the space's own inverse of CIE L*a*b* with its fixed white.
    const float L = float(unit(random) * 100), A = float(unit(random) * 120 - 60),
                B = float(unit(random) * 120 - 60);
    lstar.push_back({L, A, B});
    // L* = 100 with a* = b* = 0 makes all three 1, which is white; L* = 0 makes them 16 / 116,
    // about 0.1379, where the linear branch below reaches zero.
    const double M = (L + 16) / 116.0, P = M + A / 500.0, N = M - B / 200.0;
    auto f = [](double t, double white, double slope) {
      return t >= 0.2069 ? white * t * t * t : (t - 0.1379) * slope;
    };
    // The factors 0.957, 1 and 1.0889 are the white of the expected values; the dictionary's
    // WhitePoint of 0.9505 1 1.089 does not enter them.
    labXyz.push_back({f(P, 0.957, 0.12289794), f(M, 1.0, 0.12842), f(N, 1.0889, 0.13983653)});
  }
  const auto calExpected = SrgbOfXyz(calXyz);
  const auto labExpected = SrgbOfXyz(labXyz);
  // Checked before the loop, which indexes the tool's answers by the number of inputs.
  ASSERT_EQ(calExpected.size(), abc.size());
  ASSERT_EQ(labExpected.size(), lstar.size());
  for (size_t i = 0; i < abc.size(); ++i) {
    float rgb[3];
    ASSERT_TRUE(calRgb->GetRGB(abc[i].data(), rgb[0], rgb[1], rgb[2]));
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_LE(std::fabs(rgb[ch] * 255 - calExpected[i][ch]), 1.0) << "CalRGB " << i;
    ASSERT_TRUE(lab->GetRGB(lstar[i].data(), rgb[0], rgb[1], rgb[2]));
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_LE(std::fabs(rgb[ch] * 255 - labExpected[i][ch]), 1.0) << "Lab " << i;
  }
  // Lab image rows: L* = byte x 100 / 255, a* and b* = byte - 128, truncated to bytes.
  const uint8_t row[6] = {255, 128, 128, 100, 200, 30};
  uint8_t out[6];
  lab->ConvertRow(out, row, 2, 2, 1, false);
  for (int p = 0; p < 2; ++p) {
    const float values[3] = {row[p * 3] * 100.0f / 255.0f, row[p * 3 + 1] - 128.0f, row[p * 3 + 2] - 128.0f};
    float r, g, b;
    lab->GetRGB(values, r, g, b);
    // Output rows are in blue, green, red order, so blue is at offset 0 and red at 2. The cast
    // truncates as the row conversion does; rounding here would differ by one for many values.
    EXPECT_EQ(out[p * 3], uint8_t(b * 255));
    EXPECT_EQ(out[p * 3 + 2], uint8_t(r * 255));
  }
  ReleaseColorSpace(calRgb);
  ReleaseColorSpace(lab);
}

TEST_F(CieColorSpaceTest, ParametersReadAsTheDictionariesSay) {
  // Each object is one way of giving parameters: inline, absent, through a reference, in a
  // stream's dictionary, or as something that is no dictionary.
  TestPdf pdf({{10, "[/CalGray << /Gamma 2.2 >>]"},
               {11, "[/CalGray]"},
               {12, "[/CalGray 13 0 R]"},
               {13, "<< >>"},
               {14, "[/CalRGB 15 0 R]"},
               {15, PlainStreamText("/Gamma [2 2 2]", "")},
               {16, "[/CalRGB /NoDictionary]"},
               {17, "[/Lab << /Range [10 50 -20 -5] >>]"},
               {18, "[/CalRGB << >>]"}});
  RIRE_Document* document = pdf.Document();
  float r, g, b;
  const float half = 0.5f;

  RIRE_ColorSpace* gray = RIRE_ColorSpace::Load(document, pdf.Object(10));
  ASSERT_NE(gray, nullptr);
  ASSERT_TRUE(gray->GetRGB(&half, r, g, b));
  EXPECT_EQ(r, 0.5f) << "CalGray passes gray through: Gamma takes no part";
  EXPECT_EQ(b, 0.5f);
  ReleaseColorSpace(gray);
  RIRE_ColorSpace* plain = RIRE_ColorSpace::Load(document, pdf.Object(12));
  ASSERT_NE(plain, nullptr) << "CalGray loads without parameters";
  // Object 13 is an empty dictionary, so this is the default Gamma. The cast relies on the array
  // naming CalGray.
  EXPECT_EQ(static_cast<RIRE_CalGray*>(plain)->m_Gamma, 1.0f);
  ReleaseColorSpace(plain);
  EXPECT_EQ(RIRE_ColorSpace::Load(document, pdf.Object(11)), nullptr) << "a one-element array names a family";

  RIRE_ColorSpace* fromStream = RIRE_ColorSpace::Load(document, pdf.Object(14));
  ASSERT_NE(fromStream, nullptr) << "a stream's dictionary is read";
  // The flag shows that Gamma was found, which here can only have come from the dictionary of the
  // stream in object 15.
  EXPECT_EQ(static_cast<RIRE_CalRGB*>(fromStream)->m_bGamma, 1);
  ReleaseColorSpace(fromStream);
  // CalRGB needs a dictionary; a name in its place makes Load return null.
  EXPECT_EQ(RIRE_ColorSpace::Load(document, pdf.Object(16)), nullptr);

  // Without Gamma and Matrix the components are X, Y and Z.
  RIRE_ColorSpace* bare = RIRE_ColorSpace::Load(document, pdf.Object(18));
  const float xyz[3] = {0.3f, 0.4f, 0.2f};
  float er, eg, eb;
  // The expected colour comes from the same conversion the space ends in, so the results can be
  // compared for exact equality.
  XYZToSRGB(0.3f, 0.4f, 0.2f, er, eg, eb);
  ASSERT_TRUE(bare->GetRGB(xyz, r, g, b));
  EXPECT_EQ(r, er);
  EXPECT_EQ(g, eg);
  EXPECT_EQ(b, eb);
  ReleaseColorSpace(bare);

  RIRE_ColorSpace* lab = RIRE_ColorSpace::Load(document, pdf.Object(17));
  ASSERT_NE(lab, nullptr);
  struct Default {
    int32_t component;
    float value, minimum, maximum;
  };
  // The default is 0 moved into the component's range: for a* in 10..50 that is 10, for b* in
  // -20..-5 it is -5. Range has no entry for L*, which keeps 0..100.
  for (const Default& d : {Default{0, 0, 0, 100}, Default{1, 10, 10, 50}, Default{2, -5, -20, -5}}) {
    float value, minimum, maximum;
    lab->GetDefaultValue(d.component, value, minimum, maximum);
    EXPECT_EQ(value, d.value) << d.component;
    EXPECT_EQ(minimum, d.minimum) << d.component;
    EXPECT_EQ(maximum, d.maximum) << d.component;
  }
  // Zero lies outside both ranges of this space, yet the result is plain white: GetRGB does not
  // clamp its input to Range. Clamping would move a* to 10 and b* to -5 and tint the colour.
  const float white[3] = {100, 0, 0};
  ASSERT_TRUE(lab->GetRGB(white, r, g, b));
  XYZToSRGB(0.957f, 1.0f, 1.0889f, er, eg, eb);
  EXPECT_EQ(r, er);
  EXPECT_EQ(g, eg);
  EXPECT_EQ(b, eb);
  ReleaseColorSpace(lab);
}

}  // namespace
