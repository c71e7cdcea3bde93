// The decoder of one JBIG2 stream (ITU-T T.88): an embedded PDF stream with its optional
// global segments, or a whole file. It parses segments in order, keeps their results
// (dictionaries, tables, intermediate regions) and composes the first page, in one call or
// progressively with pauses.
#pragma once

#include <cstdint>

#include "core/codec/jbig2/jbig2_arith_decoder.h"
#include "core/codec/jbig2/jbig2_bitmap.h"
#include "core/codec/jbig2/jbig2_module.h"
#include "core/codec/jbig2/jbig2_stream_reader.h"
#include "core/runtime/engine_object.h"

// Decoder return codes.
enum {
  kJBig2Success = 0,
  kJBig2Failed = -1,
  kJBig2TooShort = -2,
  kJBig2Error = -3,
  kJBig2NotJbig2 = -4,
  kJBig2BadKind = -5,
  kJBig2Limit = -6,
  kJBig2EndOfPage = 2,
  kJBig2EndOfFile = 3,
};

// Stream kinds.
enum { kJBig2FileHeaderPending = 0, kJBig2Sequential = 1, kJBig2RandomAccess = 2, kJBig2Embedded = 3 };

// Decoder and procedure statuses.
enum {
  kJBig2StatusNew = 0,
  kJBig2Decoding = 2,
  kJBig2ToBeContinued = 3,
  kJBig2Finished = 4,
  kJBig2StatusError = -1
};

// Result kinds of a segment.
enum {
  kJBig2ResultNone = 0,
  kJBig2ResultBitmap = 1,
  kJBig2ResultSymbols = 2,
  kJBig2ResultPatterns = 3,
  kJBig2ResultTable = 4
};

template <class T>
class CJBig2_PtrArray : public CJBig2_Object {
 public:
  CJBig2_PtrArray(CJBig2_Module* module, int32_t capacity)
      : CJBig2_Object(module), m_Capacity(0), m_ppItems(nullptr), m_Count(0) {
    if (capacity > 0) {
      m_ppItems = JBig2AllocArray<T*>(module, uint32_t(capacity));
      if (m_ppItems) m_Capacity = capacity;
    }
  }
  ~CJBig2_PtrArray() {
    Clear();
    m_pModule->Release(m_ppItems);
  }
  CJBig2_PtrArray(const CJBig2_PtrArray&) = delete;
  CJBig2_PtrArray& operator=(const CJBig2_PtrArray&) = delete;
  // The array owns what it stores; an item it cannot store is deleted.
  void Append(T* item) {
    if (m_Count >= m_Capacity) {
      void* grown = m_pModule->Reallocate(m_ppItems, uint32_t(m_Capacity + 8) * sizeof(T*));
      if (!grown) {
        Clear();
        m_Capacity = 0;
        JBig2Delete(item);
        return;
      }
      m_ppItems = static_cast<T**>(grown);
      m_Capacity += 8;
    }
    m_ppItems[m_Count++] = item;
  }
  void Clear() {
    for (int32_t i = 0; i < m_Count; ++i) JBig2Delete(m_ppItems[i]);
    m_Count = 0;
  }
  // Replaces the item list with an empty one of the given capacity.
  void Reset(uint32_t capacity) {
    Clear();
    m_pModule->Release(m_ppItems);
    m_ppItems = capacity ? static_cast<T**>(m_pModule->AllocateArray(8, capacity)) : nullptr;
    m_Capacity = m_ppItems ? int32_t(capacity) : 0;
  }
  T* Get(int32_t i) const { return m_ppItems[i]; }
  T* Last() const { return m_Count ? m_ppItems[m_Count - 1] : nullptr; }

  int32_t m_Capacity;
  T** m_ppItems;
  int32_t m_Count;
};

class CJBig2_SegmentRecord : public CJBig2_Object {
 public:
  explicit CJBig2_SegmentRecord(CJBig2_Module* module);
  ~CJBig2_SegmentRecord();
  CJBig2_SegmentRecord(const CJBig2_SegmentRecord&) = delete;
  CJBig2_SegmentRecord& operator=(const CJBig2_SegmentRecord&) = delete;
  uint8_t Type() const { return m_Flags & 0x3F; }

  uint32_t m_Number;
  uint8_t m_Flags;
  int32_t m_ReferredCount;
  uint32_t* m_pReferred;
  uint32_t m_PageAssociation;
  uint32_t m_DataLength;
  uint32_t m_HeaderLength;
  const uint8_t* m_pData;
  int32_t m_ResultKind;
  void* m_pResult;
};

class CJBig2_PageInfoRecord : public CJBig2_Object {
 public:
  explicit CJBig2_PageInfoRecord(CJBig2_Module* module) : CJBig2_Object(module) {}
  uint32_t m_Width = 0;
  uint32_t m_Height = 0;
  uint32_t m_XResolution = 0;
  uint32_t m_YResolution = 0;
  uint8_t m_Flags = 0;
  int32_t m_bStriped = 0;
  int32_t m_MaxStripeSize = 0;
  int32_t DefaultPixel() const { return (m_Flags >> 2) & 1; }
};

struct CJBig2_RegionHeader {
  int32_t width, height, x, y;
  uint8_t flags;
};

class CJBig2_GenericProc;

class CJBig2_Decoder : public CJBig2_Object {
 public:
  CJBig2_Decoder(CJBig2_Module* module, const uint8_t* data, uint32_t size, int32_t streamKind,
                 IQV_PauseMonitor* pause);
  ~CJBig2_Decoder();
  CJBig2_Decoder(const CJBig2_Decoder&) = delete;
  CJBig2_Decoder& operator=(const CJBig2_Decoder&) = delete;

  // Null when the allocations fail; globals only when both the pointer and the size are given.
  static CJBig2_Decoder* Create(CJBig2_Module* module, const uint8_t* globals, uint32_t globalsSize,
                                const uint8_t* data, uint32_t size, int32_t streamKind,
                                IQV_PauseMonitor* pause);
  static void Destroy(CJBig2_Decoder* decoder) { JBig2Delete(decoder); }

  // File mode: *bitmap receives the page (the caller owns it) or null.
  int32_t DecodeToNewBitmap(IQV_PauseMonitor* pause, CJBig2_Bitmap** bitmap);
  int32_t DecodeIntoBuffer(uint8_t* buffer, int32_t width, int32_t height, int32_t pitch,
                           IQV_PauseMonitor* pause);
  int32_t Resume(IQV_PauseMonitor* pause);
  int32_t CollectSegmentBytes(uint8_t** globals, uint32_t* globalsSize, uint8_t** all, uint32_t* allSize);

  int32_t DecodeSequential(IQV_PauseMonitor* pause);
  int32_t ParseFileHeader(IQV_PauseMonitor* pause);
  int32_t DecodeRandomAccessHeaders(IQV_PauseMonitor* pause);
  int32_t DecodeRandomAccessData(IQV_PauseMonitor* pause);

  // Segments and page composition.
  int32_t ParseSegmentHeader(CJBig2_SegmentRecord* segment);
  int32_t ParseRegionHeader(CJBig2_RegionHeader* header);
  int32_t ParseSegmentData(CJBig2_SegmentRecord* segment, IQV_PauseMonitor* pause);
  CJBig2_SegmentRecord* FindSegment(uint32_t number) const;
  CJBig2_SegmentRecord* FindReferredSegment(const CJBig2_SegmentRecord* segment, uint8_t type,
                                            int32_t index) const;
  // Grows a striped page to hold a region reaching below it (never in buffer mode).
  void GrowPageFor(const CJBig2_RegionHeader& header);
  // Composes an immediate region onto the page and deletes it. 1 when the composition succeeded.
  int32_t PlaceRegion(const CJBig2_RegionHeader& header, CJBig2_Bitmap* region);
  void DeletePendingGeneric();

  CJBig2_Decoder* m_pGlobals;
  int32_t m_StreamKind;
  CJBig2_StreamReader* m_pReader;
  int32_t m_bPageOpen;
  CJBig2_PtrArray<CJBig2_SegmentRecord>* m_pSegments;
  CJBig2_PtrArray<CJBig2_PageInfoRecord>* m_pPages;
  CJBig2_Bitmap* m_pPageBitmap;
  int32_t m_bBufferMode;
  int32_t m_NextIndex;
  IQV_PauseMonitor* m_pPause;
  int32_t m_Stage;
  int32_t m_Status;
  CJBig2_MQDecoder* m_pPendingMQ;
  CJBig2_GenericProc* m_pPendingGeneric;
  CJBig2_MQContext* m_pPendingContexts;
  CJBig2_SegmentRecord* m_pCurrentSegment;
  uint32_t m_DataStart;
  CJBig2_RegionHeader m_PendingRegion;
  // Random access: where the next segment's data begins.
  uint32_t m_NextDataOffset;
};

// Segment handlers of the region and dictionary procedures.
int32_t HandleGenericRegionSegment(CJBig2_Decoder* decoder, CJBig2_SegmentRecord* segment,
                                   IQV_PauseMonitor* pause);
int32_t HandleRefinementRegionSegment(CJBig2_Decoder* decoder, CJBig2_SegmentRecord* segment);
int32_t HandleSymbolDictionarySegment(CJBig2_Decoder* decoder, CJBig2_SegmentRecord* segment,
                                      IQV_PauseMonitor* pause);
int32_t HandleTextRegionSegment(CJBig2_Decoder* decoder, CJBig2_SegmentRecord* segment);
int32_t HandlePatternDictionarySegment(CJBig2_Decoder* decoder, CJBig2_SegmentRecord* segment,
                                       IQV_PauseMonitor* pause);
int32_t HandleHalftoneRegionSegment(CJBig2_Decoder* decoder, CJBig2_SegmentRecord* segment,
                                    IQV_PauseMonitor* pause);
