/*
 * Compares the Base64 encoder with the system's base64 program and checks that the decoder
 * restores the input. ReferenceEncoding supplies the expected text for each entry of SampleInputs,
 * and the encoder is tried through its raw, wide and byte string forms. Raw calls are made twice:
 * with a null target they return only the size, then they write to a buffer of that size. The
 * remaining tests fix what decoding does with missing padding and with characters outside the
 * alphabet.
 */
#include "core/runtime/base64.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/runtime/byte_string.h"
#include "core/runtime/wide_string.h"

namespace {

// What coreutils' base64 makes of the bytes (no line wrapping).
bool ReferenceEncoding(const std::string& bytes, std::string& text) {
  // Checked first so that a missing program is reported by name and not as a puzzling mismatch.
  if (access("/usr/bin/base64", X_OK) != 0) {
    ADD_FAILURE() << "base64 is missing: install coreutils (apt-get install -y coreutils)";
    return false;
  }
  // mkstemp replaces the X characters in place, so the path has to be a writable array.
  char path[] = "/tmp/ktw_base64_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return false;
  const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  close(fd);
  text.clear();
  bool ok = false;
  if (written) {
    // The input goes through a file because popen opens the pipe in one direction, here for
    // reading, and because zero bytes could not be passed on a command line.
    if (FILE* pipe = popen(("/usr/bin/base64 -w0 " + std::string(path)).c_str(), "r")) {
      char chunk[4096];
      size_t got;
      while ((got = fread(chunk, 1, sizeof(chunk), pipe)) > 0) text.append(chunk, got);
      // Text that was read counts only if the program also ended with status 0.
      ok = pclose(pipe) == 0;
    }
  }
  unlink(path);
  return ok;
}

// Widens character by character, which is right for Base64 text because it is plain ASCII; bytes
// above 127 could be sign-extended.
std::u16string Wide(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

std::vector<std::string> SampleInputs() {
  // The short texts cover every remainder modulo 3. The explicit lengths keep zero bytes, and the
  // last two inputs reach the end of the alphabet: FF FE FD gives "//79" and FB EF BE gives
  // "++++".
  std::vector<std::string> inputs = {"",
                                     "M",
                                     "Ma",
                                     "Man",
                                     "Many",
                                     "hello world",
                                     std::string("\0\0\0\0", 4),
                                     std::string("\xFF\xFE\xFD", 3),
                                     std::string("\xFB\xEF\xBE", 3)};
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  inputs.push_back(all);
  // The lengths leave remainders 1, 2 and 0 when divided by 3, so long inputs end with two, one
  // and no padding signs.
  for (int n = 1000; n <= 1002; ++n) {
    std::string bytes;
    for (int i = 0; i < n; ++i) bytes += static_cast<char>((i * 131 + 7) & 0xFF);
    inputs.push_back(bytes);
  }
  return inputs;
}

TEST(Base64, EncodingEqualsTheBase64ProgramAndDecodesBack) {
  const CQV_Base64Encoder encoder(u'=');
  const CQV_Base64Decoder decoder(u'=');
  for (const std::string& input : SampleInputs()) {
    std::string expected;
    ASSERT_TRUE(ReferenceEncoding(input, expected));
    const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
    const int32_t length = static_cast<int32_t>(input.size());

    const int32_t size = CQV_Base64Encoder::EncodeBytes(bytes, length, nullptr);
    EXPECT_EQ(size, static_cast<int32_t>(expected.size()));
    std::string narrow(static_cast<size_t>(size), '?');
    EXPECT_EQ(CQV_Base64Encoder::EncodeBytes(bytes, length, narrow.data()), size);
    EXPECT_EQ(narrow, expected);

    // Starts with text in it to show that encoding nothing returns 0 and leaves the target string
    // alone.
    CQV_WideString wide(u"untouched");
    EXPECT_EQ(encoder.Encode(CQV_ByteStringView(bytes, length), wide), size);
    if (input.empty()) {
      EXPECT_TRUE(wide.Equal(CQV_WideStringView(u"untouched")));
    } else {
      EXPECT_EQ(std::u16string(wide.c_str(), static_cast<size_t>(wide.GetLength())), Wide(expected));
    }
    CQV_ByteString text;
    EXPECT_EQ(encoder.Encode(CQV_ByteStringView(bytes, length), text), size);
    EXPECT_EQ(std::string(text.c_str(), static_cast<size_t>(text.GetLength())), expected);

    CQV_ByteString decoded;
    EXPECT_EQ(
        decoder.Decode(CQV_ByteStringView(expected.data(), static_cast<int32_t>(expected.size())), decoded),
        length);
    EXPECT_EQ(std::string(decoded.c_str(), static_cast<size_t>(decoded.GetLength())), input);
  }
}

TEST(Base64, DecodingToleratesMissingPaddingAndSizesExactly) {
  const CQV_Base64Decoder decoder(u'=');
  const struct {
    const char16_t* text;
    std::string bytes;
  } cases[] = {
      {u"TQ==", "M"}, {u"TQ", "M"}, {u"TWE", "Ma"}, {u"TWFu", "Man"}, {u"====", ""}, {u"", ""},
  };
  for (const auto& c : cases) {
    const std::u16string text(c.text);
    const int32_t length = static_cast<int32_t>(text.size());
    uint8_t out[16] = {};
    const int32_t size = decoder.Decode(text.data(), length, nullptr);
    EXPECT_EQ(size, static_cast<int32_t>(c.bytes.size()));
    EXPECT_EQ(decoder.Decode(text.data(), length, out), size);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(size)), c.bytes);
  }
  // Five characters after stripping: one full group and a one-character group.
  const std::u16string five(u"TWFuTQ==");
  uint8_t guard[8];
  for (auto& g : guard) g = 0xAA;
  // A length of 6 passes "TWFuTQ" without the padding signs: the group of four gives 3 bytes and
  // the remaining two characters give 1, so 4 in all.
  EXPECT_EQ(decoder.Decode(five.data(), 6, nullptr), 4);
  EXPECT_EQ(decoder.Decode(five.data(), 6, guard), 4);
  EXPECT_EQ(guard[4], 0xAA);  // the size query is what is written
  EXPECT_EQ(std::string(reinterpret_cast<char*>(guard), 3), "Man");
}

TEST(Base64, CharactersOutsideTheAlphabetAreNotSkipped) {
  const CQV_Base64Decoder decoder(u'=');
  CQV_ByteString plain;
  CQV_ByteString broken;
  decoder.Decode(CQV_WideStringView(u"TWFuTWFu"), plain);
  decoder.Decode(CQV_WideStringView(u"TWFu\nTWFu"), broken);
  EXPECT_EQ(plain.GetLength(), 6);
  // The line feed takes a place of its own and shifts the groups after it. Of the nine characters,
  // eight give 6 bytes and the single one left over adds another, making 7.
  EXPECT_EQ(broken.GetLength(), 7);
  EXPECT_FALSE(plain == broken);
  // Units above 127 are looked up by their low 7 bits: U+00D4 reads as 'T'.
  CQV_ByteString high;
  decoder.Decode(CQV_WideStringView(u"\u00D4WFu"), high);
  EXPECT_TRUE(high == CQV_ByteStringView("Man"));
}

}  // namespace
