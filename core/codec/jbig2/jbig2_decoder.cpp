/*
 * Walks the segments of a JBIG2 stream, hands each one to the handler for its type and composes
 * the regions onto one page bitmap. DecodeToNewBitmap and DecodeIntoBuffer first decode the global
 * segments, then enter Resume, which picks the routine for the current stage. Sequential streams
 * alternate header and data, whereas random-access streams list the headers first and the data
 * after them. Finished segments stay in a list so that later ones can refer to their results. A
 * pause is a return of 0 with m_Status set to kJBig2ToBeContinued, and m_Stage records where to go
 * on.
 */
#include "core/codec/jbig2/jbig2_decoder.h"

#include <algorithm>
#include <cstring>

#include "core/codec/jbig2/jbig2_generic_region.h"
#include "core/codec/jbig2/jbig2_halftone.h"
#include "core/codec/jbig2/jbig2_huffman.h"
#include "core/codec/jbig2/jbig2_symbol_dictionary.h"
#include "core/runtime/binary_buffer.h"
#include "core/runtime/memory_manager.h"

CJBig2_SegmentRecord::CJBig2_SegmentRecord(CJBig2_Module* module)
    : CJBig2_Object(module),
      m_Number(0),
      m_Flags(0),
      m_ReferredCount(0),
      m_pReferred(nullptr),
      m_PageAssociation(0),
      m_DataLength(0),
      m_HeaderLength(0),
      m_pData(nullptr),
      m_ResultKind(kJBig2ResultNone),
      m_pResult(nullptr) {}

CJBig2_SegmentRecord::~CJBig2_SegmentRecord() {
  m_pModule->Release(m_pReferred);
  // m_pResult is untyped, so the kind alone selects the right delete. Whoever stores a result must
  // set both together, or the object leaks or is deleted as the wrong type.
  switch (m_ResultKind) {
    case kJBig2ResultBitmap:
      JBig2Delete(static_cast<CJBig2_Bitmap*>(m_pResult));
      break;
    case kJBig2ResultSymbols:
      JBig2Delete(static_cast<CJBig2_SymbolDictionary*>(m_pResult));
      break;
    case kJBig2ResultPatterns:
      JBig2Delete(static_cast<CJBig2_PatternDictionary*>(m_pResult));
      break;
    case kJBig2ResultTable:
      JBig2Delete(static_cast<CJBig2_CodeTable*>(m_pResult));
      break;
    default:
      break;
  }
}

// Stage 10 matches no case in Resume, so resuming before one of the two decode entry points fails
// instead of reading. The allocations made here can fail silently; Create checks them.
CJBig2_Decoder::CJBig2_Decoder(CJBig2_Module* module, const uint8_t* data, uint32_t size, int32_t streamKind,
                               IQV_PauseMonitor* pause)
    : CJBig2_Object(module),
      m_pGlobals(nullptr),
      m_StreamKind(streamKind),
      m_pReader(JBig2New<CJBig2_StreamReader>(module, data, size)),
      m_bPageOpen(0),
      m_pSegments(JBig2New<CJBig2_PtrArray<CJBig2_SegmentRecord>>(module, 8)),
      m_pPages(JBig2New<CJBig2_PtrArray<CJBig2_PageInfoRecord>>(module, 1)),
      m_pPageBitmap(nullptr),
      m_bBufferMode(0),
      m_NextIndex(0),
      m_pPause(pause),
      m_Stage(10),
      m_Status(kJBig2StatusNew),
      m_pPendingMQ(nullptr),
      m_pPendingGeneric(nullptr),
      m_pPendingContexts(nullptr),
      m_pCurrentSegment(nullptr),
      m_DataStart(0),
      m_PendingRegion{0, 0, 0, 0, 0},
      m_NextDataOffset(0) {}

CJBig2_Decoder::~CJBig2_Decoder() {
  JBig2Delete(m_pPendingMQ);
  JBig2Delete(m_pPendingGeneric);
  m_pModule->Release(m_pPendingContexts);
  JBig2Delete(m_pGlobals);
  JBig2Delete(m_pPages);
  JBig2Delete(m_pPageBitmap);
  JBig2Delete(m_pReader);
  JBig2Delete(m_pCurrentSegment);
  JBig2Delete(m_pSegments);
}

// Returns a complete decoder or null, never one that lacks its reader or lists. Globals become a
// nested decoder of the embedded kind, which has no file header to parse; null or zero-length
// globals are simply left out.
CJBig2_Decoder* CJBig2_Decoder::Create(CJBig2_Module* module, const uint8_t* globals, uint32_t globalsSize,
                                       const uint8_t* data, uint32_t size, int32_t streamKind,
                                       IQV_PauseMonitor* pause) {
  CJBig2_Decoder* decoder = JBig2New<CJBig2_Decoder>(module, data, size, streamKind, pause);
  if (!decoder) return nullptr;
  bool ok = decoder->m_pReader && decoder->m_pSegments && decoder->m_pPages;
  if (ok && globals && globalsSize) {
    decoder->m_pGlobals = JBig2New<CJBig2_Decoder>(module, globals, globalsSize, kJBig2Embedded, pause);
    ok = decoder->m_pGlobals && decoder->m_pGlobals->m_pReader && decoder->m_pGlobals->m_pSegments &&
         decoder->m_pGlobals->m_pPages;
  }
  if (!ok) {
    JBig2Delete(decoder);
    return nullptr;
  }
  return decoder;
}

void CJBig2_Decoder::DeletePendingGeneric() {
  JBig2Delete(m_pPendingGeneric);
  m_pPendingGeneric = nullptr;
}

// On completion the page passes to the caller and the member is cleared, so the destructor cannot
// delete it too. While paused, the output stays null and the decoder keeps the page. A finished
// stream without a page gives code 0 and a null bitmap.
int32_t CJBig2_Decoder::DecodeToNewBitmap(IQV_PauseMonitor* pause, CJBig2_Bitmap** bitmap) {
  *bitmap = nullptr;
  m_Stage = 0;
  if (m_pGlobals) {
    // Global segments carry no page, so they never pause.
    const int32_t code = m_pGlobals->DecodeSequential(nullptr);
    // End of file only means that the globals' reader had nothing left, which is no reason to
    // refuse the page.
    if (code != 0 && code != kJBig2EndOfFile) return code;
  }
  m_bBufferMode = 0;
  const int32_t code = Resume(pause);
  if (code == 0 && m_Status != kJBig2ToBeContinued) {
    *bitmap = m_pPageBitmap;
    m_pPageBitmap = nullptr;
  }
  return code;
}

int32_t CJBig2_Decoder::DecodeIntoBuffer(uint8_t* buffer, int32_t width, int32_t height, int32_t pitch,
                                         IQV_PauseMonitor* pause) {
  if (m_pGlobals) {
    const int32_t code = m_pGlobals->DecodeSequential(nullptr);
    if (code != 0 && code != kJBig2EndOfFile) {
      m_Status = kJBig2StatusError;
      return code;
    }
  }
  m_Stage = 0;
  JBig2Delete(m_pPageBitmap);
  // The bitmap wraps the caller's rows, and buffer mode then stops a page information segment from
  // replacing it or a striped page from growing it.
  m_pPageBitmap = JBig2New<CJBig2_Bitmap>(m_pModule, width, height, pitch, buffer);
  m_bBufferMode = 1;
  if (!m_pPageBitmap) {
    m_Status = kJBig2StatusError;
    return kJBig2Failed;
  }
  if (pause && pause->ShouldPauseNow()) {
    // Nothing has been read yet, so stage 1 takes the same route in Resume as stage 0.
    m_Stage = 1;
    m_Status = kJBig2ToBeContinued;
    return 0;
  }
  return Resume(pause);
}

// Stages 0 and 1 start the stream, 2 continues a sequential one, 3 continues the random-access
// headers, 4 their data, and 5 means done. The routines called here set the stage themselves when
// they pause.
int32_t CJBig2_Decoder::Resume(IQV_PauseMonitor* pause) {
  m_Status = kJBig2Decoding;
  int32_t code;
  switch (m_Stage) {
    case 0:
    case 1:
      if (m_StreamKind == kJBig2FileHeaderPending)
        code = ParseFileHeader(pause);
      else if (m_StreamKind == kJBig2Sequential || m_StreamKind == kJBig2Embedded)
        code = DecodeSequential(pause);
      else if (m_StreamKind == kJBig2RandomAccess)
        code = DecodeRandomAccessHeaders(pause);
      else {
        m_Status = kJBig2StatusError;
        return kJBig2BadKind;
      }
      break;
    case 2:
      code = DecodeSequential(pause);
      break;
    case 3:
      code = DecodeRandomAccessHeaders(pause);
      break;
    case 4:
      code = DecodeRandomAccessData(pause);
      break;
    case 5:
      m_Status = kJBig2Finished;
      return 0;
    default:
      m_Status = kJBig2StatusError;
      return kJBig2Failed;
  }
  // A pause must leave m_Stage alone, since the routine that paused has just stored its return
  // point there.
  if (m_Status == kJBig2ToBeContinued) return code;
  m_Stage = 5;
  m_Status = code != 0 ? kJBig2StatusError : kJBig2Finished;
  return code;
}

// Checks the 8-byte signature, then reads a flags byte: bit 1 clear means a page count follows,
// and bit 0 selects sequential or random-access order. The stream kind is replaced by the one
// found, which CollectSegmentBytes later relies on.
int32_t CJBig2_Decoder::ParseFileHeader(IQV_PauseMonitor* pause) {
  static const uint8_t kSignature[8] = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};
  if (m_pReader->BytesLeft() < 8) {
    m_pModule->ReportError("file header too short.");
    return kJBig2TooShort;
  }
  if (std::memcmp(m_pReader->Pointer(), kSignature, 8) != 0) {
    m_pModule->ReportError("not jbig2 file");
    return kJBig2NotJbig2;
  }
  m_pReader->Skip(8);
  uint8_t flags;
  if (!m_pReader->ReadByte(&flags)) {
    m_pModule->ReportError("file header too short.");
    return kJBig2TooShort;
  }
  if (!(flags & 2)) {
    uint32_t pages;
    if (!m_pReader->ReadInteger(&pages)) {
      m_pModule->ReportError("file header too short.");
      return kJBig2TooShort;
    }
    // The header's page count only sizes the list in advance; the list grows as pages come, so a
    // count of billions from a damaged file reserves no more than a few.
    if (pages) m_pPages->Reset(pages < 64 ? pages : 64);
  }
  if (flags & 1) {
    m_StreamKind = kJBig2Sequential;
    return DecodeSequential(pause);
  }
  m_StreamKind = kJBig2RandomAccess;
  return DecodeRandomAccessHeaders(pause);
}

int32_t CJBig2_Decoder::DecodeSequential(IQV_PauseMonitor* pause) {
  if (m_pReader->AtEnd()) return kJBig2EndOfFile;
  // 11 bytes is the shortest possible header: 4 for the number, 1 for flags, 1 for the reference
  // count, 1 for the page and 4 for the data length. A shorter tail is ignored.
  while (m_pReader->BytesLeft() >= 11) {
    // A segment left over from a pause already has its header parsed, so the reader stands inside
    // its data and must not parse another header.
    if (!m_pCurrentSegment) {
      m_pCurrentSegment = JBig2New<CJBig2_SegmentRecord>(m_pModule);
      if (!m_pCurrentSegment) return kJBig2Failed;
      const uint32_t headerStart = m_pReader->m_ByteOffset;
      const int32_t code = ParseSegmentHeader(m_pCurrentSegment);
      if (code != 0) {
        JBig2Delete(m_pCurrentSegment);
        m_pCurrentSegment = nullptr;
        return code;
      }
      m_DataStart = m_pReader->m_ByteOffset;
      m_pCurrentSegment->m_HeaderLength = m_DataStart - headerStart;
    }
    int32_t code = ParseSegmentData(m_pCurrentSegment, pause);
    // A handler that stops part-way is entered again at once while input remains.
    while (m_Status == kJBig2ToBeContinued && !m_pReader->AtEnd())
      code = ParseSegmentData(m_pCurrentSegment, pause);
    if (m_Status == kJBig2ToBeContinued) {
      m_Stage = 2;
      return 0;
    }
    // The member is cleared before the segment is deleted or stored, so it has one owner and the
    // next round begins with a new header.
    CJBig2_SegmentRecord* segment = m_pCurrentSegment;
    m_pCurrentSegment = nullptr;
    // End of page stops decoding successfully, so segments behind the first such marker are not
    // read. The marker itself is not kept in the list.
    if (code == kJBig2EndOfPage || code == kJBig2EndOfFile) {
      JBig2Delete(segment);
      return 0;
    }
    if (code != 0) {
      JBig2Delete(segment);
      return code;
    }
    const uint32_t length = segment->m_DataLength;
    m_pSegments->Append(segment);
    // Length 0xFFFFFFFF means the length is unknown. There is no end to jump to then, so reading
    // goes on from where the handler stopped.
    if (length == 0xFFFFFFFFu || uint64_t(m_DataStart) + length > 0xFFFFFFFFu) {
      m_pReader->Skip(4);
    } else {
      // The position comes from the declared length, not from what the handler consumed: data
      // starting at 100 with length 50 continues at 150 even if only 47 bytes were used. It is
      // capped at the end of the input.
      const uint32_t end = m_DataStart + length;
      m_pReader->m_ByteOffset = end < m_pReader->m_Length ? end : m_pReader->m_Length;
      m_pReader->m_BitOffset = 0;
    }
    // Between segments a pause is offered only once a page bitmap exists and input is left to
    // continue with.
    if (!m_pReader->AtEnd() && m_pPageBitmap && pause && pause->ShouldPauseNow()) {
      m_Status = kJBig2ToBeContinued;
      m_Stage = 2;
      return 0;
    }
  }
  return 0;
}

// Collects headers until the end-of-file segment or until too few bytes remain, then starts on the
// data. Records gathered before a pause stay in the list, so stage 3 just carries on with the next
// header.
int32_t CJBig2_Decoder::DecodeRandomAccessHeaders(IQV_PauseMonitor* pause) {
  while (m_pReader->BytesLeft() > 11) {
    CJBig2_SegmentRecord* segment = JBig2New<CJBig2_SegmentRecord>(m_pModule);
    if (!segment) return kJBig2Failed;
    const uint32_t headerStart = m_pReader->m_ByteOffset;
    const int32_t code = ParseSegmentHeader(segment);
    if (code != 0) {
      JBig2Delete(segment);
      return code;
    }
    segment->m_HeaderLength = m_pReader->m_ByteOffset - headerStart;
    if (segment->Type() == 51) {
      JBig2Delete(segment);
      break;
    }
    m_pSegments->Append(segment);
    if (pause && m_pPause && pause->ShouldPauseNow()) {
      m_Stage = 3;
      m_Status = kJBig2ToBeContinued;
      return 0;
    }
  }
  m_NextIndex = 0;
  // The data of the first segment begins right behind the last header read.
  m_NextDataOffset = m_pReader->m_ByteOffset;
  return DecodeRandomAccessData(pause);
}

int32_t CJBig2_Decoder::DecodeRandomAccessData(IQV_PauseMonitor* pause) {
  while (m_NextIndex < m_pSegments->m_Count) {
    CJBig2_SegmentRecord* segment = m_pSegments->Get(m_NextIndex);
    // A pending generic region means that this segment was interrupted; moving the reader back
    // would make it decode its bytes again.
    if (!m_pPendingGeneric) {
      // Each segment's data follows the previous one's, whatever its handler consumed.
      m_pReader->m_ByteOffset =
          m_NextDataOffset < m_pReader->m_Length ? m_NextDataOffset : m_pReader->m_Length;
      m_pReader->m_BitOffset = 0;
      // Header parsing left m_pData pointing just behind the header, which in this layout is not
      // where the data lies.
      segment->m_pData = m_pReader->Pointer();
      m_DataStart = m_pReader->m_ByteOffset;
    }
    m_Status = kJBig2Decoding;
    int32_t code = ParseSegmentData(segment, pause);
    while (m_Status == kJBig2ToBeContinued && !m_pReader->AtEnd()) code = ParseSegmentData(segment, pause);
    if (code == kJBig2EndOfPage || code == kJBig2EndOfFile) return 0;
    if (code != 0) return code;
    if (m_Status == kJBig2ToBeContinued) {
      m_Stage = 4;
      return 0;
    }
    const uint32_t length = segment->m_DataLength;
    // Data starting at 200 with length 30 puts the next segment at 230. With an unknown length the
    // handler's stopping point is the only end there is.
    m_NextDataOffset = (length == 0xFFFFFFFFu || uint64_t(m_DataStart) + length > 0xFFFFFFFFu)
                           ? m_pReader->m_ByteOffset
                           : m_DataStart + length;
    ++m_NextIndex;
    if (m_pPageBitmap && pause && pause->ShouldPauseNow()) {
      m_Stage = 4;
      m_Status = kJBig2ToBeContinued;
      return 0;
    }
  }
  return 0;
}

// Fills the record and leaves the reader at the first byte after the header. On failure the record
// may be half filled, and the caller deletes it together with its reference array.
int32_t CJBig2_Decoder::ParseSegmentHeader(CJBig2_SegmentRecord* segment) {
  CJBig2_StreamReader* r = m_pReader;
  auto tooShort = [this]() {
    m_pModule->ReportError("header too short.");
    return kJBig2TooShort;
  };
  if (!r->ReadInteger(&segment->m_Number) || !r->ReadByte(&segment->m_Flags)) return tooShort();
  // The byte is only peeked at, because in the long form its low five bits belong to the four-byte
  // count.
  const uint8_t peek = r->AtEnd() ? 0 : r->m_pData[r->m_ByteOffset];
  if ((peek >> 5) == 7) {
    uint32_t value;
    if (!r->ReadInteger(&value)) return tooShort();
    const uint32_t count = value & 0x1FFFFFFF;
    // The cap comes before the count is used for an allocation, as the 29-bit field could ask for
    // more than 500 million entries.
    if (count > 64) {
      m_pModule->ReportError("Too many referred segments.");
      return kJBig2Limit;
    }
    segment->m_ReferredCount = int32_t(count);
    // One retention bit for the segment itself plus one for each reference, rounded up to bytes: 7
    // references take 1 byte and 8 take 2.
    const uint32_t retention = (count + 8) / 8;
    if (r->BytesLeft() < retention) return tooShort();
    r->Skip(retention);
  } else {
    uint8_t byte;
    if (!r->ReadByte(&byte)) return tooShort();
    segment->m_ReferredCount = byte >> 5;
  }
  if (segment->m_ReferredCount > 0) {
    segment->m_pReferred = JBig2AllocArray<uint32_t>(m_pModule, uint32_t(segment->m_ReferredCount));
    if (!segment->m_pReferred) return tooShort();
    for (int32_t i = 0; i < segment->m_ReferredCount; ++i) {
      uint32_t number;
      bool ok;
      // The width of a reference depends on this segment's own number: 1 byte up to 256, 2 bytes
      // up to 65536 and 4 bytes above. Segment 300 therefore stores a reference to segment 5 in
      // two bytes.
      if (segment->m_Number <= 256) {
        uint8_t b;
        ok = r->ReadByte(&b);
        number = b;
      } else if (segment->m_Number <= 65536) {
        uint16_t s;
        ok = r->ReadShort(&s);
        number = s;
      } else {
        ok = r->ReadInteger(&number);
      }
      if (!ok) return tooShort();
      // References may point only to lower numbers, so a segment can refer neither to itself nor
      // in a circle.
      if (number >= segment->m_Number) {
        m_pModule->ReportError("The referred segment number is greater than this segment number.");
        return tooShort();
      }
      segment->m_pReferred[i] = number;
    }
  }
  // Flag 0x40 widens the page number from one byte to four.
  if (segment->m_Flags & 0x40) {
    if (!r->ReadInteger(&segment->m_PageAssociation)) return tooShort();
  } else {
    uint8_t b;
    if (!r->ReadByte(&b)) return tooShort();
    segment->m_PageAssociation = b;
  }
  if (!r->ReadInteger(&segment->m_DataLength)) return tooShort();
  segment->m_pData = r->Pointer();
  return 0;
}

int32_t CJBig2_Decoder::ParseRegionHeader(CJBig2_RegionHeader* header) {
  CJBig2_StreamReader* r = m_pReader;
  // Four 4-byte integers and one flags byte make 17, so this single test covers the unchecked
  // reads below.
  if (r->BytesLeft() < 17) return kJBig2TooShort;
  r->ReadInteger(&header->width);
  r->ReadInteger(&header->height);
  r->ReadInteger(&header->x);
  r->ReadInteger(&header->y);
  r->ReadByte(&header->flags);
  return 0;
}

// Returns 0 when the segment is done or has paused, which m_Status tells apart. kJBig2EndOfPage
// and kJBig2EndOfFile are stop signals that callers must test before treating a nonzero code as an
// error.
int32_t CJBig2_Decoder::ParseSegmentData(CJBig2_SegmentRecord* segment, IQV_PauseMonitor* pause) {
  const uint8_t type = segment->Type();
  const bool region = type == 4 || type == 6 || type == 7 || type == 20 || type == 22 || type == 23 ||
                      type == 36 || type == 38 || type == 39 || type == 40 || type == 42 || type == 43;
  // Regions are accepted only between a page information segment and its end of page.
  if (region && !m_bPageOpen) {
    m_pModule->ReportError("segment syntax error.");
    return kJBig2Error;
  }
  switch (type) {
    case 0:
      return HandleSymbolDictionarySegment(this, segment, pause);
    case 4:
    case 6:
    case 7:
      return HandleTextRegionSegment(this, segment);
    case 16:
      return HandlePatternDictionarySegment(this, segment, pause);
    case 20:
    case 22:
    case 23:
      return HandleHalftoneRegionSegment(this, segment, pause);
    case 36:
    case 38:
    case 39:
      return HandleGenericRegionSegment(this, segment, pause);
    case 40:
    case 42:
    case 43:
      return HandleRefinementRegionSegment(this, segment);
    case 48: {
      CJBig2_PageInfoRecord* page = JBig2New<CJBig2_PageInfoRecord>(m_pModule);
      if (!page) return kJBig2Failed;
      uint16_t striping;
      CJBig2_StreamReader* r = m_pReader;
      if (!r->ReadInteger(&page->m_Width) || !r->ReadInteger(&page->m_Height) ||
          !r->ReadInteger(&page->m_XResolution) || !r->ReadInteger(&page->m_YResolution) ||
          !r->ReadByte(&page->m_Flags) || !r->ReadShort(&striping)) {
        JBig2Delete(page);
        m_pModule->ReportError("segment data too short.");
        return kJBig2TooShort;
      }
      // The top bit is the stripe flag and the other 15 bits the largest stripe height: 0x8010
      // means striped with stripes of up to 16 rows.
      page->m_bStriped = (striping >> 15) & 1;
      page->m_MaxStripeSize = striping & 0x7FFF;
      if (page->m_Height == 0xFFFFFFFFu && !page->m_bStriped) {
        m_pModule->ReportWarning("page height = 0xffffffff buf stripe field is 0");
        page->m_bStriped = 1;
      }
      // Without a caller's buffer the page gets its own bitmap. An unknown height starts at one
      // stripe, and GrowPageFor adds rows as regions arrive.
      if (!m_bBufferMode) {
        JBig2Delete(m_pPageBitmap);
        // Sizes beyond the signed range get a bitmap without pixels rather than a wrapped size.
        const uint32_t height =
            page->m_Height == 0xFFFFFFFFu ? uint32_t(page->m_MaxStripeSize) : page->m_Height;
        const int32_t w = page->m_Width > uint32_t(INT32_MAX) ? 0 : int32_t(page->m_Width);
        const int32_t h = height > uint32_t(INT32_MAX) ? 0 : int32_t(height);
        m_pPageBitmap = JBig2New<CJBig2_Bitmap>(m_pModule, w, h);
      }
      if (m_pPageBitmap) m_pPageBitmap->Fill(page->DefaultPixel());
      // GrowPageFor takes the last record in this list as the current page, so the record is added
      // before any region can come.
      m_pPages->Append(page);
      m_bPageOpen = 1;
      return 0;
    }
    case 49:
      m_bPageOpen = 0;
      return kJBig2EndOfPage;
    case 50:
    case 52:
    case 62:
      m_pReader->Skip(segment->m_DataLength);
      return 0;
    case 51:
      return kJBig2EndOfFile;
    case 53: {
      // The kind goes back to none on failure, so the record never claims a table it does not
      // hold.
      segment->m_ResultKind = kJBig2ResultTable;
      CJBig2_CodeTable* table = JBig2New<CJBig2_CodeTable>(m_pModule, m_pReader);
      if (table && table->m_bOk) {
        segment->m_pResult = table;
        m_pReader->Align();
        return 0;
      }
      JBig2Delete(table);
      segment->m_ResultKind = kJBig2ResultNone;
      return kJBig2Error;
    }
    default:
      // Types without a handler count as done; the callers move past their data by the declared
      // length.
      return 0;
  }
}

// Globals are searched first, so a global segment wins over a page segment of the same number, and
// among duplicates in one list the earliest wins. The result is null if neither list has the
// number, and the decoder keeps ownership.
CJBig2_SegmentRecord* CJBig2_Decoder::FindSegment(uint32_t number) const {
  if (m_pGlobals)
    if (CJBig2_SegmentRecord* found = m_pGlobals->FindSegment(number)) return found;
  for (int32_t i = 0; i < m_pSegments->m_Count; ++i)
    if (m_pSegments->Get(i)->m_Number == number) return m_pSegments->Get(i);
  return nullptr;
}

CJBig2_SegmentRecord* CJBig2_Decoder::FindReferredSegment(const CJBig2_SegmentRecord* segment, uint8_t type,
                                                          int32_t index) const {
  int32_t seen = 0;
  for (int32_t i = 0; i < segment->m_ReferredCount; ++i) {
    CJBig2_SegmentRecord* found = FindSegment(segment->m_pReferred[i]);
    // Only references of the wanted type are counted. With referred types 0, 53 and 0, asking for
    // type 0 and index 1 gives the third reference.
    if (found && found->Type() == type && seen++ == index) return found;
  }
  return nullptr;
}

void CJBig2_Decoder::GrowPageFor(const CJBig2_RegionHeader& header) {
  if (m_bBufferMode || !m_pPageBitmap) return;
  const CJBig2_PageInfoRecord* page = m_pPages->Last();
  // Only striped pages grow; on a page of fixed height the rows below its edge are not added.
  if (!page || !page->m_bStriped) return;
  // In 64 bits, so a region far down cannot wrap to a small height.
  const int64_t bottom = int64_t(header.y) + header.height;
  // A page of 16 rows that receives a region at y 16 with height 16 grows to 32 rows, and the new
  // ones take the page's default pixel. A bottom edge beyond the signed range leaves the height as
  // it is.
  if (bottom > m_pPageBitmap->m_Height && bottom <= INT32_MAX)
    m_pPageBitmap->ExpandHeight(int32_t(bottom), page->DefaultPixel());
}

// Takes ownership of the region and deletes it whether or not there is a page to compose it on.
// Growing comes first, because composing cannot reach rows that do not exist yet.
int32_t CJBig2_Decoder::PlaceRegion(const CJBig2_RegionHeader& header, CJBig2_Bitmap* region) {
  GrowPageFor(header);
  int32_t composed = 0;
  if (m_pPageBitmap) composed = m_pPageBitmap->ComposeFrom(header.x, header.y, region, header.flags & 3);
  JBig2Delete(region);
  return composed;
}

int32_t CJBig2_Decoder::CollectSegmentBytes(uint8_t** globals, uint32_t* globalsSize, uint8_t** all,
                                            uint32_t* allSize) {
  *globals = nullptr;
  *globalsSize = 0;
  *all = nullptr;
  *allSize = 0;
  // Each header is found by stepping back from the segment's data, which works only where the two
  // are adjacent, so random-access streams are refused.
  if (m_Status != kJBig2Finished || m_pSegments->m_Count == 0 || m_StreamKind == kJBig2RandomAccess) return 0;
  CQV_BinaryBuffer buffer;
  for (int32_t i = 0; i < m_pSegments->m_Count; ++i) {
    const CJBig2_SegmentRecord* segment = m_pSegments->Get(i);
    const uint8_t* start = segment->m_pData - segment->m_HeaderLength;
    const uint8_t* end = m_pReader->m_pData + m_pReader->m_Length;
    // The sum is made in 64 bits and capped at the bytes left in the input, so an unknown length
    // of 0xFFFFFFFF yields everything up to the end.
    const uint32_t size = uint32_t(
        std::min<uint64_t>(uint64_t(segment->m_HeaderLength) + segment->m_DataLength, uint64_t(end - start)));
    buffer.AppendBlock(start, size);
    // Page 0 marks a global segment. One is copied out on its own; a second makes the whole call
    // fail with empty outputs.
    if (segment->m_PageAssociation == 0) {
      if (*globals) {
        CoreMemFree(*globals);
        *globals = nullptr;
        *globalsSize = 0;
        return 0;
      }
      *globals = static_cast<uint8_t*>(CoreMemAllocArray(size ? size : 1, 1, kCoreMemQuietFailure));
      if (*globals) {
        std::memcpy(*globals, start, size);
        *globalsSize = size;
      }
    }
  }
  *allSize = uint32_t(buffer.GetSize());
  *all = buffer.GetBuffer();
  // The bytes now belong to the caller, so the local buffer has to let go of them before it is
  // destroyed.
  buffer.DetachBuffer();
  return *allSize ? 1 : 0;
}
