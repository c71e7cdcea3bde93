#include "core/runtime/text_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

TEST(TextNumber, TextToIntTakesSignAndDigitsOnly) {
  struct {
    const char* text;
    int32_t expected;
  } cases[] = {{"-12ab", -12}, {"+5", 0}, {"4294967297", 1}, {" 7", 0}, {"", 0}, {"2147483648", INT32_MIN}};
  for (const auto& c : cases) {
    EXPECT_EQ(TextToInt(c.text), c.expected) << c.text;
  }
  EXPECT_EQ(TextToInt(static_cast<const char*>(nullptr)), 0);
  EXPECT_EQ(TextToInt(u"-34z"), -34);
  EXPECT_EQ(TextToInt(static_cast<const WCHAR*>(nullptr)), 0);
  EXPECT_EQ(TextToInt64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(TextToInt64("18446744073709551617"), 1);
  EXPECT_EQ(TextToInt64("1234567890123"), 1234567890123LL);
}

TEST(TextNumber, Int64ToTextWritesTerminatedDecimal) {
  struct {
    int64_t value;
    const char* expected;
  } cases[] = {{0, "0"},
               {-7, "-7"},
               {1234567890123LL, "1234567890123"},
               {INT64_MIN, "-9223372036854775808"},
               {INT64_MAX, "9223372036854775807"}};
  for (const auto& c : cases) {
    char buffer[21];
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_STREQ(Int64ToText(c.value, buffer), c.expected);
  }
}

TEST(TextNumber, TextToFloatInSinglePrecision) {
  struct {
    const char* text;
    float expected;
  } cases[] = {
      {"-1.25", -1.25f}, {"+-3", 3.0f}, {"1a", 59.0f},    {".5", 0.5f},
      {"", 0.0f},        {"10", 10.0f}, {"-.75", -0.75f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextToFloat(CQV_ByteStringView(c.text)), c.expected) << c.text;
  }
  // Eleven fraction digits are taken and the rest ignored, each from its own float constant.
  const float weights[] = {0.1f,  0.01f, 0.001f, 0.0001f, 0.00001f, 0.000001f,
                           1e-7f, 1e-8f, 1e-9f,  1e-10f,  1e-11f};
  const char digits[] = "123456789012345";
  float expected = 0;
  for (int i = 0; i < 11; ++i) expected += static_cast<float>(digits[i] - '0') * weights[i];
  EXPECT_EQ(TextToFloat(CQV_ByteStringView("0.123456789012345")), expected);
  EXPECT_EQ(TextToFloat(CQV_ByteStringView("0.12345678901")), expected);
}

TEST(TextNumber, TextToNumberTellsIntegersFromFloats) {
  struct {
    const char* text;
    bool isInteger;
    int64_t integer;
    float real;
  } cases[] = {
      {"12", true, 12, 0},
      {"-12", true, -12, 0},
      {"+8", true, 8, 0},
      {"1.5", false, 0, 1.5f},
      {"99999999999999999999", true, 0, 0},
      {"9223372036854775807", true, INT64_MAX, 0},
      {"9223372036854775808", true, 0, 0},
      {"", true, 0, 0},
  };
  for (const auto& c : cases) {
    bool isInteger = !c.isInteger;
    union {
      int64_t i64;
      float f;
    } value{};
    TextToNumber(CQV_ByteStringView(c.text), &isInteger, &value, 8);
    EXPECT_EQ(isInteger, c.isInteger) << c.text;
    if (c.isInteger) {
      EXPECT_EQ(value.i64, c.integer) << c.text;
    } else {
      EXPECT_EQ(value.f, c.real) << c.text;
    }
  }
  bool isInteger = false;
  int32_t low = 0;
  TextToNumber(CQV_ByteStringView("4294967297"), &isInteger, &low, 4);
  EXPECT_TRUE(isInteger);
  EXPECT_EQ(low, 1);
}
