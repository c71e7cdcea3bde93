/*
 * Checks how font files are scanned into face records and how a request picks one of them, with
 * fontTools' reading of the same folder as the reference. The suite makes that folder and the
 * reference list once. Each fixture test then gets a fresh graphics root and font manager, hands
 * the manager's mapper a provider, refreshes or matches, and looks at the records. The provider is
 * a local of the test, so the mapper is detached from it before the test returns. The plain tests
 * at the end call the scoring, code-page and name-table functions directly and need no root.
 */
#include "core/graphics/font/scanned_face.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/graphics/font/font_manager.h"
#include "core/graphics/font/font_mapper.h"
#include "core/graphics/graphics_root.h"
#include "path_font_provider.h"
#include "testing/test_files.h"

namespace fs = std::filesystem;

namespace {

// KTW_SOURCE_DIR has to be a string literal, because it is joined to the path by literal
// concatenation.
constexpr const char* kScript = KTW_SOURCE_DIR "/tests/core/graphics/font/make_scanned_fixtures.py";
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/";
constexpr const char* kTypeOne = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

// fontTools' reading of one face of the fixture folder (make_scanned_fixtures.py read).
struct OracleFace {
  uint32_t fileSize;
  uint32_t faceOffset;
  std::string family;
  std::string bits;  // "-": the face has no code-page field
  int fixed, bold, italic;
  std::vector<std::string> names;  // UTF-8
};

// Keeps empty parts, including one after a trailing separator, which getline alone would drop.
// "a\tb\t" gives "a", "b" and "", so an oracle line whose last field is empty still counts eight
// fields. Empty text gives no parts at all, which makes an empty name field an empty list.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

// The encoded bytes stay in a local while they are copied, and the explicit length keeps any zero
// byte inside them.
std::string Utf8(const CQV_WideString& text) {
  const CQV_ByteString bytes = text.UTF8Encode();
  return std::string(bytes.c_str(), bytes.GetLength());
}

std::vector<std::string> Names(const CQV_ScannedFace& face) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < face.m_Names.GetSize(); ++i) names.push_back(Utf8(face.m_Names.GetAt(i)));
  return names;
}

// NextValue hands out the current record and moves the position on; a null position ends the walk.
// The records still belong to the mapper, so the pointers must not be deleted here.
std::vector<CQV_ScannedFace*> Records(const CQV_FontMapper& mapper) {
  std::vector<CQV_ScannedFace*> records;
  void* position = mapper.m_ScannedFaces.FirstPosition();
  while (position)
    records.push_back(static_cast<CQV_ScannedFace*>(mapper.m_ScannedFaces.NextValue(position)));
  return records;
}

// A folder of Debian fonts (linked), a three-face collection and a name-table font made by
// make_scanned_fixtures.py with fontTools, and files that are no fonts.
class ScannedFaceTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The order matters: the links and the built fonts
  // must be in the folder before the script reads it back as the oracle.
  static void SetUpTestSuite() {
    const std::vector<std::string> debian = {
        std::string(kDejaVu) + "DejaVuSerif.ttf",
        std::string(kDejaVu) + "DejaVuSerif-Bold.ttf",
        "/usr/share/fonts/truetype/liberation/LiberationSans-Italic.ttf",
        "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
        "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf",
        kTypeOne,
    };
    for (const std::string& file : debian)
      ASSERT_TRUE(fs::exists(file)) << file
                                    << ": apt-get install fonts-dejavu-core fonts-liberation "
                                       "fonts-wqy-zenhei fonts-ipafont-mincho fonts-urw-base35";
    s_Dir = new TestTempDir("ktw_scanned");
    for (const std::string& file : debian) {
#ifdef _WIN32
      // Wine makes no symbolic links.
      fs::copy_file(file, s_Dir->File(fs::path(file).filename().string()));
#else
      // The targets are absolute paths, so the links resolve from the temporary folder.
      fs::create_symlink(file, s_Dir->File(fs::path(file).filename()));
#endif
    }
    // The folder path is quoted for the shell. The three DejaVu files that follow it are the
    // script's input fonts.
    const std::string build = std::string("/usr/bin/python3 ") + kScript + " build '" + s_Dir->Path() + "' " +
                              kDejaVu + "DejaVuSans.ttf " + kDejaVu + "DejaVuSans-Bold.ttf " + kDejaVu +
                              "DejaVuSansMono.ttf";
    ASSERT_EQ(std::system(build.c_str()), 0) << "needs /usr/bin/python3 with fontTools (python3-fonttools)";
    for (const std::string& line :
         Split(CommandOutput(std::string("/usr/bin/python3 ") + kScript + " read '" + s_Dir->Path() + "'"),
               '\n')) {
      // Output that ends in a newline leaves an empty last part, which is no face.
      if (line.empty()) continue;
      const std::vector<std::string> f = Split(line, '\t');
      ASSERT_EQ(f.size(), 8u) << line;
      // Fields in order: file size, face offset, family, code-page bits, fixed pitch, bold,
      // italic, and the names separated by the byte 0x1F. The bits stay text because they may be
      // "-".
      s_Oracle.push_back({static_cast<uint32_t>(std::stoul(f[0])), static_cast<uint32_t>(std::stoul(f[1])),
                          f[2], f[3], std::stoi(f[4]), std::stoi(f[5]), std::stoi(f[6]),
                          Split(f[7], '\x1f')});
    }
    // One face each from the two DejaVu Serif files, Liberation Sans Italic, ipam.ttf and
    // names.ttf, three from wqy-zenhei.ttc and three from the built collection: 5 + 3 + 3 = 11.
    // The Type 1 font is not in the oracle's list.
    ASSERT_EQ(s_Oracle.size(), 11u);
  }
  static void TearDownTestSuite() {
    delete s_Dir;
    s_Dir = nullptr;
  }
  // A new root and manager for each test mean that no records carry over from the test before. The
  // mapper is borrowed from the manager and is gone once TearDown deletes that.
  void SetUp() override {
    CreateGraphicsRoot();
    GetGraphicsRoot()->m_pFontManager = new CQV_FontManager;
    m_pMapper = GetGraphicsRoot()->m_pFontManager->m_pBuiltinMapper;
  }
  void TearDown() override {
    CQV_GraphicsRoot* root = GetGraphicsRoot();
    delete root->m_pFontManager;
    // Cleared before the root is destroyed, so that the root never holds a pointer to the deleted
    // manager.
    root->m_pFontManager = nullptr;
    DestroyGraphicsRoot();
  }

  // Shared by all tests of the suite, which only read the folder and the list.
  static TestTempDir* s_Dir;
  static std::vector<OracleFace> s_Oracle;
  CQV_FontMapper* m_pMapper = nullptr;
};
TestTempDir* ScannedFaceTest::s_Dir = nullptr;
std::vector<OracleFace> ScannedFaceTest::s_Oracle;

TEST_F(ScannedFaceTest, RecordsEqualFontToolsReadingOfEveryFace) {
  PathFontProvider provider = PathFontProvider::Folder(s_Dir->Path());
  m_pMapper->SetFontFileProvider(&provider);
  ASSERT_TRUE(m_pMapper->RefreshScannedFaces());
  const std::vector<CQV_ScannedFace*> records = Records(*m_pMapper);
  ASSERT_EQ(records.size(), s_Oracle.size() + 1);  // and the Type 1 face
  // Files are told apart by their size alone, so the fixture files must all differ in size.
  std::map<uint32_t, int> facesOfFile;
  for (const OracleFace& want : s_Oracle) {
    SCOPED_TRACE(want.family);
    ++facesOfFile[want.fileSize];
    // A face is identified by file size and offset together: the faces of a collection share the
    // size and differ in the offset.
    const CQV_ScannedFace* got = nullptr;
    for (const CQV_ScannedFace* record : records)
      if (record->m_FileSize == want.fileSize && record->m_FaceOffset == want.faceOffset) got = record;
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got->m_Family.c_str(), want.family.c_str());
    // Without a code-page field the charmaps decide: names.ttf has only a Shift-JIS one.
    EXPECT_EQ(got->m_CodePageBits, want.bits == "-" ? 0x20000u : std::stoul(want.bits));
    EXPECT_EQ(got->m_FixedPitch, want.fixed);
    // The oracle knows only bold or not, so the expected weight is one of two values.
    EXPECT_EQ(got->m_Weight, want.bold ? 700 : 400);
    EXPECT_EQ(got->m_Italic, want.italic);
    EXPECT_EQ(Names(*got), want.names);
    // Entries of an sfnt table directory are 16 bytes long, so a directory of whole entries has a
    // length divisible by 16.
    EXPECT_EQ(got->m_Directory.GetLength() % 16, 0);
    EXPECT_GT(got->m_Directory.GetLength(), 0);
  }
  // The built collection: three records that differ in their offsets (and weight and pitch,
  // each face measured on its own).
  EXPECT_EQ(facesOfFile[static_cast<uint32_t>(fs::file_size(s_Dir->File("three.ttc")))], 3);
  // The name-table font: the full name (id 4) is not collected.
  for (const CQV_ScannedFace* record : records) {
    // The Japanese family name comes from a Macintosh record and must arrive decoded, in its place
    // between the two other names.
    if (record->m_Family == "Scan Names") {
      EXPECT_EQ(Names(*record), (std::vector<std::string>{"Scan Names", "\u660e\u671d\u30c6\u30b9\u30c8",
                                                          "ScanNames-Regular"}));
    }
  }
  // The Type 1 face: FreeType's family and its standard charmap (Nimbus Sans in the .afm beside it).
  const CQV_ScannedFace* typeOne = nullptr;
  // The oracle has no entry for this face, so it is found by the size of the file the link points
  // to.
  for (const CQV_ScannedFace* record : records)
    if (record->m_FileSize == fs::file_size(kTypeOne)) typeOne = record;
  ASSERT_NE(typeOne, nullptr);
  EXPECT_STREQ(typeOne->m_Family.c_str(), "Nimbus Sans");
  // The same bit that charset 0 asks for, which lets this face win requests for an unknown family
  // in the next test.
  EXPECT_EQ(typeOne->m_CodePageBits, 0x200000u);
  EXPECT_EQ(typeOne->m_FaceOffset, 0u);
  // A Type 1 font has neither an sfnt table directory nor a name table, so both fields stay empty.
  EXPECT_TRUE(typeOne->m_Directory.IsEmpty());
  EXPECT_EQ(typeOne->m_Names.GetSize(), 0);
  // The provider dies with this function while the mapper lives until TearDown, so the mapper must
  // let go of it here.
  m_pMapper->SetFontFileProvider(nullptr);
}

// No refresh is called here: the first match has to scan the provider's files by itself. Each case
// checks the record chosen and then the FreeType face loaded for it.
TEST_F(ScannedFaceTest, RequestsChooseTheBestScoringFace) {
  PathFontProvider provider = PathFontProvider::Folder(s_Dir->Path());
  m_pMapper->SetFontFileProvider(&provider);
  struct Case {
    const char* family;
    int weight;
    bool italic;
    int charset;
    int pitch;
    const char* chosen;      // null: nothing scores 128
    const char* faceFamily;  // FreeType's family of the face loaded
  } cases[] = {
      {"DejaVu Serif", 400, false, 0, 0x10, "DejaVu Serif Book", "DejaVu Serif"},
      {"DejaVu Serif", 700, false, 0, 0, "DejaVu Serif Bold", "DejaVu Serif"},
      {"Liberation Sans", 400, true, 0, 0, "Liberation Sans Italic", "Liberation Sans"},
      // Faces 1 and 2 of the built collection are loaded as themselves, not as face 0.
      {"DejaVu Sans", 700, false, 0, 0, "DejaVu Sans Bold", "DejaVu Sans"},
      {"DejaVu Sans Mono", 400, false, 0, 1, "DejaVu Sans Mono Book", "DejaVu Sans Mono"},
      // CJK families by the names of the name table: GBK, Shift-JIS, and a Macintosh Japanese
      // record (names.ttf).
      {"\xCE\xC4\xC8\xAA\xE6\xE4\xB5\xC8\xBF\xED\xD5\xFD\xBA\xDA", 400, false, 134, 0,
       "WenQuanYi Zen Hei Mono", "WenQuanYi Zen Hei Mono"},
      {"IPA\x96\xBE\x92\xA9", 400, false, 128, 0, "IPAMincho", "IPAMincho"},
      {"\x96\xBE\x92\xA9\x83\x65\x83\x58\x83\x67", 400, false, 128, 0, "Scan Names", "Scan Names"},
      // Only the Type 1 face carries the bit of charset 0: 131 points without its name.
      {"Unknown", 400, false, 0, 0, "Nimbus Sans", "Nimbus Sans"},
      // No face has the Thai bit: 41 at best.
      {"Unknown", 400, false, 222, 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.weight));
    CQV_ScannedFace* face =
        m_pMapper->MatchScannedFace(c.weight, c.italic, c.charset, c.pitch, CQV_ByteString(c.family));
    if (!c.chosen) {
      // The message is evaluated only when the check fails, and then face is not null.
      EXPECT_EQ(face, nullptr) << face->m_Family.c_str();
      continue;
    }
    ASSERT_NE(face, nullptr);
    EXPECT_STREQ(face->m_Family.c_str(), c.chosen);
    // A match also loads the face, so a record that was returned can be used at once.
    ASSERT_NE(face->m_Face, nullptr);
    // The record's family includes the style, as in "DejaVu Serif Book", while FreeType's
    // family_name is "DejaVu Serif". For a collection this shows which of its faces was really
    // opened.
    EXPECT_STREQ(face->m_Face->family_name, c.faceFamily);
    EXPECT_EQ((face->m_Face->style_flags & FT_STYLE_FLAG_BOLD) != 0, face->m_Weight == 700);
    // Asking again must give the same record, not a second one for the same face.
    EXPECT_EQ(face,
              m_pMapper->MatchScannedFace(c.weight, c.italic, c.charset, c.pitch, CQV_ByteString(c.family)));
  }
  m_pMapper->SetFontFileProvider(nullptr);
  // Without a provider even a family that matched a moment ago is no longer found.
  EXPECT_EQ(m_pMapper->MatchScannedFace(400, false, 0, 0x10, CQV_ByteString("DejaVu Serif")), nullptr);
}

TEST_F(ScannedFaceTest, FilesAreScannedAgainOnlyWhenTheirCountChanges) {
  // One single font and one collection of three: two files to open, 1 + 3 = 4 records.
  PathFontProvider provider({s_Dir->File("DejaVuSerif.ttf"), s_Dir->File("three.ttc")});
  m_pMapper->SetFontFileProvider(&provider);
  ASSERT_TRUE(m_pMapper->RefreshScannedFaces());
  EXPECT_EQ(provider.m_Opened, 2);
  EXPECT_EQ(m_pMapper->m_ScannedFaces.GetCount(), 4u);
  ASSERT_TRUE(m_pMapper->RefreshScannedFaces());
  // The file count is still two, so the second refresh succeeds without opening anything.
  EXPECT_EQ(provider.m_Opened, 2);
  // A third file: everything is read again, the faces known already are not recorded twice.
  provider.m_Paths.push_back(s_Dir->File("ipam.ttf"));
  ASSERT_TRUE(m_pMapper->RefreshScannedFaces());
  // Two opens from the first scan plus three from the second. The records grow only by the one new
  // face, from 4 to 5.
  EXPECT_EQ(provider.m_Opened, 5);
  EXPECT_EQ(m_pMapper->m_ScannedFaces.GetCount(), 5u);
  m_pMapper->SetFontFileProvider(nullptr);
  // A refresh without a provider reports failure.
  EXPECT_FALSE(m_pMapper->RefreshScannedFaces());
}

TEST_F(ScannedFaceTest, FilesThatAreNoFontsGiveNoRecords) {
  TestTempDir dir("ktw_scanned_bad");
  const Bytes serif = ReadFileBytes(s_Dir->File("DejaVuSerif.ttf"));
  // The cut file ends inside the directory: of its 40 bytes 12 are the sfnt header, which leaves
  // one whole 16-byte entry and 12 bytes of the next.
  const std::vector<std::pair<std::string, Bytes>> files = {
      {"empty.bin", {}},
      {"short.bin", {'t', 't', 'c', 'f', 0, 1}},
      {"text.bin", Bytes(4000, 'x')},
      // A collection header claiming four billion faces, and one whose offsets lie past the end.
      {"huge.bin", {'t', 't', 'c', 'f', 0, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 12}},
      {"past.bin", {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 2, 0x7F, 0, 0, 0, 0x7F, 0, 0, 0}},
      // A TrueType file cut inside its table directory.
      {"cut.bin", Bytes(serif.begin(), serif.begin() + 40)},
  };
  std::vector<std::string> paths;
  for (const auto& [name, bytes] : files) {
    WriteFileBytes(dir.File(name), bytes);
    paths.push_back(dir.File(name));
  }
  // Nothing is written under this name, so the provider is also asked for a file that does not
  // exist.
  paths.push_back(dir.File("missing.bin"));
  PathFontProvider provider(paths);
  m_pMapper->SetFontFileProvider(&provider);
  // The refresh succeeds although no file gives a face, so its result says nothing about how many
  // records there are.
  ASSERT_TRUE(m_pMapper->RefreshScannedFaces());
  EXPECT_EQ(m_pMapper->m_ScannedFaces.GetCount(), 0u);
  EXPECT_EQ(m_pMapper->MatchScannedFace(400, false, 0, 0, CQV_ByteString("DejaVu Serif")), nullptr);
  m_pMapper->SetFontFileProvider(nullptr);
}

TEST_F(ScannedFaceTest, ACollectionGivesAtMost1024Faces) {
  // FreeType rereads a collection's header for each face: the scan stops after 1024 of them.
  TestTempDir dir("ktw_scanned_many");
  // 1100 faces are made from the one small font, so 76 lie beyond the limit and must leave no
  // record.
  const std::string many = std::string("/usr/bin/python3 ") + kScript + " many '" + s_Dir->File("names.ttf") +
                           "' 1100 '" + dir.File("many.ttc") + "'";
  ASSERT_EQ(std::system(many.c_str()), 0);
  PathFontProvider provider({dir.File("many.ttc")});
  m_pMapper->SetFontFileProvider(&provider);
  ASSERT_TRUE(m_pMapper->RefreshScannedFaces());
  EXPECT_EQ(m_pMapper->m_ScannedFaces.GetCount(), 1024u);
  m_pMapper->SetFontFileProvider(nullptr);
}

// The terms can be read off the cases. The charset bit is worth 90 (131 against 41), the family
// name 128 (259 against 131), and slant and pitch together 35. The weight gives (900 - difference)
// / 140 in whole numbers: 900 / 140 = 6 for equal weights, 600 / 140 = 4 for 300 apart.
// "Liberation" is only the start of the face's name and still earns the family points.
TEST(ScannedFaceScore, TermsAddUpAsTheRequestMatches) {
  CQV_ScannedFace face;
  face.m_Family = "Liberation Sans";
  face.m_CodePageBits = 0x200000;
  face.m_Weight = 400;
  struct Case {
    const char* family;
    int charset, weight;
    bool italic;
    int pitch;
    int score;
  } cases[] = {
      {"LiberationSans", 0, 400, false, 0, 259},  // 90 + 128 + 25 + 10 + 6
      {"Liberation", 0, 400, true, 1, 224},       // charset and family: 218, weight 6
      {"Other", 0, 400, false, 0, 131},           // chosen: above 128 without the name
      {"Other", 161, 400, false, 0, 41},          // not chosen
      {"Other", 161, 700, false, 0, 39},          // weight 300 apart: 4 points, not 6
      {"Other", 161, 1500, false, 0, 34},         // (900 - 1100) / 140 truncates to -1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.family) + " " + std::to_string(c.weight));
    EXPECT_EQ(
        ScoreScannedFace(face, CQV_FontMapper::NormalizeFontName(CQV_ByteString(c.family)),
                         CharsetToCodePageBit(c.charset), CQV_WideString(), c.weight, c.italic, c.pitch),
        c.score);
  }
  // Face and request trade weights and the score stays 39, so the distance counts without its
  // sign. A signed -300 would give 1200 / 140 = 8 points and a score of 43.
  face.m_Weight = 700;
  EXPECT_EQ(ScoreScannedFace(face, CQV_ByteString("other"), CharsetToCodePageBit(161), CQV_WideString(), 400,
                             false, 0),
            39);
  // The result must be wide enough to hold 65535; in a signed 16-bit value it would turn into -1.
  EXPECT_EQ(CodePageOfCharset(3), 65535);
  EXPECT_EQ(CodePageOfCharset(255), 850);
  EXPECT_EQ(CodePageOfCharset(136), 950);
}

TEST(CodePageRange, UnicodeBlocksGiveTheirCodePageBits) {
  // Each result is at most one bit of the font's first code-page field: U+3042 gives 0x20000,
  // which is 1 << 17, and U+0416 gives 1 << 2. U+2000 and U+9FA6 belong to no block with a bit and
  // give 0.
  const struct {
    uint32_t codePoint, bits;
  } cases[] = {
      {0x00E9, 1}, {0x4E2D, 0x40000}, {0x3042, 0x20000}, {0xAC00, 0x80000}, {0x0416, 4},
      {0xFFF5, 1}, {0x2000, 0},       {0x9FA6, 0},       {0xFF9F, 0x20000}, {0x10000, 1},
  };
  for (const auto& c : cases) {
    // Starts as 7 so that the check below proves the function writes the zero itself.
    uint32_t range2 = 7;
    EXPECT_EQ(CodePageRangeOfUnicode(c.codePoint, &range2), c.bits) << std::hex << c.codePoint;
    EXPECT_EQ(range2, 0u);
  }
}

// The text holds the raw bytes as they stand in the table, already in the encoding that platform
// and encoding name.
struct NameRecord {
  int platform, encoding, id;
  std::string text;
};

// A name table of the records, in order; the last record claims extra bytes past the table.
Bytes NameTable(const std::vector<NameRecord>& records, size_t extra = 0) {
  // The strings start after the 6-byte header and one 12-byte entry per record: 6 + 12 = 18 for a
  // single record.
  const size_t storage = 6 + 12 * records.size();
  // Header fields are big-endian 16-bit numbers. The record count is written into its low byte
  // only, so a table can have at most 255 records.
  Bytes table = {0,
                 0,
                 0,
                 static_cast<uint8_t>(records.size()),
                 static_cast<uint8_t>(storage >> 8),
                 static_cast<uint8_t>(storage)};
  std::string strings;
  for (size_t i = 0; i < records.size(); ++i) {
    const NameRecord& r = records[i];
    const size_t length = r.text.size() + (i + 1 == records.size() ? extra : 0);
    // Six fields per entry: platform, encoding, language (0 here), name id, length in bytes and
    // offset into the string storage. The offset is the size of the strings gathered so far, so
    // the text may be appended only after the entry is written.
    for (size_t value :
         {size_t(r.platform), size_t(r.encoding), size_t(0), size_t(r.id), length, strings.size()}) {
      table.push_back(static_cast<uint8_t>(value >> 8));
      table.push_back(static_cast<uint8_t>(value));
    }
    strings += r.text;
  }
  table.insert(table.end(), strings.begin(), strings.end());
  return table;
}

TEST(NameTableNames, OnlyFamilyAndPostScriptNamesAreCollected) {
  // The explicit length is needed: the bytes begin with a zero, at which a plain literal would
  // end.
  const std::string ab("\0A\0B", 4);
  // Names come back in table order. In the first case two records with different encodings both
  // decode to "AB", which is kept once. In the case with 100 extra bytes the second record claims
  // 102 and overruns the table, yet the name read before it stays.
  struct Case {
    const char* what;
    Bytes table;
    std::vector<std::string> names;
  } cases[] = {
      {"ids 1 and 6, the full name ignored, duplicates once",
       NameTable({{1, 0, 1, "AB"},
                  {3, 1, 4, std::string("\0F\0N", 4)},
                  {3, 1, 1, ab},
                  {3, 1, 6, std::string("\0P", 2)}}),
       {"AB", "P"}},
      {"Macintosh encoding 1 is Shift-JIS", NameTable({{1, 1, 1, "\x96\xBE\x92\xA9"}}), {"\u660e\u671d"}},
      {"Macintosh encoding 25 is GBK", NameTable({{1, 25, 1, "\xCB\xCE"}}), {"\u5b8b"}},
      {"a string past the table ends the reading",
       NameTable({{3, 1, 1, ab}, {3, 1, 6, std::string("\0C", 2)}}, 100),
       {"AB"}},
      {"no records", Bytes{0, 0, 0, 0, 0, 18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'x'}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CQV_WideStringList names;
    CollectNameTableNames(c.table.data(), static_cast<uint32_t>(c.table.size()), &names);
    std::vector<std::string> got;
    for (int32_t i = 0; i < names.GetSize(); ++i) got.push_back(Utf8(names.GetAt(i)));
    EXPECT_EQ(got, c.names);
  }
  // Shorter than 18 bytes, or string storage inside the header: nothing.
  Bytes table = NameTable({{3, 1, 1, ab}});
  // One list serves both calls, so the single check at the end shows that neither added a name.
  CQV_WideStringList names;
  CollectNameTableNames(table.data(), 17, &names);
  // Byte 5 is the low byte of the storage offset. 12 lies before 18, where the only record ends.
  table[5] = 12;
  CollectNameTableNames(table.data(), static_cast<uint32_t>(table.size()), &names);
  EXPECT_EQ(names.GetSize(), 0);
}

}  // namespace
