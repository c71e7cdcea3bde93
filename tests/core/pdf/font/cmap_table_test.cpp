/*
 * Checks how byte strings are split into character codes, how codes become CIDs, and how CIDs
 * become Unicode. Predefined CMaps and CID tables come from the fixture's registry and are not
 * deleted here, while CMaps parsed from text come from Embedded and are deleted by the test that
 * asked for them. SplitCodes does the splitting checks for both kinds. Two tests swap the
 * registry's data source for a local one, and both set the fixture's source again before that
 * local object goes out of scope.
 */
#include "core/pdf/font/cmap_table.h"

#include <string>
#include <vector>

#include "tests/core/pdf/font/font_test_support.h"

namespace {

// NextCode moves offset itself, so the loop ends only because each call consumes at least one
// byte. The count from CountCodes is held against the codes read, so both walks must split alike:
// 82 A0 41 gives two codes and a count of 2.
std::vector<uint32_t> SplitCodes(const RIRE_CMapTable& cmap, const std::string& bytes) {
  std::vector<uint32_t> codes;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const int32_t size = static_cast<int32_t>(bytes.size());
  int32_t offset = 0;
  while (offset < size) codes.push_back(cmap.NextCode(data, size, offset));
  EXPECT_EQ(static_cast<int32_t>(codes.size()), cmap.CountCodes(data, size));
  return codes;
}

// The caller owns the returned CMap and must delete it.
RIRE_CMapTable* Embedded(const std::string& text) {
  RIRE_CMapTable* cmap = new RIRE_CMapTable;
  cmap->LoadEmbeddedData(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
  return cmap;
}

using CMapTest = FontEngineTest;

TEST_F(CMapTest, IdentityVIsVerticalAndMapsCodesToThemselves) {
  RIRE_CMapTable* cmap = registry->GetCMap("/Identity-V", false);
  ASSERT_NE(cmap, nullptr);
  EXPECT_TRUE(cmap->IsVertical());
  EXPECT_EQ(cmap->GetCoding(), kCMapCodingCID);
  // The CID is 16 bits wide, so 0x12345 keeps its low half, 0x2345.
  EXPECT_EQ(cmap->CIDFromCode(0x12345), 0x2345);
  // The name is found with or without its leading slash, and a second request returns the same
  // object.
  EXPECT_EQ(registry->GetCMap("Identity-V", false), cmap);
}

TEST_F(CMapTest, RksjSplitsLeadBytesIntoTwoByteCodes) {
  RIRE_CMapTable* cmap = registry->GetCMap("90ms-RKSJ-H", false);
  ASSERT_NE(cmap, nullptr);
  EXPECT_EQ(SplitCodes(*cmap, "\x82\xA0\x41"), (std::vector<uint32_t>{0x82A0, 0x41}));
  EXPECT_EQ(cmap->GetCharset(), kCharsetJapan1);
  EXPECT_FALSE(cmap->IsVertical());
}

// CIDs as Adobe's CMap resources (poppler-data) give them.
TEST_F(CMapTest, PredefinedCMapsGiveTheCIDsOfTheAdobeResources) {
  // The ranges in the notes give the arithmetic: 0x41 lies 33 past 0x20, so its CID is 231 + 33 =
  // 264, and 0x82A0 lies 1 past 0x829F, so it is 842 + 1 = 843.
  struct Case {
    const char* name;
    uint32_t code;
    uint16_t cid;
  } cases[] = {
      {"90ms-RKSJ-H", 0x41, 264},     // <20> <7d> 231
      {"90ms-RKSJ-H", 0x82A0, 843},   // <829f> <82f1> 842
      {"90ms-RKSJ-V", 0x8141, 7887},  // <8141> <8142> 7887
      {"90ms-RKSJ-V", 0x82A0, 843},   // from its parent, 90ms-RKSJ-H
      {"GBK-EUC-H", 0xB0A1, 940},    {"UniGB-UCS2-H", 0x4E2D, 4559}, {"KSCms-UHC-H", 0xB0A1, 1086},
      {"ETenms-B5-H", 0xA440, 595},  {"UniJIS-UCS2-H", 0x3042, 843},
  };
  for (const Case& c : cases) {
    RIRE_CMapTable* cmap = registry->GetCMap(c.name, false);
    ASSERT_NE(cmap, nullptr) << c.name;
    // A CMap without a map answers with the code itself, so this check tells absent data from a
    // wrong CID.
    EXPECT_TRUE(cmap->HasDirectMap()) << c.name;
    EXPECT_EQ(cmap->CIDFromCode(c.code), c.cid) << c.name << " " << std::hex << c.code;
  }
}

TEST_F(CMapTest, UnknownNameReadsTwoByteCodesAsTheirOwnCIDs) {
  RIRE_CMapTable* cmap = registry->GetCMap("No-Such-CMap-H", false);
  ASSERT_NE(cmap, nullptr);
  EXPECT_FALSE(cmap->IsLoaded());
  // The lone last byte becomes the high byte of a code whose low byte is zero: 56 reads as 0x5600.
  EXPECT_EQ(SplitCodes(*cmap, "\x12\x34\x56"), (std::vector<uint32_t>{0x1234, 0x5600}));
  EXPECT_EQ(cmap->CIDFromCode(0x1234), 0x1234);
}

TEST_F(CMapTest, EmbeddedCodespacesChooseHowBytesSplit) {
  // Byte strings holding a zero are built with their length, because the plain constructor would
  // stop at it. In the last case A0 lies in neither codespace range, so it gives code 0 and uses
  // up one byte, and the 41 after it is still read on its own.
  struct Case {
    const char* codespace;
    std::string bytes;
    std::vector<uint32_t> codes;
  } cases[] = {
      {"1 begincodespacerange <0000> <FFFF> endcodespacerange",
       std::string("\x00\x41\x81", 3),
       {0x41, 0x8100}},
      {"1 begincodespacerange <00> <FF> endcodespacerange", std::string("\x00\x41", 2), {0x00, 0x41}},
      {"2 begincodespacerange <00> <80> <8140> <FFFF> endcodespacerange", "\x41\x81\x40", {0x41, 0x8140}},
      {"2 begincodespacerange <00> <7F> <8140> <9FFC> endcodespacerange", "\x41\xA0\x41", {0x41, 0, 0x41}},
  };
  for (const Case& c : cases) {
    RIRE_CMapTable* cmap = Embedded(c.codespace);
    EXPECT_EQ(SplitCodes(*cmap, c.bytes), c.codes) << c.codespace;
    delete cmap;
  }
}

TEST_F(CMapTest, EmbeddedCidRangesMapAndLargeCodesNeedCodespaceRanges) {
  RIRE_CMapTable* cmap = Embedded(
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 6 >> def\n"
      "/WMode 1 def\n"
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
      "2 begincidrange <0020> <007E> 1 <10000> <10010> 500 endcidrange\n"
      "1 begincidchar <8140> 633 endcidchar\n");
  EXPECT_EQ(cmap->GetCharset(), kCharsetJapan1);
  EXPECT_TRUE(cmap->IsVertical());
  // 0x21 is one past the start of the range <0020>, whose first CID is 1, so the result is 2.
  EXPECT_EQ(cmap->CIDFromCode(0x21), 2);
  EXPECT_EQ(cmap->CIDFromCode(0x8140), 633);
  EXPECT_EQ(cmap->CIDFromCode(0x10005), 0);  // dropped: a two-byte CMap keeps no large codes
  delete cmap;

  cmap = Embedded(
      "2 begincodespacerange <00> <7F> <00000000> <FFFFFFFF> endcodespacerange\n"
      "1 begincidrange <00010000> <00010010> 500 endcidrange\n");
  // 0x10005 is 5 past the range start, so 500 + 5 = 505; the next line asks one code past the
  // range end and gets 0.
  EXPECT_EQ(cmap->CIDFromCode(0x10005), 505);
  EXPECT_EQ(cmap->CIDFromCode(0x10011), 0);
  uint8_t bytes[4];
  // The four-byte range holds 00 00 00 41 too, and the longest complete match wins.
  EXPECT_EQ(cmap->AppendCode(bytes, 0x41), 4);
  EXPECT_EQ(cmap->AppendCode(bytes, 0x10005), 3);
  delete cmap;
}

TEST_F(CMapTest, MissingDataFileAsksTheHostOnceAndLeavesCMapsWithoutMaps) {
  FixedDataSource missing("/nonexistent/VPDFCJK.BIN");
  registry->SetDataSource(&missing);
  RIRE_CMapTable* cmap = registry->GetCMap("GBK-EUC-H", true);
  ASSERT_NE(cmap, nullptr);
  EXPECT_FALSE(cmap->HasDirectMap());
  EXPECT_EQ(cmap->CIDFromCode(0xB0A1), 0xB0A1);
  registry->GetCMap("GB-EUC-H", true);
  EXPECT_EQ(registry->GetPackage(true), nullptr);
  // Two CMaps and a package were asked for, yet the source saw one request: the failure is
  // remembered.
  EXPECT_EQ(missing.requests, 1);
  // The local source dies with this test, so the registry must stop pointing at it.
  registry->SetDataSource(&source);
}

TEST_F(CMapTest, ReloadAfterTheModuleArrivesFillsCachedCMaps) {
  FixedDataSource missing("/nonexistent/VPDFCJK.BIN");
  registry->SetDataSource(&missing);
  RIRE_CMapTable* cmap = registry->GetCMap("90ms-RKSJ-H", false);
  RIRE_CIDUnicodeTable* table = registry->GetCIDUnicodeTable(kCharsetJapan1, false);
  EXPECT_FALSE(cmap->HasDirectMap());
  EXPECT_FALSE(table->IsLoaded());
  registry->SetDataSource(&source);
  registry->ReloadAll(true);
  // The reload fills the existing objects in place, so the pointers taken before it stay valid.
  EXPECT_EQ(registry->GetCMap("90ms-RKSJ-H", false), cmap);
  EXPECT_EQ(cmap->CIDFromCode(0x82A0), 843);
  EXPECT_EQ(table->UnicodeFromCID(843), 0x3042);
}

TEST_F(CMapTest, CIDTablesGiveTheUnicodeOfPopplerData) {
  struct Case {
    int32_t charset;
    uint16_t cid;
    uint16_t unicode;
  } cases[] = {{kCharsetJapan1, 1, 0xA0},      {kCharsetJapan1, 843, 0x3042}, {kCharsetGB1, 4559, 0x4E2D},
               {kCharsetKorea1, 1086, 0xAC00}, {kCharsetCNS1, 595, 0x4E00},   {kCharsetUCS, 0x4E2D, 0x4E2D},
               {kCharsetJapan1, 65000, 0}};
  // CID 65000 has no entry in the Japan1 table and gives 0, while kCharsetUCS returns the CID
  // unchanged.
  for (const Case& c : cases) {
    RIRE_CIDUnicodeTable* table = registry->GetCIDUnicodeTable(c.charset, false);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->UnicodeFromCID(c.cid), c.unicode) << c.charset << " " << c.cid;
  }
}

}  // namespace
