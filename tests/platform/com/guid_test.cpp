/*
 * Checks that GUIDs written as text, as fields and parsed at run time all agree, and that a
 * freshly created GUID survives the trip to text and back.
 */
#include "platform/com/guid.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/com/com_runtime.h"

namespace {

constexpr GUID kSample = KtwGuid("{BD1F4C11-5491-4DD3-9BC0-758FF07081C0}");
DEFINE_GUID(kDefined, 0xBD1F4C11, 0x5491, 0x4DD3, 0x9B, 0xC0, 0x75, 0x8F, 0xF0, 0x70, 0x81, 0xC0);

TEST(GuidTest, TextFormRoundTripsAndMatchesTheFieldForm) {
  static_assert(IsEqualGUID(kSample, kDefined));
  static_assert(kSample.Data1 == 0xBD1F4C11 && kSample.Data4[7] == 0xC0);
  OLECHAR text[39];
  // The text has 38 characters with its braces, and the count includes the final null, so 39 is
  // the smallest buffer that works and 38 yields 0.
  ASSERT_EQ(StringFromGUID2(kSample, text, 39), 39);
  EXPECT_EQ(std::u16string(text), u"{BD1F4C11-5491-4DD3-9BC0-758FF07081C0}");
  EXPECT_EQ(StringFromGUID2(kSample, text, 38), 0);
  CLSID parsed;
  ASSERT_EQ(CLSIDFromString(u"{bd1f4c11-5491-4dd3-9bc0-758ff07081c0}", &parsed), S_OK);
  EXPECT_TRUE(IsEqualCLSID(parsed, kSample));
  for (const char16_t* bad :
       {u"", u"{BD1F4C11-5491-4DD3-9BC0-758FF07081C0", u"BD1F4C11-5491-4DD3-9BC0-758FF07081C0",
        u"{BD1F4C11-5491-4DD3-9BC0-758FF07081CX}", u"{BD1F4C11-5491-4DD3-9BC0-758FF07081C0}x",
        u"{BD1F4C11+5491-4DD3-9BC0-758FF07081C0}"}) {
    EXPECT_EQ(CLSIDFromString(bad, &parsed), CO_E_CLASSSTRING);
  }
}

TEST(GuidTest, CreatedGuidsAreVersion4AndDistinct) {
  GUID a, b;
  ASSERT_EQ(CoCreateGuid(&a), S_OK);
  ASSERT_EQ(CoCreateGuid(&b), S_OK);
  EXPECT_FALSE(IsEqualGUID(a, b));
  // The top four bits of Data3 hold the version, and the top two of Data4[0] the variant, binary
  // 10.
  EXPECT_EQ(a.Data3 >> 12, 4);
  EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
  LPOLESTR text = nullptr;
  ASSERT_EQ(StringFromCLSID(a, &text), S_OK);
  GUID back;
  EXPECT_EQ(CLSIDFromString(text, &back), S_OK);
  EXPECT_TRUE(IsEqualGUID(a, back));
  // StringFromCLSID allocates the text, and the caller has to free it.
  CoTaskMemFree(text);
}

}  // namespace
