// The JBIG2 decoder and encoder against jbig2dec: our encoder's generic output decodes in
// jbig2dec to the input exactly, its symbol-mode output without warnings, and our decoder
// gives jbig2dec's page on those streams and on hand-built segments. Fixtures are made here by
// our encoder, by the fax encoder (MMR) or as arbitrary arithmetic-coded bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/codec/codec_module_set.h"
#include "core/codec/fax_codec.h"
#include "core/codec/jbig2/jbig2_bitmap.h"
#include "core/codec/jbig2/jbig2_codec_module.h"
#include "core/codec/jbig2/jbig2_encoder.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/memory_stream.h"
#include "tests/core/codec/jbig2/jbig2_test_support.h"

namespace {

struct Encoded {
  std::string data;
  std::string globals;
  bool ok = false;
};

Encoded EncodeImage(const TestImage& image, bool embedded, bool generic, int32_t pitch = 0) {
  if (pitch == 0) pitch = image.Pitch();
  std::vector<uint8_t> rows(size_t(pitch) * image.height, 0);
  for (int32_t y = 0; y < image.height; ++y)
    std::memcpy(rows.data() + size_t(y) * pitch, image.bits.data() + size_t(y) * image.Pitch(),
                size_t(image.Pitch()));
  ICodec_Jbig2Encoder* encoder = CreateJbig2Encoder(nullptr);
  uint8_t *data = nullptr, *globals = nullptr;
  uint32_t dataSize = 0, globalsSize = 0;
  Encoded result;
  result.ok = encoder->Encode(rows.data(), image.width, image.height, pitch, 300, 300, embedded, generic,
                              &data, &dataSize, &globals, &globalsSize) == 1;
  if (data) result.data.assign(reinterpret_cast<char*>(data), dataSize);
  if (globals) result.globals.assign(reinterpret_cast<char*>(globals), globalsSize);
  CoreMemFree(data);
  CoreMemFree(globals);
  delete encoder;
  return result;
}

TestImage DecodeOurFile(const std::string& file) {
  CCodec_Jbig2Module module;
  CQV_MemoryStream* stream = CQV_MemoryStream::Create(
      reinterpret_cast<uint8_t*>(const_cast<char*>(file.data())), file.size(), false, nullptr);
  int32_t width = 0, height = 0, pitch = 0;
  uint8_t* buffer = nullptr;
  const int32_t ok = module.DecodeFile(stream, &width, &height, &pitch, &buffer);
  stream->Release();
  if (!ok) return TestImage();
  TestImage image = FromRows(buffer, width, height, pitch, false);
  CoreMemFree(buffer);
  return image;
}

class Jbig2Codec : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_TEST_TOOL("jbig2dec", "jbig2dec"); }
  TestTempFolder m_Folder;
};

TEST_F(Jbig2Codec, GenericModeIsLosslessInJbig2decAndInOurDecoder) {
  const TestImage page = TextPage(613, 397, 14);
  for (bool embedded : {false, true}) {
    const Encoded out = EncodeImage(page, embedded, true);
    ASSERT_TRUE(out.ok);
    EXPECT_TRUE(out.globals.empty());
    std::string messages;
    EXPECT_EQ(FirstDifference(Jbig2decDecode(m_Folder, out.data, "", embedded, &messages), page), "")
        << messages;
    EXPECT_EQ(messages.find("warning"), std::string::npos) << messages;
    const TestImage ours =
        embedded ? DecodeOurs(out.data, "", page.width, page.height) : DecodeOurFile(out.data);
    EXPECT_EQ(FirstDifference(ours, page), "") << (embedded ? "embedded" : "file");
  }
}

TEST_F(Jbig2Codec, SymbolModeDecodesInJbig2decWithoutWarningsAndLikeOurs) {
  const TestImage page = TextPage(800, 300, 16);
  for (bool embedded : {true, false}) {
    const Encoded out = EncodeImage(page, embedded, false);
    ASSERT_TRUE(out.ok);
    std::string messages;
    // A complete file is the dictionary's output followed by the page's.
    const TestImage theirs = Jbig2decDecode(m_Folder, embedded ? out.data : out.globals + out.data,
                                            out.globals, embedded, &messages);
    ASSERT_EQ(theirs.width, page.width) << messages;
    EXPECT_EQ(messages.find("warning"), std::string::npos) << messages;
    EXPECT_EQ(messages.find("error"), std::string::npos) << messages;
    // Identical glyphs fall into one class each, so the lossy mode gives the page back here.
    EXPECT_EQ(FirstDifference(theirs, page), "");
    const TestImage ours = embedded ? DecodeOurs(out.data, out.globals, page.width, page.height)
                                    : DecodeOurFile(out.globals + out.data);
    EXPECT_EQ(FirstDifference(ours, theirs), "");
  }
}

// Symbol mode may merge look-alike shapes, but a shape is drawn where it was: pages of distinct
// shapes, each its own class, come back exactly, also a pixel or a glyph at the page's edges.
TEST_F(Jbig2Codec, SymbolModeKeepsEverySymbolWhereItWas) {
  struct Shape {
    int32_t x, y;
    const char* rows;  // '#' black, one row each, '/' between rows
  };
  struct Case {
    const char* name;
    int32_t width, height;
    std::vector<Shape> shapes;
  };
  const char* kGlyph = "###/#../##./#../###";  // an E
  const char* kRing = ".##./#..#/#..#/.##.";
  const std::vector<Case> cases = {
      {"pixel at (2,2)", 9, 9, {{2, 2, "#"}}},
      {"pixel at the origin", 9, 9, {{0, 0, "#"}}},
      {"pixel at the far corner", 9, 9, {{8, 8, "#"}}},
      {"pixel in the middle", 40, 30, {{17, 13, "#"}}},
      {"pixels on every edge", 20, 16, {{0, 7, "#"}, {19, 9, "#"}, {10, 0, "#"}, {12, 15, "#"}}},
      {"repeated pixels", 33, 12, {{1, 1, "#"}, {7, 3, "#"}, {31, 10, "#"}, {20, 6, "#"}}},
      {"glyphs at the edges", 30, 20, {{0, 0, kGlyph}, {27, 15, kGlyph}, {0, 15, kRing}, {26, 0, kRing}}},
      {"glyphs and a pixel", 50, 25, {{10, 10, kGlyph}, {30, 11, kGlyph}, {20, 3, kRing}, {44, 20, "#"}}},
      {"a rule and a dot",
       64,
       8,
       {{0, 3, "################################################################"}, {5, 6, "#"}}},
  };
  for (const Case& c : cases) {
    TestImage page = BlankImage(c.width, c.height);
    for (const Shape& shape : c.shapes)
      for (int32_t x = 0, y = 0, i = 0; shape.rows[i]; ++i) {
        if (shape.rows[i] == '/') {
          ++y;
          x = 0;
          continue;
        }
        if (shape.rows[i] == '#') page.Set(shape.x + x, shape.y + y);
        ++x;
      }
    for (bool embedded : {true, false}) {
      const Encoded out = EncodeImage(page, embedded, false);
      ASSERT_TRUE(out.ok) << c.name;
      std::string messages;
      const TestImage theirs = Jbig2decDecode(m_Folder, embedded ? out.data : out.globals + out.data,
                                              out.globals, embedded, &messages);
      EXPECT_EQ(FirstDifference(theirs, page), "") << c.name << " in jbig2dec: " << messages;
      const TestImage ours = embedded ? DecodeOurs(out.data, out.globals, page.width, page.height)
                                      : DecodeOurFile(out.globals + out.data);
      EXPECT_EQ(FirstDifference(ours, page), "") << c.name << " in ours";
    }
  }
}

TEST_F(Jbig2Codec, EncoderNeverChangesTheCallersRows) {
  const TestImage page = TextPage(40, 30, 8);
  for (int32_t pitch : {5, 8}) {  // re-laid rows and rows usable as they are
    for (bool generic : {true, false}) {
      std::vector<uint8_t> rows(size_t(pitch) * page.height, 0xA5);
      for (int32_t y = 0; y < page.height; ++y)
        std::memcpy(&rows[size_t(y) * pitch], &page.bits[size_t(y) * 5], 5);
      const std::vector<uint8_t> before = rows;
      ICodec_Jbig2Encoder* encoder = CreateJbig2Encoder(nullptr);
      uint8_t *data = nullptr, *globals = nullptr;
      uint32_t dataSize = 0, globalsSize = 0;
      EXPECT_EQ(encoder->Encode(rows.data(), 40, page.height, pitch, 72, 72, 1, generic, &data, &dataSize,
                                &globals, &globalsSize),
                1);
      EXPECT_EQ(rows, before) << "pitch " << pitch << (generic ? " generic" : " symbol");
      CoreMemFree(data);
      CoreMemFree(globals);
      delete encoder;
    }
  }
}

TEST_F(Jbig2Codec, PausingWhereverOfferedGivesTheSameBitmap) {
  const TestImage page = TextPage(300, 200, 12);
  for (bool generic : {true, false}) {
    const Encoded out = EncodeImage(page, true, generic);
    int32_t pauses = 0;
    const TestImage paused = DecodeOurs(out.data, out.globals, page.width, page.height, true, &pauses);
    EXPECT_GT(pauses, 0);
    EXPECT_EQ(FirstDifference(paused, DecodeOurs(out.data, out.globals, page.width, page.height)), "");
    EXPECT_EQ(FirstDifference(paused, page), "");
  }
}

// Hand-built embedded streams: every one decodes in ours exactly as in jbig2dec.
struct HandBuilt {
  const char* name;
  std::string (*build)();
};

std::string GenericRegion(uint32_t number, uint8_t type, uint32_t w, uint32_t h, uint32_t x, uint32_t y,
                          uint8_t flags, const std::vector<int8_t>& at, const std::string& coded,
                          uint8_t op = 0) {
  SegmentBytes d;
  d.Raw(RegionInfo(w, h, x, y, op)).U8(flags);
  for (int8_t v : at) d.U8(uint8_t(v));
  return Segment(number, type, {}, 1, d.bytes + coded);
}

std::string MmrRegion() {
  const TestImage source = TextPage(120, 90, 10);
  std::vector<uint8_t> white(source.bits);
  for (uint8_t& b : white) b = uint8_t(~b);  // the fax coder takes 1 as white
  uint8_t* coded = nullptr;
  uint32_t size = 0;
  FaxG4Encode(white.data(), source.width, source.height, source.Pitch(), &coded, &size);
  const std::string mmr(reinterpret_cast<char*>(coded), size);
  CoreMemFree(coded);
  return PageInfo(0, 130, 100) + GenericRegion(1, 38, 120, 90, 5, 7, 0x01, {}, mmr) +
         GenericRegion(2, 38, 40, 30, 70, 50, 0x01, {}, mmr.substr(0, mmr.size() / 3), 2);
}

std::string ArithTemplates() {
  std::string s = PageInfo(0, 160, 120, 0x04);                                       // default pixel 1
  s += GenericRegion(1, 38, 70, 50, 0, 0, 0x02 | 0x08, {3, -1}, NoiseData(1, 900));  // template 1, TPGDON
  s += GenericRegion(2, 38, 70, 50, 80, 0, 0x04, {2, -1}, NoiseData(2, 900), 1);     // template 2, AND
  s += GenericRegion(3, 38, 70, 50, 0, 60, 0x06 | 0x08, {-3, -1}, NoiseData(3, 900), 2);  // template 3, XOR
  s += GenericRegion(4, 38, 70, 50, 80, 60, 0x00, {4, -1, -3, -1, 2, -2, -5, -2}, NoiseData(4, 900),
                     3);  // moved AT
  return s;
}

// jbig2dec does not decode intermediate generic regions, so the refinements here refine the page.
std::string Refinements() {
  std::string s = PageInfo(0, 100, 80);
  s += GenericRegion(1, 38, 60, 40, 0, 0, 0x00, {3, -1, -3, -1, 2, -2, -2, -2}, NoiseData(5, 700));
  SegmentBytes r;
  r.Raw(RegionInfo(100, 80, 0, 0)).U8(0x02).U8(uint8_t(-1)).U8(uint8_t(-1)).U8(uint8_t(-1)).U8(uint8_t(-1));
  s += Segment(2, 42, {}, 1, r.bytes + NoiseData(6, 1400));  // template 0 with TPGRON
  SegmentBytes page;
  page.Raw(RegionInfo(100, 80, 0, 0, 2)).U8(0x01);
  s += Segment(3, 42, {}, 1, page.bytes + NoiseData(7, 1400));  // template 1, XOR
  SegmentBytes moved;
  moved.Raw(RegionInfo(100, 80, 0, 0)).U8(0x00).U8(uint8_t(-2)).U8(uint8_t(-1)).U8(1).U8(1);
  s += Segment(4, 42, {}, 1, moved.bytes + NoiseData(11, 1400));  // template 0, moved adaptive pixels
  return s;
}

std::string Halftone() {
  std::string s = PageInfo(0, 96, 80);
  SegmentBytes dict;
  dict.U8(0x00).U8(4).U8(4).U32(7);  // arithmetic, template 0, 4x4 patterns, GRAYMAX 7
  s += Segment(1, 16, {}, 1, dict.bytes + NoiseData(8, 300));
  SegmentBytes region;
  region.Raw(RegionInfo(96, 80, 0, 0)).U8(0x08).U32(26).U32(22).U32(uint32_t(-512)).U32(256).U16(1024).U16(0);
  s += Segment(2, 22, {1}, 1, region.bytes + NoiseData(9, 900));  // skip enabled, grid of 4-pixel steps
  SegmentBytes second;
  second.Raw(RegionInfo(40, 40, 50, 30, 0)).U8(0x02 | 0x20).U32(8).U32(8).U32(0).U32(0).U16(1280).U16(256);
  s += Segment(3, 22, {1}, 1, second.bytes + NoiseData(10, 600));  // template 1, AND, a slanted grid
  return s;
}

// Huffman coding for hand-built segments: bits most significant first, tables as T.88 lists
// their lines (ordinary lines, lower-range line, upper-range line, then out-of-band when there is
// one) with prefix codes assigned as T.88 B.3 does.
struct BitWriter {
  std::string bytes;
  uint32_t pending = 0;
  int32_t count = 0;
  void Put(uint32_t value, int32_t bits) {
    for (int32_t i = bits - 1; i >= 0; --i) {
      pending = (pending << 1) | ((value >> i) & 1);
      if (++count == 8) {
        bytes += char(pending);
        pending = 0;
        count = 0;
      }
    }
  }
  void Align() {
    if (count) Put(0, 8 - count);
  }
};

struct HuffLine {
  int32_t prefixLength, rangeLength, rangeLow;
};

struct HuffTable {
  std::vector<HuffLine> lines;
  bool oob;
  std::vector<uint32_t> codes;
  HuffTable(std::vector<HuffLine> l, bool hasOob) : lines(std::move(l)), oob(hasOob), codes(lines.size()) {
    int32_t longest = 0;
    for (const HuffLine& line : lines) longest = std::max(longest, line.prefixLength);
    uint32_t first = 0, previousCount = 0;
    for (int32_t length = 1; length <= longest; ++length) {
      first = (first + previousCount) << 1;
      uint32_t code = first;
      previousCount = 0;
      for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].prefixLength == length) {
          codes[i] = code++;
          ++previousCount;
        }
    }
  }
  void Put(BitWriter* w, int32_t value) const {
    const size_t lower = lines.size() - (oob ? 3 : 2);
    for (size_t i = 0; i < lower; ++i)
      if (value >= lines[i].rangeLow &&
          int64_t(value) < int64_t(lines[i].rangeLow) + (int64_t(1) << lines[i].rangeLength)) {
        w->Put(codes[i], lines[i].prefixLength);
        w->Put(uint32_t(value - lines[i].rangeLow), lines[i].rangeLength);
        return;
      }
    const size_t line = value < lines[0].rangeLow ? lower : lower + 1;
    ASSERT_GT(lines[line].prefixLength, 0) << value << " has no code";
    w->Put(codes[line], lines[line].prefixLength);
    w->Put(uint32_t(line == lower ? lines[line].rangeLow - value : value - lines[line].rangeLow), 32);
  }
  void PutOob(BitWriter* w) const { w->Put(codes.back(), lines.back().prefixLength); }
};

const HuffTable kTableB1({{1, 4, 0}, {2, 8, 16}, {3, 16, 272}, {0, 32, -1}, {3, 32, 65808}}, false);
const HuffTable kTableB4({{1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 3, 4}, {5, 6, 12}, {0, 32, 0}, {5, 32, 76}},
                         false);
const HuffTable kTableB6({{5, 10, -2048},
                          {4, 9, -1024},
                          {4, 8, -512},
                          {4, 7, -256},
                          {5, 6, -128},
                          {5, 5, -64},
                          {4, 5, -32},
                          {2, 7, 0},
                          {3, 7, 128},
                          {3, 8, 256},
                          {4, 9, 512},
                          {4, 10, 1024},
                          {6, 32, -2049},
                          {6, 32, 2048}},
                         false);
const HuffTable kTableB11({{1, 0, 1},
                           {2, 1, 2},
                           {4, 0, 4},
                           {4, 1, 5},
                           {5, 1, 7},
                           {5, 2, 9},
                           {6, 2, 13},
                           {7, 2, 17},
                           {7, 3, 21},
                           {7, 4, 29},
                           {7, 5, 45},
                           {7, 6, 77},
                           {0, 32, 0},
                           {7, 32, 141}},
                          false);
// The table of the table segment below: -2 to 13 in three lines, range lines and out-of-band.
const HuffTable kUserTable({{2, 2, -2}, {2, 3, 2}, {3, 2, 10}, {4, 32, -3}, {4, 32, 14}, {3, 0, 0}}, true);

std::string UserTableSegment(uint32_t number) {
  SegmentBytes d;
  d.U8(0x01 | (2 << 1) | (2 << 4)).U32(uint32_t(-2)).U32(14);  // out-of-band, 3-bit prefix and range sizes
  BitWriter w;
  for (const HuffLine& line : {kUserTable.lines[0], kUserTable.lines[1], kUserTable.lines[2]}) {
    w.Put(uint32_t(line.prefixLength), 3);
    w.Put(uint32_t(line.rangeLength), 3);
  }
  for (size_t i = 3; i < 6; ++i) w.Put(uint32_t(kUserTable.lines[i].prefixLength), 3);
  w.Align();
  return Segment(number, 53, {}, 1, d.bytes + w.bytes);
}

// Four symbols in two height classes, the first stored uncompressed, the second MMR-coded.
struct HandSymbol {
  int32_t width, height;
  TestImage image;
};

std::vector<HandSymbol> HandSymbols() {
  std::vector<HandSymbol> symbols;
  for (auto [w, h] : {std::pair{3, 5}, {6, 5}, {4, 8}, {7, 8}}) {
    TestImage image = BlankImage(w, h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if ((x * 3 + y * 5 + w) % 4 != 1 || x == 0) image.Set(x, y);
    symbols.push_back({w, h, image});
  }
  return symbols;
}

std::string CollectiveRows(const std::vector<HandSymbol>& symbols, size_t first, size_t end, int32_t* width) {
  *width = 0;
  for (size_t i = first; i < end; ++i) *width += symbols[i].width;
  TestImage all = BlankImage(*width, symbols[first].height);
  int32_t left = 0;
  for (size_t i = first; i < end; ++i) {
    for (int32_t y = 0; y < symbols[i].height; ++y)
      for (int32_t x = 0; x < symbols[i].width; ++x)
        if (symbols[i].image.Get(x, y)) all.Set(left + x, y);
    left += symbols[i].width;
  }
  return std::string(all.bits.begin(), all.bits.end());
}

// Huffman symbol dictionary (standard height and size tables, the user table for widths) and a
// Huffman text region (standard tables for first S and strip T, the user table for S steps),
// with the page the two should draw.
struct HuffmanPage {
  std::string data;
  TestImage page;
};

HuffmanPage HuffmanTextPage() {
  const std::vector<HandSymbol> symbols = HandSymbols();
  HuffmanPage out;
  out.page = BlankImage(64, 40);
  out.data = PageInfo(0, 64, 40) + UserTableSegment(1);
  SegmentBytes dict;
  dict.U16(0x0001 | (3 << 4)).U32(4).U32(4);  // Huffman, B.4 heights, user widths, B.1 sizes
  BitWriter w;
  kTableB4.Put(&w, 5);  // first class: height 5
  kUserTable.Put(&w, 3);
  kUserTable.Put(&w, 3);
  kUserTable.PutOob(&w);
  kTableB1.Put(&w, 0);  // stored rows
  w.Align();
  int32_t width = 0;
  std::string rows = CollectiveRows(symbols, 0, 2, &width);
  w.bytes += rows;
  kTableB4.Put(&w, 3);  // second class: height 8
  kUserTable.Put(&w, 4);
  kUserTable.Put(&w, 3);
  kUserTable.PutOob(&w);
  rows = CollectiveRows(symbols, 2, 4, &width);
  std::string white(rows);
  for (char& c : white) c = char(~c);
  uint8_t* coded = nullptr;
  uint32_t size = 0;
  FaxG4Encode(reinterpret_cast<const uint8_t*>(white.data()), width, 8, (width + 7) / 8, &coded, &size);
  kTableB1.Put(&w, int32_t(size));
  w.Align();
  w.bytes.append(reinterpret_cast<char*>(coded), size);
  CoreMemFree(coded);
  kTableB1.Put(&w, 0);  // exports: none skipped, all four exported
  kTableB1.Put(&w, 4);
  w.Align();
  out.data += Segment(2, 0, {1}, 1, dict.bytes + w.bytes);

  // Strips at rows 2 and 14; (symbol, gap before it) per instance.
  const std::vector<std::vector<std::pair<int32_t, int32_t>>> strips = {{{0, 0}, {1, 2}, {3, 1}},
                                                                        {{2, 0}, {0, 4}, {1, 1}}};
  const int32_t stripTop[2] = {2, 14}, firstS[2] = {5, 1};
  SegmentBytes text;
  text.Raw(RegionInfo(64, 40, 0, 0))
      .U16(0x0001 | (1 << 4))
      .U16(3 << 2)
      .U32(6);  // top-left corner; user S steps
  BitWriter t;
  for (int32_t i = 0; i < 35; ++i) t.Put(i == 2 ? 1 : 0, 4);  // one run code: length 2
  for (int32_t i = 0; i < 4; ++i) t.Put(0, 1);                // every symbol ID 2 bits long
  t.Align();
  kTableB11.Put(&t, 1);  // initial strip T of -1
  int32_t stripT = -1, previousFirst = 0;
  for (size_t k = 0; k < strips.size(); ++k) {
    kTableB11.Put(&t, stripTop[k] - stripT);
    stripT = stripTop[k];
    kTableB6.Put(&t, firstS[k] - previousFirst);
    previousFirst = firstS[k];
    int32_t s = firstS[k];
    for (size_t n = 0; n < strips[k].size(); ++n) {
      const auto [id, gap] = strips[k][n];
      if (n > 0) {
        kUserTable.Put(&t, gap);
        s += gap;
      }
      t.Put(uint32_t(id), 2);
      const HandSymbol& symbol = symbols[size_t(id)];
      for (int32_t y = 0; y < symbol.height; ++y)
        for (int32_t x = 0; x < symbol.width; ++x)
          if (symbol.image.Get(x, y)) out.page.Set(s + x, stripT + y);
      s += symbol.width - 1;
    }
    kUserTable.PutOob(&t);
  }
  t.Align();
  out.data += Segment(3, 6, {1, 2}, 1, text.bytes + t.bytes);
  return out;
}

std::string HuffmanText() {
  return HuffmanTextPage().data;
}

const HandBuilt kHandBuilt[] = {
    {"MMR generic regions", MmrRegion},
    {"arithmetic templates 1 to 3 and moved adaptive pixels", ArithTemplates},
    {"refinements of the page", Refinements},
    {"pattern dictionary and halftone regions", Halftone},
    {"Huffman symbol dictionary and text region with a user table", HuffmanText},
};

TEST_F(Jbig2Codec, HandBuiltSegmentsDecodeLikeJbig2dec) {
  for (const HandBuilt& item : kHandBuilt) {
    const std::string data = item.build();
    std::string messages;
    const TestImage theirs = Jbig2decDecode(m_Folder, data, "", true, &messages);
    ASSERT_GT(theirs.width, 0) << item.name << ": " << messages;
    EXPECT_EQ(messages.find("warning"), std::string::npos) << item.name << ": " << messages;
    EXPECT_EQ(messages.find("error"), std::string::npos) << item.name << ": " << messages;
    EXPECT_EQ(FirstDifference(DecodeOurs(data, "", theirs.width, theirs.height), theirs), "") << item.name;
  }
}

// The Huffman streams are built from a page, so both decoders must give that page back.
TEST_F(Jbig2Codec, HuffmanCodedSymbolsDrawTheIntendedPage) {
  const HuffmanPage built = HuffmanTextPage();
  std::string messages;
  EXPECT_EQ(FirstDifference(Jbig2decDecode(m_Folder, built.data, "", true, &messages), built.page), "")
      << messages;
  EXPECT_EQ(FirstDifference(DecodeOurs(built.data, "", built.page.width, built.page.height), built.page), "");
}

// Bitmaps of one geometry laid over each other combine as whole buffers; every operator gives
// what it gives pixel by pixel, and what the row path gives on a caller's rows of that geometry.
TEST(Jbig2Bitmap, EqualGeometryCombinesLikeEveryPixel) {
  DUDO_Voro2Rodaduzav module;
  // 45 columns make whole 8-byte words of the buffer; 20 columns (28 bytes) leave a 4-byte tail.
  for (const int32_t width : {45, 20}) {
    const int32_t height = 7;
    auto noise = [&](CJBig2_Bitmap* bitmap, uint32_t seed) {
      for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
          seed = seed * 1103515245u + 12345u;
          bitmap->SetPixel(x, y, int32_t((seed >> 16) & 1));
        }
    };
    for (int32_t op = kJBig2ComposeOr; op <= kJBig2ComposeReplace; ++op) {
      SCOPED_TRACE(std::to_string(width) + " columns, operator " + std::to_string(op));
      CJBig2_Bitmap source(&module, width, height), owned(&module, width, height);
      ASSERT_TRUE(source.m_pData && owned.m_pData);
      noise(&source, 7);
      noise(&owned, 99);
      std::vector<uint8_t> callerRows(owned.m_pData, owned.m_pData + size_t(owned.m_Stride) * height);
      CJBig2_Bitmap caller(&module, width, height, owned.m_Stride, callerRows.data());
      CJBig2_Bitmap before(&module, owned);
      ASSERT_EQ(source.ComposeOnto(&owned, 0, 0, op), 1);
      ASSERT_EQ(source.ComposeOnto(&caller, 0, 0, op), 1);
      for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
          const int32_t s = source.GetPixel(x, y), d = before.GetPixel(x, y);
          const int32_t want = op == kJBig2ComposeOr     ? (d | s)
                               : op == kJBig2ComposeAnd  ? (d & s)
                               : op == kJBig2ComposeXor  ? (d ^ s)
                               : op == kJBig2ComposeXnor ? 1 - (d ^ s)
                                                         : s;
          ASSERT_EQ(owned.GetPixel(x, y), want) << x << "," << y;
          ASSERT_EQ(caller.GetPixel(x, y), want) << x << "," << y;
        }
    }
  }
}

TEST(Jbig2Decoder, DamagedStreamsFailOrFinishWithoutCrashing) {
  CCodec_Jbig2Module module;
  std::vector<uint8_t> rows(8 * 16);
  const std::string valid =
      PageInfo(0, 64, 16) +
      GenericRegion(1, 38, 64, 16, 0, 0, 0, {3, -1, -3, -1, 2, -2, -2, -2}, NoiseData(3, 40));
  // Every truncation of a valid stream returns, and a stream of only dictionaries leaves the
  // destination white (all ones).
  for (size_t cut = 0; cut <= valid.size(); ++cut)
    module.DecodeEmbedded(64, 16, reinterpret_cast<const uint8_t*>(valid.data()), uint32_t(cut), nullptr, 0,
                          rows.data(), 8);
  const std::string onlyTable =
      Segment(0, 53, {}, 1, SegmentBytes().U8(0x00).U32(0).U32(4).U8(0x55).U8(0x55).bytes);
  ASSERT_EQ(module.DecodeEmbedded(64, 16, reinterpret_cast<const uint8_t*>(onlyTable.data()),
                                  uint32_t(onlyTable.size()), nullptr, 0, rows.data(), 8),
            1);
  EXPECT_EQ(std::vector<uint8_t>(rows.size(), 0xFF), rows);
  // A region before any page information is refused.
  const std::string early =
      GenericRegion(0, 38, 8, 8, 0, 0, 0, {3, -1, -3, -1, 2, -2, -2, -2}, NoiseData(1, 20));
  EXPECT_EQ(module.DecodeEmbedded(64, 16, reinterpret_cast<const uint8_t*>(early.data()),
                                  uint32_t(early.size()), nullptr, 0, rows.data(), 8),
            0);
}

}  // namespace
