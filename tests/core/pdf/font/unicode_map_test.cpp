/*
 * Feeds small CMap bodies, written inline, to the Unicode map and checks the texts it gives back
 * for character codes. The fixture owns one map at a time: Load fills a new one from the body and
 * the fixture's font registry, the test looks codes up, and TearDown frees the last one. The cases
 * cover single characters, ranges, damaged input, one-byte fonts, capped ranges and the fallback
 * to a CID table.
 */
#include "core/pdf/font/unicode_map.h"

#include <string>
#include <vector>

#include "tests/core/pdf/font/font_test_support.h"

namespace {

std::u16string Text(const CQV_WideString& s) {
  return std::u16string(s.c_str(), static_cast<size_t>(s.GetLength()));
}

class UnicodeMapTest : public FontEngineTest {
 protected:
  // Replaces the pointer without freeing the map it held, so a test that loads again must delete
  // the earlier map itself. TearDown deletes only the last one.
  RIRE_UnicodeMap* Load(const std::string& body, bool multiByte = true) {
    map = new RIRE_UnicodeMap;
    map->LoadData(reinterpret_cast<const uint8_t*>(body.data()), static_cast<uint32_t>(body.size()),
                  multiByte, registry);
    return map;
  }
  void TearDown() override {
    delete map;
    FontEngineTest::TearDown();
  }
  RIRE_UnicodeMap* map = nullptr;
};

// Adding to a range's text carries between UTF-16 units: <0066FFFF> plus 1 turns the last unit to
// 0 and the first from 0x66 to 0x67, hence "g" and a null character.
TEST_F(UnicodeMapTest, CharsAndRangesGiveTheirTexts) {
  struct Case {
    const char* body;
    uint32_t code;
    std::u16string text;
  } cases[] = {
      {"1 beginbfchar <01> <00410042> endbfchar", 1, u"AB"},
      {"1 beginbfrange <20> <22> <0041> endbfrange", 0x20, u"A"},
      {"1 beginbfrange <20> <22> <0041> endbfrange", 0x22, u"C"},
      {"1 beginbfrange <00> <01> <D83DDE00> endbfrange", 0, u"\U0001F600"},
      {"1 beginbfrange <00> <01> <D83DDE00> endbfrange", 1, u"\U0001F601"},
      {"1 beginbfrange <00> <01> <00FF> endbfrange", 1, u"\u0100"},
      {"1 beginbfrange <00> <01> <0066FFFF> endbfrange", 1, std::u16string(u"g\0", 2)},
      {"1 beginbfrange <10> <12> [<0061> <00620063> <0064>] endbfrange", 0x11, u"bc"},
      {"1 beginbfrange <10> <12> [<0061> <0062>] endbfrange", 0x12, u""},
      {"1 beginbfchar <41> <0058> endbfchar 1 beginbfchar <41> <0059> endbfchar", 0x41, u"Y"},
      {"1 beginbfrange <0000> <FFFFFFFF> <0041> endbfrange", 0, u""},                     // ends the section
      {"1 beginbfchar <01> 0041 endbfchar 1 beginbfchar <02> <0042> endbfchar", 2, u""},  // damaged
  };
  for (const Case& c : cases) {
    Load(c.body);
    EXPECT_EQ(Text(map->Lookup(c.code)), c.text) << c.body;
    delete map;
    // Without this, TearDown would delete the last case's map a second time.
    map = nullptr;
  }
}

TEST_F(UnicodeMapTest, SimpleFontsIgnoreFourDigitSources) {
  Load(
      "2 beginbfchar <0041> <0058> <42> <0059> endbfchar 1 beginbfrange <0100> <0102> [<0061> <0062>] "
      "endbfrange",
      false);
  // <0041> would fit in one byte, but its four digits alone rule it out.
  EXPECT_EQ(Text(map->Lookup(0x41)), u"");
  EXPECT_EQ(Text(map->Lookup(0x42)), u"Y");
  EXPECT_EQ(map->ReverseLookup(u'Y'), 0x42u);
  delete map;
  // A skipped range's array must still hold hexadecimal strings only.
  Load("1 beginbfchar <42> <0059> endbfchar 1 beginbfrange <0100> <0102> [<0061> 0062] endbfrange", false);
  // Zero also means that the good <42> entry read before the bad array is dropped.
  EXPECT_EQ(map->GetEntryCount(), 0);
}

TEST_F(UnicodeMapTest, HugeRangeIsCappedInsteadOfFillingMemory) {
  Load(
      "1 beginbfrange <00000000> <FFFFFFFE> <0041> endbfrange 1 beginbfrange <7FFFFFF0> <FFFFFFF0> "
      "<00410041> "
      "endbfrange");
  // Both ranges run past the cap, so each adds exactly kMaxRangeCodes entries.
  EXPECT_EQ(static_cast<uint32_t>(map->GetEntryCount()), 2 * RIRE_UnicodeMap::kMaxRangeCodes);
  EXPECT_EQ(Text(map->Lookup(0)), u"A");
  EXPECT_EQ(Text(map->Lookup(RIRE_UnicodeMap::kMaxRangeCodes)), u"");
  EXPECT_EQ(Text(map->Lookup(0x7FFFFFF1)), u"AB");
}

// Positions in the text buffer are not cut to 16 bits: entries past unit 65,536 stay readable.
TEST_F(UnicodeMapTest, MultiUnitTextsPastSixtyFourKUnitsKeepTheirPositions) {
  std::string body = "1 beginbfrange <0000> <5FFF> <00410041> endbfrange\n";
  Load(body);
  EXPECT_EQ(Text(map->Lookup(0)), u"AA");
  // Only the last unit counts up: 0x41 + 0x5FFF is 0x6040.
  EXPECT_EQ(Text(map->Lookup(0x5FFF)), std::u16string(u"A") + static_cast<char16_t>(0x41 + 0x5FFF));
}

TEST_F(UnicodeMapTest, UcsCollectionNameBringsInTheCIDTable) {
  Load(
      "/CIDInit /ProcSet findresource begin /Adobe-Japan1-UCS2 usecmap 1 beginbfchar <0001> <0058> "
      "endbfchar");
  // Code 1 is in both sources, and the map's own entry wins over the table.
  EXPECT_EQ(Text(map->Lookup(1)), u"X");
  EXPECT_EQ(Text(map->Lookup(843)), u"\u3042");
  ASSERT_NE(map->GetBaseTable(), nullptr);
}

}  // namespace
