// Streams coded here from a page drawn here: refinement inside text regions and symbol
// dictionaries (single refinements and aggregates), refinement regions with typical prediction,
// and halftones (MMR, and arithmetic with a skip bitmap). jbig2dec and our decoder must both give
// the drawn page. The coding side is written in the test from the T.88 context templates; only
// the MQ coder itself (CJbig2_ArithEncoder) and the Group 4 row coder come from the library.
#include <gtest/gtest.h>

#include <memory>
#include <tuple>

#include "core/codec/fax_codec.h"
#include "core/codec/jbig2/jbig2_arith_encoder.h"
#include "core/runtime/memory_manager.h"
#include "tests/core/codec/jbig2/jbig2_test_support.h"

namespace {

int32_t Px(const TestImage& image, int32_t x, int32_t y) {
  return x >= 0 && y >= 0 && x < image.width && y < image.height && image.Get(x, y) ? 1 : 0;
}

void Put(TestImage* image, int32_t x, int32_t y, int32_t bit) {
  const uint8_t mask = uint8_t(0x80 >> (x % 8));
  uint8_t& byte = image->bits[size_t(y) * image->Pitch() + x / 8];
  byte = bit ? uint8_t(byte | mask) : uint8_t(byte & ~mask);
}

enum { kOr = 0, kAnd = 1, kXor = 2, kXnor = 3, kReplace = 4 };

void Compose(TestImage* onto, const TestImage& image, int32_t left, int32_t top, int32_t op) {
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x) {
      const int32_t dx = left + x, dy = top + y;
      if (dx < 0 || dy < 0 || dx >= onto->width || dy >= onto->height) continue;
      const int32_t a = Px(*onto, dx, dy), b = image.Get(x, y);
      const int32_t value = op == kOr     ? (a | b)
                            : op == kAnd  ? (a & b)
                            : op == kXor  ? (a ^ b)
                            : op == kXnor ? 1 - (a ^ b)
                                          : b;
      Put(onto, dx, dy, value);
    }
}

// A glyph-like shape: a frame on some sides and a diagonal, different for every seed.
TestImage Glyph(int32_t width, int32_t height, int32_t seed) {
  TestImage image = BlankImage(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const bool on = (seed & 1 && x == 0) || (seed & 2 && y == height - 1) || (seed & 4 && y == 0) ||
                      (x * height == (y + seed % 3) * width) || ((x + y + seed) % 7 == 0 && x > 1);
      if (on) image.Set(x, y);
    }
  return image;
}

// The image moved by (dx, dy) onto a width x height canvas, with every pixel where mark(x, y)
// holds flipped: a refinement target that resembles its reference.
template <typename Mark>
TestImage Variant(const TestImage& from, int32_t width, int32_t height, int32_t dx, int32_t dy, Mark mark) {
  TestImage image = BlankImage(width, height);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) Put(&image, x, y, Px(from, x - dx, y - dy) ^ (mark(x, y) ? 1 : 0));
  return image;
}

// One arithmetic-coded data part: the library's MQ coder (with its integer and symbol ID
// procedures) and the generic and refinement contexts of the segment.
struct Coder {
  std::unique_ptr<CJbig2_ArithEncoder> mq{new CJbig2_ArithEncoder};
  std::vector<uint8_t> generic = std::vector<uint8_t>(65536, 0);
  std::vector<uint8_t> refinement = std::vector<uint8_t>(8192, 0);
  Coder() { EXPECT_TRUE(mq->InitEncoder()); }
  void Bit(std::vector<uint8_t>* contexts, uint32_t context, int32_t bit) {
    mq->EncodeBit(contexts->data(), context, bit);
  }
  std::string Finish() {
    mq->FlushEncoder();
    std::string out(mq->EncodedSize(), '\0');
    mq->CopyEncoded(reinterpret_cast<uint8_t*>(out.data()));
    return out;
  }
};

// Pixels of one row, leftmost in the highest bit.
uint32_t RowBits(const TestImage& image, int32_t x, int32_t y, int32_t from, int32_t to) {
  uint32_t bits = 0;
  for (int32_t i = from; i <= to; ++i) bits = (bits << 1) | uint32_t(Px(image, x + i, y));
  return bits;
}

uint32_t GenericContext(const TestImage& im, int32_t x, int32_t y, int32_t templ, const int8_t* at) {
  auto a = [&](int32_t i) { return uint32_t(Px(im, x + at[2 * i], y + at[2 * i + 1])); };
  switch (templ) {
    case 0:
      return RowBits(im, x, y, -4, -1) | a(0) << 4 | RowBits(im, x, y - 1, -2, 2) << 5 | a(1) << 10 |
             a(2) << 11 | RowBits(im, x, y - 2, -1, 1) << 12 | a(3) << 15;
    case 1:
      return RowBits(im, x, y, -3, -1) | a(0) << 3 | RowBits(im, x, y - 1, -2, 2) << 4 |
             RowBits(im, x, y - 2, -1, 2) << 9;
    case 2:
      return RowBits(im, x, y, -2, -1) | a(0) << 2 | RowBits(im, x, y - 1, -2, 1) << 3 |
             RowBits(im, x, y - 2, -1, 1) << 7;
    default:
      return RowBits(im, x, y, -4, -1) | a(0) << 4 | RowBits(im, x, y - 1, -3, 1) << 5;
  }
}

// Generic region coding without typical prediction; pixels set in skip are not coded (they
// must be 0 in the image).
void EncodeGeneric(Coder* coder, const TestImage& image, int32_t templ, const int8_t* at,
                   const TestImage* skip = nullptr) {
  for (int32_t y = 0; y < image.height; ++y)
    for (int32_t x = 0; x < image.width; ++x) {
      if (skip && skip->Get(x, y)) continue;
      coder->Bit(&coder->generic, GenericContext(image, x, y, templ, at), image.Get(x, y));
    }
}

const int8_t kNominalGeneric[8] = {3, -1, -3, -1, 2, -2, -2, -2};

struct Refinement {
  int32_t templ = 0;
  int8_t at[4] = {-1, -1, -1, -1};
};

// Generic refinement coding of target against reference, read at (x - dx, y - dy).
void EncodeRefinement(Coder* coder, const TestImage& target, const TestImage& reference, int32_t dx,
                      int32_t dy, const Refinement& r, bool typicalPrediction) {
  auto ref = [&](int32_t x, int32_t y) { return uint32_t(Px(reference, x - dx, y - dy)); };
  auto cur = [&](int32_t x, int32_t y) { return uint32_t(Px(target, x, y)); };
  auto context = [&](int32_t x, int32_t y) -> uint32_t {
    if (r.templ == 0)
      return ref(x + 1, y + 1) | ref(x, y + 1) << 1 | ref(x - 1, y + 1) << 2 | ref(x + 1, y) << 3 |
             ref(x, y) << 4 | ref(x - 1, y) << 5 | ref(x + 1, y - 1) << 6 | ref(x, y - 1) << 7 |
             ref(x + r.at[2], y + r.at[3]) << 8 | cur(x - 1, y) << 9 | cur(x + 1, y - 1) << 10 |
             cur(x, y - 1) << 11 | cur(x + r.at[0], y + r.at[1]) << 12;
    return ref(x + 1, y + 1) | ref(x, y + 1) << 1 | ref(x + 1, y) << 2 | ref(x, y) << 3 | ref(x - 1, y) << 4 |
           ref(x, y - 1) << 5 | cur(x - 1, y) << 6 | cur(x + 1, y - 1) << 7 | cur(x, y - 1) << 8 |
           cur(x - 1, y - 1) << 9;
  };
  // The value of a uniform 3 x 3 reference neighbourhood, or -1.
  auto uniform = [&](int32_t x, int32_t y) -> int32_t {
    const uint32_t v = ref(x, y);
    for (int32_t j = -1; j <= 1; ++j)
      for (int32_t i = -1; i <= 1; ++i)
        if (ref(x + i, y + j) != v) return -1;
    return int32_t(v);
  };
  int32_t ltp = 0;
  for (int32_t y = 0; y < target.height; ++y) {
    if (typicalPrediction) {
      int32_t typical = 1;
      for (int32_t x = 0; x < target.width && typical; ++x) {
        const int32_t u = uniform(x, y);
        if (u >= 0 && u != target.Get(x, y)) typical = 0;
      }
      coder->Bit(&coder->refinement, r.templ == 0 ? 0x0010 : 0x0008, typical ^ ltp);
      ltp = typical;
    }
    for (int32_t x = 0; x < target.width; ++x) {
      if (ltp && uniform(x, y) >= 0) continue;
      coder->Bit(&coder->refinement, context(x, y), target.Get(x, y));
    }
  }
}

// Text region coding (one strip per T, not transposed) with the placement drawn onto region.
struct Instance {
  int32_t id;
  int32_t gap;  // IDS before every instance but a strip's first
  bool refine = false;
  int32_t rdw = 0, rdh = 0, rdx = 0, rdy = 0;
  TestImage target;  // the refined bitmap, (symbol width + rdw) x (symbol height + rdh)
  Instance(int32_t symbol, int32_t step) : id(symbol), gap(step) {}
};

Instance RefinedInstance(int32_t id, int32_t gap, int32_t rdw, int32_t rdh, int32_t rdx, int32_t rdy,
                         const TestImage& target) {
  Instance in(id, gap);
  in.refine = true;
  in.rdw = rdw;
  in.rdh = rdh;
  in.rdx = rdx;
  in.rdy = rdy;
  in.target = target;
  return in;
}

struct Strip {
  int32_t t;
  int32_t firstS;
  std::vector<Instance> instances;
};

struct TextCoding {
  int32_t refCorner = 1;  // 0 bottom-left, 1 top-left, 2 bottom-right, 3 top-right
  bool refine = false;
  Refinement refinement;
  int32_t dsOffset = 0;
  int32_t combOp = kOr;
  uint32_t codeLength = 0;
};

uint32_t CountInstances(const std::vector<Strip>& strips) {
  uint32_t count = 0;
  for (const Strip& strip : strips) count += uint32_t(strip.instances.size());
  return count;
}

void EncodeText(Coder* coder, const TextCoding& p, const std::vector<TestImage>& symbols,
                const std::vector<Strip>& strips, TestImage* region) {
  CJbig2_ArithEncoder* mq = coder->mq.get();
  mq->EncodeInteger(kJbig2IADT, 0);
  int32_t stripT = 0, firstS = 0;
  for (const Strip& strip : strips) {
    mq->EncodeInteger(kJbig2IADT, strip.t - stripT);
    stripT = strip.t;
    int32_t curS = 0;
    for (size_t n = 0; n < strip.instances.size(); ++n) {
      const Instance& in = strip.instances[n];
      if (n == 0) {
        mq->EncodeInteger(kJbig2IAFS, strip.firstS - firstS);
        firstS = curS = strip.firstS;
      } else {
        mq->EncodeInteger(kJbig2IADS, in.gap);
        curS += in.gap + p.dsOffset;
      }
      mq->EncodeSymbolId(p.codeLength, uint32_t(in.id));
      if (p.refine) mq->EncodeInteger(kJbig2IARI, in.refine ? 1 : 0);
      const TestImage* drawn = &symbols[size_t(in.id)];
      if (in.refine) {
        EXPECT_EQ(in.target.width, drawn->width + in.rdw);
        EXPECT_EQ(in.target.height, drawn->height + in.rdh);
        mq->EncodeInteger(kJbig2IARDW, in.rdw);
        mq->EncodeInteger(kJbig2IARDH, in.rdh);
        mq->EncodeInteger(kJbig2IARDX, in.rdx);
        mq->EncodeInteger(kJbig2IARDY, in.rdy);
        // The reference sits half the size change left and up, rounded towards minus infinity.
        const int32_t dx = (in.rdw >= 0 ? in.rdw / 2 : -((1 - in.rdw) / 2)) + in.rdx;
        const int32_t dy = (in.rdh >= 0 ? in.rdh / 2 : -((1 - in.rdh) / 2)) + in.rdy;
        EncodeRefinement(coder, in.target, *drawn, dx, dy, p.refinement, false);
        drawn = &in.target;
      }
      const int32_t wi = drawn->width, hi = drawn->height;
      const bool right = p.refCorner == 2 || p.refCorner == 3, bottom = p.refCorner == 0 || p.refCorner == 2;
      if (right) curS += wi - 1;
      Compose(region, *drawn, right ? curS - wi + 1 : curS, bottom ? strip.t - hi + 1 : strip.t, p.combOp);
      if (!right) curS += wi - 1;
    }
    mq->EncodeOOB(kJbig2IADS);
  }
}

std::string TextRegionSegment(uint32_t number, const std::vector<uint32_t>& referred, const TestImage& region,
                              int32_t x, int32_t y, const TextCoding& p,
                              const std::vector<TestImage>& symbols, const std::vector<Strip>& strips,
                              TestImage* page) {
  Coder coder;
  TestImage drawn = BlankImage(region.width, region.height);
  EncodeText(&coder, p, symbols, strips, &drawn);
  Compose(page, drawn, x, y, kOr);
  const uint32_t flags = (p.refine ? 0x0002u : 0u) | uint32_t(p.refCorner) << 4 | uint32_t(p.combOp) << 7 |
                         (uint32_t(p.dsOffset) & 0x1F) << 10 | uint32_t(p.refinement.templ) << 15;
  SegmentBytes d;
  d.Raw(RegionInfo(uint32_t(region.width), uint32_t(region.height), uint32_t(x), uint32_t(y))).U16(flags);
  if (p.refine && p.refinement.templ == 0)
    for (int8_t v : p.refinement.at) d.U8(uint8_t(v));
  d.U32(CountInstances(strips));
  return Segment(number, 6, referred, 1, d.bytes + coder.Finish());
}

// A new symbol of a dictionary: coded as a generic region, as one refinement of an earlier
// symbol, or as an aggregate of instances (one strip at T = 0, top-left corners).
struct NewSymbol {
  enum Kind { kGeneric, kRefined, kAggregate } kind;
  TestImage image;  // generic and refined; aggregates are drawn by the coding
  int32_t id = 0, rdx = 0, rdy = 0;
  int32_t width = 0;
  std::vector<Strip> strips;
};

NewSymbol GenericSymbol(const TestImage& image) {
  return {NewSymbol::kGeneric, image, 0, 0, 0, 0, {}};
}
NewSymbol RefinedSymbol(const TestImage& image, int32_t id, int32_t rdx, int32_t rdy) {
  return {NewSymbol::kRefined, image, id, rdx, rdy, 0, {}};
}
NewSymbol AggregateSymbol(int32_t width, const std::vector<Strip>& strips) {
  return {NewSymbol::kAggregate, TestImage(), 0, 0, 0, width, strips};
}

struct HeightClass {
  int32_t height;
  std::vector<NewSymbol> symbols;
};

// Codes a symbol dictionary (arithmetic, generic template 0 with nominal pixels). symbols holds
// the input symbols on entry and gets the new ones appended; exported receives the exported
// symbols in order, as the export runs choose them.
std::string SymbolDictionarySegment(uint32_t number, const std::vector<uint32_t>& referred, bool refAgg,
                                    const Refinement& r, std::vector<TestImage>* symbols,
                                    std::vector<HeightClass> classes, const std::vector<uint32_t>& exportRuns,
                                    std::vector<TestImage>* exported) {
  Coder coder;
  CJbig2_ArithEncoder* mq = coder.mq.get();
  const uint32_t inputCount = uint32_t(symbols->size());
  uint32_t newCount = 0;
  for (const HeightClass& c : classes) newCount += uint32_t(c.symbols.size());
  const uint32_t codeLength = SymbolCodeLength(inputCount + newCount);
  int32_t previousHeight = 0;
  for (HeightClass& c : classes) {
    mq->EncodeInteger(kJbig2IADH, c.height - previousHeight);
    previousHeight = c.height;
    int32_t previousWidth = 0;
    for (NewSymbol& s : c.symbols) {
      if (s.kind == NewSymbol::kAggregate) {
        s.image = BlankImage(s.width, c.height);
      }
      EXPECT_EQ(s.image.height, c.height);
      mq->EncodeInteger(kJbig2IADW, s.image.width - previousWidth);
      previousWidth = s.image.width;
      if (!refAgg) {
        EncodeGeneric(&coder, s.image, 0, kNominalGeneric);
      } else if (s.kind == NewSymbol::kRefined) {
        mq->EncodeInteger(kJbig2IAAI, 1);
        mq->EncodeSymbolId(codeLength, uint32_t(s.id));
        mq->EncodeInteger(kJbig2IARDX, s.rdx);
        mq->EncodeInteger(kJbig2IARDY, s.rdy);
        EncodeRefinement(&coder, s.image, (*symbols)[size_t(s.id)], s.rdx, s.rdy, r, false);
      } else {
        mq->EncodeInteger(kJbig2IAAI, int32_t(CountInstances(s.strips)));
        TextCoding text;
        text.refine = true;
        text.refinement = r;
        text.codeLength = codeLength;
        EncodeText(&coder, text, *symbols, s.strips, &s.image);
      }
      symbols->push_back(s.image);
    }
    mq->EncodeOOB(kJbig2IADW);
  }
  uint32_t at = 0, exportedCount = 0;
  bool flag = false;
  for (uint32_t run : exportRuns) {
    mq->EncodeInteger(kJbig2IAEX, int32_t(run));
    for (uint32_t i = 0; i < run; ++i, ++at)
      if (flag) {
        exported->push_back((*symbols)[at]);
        ++exportedCount;
      }
    flag = !flag;
  }
  EXPECT_EQ(at, inputCount + newCount);
  SegmentBytes d;
  d.U16((refAgg ? 0x0002u : 0u) | uint32_t(r.templ) << 12);
  for (int8_t v : kNominalGeneric) d.U8(uint8_t(v));
  if (refAgg && r.templ == 0)
    for (int8_t v : r.at) d.U8(uint8_t(v));
  d.U32(exportedCount).U32(newCount);
  return Segment(number, 0, referred, 1, d.bytes + coder.Finish());
}

class Jbig2CodedPage : public ::testing::Test {
 protected:
  void SetUp() override { REQUIRE_TEST_TOOL("jbig2dec", "jbig2dec"); }
  // Our decoder gives the drawn page, and so does jbig2dec, without a word about the stream,
  // unless it is known to read the stream otherwise.
  void ExpectDecodes(const std::string& data, const TestImage& page, const std::string& name,
                     bool jbig2decToo = true) {
    EXPECT_EQ(FirstDifference(DecodeOurs(data, "", page.width, page.height), page), "") << name << ": ours";
    if (!jbig2decToo) return;
    std::string messages;
    const TestImage theirs = Jbig2decDecode(m_Folder, data, "", true, &messages);
    EXPECT_EQ(FirstDifference(theirs, page), "") << name << ": jbig2dec: " << messages;
    EXPECT_EQ(messages.find("warning"), std::string::npos) << name << ": " << messages;
    EXPECT_EQ(messages.find("error"), std::string::npos) << name << ": " << messages;
  }
  TestTempFolder m_Folder;
};

std::vector<TestImage> BaseGlyphs() {
  std::vector<TestImage> glyphs;
  const int32_t sizes[][2] = {{5, 7}, {7, 7}, {6, 9}, {9, 9}, {4, 9}};
  for (int32_t i = 0; i < 5; ++i) glyphs.push_back(Glyph(sizes[i][0], sizes[i][1], i + 1));
  return glyphs;
}

// A plain dictionary of the base glyphs, all exported.
std::string BaseDictionary(uint32_t number, std::vector<TestImage>* exported) {
  std::vector<TestImage> symbols;
  std::vector<HeightClass> classes;
  for (const TestImage& g : BaseGlyphs()) {
    if (classes.empty() || classes.back().height != g.height) classes.push_back({g.height, {}});
    classes.back().symbols.push_back(GenericSymbol(g));
  }
  return SymbolDictionarySegment(number, {}, false, Refinement(), &symbols, classes, {0, 5}, exported);
}

auto Dots(int32_t step) {
  return [step](int32_t x, int32_t y) { return (x * 3 + y * 5) % step == 0; };
}

TEST_F(Jbig2CodedPage, TextRegionsRefineSomeInstancesWithEitherTemplate) {
  struct Case {
    const char* name;
    Refinement refinement;
    int32_t refCorner;
    int32_t dsOffset;
  };
  const Case cases[] = {
      {"template 0, nominal pixels, top-left", {0, {-1, -1, -1, -1}}, 1, 0},
      {"template 0, moved pixels, bottom-left", {0, {-2, -1, 1, 2}}, 0, 0},
      {"template 1, top-right, negative offset", {1, {}}, 3, -1},
      {"template 1, bottom-right", {1, {}}, 2, 2},
  };
  for (const Case& c : cases) {
    std::vector<TestImage> symbols;
    TestImage page = BlankImage(96, 48);
    std::string data = PageInfo(0, 96, 48) + BaseDictionary(1, &symbols);
    const bool bottom = c.refCorner == 0 || c.refCorner == 2;
    // Wider and taller with the reference moved; narrower and shorter (the reference offset
    // rounds -3 / 2 down to -2); the same size with a few pixels changed.
    const Instance grown = RefinedInstance(2, 0, 3, 2, 1, -1, Variant(symbols[2], 9, 11, 2, 0, Dots(11)));
    const Instance shrunk = RefinedInstance(3, 2, -3, -1, 0, 1, Variant(symbols[3], 6, 8, -2, 1, Dots(7)));
    const Instance same = RefinedInstance(0, 1, 0, 0, 0, 0, Variant(symbols[0], 5, 7, 0, 0, Dots(5)));
    const std::vector<Strip> strips = {
        {bottom ? 14 : 3, 4, {{1, 0}, grown, {4, 3}, same, {0, -2}}},
        {bottom ? 36 : 25, 10, {shrunk, {2, 1}, {3, 0}, {1, 4}}},
    };
    TextCoding text;
    text.refCorner = c.refCorner;
    text.refine = true;
    text.refinement = c.refinement;
    text.dsOffset = c.dsOffset;
    text.codeLength = SymbolCodeLength(uint32_t(symbols.size()));
    data += TextRegionSegment(2, {1}, BlankImage(90, 44), 3, 2, text, symbols, strips, &page);
    ExpectDecodes(data, page, c.name);
  }
}

// Refinement regions refine the page, both templates with and without typical prediction.
TEST_F(Jbig2CodedPage, RefinementRegionsRefineThePageWithAndWithoutTypicalPrediction) {
  const struct {
    int32_t templ;
    bool typical;
    bool jbig2decToo;
  } cases[] = {
      {0, true, true},
      {0, false, true},
      {1, false, true},
      // jbig2dec 0.19 reads the typical-prediction bit of template 1 in the context where only
      // the reference pixel right of the centre is black; we read it, as for template 0 (where
      // jbig2dec agrees), in the context of the centre reference pixel alone.
      {1, true, false},
  };
  for (const auto& c : cases) {
    const TestImage base = TextPage(90, 60, 10);
    std::string data = PageInfo(0, 90, 60);
    Coder generic;
    EncodeGeneric(&generic, base, 0, kNominalGeneric);
    SegmentBytes g;
    g.Raw(RegionInfo(90, 60, 0, 0)).U8(0x00);
    for (int8_t v : kNominalGeneric) g.U8(uint8_t(v));
    data += Segment(1, 38, {}, 1, g.bytes + generic.Finish());
    TestImage page = base;
    const Refinement r{c.templ, {-2, -1, 0, 2}};
    uint32_t number = 2;
    // The whole page moved right by one and ORed, the whole page ANDed, and a smaller region
    // at (20, 10) XORed: without a referred-to region the reference is the page from its
    // top-left corner, whatever the region's place.
    const struct {
      int32_t op, shift, every, width, height, left, top;
    } steps[] = {{kOr, 1, 5, 90, 60, 0, 0}, {kAnd, 0, 7, 90, 60, 0, 0}, {kXor, 0, 4, 40, 30, 20, 10}};
    for (const auto& step : steps) {
      // Pixels change on every step.every-th row: rows away from the changes and from edges are
      // typical.
      const int32_t every = step.every;
      const TestImage refined =
          Variant(page, step.width, step.height, step.shift, 0,
                  [every](int32_t x, int32_t y) { return y % every == 3 && x % 11 == 5; });
      Coder coder;
      EncodeRefinement(&coder, refined, page, 0, 0, r, c.typical);
      SegmentBytes d;
      d.Raw(RegionInfo(uint32_t(step.width), uint32_t(step.height), uint32_t(step.left), uint32_t(step.top),
                       uint8_t(step.op)))
          .U8(uint8_t(c.templ) | (c.typical ? 0x02 : 0x00));
      if (c.templ == 0)
        for (int8_t v : r.at) d.U8(uint8_t(v));
      data += Segment(number++, 42, {}, 1, d.bytes + coder.Finish());
      Compose(&page, refined, step.left, step.top, step.op);
    }
    ExpectDecodes(
        data, page,
        "template " + std::to_string(c.templ) + (c.typical ? " with" : " without") + " typical prediction",
        c.jbig2decToo);
  }
}

TEST_F(Jbig2CodedPage, SymbolDictionariesRefineAndAggregateEarlierSymbols) {
  const struct {
    const char* name;
    Refinement refinement;
    bool refineInsideAggregate;
    bool jbig2decToo;
  } cases[] = {
      {"template 0, nominal pixels", {0, {-1, -1, -1, -1}}, false, true},
      {"template 0, moved pixels", {0, {1, -1, -2, 1}}, false, true},
      {"template 1, a refinement inside an aggregate", {1, {}}, true, true},
      // jbig2dec refines the instances of an aggregate without the dictionary's adaptive pixels
      // and stops at "adaptive template pixel is out of field".
      {"template 0, a refinement inside an aggregate", {0, {1, -1, -2, 1}}, true, false},
  };
  for (const auto& c : cases) {
    std::vector<TestImage> base;
    std::string data = PageInfo(0, 100, 40) + BaseDictionary(1, &base);
    std::vector<TestImage> symbols = base;  // the input symbols of the second dictionary
    std::vector<HeightClass> classes(2);
    // Height 9: a refinement of an input symbol, one of the new symbol just before it, and an
    // aggregate of three instances of input and new symbols.
    classes[0].height = 9;
    const TestImage first = Variant(base[2], 7, 9, 1, 0, Dots(9));
    classes[0].symbols.push_back(RefinedSymbol(first, 2, 1, 0));
    classes[0].symbols.push_back(RefinedSymbol(Variant(first, 8, 9, 0, 0, Dots(13)), 5, 0, 0));
    const Instance middle = c.refineInsideAggregate
                                ? RefinedInstance(0, 1, 1, 2, 0, 0, Variant(base[0], 6, 9, 0, 1, Dots(6)))
                                : Instance(0, 1);
    classes[0].symbols.push_back(AggregateSymbol(16, {{0, 0, {{4, 0}, middle, {6, -1}}}}));
    // Height 12: a refinement that grows a symbol and moves it down, and an aggregate of two
    // whose first instance is cut off by the symbol's bottom edge.
    classes[1].height = 12;
    classes[1].symbols.push_back(RefinedSymbol(Variant(base[3], 10, 12, 0, 2, Dots(8)), 3, 0, 2));
    classes[1].symbols.push_back(AggregateSymbol(14, {{1, 0, {{8, 0}, {1, -3}}}}));
    std::vector<TestImage> exported;
    // Exported: a copy of input symbol 1 and the five new symbols.
    data += SymbolDictionarySegment(2, {1}, true, c.refinement, &symbols, classes, {1, 1, 3, 5}, &exported);
    ASSERT_EQ(exported.size(), 6u);
    std::vector<TestImage> available = base;
    available.insert(available.end(), exported.begin(), exported.end());
    TextCoding text;
    text.codeLength = SymbolCodeLength(uint32_t(available.size()));
    const std::vector<Strip> strips = {{2, 2, {{5, 0}, {6, 2}, {7, 2}, {8, 2}, {9, 2}, {10, 2}}},
                                       {20, 4, {{10, 0}, {0, 3}, {8, 1}}}};
    TestImage page = BlankImage(100, 40);
    data += TextRegionSegment(3, {1, 2}, BlankImage(100, 40), 0, 0, text, available, strips, &page);
    ExpectDecodes(data, page, c.name, c.jbig2decToo);
  }
}

// Group 4 rows of the image (1 = black), padded to a byte; with endOfBlock, EOFB follows the
// last row at once and the padding comes after it.
std::string Mmr(const TestImage& image, bool endOfBlock) {
  std::vector<uint8_t> white(image.bits);
  for (uint8_t& b : white) b = uint8_t(~b);  // the fax coder takes 1 as white
  uint8_t* coded = nullptr;
  uint32_t size = 0;
  EXPECT_TRUE(FaxG4Encode(white.data(), image.width, image.height, image.Pitch(), &coded, &size));
  std::string out(reinterpret_cast<char*>(coded), size);
  if (endOfBlock) {
    int32_t end = 0;  // the bit after the last row
    std::vector<uint8_t> rows(white.size());
    FaxG4DecodeRows(coded, size, &end, rows.data(), image.width, image.height, image.Pitch());
    EXPECT_EQ(rows, white);
    out.assign(size_t(end + 24 + 7) / 8, '\0');
    for (int32_t i = 0; i < end + 24; ++i) {
      const int32_t bit = i < end ? (coded[i / 8] >> (7 - i % 8)) & 1 : (0x001001 >> (end + 23 - i)) & 1;
      if (bit) out[size_t(i / 8)] = char(uint8_t(out[size_t(i / 8)]) | (0x80 >> (i % 8)));
    }
  }
  CoreMemFree(coded);
  return out;
}

struct Halftone {
  const char* name;
  int32_t patternWidth, patternHeight, patternCount;
  bool mmr;
  bool patternEndOfBlock;  // MMR pattern data followed by EOFB
  int32_t templ;
  bool skip;
  int32_t combOp, defaultPixel;
  uint32_t gridWidth, gridHeight;
  int32_t gridX, gridY;
  uint16_t stepX, stepY;
  int32_t width, height, left, top;  // the region on a page of width + left + 4 by height + top + 4
};

// A pattern dictionary of density-like patterns and a halftone region over it (gray values that
// pass the last pattern use it), as one stream and the page it draws.
std::string HalftoneStream(const Halftone& h, TestImage* page) {
  const int32_t pw = h.patternWidth, ph = h.patternHeight, count = h.patternCount;
  std::vector<TestImage> patterns;
  TestImage collective = BlankImage(pw * count, ph);
  for (int32_t g = 0; g < count; ++g) {
    TestImage pattern = BlankImage(pw, ph);
    for (int32_t y = 0; y < ph; ++y)
      for (int32_t x = 0; x < pw; ++x)
        if ((x * 3 + y * 7) % (pw * ph) < g * pw * ph / (count - 1)) pattern.Set(x, y);
    Compose(&collective, pattern, g * pw, 0, kOr);
    patterns.push_back(pattern);
  }
  *page = BlankImage(h.width + h.left + 4, h.height + h.top + 4);
  std::string stream = PageInfo(0, uint32_t(page->width), uint32_t(page->height));
  SegmentBytes dict;
  dict.U8((h.mmr ? 0x01 : 0x00) | uint32_t(h.templ) << 1)
      .U8(uint32_t(pw))
      .U8(uint32_t(ph))
      .U32(uint32_t(count - 1));
  if (h.mmr) {
    dict.Raw(Mmr(collective, h.patternEndOfBlock));
  } else {
    Coder coder;
    const int8_t at[8] = {int8_t(-pw), 0, -3, -1, 2, -2, -2, -2};
    EncodeGeneric(&coder, collective, h.templ, at);
    dict.Raw(coder.Finish());
  }
  stream += Segment(1, 16, {}, 1, dict.bytes);

  TestImage region = BlankImage(h.width, h.height);
  if (h.defaultPixel)
    for (uint8_t& b : region.bits) b = 0xFF;
  TestImage skip = BlankImage(int32_t(h.gridWidth), int32_t(h.gridHeight));
  std::vector<uint32_t> values(size_t(h.gridWidth) * h.gridHeight);
  size_t skipped = 0;
  for (uint32_t mg = 0; mg < h.gridHeight; ++mg)
    for (uint32_t ng = 0; ng < h.gridWidth; ++ng) {
      const int64_t sx = h.gridX + int64_t(mg) * h.stepY + int64_t(ng) * h.stepX;
      const int64_t sy = h.gridY + int64_t(mg) * h.stepX - int64_t(ng) * h.stepY;
      // Signed, so cells left of or above the region still show where they overlap it.
      const int32_t x = int32_t(sx >> 8), y = int32_t(sy >> 8);
      if (h.skip && (x + pw <= 0 || y + ph <= 0 || y >= h.height || x >= h.width)) {
        skip.Set(int32_t(ng), int32_t(mg));  // not coded: gray value 0
        ++skipped;
        continue;
      }
      const uint32_t value = (ng * 5 + mg * 3 + ng * mg) % uint32_t(count);
      values[mg * h.gridWidth + ng] = value;
      Compose(&region, patterns[std::min<size_t>(value, size_t(count - 1))], x, y, h.combOp);
    }
  Compose(page, region, h.left, h.top, kOr);
  if (h.skip) {
    EXPECT_TRUE(skipped > 0 && skipped < values.size()) << h.name << ": some cells skipped, not all";
  }

  SegmentBytes d;
  d.Raw(RegionInfo(uint32_t(h.width), uint32_t(h.height), uint32_t(h.left), uint32_t(h.top)));
  d.U8((h.mmr ? 0x01 : 0x00) | uint32_t(h.templ) << 1 | (h.skip ? 0x08 : 0x00) | uint32_t(h.combOp) << 4 |
       uint32_t(h.defaultPixel) << 7);
  d.U32(h.gridWidth)
      .U32(h.gridHeight)
      .U32(uint32_t(h.gridX))
      .U32(uint32_t(h.gridY))
      .U16(h.stepX)
      .U16(h.stepY);
  // Gray-coded bitplanes, the most significant first.
  int32_t planes = 1;
  while ((1 << planes) < count) ++planes;
  Coder coder;
  const int8_t at[8] = {int8_t(h.templ <= 1 ? 3 : 2), -1, -3, -1, 2, -2, -2, -2};
  for (int32_t j = planes - 1; j >= 0; --j) {
    TestImage plane = BlankImage(int32_t(h.gridWidth), int32_t(h.gridHeight));
    for (uint32_t i = 0; i < values.size(); ++i)
      if (((values[i] ^ (values[i] >> 1)) >> j) & 1)
        plane.Set(int32_t(i % h.gridWidth), int32_t(i / h.gridWidth));
    if (h.mmr)
      d.Raw(Mmr(plane, true));
    else
      EncodeGeneric(&coder, plane, h.templ, at, h.skip ? &skip : nullptr);
  }
  if (!h.mmr) d.Raw(coder.Finish());
  return stream + Segment(2, 22, {1}, 1, d.bytes);
}

TEST_F(Jbig2CodedPage, HalftonesWithMmrOrASkipBitmapDrawTheirGrid) {
  // clang-format off
  const Halftone cases[] = {
      // name: pattern size and count, MMR, EOFB after the patterns; template, skip, operator,
      // default pixel; grid size, origin and vector; region size and place
      {"MMR, pattern data ending in EOFB, square grid",
       4, 4, 9, true, true, 0, false, kOr, 0, 8, 6, 0, 0, 1024, 0, 30, 22, 3, 2},
      {"MMR, pattern data without EOFB, slanted grid, XOR",
       5, 3, 4, true, false, 0, false, kXor, 0, 9, 12, 0, 9 * 90, 1100, 90, 41, 37, 1, 5},
      {"MMR, grid origin left of and above the region",
       4, 4, 9, true, true, 0, false, kOr, 0, 9, 7, -512, -300, 1024, 0, 30, 22, 3, 2},
      {"MMR, a slanted grid running far below and right of the region",
       4, 4, 9, true, true, 0, false, kOr, 0, 40, 300, 0, 40 * 60, 1000, 60, 30, 22, 3, 2},
      {"arithmetic template 0 with skip",
       5, 3, 6, false, false, 0, true, kOr, 0, 12, 14, 3 * 256, 12 * 60, 1280, 60, 40, 30, 10, 5},
      {"arithmetic template 1 with skip, AND over black",
       4, 4, 3, false, false, 1, true, kAnd, 1, 14, 10, 0, 256, 900, 0, 35, 26, 2, 2},
      {"arithmetic template 2 with skip",
       3, 5, 17, false, false, 2, true, kOr, 0, 16, 9, 0, 16 * 40, 768, 40, 33, 29, 4, 0},
      {"arithmetic template 3 with skip",
       4, 4, 5, false, false, 3, true, kXor, 0, 11, 11, 0, 0, 1024, 0, 38, 30, 0, 3},
      {"arithmetic with skip, cells wholly left of and above the region",
       4, 4, 7, false, false, 0, true, kOr, 0, 12, 10, -1800, -1300, 1024, 0, 30, 22, 3, 2},
      // Cells that share a spot: four to a pixel along a row, or every cell on one spot.
      {"four cells to a spot, XNOR", 4, 4, 9, false, false, 0, false, kXnor, 0, 24, 6, 0, 0, 64, 0, 30, 22, 3, 2},
      {"four cells to a spot, REPLACE", 4, 4, 9, false, false, 0, false, kReplace, 0, 24, 6, 0, 0, 64, 0, 30, 22, 3, 2},
      {"every cell on one spot, OR", 4, 4, 9, true, true, 0, false, kOr, 0, 9, 13, 512, 256, 0, 0, 12, 10, 3, 2},
      {"every cell on one spot, AND", 4, 4, 9, true, true, 0, false, kAnd, 0, 9, 13, 512, 256, 0, 0, 12, 10, 3, 2},
      {"every cell on one spot, XOR", 4, 4, 9, true, true, 0, false, kXor, 0, 9, 13, 512, 256, 0, 0, 12, 10, 3, 2},
      {"every cell on one spot, XNOR", 4, 4, 9, true, true, 0, false, kXnor, 0, 9, 13, 512, 256, 0, 0, 12, 10, 3, 2},
      {"every cell on one spot, XNOR, odd count", 4, 4, 9, true, true, 0, false, kXnor, 0, 9, 7, 512, 256, 0, 0, 12, 10, 3, 2},
      {"every cell on one spot, REPLACE", 4, 4, 9, true, true, 0, false, kReplace, 0, 9, 13, 512, 256, 0, 0, 12, 10, 3, 2},
  };
  // clang-format on
  for (const Halftone& h : cases) {
    TestImage page;
    const std::string data = HalftoneStream(h, &page);
    // jbig2dec 0.19 starts a region of default pixel 1 with every byte 0x01 (one black pixel in
    // eight), so there only our decoder is held to the drawn page.
    ExpectDecodes(data, page, h.name, h.defaultPixel == 0);
  }
}

}  // namespace
