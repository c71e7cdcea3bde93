// The colour-space loader, the device spaces and the page caches that hand the spaces out:
// what each object form gives, the device conversions, DefaultGray/RGB/CMYK, the counts, and
// cyclic files that must end in a failed load rather than a crash.
#include "core/pdf/colour/color_space.h"

#include <gtest/gtest.h>

#include "core/codec/cmyk_to_rgb.h"
#include "core/pdf/colour/indexed_pattern_spaces.h"
#include "core/pdf/document/module_manager.h"
#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "tests/core/pdf/colour/colour_test_support.h"

namespace {

// Spaces reach these tests by two routes, and each route has its own release.
// RIRE_ColorSpace::Load builds one straight from an object, and the test hands it back with the
// free ReleaseColorSpace. The page caches of a document look a space up by name or array, count
// each acquisition, and take it back under the array it was built from. Stock spaces are shared
// instances, so pointer equality is the usual check for them. The TestPdf is a local of the test
// body, so the document closes before the fixture stops the engine.
class ColorSpaceTest : public ColourEngineTest {};

// Runs one table of objects through Load and checks family and component count, with refusals in
// the same table as successes so that both go through the same path.
TEST_F(ColorSpaceTest, LoaderGivesTheFamilyEachObjectNames) {
  // Objects 11 and 21 to 24 are the refusals: an unknown family, an empty array, a number, Lab
  // without its dictionary, and a name that merely begins with Lab. Object 15 uses the short name
  // /I for what 16 spells out. Object 17 starts with a device name but carries the four elements
  // of a DeviceN array with one colorant.
  TestPdf pdf({{10, "[/DeviceRGB]"},
               {11, "[/Foo /DeviceRGB]"},
               {12, "[/Lab << >>]"},
               {13, "[/CalGray << /Gamma 2.2 >>]"},
               {14, "[/CalRGB << >>]"},
               {15, "[/I /DeviceGray 1 <00FF>]"},
               {16, "[/Indexed /DeviceGray 1 <00FF>]"},
               {17, "[/DeviceRGB [/A] /DeviceGray << /FunctionType 2 /Domain [0 1] /N 1 >>]"},
               {18, "[/Separation /Spot /DeviceGray << /FunctionType 2 /Domain [0 1] /N 1 >>]"},
               {19, "[/Pattern /DeviceRGB]"},
               {20, PlainStreamText("/Alternate /DeviceGray /N 1", "")},
               {21, "[]"},
               {22, "42"},
               {23, "[/Lab]"},
               {24, "[/Labx << >>]"}});
  struct Case {
    uint32_t object;
    int32_t family;  // 0: no space
    int32_t components;
  };
  // Most counts follow from the family, but two depend on the array: 17 has one name in its list
  // and so one component, and 19 adds the three of its DeviceRGB base to the pattern's own one,
  // giving 4.
  const Case cases[] = {{10, kColorSpaceDeviceRGB, 3},
                        {11, 0, 0},
                        {12, kColorSpaceLab, 3},
                        {13, kColorSpaceCalGray, 1},
                        {14, kColorSpaceCalRGB, 3},
                        {15, kColorSpaceIndexed, 1},
                        {16, kColorSpaceIndexed, 1},
                        {17, kColorSpaceDeviceN, 1},
                        {18, kColorSpaceSeparation, 1},
                        {19, kColorSpacePattern, 4},
                        {20, kColorSpaceDeviceGray, 1},
                        {21, 0, 0},
                        {22, 0, 0},
                        {23, 0, 0},
                        {24, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    RIRE_ColorSpace* space = RIRE_ColorSpace::Load(pdf.Document(), pdf.Object(c.object));
    // A refused object must give a null pointer; the continue keeps the calls below from going
    // through it.
    if (!c.family) {
      EXPECT_EQ(space, nullptr);
      continue;
    }
    // This has to be an ASSERT, as the following lines dereference the pointer.
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->GetFamily(), c.family);
    EXPECT_EQ(space->CountComponents(), c.components);
    ReleaseColorSpace(space);
  }
  // [/DeviceRGB ...] with more elements reads as DeviceN; the stream form and the one-element
  // array are the stock spaces, which a release leaves alone.
  RIRE_ColorSpace* stock = RIRE_ColorSpace::Load(pdf.Document(), pdf.Object(10));
  // Comparing pointers, not families, proves that the one-element array makes no new object.
  EXPECT_EQ(stock, GetStockColorSpace(kColorSpaceDeviceRGB));
  ReleaseColorSpace(stock);
  EXPECT_EQ(RIRE_ColorSpace::Load(pdf.Document(), pdf.Object(20)), GetStockColorSpace(kColorSpaceDeviceGray));
}

TEST_F(ColorSpaceTest, NamesGiveTheStockSpacesByExactName) {
  // The entries with family 0 guard the exact match: DeviceRGBX would pass a comparison of
  // prefixes, and rgb would pass one that ignores case.
  const std::pair<const char*, int32_t> names[] = {{"DeviceRGB", kColorSpaceDeviceRGB},
                                                   {"RGB", kColorSpaceDeviceRGB},
                                                   {"DeviceGray", kColorSpaceDeviceGray},
                                                   {"G", kColorSpaceDeviceGray},
                                                   {"DeviceCMYK", kColorSpaceDeviceCMYK},
                                                   {"CMYK", kColorSpaceDeviceCMYK},
                                                   {"Pattern", kColorSpacePattern},
                                                   {"DeviceRGBX", 0},
                                                   {"rgb", 0},
                                                   {"", 0}};
  for (const auto& [name, family] : names) {
    SCOPED_TRACE(name);
    RIRE_ColorSpace* space = ColorSpaceFromName(name);
    // Family 0 stands for no match and is turned into null here, so GetStockColorSpace is not
    // asked for it.
    EXPECT_EQ(space, family ? GetStockColorSpace(family) : nullptr);
    if (space) {
      EXPECT_TRUE(space->IsStock());
    }
  }
  // The lookup answers null for a family that has no shared instance, so a caller passing an
  // arbitrary family must test the result.
  EXPECT_EQ(GetStockColorSpace(kColorSpaceCalGray), nullptr);
  // Without a base the pattern counts itself alone; [/Pattern /DeviceRGB] in the loader test gives
  // 4.
  EXPECT_EQ(GetStockColorSpace(kColorSpacePattern)->CountComponents(), 1);
}

// Works directly on the shared stock objects, so any state switched on here has to be switched off
// again before the test ends.
TEST_F(ColorSpaceTest, DeviceSpacesConvertAsDefined) {
  RIRE_ColorSpace* gray = GetStockColorSpace(kColorSpaceDeviceGray);
  RIRE_ColorSpace* rgb = GetStockColorSpace(kColorSpaceDeviceRGB);
  RIRE_ColorSpace* cmyk = GetStockColorSpace(kColorSpaceDeviceCMYK);
  float r, g, b;

  float value = 0.0f, minimum = 0.0f, maximum = 0.0f;
  for (int32_t i = 0; i < 4; ++i) {
    // The results come back through the reference arguments. The initial CMYK colour is 0 0 0 1,
    // which is black, and not four zeros, which would be no ink at all.
    cmyk->GetDefaultValue(i, value, minimum, maximum);
    EXPECT_EQ(value, i == 3 ? 1.0f : 0.0f);
  }
  float buffer[4] = {};
  // Gray can hold an RGB colour just when the three channels are equal: 0.2 0.2 0.2 is stored as
  // 0.2, while 0.2 0.3 0.2 is refused with false.
  EXPECT_TRUE(gray->SetRGB(buffer, 0.2f, 0.2f, 0.2f));
  EXPECT_FLOAT_EQ(buffer[0], 0.2f);
  EXPECT_FALSE(gray->SetRGB(buffer, 0.2f, 0.3f, 0.2f));

  // Input outside 0 to 1 is clamped per channel and the call still succeeds: 1.5 becomes 1, -0.2
  // becomes 0, and 0.5 is untouched.
  const float outOfRange[3] = {1.5f, -0.2f, 0.5f};
  ASSERT_TRUE(rgb->GetRGB(outOfRange, r, g, b));
  EXPECT_EQ(r, 1.0f);
  EXPECT_EQ(g, 0.0f);
  EXPECT_EQ(b, 0.5f);

  float c, m, y, k;
  // The complements of pure red are 0, 1 and 1. They have no share common to all three, so black
  // stays 0.
  RGBToCMYK(1, 0, 0, c, m, y, k);
  EXPECT_EQ(c, 0.0f);
  EXPECT_EQ(m, 1.0f);
  EXPECT_EQ(y, 1.0f);
  EXPECT_EQ(k, 0.0f);
  const float grayValue = 0.25f;
  // Gray goes to black ink alone as 1 - 0.25 = 0.75. Both numbers are exact in binary, which is
  // why the check can use plain equality.
  ASSERT_TRUE(gray->GetCMYK(&grayValue, c, m, y, k));
  EXPECT_EQ(k, 0.75f);

  // The simple conversion adds black to each ink, caps the sum at 1 and subtracts it from 1. Red
  // is 1 - min(1, 0.5 + 0.7) = 0, and green and blue are 1 - 0.7 = 0.3. A product of complements
  // would give red 0.15, so the inks are chosen to tell the two formulas apart.
  cmyk->EnableSimpleConversion(true);
  const float ink[4] = {0.5f, 0.0f, 0.0f, 0.7f};
  ASSERT_TRUE(cmyk->GetRGB(ink, r, g, b));
  EXPECT_NEAR(r, 0.0f, 1e-6);
  EXPECT_NEAR(g, 0.3f, 1e-6);
  EXPECT_NEAR(b, 0.3f, 1e-6);
  // The switch is a count, raised by true and lowered by false, so nested users can each turn it
  // on and off. It must be back at 0 here, as the same CMYK object serves the whole engine.
  cmyk->EnableSimpleConversion(false);
  EXPECT_EQ(cmyk->GetSimpleConversionCount(), 0u);
  cmyk->EnableSimpleConversion(false);  // never below 0
  EXPECT_EQ(cmyk->GetSimpleConversionCount(), 0u);
  EXPECT_TRUE(rgb->CheckOutputSupport(0, 0, 0));
  EXPECT_FALSE(cmyk->CheckOutputSupport(0, 0, 0));
}

TEST_F(ColorSpaceTest, DeviceRowsComeOutBlueGreenRed) {
  // The arguments after the two buffers are the pixels to convert, the image width and height, and
  // the flag for a group mask. Each RGB triple is reversed, so 10 20 30 comes out as 30 20 10.
  const uint8_t rgbRow[6] = {10, 20, 30, 200, 100, 0};
  uint8_t out[6] = {};
  GetStockColorSpace(kColorSpaceDeviceRGB)->ConvertRow(out, rgbRow, 2, 2, 1, false);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{30, 20, 10, 0, 100, 200}));
  const uint8_t grayRow[2] = {7, 250};
  // One gray byte fills three output bytes, so two source bytes need the full six bytes of the
  // buffer.
  GetStockColorSpace(kColorSpaceDeviceGray)->ConvertRow(out, grayRow, 2, 2, 1, false);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{7, 7, 7, 250, 250, 250}));
  // CMYK as a group mask: (255 - ink)(255 - k) / 255 per channel, written in ink order.
  const uint8_t cmykRow[4] = {255, 0, 51, 102};
  // With k = 102 the second factor is 153: ink 255 gives 0, ink 0 gives 153, and ink 51 gives 204
  // * 153 / 255 = 122.4, stored as 122.
  GetStockColorSpace(kColorSpaceDeviceCMYK)->ConvertRow(out, cmykRow, 1, 1, 1, true);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{0, 153, 122}));
  // The table conversion of the codec layer, blue first.
  uint8_t r, g, b;
  CmykToRgb(255, 0, 51, 102, &r, &g, &b);
  // The same inks without the mask flag must match a direct call of the codec function, with its
  // red and blue swapped.
  GetStockColorSpace(kColorSpaceDeviceCMYK)->ConvertRow(out, cmykRow, 1, 1, 1, false);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{b, g, r}));
}

// Follows one set of resources through the caches: device names with and without defaults,
// resource names, then the counting and clearing of an array's entry.
TEST_F(ColorSpaceTest, PageCachesResolveNamesDefaultsAndArrays) {
  // DefaultRGB is a reference, DefaultGray a dictionary wrapping the array, and DefaultCMYK names
  // an unknown family. CS0 to CS2 name an array, a device space and another resource name.
  TestPdf pdf({{10,
                "<< /ColorSpace << /DefaultRGB 11 0 R /DefaultGray << /ColorSpace [/CalGray << >>] >> "
                "/DefaultCMYK [/Foo 1] /CS0 [/CalRGB << >>] /CS1 /DeviceGray /CS2 /CS0 >> >>"},
               {11, "[/CalRGB << /Gamma [2 2 2] >>]"},
               {12, "[/DeviceRGB]"},
               {13, "[/Indexed /DeviceRGB 0 <FF0000>]"}});
  RIRE_PageCaches* caches = pdf.Document()->GetPageCaches();
  ASSERT_NE(caches, nullptr);
  RIRE_Dictionary* resources = pdf.Object(10)->GetDict();
  RIRE_Name* deviceRGB = RIRE_Name::Create("DeviceRGB");
  // The short name G must find DefaultGray just as the long name would.
  RIRE_Name* deviceGray = RIRE_Name::Create("G");
  RIRE_Name* deviceCMYK = RIRE_Name::Create("DeviceCMYK");

  // Without resources a device name is the stock space and nothing is counted.
  EXPECT_EQ(caches->AcquireColorSpace(deviceRGB, nullptr), GetStockColorSpace(kColorSpaceDeviceRGB));
  EXPECT_EQ(caches->AcquireColorSpace(pdf.Object(12), nullptr), GetStockColorSpace(kColorSpaceDeviceRGB));
  // Entries are keyed by object, and a device name served from stock leaves none behind.
  EXPECT_EQ(caches->LookupColorSpaceEntry(deviceRGB), nullptr);

  struct Case {
    RIRE_Object* name;
    int32_t family;
  };
  const Case defaults[] = {{deviceRGB, kColorSpaceCalRGB},        // DefaultRGB by reference
                           {deviceGray, kColorSpaceCalGray},      // a dictionary's own ColorSpace entry
                           {deviceCMYK, kColorSpaceDeviceCMYK}};  // an override that cannot be built
  for (const Case& c : defaults) {
    RIRE_ColorSpace* space = caches->AcquireColorSpace(c.name, resources);
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->GetFamily(), c.family);
    // A stock space has no array and takes no count, so there is nothing to give back for the CMYK
    // case.
    if (space->GetArray()) caches->ReleaseColorSpace(space->GetArray());
  }
  RIRE_ColorSpace* override = caches->AcquireColorSpace(deviceRGB, resources);
  // A release must therefore use GetArray(), here object 11, and not the name that was asked for.
  EXPECT_EQ(override->GetArray(), pdf.Object(11)) << "the default space is cached under its own array";
  caches->ReleaseColorSpace(override->GetArray());

  // Resource names: an array is acquired, a device name goes through the defaults' rule only when
  // named directly, and a name naming another resource name gives nothing.
  RIRE_Name* cs0 = RIRE_Name::Create("CS0");
  RIRE_Name* cs1 = RIRE_Name::Create("CS1");
  RIRE_Name* cs2 = RIRE_Name::Create("CS2");
  RIRE_ColorSpace* named = caches->AcquireColorSpace(cs0, resources);
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->GetFamily(), kColorSpaceCalRGB);
  EXPECT_EQ(caches->AcquireColorSpace(cs1, resources), GetStockColorSpace(kColorSpaceDeviceGray));
  EXPECT_EQ(caches->AcquireColorSpace(cs2, resources), nullptr);
  // A name that is no device space can be resolved through resources alone, so without them the
  // answer is null.
  EXPECT_EQ(caches->AcquireColorSpace(cs0, nullptr), nullptr);
  caches->ReleaseColorSpace(named->GetArray());

  // Arrays are built once and counted; the Indexed space holds its base once more.
  RIRE_ColorSpace* indexed = caches->AcquireColorSpace(pdf.Object(13), nullptr);
  ASSERT_NE(indexed, nullptr);
  EXPECT_EQ(caches->AcquireColorSpace(pdf.Object(13), nullptr), indexed);
  // The cache holds one count and the two acquisitions one each, which makes 3. FindColorSpace
  // below also takes a count, so its caller owes a release too.
  EXPECT_EQ(caches->LookupColorSpaceEntry(pdf.Object(13))->m_Count, 3u);
  EXPECT_EQ(caches->FindColorSpace(pdf.Object(13)), indexed);
  EXPECT_EQ(caches->LookupColorSpaceEntry(pdf.Object(13))->m_Count, 4u);
  // Three releases bring the count from 4 to 1, the cache's own, which is what lets the unforced
  // clear drop the space.
  for (int i = 0; i < 3; ++i) caches->ReleaseColorSpace(pdf.Object(13));
  caches->Clear(0);
  // The clear empties the entry but leaves it in the map, so the lookup still returns a pointer
  // that can be read.
  EXPECT_EQ(caches->LookupColorSpaceEntry(pdf.Object(13))->m_pObject, nullptr) << "only the cache held it";
  EXPECT_NE(caches->AcquireColorSpace(pdf.Object(13), nullptr), nullptr) << "built again in the same entry";
  caches->ReleaseColorSpace(pdf.Object(13));

  // The casts give the list one element type. The names are released last because the lookups
  // above use them.
  for (RIRE_Object* name : {static_cast<RIRE_Object*>(deviceRGB), static_cast<RIRE_Object*>(deviceGray),
                            static_cast<RIRE_Object*>(deviceCMYK), static_cast<RIRE_Object*>(cs0),
                            static_cast<RIRE_Object*>(cs1), static_cast<RIRE_Object*>(cs2)})
    RIRE_Object::Release(name);
}

// The main check is that each call returns at all; whether a cyclic space loads or gives null is
// left open.
TEST_F(ColorSpaceTest, CyclicAndDeepColorSpacesFailToLoad) {
  // Each chain loops through references: Indexed bases, Separation and DeviceN alternates,
  // ICC alternates and Pattern bases, and a chain deeper than any real file nests.
  std::map<int, std::string> objects = {{10, "[/Indexed 11 0 R 1 <00>]"},
                                        {11, "[/Indexed 10 0 R 1 <00>]"},
                                        {12, "[/Separation /A 13 0 R 30 0 R]"},
                                        {13, "[/DeviceN [/B] 12 0 R 30 0 R]"},
                                        {14, "[/ICCBased 15 0 R]"},
                                        {15, PlainStreamText("/N 1 /Alternate 14 0 R", "not a profile")},
                                        {16, "[/Pattern 17 0 R]"},
                                        {17, "[/Indexed 16 0 R 0 <00>]"},
                                        {30, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"}};
  // Objects 40 to 79 are Separations, each naming the next as its alternate: i = 0 makes 40 point
  // at 41, and i = 39 makes 79 point at 80, the CalGray that ends the chain.
  for (int i = 0; i < 40; ++i)
    objects[40 + i] = "[/Separation /S" + std::to_string(i) + " " + std::to_string(41 + i) + " 0 R 30 0 R]";
  objects[80] = "[/CalGray << >>]";
  TestPdf pdf(objects);
  RIRE_PageCaches* caches = pdf.Document()->GetPageCaches();
  // One entry point is taken for each loop, then the head of the long chain.
  for (uint32_t number : {10u, 12u, 13u, 14u, 16u, 40u}) {
    SCOPED_TRACE(number);
    RIRE_ColorSpace* space = caches->AcquireColorSpace(pdf.Object(number), nullptr);
    if (space) {
      // What loads at all must convert without reaching the cycle again.
      const float values[4] = {0.5f, 0.5f, 0.5f, 0.5f};
      float r = 0, g = 0, b = 0;
      space->GetRGB(values, r, g, b);
      caches->ReleaseColorSpace(space->GetArray());
    }
  }
  // Separation 40 reaches CalGray 80 only through 40 levels: the chain is cut at the bound, and
  // the spaces above the cut still load.
  RIRE_ColorSpace* deep = caches->AcquireColorSpace(pdf.Object(40), nullptr);
  // The loop above accepts null for object 40 as well; this assertion demands a space.
  ASSERT_NE(deep, nullptr);
  caches->ReleaseColorSpace(pdf.Object(40));
  caches->Clear(1);
}

// Covers the teardown of spaces that hold other cached spaces, where a base may be emptied before
// the palette that still refers to it.
TEST_F(ColorSpaceTest, ForcedClearGivesBasesBackInEitherOrder) {
  // Palettes over cached Separation bases; a forced clear walks the map in hash order, so among
  // twenty pairs some bases go before their palettes and some after.
  std::map<int, std::string> objects = {{9, "<< /FunctionType 2 /Domain [0 1] /N 1 >>"}};
  // Each i makes a pair, the palette at 10 + 2i and its base at 11 + 2i, so the pairs run from 10
  // and 11 to 48 and 49. All bases share function 9.
  for (int i = 0; i < 20; ++i) {
    objects[10 + 2 * i] = "[/Indexed " + std::to_string(11 + 2 * i) + " 0 R 1 <0080>]";
    objects[11 + 2 * i] = "[/Separation /S" + std::to_string(i) + " /DeviceGray 9 0 R]";
  }
  TestPdf pdf(objects);
  RIRE_PageCaches* caches = pdf.Document()->GetPageCaches();
  // The acquisitions are deliberately not released, so the clear meets spaces that are still
  // counted.
  for (int i = 0; i < 20; ++i) ASSERT_NE(caches->AcquireColorSpace(pdf.Object(10 + 2 * i), nullptr), nullptr);
  // A non-zero argument forces the clear, so held spaces go too.
  caches->Clear(1);
  for (int i = 0; i < 20; ++i) {
    // The bases have entries although the test never asked for them: loading a palette caches its
    // base.
    EXPECT_EQ(caches->LookupColorSpaceEntry(pdf.Object(10 + 2 * i))->m_pObject, nullptr);
    EXPECT_EQ(caches->LookupColorSpaceEntry(pdf.Object(11 + 2 * i))->m_pObject, nullptr);
  }
}

}  // namespace
