/*
 * Checks the conversion between the bytes of PDF text strings and UTF-16 in both directions, and
 * the writing of string literals. Decoding looks for a byte-order mark first, then uses a given
 * charset or converter, and otherwise PDFDocEncoding; encoding prefers the single-byte form. The
 * last test compares the whole single-byte table with the output of a script built around pdfinfo.
 */
#include "core/pdf/document/pdf_text_string.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/runtime/code_page.h"

namespace {

// Takes the length from the string, so a stray zero unit shows up in the comparison instead of
// ending it.
std::u16string Wide(const CQV_WideString& text) {
  return std::u16string(text.c_str(), text.GetLength());
}

std::string Narrow(const CQV_ByteString& text) {
  return std::string(text.c_str(), text.GetLength());
}

TEST(PdfTextString, DecodesByteOrderMarksEscapesAndCharsets) {
  // The bytes need explicit lengths because many contain zeros. In the first case the language
  // code between two 001B units is dropped; after FF FE both byte orders of the letter give A; a
  // lone byte at the end is ignored.
  struct Case {
    std::string bytes;
    const char* charset;
    std::u16string expected;
  } cases[] = {
      {std::string("\xFE\xFF\x00\x41\x00\x1B\x65\x6E\x00\x1B\x00\x42", 12), nullptr, u"AB"},
      {std::string("\xFF\xFE\x41\x00", 4), nullptr, u"A"},
      {std::string("\xFF\xFE\x00\x41", 4), nullptr, u"A"},
      {std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), nullptr, u"\U0001F600"},
      {std::string("\xFE\xFF\x00", 3), nullptr, u""},
      {"\xEF\xBB\xBF\xC3\xA9", nullptr, u"\u00E9"},
      {"\xEF\xBB\xBF", nullptr, u""},
      {"\x80\xA0\xE9", nullptr, u"\u2022\u20AC\u00E9"},
      {"\xC3\xA9", "utf-8", u"\u00E9"},
      {std::string("A\0B\0", 4), "utf-16", u"AB"},
      {"", nullptr, u""},
  };
  for (const Case& c : cases) {
    const CQV_WideString text = TextStringToWide(reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                                 static_cast<int32_t>(c.bytes.size()), nullptr, c.charset);
    EXPECT_EQ(Wide(text), c.expected) << c.bytes;
  }
  // A converter replaces the single-byte rules, but not the byte-order marks.
  const CQV_WideString shiftJis =
      TextStringObjectToWide(CQV_ByteString("\x82\xA0", 2), GetCodePageObject(932), nullptr);
  EXPECT_EQ(Wide(shiftJis), u"\u3042");
}

TEST(PdfTextString, EncodesPdfDocOrUtf16AndFormatsLiterals) {
  // A length of -1 means up to the terminating zero.
  EXPECT_EQ(Narrow(WideToTextString(u"abc", -1)), "abc");
  EXPECT_EQ(Narrow(WideToTextString(u"\u20ACx", 2)), "\xA0x");
  // One character outside PDFDocEncoding turns the whole string into big-endian UTF-16 with its
  // mark, so even the letter a takes two bytes.
  EXPECT_EQ(Narrow(WideToTextString(u"a\u4E2D", 2)), std::string("\xFE\xFF\x00\x61\x4E\x2D", 6));
  EXPECT_EQ(Narrow(WideToTextString(u"\u4E2D", 1, GetCodePageObject(936))), "\xD6\xD0");
  EXPECT_EQ(Narrow(FormatStringLiteral(CQV_ByteString("a(b)\\", 5), 0)), "(a\\(b\\)\\\\)");
  EXPECT_EQ(Narrow(FormatStringLiteral(CQV_ByteString("\x0A\xFF", 2), 1)), "<0AFF>");
  // Line ends are escaped because a PDF reader takes a raw CR or CR LF in a literal as a single
  // LF; a tab survives as it is.
  EXPECT_EQ(Narrow(FormatStringLiteral(CQV_ByteString("\r\n\t", 3), 0)), "(\\r\\n\t)");
  EXPECT_EQ(Narrow(EncodeUTF8TextString(CQV_ByteString("\x80", 1))), "\xEF\xBB\xBF\xE2\x80\xA2");
}

// The PDFDocEncoding table agrees with poppler's, byte for byte.
TEST(PdfTextString, PdfDocEncodingMatchesPdfinfo) {
  if (std::system("pdfinfo -v > /dev/null 2>&1") != 0)
    FAIL() << "pdfinfo is missing: apt-get install poppler-utils";
  const std::string command = std::string("/usr/bin/python3 ") + KTW_SOURCE_DIR +
                              "/tests/core/pdf/document/pdfdoc_encoding_oracle.py";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  unsigned code = 0;
  unsigned unit = 0;
  int lines = 0;
  while (std::fscanf(pipe, "%x %x", &code, &unit) == 2) {
    EXPECT_EQ(PDFDocEncodingUnit(static_cast<uint8_t>(code)), unit) << std::hex << code;
    const char16_t wide = static_cast<char16_t>(unit);
    // Also goes the other way: each unit has to encode back into the one byte it came from.
    const CQV_ByteString back = WideToTextString(&wide, 1);
    ASSERT_EQ(back.GetLength(), 1);
    EXPECT_EQ(back[0], code);
    ++lines;
  }
  EXPECT_EQ(pclose(pipe), 0);
  // The loop stops quietly at the first line it cannot read, so the count shows that no part of
  // the table was left out.
  EXPECT_EQ(lines, 229);
}

}  // namespace
