/*
 * Decodes generic and refinement regions and handles the segments that carry them. A handler reads
 * the headers into a procedure object, runs it, and either keeps the bitmap as the segment's
 * result or composes it onto the page. An arithmetic generic region can pause between rows: the
 * procedure, its MQ decoder and its contexts then wait in CJBig2_Decoder until the handler is
 * called again for the same segment. Rows are decoded from bit windows or by single pixel reads,
 * and both ways must form the same context numbers. Refinement regions run without pauses.
 */
#include "core/codec/jbig2/jbig2_generic_region.h"

#include <algorithm>
#include <cstring>

#include "core/codec/fax_codec.h"
#include "core/codec/jbig2/jbig2_decoder.h"

namespace {

// The typical-prediction context of each template.
const uint32_t kSltpContext[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};

// Rows with the adaptive pixels at their nominal places. The two rows above are read a byte
// ahead into 24-bit windows (pixel 8k + m of a row at bit 15 - m while byte k is decoded); eight
// pixels are decoded into a byte and the byte is stored whole.
//
// The context of the first pixel of a row is gathered from the windows; every later one slides
// from the one before: each group of the context moves one pixel on, and the pixel entering
// each group of the rows above comes from its window. Only the pixel just decoded is then
// missing, so the next decision waits for nothing but that bit.
template <int kTemplate>
inline uint32_t FirstContext(uint32_t r1, uint32_t r2) {
  // Pixel 0 is at bit 15 and pixel 3 at bit 12, so the seven bits from bit 12 up are pixels 3 down
  // to -3 of the row above. The context bits of the current row stay 0, as nothing lies left of
  // its first pixel.
  if (kTemplate == 0) return (((r2 >> 13) & 0x1F) << 11) | (((r1 >> 12) & 0x7F) << 4);
  if (kTemplate == 1) return (((r2 >> 13) & 0xF) << 9) | (((r1 >> 12) & 0x3F) << 3);
  if (kTemplate == 2) return (((r2 >> 14) & 0x7) << 7) | (((r1 >> 13) & 0x1F) << 2);
  // Template 3 looks at one row above only, so r2 plays no part.
  return ((r1 >> 13) & 0x3F) << 4;
}

// Bit 'from' of w, moved to bit 'to'.
inline uint32_t BitTo(uint32_t w, int32_t from, int32_t to) {
  // The direction is chosen first because a shift by a negative count is undefined.
  return (from >= to ? w >> (from - to) : w << (to - from)) & (1u << to);
}

// The context of the pixel after pixel j of the current byte, less that pixel's own bit. The
// masks keep the bits that stay inside their group (template 0: row bits 1-3, bits 5-10 of the
// row above, bits 12-15 of the row above that).
template <int kTemplate>
inline uint32_t SlideContext(uint32_t cx, uint32_t r1, uint32_t r2, int32_t j) {
  // For j = 0 the next pixel is 1, and pixel 4 of the row above enters: bit 11 of r1. For j = 7 it
  // is pixel 11, bit 4, which lies in the byte read ahead. The mask clears bits 4 and 11 for the
  // entering pixels and bit 0 for the decoded one.
  if (kTemplate == 0) return ((cx << 1) & 0xF7EE) | BitTo(r1, 11 - j, 4) | BitTo(r2, 12 - j, 11);
  if (kTemplate == 1) return ((cx << 1) & 0x1DF6) | BitTo(r1, 11 - j, 3) | BitTo(r2, 12 - j, 9);
  if (kTemplate == 2) return ((cx << 1) & 0x037A) | BitTo(r1, 12 - j, 2) | BitTo(r2, 13 - j, 7);
  return ((cx << 1) & 0x03EE) | BitTo(r1, 12 - j, 4);
}

// The pixels of the rows above that enter the contexts of the pixels after each of the eight
// of a byte (bits of the windows r1 and r2).
constexpr uint32_t kEnteringAbove1[4] = {0x0FF0, 0x0FF0, 0x1FE0, 0x1FE0};
// The last entry is 0 because template 3 takes nothing from the second row above.
constexpr uint32_t kEnteringAbove2[4] = {0x1FE0, 0x1FE0, 0x3FC0, 0};

// Eight white pixels in a white neighbourhood, decoded at once: context 0 with MPS 0 whose eight
// decisions all take the MPS without renormalising leave A eight Qe lower and nothing else
// changed, and every pixel's context stays 0 while the pixels entering from the rows above are
// white. A blank stretch of a row then costs one test per byte.
inline bool SkipWhiteByte(CJBig2_MQRegisters& mq, const CJBig2_MQContext* gb) {
  const CJBig2_MQContext c0 = gb[0];
  // 0x5601 less QeGap gives Qe. With A = 0xF000 and Qe = 0x0221, eight steps take 0x1108 and leave
  // 0xDEF8, which passes. A fresh context with Qe = 0x5601 goes negative and is decoded normally.
  const int32_t a = int32_t(mq.A) - 8 * (0x5601 - int32_t(c0.QeGap));
  // A shrinks with each step, so if A is still at least 0x8000 and C still below it after the
  // eighth, the same held for the seven before. On refusal the registers are untouched.
  if (c0.MPS != 0 || a < 0x8000 || (mq.C >> 16) >= uint32_t(a)) return false;
  mq.A = uint32_t(a);
  return true;
}

// Whole bytes are unrolled so that every window shift is a constant.
template <int kTemplate>
void DecodeRowNominal(CJBig2_MQRegisters& mq, CJBig2_MQContext* gb, uint8_t* row, const uint8_t* above1,
                      const uint8_t* above2, int32_t width) {
  // Decodes one row into bytes. A null row above stands for the area over the image and reads as
  // white.
  const int32_t bytes = (width + 7) >> 3;
  uint32_t r1 = above1 ? above1[0] : 0;
  uint32_t r2 = above2 ? above2[0] : 0;
  uint32_t cx = 0;
  for (int32_t k = 0; k < bytes; ++k) {
    const bool more = k + 1 < bytes;
    // The mask keeps three bytes: the one before, the current one and the one ahead. Beyond the
    // end of the row, zeros enter.
    r1 = ((r1 << 8) | (above1 && more ? above1[k + 1] : 0)) & 0xFFFFFF;
    r2 = ((r2 << 8) | (above2 && more ? above2[k + 1] : 0)) & 0xFFFFFF;
    if (k == 0) cx = FirstContext<kTemplate>(r1, r2);
    // The last byte may be partial: a width of 10 leaves 2 pixels for byte 1.
    const int32_t count = width - (k << 3) < 8 ? width - (k << 3) : 8;
    uint32_t byte = 0;
    if (count == 8 && cx == 0 &&
        ((r1 & kEnteringAbove1[kTemplate]) | (r2 & kEnteringAbove2[kTemplate])) == 0 &&
        SkipWhiteByte(mq, gb)) {
      row[k] = 0;
      // The context was 0 and no black pixel entered, so cx is also right for the next byte.
      continue;
    }
    if (count == 8) {
#pragma GCC unroll 8
      for (int32_t j = 0; j < 8; ++j) {
        // Prepared before the decision, so that only the new bit has to be added afterwards.
        const uint32_t next = SlideContext<kTemplate>(cx, r1, r2, j);
        const uint32_t bit = JBig2MQDecode(mq, &gb[cx]);
        cx = next | bit;
        byte = (byte << 1) | bit;
      }
    } else {
      for (int32_t j = 0; j < count; ++j) {
        const uint32_t next = SlideContext<kTemplate>(cx, r1, r2, j);
        const uint32_t bit = JBig2MQDecode(mq, &gb[cx]);
        cx = next | bit;
        // Pixels of a partial byte are placed from the top bit down, and the unused low bits stay
        // 0.
        byte |= bit << (7 - j);
      }
    }
    row[k] = uint8_t(byte);
    // A wide row on data that has run out would otherwise decode millions of pixels of nothing
    // before the row's end notices.
    if (JBig2MQExhausted(mq)) return;
  }
}

// Any adaptive pixel positions and the skip bitmap: every context from pixel reads.
void DecodeRowGeneral(CJBig2_MQRegisters& mq, CJBig2_MQContext* gb, CJBig2_Bitmap* image, int32_t y,
                      const CJBig2_GenericProc& proc) {
  const int16_t* at = proc.GBAT;
  auto P = [image](int32_t x, int32_t y) { return uint32_t(image->GetPixel(x, y)); };
  const int32_t width = int32_t(proc.GBW);
  const CJBig2_Bitmap* skip = proc.USESKIP ? proc.SKIP : nullptr;
  // The quick test reads whole bytes, so a row pointer is taken only when the skip bitmap covers
  // this row over the full width.
  const uint8_t* skipRow =
      skip && skip->m_pData && y < skip->m_Height && width <= skip->m_Width ? skip->Row(y) : nullptr;
  for (int32_t x = 0; x < width; ++x) {
    // Tested every 64 pixels, which bounds the work done on data that has run out. The caller
    // tests again after the row.
    if ((x & 63) == 0 && JBig2MQExhausted(mq)) return;
    if (skip) {
      // Skipped pixels cost no data; a grid that lies mostly outside its region would
      // otherwise be walked pixel by pixel for nothing.
      if (skipRow && (x & 31) == 0 && x + 32 <= width) {
        const uint8_t* word = skipRow + (x >> 3);
        if ((word[0] & word[1] & word[2] & word[3]) == 0xFF) {
          // With the loop's own increment this advances 32 pixels, so x stays a multiple of 32 for
          // the next word test.
          x += 31;
          continue;
        }
      }
      if (skip->GetPixel(x, y)) continue;
    }
    uint32_t cx;
    // Each template has its own bit order, which must match FirstContext and SlideContext. With
    // the nominal offset (3, -1), the first adaptive pixel of template 0 lands on bit 4, just
    // where the windows put it.
    switch (proc.GBTEMPLATE) {
      case 0:
        cx = P(x - 1, y) | P(x - 2, y) << 1 | P(x - 3, y) << 2 | P(x - 4, y) << 3 |
             P(x + at[0], y + at[1]) << 4 | P(x + 2, y - 1) << 5 | P(x + 1, y - 1) << 6 | P(x, y - 1) << 7 |
             P(x - 1, y - 1) << 8 | P(x - 2, y - 1) << 9 | P(x + at[2], y + at[3]) << 10 |
             P(x + at[4], y + at[5]) << 11 | P(x + 1, y - 2) << 12 | P(x, y - 2) << 13 |
             P(x - 1, y - 2) << 14 | P(x + at[6], y + at[7]) << 15;
        break;
      case 1:
        cx = P(x - 1, y) | P(x - 2, y) << 1 | P(x - 3, y) << 2 | P(x + at[0], y + at[1]) << 3 |
             P(x + 2, y - 1) << 4 | P(x + 1, y - 1) << 5 | P(x, y - 1) << 6 | P(x - 1, y - 1) << 7 |
             P(x - 2, y - 1) << 8 | P(x + 2, y - 2) << 9 | P(x + 1, y - 2) << 10 | P(x, y - 2) << 11 |
             P(x - 1, y - 2) << 12;
        break;
      case 2:
        cx = P(x - 1, y) | P(x - 2, y) << 1 | P(x + at[0], y + at[1]) << 2 | P(x + 1, y - 1) << 3 |
             P(x, y - 1) << 4 | P(x - 1, y - 1) << 5 | P(x - 2, y - 1) << 6 | P(x + 1, y - 2) << 7 |
             P(x, y - 2) << 8 | P(x - 1, y - 2) << 9;
        break;
      default:
        cx = P(x - 1, y) | P(x - 2, y) << 1 | P(x - 3, y) << 2 | P(x - 4, y) << 3 |
             P(x + at[0], y + at[1]) << 4 | P(x + 1, y - 1) << 5 | P(x, y - 1) << 6 | P(x - 1, y - 1) << 7 |
             P(x - 2, y - 1) << 8 | P(x - 3, y - 1) << 9;
        break;
    }
    // Only black pixels are written, which relies on the image having been filled with 0 before
    // the first row.
    if (JBig2MQDecode(mq, &gb[cx])) image->SetPixel(x, y, 1);
  }
}

}  // namespace

CJBig2_MQContext* JBig2NewContexts(CJBig2_Module* module, uint32_t count) {
  auto* contexts = JBig2AllocArray<CJBig2_MQContext>(module, count);
  // Zeroed memory is a valid starting state: QeGap 0 stands for Qe 0x5601, and the more probable
  // symbol is 0.
  if (contexts) std::memset(contexts, 0, sizeof(CJBig2_MQContext) * count);
  return contexts;
}

// The status starts as -1, the error value, so ContinueGeneric called before a start returns an
// error.
CJBig2_GenericProc::CJBig2_GenericProc(CJBig2_Module* module)
    : CJBig2_Object(module),
      m_CurrentRow(0),
      m_pCurrentRowPointer(nullptr),
      m_pPause(nullptr),
      m_Status(-1),
      m_ppOutput(nullptr),
      m_pMQ(nullptr),
      m_pContexts(nullptr),
      m_ContextCount(0),
      m_Mode(0),
      m_LTP(0),
      m_Slice{0, 0, 0, 0},
      MMR(0),
      GBW(0),
      GBH(0),
      GBTEMPLATE(0),
      TPGDON(0),
      USESKIP(0),
      SKIP(nullptr),
      GBAT{0, 0, 0, 0, 0, 0, 0, 0} {}

// Tells whether the window decoder may be used. It has the nominal positions built into its masks,
// so one differing offset or a skip bitmap sends the region to DecodeRowGeneral.
bool CJBig2_GenericProc::UsesNominalPixels() const {
  if (USESKIP) return false;
  switch (GBTEMPLATE) {
    case 0:
      return GBAT[0] == 3 && GBAT[1] == -1 && GBAT[2] == -3 && GBAT[3] == -1 && GBAT[4] == 2 &&
             GBAT[5] == -2 && GBAT[6] == -2 && GBAT[7] == -2;
    case 1:
      return GBAT[0] == 3 && GBAT[1] == -1;
    // Templates 2 and 3 share the nominal position (2, -1).
    default:
      return GBAT[0] == 2 && GBAT[1] == -1;
  }
}

// Decodes from m_CurrentRow until the region ends, the data runs out or a pause is asked for.
// Everything needed to go on is left in members: the row, the prediction state and the MQ
// registers.
int32_t CJBig2_GenericProc::DecodeRows(CJBig2_Bitmap* image, IQV_PauseMonitor* pause) {
  const bool nominal = UsesNominalPixels();
  const uint32_t firstRow = m_CurrentRow;
  CJBig2_MQContext* gb = m_pContexts;
  // The decoder's registers live in a local copy for the length of the loop.
  CJBig2_MQRegisters mq = m_pMQ->m_R;
  int32_t status = kJBig2Finished;
  while (m_CurrentRow < GBH) {
    const int32_t y = int32_t(m_CurrentRow);
    // The decoded bit toggles the state rather than setting it. As m_LTP is a member, the state
    // survives a pause.
    if (TPGDON) m_LTP ^= JBig2MQDecode(mq, &gb[kSltpContext[GBTEMPLATE & 3]]);
    if (m_LTP) {
      // A typical row repeats the row above and costs no more than the one decision.
      image->CopyRow(y, y - 1);
    } else if (nominal) {
      uint8_t* row = image->Row(y);
      // Row 0 has no row above and row 1 has just one; the missing ones are passed as null.
      const uint8_t* above1 = y >= 1 ? row - image->m_Stride : nullptr;
      const uint8_t* above2 = y >= 2 ? above1 - image->m_Stride : nullptr;
      switch (GBTEMPLATE) {
        case 0:
          DecodeRowNominal<0>(mq, gb, row, above1, above2, int32_t(GBW));
          break;
        case 1:
          DecodeRowNominal<1>(mq, gb, row, above1, above2, int32_t(GBW));
          break;
        case 2:
          DecodeRowNominal<2>(mq, gb, row, above1, above2, int32_t(GBW));
          break;
        default:
          DecodeRowNominal<3>(mq, gb, row, above1, above2, int32_t(GBW));
          break;
      }
    } else {
      DecodeRowGeneral(mq, gb, image, y, *this);
    }
    ++m_CurrentRow;
    // Exhausted data is an error even after the last row, since pixels decoded from nothing cannot
    // be relied on.
    if (JBig2MQExhausted(mq)) {
      status = kJBig2StatusError;
      break;
    }
    // No pause is taken after the last row, so a complete region is reported as finished at once.
    if (m_CurrentRow < GBH && pause && pause->ShouldPauseNow()) {
      status = kJBig2ToBeContinued;
      break;
    }
  }
  // Without this copy back, a resumed call would decode from old registers.
  m_pMQ->m_R = mq;
  // The slice covers just the rows of this call. If the first call stops after row 99, the next
  // slice starts at 100, and the caller can compose each part once.
  m_Slice = {0, int32_t(firstRow), image->m_Width, int32_t(m_CurrentRow)};
  m_Status = status;
  // Reset only after the slice has taken the final row number.
  if (status == kJBig2Finished) m_CurrentRow = 0;
  return status;
}

// Decodes a whole region in one call, without pauses. The caller owns the returned bitmap and
// keeps the decoder and the contexts, whose adapted state it may use again.
CJBig2_Bitmap* CJBig2_GenericProc::DecodeGenericArith(CJBig2_MQDecoder* decoder, CJBig2_MQContext* contexts) {
  if (GBW == 0 || GBH == 0) return JBig2New<CJBig2_Bitmap>(m_pModule, int32_t(GBW), int32_t(GBH));
  CJBig2_Bitmap* image = JBig2New<CJBig2_Bitmap>(m_pModule, int32_t(GBW), int32_t(GBH));
  if (!image || !image->m_pData) {
    m_pModule->ReportError(
        "Generic region decoding procedure: Create Image Failed with width = %d, height = %d\n", GBW, GBH);
    JBig2Delete(image);
    return nullptr;
  }
  image->Fill(0);
  m_pMQ = decoder;
  m_pContexts = contexts;
  m_LTP = 0;
  m_CurrentRow = 0;
  m_Mode = 1;
  // A partly decoded image is not handed out: an error deletes it and gives null.
  if (DecodeRows(image, nullptr) != kJBig2Finished) {
    JBig2Delete(image);
    return nullptr;
  }
  return image;
}

int32_t CJBig2_GenericProc::StartGenericArith(CJBig2_Bitmap** slot, CJBig2_MQDecoder* decoder,
                                              CJBig2_MQContext* contexts, uint32_t contextCount,
                                              IQV_PauseMonitor* pause) {
  // An empty region finishes without creating a bitmap and leaves the slot as it was.
  if (GBW == 0 || GBH == 0) {
    m_Status = kJBig2Finished;
    return m_Status;
  }
  m_Status = kJBig2Decoding;
  m_pPause = pause;
  // A bitmap already in the slot is used again and cleared below.
  if (!*slot) *slot = JBig2New<CJBig2_Bitmap>(m_pModule, int32_t(GBW), int32_t(GBH));
  if (!*slot || !(*slot)->m_pData) {
    JBig2Delete(*slot);
    *slot = nullptr;
    m_pModule->ReportError(
        "Generic region decoding procedure: Create Image Failed with width = %d, height = %d\n", GBW, GBH);
    m_Status = kJBig2StatusError;
    return m_Status;
  }
  m_Mode = 1;
  // The address of the slot is kept, not the bitmap, so the slot must stay in place until decoding
  // ends. The segment handler passes the segment's own result field.
  m_ppOutput = slot;
  m_pMQ = decoder;
  m_pContexts = contexts;
  m_ContextCount = contextCount;
  (*slot)->Fill(0);
  m_LTP = 0;
  m_CurrentRow = 0;
  return DecodeRows(*slot, pause);
}

int32_t CJBig2_GenericProc::ContinueGeneric(IQV_PauseMonitor* pause) {
  // Finished and failed regions return their status unchanged, so a surplus call does no harm to
  // the bitmap.
  if (m_Status != kJBig2ToBeContinued) return m_Status;
  if (m_Mode != 1 || !m_ppOutput || !*m_ppOutput) {
    m_Status = kJBig2StatusError;
    return m_Status;
  }
  m_pPause = pause;
  return DecodeRows(*m_ppOutput, pause);
}

// Decodes fax-coded data in one go and moves the reader on to the bit where the fax decoder
// stopped.
int32_t CJBig2_GenericProc::DecodeGenericMMR(CJBig2_Bitmap** slot, CJBig2_StreamReader* reader) {
  *slot = JBig2New<CJBig2_Bitmap>(m_pModule, int32_t(GBW), int32_t(GBH));
  if (!*slot || !(*slot)->m_pData) {
    JBig2Delete(*slot);
    *slot = nullptr;
    m_pModule->ReportError(
        "Generic region decoding procedure: Create Image Failed with width = %d, height = %d\n", GBW, GBH);
    m_Status = kJBig2StatusError;
    return m_Status;
  }
  CJBig2_Bitmap* image = *slot;
  const uint64_t start = reader->BitPosition();
  // The fax decoder counts bits in a signed 32-bit integer, so a larger start position is held at
  // the maximum.
  int32_t position = start > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(start);
  // Every coded row takes at least one bit, and a row that takes none stays white along with
  // all rows after it; so rows beyond the bits that are left are white, and are not walked.
  const uint64_t bitsLeft =
      uint64_t(reader->m_Length) * 8 > start ? uint64_t(reader->m_Length) * 8 - start : 0;
  // With 320 bits left, a region of 1000 rows passes 320 to the fax decoder.
  const uint32_t codedRows = uint32_t(std::min<uint64_t>(GBH, bitsLeft));
  if (codedRows > 0)
    FaxG4DecodeRows(reader->m_pData, reader->m_Length, &position, image->m_pData, int32_t(GBW),
                    int32_t(codedRows), image->m_Stride);
  // Bit position 37 becomes byte 4, bit 5.
  reader->m_ByteOffset = uint32_t(position) >> 3;
  reader->m_BitOffset = uint32_t(position) & 7;
  const size_t codedBytes = size_t(image->m_Stride) * codedRows;
  // The fax decoder's rows have set bits for white and JBIG2 uses them for black, so the coded
  // rows are inverted.
  for (size_t i = 0; i < codedBytes; ++i) image->m_pData[i] = uint8_t(~image->m_pData[i]);
  // The rows not decoded are set to white directly, after the inversion and outside its range.
  std::memset(image->m_pData + codedBytes, 0, size_t(image->m_Stride) * GBH - codedBytes);
  m_Status = kJBig2Finished;
  return m_Status;
}

CJBig2_RefineProc::CJBig2_RefineProc(CJBig2_Module* module)
    : CJBig2_Object(module),
      GRW(0),
      GRH(0),
      GRTEMPLATE(0),
      GRREFERENCE(nullptr),
      GRREFERENCEDX(0),
      GRREFERENCEDY(0),
      TPGRON(0),
      GRAT{0, 0, 0, 0} {}

// Decodes a bitmap as a correction of GRREFERENCE. The context of a pixel mixes reference pixels
// around it with pixels already decoded. Null is returned on failure, and the caller owns the
// result.
CJBig2_Bitmap* CJBig2_RefineProc::DecodeRefinement(CJBig2_MQDecoder* decoder, CJBig2_MQContext* gr) {
  if (GRW == 0 || GRH == 0) return JBig2New<CJBig2_Bitmap>(m_pModule, int32_t(GRW), int32_t(GRH));
  if (uint64_t(GRW) * GRH > 0xFFFFFFFFu) return nullptr;
  CJBig2_Bitmap* image = JBig2New<CJBig2_Bitmap>(m_pModule, int32_t(GRW), int32_t(GRH));
  if (!image) return nullptr;
  if (!image->m_pData) {
    // Decoding pixels that cannot be stored would only spend time on data that is lost.
    m_pModule->ReportError(
        "Generic refinement region decoding procedure: Create Image Failed with width = %d, height = %d\n",
        GRW, GRH);
    JBig2Delete(image);
    return nullptr;
  }
  image->Fill(0);
  const CJBig2_Bitmap* ref = GRREFERENCE;
  // Without a reference, every reference pixel reads as 0.
  auto R = [ref](int32_t x, int32_t y) { return ref ? uint32_t(ref->GetPixel(x, y)) : 0u; };
  auto D = [image](int32_t x, int32_t y) { return uint32_t(image->GetPixel(x, y)); };
  // The context in which just the centre reference pixel is set: bit 4 in template 0, bit 3 in
  // template 1.
  const uint32_t sltp = GRTEMPLATE ? 0x0008 : 0x0010;
  int32_t LTP = 0;
  CJBig2_MQRegisters mq = decoder->m_R;
  bool failed = false;
  for (int32_t y = 0; y < int32_t(GRH) && !failed; ++y) {
    if (TPGRON) LTP ^= JBig2MQDecode(mq, &gr[sltp]);
    uint8_t* row = image->Row(y);
    for (int32_t x = 0; x < int32_t(GRW); ++x) {
      // Leaves the row early; the test after the row then marks the decoding as failed.
      if ((x & 63) == 0 && JBig2MQExhausted(mq)) break;
      // Shifts the position from the region into the reference bitmap.
      const int32_t rx = x - GRREFERENCEDX;
      const int32_t ry = y - GRREFERENCEDY;
      // In a typical row, a pixel whose nine reference pixels all agree takes their value and
      // costs no data. The others are decoded as usual.
      if (LTP) {
        const uint32_t centre = R(rx, ry);
        bool uniform = true;
        for (int32_t dy = -1; dy <= 1 && uniform; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx)
            if (R(rx + dx, ry + dy) != centre) {
              uniform = false;
              break;
            }
        if (uniform) {
          // The first pixel is the top bit: x = 10 sets 0x20 in byte 1.
          if (centre) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
          continue;
        }
      }
      uint32_t cx;
      // Template 0 makes a 13-bit context and template 1 a 10-bit one. The first adaptive pair
      // looks into the image being decoded, the second into the reference.
      if (GRTEMPLATE == 0) {
        cx = R(rx + 1, ry + 1) | R(rx, ry + 1) << 1 | R(rx - 1, ry + 1) << 2 | R(rx + 1, ry) << 3 |
             R(rx, ry) << 4 | R(rx - 1, ry) << 5 | R(rx + 1, ry - 1) << 6 | R(rx, ry - 1) << 7 |
             R(rx + GRAT[2], ry + GRAT[3]) << 8 | D(x - 1, y) << 9 | D(x + 1, y - 1) << 10 |
             D(x, y - 1) << 11 | D(x + GRAT[0], y + GRAT[1]) << 12;
      } else {
        cx = R(rx + 1, ry + 1) | R(rx, ry + 1) << 1 | R(rx + 1, ry) << 2 | R(rx, ry) << 3 |
             R(rx - 1, ry) << 4 | R(rx, ry - 1) << 5 | D(x - 1, y) << 6 | D(x + 1, y - 1) << 7 |
             D(x, y - 1) << 8 | D(x - 1, y - 1) << 9;
      }
      // Written at once, because the next pixel's context reads this one through D(x - 1, y).
      if (JBig2MQDecode(mq, &gr[cx])) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
    failed = JBig2MQExhausted(mq);
  }
  decoder->m_R = mq;
  if (failed) {
    JBig2Delete(image);
    return nullptr;
  }
  return image;
}

// Entered once for a region without pauses, and again after each pause. A pending procedure marks
// the later calls, which skip the header and go on decoding.
int32_t HandleGenericRegionSegment(CJBig2_Decoder* decoder, CJBig2_SegmentRecord* segment,
                                   IQV_PauseMonitor* pause) {
  CJBig2_Module* module = decoder->m_pModule;
  CJBig2_StreamReader* reader = decoder->m_pReader;
  CJBig2_GenericProc* proc = decoder->m_pPendingGeneric;
  // A reference into the decoder object, so the header read on the first call is still there after
  // a pause.
  CJBig2_RegionHeader& region = decoder->m_PendingRegion;
  const uint8_t type = segment->Type();
  // The bitmap is built directly in the segment's result, which also gives the procedure a slot
  // that lasts across pauses.
  auto** slot = reinterpret_cast<CJBig2_Bitmap**>(&segment->m_pResult);
  if (!proc) {
    proc = JBig2New<CJBig2_GenericProc>(module);
    if (!proc) return kJBig2Error;
    // Stored before anything can fail, so that DeletePendingGeneric can remove it on each error
    // path.
    decoder->m_pPendingGeneric = proc;
    uint8_t flags = 0;
    if (decoder->ParseRegionHeader(&region) != 0 || !reader->ReadByte(&flags)) {
      module->ReportError("generic region segment : data header too short.");
      decoder->DeletePendingGeneric();
      return kJBig2TooShort;
    }
    if (region.height < 0 || region.width < 0) {
      module->ReportError("generic region segment : wrong data.");
      decoder->DeletePendingGeneric();
      return kJBig2Failed;
    }
    proc->GBW = uint32_t(region.width);
    proc->GBH = uint32_t(region.height);
    // Flag byte 0x08, which the generic encoder writes for typical prediction, gives MMR 0,
    // template 0 and TPGDON 1.
    proc->MMR = flags & 1;
    proc->GBTEMPLATE = (flags >> 1) & 3;
    proc->TPGDON = (flags >> 3) & 1;
    if (!proc->MMR) {
      // Template 0 has four adaptive pixels of two bytes each, the other templates have one.
      // Fax-coded regions carry none.
      const int32_t count = proc->GBTEMPLATE == 0 ? 8 : 2;
      for (int32_t i = 0; i < count; ++i) {
        uint8_t value;
        if (!reader->ReadByte(&value)) {
          module->ReportError("generic region segment : data header too short.");
          decoder->DeletePendingGeneric();
          return kJBig2TooShort;
        }
        proc->GBAT[i] = int8_t(value);
      }
    }
    proc->USESKIP = 0;
    segment->m_ResultKind = kJBig2ResultBitmap;
    if (proc->MMR) {
      proc->DecodeGenericMMR(slot, reader);
      if (!*slot) {
        decoder->DeletePendingGeneric();
        return kJBig2Error;
      }
      reader->Align();
    }
  }
  if (!proc->MMR) {
    const uint32_t count = JBig2GenericContextCount(proc->GBTEMPLATE);
    // Created on the first call only. The contexts adapt with each decision, so a resumed region
    // must go on with the same ones.
    if (!decoder->m_pPendingContexts) decoder->m_pPendingContexts = JBig2NewContexts(module, count);
    if (!decoder->m_pPendingContexts) {
      decoder->DeletePendingGeneric();
      return kJBig2Error;
    }
    int32_t status;
    if (!decoder->m_pPendingMQ) {
      // Made only after all header bytes are read, because the coded data begins at the reader's
      // position.
      decoder->m_pPendingMQ = JBig2New<CJBig2_MQDecoder>(module, reader);
      if (!decoder->m_pPendingMQ) {
        decoder->DeletePendingGeneric();
        return kJBig2Error;
      }
      status =
          proc->StartGenericArith(slot, decoder->m_pPendingMQ, decoder->m_pPendingContexts, count, pause);
    } else {
      status = proc->ContinueGeneric(pause);
    }
    decoder->m_Status = status;
    if (status == kJBig2ToBeContinued) {
      // Type 36 is an intermediate region, which is kept for later segments and not drawn, so a
      // pause has nothing to show.
      if (type == 36) return kJBig2Success;
      decoder->GrowPageFor(region);
      // Draws only the rows of this slice, which lets a partial page be shown. Drawing a row twice
      // would spoil it under an operator such as XOR.
      if (decoder->m_pPageBitmap && *slot)
        decoder->m_pPageBitmap->ComposeFrom(region.x + proc->m_Slice.left, region.y + proc->m_Slice.top,
                                            *slot, region.flags & 3, &proc->m_Slice);
      return kJBig2Success;
    }
    JBig2Delete(decoder->m_pPendingMQ);
    decoder->m_pPendingMQ = nullptr;
    // No bitmap means that it could not be created or that the region was empty.
    if (!*slot) {
      module->Release(decoder->m_pPendingContexts);
      decoder->m_pPendingContexts = nullptr;
      decoder->m_Status = kJBig2StatusError;
      decoder->DeletePendingGeneric();
      return kJBig2Error;
    }
    module->Release(decoder->m_pPendingContexts);
    decoder->m_pPendingContexts = nullptr;
    reader->Align();
    // Steps over the two-byte marker that ends arithmetic-coded data.
    reader->Skip(2);
  }
  // Finish.
  if (type == 36) {
    // The bitmap stays with the segment as its result, where a refinement region can find it.
    decoder->DeletePendingGeneric();
    return kJBig2Success;
  }
  decoder->GrowPageFor(region);
  int32_t composed = 0;
  if (decoder->m_pPageBitmap) {
    // Fax data is decoded whole and drawn whole. Arithmetic data draws just the last slice here,
    // since earlier ones were drawn at the pauses.
    if (proc->MMR)
      composed = decoder->m_pPageBitmap->ComposeFrom(region.x, region.y, *slot, region.flags & 3);
    else
      composed =
          decoder->m_pPageBitmap->ComposeFrom(region.x + proc->m_Slice.left, region.y + proc->m_Slice.top,
                                              *slot, region.flags & 3, &proc->m_Slice);
  }
  JBig2Delete(*slot);
  *slot = nullptr;
  // The bitmap is gone, so the kind must say so: later segments test it before they use the
  // pointer.
  segment->m_ResultKind = kJBig2ResultNone;
  // Must follow the composition, which still reads the slice from the procedure.
  decoder->DeletePendingGeneric();
  return composed ? kJBig2Success : kJBig2Error;
}

// Reads the header, finds the reference bitmap, decodes in one call and then keeps or draws the
// result.
int32_t HandleRefinementRegionSegment(CJBig2_Decoder* decoder, CJBig2_SegmentRecord* segment) {
  CJBig2_Module* module = decoder->m_pModule;
  CJBig2_StreamReader* reader = decoder->m_pReader;
  CJBig2_RefineProc* proc = JBig2New<CJBig2_RefineProc>(module);
  if (!proc) return kJBig2Error;
  CJBig2_RegionHeader region;
  uint8_t flags = 0;
  int32_t code = kJBig2Success;
  if (decoder->ParseRegionHeader(&region) != 0 || !reader->ReadByte(&flags)) {
    code = kJBig2TooShort;
  } else {
    proc->GRTEMPLATE = flags & 1;
    proc->TPGRON = (flags >> 1) & 1;
    // Template 1 has no adaptive pixels, so no bytes follow its flags.
    if (proc->GRTEMPLATE == 0) {
      for (int32_t i = 0; i < 4 && code == kJBig2Success; ++i) {
        uint8_t value;
        if (!reader->ReadByte(&value))
          code = kJBig2TooShort;
        else
          proc->GRAT[i] = int8_t(value);
      }
    }
  }
  if (code != kJBig2Success) {
    module->ReportError("generic refinement region segment : data header too short.");
    JBig2Delete(proc);
    return code;
  }
  proc->GRW = uint32_t(region.width);
  proc->GRH = uint32_t(region.height);
  if (segment->m_ReferredCount > 0) {
    const CJBig2_Bitmap* reference = nullptr;
    // The first referred segment that holds an intermediate region (text 4, halftone 20, generic
    // 36, refinement 40) becomes the reference. A referred number that cannot be found before that
    // is an error.
    for (int32_t i = 0; i < segment->m_ReferredCount; ++i) {
      CJBig2_SegmentRecord* referred = decoder->FindSegment(segment->m_pReferred[i]);
      if (!referred) {
        module->ReportError("generic refinement region segment : can't find refered to segments");
        JBig2Delete(proc);
        return kJBig2Error;
      }
      const uint8_t t = referred->Type();
      if ((t == 4 || t == 20 || t == 36 || t == 40) && referred->m_ResultKind == kJBig2ResultBitmap) {
        reference = static_cast<const CJBig2_Bitmap*>(referred->m_pResult);
        break;
      }
    }
    if (!reference) {
      module->ReportError("generic refinement region segment : can't find refered to intermediate region");
      JBig2Delete(proc);
      return kJBig2Error;
    }
    // Borrowed from the referred segment, which keeps ownership.
    proc->GRREFERENCE = reference;
  } else {
    // A segment that refers to nothing refines what is already on the page.
    proc->GRREFERENCE = decoder->m_pPageBitmap;
  }
  proc->GRREFERENCEDX = 0;
  proc->GRREFERENCEDY = 0;
  CJBig2_MQContext* contexts =
      JBig2NewContexts(module, JBig2RefinementContextCount(uint32_t(proc->GRTEMPLATE)));
  // Each step runs only if the one before succeeded, so a single test of result below covers all
  // three.
  CJBig2_MQDecoder* mq = contexts ? JBig2New<CJBig2_MQDecoder>(module, reader) : nullptr;
  CJBig2_Bitmap* result = mq ? proc->DecodeRefinement(mq, contexts) : nullptr;
  JBig2Delete(mq);
  module->Release(contexts);
  // The helpers are released before that test, so failure needs no cleanup of its own.
  JBig2Delete(proc);
  if (!result) return kJBig2Error;
  reader->Align();
  reader->Skip(2);
  segment->m_ResultKind = kJBig2ResultBitmap;
  // Type 40 is the intermediate form: the segment takes over the bitmap for later use.
  if (segment->Type() == 40) {
    segment->m_pResult = result;
    return kJBig2Success;
  }
  segment->m_ResultKind = kJBig2ResultNone;
  // PlaceRegion deletes the bitmap, so it must not be touched after this call.
  decoder->PlaceRegion(region, result);
  return kJBig2Success;
}
