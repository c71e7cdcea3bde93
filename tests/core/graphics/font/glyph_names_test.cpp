#include "core/graphics/font/glyph_names.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>

#include "testing/test_files.h"

namespace {

// The Adobe Glyph List as fontTools holds it: name -> first code point.
std::map<std::string, uint32_t> FontToolsGlyphList() {
  std::string text = CommandOutput(
      "/usr/bin/python3 -c \"from fontTools import agl\n"
      "for n, u in agl.LEGACY_AGL2UV.items(): print(n, u[0])\" 2>/dev/null");
  std::map<std::string, uint32_t> list;
  std::istringstream lines(text);
  std::string name;
  uint32_t value = 0;
  while (lines >> name >> value) list[name] = value;
  return list;
}

TEST(GlyphNames, EveryGlyphListNameMapsToItsUnicodeAndBackAsFontToolsSays) {
  auto list = FontToolsGlyphList();
  ASSERT_GT(list.size(), 4000u) << "needs fontTools: apt-get install python3-fonttools";
  // First name per value in alphabetical order (std::map is ordered bytewise, as the trie).
  std::map<uint32_t, std::string> firstName;
  for (const auto& [name, value] : list) {
    EXPECT_EQ(UnicodeFromGlyphName(name.c_str()), value) << name;
    EXPECT_EQ(UnicodeFromGlyphName((name + ".sc").c_str()), value | kGlyphNameVariantBit) << name;
    firstName.emplace(value, name);
  }
  for (const auto& [value, name] : firstName) {
    char buffer[kGlyphNameBufferSize];
    GlyphNameFromUnicode(buffer, value);
    EXPECT_EQ(std::string(buffer), name) << std::hex << value;
  }
}

TEST(GlyphNames, NamingConventionsAndSuffixes) {
  struct Case {
    const char* name;
    uint32_t value;
  } cases[] = {
      {"A", 0x41},
      {"A.swash", 0x80000041},
      {"uni20AC", 0x20AC},
      {"uni20AC.alt", 0x800020AC},
      {"uni20ac", 0},  // lower-case digits: no uni name, and not listed
      {"uni20ACD", 0},
      {"u1F600", 0x1F600},
      {"u1F600.alt", 0x8001F600},
      {"u20AC", 0x20AC},
      {"u12", 0},
      {"u1234567", 0},
      {".notdef", 0},  // a leading dot is not a suffix
      {".A", 0},
      {"nosuchglyph", 0},
      {"nosuchglyph.sc", 0x80000000},
      {"Aacut", 0},  // stops inside a run of the trie
      {"Aacutex", 0},
      {"", 0},
      // Names longer than 16 bytes are looked up whole.
      {"dalethatafpatahhebrew", 0x05D3},
      {"shaddakasratanarabic", 0xFC5F},
  };
  for (const auto& c : cases) EXPECT_EQ(UnicodeFromGlyphName(c.name), c.value) << c.name;
  EXPECT_EQ(AglLookup("Aacute", "Aacute" + 1), 0x41u);  // exactly the characters given
  EXPECT_EQ(UnicodeFromGlyphName(nullptr), 0u);
}

TEST(GlyphNames, UnlistedCodePointsGiveAnEmptyName) {
  for (uint32_t value : {0u, 0x1F600u, 0xFFFFu, 0x110000u, 0x80000041u}) {
    char buffer[kGlyphNameBufferSize] = "junk";
    GlyphNameFromUnicode(buffer, value);
    EXPECT_STREQ(buffer, "") << std::hex << value;
  }
}

}  // namespace
