// Vertical substitution read from a GSUB table: every single substitution of the "vert"
// features of IPA Mincho (fonts-ipafont-mincho), as fontTools (the library behind ttx -t GSUB)
// lists it, and the table rules on small hand-made tables.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include "core/pdf/font/gsub_table.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"

namespace {

// Feeds GSUB bytes to CQV_CTTGSUBTable and compares the vertical glyphs it returns with answers
// worked out elsewhere. One test takes the table of an installed font through FreeType and walks
// the glyph pairs a Python script prints; the other assembles tiny tables byte by byte, so that
// each rule has a known result. A table has to load before it is asked for a glyph, and in both
// tests the byte vector is declared ahead of the object that loads it, so the bytes outlive it.
const char kFont[] = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";

// Gives an empty vector when FreeType does not start, the file does not open or the font has no
// GSUB table; the caller asserts on that to tell a missing font from a wrong result.
std::vector<uint8_t> GsubBytes(const char* path) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::vector<uint8_t> bytes;
  if (FT_Init_FreeType(&library) != 0) return bytes;
  if (FT_New_Face(library, path, 0, &face) == 0) {
    FT_ULong length = 0;
    // With a null buffer and a length of 0, FreeType only reports the size of the table; the
    // second call fills a buffer of that size.
    if (FT_Load_Sfnt_Table(face, TTAG_GSUB, 0, nullptr, &length) == 0) {
      bytes.resize(length);
      FT_Load_Sfnt_Table(face, TTAG_GSUB, 0, bytes.data(), &length);
    }
    // A face belongs to its library, so it is released before the library is.
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return bytes;
}

TEST(GsubTable, VerticalFormsEqualFontTools) {
  std::vector<uint8_t> bytes = GsubBytes(kFont);
  ASSERT_FALSE(bytes.empty()) << "apt-get install fonts-ipafont-mincho";
  // When several lookups map the same glyph, setdefault keeps the first pair in feature and lookup
  // order, so the C++ table has to prefer the same one. Lookups of other types than 1 are left out
  // of the list.
  const std::string pairs = RunTestCommand(
      std::string("/usr/bin/python3 -c \"\nfrom fontTools.ttLib import TTFont\nf=TTFont('") + kFont +
      "')\ng=f['GSUB'].table\nseen={}\n"
      "for fr in g.FeatureList.FeatureRecord:\n"
      "  if fr.FeatureTag not in ('vert','vrt2'): continue\n"
      "  for li in fr.Feature.LookupListIndex:\n"
      "    lk=g.LookupList.Lookup[li]\n"
      "    if lk.LookupType!=1: continue\n"
      "    for st in lk.SubTable:\n"
      "      for a,b in st.mapping.items(): seen.setdefault(f.getGlyphID(a), f.getGlyphID(b))\n"
      "for a in sorted(seen): print(a, seen[a])\n\"");
  ASSERT_FALSE(pairs.empty()) << "install python3-fonttools";
  CQV_CTTGSUBTable table;
  ASSERT_TRUE(table.LoadGSUBTable(bytes.data(), static_cast<uint32_t>(bytes.size())));
  std::istringstream in(pairs);
  uint32_t from = 0;
  uint32_t to = 0;
  int count = 0;
  while (in >> from >> to) {
    uint32_t ours = 0;
    ASSERT_TRUE(table.GetVerticalGlyph(from, &ours)) << from;
    EXPECT_EQ(ours, to) << from;
    ++count;
  }
  // The loop also ends at once on output that is not numbers, so the count keeps the test from
  // passing with nothing compared.
  EXPECT_GT(count, 50);
  uint32_t unused = 0;
  EXPECT_FALSE(table.GetVerticalGlyph(3, &unused));  // the space has no vertical form
}

// A GSUB table of one "vert" feature over the given lookups, listed by no language system
// when orphan is set.
std::vector<uint8_t> MakeTable(const std::vector<std::vector<uint8_t>>& lookups, bool orphan,
                               uint16_t extraIndex) {
  // Font tables are big-endian: 0x0105 is stored as 01 05.
  auto put16 = [](std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
  };
  std::vector<uint8_t> scripts;
  if (orphan) {
    put16(scripts, 0);
  } else {
    // one script "DFLT" with one language "JAN " listing feature 0
    put16(scripts, 1);
    scripts.insert(scripts.end(), {'D', 'F', 'L', 'T'});
    put16(scripts, 8);  // script at 8
    put16(scripts, 0);  // default language system: none
    put16(scripts, 1);  // one language record
    scripts.insert(scripts.end(), {'J', 'A', 'N', ' '});
    put16(scripts, 10);      // language system at 10 from the script
    put16(scripts, 0);       // lookup order
    put16(scripts, 0xFFFF);  // no required feature
    put16(scripts, 1);
    put16(scripts, 0);
  }
  std::vector<uint8_t> features;
  put16(features, 1);
  features.insert(features.end(), {'v', 'e', 'r', 't'});
  put16(features, 8);
  put16(features, 0);  // parameters
  put16(features, static_cast<uint32_t>(lookups.size() + 1));
  for (size_t i = 0; i < lookups.size(); ++i) put16(features, static_cast<uint32_t>(i));
  // The last lookup index is the caller's choice. With one lookup, 0 lists that lookup a second
  // time and 1 points just past the lookup list.
  put16(features, extraIndex);
  std::vector<uint8_t> lookupList;
  put16(lookupList, static_cast<uint32_t>(lookups.size()));
  // Offsets count from the start of the lookup list, past the count and the offset array: a single
  // lookup starts at 2 + 2 = 4.
  uint32_t offset = 2 + 2 * static_cast<uint32_t>(lookups.size());
  for (const auto& lookup : lookups) {
    put16(lookupList, offset);
    offset += static_cast<uint32_t>(lookup.size());
  }
  for (const auto& lookup : lookups) lookupList.insert(lookupList.end(), lookup.begin(), lookup.end());
  std::vector<uint8_t> table = {0, 1, 0, 0};
  put16(table, 10);
  // The header takes 10 bytes and the script list 26, so with one lookup the features start at 36
  // and, being 16 bytes long, put the lookup list at 52. An orphan table has a 2-byte script list,
  // which gives 12 and 28.
  put16(table, 10 + static_cast<uint32_t>(scripts.size()));
  put16(table, 10 + static_cast<uint32_t>(scripts.size() + features.size()));
  table.insert(table.end(), scripts.begin(), scripts.end());
  table.insert(table.end(), features.begin(), features.end());
  table.insert(table.end(), lookupList.begin(), lookupList.end());
  return table;
}

// Delta 0xFFFB is added modulo 65536, so glyph 100 becomes 95. In format 2 the substitute's index
// is the glyph minus the range start plus 4: glyph 10 takes index 4 (0x104), glyph 11 index 5
// (0x105), and glyph 12 index 6, which is past the six substitutes and finds nothing.
TEST(GsubTable, SingleSubstitutionRules) {
  // Lookup type 1, one subtable at 8: format 1 delta -5 over coverage format 1 {100}.
  const std::vector<uint8_t> format1 = {0, 1, 0, 0, 0, 1, 0, 8, 0, 1, 0, 6, 0xFF, 0xFB, 0, 1, 0, 1, 0, 100};
  // Format 2: coverage format 2, range 10-12 from coverage index 4, six substitutes.
  const std::vector<uint8_t> format2 = {0, 1, 0, 0, 0, 1, 0, 8, 0, 2, 0, 18, 0, 6,  1, 0,  1, 1,
                                        1, 2, 1, 3, 1, 4, 1, 5, 0, 2, 0, 1,  0, 10, 0, 12, 0, 4};
  struct Case {
    const char* title;
    std::vector<uint8_t> table;
    uint32_t glyph;
    bool found;
    uint32_t expected;
  };
  const std::vector<Case> cases = {
      {"format 1 delta -5", MakeTable({format1}, false, 0), 100, true, 95},
      {"format 1, glyph not covered", MakeTable({format1}, false, 0), 101, false, 0},
      {"vert only in the feature list still substitutes", MakeTable({format1}, true, 0), 100, true, 95},
      {"format 2 range 10-12 at index 4: glyph 11 takes substitute 5", MakeTable({format2}, false, 0), 11,
       true, 0x105},
      {"format 2 index past the substitutes", MakeTable({format2}, false, 0), 12, false, 0},
      {"a lookup index equal to the count is ignored", MakeTable({format2}, false, 1), 10, true, 0x104},
  };
  for (const Case& c : cases) {
    CQV_CTTGSUBTable table;
    ASSERT_TRUE(table.LoadGSUBTable(c.table.data(), static_cast<uint32_t>(c.table.size()))) << c.title;
    uint32_t out = 0;
    EXPECT_EQ(table.GetVerticalGlyph(c.glyph, &out), c.found) << c.title;
    if (c.found) {
      EXPECT_EQ(out, c.expected) << c.title;
    }
  }
  std::vector<uint8_t> wrongVersion = MakeTable({format1}, false, 0);
  // Byte 1 is the low byte of the major version, so the table now claims version 2.0 and loading
  // has to fail.
  wrongVersion[1] = 2;
  CQV_CTTGSUBTable rejected;
  EXPECT_FALSE(rejected.LoadGSUBTable(wrongVersion.data(), static_cast<uint32_t>(wrongVersion.size())));
}

}  // namespace
