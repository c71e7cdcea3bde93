// Where every object of a PDF file lives (at an offset, inside an object stream, or nowhere),
// filled from classic cross-reference tables, cross-reference streams, hybrid files and the
// Prev chain of incremental updates, or rebuilt from a scan of the whole file when those are
// unusable. RIRE_Parser derives from this class: these are its tables, its loaders and the
// embedded syntax parser, and it serves LoadNumberedObject, GetLastObjectNumber and
// MarkObjNumFree of IPDF_DocParser from here.
//
// All offsets kept here are syntax-parser positions, i.e. relative to the "%PDF" header.
#pragma once

#include <cstdint>

#include "core/pdf/document/doc_parser.h"
#include "core/pdf/document/syntax_parser.h"
#include "core/runtime/array.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/map.h"

class RIRE_Dictionary;
class RIRE_Object;
class RIRE_ObjectHolder;
class RIRE_Stream;

// Object types of the tables.
constexpr uint8_t kXRefFree = 0;
constexpr uint8_t kXRefAtOffset = 1;
constexpr uint8_t kXRefCompressed = 2;
// An object stream that holds compressed objects; itself stored at an offset.
constexpr uint8_t kXRefObjectStream = 0xFF;

// Largest trailer Size of a classic table.
constexpr int32_t kMaxClassicXRefSize = 0x100000;
// Largest object number the scan of a damaged file accepts.
constexpr uint32_t kMaxRebuildObjNum = 0x1000000;
// Largest Size of a cross-reference stream; more entries than any real file has, and it keeps
// a forged Size from claiming gigabytes of table.
constexpr int32_t kMaxXRefStreamSize = 0x800000;
// Sections a Prev chain may have; far more incremental updates than any real file has, and it
// keeps a file of forged trailers from costing quadratic time.
constexpr int32_t kMaxXRefSections = 4096;
// Reads from object streams that may be active at once.
constexpr int32_t kMaxObjectStreamDepth = 64;

class CQV_MemoryStream;

// One object-number/offset pair at the head of an object stream.
struct RIRE_ObjectStreamPair {
  uint32_t number;
  uint32_t index;  // place among the pairs; the first pair naming a number wins
  int64_t offset;
};

// The decoded data of one object stream, cached for the life of the open file.
struct RIRE_LoadedObjectStream : public CQV_Object {
  ~RIRE_LoadedObjectStream();
  // The offset (relative to First) that the first of the count pairs naming objNum gives; false
  // when none of them does. The pairs are read once for a given count and kept sorted.
  bool FindMemberOffset(int64_t count, uint32_t objNum, uint32_t bufferSize, int64_t& offset);
  // The place among the count pairs of the first pair naming objNum and the offset the pair
  // after it gives (0 past the last), from the same pairs. False when they cannot say: none of
  // them names objNum, or the data ended before the count pairs did (the caller then reads the
  // pairs itself). Leaves what NoteMemberRead notes as it was.
  bool FindMemberExtent(int64_t count, uint32_t objNum, uint32_t bufferSize, int64_t& index, int64_t& offset,
                        int64_t& nextOffset);
  // A syntax parser over the data; the one kept here unless a read of this stream is already
  // using it (a read that nests into the same stream), then a new one the caller releases with
  // ReleaseParser. Null when memory ran out.
  RIRE_SyntaxParser* AcquireParser(uint32_t bufferSize);
  void ReleaseParser(RIRE_SyntaxParser* parser);
  // Notes that the member FindMemberOffset found last was read as an object; true once every
  // member has been, when the decoded bytes are no longer worth keeping.
  bool NoteMemberRead();

  uint8_t* m_pData = nullptr;  // owned
  uint64_t m_Size = 0;
  const RIRE_Object* m_pStream = nullptr;  // the holder's object it came from; not owned

 private:
  RIRE_SyntaxParser* NewParser(uint32_t bufferSize);
  // Reads the pairs when they were not read for this count; false when memory ran out.
  bool ReadPairs(int64_t count, uint32_t bufferSize);
  const RIRE_ObjectStreamPair* FindPair(uint32_t objNum) const;

  CQV_MemoryStream* m_pMemory = nullptr;   // over m_pData, owned
  RIRE_SyntaxParser* m_pParser = nullptr;  // owned
  bool m_bParserBusy = false;
  int64_t m_PairsCount = -1;  // the count the pairs were read for; -1 before the first read
  CQV_TypedArray<RIRE_ObjectStreamPair> m_Pairs;  // sorted by number, then index
  CQV_TypedArray<int64_t> m_IndexOffsets;         // every whole pair's offset, in place order
  int32_t m_LastFound = -1;                       // the pair FindMemberOffset found last
  CQV_TypedArray<uint8_t> m_MemberRead;           // per pair, 1 once read as an object
  int32_t m_MembersRead = 0;
};

// Holds the holder's lock, then the syntax parser's: the one order of the two. Loading an object
// by number holds the holder while the syntax parser reads, and the reading itself asks the
// holder again for an indirect /Length, so every read that can meet one takes them this way.
class RIRE_ObjectReadLock {
 public:
  RIRE_ObjectReadLock(RIRE_ObjectHolder* holder, RIRE_SyntaxParser& syntax);
  RIRE_ObjectReadLock(const RIRE_ObjectReadLock&) = delete;
  RIRE_ObjectReadLock& operator=(const RIRE_ObjectReadLock&) = delete;

 private:
  CQV_LockScope m_HolderLock;
  CQV_LockScope m_SyntaxLock;
};

class RIRE_CrossReference : public CQV_Object {
 public:
  explicit RIRE_CrossReference(uint32_t bufferSize = kDefaultFileBufferSize);
  ~RIRE_CrossReference();
  RIRE_CrossReference(const RIRE_CrossReference&) = delete;
  RIRE_CrossReference& operator=(const RIRE_CrossReference&) = delete;

  // Loading, as StartParse drives it.
  bool LoadAllXRefTables(int64_t position);
  // keepNewer: the section is older than what the tables already hold (a classic table that a
  // cross-reference stream's Prev names), so it only fills numbers they leave free.
  bool LoadXRefTable(int64_t position, int64_t xrefStreamPosition, bool scanOnly, bool first,
                     bool keepNewer = false);
  RIRE_Dictionary* LoadClassicTrailer();
  bool LoadAllXRefStreams(int64_t position);
  bool LoadXRefStream(int64_t position, int64_t& previous, bool main);
  // Always true; the result is in the tables.
  bool RebuildCrossReference();
  // StartParse's search for the cross-reference and its fallbacks: "%%EOF" backward within
  // 1024 bytes of the end, "startxref" backward within 4096 bytes from there, then tables,
  // streams, and the rebuild when both fail or no startxref exists.
  void FindAndLoadCrossReference();

  // Reading objects.
  RIRE_Object* LoadNumberedObject(RIRE_ObjectHolder* holder, uint32_t objNum, RIRE_ParseContext* context);
  RIRE_Object* ReadNumberedObjectAt(RIRE_ObjectHolder* holder, int64_t offset, uint32_t objNum,
                                    RIRE_ParseContext* context);
  RIRE_Object* ReadNumberedObjectAtStrict(RIRE_ObjectHolder* holder, int64_t offset, uint32_t objNum,
                                          RIRE_ParseContext* context, int64_t& endPosition);
  RIRE_LoadedObjectStream* GetObjectStream(uint32_t objNum);

  uint32_t GetLastObjectNumber() const;
  uint16_t GetObjectGenNum(uint32_t objNum) const;
  void MarkObjNumFree(uint32_t objNum);
  uint32_t GetRootNumber() const;
  uint32_t GetInfoNumber() const;

  uint8_t GetObjectType(uint32_t objNum) const;
  int64_t GetObjectOffset(uint32_t objNum) const;
  RIRE_Dictionary* GetTrailer() const { return m_pTrailer; }

  // Sorts the offsets ascending and drops duplicates (StartParse, once loading is done).
  void SortOffsets();
  void AddSortedOffset(int64_t offset);

  // Empties every table, trailer and cache; CloseParser calls it.
  void ClearTables();

  RIRE_SyntaxParser m_Syntax;
  // The document's holder; the parser sets it when it creates the document. Not owned.
  RIRE_ObjectHolder* m_pDocHolder = nullptr;

  CQV_TypedArray<int64_t> m_ObjectOffsets;
  CQV_TypedArray<uint8_t> m_ObjectTypes;
  CQV_TypedArray<uint16_t> m_Generations;
  CQV_TypedArray<int64_t> m_SortedOffsets;
  RIRE_Dictionary* m_pTrailer = nullptr;
  CQV_TypedArray<RIRE_Dictionary*> m_OlderTrailers;
  CQV_TypedArray<uint32_t> m_XRefStreamNumbers;
  int64_t m_LastXRefOffset = 0;
  int64_t m_LinearizedFirstSection = -1;
  int32_t m_bXRefStream = 0;
  int32_t m_bHasNonzeroGenerations = 0;
  CQV_PtrMap m_ObjectStreamCache;
  int32_t m_bCacheReady = 0;
  int32_t m_ObjectStreamDepth = 0;

  // Lifecycle fields the loaders read or set.
  int32_t m_bLinearized = 0;
  int32_t m_bRebuilt = 0;
  uint32_t m_FileVersion = 0;

 private:
  bool EnsureTableSize(int32_t size);
  // Whether the section at position is a classic table (the keyword "xref").
  bool IsClassicSectionAt(int64_t position);
  // A classic section met on a cross-reference stream's Prev chain: its table (and a hybrid's
  // XRefStm stream) fill what newer sections left free, its trailer joins the older trailers,
  // and previous becomes its Prev.
  bool LoadOlderClassicSection(int64_t position, int64_t& previous);
  bool SetTableSize(int32_t size);
  void SetEntry(uint32_t objNum, int64_t offset, uint8_t type, uint16_t generation);
  RIRE_Object* ReadFromObjectStream(RIRE_ObjectHolder* holder, uint32_t objNum, uint32_t streamNum,
                                    RIRE_ParseContext* context);
  void RebuildHandleObject(RIRE_ObjectHolder* holder, uint32_t objNum, uint32_t genNum, int64_t objStart,
                           int64_t& resumeAt);
  void RebuildHandleTrailer(RIRE_ObjectHolder* holder, int64_t keywordOffset);
  // A damaged file whose objects live in object streams: their members are recorded too.
  void RebuildRecordObjectStream(RIRE_Stream* stream, uint32_t streamNum);

  // Object streams being fetched right now; an object stream that (through the tables) holds
  // itself would otherwise recurse without end.
  CQV_TypedArray<uint32_t> m_ObjectStreamsInProgress;
};
