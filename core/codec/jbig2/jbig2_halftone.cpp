#include "core/codec/jbig2/jbig2_halftone.h"

#include <algorithm>
#include <cstring>

#include "core/codec/jbig2/jbig2_decoder.h"
#include "core/codec/jbig2/jbig2_generic_region.h"

CJBig2_PatternDictionary::~CJBig2_PatternDictionary() {
  for (uint32_t i = 0; i < m_NumPatterns && m_ppPatterns; ++i) JBig2Delete(m_ppPatterns[i]);
  m_pModule->Release(m_ppPatterns);
}

namespace {

// Grids of more cells than this are refused: their gray values alone would need gigabytes.
constexpr uint64_t kMaxGrayCells = uint64_t(1) << 26;

struct GrayScaleParams {
  int32_t GSMMR;
  int32_t GSUSESKIP;
  uint32_t GSBPP;
  uint32_t GSW;
  uint32_t GSH;
  uint32_t GSTEMPLATE;
  const CJBig2_Bitmap* GSKIP;
};

void SetGrayPixels(CJBig2_GenericProc* gen, uint32_t gsTemplate) {
  gen->GBTEMPLATE = uint8_t(gsTemplate);
  gen->GBAT[0] = gsTemplate <= 1 ? 3 : 2;
  gen->GBAT[1] = -1;
  if (gsTemplate == 0) {
    gen->GBAT[2] = -3;
    gen->GBAT[3] = -1;
    gen->GBAT[4] = 2;
    gen->GBAT[5] = -2;
    gen->GBAT[6] = -2;
    gen->GBAT[7] = -2;
  }
}

// GSW x GSH gray values (T.88 C.5), or null. Only the cells [lo, hi) that drawn(y, &lo, &hi)
// gives for each row get their value; the others, whose patterns miss the region, stay 0.
template <typename Drawn>
uint32_t* DecodeGrayScale(CJBig2_Module* module, const GrayScaleParams& p, CJBig2_MQDecoder* decoder,
                          CJBig2_MQContext* contexts, uint32_t contextCount, CJBig2_StreamReader* reader,
                          const Drawn& drawn) {
  if (uint64_t(p.GSW) * p.GSH > kMaxGrayCells) return nullptr;
  auto** planes = static_cast<CJBig2_Bitmap**>(module->AllocateArray(8, p.GSBPP));
  auto* values = static_cast<uint32_t*>(module->AllocateArray3(4, p.GSW, p.GSH));
  CJBig2_GenericProc* gen = JBig2New<CJBig2_GenericProc>(module);
  bool ok = planes && values && gen;
  if (planes) std::memset(planes, 0, sizeof(CJBig2_Bitmap*) * p.GSBPP);
  if (ok) {
    std::memset(values, 0, size_t(4) * p.GSW * p.GSH);
    gen->MMR = p.GSMMR;
    gen->GBW = p.GSW;
    gen->GBH = p.GSH;
    gen->USESKIP = p.GSUSESKIP;
    gen->SKIP = p.GSKIP;
    SetGrayPixels(gen, p.GSTEMPLATE);
    for (int32_t j = int32_t(p.GSBPP) - 1; j >= 0 && ok; --j) {
      if (p.GSMMR) {
        // Every MMR row takes at least one bit, so a plane with fewer bits left than rows is cut
        // short: refuse the region instead of drawing millions of cells that no data gave.
        const uint64_t bits = uint64_t(reader->m_Length) * 8;
        if (bits < reader->BitPosition() || bits - reader->BitPosition() < p.GSH) {
          ok = false;
          break;
        }
        gen->DecodeGenericMMR(&planes[j], reader);
        reader->Align();
        reader->Skip(3);
      } else {
        gen->StartGenericArith(&planes[j], decoder, contexts, contextCount, nullptr);
        if (gen->m_Status != kJBig2Finished) {
          JBig2Delete(planes[j]);
          planes[j] = nullptr;
        }
      }
      if (!planes[j]) {
        ok = false;
        break;
      }
      if (j < int32_t(p.GSBPP) - 1) planes[j]->ComposeFrom(0, 0, planes[j + 1], kJBig2ComposeXor);
    }
  }
  if (ok) {
    for (uint32_t y = 0; y < p.GSH; ++y) {
      uint32_t lo, hi;
      drawn(y, &lo, &hi);
      for (uint32_t x = lo; x < hi; ++x) {
        uint32_t value = 0;
        for (uint32_t j = 0; j < p.GSBPP; ++j)
          value |= uint32_t(planes[j]->GetPixel(int32_t(x), int32_t(y))) << j;
        values[y * p.GSW + x] = value;
      }
    }
  }
  for (uint32_t j = 0; planes && j < p.GSBPP; ++j) JBig2Delete(planes[j]);
  module->Release(planes);
  JBig2Delete(gen);
  if (!ok) {
    module->Release(values);
    return nullptr;
  }
  return values;
}

struct HalftoneParams {
  uint32_t HBW, HBH;
  int32_t HMMR, HTEMPLATE;
  uint32_t HNUMPATS;
  CJBig2_Bitmap** HPATS;
  int32_t HDEFPIXEL, HCOMBOP, HENABLESKIP;
  uint32_t HGW, HGH;
  int32_t HGX, HGY;
  uint16_t HRX, HRY;
  uint8_t HPW, HPH;
};

// The first i in [0, count] where a predicate that turns true once and stays true holds.
template <typename Holds>
uint32_t FirstHolding(uint32_t count, const Holds& holds) {
  uint32_t a = 0, b = count;
  while (a < b) {
    const uint32_t m = a + (b - a) / 2;
    if (holds(m))
      b = m;
    else
      a = m + 1;
  }
  return a;
}

// The cells of grid row mg whose pattern overlaps the region: [lo, hi). Along a row x never
// decreases and y never increases (HRX and HRY are unsigned), so each of the four bounds holds
// on a prefix or a suffix of the row and the overlapping cells are one run.
template <typename CellX, typename CellY>
void DrawnCells(const HalftoneParams& h, uint32_t mg, const CellX& cellX, const CellY& cellY, uint32_t* lo,
                uint32_t* hi) {
  auto first = [&](auto holds) { return FirstHolding(h.HGW, holds); };
  const uint32_t left = first([&](uint32_t ng) { return int64_t(cellX(mg, ng)) + h.HPW > 0; });
  const uint32_t right = first([&](uint32_t ng) { return int64_t(cellX(mg, ng)) >= int64_t(h.HBW); });
  const uint32_t top = first([&](uint32_t ng) { return int64_t(cellY(mg, ng)) < int64_t(h.HBH); });
  const uint32_t bottom = first([&](uint32_t ng) { return int64_t(cellY(mg, ng)) + h.HPH <= 0; });
  *lo = std::max(left, top);
  *hi = std::max(*lo, std::min(right, bottom));
}

// The grid rows that can hold a cell whose pattern overlaps the region: [first, end). Down the
// grid x and y never decrease, so the rows that lie wholly left of or above the region come
// first and those wholly right of or below it last; a tall grid is not walked row by row there.
template <typename CellX, typename CellY>
void DrawnRows(const HalftoneParams& h, const CellX& cellX, const CellY& cellY, uint32_t* first,
               uint32_t* end) {
  auto firstRow = [&](auto holds) { return FirstHolding(h.HGH, holds); };
  const uint32_t last = h.HGW - 1;  // a row's largest x and smallest y; its first cell has the others
  *first = firstRow(
      [&](uint32_t mg) { return int64_t(cellX(mg, last)) + h.HPW > 0 && int64_t(cellY(mg, 0)) + h.HPH > 0; });
  *end = std::max(*first, firstRow([&](uint32_t mg) {
    return int64_t(cellX(mg, 0)) >= int64_t(h.HBW) || int64_t(cellY(mg, last)) >= int64_t(h.HBH);
  }));
}

// Draws the cells' patterns, folding each run of cells that land on the spot of the cell before
// them into one draw per pattern: with OR and AND a pattern drawn again changes nothing, XOR and
// XNOR cancel in pairs (each XNOR being an XOR that also inverts the pattern's area), and REPLACE
// keeps the last. All patterns share one size, so cells on one spot cover the same pixels, and
// the result is the one drawing every cell in turn gives; a grid whose vector stands still no
// longer costs a draw per cell.
class CJBig2_SpotDrawer {
 public:
  CJBig2_SpotDrawer(CJBig2_Module* module, CJBig2_Bitmap* region, const HalftoneParams& h)
      : m_pModule(module), m_pRegion(region), m_h(h) {}
  ~CJBig2_SpotDrawer() {
    m_pModule->Release(m_pCounts);
    m_pModule->Release(m_pTouched);
  }

  // False when the bookkeeping for a run cannot be allocated.
  bool Add(int32_t x, int32_t y, uint32_t value) {
    if (!m_h.HPATS[value]) return true;  // a missing pattern draws nothing, wherever it is
    if (m_Cells && x == m_X && y == m_Y) {
      if (m_Cells == 1 && !StartRun()) return false;
      Count(value);
    } else {
      Flush();
      m_X = x;
      m_Y = y;
    }
    ++m_Cells;
    m_Last = value;
    return true;
  }

  void Flush() {
    if (m_Cells == 1) Draw(m_Last, m_h.HCOMBOP);
    if (m_Cells > 1) FlushRun();
    m_Cells = 0;
  }

 private:
  bool StartRun() {
    if (!m_pCounts) {
      m_pCounts = JBig2AllocArray<uint32_t>(m_pModule, m_h.HNUMPATS);
      m_pTouched = JBig2AllocArray<uint32_t>(m_pModule, m_h.HNUMPATS);
      if (!m_pCounts || !m_pTouched) return false;
      for (uint32_t i = 0; i < m_h.HNUMPATS; ++i) m_pCounts[i] = 0;
    }
    Count(m_Last);
    return true;
  }

  void Count(uint32_t value) {
    if (m_pCounts[value]++ == 0) m_pTouched[m_TouchedCount++] = value;
  }

  void FlushRun() {
    const int32_t op = m_h.HCOMBOP;
    if (op == kJBig2ComposeReplace) {
      Draw(m_Last, op);
    } else {
      // An odd number of XNORs leaves one inversion over; it goes with one odd pattern's draw,
      // and an odd total always has one.
      bool invert = op == kJBig2ComposeXnor && (m_Cells & 1);
      for (uint32_t i = 0; i < m_TouchedCount; ++i) {
        const uint32_t value = m_pTouched[i];
        if (op == kJBig2ComposeOr || op == kJBig2ComposeAnd) {
          Draw(value, op);
        } else if (m_pCounts[value] & 1) {
          Draw(value, invert ? kJBig2ComposeXnor : kJBig2ComposeXor);
          invert = false;
        }
      }
    }
    for (uint32_t i = 0; i < m_TouchedCount; ++i) m_pCounts[m_pTouched[i]] = 0;
    m_TouchedCount = 0;
  }

  void Draw(uint32_t value, int32_t op) { m_pRegion->ComposeFrom(m_X, m_Y, m_h.HPATS[value], op); }

  CJBig2_Module* m_pModule;
  CJBig2_Bitmap* m_pRegion;
  const HalftoneParams& m_h;
  uint32_t* m_pCounts = nullptr;   // cells of the current run per pattern
  uint32_t* m_pTouched = nullptr;  // the patterns the run has counted, in first-seen order
  uint32_t m_TouchedCount = 0;
  uint64_t m_Cells = 0;  // cells on the current spot
  int32_t m_X = 0, m_Y = 0;
  uint32_t m_Last = 0;
};

CJBig2_Bitmap* DecodeHalftone(CJBig2_Module* module, const HalftoneParams& h, CJBig2_MQDecoder* decoder,
                              CJBig2_MQContext* contexts, uint32_t contextCount,
                              CJBig2_StreamReader* reader) {
  CJBig2_Bitmap* HTREG = JBig2New<CJBig2_Bitmap>(module, int32_t(h.HBW), int32_t(h.HBH));
  if (!HTREG) return nullptr;
  HTREG->Fill(h.HDEFPIXEL);
  // A grid without cells draws nothing; its other side may still claim billions of rows.
  if (h.HGW == 0 || h.HGH == 0) return HTREG;
  // Grid positions as T.88 6.6.5.2 computes them: signed, so a cell left of or above the
  // region is still drawn where it overlaps. 64 bits keep the sums from wrapping.
  auto cellX = [&](uint32_t mg, uint32_t ng) {
    return int32_t(std::clamp<int64_t>((int64_t(h.HGX) + int64_t(mg) * h.HRY + int64_t(ng) * h.HRX) >> 8,
                                       INT32_MIN, INT32_MAX));
  };
  auto cellY = [&](uint32_t mg, uint32_t ng) {
    return int32_t(std::clamp<int64_t>((int64_t(h.HGY) + int64_t(mg) * h.HRX - int64_t(ng) * h.HRY) >> 8,
                                       INT32_MIN, INT32_MAX));
  };
  uint32_t firstRow = 0, endRow = 0;
  DrawnRows(h, cellX, cellY, &firstRow, &endRow);
  // A region too large to hold shows no cell: its gray-scale image is still decoded, as the
  // data demands, but no value is gathered and no pattern drawn.
  const bool drawable = HTREG->m_pData != nullptr;
  auto drawnCells = [&](uint32_t mg, uint32_t* lo, uint32_t* hi) {
    *lo = *hi = 0;
    if (drawable && mg >= firstRow && mg < endRow) DrawnCells(h, mg, cellX, cellY, lo, hi);
  };
  CJBig2_Bitmap* HSKIP = nullptr;
  if (!h.HMMR && h.HENABLESKIP) {
    if (uint64_t(h.HGW) * h.HGH > kMaxGrayCells) {
      JBig2Delete(HTREG);
      return nullptr;
    }
    HSKIP = JBig2New<CJBig2_Bitmap>(module, int32_t(h.HGW), int32_t(h.HGH));
    if (HSKIP) {
      HSKIP->Fill(1);
      uint64_t drawn = 0;
      for (uint32_t mg = firstRow; mg < endRow; ++mg) {
        uint32_t lo, hi;
        DrawnCells(h, mg, cellX, cellY, &lo, &hi);
        for (uint32_t ng = lo; ng < hi; ++ng) HSKIP->SetPixel(int32_t(ng), int32_t(mg), 0);
        drawn += hi - lo;
      }
      // Every cell skipped: no gray value is coded and no pattern would touch the region, so
      // the planes (each a walk over the whole grid) are not decoded at all.
      if (drawn == 0) {
        JBig2Delete(HSKIP);
        return HTREG;
      }
    }
  }
  uint32_t HBPP = 0;
  while ((uint64_t(1) << HBPP) < h.HNUMPATS) ++HBPP;
  if (HBPP == 0) HBPP = 1;
  GrayScaleParams g{h.HMMR, h.HMMR ? 0 : h.HENABLESKIP, HBPP, h.HGW, h.HGH, uint32_t(h.HTEMPLATE), HSKIP};
  uint32_t* gray = DecodeGrayScale(module, g, decoder, contexts, contextCount, reader, drawnCells);
  if (!gray) {
    JBig2Delete(HTREG);
    JBig2Delete(HSKIP);
    return nullptr;
  }
  // Only cells whose pattern overlaps the region can draw anything, and those are never skipped.
  bool ok = true;
  {
    CJBig2_SpotDrawer drawer(module, HTREG, h);
    for (uint32_t mg = firstRow; mg < endRow && drawable && ok; ++mg) {
      uint32_t lo, hi;
      DrawnCells(h, mg, cellX, cellY, &lo, &hi);
      for (uint32_t ng = lo; ng < hi && ok; ++ng) {
        uint32_t value = gray[mg * h.HGW + ng];
        if (value > h.HNUMPATS - 1) value = h.HNUMPATS - 1;
        ok = drawer.Add(cellX(mg, ng), cellY(mg, ng), value);
      }
    }
    if (ok) drawer.Flush();
  }
  module->Release(gray);
  JBig2Delete(HSKIP);
  if (!ok) {
    JBig2Delete(HTREG);
    return nullptr;
  }
  return HTREG;
}

}  // namespace

int32_t HandlePatternDictionarySegment(CJBig2_Decoder* decoder, CJBig2_SegmentRecord* segment,
                                       IQV_PauseMonitor*) {
  CJBig2_Module* module = decoder->m_pModule;
  CJBig2_StreamReader* reader = decoder->m_pReader;
  uint8_t flags, HDPW, HDPH;
  uint32_t GRAYMAX;
  if (!reader->ReadByte(&flags) || !reader->ReadByte(&HDPW) || !reader->ReadByte(&HDPH) ||
      !reader->ReadInteger(&GRAYMAX)) {
    module->ReportError("pattern dictionary segment : data header too short.");
    return kJBig2TooShort;
  }
  if (GRAYMAX > 65535) {
    module->ReportError("pattern dictionary segment : too max gray max.");
    return kJBig2Limit;
  }
  const int32_t HDMMR = flags & 1;
  const uint32_t HDTEMPLATE = (flags >> 1) & 3;
  segment->m_ResultKind = kJBig2ResultPatterns;
  CJBig2_PatternDictionary* dictionary = JBig2New<CJBig2_PatternDictionary>(module);
  CJBig2_GenericProc* gen = JBig2New<CJBig2_GenericProc>(module);
  CJBig2_Bitmap* collective = nullptr;
  if (dictionary && gen) {
    dictionary->m_ppPatterns = static_cast<CJBig2_Bitmap**>(module->AllocateArray(8, GRAYMAX + 1));
    if (dictionary->m_ppPatterns) {
      dictionary->m_NumPatterns = GRAYMAX + 1;
      std::memset(dictionary->m_ppPatterns, 0, sizeof(CJBig2_Bitmap*) * (GRAYMAX + 1));
      gen->MMR = HDMMR;
      gen->GBW = (GRAYMAX + 1) * HDPW;
      gen->GBH = HDPH;
      if (HDMMR) {
        gen->DecodeGenericMMR(&collective, reader);
        reader->Align();
      } else {
        SetGrayPixels(gen, HDTEMPLATE);
        gen->GBAT[0] = int16_t(-int32_t(HDPW));
        gen->GBAT[1] = 0;
        const uint32_t count = JBig2GenericContextCount(HDTEMPLATE);
        CJBig2_MQContext* contexts = JBig2NewContexts(module, count);
        CJBig2_MQDecoder* mq = contexts ? JBig2New<CJBig2_MQDecoder>(module, reader) : nullptr;
        if (mq) {
          gen->StartGenericArith(&collective, mq, contexts, count, nullptr);
          if (gen->m_Status != kJBig2Finished) {
            JBig2Delete(collective);
            collective = nullptr;
          }
        }
        JBig2Delete(mq);
        module->Release(contexts);
        reader->Align();
        reader->Skip(2);
      }
    }
  }
  JBig2Delete(gen);
  if (!collective) {
    JBig2Delete(dictionary);
    return kJBig2Error;
  }
  for (uint32_t g = 0; g <= GRAYMAX; ++g)
    dictionary->m_ppPatterns[g] = collective->SubBitmap(int32_t(HDPW * g), 0, HDPW, HDPH);
  JBig2Delete(collective);
  segment->m_pResult = dictionary;
  return kJBig2Success;
}

int32_t HandleHalftoneRegionSegment(CJBig2_Decoder* decoder, CJBig2_SegmentRecord* segment,
                                    IQV_PauseMonitor*) {
  CJBig2_Module* module = decoder->m_pModule;
  CJBig2_StreamReader* reader = decoder->m_pReader;
  CJBig2_RegionHeader region;
  HalftoneParams h{};
  uint8_t flags = 0;
  if (decoder->ParseRegionHeader(&region) != 0 || !reader->ReadByte(&flags) || !reader->ReadInteger(&h.HGW) ||
      !reader->ReadInteger(&h.HGH) || !reader->ReadInteger(&h.HGX) || !reader->ReadInteger(&h.HGY) ||
      !reader->ReadShort(&h.HRX) || !reader->ReadShort(&h.HRY)) {
    module->ReportError("halftone region segment : data header too short.");
    return kJBig2TooShort;
  }
  h.HBW = uint32_t(region.width);
  h.HBH = uint32_t(region.height);
  h.HMMR = flags & 1;
  h.HTEMPLATE = (flags >> 1) & 3;
  h.HENABLESKIP = (flags >> 3) & 1;
  h.HCOMBOP = (flags >> 4) & 7;
  h.HDEFPIXEL = (flags >> 7) & 1;
  if (segment->m_ReferredCount != 1) {
    module->ReportError("halftone region segment : refered to segment count not equals 1");
    return kJBig2Error;
  }
  CJBig2_SegmentRecord* referred = decoder->FindSegment(segment->m_pReferred[0]);
  if (!referred || referred->Type() != 16 || referred->m_ResultKind != kJBig2ResultPatterns) {
    module->ReportError("halftone region segment : refered to segment is not pattern dict");
    return kJBig2Error;
  }
  const auto* patterns = static_cast<const CJBig2_PatternDictionary*>(referred->m_pResult);
  if (!patterns || patterns->m_NumPatterns == 0 || !patterns->m_ppPatterns[0]) {
    module->ReportError("halftone region segment : has no patterns input");
    return kJBig2Error;
  }
  h.HNUMPATS = patterns->m_NumPatterns;
  h.HPATS = patterns->m_ppPatterns;
  h.HPW = uint8_t(patterns->m_ppPatterns[0]->m_Width);
  h.HPH = uint8_t(patterns->m_ppPatterns[0]->m_Height);
  segment->m_ResultKind = kJBig2ResultBitmap;
  CJBig2_Bitmap* result = nullptr;
  if (h.HMMR) {
    result = DecodeHalftone(module, h, nullptr, nullptr, 0, reader);
    reader->Align();
  } else {
    const uint32_t count = JBig2GenericContextCount(uint32_t(h.HTEMPLATE));
    CJBig2_MQContext* contexts = JBig2NewContexts(module, count);
    CJBig2_MQDecoder* mq = contexts ? JBig2New<CJBig2_MQDecoder>(module, reader) : nullptr;
    if (mq) result = DecodeHalftone(module, h, mq, contexts, count, reader);
    JBig2Delete(mq);
    module->Release(contexts);
    reader->Align();
    reader->Skip(2);
  }
  if (!result) {
    segment->m_ResultKind = kJBig2ResultNone;
    return kJBig2Error;
  }
  if (segment->Type() == 20) {
    segment->m_pResult = result;
    return kJBig2Success;
  }
  segment->m_ResultKind = kJBig2ResultNone;
  decoder->PlaceRegion(region, result);
  return kJBig2Success;
}
