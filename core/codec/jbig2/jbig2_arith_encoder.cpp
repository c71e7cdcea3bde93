/*
 * Turns bits, integers, symbol numbers and bitmaps into one MQ-coded byte stream for JBIG2. The
 * dictionary and region functions call the encoder's integer, OOB, symbol ID and bit methods,
 * which all end in EncodeBit; it narrows the interval held in A and C, Renormalize shifts bits
 * out, and ByteOut hands finished bytes to PutByte for storage in fixed-size blocks. Contexts
 * adapt as bits are coded, so the order of calls is part of the format. InitEncoder must come
 * first. EncodeSymbolDictionary and EncodeTextRegion flush the stream themselves, but after
 * EncodeGenericRegion the caller must call FlushEncoder before using EncodedSize and CopyEncoded.
 */
#include "core/codec/jbig2/jbig2_arith_encoder.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cstring>

#include "core/codec/jbig2/jbig2_arith_decoder.h"
#include "core/runtime/memory_manager.h"

namespace {

// A context byte is a row number in the table of these, so one byte holds both the probability
// state and the current MPS.
struct EncoderState {
  uint16_t Qe;
  uint8_t nextMps;
  uint8_t nextLps;
};

// The 46 probability states with MPS 0 (0-45), then the same with MPS 1 (46-91); the LPS
// transitions already carry the MPS switch.
struct EncoderTable {
  EncoderState rows[92];
  EncoderTable() {
    for (int32_t mps = 0; mps < 2; ++mps)
      for (int32_t s = 0; s < 46; ++s) {
        const CCodec_MQState& e = kMQStates[s];
        // SWITCH sends an LPS to the other half of the table: with mps 0 and NLPS 1 the next row
        // is 1 * 46 + 1 = 47.
        const int32_t lpsMps = e.SWITCH ? 1 - mps : mps;
        rows[mps * 46 + s] = {e.Qe, uint8_t(mps * 46 + e.NMPS), uint8_t(lpsMps * 46 + e.NLPS)};
      }
  }
};
const EncoderTable kTable;

}  // namespace

// Smallest n with 2^n >= count: 5 gives 3, while 0 and 1 give 0. The 64-bit shift lets n reach 32
// for counts above 2^31.
uint32_t SymbolCodeLength(uint32_t count) {
  uint32_t n = 0;
  while (n < 32 && (uint64_t(1) << n) < count) ++n;
  return n;
}

CJbig2_ArithEncoder::CJbig2_ArithEncoder()
    : C(0),
      A(0x8000),
      CT(12),
      B(0),
      BP(-1),
      m_pCurrent(nullptr),
      m_Used(0),
      m_pIdContexts(nullptr),
      m_IdContextCount(0),
      m_bOk(true) {}

CJbig2_ArithEncoder::~CJbig2_ArithEncoder() {
  DestroyEncoder();
}

bool CJbig2_ArithEncoder::InitEncoder() {
  DestroyEncoder();
  // A zero context byte means state 0 with MPS 0. The symbol ID contexts were just freed and come
  // back, cleared, at the first EncodeSymbolId.
  std::memset(m_GenericContexts, 0, sizeof(m_GenericContexts));
  std::memset(m_IntegerContexts, 0, sizeof(m_IntegerContexts));
  C = 0;
  A = 0x8000;
  CT = 12;
  B = 0;
  // -1 marks that B holds no output yet, so the first ByteOut stores nothing.
  BP = -1;
  m_Used = 0;
  m_pCurrent = static_cast<uint8_t*>(CoreMemAlloc(kJbig2EncoderBlockSize, kCoreMemQuietFailure));
  m_bOk = m_pCurrent != nullptr;
  return m_bOk;
}

// Leaves m_bOk alone, so a failure can still be read after the buffers are gone.
void CJbig2_ArithEncoder::DestroyEncoder() {
  for (int32_t i = 0; i < m_Chunks.GetSize(); ++i) CoreMemFree(m_Chunks[i]);
  m_Chunks.SetSize(0);
  CoreMemFree(m_pCurrent);
  m_pCurrent = nullptr;
  m_Used = 0;
  CoreMemFree(m_pIdContexts);
  m_pIdContexts = nullptr;
  m_IdContextCount = 0;
}

// Opens a new block only when a byte arrives and the current one is full. Blocks in m_Chunks are
// therefore always full, as EncodedSize and CopyEncoded assume: after 20481 bytes there is one
// chunk and m_Used is 1.
void CJbig2_ArithEncoder::PutByte() {
  if (!m_pCurrent) {
    m_bOk = false;
    return;
  }
  if (m_Used == kJbig2EncoderBlockSize) {
    uint8_t* next = static_cast<uint8_t*>(CoreMemAlloc(kJbig2EncoderBlockSize, kCoreMemQuietFailure));
    // Allocation comes before Add, so on either failure m_pCurrent stays the sole owner of its
    // block and nothing is freed twice.
    if (!next || !m_Chunks.Add(m_pCurrent)) {
      CoreMemFree(next);
      m_bOk = false;
      return;
    }
    m_pCurrent = next;
    m_Used = 0;
  }
  m_pCurrent[m_Used++] = B;
}

// B is held back one step because a carry out of C (bit 27) may still have to be added to it.
// After a 0xFF byte only 7 new bits are taken, which leaves room for a later carry in the next
// byte; 0xFF itself can't absorb one.
void CJbig2_ArithEncoder::ByteOut() {
  bool seven = B == 0xFF;
  if (!seven && C >= 0x8000000) {
    ++B;
    if (B == 0xFF) {
      // The carry has just been added to B, so it must be cleared here or it would also appear in
      // the next byte.
      C &= 0x7FFFFFF;
      seven = true;
    }
  }
  if (BP >= 0) PutByte();
  ++BP;
  if (seven) {
    B = uint8_t(C >> 20);
    C &= 0xFFFFF;
    CT = 7;
  } else {
    B = uint8_t(C >> 19);
    C &= 0x7FFFF;
    CT = 8;
  }
}

// Both callers arrive with A below 0x8000, so at least one shift is always due. CT counts the
// shifts left until C holds a full byte.
void CJbig2_ArithEncoder::Renormalize() {
  do {
    A = uint16_t(A << 1);
    C <<= 1;
    if (--CT == 0) ByteOut();
  } while ((A & 0x8000) == 0);
}

void CJbig2_ArithEncoder::EncodeBit(uint8_t* contexts, uint32_t index, int32_t bit) {
  uint8_t& cx = contexts[index];
  const EncoderState& state = kTable.rows[cx];
  const int32_t mps = cx >= 46 ? 1 : 0;
  const uint16_t qe = state.Qe;
  A = uint16_t(A - qe);
  if (bit == mps) {
    if ((A & 0x8000) == 0) {
      // When the MPS part has become smaller than Qe, the two parts are exchanged so that the
      // likelier symbol keeps the larger one. The LPS branch below mirrors this test and must
      // change with it.
      if (A < qe)
        A = qe;
      else
        C += qe;
      cx = state.nextMps;
      Renormalize();
    } else {
      C += qe;
    }
  } else {
    if (A < qe)
      C += qe;
    else
      A = qe;
    cx = state.nextLps;
    Renormalize();
  }
}

void CJbig2_ArithEncoder::EncodeInteger(int32_t procedure, int32_t value) {
  if (value < -2000000000 || value > 2000000000) return;
  static const struct {
    int32_t bits;
    uint32_t offset;
    uint32_t prefix;
    int32_t prefixBits;
  } kRanges[6] = {{2, 0, 0x0, 1},  {4, 4, 0x2, 2},     {6, 20, 0x6, 3},
                  {8, 84, 0xE, 4}, {12, 340, 0x1E, 5}, {32, 4436, 0x1F, 5}};
  uint8_t* cx = m_IntegerContexts[procedure];
  const int32_t S = value < 0 ? 1 : 0;
  const uint32_t V = S ? uint32_t(-int64_t(value)) : uint32_t(value);
  // Picks the last range whose offset does not exceed V. For value 10 that is {4, 20}'s lower row:
  // sign 0, prefix 10, then 10 - 4 = 6 in four bits, 0110.
  int32_t range = 0;
  while (range < 5 && V >= kRanges[range + 1].offset) ++range;
  uint32_t PREV = 1;
  auto put = [&](int32_t bit) {
    EncodeBit(cx, PREV, bit);
    // PREV is the context: a leading 1 followed by the bits coded so far. From 256 on it keeps the
    // last 8 bits under a fixed top bit, so it stays below 512.
    PREV = PREV < 256 ? ((PREV << 1) | uint32_t(bit)) : ((((PREV << 1) | uint32_t(bit)) & 511) | 256);
  };
  put(S);
  for (int32_t i = kRanges[range].prefixBits - 1; i >= 0; --i) put(int32_t((kRanges[range].prefix >> i) & 1));
  const uint32_t bits = V - kRanges[range].offset;
  for (int32_t i = kRanges[range].bits - 1; i >= 0; --i) put(int32_t((uint64_t(bits) >> i) & 1));
}

// Out-of-band is coded as minus zero: sign 1, prefix 0, value 00. The indexes 1, 3, 6, 12 are the
// PREV values EncodeInteger would reach for those bits.
void CJbig2_ArithEncoder::EncodeOOB(int32_t procedure) {
  uint8_t* cx = m_IntegerContexts[procedure];
  EncodeBit(cx, 1, 1);
  EncodeBit(cx, 3, 0);
  EncodeBit(cx, 6, 0);
  EncodeBit(cx, 12, 0);
}

void CJbig2_ArithEncoder::EncodeSymbolId(uint32_t codeLength, uint32_t value) {
  if (!m_pIdContexts) {
    if (codeLength > 24) {
      m_bOk = false;
      return;
    }
    // The first call fixes the number of contexts, so codeLength has to stay the same until the
    // encoder is initialized again.
    m_IdContextCount = 1u << codeLength;
    m_pIdContexts = static_cast<uint8_t*>(CoreMemAlloc(m_IdContextCount, kCoreMemQuietFailure));
    if (!m_pIdContexts) {
      m_bOk = false;
      return;
    }
    std::memset(m_pIdContexts, 0, m_IdContextCount);
  }
  uint32_t PREV = 1;
  for (int32_t i = int32_t(codeLength) - 1; i >= 0; --i) {
    const int32_t bit = int32_t((value >> i) & 1);
    EncodeBit(m_pIdContexts, PREV & (m_IdContextCount - 1), bit);
    PREV = (PREV << 1) | uint32_t(bit);
  }
}

void CJbig2_ArithEncoder::FlushEncoder() {
  // Picks a value inside the final interval that ends in as many 1 bits as possible. With C = 0
  // and A = 0x8000, C becomes 0xFFFF, which is too large, and then 0x7FFF.
  const uint32_t temp = C + A;
  C |= 0xFFFF;
  if (C >= temp) C -= 0x8000;
  C <<= CT;
  ByteOut();
  C <<= CT;
  ByteOut();
  PutByte();
  // The stream ends in the marker 0xFF 0xAC; if the last data byte is already 0xFF, it serves as
  // the marker's first half.
  if (B != 0xFF) {
    B = 0xFF;
    PutByte();
  }
  B = 0xAC;
  PutByte();
}

void CJbig2_ArithEncoder::CopyEncoded(uint8_t* destination) const {
  for (int32_t i = 0; i < m_Chunks.GetSize(); ++i) {
    std::memcpy(destination, m_Chunks[i], kJbig2EncoderBlockSize);
    destination += kJbig2EncoderBlockSize;
  }
  if (m_Used) std::memcpy(destination, m_pCurrent, m_Used);
}

void EncodeGenericRegion(CJbig2_ArithEncoder* encoder, const uint32_t* words, int32_t wordsPerLine,
                         int32_t width, int32_t height, bool typicalPrediction) {
  const int32_t bytes = (width + 7) >> 3;
  // Bytes are taken from the word by shifting, so the result doesn't depend on the machine's byte
  // order. Positions above the image or past the row read as 0.
  auto byteAt = [&](int32_t y, int32_t k) -> uint32_t {
    if (y < 0 || k < 0 || k >= bytes) return 0;
    return (words[int64_t(y) * wordsPerLine + (k >> 2)] >> (24 - 8 * (k & 3))) & 0xFF;
  };
  uint8_t* gb = encoder->m_GenericContexts;
  int32_t previousLtp = 0;
  for (int32_t y = 0; y < height; ++y) {
    if (typicalPrediction) {
      int32_t ltp = 0;
      if (y > 0)
        ltp = std::memcmp(words + int64_t(y) * wordsPerLine, words + int64_t(y - 1) * wordsPerLine,
                          size_t(wordsPerLine) * 4) == 0;
      // Codes whether the flag changed, not the flag itself: if rows 1 and 2 repeat row 0 and row
      // 3 differs, the bits are 0, 1, 0, 1. A repeated row has no pixels coded.
      encoder->EncodeBit(gb, 0x9B25, ltp ^ previousLtp);
      previousLtp = ltp;
      if (ltp) continue;
    }
    uint32_t r1 = byteAt(y - 1, 0), r2 = byteAt(y - 2, 0), cur = 0;
    for (int32_t k = 0; k < bytes; ++k) {
      // Each window holds bytes k - 1, k and k + 1 of its row, so pixel j of byte k sits at bit 15
      // - j and its neighbours on both sides are at hand.
      r1 = ((r1 << 8) | byteAt(y - 1, k + 1)) & 0xFFFFFF;
      r2 = ((r2 << 8) | byteAt(y - 2, k + 1)) & 0xFFFFFF;
      const uint32_t row = byteAt(y, k);
      const int32_t count = std::min(8, width - (k << 3));
      for (int32_t j = 0; j < count; ++j) {
        // Five pixels from two rows up (x - 2 to x + 2), seven from the row above (x - 3 to x + 3)
        // and the four just coded.
        const uint32_t cx =
            (((r2 >> (13 - j)) & 0x1F) << 11) | (((r1 >> (12 - j)) & 0x7F) << 4) | (cur & 0xF);
        const int32_t bit = int32_t((row >> (7 - j)) & 1);
        encoder->EncodeBit(gb, cx, bit);
        cur = (cur << 1) | uint32_t(bit);
      }
    }
  }
}

namespace {

struct SymbolSize {
  uint32_t index;
  int32_t width;
  int32_t height;
};

}  // namespace

bool EncodeSymbolDictionary(CJbig2_ArithEncoder* encoder, Pixa* templates,
                            const CQV_TypedArray<uint32_t>& symbols, uint32_t* symbolIndex, bool border) {
  const int32_t count = symbols.GetSize();
  CQV_TypedArray<SymbolSize> sized;
  if (count && !sized.SetSize(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    l_int32 w = 0, h = 0;
    pixaGetPixDimensions(templates, int32_t(symbols[i]), &w, &h, nullptr);
    sized[i] = {symbols[i], border ? w - 2 * kJbig2TemplateBorder : w,
                border ? h - 2 * kJbig2TemplateBorder : h};
  }
  SymbolSize* first = sized.GetData();
  // Ascending height, then width, groups equal heights into one class and keeps the height and
  // width differences from going negative.
  std::stable_sort(first, first + count, [](const SymbolSize& a, const SymbolSize& b) {
    return a.height != b.height ? a.height < b.height : a.width < b.width;
  });
  uint32_t position = 0;
  int32_t previousHeight = 0;
  for (int32_t i = 0; i < count;) {
    int32_t end = i;
    while (end < count && sized[end].height == sized[i].height) ++end;
    encoder->EncodeInteger(kJbig2IADH, sized[i].height - previousHeight);
    previousHeight = sized[i].height;
    int32_t previousWidth = 0;
    for (int32_t s = i; s < end; ++s) {
      encoder->EncodeInteger(kJbig2IADW, sized[s].width - previousWidth);
      previousWidth = sized[s].width;
      Pix* full = pixaGetPix(templates, int32_t(sized[s].index), L_CLONE);
      Pix* symbol = border ? pixRemoveBorder(full, kJbig2TemplateBorder) : pixClone(full);
      pixDestroy(&full);
      if (!symbol) return false;
      // Pad bits can enter the contexts near the right edge, where a decoder sees 0. Without a
      // border, this acts on the template's own pixels, since a clone shares them.
      pixSetPadBits(symbol, 0);
      EncodeGenericRegion(encoder, pixGetData(symbol), pixGetWpl(symbol), sized[s].width, sized[s].height,
                          false);
      pixDestroy(&symbol);
      symbolIndex[sized[s].index] = position++;
    }
    encoder->EncodeOOB(kJbig2IADW);
    i = end;
  }
  // Export flags are run lengths starting with "not exported": a run of 0, then all count symbols
  // exported.
  encoder->EncodeInteger(kJbig2IAEX, 0);
  encoder->EncodeInteger(kJbig2IAEX, int32_t(count));
  encoder->FlushEncoder();
  return encoder->Ok();
}

namespace {

struct Placement {
  uint32_t component;
  int32_t x;
  int32_t y;
};

}  // namespace

bool EncodeTextRegion(CJbig2_ArithEncoder* encoder, const uint32_t* globalIndex, uint32_t globalCount,
                      const uint32_t* pageIndex, const CQV_TypedArray<uint32_t>& components, Pta* lowerLeft,
                      Pixa* templates, Numa* classes, int32_t stripWidth, uint32_t codeLength, bool border) {
  if (stripWidth != 1 && stripWidth != 2 && stripWidth != 4 && stripWidth != 8) return true;
  const int32_t count = components.GetSize();
  CQV_TypedArray<Placement> order;
  if (count && !order.SetSize(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    l_float32 x = 0, y = 0;
    ptaGetPt(lowerLeft, int32_t(components[i]), &x, &y);
    order[i] = {components[i], int32_t(x), int32_t(y)};
  }
  Placement* first = order.GetData();
  std::stable_sort(first, first + count, [](const Placement& a, const Placement& b) { return a.y < b.y; });
  encoder->EncodeInteger(kJbig2IADT, 0);
  int32_t previousT = 0, FIRSTS = 0;
  for (int32_t i = 0; i < count;) {
    // Rounds down to the strip's top: y = 13 with stripWidth 4 gives T = 12, and the 1 left over
    // is coded through IAIT.
    const int32_t T = (order[i].y / stripWidth) * stripWidth;
    int32_t end = i;
    while (end < count && order[end].y < T + stripWidth) ++end;
    // Within a strip the order is by x. The strip's end is already fixed, so this cannot move a
    // component to another strip.
    std::stable_sort(first + i, first + end,
                     [](const Placement& a, const Placement& b) { return a.x < b.x; });
    encoder->EncodeInteger(kJbig2IADT, (T - previousT) / stripWidth);
    previousT = T;
    int32_t CURS = 0;
    for (int32_t s = i; s < end; ++s) {
      const Placement& p = order[s];
      if (s == i) {
        encoder->EncodeInteger(kJbig2IAFS, p.x - FIRSTS);
        FIRSTS = p.x;
      } else {
        encoder->EncodeInteger(kJbig2IADS, p.x - CURS);
      }
      if (stripWidth > 1) encoder->EncodeInteger(kJbig2IAIT, p.y - T);
      l_int32 cls = 0;
      numaGetIValue(classes, int32_t(p.component), &cls);
      uint32_t symbol = globalIndex[cls];
      // Page symbols are numbered after the global ones: page position 2 with 10 global symbols is
      // ID 12.
      if (symbol == kJbig2NoSymbol && pageIndex) symbol = pageIndex[cls] + globalCount;
      encoder->EncodeSymbolId(codeLength, symbol);
      l_int32 w = 0;
      pixaGetPixDimensions(templates, cls, &w, nullptr, nullptr);
      // CURS is the symbol's last column, without template borders. After a symbol 8 wide at x =
      // 10 it is 17, so a next one at x = 20 codes 3.
      CURS = p.x + (border ? w - 2 * kJbig2TemplateBorder : w) - 1;
    }
    encoder->EncodeOOB(kJbig2IADS);
    i = end;
  }
  encoder->FlushEncoder();
  return encoder->Ok();
}
