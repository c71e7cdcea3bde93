// ICC-based spaces against transicc (liblcms2-utils) on Ghostscript's grey, RGB, CMYK and Lab
// profiles (libgs10-common): single colours, direct rows and the 52-step grid rows; the sRGB
// pass-through, the fallbacks and the sharing of one profile record between streams.
#include "core/pdf/colour/icc_color_space.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>

#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_stream.h"
#include "tests/core/pdf/colour/colour_test_support.h"

namespace {

// Each test wraps profile bytes in an ICCBased array, loads the space and converts colours through
// it; where a real profile is used, the same inputs go to transicc and the answers may differ by
// at most one step of 255. GetRGB converts a single colour, while ConvertRow picks direct
// conversion or a cached grid by the size of the whole image. Rows come out blue first, so channel
// ch of pixel p, counted from red, is at p * 3 + 2 - ch. Spaces from Load are released directly,
// those from the page caches by their array object.
const char kGrayProfile[] = "/usr/share/color/icc/ghostscript/default_gray.icc";
const char kRgbProfile[] = "/usr/share/color/icc/ghostscript/default_rgb.icc";
const char kCmykProfile[] = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
const char kLabProfile[] = "/usr/share/color/icc/ghostscript/lab.icc";

// Adds the outside needs of these tests, the transicc tool and four profile files, to the running
// engine.
class IccColorSpaceTest : public ColourEngineTest {
 protected:
  void SetUp() override {
    // The override replaces the base version, so the engine starts only through this call; the
    // inherited TearDown still stops it.
    ColourEngineTest::SetUp();
    ASSERT_TRUE(RequireTool("transicc", "liblcms2-utils"));
    // A missing profile fails the test with the name of the package to install, so a machine
    // without it does not pass unnoticed.
    for (const char* file : {kGrayProfile, kRgbProfile, kCmykProfile, kLabProfile})
      ASSERT_TRUE(std::filesystem::exists(file)) << file << " is missing: install libgs10-common";
  }
};

// Embeds a profile file as a hexadecimal stream, which lets binary data sit inside an object text.
// The n given must be the channel count of the profile, and extra adds further dictionary entries
// such as a Range.
std::string ProfileStream(const char* path, int n, const std::string& extra = "") {
  return StreamText("/N " + std::to_string(n) + " " + extra, ReadFileBytes(path));
}

struct ProfileCase {
  const char* file;
  int components;
  // For example, a byte of 51 is passed as 51 at scale 255 and as 20 at scale 100.
  double transiccScale;  // transicc's input value for a byte of 255
};

// Sends the same 60 pixels through GetRGB and ConvertRow and holds both against one set of
// transicc answers.
TEST_F(IccColorSpaceTest, ColoursAndRowsAgreeWithTransiccWithinOne) {
  const ProfileCase cases[] = {{kGrayProfile, 1, 255.0}, {kRgbProfile, 3, 255.0}, {kCmykProfile, 4, 100.0}};
  // The fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 random(3);
  for (const ProfileCase& c : cases) {
    SCOPED_TRACE(c.file);
    TestPdf pdf({{10, "[/ICCBased 11 0 R]"}, {11, ProfileStream(c.file, c.components)}});
    RIRE_ColorSpace* space = pdf.Document()->GetPageCaches()->AcquireColorSpace(pdf.Object(10), nullptr);
    ASSERT_NE(space, nullptr);
    // The casts to RIRE_ICCBasedCS below are valid only once the family is known.
    ASSERT_EQ(space->GetFamily(), kColorSpaceICCBased);
    // A transform shows that the profile itself was accepted; without this check a fallback space
    // could be what gets measured.
    ASSERT_NE(static_cast<RIRE_ICCBasedCS*>(space)->GetProfile()->m_pTransform, nullptr);

    const int pixels = 60;
    Bytes source(size_t(pixels * c.components));
    // The first pixel is all 0 and the second all 255, so both ends of the range are covered, and
    // the rest is random. With three components, bytes 0 to 2 are 0 and bytes 3 to 5 are 255.
    for (size_t i = 0; i < source.size(); ++i)
      source[i] = i < size_t(2 * c.components) ? (i < size_t(c.components) ? 0 : 255) : uint8_t(random());
    std::vector<std::vector<double>> inputs;
    for (int p = 0; p < pixels; ++p) {
      std::vector<double> pixel;
      for (int i = 0; i < c.components; ++i)
        pixel.push_back(source[size_t(p * c.components + i)] * c.transiccScale / 255.0);
      inputs.push_back(pixel);
    }
    // The option -t0 selects the perceptual intent and -i the input profile, quoted because the
    // command runs through a shell. One call converts all the pixels.
    const auto expected = TransiccToSrgb("-t0 -i'" + std::string(c.file) + "'", inputs);
    // The loops below index this list by pixel, so a short answer must stop the test here.
    ASSERT_EQ(expected.size(), size_t(pixels));

    Bytes row(size_t(pixels) * 3);
    // The image is given as 60 by 1, below the 78 pixels at which even a one-component space turns
    // to the grid.
    space->ConvertRow(row.data(), source.data(), pixels, pixels, 1, false);
    EXPECT_EQ(static_cast<RIRE_ICCBasedCS*>(space)->GetRowCache(), nullptr)
        << "a small image converts directly";
    for (int p = 0; p < pixels; ++p) {
      float values[4];
      // GetRGB takes components from 0 to 1, so the bytes are divided by 255 and describe the same
      // colours as the row.
      for (int i = 0; i < c.components; ++i) values[i] = source[size_t(p * c.components + i)] / 255.0f;
      float rgb[3];
      ASSERT_TRUE(space->GetRGB(values, rgb[0], rgb[1], rgb[2]));
      for (int ch = 0; ch < 3; ++ch) {
        EXPECT_LE(std::fabs(rgb[ch] * 255 - expected[size_t(p)][size_t(ch)]), 1.0)
            << "colour " << p << " channel " << ch;
        EXPECT_LE(std::fabs(row[size_t(p * 3 + 2 - ch)] - expected[size_t(p)][size_t(ch)]), 1.0)
            << "row pixel " << p << " channel " << ch;
      }
    }
    // The space goes back before the document closes at the end of this pass.
    pdf.Document()->GetPageCaches()->ReleaseColorSpace(pdf.Object(10));
  }
}

// Pins the size at which the grid takes over, then checks the coarser colours that the grid gives.
TEST_F(IccColorSpaceTest, LargeImagesUseTheGridOfFiftyTwoSteps) {
  const ProfileCase cases[] = {{kGrayProfile, 1, 255.0}, {kRgbProfile, 3, 255.0}};
  std::mt19937 random(9);
  for (const ProfileCase& c : cases) {
    SCOPED_TRACE(c.file);
    TestPdf pdf({{10, "[/ICCBased 11 0 R]"}, {11, ProfileStream(c.file, c.components)}});
    // Loading past the page caches gives this test a space of its own, whose row cache starts out
    // empty.
    auto* space = static_cast<RIRE_ICCBasedCS*>(RIRE_ColorSpace::Load(pdf.Document(), pdf.Object(10)));
    ASSERT_NE(space, nullptr);
    // The grid serves images of at least 1.5 times its 52^N points: 78 pixels for one component.
    const int threshold = c.components == 1 ? 78 : 210912;
    // For three components the bound is 52 * 52 * 52 * 1.5 = 210912. The row itself can stay at 40
    // pixels, since the choice depends on the image's width and height and not on the pixels in
    // the call.
    const int pixels = 40;
    Bytes source(size_t(pixels * c.components));
    // The first byte is set to 254, which is no multiple of 5, so rounding down to a step is
    // exercised whatever the random bytes are.
    for (size_t i = 0; i < source.size(); ++i) source[i] = i == 0 ? 254 : uint8_t(random());
    Bytes row(size_t(pixels) * 3);
    // One pixel below the bound, 77 for gray, the conversion is direct and leaves no cache behind.
    space->ConvertRow(row.data(), source.data(), pixels, threshold - 1, 1, false);
    EXPECT_EQ(space->GetRowCache(), nullptr);
    // At the bound itself the grid is built and kept on the space. This call overwrites the row,
    // so the comparison below sees the grid's colours.
    space->ConvertRow(row.data(), source.data(), pixels, threshold, 1, false);
    ASSERT_NE(space->GetRowCache(), nullptr);

    // Each byte is taken down to its step of 5 (254 reads as 250), then converted exactly.
    std::vector<std::vector<double>> inputs;
    // The division by 5 is done in integers before the scale makes it a double: 254 / 5 * 5 is
    // 250. Bytes 0 to 255 fall on 52 such steps, from 0 to 51.
    for (int p = 0; p < pixels; ++p) {
      std::vector<double> pixel;
      for (int i = 0; i < c.components; ++i)
        pixel.push_back(source[size_t(p * c.components + i)] / 5 * 5 * c.transiccScale / 255.0);
      inputs.push_back(pixel);
    }
    const auto expected = TransiccToSrgb("-t0 -i'" + std::string(c.file) + "'", inputs);
    ASSERT_EQ(expected.size(), size_t(pixels));
    for (int p = 0; p < pixels; ++p)
      for (int ch = 0; ch < 3; ++ch)
        EXPECT_LE(std::fabs(row[size_t(p * 3 + 2 - ch)] - expected[size_t(p)][size_t(ch)]), 1.0)
            << "pixel " << p << " channel " << ch;
    ReleaseColorSpace(space);
  }
}

// Checks that row bytes are spread over the Range of each component before they reach a Lab
// profile.
TEST_F(IccColorSpaceTest, LabProfileRowsReadTheirRanges) {
  TestPdf pdf(
      {{10, "[/ICCBased 11 0 R]"}, {11, ProfileStream(kLabProfile, 3, "/Range [0 100 -128 127 -128 127]")}});
  RIRE_ColorSpace* space = RIRE_ColorSpace::Load(pdf.Document(), pdf.Object(10));
  ASSERT_NE(space, nullptr);
  ASSERT_NE(static_cast<RIRE_ICCBasedCS*>(space)->GetProfile()->m_pTransform, nullptr);
  // The first pixel is white: 255 reads as L = 100, and 128 as -128 + 128 = 0 for both a and b. In
  // the second, 200 reads as 72 and 60 as -68.
  const uint8_t source[9] = {255, 128, 128, 128, 200, 60, 40, 90, 170};
  uint8_t row[9] = {};
  // At 500 by 500 the image has 250000 pixels, above the three-component bound of 210912. The
  // expected values below still use the bytes unrounded, so a Lab row must not be taken down to
  // steps of 5.
  space->ConvertRow(row, source, 3, 500, 500, false);
  std::vector<std::vector<double>> inputs;
  // The first component covers 0 to 100, so its byte is scaled by 100 / 255. The other two cover a
  // width of 255, so their bytes are just shifted by -128.
  for (int p = 0; p < 3; ++p)
    inputs.push_back({source[p * 3] * 100.0 / 255, -128 + source[p * 3 + 1] * 255.0 / 255,
                      -128 + source[p * 3 + 2] * 255.0 / 255});
  const auto expected = TransiccToSrgb(std::string("-t0 -i'") + kLabProfile + "'", inputs);
  ASSERT_EQ(expected.size(), 3u);
  for (int p = 0; p < 3; ++p)
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_LE(std::fabs(row[p * 3 + 2 - ch] - expected[p][ch]), 1.0) << "pixel " << p << " channel " << ch;
  ReleaseColorSpace(space);
}

// Shows that a recognised sRGB profile leaves the colours alone, both singly and in rows.
TEST_F(IccColorSpaceTest, StandardSrgbProfilePassesValuesThrough) {
  // The profile is recognised by its size and description alone: 3144 bytes with
  // "sRGB IEC61966-2.1" at offset 400 (made here; its other bytes do not matter).
  Bytes profile(3144, 0);
  const std::string description = "sRGB IEC61966-2.1";
  // Copies the 17 characters alone; the bytes around them stay 0.
  std::copy(description.begin(), description.end(), profile.begin() + 400);
  TestPdf pdf({{10, "[/ICCBased 11 0 R]"}, {11, StreamText("/N 3 /Alternate /DeviceCMYK", profile)}});
  auto* space = static_cast<RIRE_ICCBasedCS*>(RIRE_ColorSpace::Load(pdf.Document(), pdf.Object(10)));
  ASSERT_NE(space, nullptr);
  // The flag is the telling check: a rejected profile with three components falls back to
  // DeviceRGB, which would return the same colours.
  EXPECT_EQ(space->GetProfile()->m_bSRGB, 1u);
  const float values[3] = {0.2f, 0.4f, 0.9f};
  float r, g, b;
  ASSERT_TRUE(space->GetRGB(values, r, g, b));
  // Plain equality is right here, because the values are handed on without arithmetic.
  EXPECT_EQ(r, 0.2f);
  EXPECT_EQ(g, 0.4f);
  EXPECT_EQ(b, 0.9f);
  const uint8_t source[3] = {1, 2, 3};
  uint8_t row[3];
  space->ConvertRow(row, source, 1, 1, 1, false);
  EXPECT_EQ(std::vector<uint8_t>(row, row + 3), (std::vector<uint8_t>{3, 2, 1}));
  ReleaseColorSpace(space);
}

// Gives streams that are no profiles, so the space rests on its Alternate or on the device space
// that fits N, and checks which of the two is chosen.
TEST_F(IccColorSpaceTest, UnusableProfilesFallBackByComponentCount) {
  const Bytes junk = ToBytes("no profile here");
  // Even numbers are the arrays, and the odd number after each is its stream, so the streams
  // differ just in their N and Alternate entries.
  TestPdf pdf({{10, "[/ICCBased 11 0 R]"},
               {11, StreamText("/N 3 /Alternate /DeviceCMYK", junk)},
               {12, "[/ICCBased 13 0 R]"},
               {13, StreamText("/N 4", junk)},
               {14, "[/ICCBased 15 0 R]"},
               {15, StreamText("/N 1 /Alternate [/CalGray << >>]", junk)},
               {16, "[/ICCBased 17 0 R]"},
               {17, StreamText("/N 2", junk)},
               {18, "[/ICCBased 19 0 R]"},
               {19, StreamText("", junk)},
               {20, "[/ICCBased 21 0 R]"},
               {21, StreamText("/N 3 /Alternate /Pattern", junk)}});
  struct Case {
    uint32_t object;
    int32_t alternateFamily;  // 0: the space does not load
    // Tells a shared device space from one built out of the file's own Alternate.
    bool stock;
  };
  const Case cases[] = {{10, kColorSpaceDeviceRGB, true},   // four components are too many for N = 3
                        {12, kColorSpaceDeviceCMYK, true},  // no Alternate: the device space of N
                        {14, kColorSpaceCalGray, false},    // a usable Alternate is kept
                        {16, 0, false},                     // N must be 1, 3 or 4
                        {18, 0, false},                     // and is required
                        {20, kColorSpaceDeviceRGB, true}};  // a Pattern space stands in for nothing
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    // Casting a null result leaves it null, so the refusal check below still works.
    auto* space = static_cast<RIRE_ICCBasedCS*>(RIRE_ColorSpace::Load(pdf.Document(), pdf.Object(c.object)));
    if (!c.alternateFamily) {
      EXPECT_EQ(space, nullptr);
      continue;
    }
    ASSERT_NE(space, nullptr);
    ASSERT_NE(space->GetAlternate(), nullptr);
    EXPECT_EQ(space->GetAlternate()->GetFamily(), c.alternateFamily);
    EXPECT_EQ(space->GetAlternate()->IsStock(), c.stock);
    ReleaseColorSpace(space);
  }
  auto* cmyk = static_cast<RIRE_ICCBasedCS*>(RIRE_ColorSpace::Load(pdf.Document(), pdf.Object(12)));
  const float ink[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  float c, m, y, k;
  // With four components the native inks pass through unchanged, so 0.1 and 0.4 come back exactly.
  ASSERT_TRUE(cmyk->GetCMYKNative(ink, c, m, y, k));
  EXPECT_EQ(c, 0.1f);
  EXPECT_EQ(k, 0.4f);
  float r, g, b, er, eg, eb;
  cmyk->GetRGB(ink, r, g, b);
  // The RGB result must equal that of the stock CMYK space exactly, since the fallback delegates
  // to it.
  GetStockColorSpace(kColorSpaceDeviceCMYK)->GetRGB(ink, er, eg, eb);
  EXPECT_EQ(r, er);
  EXPECT_EQ(b, eb);
  ReleaseColorSpace(cmyk);
}

// Follows one profile record from its sharing by two spaces, through the clearing of the caches,
// to a rebuild.
TEST_F(IccColorSpaceTest, IdenticalProfileStreamsShareOneRecordUntilTheLastSpaceGoes) {
  // Streams 12 and 13 are separate objects with equal bytes, so a shared record can come only from
  // comparing their content.
  TestPdf pdf({{10, "[/ICCBased 12 0 R]"},
               {11, "[/ICCBased 13 0 R]"},
               {12, ProfileStream(kGrayProfile, 1)},
               {13, ProfileStream(kGrayProfile, 1)}});
  RIRE_PageCaches* caches = pdf.Document()->GetPageCaches();
  auto* first = static_cast<RIRE_ICCBasedCS*>(caches->AcquireColorSpace(pdf.Object(10), nullptr));
  auto* second = static_cast<RIRE_ICCBasedCS*>(caches->AcquireColorSpace(pdf.Object(11), nullptr));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Sharing stops at the profile: each array still has a space of its own.
  EXPECT_NE(first, second);
  EXPECT_EQ(first->GetProfile(), second->GetProfile());
  // Acquiring by stream and component count takes a further hold on the record, which is given
  // back with the same stream below.
  IccProfileRecord* shared = caches->AcquireIccProfile(static_cast<RIRE_Stream*>(pdf.Object(12)), 1);
  EXPECT_EQ(shared, first->GetProfile());
  caches->ReleaseIccProfile(static_cast<RIRE_Stream*>(pdf.Object(12)), shared);
  caches->ReleaseColorSpace(pdf.Object(10));
  caches->ReleaseColorSpace(pdf.Object(11));
  // Both spaces must be released first, so that this unforced clear finds them held by the cache
  // alone.
  caches->Clear(0);
  EXPECT_EQ(caches->LookupColorSpaceEntry(pdf.Object(10))->m_pObject, nullptr);
  // Built again, the profile is a new record of the same data.
  auto* again = static_cast<RIRE_ICCBasedCS*>(caches->AcquireColorSpace(pdf.Object(11), nullptr));
  ASSERT_NE(again, nullptr);
  // The rebuilt record must have a working transform again, not one left over from the cleared
  // spaces.
  EXPECT_NE(again->GetProfile()->m_pTransform, nullptr);
  caches->ReleaseColorSpace(pdf.Object(11));
}

}  // namespace
