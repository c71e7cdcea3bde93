/*
 * Checks the UTF-8 decoder and encoder unit by unit, then as a pair against iconv. Decode and
 * Encode each feed a fresh converter one element at a time and copy its result out, so no pending
 * sequence passes from one case to the next. Malformed input is compared with fixed tables,
 * because iconv serves as a reference just for well-formed text. The last test sends random text
 * through both directions and through the one-call UTF8EncodeText forms.
 */
#include "core/runtime/utf8_codec.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <random>
#include <string>

namespace {

std::u16string Decode(const std::string& bytes) {
  CQV_UTF8Decoder decoder;
  for (char c : bytes) decoder.Input(static_cast<uint8_t>(c));
  CQV_WideStringView view = decoder.GetResult();
  return std::u16string(view.GetPtr(), static_cast<size_t>(view.GetLength()));
}

std::string Encode(const std::u16string& units) {
  CQV_UTF8Encoder encoder;
  for (char16_t unit : units) encoder.Input(unit);
  CQV_ByteStringView view = encoder.GetResult();
  return std::string(view.GetChars(), static_cast<size_t>(view.GetLength()));
}

// glibc's converter as the reference for well-formed text.
std::string IconvConvert(const char* to, const char* from, const std::string& input) {
  iconv_t cd = iconv_open(to, from);
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << "glibc iconv lacks " << from << " -> " << to;
  // Four output bytes per input byte is more than UTF-16LE to UTF-8 needs, where two bytes become
  // at most three, so the single iconv call has room.
  std::string output(input.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  char* out = output.data();
  size_t outLeft = output.size();
  size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
  EXPECT_NE(result, static_cast<size_t>(-1));
  iconv_close(cd);
  // iconv lowers outLeft by what it wrote; the rest of the buffer is unused zeros and is cut off.
  output.resize(output.size() - outLeft);
  return output;
}

// Writes the low byte first, as UTF-16LE wants it: U+20AC becomes AC 20. No byte order mark is
// added.
std::string AsBytes(const std::u16string& units) {
  std::string bytes;
  for (char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

}  // namespace

// A sequence is judged by its decoded value: F4 90 80 80 gives 0x110000 and is dropped whole,
// while the overlong C0 AF gives 0x2F and is kept as a slash. Some literals are split because a
// hex escape would swallow a following hex digit such as "A" or "b".
TEST(UTF8DecoderTest, MalformedInputIsSkippedAsDocumented) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string units;
  };
  const Case cases[] = {
      {"two-byte", "\xC3\xA9", u"\u00e9"},
      {"four-byte to pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"lone continuation", "\xA9", u""},
      {"lead then ASCII",
       "\xC3"
       "A",
       u"A"},
      {"overlong zero", "\xC0\x80", u"\uFFFD"},
      {"overlong slash kept", "\xC0\xAF", u"/"},
      {"encoded surrogate kept", "\xED\xA0\x80", u"\xD800"},
      {"new lead abandons", "\xE2\x82\xC3\xA9", u"\u00e9"},
      {"FE and FF dropped",
       "a\xFE\xFF"
       "b",
       u"ab"},
      {"five-byte beyond U+10FFFF",
       "\xF8\x88\x80\x80\x80"
       "z",
       u"z"},
      {"six-byte beyond U+10FFFF", "\xFD\xBF\xBF\xBF\xBF\xBF", u""},
      {"four-byte at U+10FFFF", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"four-byte past U+10FFFF", "\xF4\x90\x80\x80", u""},
      {"truncated at end", "ok\xE2\x82", u"ok"},
      {"extra continuation", "\xC3\xA9\xA9", u"\u00e9"},
      {"zero byte is a unit", std::string("\0", 1), std::u16string(1, u'\0')},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes), c.units) << c.name;
}

// 0x110000 is the first value past the limit and adds nothing. 0x10000 is the first that needs a
// pair, D800 DC00, and the single D800 before it stays as it is.
TEST(UTF8DecoderTest, AppendCodePointLimitsAndClear) {
  CQV_UTF8Decoder decoder;
  decoder.AppendCodePoint(0x110000);
  EXPECT_EQ(decoder.GetResult().GetLength(), 0);
  decoder.AppendCodePoint(0xD800);
  decoder.AppendCodePoint(0x10000);
  CQV_WideStringView view = decoder.GetResult();
  EXPECT_EQ(std::u16string(view.GetPtr(), static_cast<size_t>(view.GetLength())), u"\xD800\xD800\xDC00");

  decoder.Input(0xE2);  // pending sequence, then cleared
  // Clear also empties the units collected so far, so the result below is "x" alone.
  decoder.Clear();
  decoder.Input(0x82);
  decoder.Input('x');
  view = decoder.GetResult();
  EXPECT_EQ(std::u16string(view.GetPtr(), static_cast<size_t>(view.GetLength())), u"x");
}

TEST(UTF8EncoderTest, SurrogatesAsDocumented) {
  EXPECT_EQ(Encode(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Encode(u"\xDC00"), "\xED\xB0\x80");
  EXPECT_EQ(Encode(u"\u00e9"), "\xC3\xA9");
  EXPECT_EQ(Encode(u"a\xD83D"), "a");  // a high surrogate left pending at the end writes nothing
  // An unpaired high surrogate is kept as its three bytes rather than lost.
  EXPECT_EQ(Encode(u"\xD83D"
                   u"b"),
            "\xED\xA0\xBD"
            "b");
  // The second high surrogate pushes the first out as three bytes and then pairs with the low one
  // itself.
  EXPECT_EQ(Encode(u"\xD83D\xD83D\xDE00"), "\xED\xA0\xBD\xF0\x9F\x98\x80");
}

TEST(UTF8CodecTest, WellFormedTextMatchesIconvBothWays) {
  std::mt19937 random(12345);
  std::u16string text;
  for (int i = 0; i < 20000; ++i) {
    uint32_t pick = random() % 4;
    // Each pick stands for one encoded length, from one byte to four, so long and short sequences
    // come equally often.
    uint32_t c = pick == 0   ? random() % 0x80
                 : pick == 1 ? 0x80 + random() % 0x780
                 : pick == 2 ? 0x800 + random() % 0xF800
                             : 0x10000 + random() % 0x100000;
    // Lone surrogates are replaced too, since text holding them is not well-formed and iconv could
    // not act as the reference.
    if ((c >= 0xD800 && c < 0xE000) || c == 0) c = 0x41;  // no zero: one form measures
    if (c >= 0x10000) {
      text += static_cast<char16_t>(0xD800 | (c - 0x10000) >> 10);
      // The low ten bits need no subtraction of 0x10000, which has zeros there.
      text += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    } else {
      text += static_cast<char16_t>(c);
    }
  }
  std::string expected = IconvConvert("UTF-8", "UTF-16LE", AsBytes(text));
  std::string encoded = Encode(text);
  EXPECT_TRUE(encoded == expected) << "encoding differs from iconv";
  EXPECT_TRUE(Decode(encoded) == text) << "decoding does not give the text back";

  CQV_ByteString measured = UTF8EncodeText(text.c_str(), -1);
  EXPECT_TRUE(std::string(measured.c_str(), static_cast<size_t>(measured.GetLength())) == expected);
  // The view ends after 3 units although the text goes on. Should the cut split a surrogate pair,
  // Encode on the right sees the same cut.
  CQV_ByteString viewed = UTF8EncodeText(CQV_WideStringView(text.c_str(), 3));
  EXPECT_EQ(std::string(viewed.c_str(), static_cast<size_t>(viewed.GetLength())), Encode(text.substr(0, 3)));

  CQV_OwnedByteText owned;
  UTF8EncodeText(u"\u00e9t\u00e9", -1, owned, nullptr);
  // Two bytes for each accented letter and one for the "t".
  ASSERT_EQ(owned.m_Length, 5);
  EXPECT_STREQ(reinterpret_cast<char*>(owned.m_pText), "\xC3\xA9t\xC3\xA9");
  owned.Empty(nullptr);
  EXPECT_EQ(UTF8EncodeText(nullptr, -1).GetLength(), 0);
}
