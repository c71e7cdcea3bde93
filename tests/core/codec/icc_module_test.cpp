// The ICC module against Little CMS's own calculator, transicc (liblcms2-utils), on the sRGB
// profile, Ghostscript's CMYK and grey profiles (libgs10-common) and icc-profiles-free's sRGB.
#include "core/codec/icc_module.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <random>
#include <sstream>

#include "core/runtime/file_stream.h"
#include "tests/core/codec/codec_test_tools.h"

namespace {

const char kSrgbFile[] = "/usr/share/color/icc/sRGB.icc";
const char kCmykFile[] = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
const char kGrayFile[] = "/usr/share/color/icc/ghostscript/default_gray.icc";

// Checks the tool and the profiles before each test. A failed ASSERT in SetUp makes GoogleTest
// skip the test body, so a missing package shows as one clear message.
class IccModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RequireTool("transicc", "liblcms2-utils"));
    for (const char* file : {kSrgbFile, kCmykFile, kGrayFile}) {
      ASSERT_TRUE(std::filesystem::exists(file))
          << file << " is missing: install icc-profiles-free and libgs10-common";
    }
  }
  // GoogleTest builds a new fixture object for each test, so no test works with a module that
  // another has used.
  CCodec_IccModule m_Module;
};

// transicc's answers (0..255 per channel) for pixels given in its input scale.
std::vector<std::vector<double>> Transicc(const std::string& input,
                                          const std::vector<std::vector<double>>& pixels) {
  TestTempDir dir;
  std::ostringstream text;
  for (const auto& pixel : pixels) {
    for (double v : pixel) text << v << " ";
    // One pixel per line, which lets the answers be matched to the pixels by position.
    text << "\n";
  }
  const std::string inputs = dir.File("in.txt");
  WriteFileBytes(inputs, ToBytes(text.str()));
  int status = 0;
  // Option -t0 chooses the perceptual intent and *sRGB is Little CMS's built-in profile. Error
  // output is dropped, so a failure shows only in the exit status.
  Bytes out =
      RunCommand("transicc -s -n -t0 -i" + input + " -o'*sRGB' < " + inputs + " 2>/dev/null", &status);
  EXPECT_EQ(status, 0);
  std::vector<std::vector<double>> result;
  std::istringstream lines(std::string(out.begin(), out.end()));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream values(line);
    std::vector<double> rgb;
    double v;
    while (values >> v) rgb.push_back(v);
    // Lines that do not hold exactly three numbers are left out. The size check below then catches
    // a lost answer, which would pair all later pixels with the wrong result.
    if (rgb.size() == 3) result.push_back(rgb);
  }
  EXPECT_EQ(result.size(), pixels.size());
  return result;
}

struct ProfileCase {
  const char* file;
  int components;
  // For CMYK transicc expects ink percentages, so a byte of 255 becomes 100 and a byte of 51
  // becomes 20.
  double transiccScale;  // transicc's input range for a byte of 255
};

TEST_F(IccModuleTest, ScanlineAndColorAgreeWithTransiccWithinOne) {
  const ProfileCase cases[] = {{kSrgbFile, 3, 255.0}, {kCmykFile, 4, 100.0}, {kGrayFile, 1, 255.0}};
  // The fixed seed gives the same pixels on every run, so a failing pixel number can be
  // reproduced.
  std::mt19937 random(7);
  for (const ProfileCase& c : cases) {
    SCOPED_TRACE(c.file);
    Bytes profile = ReadFileBytes(c.file);
    CCodec_IccTransform* transform =
        m_Module.CreateTransformToSrgb(profile.data(), uint32_t(profile.size()), c.components, 1, 0, 0);
    ASSERT_NE(transform, nullptr);
    const int pixels = 200;
    Bytes source(size_t(pixels * c.components));
    // The first four pixels alternate 0 and 255 to reach the ends of the range: 0, 255, 0 then
    // 255, 0, 255 for RGB, and plain black and white for grey. The remaining bytes are random.
    for (size_t i = 0; i < source.size(); ++i)
      source[i] = uint8_t(i < size_t(4 * c.components) ? (i % 2) * 255 : random());
    Bytes bgr(size_t(pixels) * 3);
    m_Module.TranslateScanline(transform, bgr.data(), source.data(), pixels);

    std::vector<std::vector<double>> inputs;
    for (int p = 0; p < pixels; ++p) {
      std::vector<double> pixel;
      for (int i = 0; i < c.components; ++i)
        pixel.push_back(source[size_t(p * c.components + i)] * c.transiccScale / 255.0);
      inputs.push_back(pixel);
    }
    std::vector<std::vector<double>> expected = Transicc(c.file, inputs);
    // Must stop the test on a mismatch, because the loop below indexes expected by pixel number.
    ASSERT_EQ(expected.size(), size_t(pixels));
    for (int p = 0; p < pixels; ++p) {
      for (int ch = 0; ch < 3; ++ch) {
        // TranslateScanline writes blue, green, red while transicc prints red first. Channel 0 is
        // therefore read at offset 2 of the pixel and channel 2 at offset 0.
        EXPECT_LE(std::fabs(bgr[size_t(p * 3 + 2 - ch)] - expected[size_t(p)][size_t(ch)]), 1.0)
            << "pixel " << p << " channel " << ch;
      }
      // Room for four inputs serves the widest profile, CMYK. TranslateColor works on values from
      // 0 to 1 and, unlike the scanline call, returns red first.
      float in[4], out[3];
      for (int i = 0; i < c.components; ++i) in[i] = source[size_t(p * c.components + i)] / 255.0f;
      m_Module.TranslateColor(transform, in, out);
      // The float path truncates to bytes; allow that step on top.
      for (int ch = 0; ch < 3; ++ch)
        EXPECT_LE(std::fabs(out[ch] * 255.0 - expected[size_t(p)][size_t(ch)]), 2.0);
    }
    m_Module.DestroyTransform(transform);
  }
}

TEST_F(IccModuleTest, SrgbToSrgbColorKeepsTheColour) {
  Bytes profile = ReadFileBytes(kSrgbFile);
  CCodec_IccTransform* transform =
      m_Module.CreateTransformToSrgb(profile.data(), uint32_t(profile.size()), 3, 1, 0, 0);
  ASSERT_NE(transform, nullptr);
  const float in[3] = {1.0f, 0.5f, 0.0f};
  float out[3];
  m_Module.TranslateColor(transform, in, out);
  // The green value shows the truncation: 0.5 * 255 = 127.5 becomes 127, and 127 / 255 is 0.498.
  // The tolerance is about one byte step, 1 / 255.
  EXPECT_NEAR(out[0], 1.0f, 0.004f);
  EXPECT_NEAR(out[1], 0.498f, 0.004f);
  EXPECT_NEAR(out[2], 0.0f, 0.004f);
  m_Module.DestroyTransform(transform);
}

TEST_F(IccModuleTest, ProfileColorSpaceAndComponentChecks) {
  Bytes cmyk = ReadFileBytes(kCmykFile);
  Bytes gray = ReadFileBytes(kGrayFile);
  Bytes srgb = ReadFileBytes(kSrgbFile);
  // The answers are 10 for CMYK, 8 for grey and 9 for RGB; 0 stands for data without a usable
  // colour space.
  EXPECT_EQ(m_Module.GetProfileColorSpace(cmyk.data(), uint32_t(cmyk.size())), 10u);
  EXPECT_EQ(m_Module.GetProfileColorSpace(gray.data(), uint32_t(gray.size())), 8u);
  EXPECT_EQ(m_Module.GetProfileColorSpace(srgb.data(), uint32_t(srgb.size())), 9u);
  const Bytes garbage = ToBytes("not a colour profile at all, just some bytes");
  EXPECT_EQ(m_Module.GetProfileColorSpace(garbage.data(), uint32_t(garbage.size())), 0u);
  // The overload that reads from a stream must agree with the one that reads memory. The stream is
  // released by the caller.
  IQV_FileRead* file = CreateFileRead(kCmykFile);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(m_Module.GetProfileColorSpace(file), 10u);
  file->Release();

  // The component count must fit the profile: a grey profile is refused for 3 components, and a
  // CMYK profile for 16.
  EXPECT_EQ(m_Module.CreateTransformToSrgb(gray.data(), uint32_t(gray.size()), 3, 1, 0, 0), nullptr);
  EXPECT_EQ(m_Module.CreateTransformToSrgb(cmyk.data(), uint32_t(cmyk.size()), 16, 1, 0, 0), nullptr);
  EXPECT_EQ(m_Module.CreateTransformToSrgb(garbage.data(), uint32_t(garbage.size()), 3, 1, 0, 0), nullptr);
  // A colour space signature no colour space has, past every value Little CMS names (the
  // fuzzer's profile): no space, no transform.
  Bytes odd = srgb;
  const uint8_t signature[4] = {0x95, 0x04, 0x93, 0x19};
  // An ICC header keeps its colour space signature in bytes 16 to 19; the rest of the profile
  // stays intact.
  std::copy(signature, signature + 4, odd.begin() + 16);
  EXPECT_EQ(m_Module.GetProfileColorSpace(odd.data(), uint32_t(odd.size())), 0u);
  EXPECT_EQ(m_Module.CreateTransformToSrgb(odd.data(), uint32_t(odd.size()), 3, 1, 0, 0), nullptr);
  // RGB to CMYK: four bytes out per pixel.
  CCodec_IccTransform* toCmyk = m_Module.CreateTransformToCmyk(srgb.data(), uint32_t(srgb.size()), 3, 1,
                                                               cmyk.data(), uint32_t(cmyk.size()), 0, 0, 0);
  ASSERT_NE(toCmyk, nullptr);
  EXPECT_EQ(toCmyk->m_nDstComponents, 4);
  const uint8_t white[3] = {255, 255, 255};
  // Starts at 9 per ink, a sum of 36, so output that was never written would fail the limit of 4.
  // White paper needs almost no ink.
  uint8_t ink[4] = {9, 9, 9, 9};
  m_Module.TranslateScanline(toCmyk, ink, white, 1);
  EXPECT_LE(ink[0] + ink[1] + ink[2] + ink[3], 4);
  m_Module.DestroyTransform(toCmyk);
}

TEST_F(IccModuleTest, CachedTransformsAreSharedByProfileDigest) {
  Bytes cmyk = ReadFileBytes(kCmykFile);
  Bytes copy = cmyk;  // equal bytes at another address
  // A source with profile bytes. The sRGB spec below carries none and names its colour space by
  // number instead, as the built-in grey does with 8 and a gamma of 1.0.
  CCodec_IccProfileSpec source{0, 1, 0, cmyk.data(), uint32_t(cmyk.size()), 0};
  CCodec_IccProfileSpec sameBytes{0, 1, 0, copy.data(), uint32_t(copy.size()), 0};
  CCodec_IccProfileSpec srgb{9, 2, 0, nullptr, 0, 0};
  CCodec_IccTransform* first = m_Module.CreateTransform(&source, &srgb, nullptr, 0, 0, 0, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(m_Module.CreateTransform(&sameBytes, &srgb, nullptr, 0, 0, 0, 0), first);
  // Only the intent argument differs, and that alone must give a separate transform.
  CCodec_IccTransform* otherIntent = m_Module.CreateTransform(&source, &srgb, nullptr, 1, 0, 0, 0);
  ASSERT_NE(otherIntent, nullptr);
  EXPECT_NE(otherIntent, first);
  // The spec still points at the same buffer with the same size, so only a look at the bytes
  // themselves can tell the profiles apart.
  copy[100] ^= 1;  // a different profile no longer matches
  EXPECT_NE(m_Module.CreateTransform(&sameBytes, &srgb, nullptr, 0, 0, 0, 0), first);

  // Built-in grey of gamma 1 to sRGB: mid grey comes out as the sRGB encoding of linear 0.5.
  CCodec_IccProfileSpec gray{8, 2, 0, nullptr, 0, 1.0};
  CCodec_IccTransform* grey = m_Module.CreateTransform(&gray, &srgb, nullptr, 1, 0, 0, 0);
  ASSERT_NE(grey, nullptr);
  EXPECT_EQ(m_Module.CreateTransform(&gray, &srgb, nullptr, 1, 0, 0, 0), grey);
  const uint8_t in = 128;
  uint8_t bgr[3];
  m_Module.TranslateScanline(grey, bgr, &in, 1);
  // 128 / 255 is 0.502 in linear light; the sRGB curve gives 1.055 * 0.502^(1/2.4) - 0.055, about
  // 0.737, which is 188 of 255.
  EXPECT_NEAR(bgr[1], 188, 2);
  EXPECT_EQ(first->m_nSrcComponents, 4);
  EXPECT_EQ(first->m_nDstComponents, 3);
}

}  // namespace
