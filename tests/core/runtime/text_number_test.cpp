/*
 * Checks the conversions between text and numbers at their edges: signs, overflow, unknown
 * characters, empty and null text. The early tests compare tables of inputs with fixed results.
 * The last test joins both directions, since what FloatToRoundTripText writes must come back as
 * the same float through TextToNearestFloat or TextToInt, and through the C library's strtof as a
 * second judge. The random floats come from a fixed seed, so a failure repeats on the next run.
 */
#include "core/runtime/text_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

// Reading stops at the first character that is no digit, and just a minus sign is taken, so "+5"
// and " 7" give 0. Too many digits wrap instead of saturating: 4294967297 is 2^32 + 1 and gives 1,
// and 2147483648 lands on INT32_MIN.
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
    // The longest value, INT64_MIN, takes a sign, 19 digits and the terminator, which is exactly
    // 21. The buffer is filled with 'x' so that a missing terminator shows in the string
    // comparison.
    char buffer[21];
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_STREQ(Int64ToText(c.value, buffer), c.expected);
  }
}

// Characters are not checked to be digits: in "1a" the 'a' counts as 97 - 48 = 49, so the result
// is 1 * 10 + 49 = 59. The comparisons are exact, without a tolerance.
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
  // The sum runs from the first digit to the eleventh because each float addition rounds; another
  // order could end on a different float.
  float expected = 0;
  for (int i = 0; i < 11; ++i) expected += static_cast<float>(digits[i] - '0') * weights[i];
  EXPECT_EQ(TextToFloat(CQV_ByteStringView("0.123456789012345")), expected);
  EXPECT_EQ(TextToFloat(CQV_ByteStringView("0.12345678901")), expected);
}

// Text without a point counts as an integer, even when empty. Unlike TextToInt, a value too large
// for 64 bits gives 0 instead of wrapping: 9223372036854775807 is kept, one more gives 0.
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
    // Starts as the opposite of the expected flag, so a call that leaves it unset fails.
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
  // With a size of 4 just the low 32 bits are expected: 4294967297 gives 1.
  bool isInteger = false;
  int32_t low = 0;
  TextToNumber(CQV_ByteStringView("4294967297"), &isInteger, &low, 4);
  EXPECT_TRUE(isInteger);
  EXPECT_EQ(low, 1);
}

TEST(TextNumber, NearestFloatReadsPlainDecimalsExactlyAndOtherTextAsTextToFloat) {
  struct {
    const char* text;
    float expected;
  } cases[] = {
      {"40.00052", 40.00052f},
      {"+18.00021", 18.00021f},
      {"-.75", -0.75f},
      {"5.", 5.0f},
      {"0.123456789012345", 0.123456789012345f},
      // Not plain decimals: the runtime's own reading, quirks and all.
      {"+-3", 3.0f},
      {"1a", 59.0f},
      {"1.2.3", TextToFloat(CQV_ByteStringView("1.2.3"))},
      {".", 0.0f},
      {"", 0.0f},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToNearestFloat(CQV_ByteStringView(c.text)), c.expected) << c.text;
}

// A point in the text tells the reader to take the float path. 123456792 fits an int32 and has
// none, while 3e9 does not fit and is written "3000000000.0". NaN and negative zero both become
// "0".
TEST(TextNumber, RoundTripTextIsShortestPlainDecimalThatReadsBackAsTheSameFloat) {
  struct {
    float value;
    const char* expected;
  } cases[] = {
      {40.00052f, "40.00052"},
      {18.00021f, "18.00021"},
      {0.1f, "0.1"},
      {1.0f / 3.0f, "0.33333334"},
      {-0.25f, "-0.25"},
      {123456.7f, "123456.7"},
      {1e-7f, "0.0000001"},
      {-7.0f, "-7"},
      {123456792.0f, "123456792"},
      {3e9f, "3000000000.0"},
      {-0.0f, "0"},
      {std::numeric_limits<float>::quiet_NaN(), "0"},
  };
  for (const auto& c : cases) {
    char buffer[kFloatRoundTripTextSize];
    EXPECT_EQ(std::string(buffer, FloatToRoundTripText(c.value, buffer)), c.expected) << c.value;
  }
  // Random finite floats over the whole range, huge to subnormal: our reader and the C library's
  // both give the value back.
  std::mt19937 random(13);
  for (int i = 0; i < 200000; ++i) {
    uint32_t bits = static_cast<uint32_t>(random());
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    char buffer[kFloatRoundTripTextSize];
    const std::string text(buffer, FloatToRoundTripText(value, buffer));
    ASSERT_EQ(text.find_first_not_of("-.0123456789"), std::string::npos) << text;
    // Chooses the reader as the text demands. A whole number beyond int32 written without a point
    // would wrap in TextToInt and fail here.
    const float ours = text.find('.') != std::string::npos
                           ? TextToNearestFloat(CQV_ByteStringView(text.c_str()))
                           : static_cast<float>(TextToInt(text.c_str()));
    const float theirs = std::strtof(text.c_str(), nullptr);
    ASSERT_EQ(ours, value) << text;
    ASSERT_EQ(theirs, value) << text;
  }
}
