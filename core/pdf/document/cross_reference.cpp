/*
 * Finds where each numbered object of a PDF file lies and reads it from there.
 * FindAndLoadCrossReference follows startxref to classic tables or, failing those, to
 * cross-reference streams, and rebuilds the table when neither loads. Both fill parallel arrays of
 * offset, type and generation indexed by object number, which LoadNumberedObject uses to read an
 * object at its offset or out of a decoded, cached object stream. Reads at a file offset share one
 * syntax parser, so they hold its lock and save its position.
 */
#include "core/pdf/document/cross_reference.h"

#include <algorithm>

#include "core/pdf/document/object_holder.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_loader.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/memory_stream.h"
#include "core/runtime/text_number.h"

namespace {

// A classic entry has ten offset digits, a separator, five generation digits, a separator, the
// letter n or f at byte 17 and a two-byte line end.
constexpr int32_t kEntrySize = 20;
constexpr int32_t kEntriesPerBlock = 1024;

// Destroys an object read here whatever number it was given: it never went to a holder.
void DestroyLoose(RIRE_Object* object) {
  if (object) object->Destroy();
}

bool ListContains(const CQV_TypedArray<int64_t>& list, int64_t value) {
  for (int32_t i = 0; i < list.GetSize(); ++i)
    if (list.GetAt(i) == value) return true;
  return false;
}

bool ListContains(const CQV_TypedArray<uint32_t>& list, uint32_t value) {
  for (int32_t i = 0; i < list.GetSize(); ++i)
    if (list.GetAt(i) == value) return true;
  return false;
}

// A direct number value of a dictionary, or null.
RIRE_Number* DirectNumber(RIRE_Dictionary* dict, const char* key) {
  RIRE_Object* value = dict->GetItem(key);
  return value && value->GetType() == kPDFObjNumber ? static_cast<RIRE_Number*>(value) : nullptr;
}

bool WordIsObj(const RIRE_SyntaxParser& syntax) {
  return syntax.GetWordLength() == 3 && CoreMemCompare(syntax.GetWord(), "obj", 3) == 0;
}

// The most significant byte comes first: 01 02 gives 258. A width of 0 gives 0, and the caller
// keeps widths to 8 at most, so no byte is shifted out.
uint64_t ReadBigEndianField(const uint8_t* data, int32_t width) {
  uint64_t value = 0;
  for (int32_t i = 0; i < width; ++i) value = (value << 8) | data[i];
  return value;
}

}  // namespace

// The parser reads from the memory stream and that from m_pData, so each reader goes before what
// it reads. m_pStream is not released, as it came from the holder.
RIRE_LoadedObjectStream::~RIRE_LoadedObjectStream() {
  delete m_pParser;
  if (m_pMemory) m_pMemory->Release();
  CoreMemFree(m_pData);
}

// The memory stream is made once and shared by the parsers of this object; the bytes under it stay
// with this object, whose destructor frees them.
RIRE_SyntaxParser* RIRE_LoadedObjectStream::NewParser(uint32_t bufferSize) {
  if (!m_pMemory) {
    m_pMemory = CQV_MemoryStream::Create(m_pData, m_Size, false, nullptr);
    if (!m_pMemory) return nullptr;
  }
  RIRE_SyntaxParser* parser = new RIRE_SyntaxParser(bufferSize);
  if (parser && !parser->InitParser(m_pMemory, 0, nullptr)) {
    delete parser;
    parser = nullptr;
  }
  return parser;
}

// One parser is kept for reuse. A nested read that finds it busy gets its own, so that it cannot
// move the outer read's position. Either kind goes back through ReleaseParser.
RIRE_SyntaxParser* RIRE_LoadedObjectStream::AcquireParser(uint32_t bufferSize) {
  if (m_bParserBusy) return NewParser(bufferSize);
  if (!m_pParser) m_pParser = NewParser(bufferSize);
  if (m_pParser) m_bParserBusy = true;
  return m_pParser;
}

void RIRE_LoadedObjectStream::ReleaseParser(RIRE_SyntaxParser* parser) {
  if (!parser) return;
  if (parser == m_pParser) {
    m_bParserBusy = false;
    return;
  }
  delete parser;
}

// Parses the head of an object stream, count pairs of object number and offset, into m_Pairs
// sorted by number and m_IndexOffsets in stream order. The result is kept, so a later call with
// the same count returns at once. A stream that ends early still succeeds with the pairs read so
// far; a failed Add clears both lists and fails.
bool RIRE_LoadedObjectStream::ReadPairs(int64_t count, uint32_t bufferSize) {
  if (count == m_PairsCount) return true;
  RIRE_SyntaxParser* parser = AcquireParser(bufferSize);
  if (!parser) return false;
  m_Pairs.RemoveAll();
  m_IndexOffsets.RemoveAll();
  parser->SetPosition(0);
  bool complete = true;
  for (int64_t i = 0; i < count; ++i) {
    parser->ScanWord();
    if (parser->GetWordLength() == 0) break;
    const int64_t number =
        parser->WordIsNumber() ? TextToInt64(reinterpret_cast<const char*>(parser->GetWord())) : 0;
    const int64_t pairOffset = parser->NextInteger64();
    if (parser->GetWordLength() == 0) break;
    // An offset is kept even for a pair whose number is rejected below, since FindMemberExtent
    // finds the next member by index.
    if (!m_IndexOffsets.Add(pairOffset)) {
      complete = false;
      break;
    }
    // A number no object can have is never looked up.
    if (number < 0 || number > static_cast<int64_t>(UINT32_MAX)) continue;
    if (!m_Pairs.Add(
            RIRE_ObjectStreamPair{static_cast<uint32_t>(number), static_cast<uint32_t>(i), pairOffset})) {
      complete = false;
      break;
    }
  }
  ReleaseParser(parser);
  if (!complete) {
    m_Pairs.RemoveAll();
    m_IndexOffsets.RemoveAll();
    return false;
  }
  // FindPair's binary search needs this order. The index breaks ties, so of two pairs with the
  // same number the one listed first is found.
  std::sort(m_Pairs.GetData(), m_Pairs.GetData() + m_Pairs.GetSize(),
            [](const RIRE_ObjectStreamPair& a, const RIRE_ObjectStreamPair& b) {
              return a.number != b.number ? a.number < b.number : a.index < b.index;
            });
  m_PairsCount = count;
  // The marks go by position in m_Pairs and mean nothing once the list is rebuilt.
  m_MemberRead.RemoveAll();
  m_MembersRead = 0;
  return true;
}

const RIRE_ObjectStreamPair* RIRE_LoadedObjectStream::FindPair(uint32_t objNum) const {
  const RIRE_ObjectStreamPair* begin = m_Pairs.GetData();
  const RIRE_ObjectStreamPair* end = begin + m_Pairs.GetSize();
  const RIRE_ObjectStreamPair* found = std::lower_bound(
      begin, end, objNum,
      [](const RIRE_ObjectStreamPair& pair, uint32_t number) { return pair.number < number; });
  return found == end || found->number != objNum ? nullptr : found;
}

bool RIRE_LoadedObjectStream::FindMemberOffset(int64_t count, uint32_t objNum, uint32_t bufferSize,
                                               int64_t& offset) {
  if (!ReadPairs(count, bufferSize)) return false;
  const RIRE_ObjectStreamPair* found = FindPair(objNum);
  if (!found) return false;
  offset = found->offset;
  m_LastFound = static_cast<int32_t>(found - m_Pairs.GetData());
  return true;
}

bool RIRE_LoadedObjectStream::FindMemberExtent(int64_t count, uint32_t objNum, uint32_t bufferSize,
                                               int64_t& index, int64_t& offset, int64_t& nextOffset) {
  // A stream that ended early has fewer offsets than count, and index + 1 could then point past
  // them, so it is refused.
  if (!ReadPairs(count, bufferSize) || m_IndexOffsets.GetSize() != count) return false;
  const RIRE_ObjectStreamPair* found = FindPair(objNum);
  if (!found) return false;
  index = found->index;
  offset = found->offset;
  // 0 stands for no next member: in a stream of 3, index 1 gives the third offset and index 2
  // gives 0.
  nextOffset = index + 1 < count ? m_IndexOffsets.GetAt(static_cast<int32_t>(index + 1)) : 0;
  return true;
}

// Marks the pair last found and tells whether every pair is now marked. A pair counts once however
// often it is read, so repeated reads of one member do not make the stream look finished.
bool RIRE_LoadedObjectStream::NoteMemberRead() {
  if (m_LastFound < 0 || m_LastFound >= m_Pairs.GetSize()) return false;
  if (m_MemberRead.GetSize() != m_Pairs.GetSize()) {
    if (!m_MemberRead.SetSize(m_Pairs.GetSize())) return false;
    CoreMemSet(m_MemberRead.GetData(), 0, static_cast<size_t>(m_MemberRead.GetSize()));
    m_MembersRead = 0;
  }
  uint8_t& read = m_MemberRead.GetAt(m_LastFound);
  if (!read) {
    read = 1;
    ++m_MembersRead;
  }
  return m_MembersRead == m_Pairs.GetSize();
}

RIRE_CrossReference::RIRE_CrossReference(uint32_t bufferSize) : m_Syntax(bufferSize) {}

RIRE_CrossReference::~RIRE_CrossReference() {
  ClearTables();
}

void RIRE_CrossReference::ClearTables() {
  RIRE_Object::Release(m_pTrailer);
  m_pTrailer = nullptr;
  for (int32_t i = 0; i < m_OlderTrailers.GetSize(); ++i) RIRE_Object::Release(m_OlderTrailers.GetAt(i));
  m_OlderTrailers.RemoveAll();
  m_XRefStreamNumbers.RemoveAll();
  void* position = m_ObjectStreamCache.FirstPosition();
  while (position) {
    void* key = nullptr;
    void* value = nullptr;
    m_ObjectStreamCache.NextEntry(position, key, value);
    // The map holds untyped pointers, so the streams are deleted one by one before Clear drops the
    // entries. Resetting m_bCacheReady has the bucket count set again before the next use.
    delete static_cast<RIRE_LoadedObjectStream*>(value);
  }
  m_ObjectStreamCache.Clear();
  m_bCacheReady = 0;
  m_SortedOffsets.RemoveAll();
  m_ObjectOffsets.RemoveAll();
  m_ObjectTypes.RemoveAll();
  m_Generations.RemoveAll();
  m_ObjectStreamDepth = 0;
  m_ObjectStreamsInProgress.RemoveAll();
}

bool RIRE_CrossReference::SetTableSize(int32_t size) {
  return m_ObjectOffsets.SetSize(size) && m_ObjectTypes.SetSize(size) && m_Generations.SetSize(size);
}

// Leaves arrays that are large enough alone, so that an older section with a smaller Size does not
// cut off the entries of a newer one.
bool RIRE_CrossReference::EnsureTableSize(int32_t size) {
  if (m_ObjectOffsets.GetSize() >= size && m_ObjectTypes.GetSize() >= size && m_Generations.GetSize() >= size)
    return true;
  return SetTableSize(std::max({size, m_ObjectOffsets.GetSize(), m_ObjectTypes.GetSize()}));
}

// The number is not checked here; the caller first makes room with EnsureTableSize(objNum + 1).
void RIRE_CrossReference::SetEntry(uint32_t objNum, int64_t offset, uint8_t type, uint16_t generation) {
  m_ObjectOffsets[static_cast<int32_t>(objNum)] = offset;
  m_ObjectTypes[static_cast<int32_t>(objNum)] = type;
  m_Generations[static_cast<int32_t>(objNum)] = generation;
}

void RIRE_CrossReference::AddSortedOffset(int64_t offset) {
  m_SortedOffsets.Add(offset);
}

// Offsets are appended in any order and may repeat until this runs. std::unique drops only equal
// neighbours, hence the sort first: 900, 17, 900 becomes 17, 900.
void RIRE_CrossReference::SortOffsets() {
  int64_t* data = m_SortedOffsets.GetData();
  const int32_t count = m_SortedOffsets.GetSize();
  if (count == 0) return;
  std::sort(data, data + count);
  const int32_t unique = static_cast<int32_t>(std::unique(data, data + count) - data);
  m_SortedOffsets.SetSize(unique);
}

uint32_t RIRE_CrossReference::GetLastObjectNumber() const {
  const int32_t size = m_ObjectOffsets.GetSize();
  return size > 0 ? static_cast<uint32_t>(size - 1) : 0;
}

// A number beyond the table reads as 0, the value that free entries are given.
uint8_t RIRE_CrossReference::GetObjectType(uint32_t objNum) const {
  return objNum < static_cast<uint32_t>(m_ObjectTypes.GetSize())
             ? m_ObjectTypes.GetAt(static_cast<int32_t>(objNum))
             : 0;
}

int64_t RIRE_CrossReference::GetObjectOffset(uint32_t objNum) const {
  return objNum < static_cast<uint32_t>(m_ObjectOffsets.GetSize())
             ? m_ObjectOffsets.GetAt(static_cast<int32_t>(objNum))
             : 0;
}

uint16_t RIRE_CrossReference::GetObjectGenNum(uint32_t objNum) const {
  return objNum < static_cast<uint32_t>(m_Generations.GetSize())
             ? m_Generations.GetAt(static_cast<int32_t>(objNum))
             : 0;
}

// Only the type changes; the offset and generation stay, but LoadNumberedObject goes by the type
// and finds nothing.
void RIRE_CrossReference::MarkObjNumFree(uint32_t objNum) {
  if (objNum < static_cast<uint32_t>(m_ObjectTypes.GetSize()))
    m_ObjectTypes[static_cast<int32_t>(objNum)] = 0;
}

// The item is looked at unresolved, because the number wanted is in the reference itself; a direct
// dictionary gives 0.
uint32_t RIRE_CrossReference::GetRootNumber() const {
  if (!m_pTrailer) return 0;
  RIRE_Object* root = m_pTrailer->GetItem("Root");
  return root && root->GetType() == kPDFObjReference ? static_cast<RIRE_Reference*>(root)->GetTargetNumber()
                                                     : 0;
}

uint32_t RIRE_CrossReference::GetInfoNumber() const {
  if (!m_pTrailer) return 0;
  RIRE_Object* info = m_pTrailer->GetItem("Info");
  return info && info->GetType() == kPDFObjReference ? static_cast<RIRE_Reference*>(info)->GetTargetNumber()
                                                     : 0;
}

// Expects the parser right after the last subsection, where LoadXRefTable leaves it. The
// dictionary belongs to the caller, which stores or destroys it.
RIRE_Dictionary* RIRE_CrossReference::LoadClassicTrailer() {
  if (m_Syntax.NextKeyword() != "trailer") return nullptr;
  RIRE_Object* object = m_Syntax.ReadObject(m_pDocHolder, 0, 0, nullptr, true);
  if (!object) return nullptr;
  if (object->GetType() != kPDFObjDictionary) {
    DestroyLoose(object);
    return nullptr;
  }
  return static_cast<RIRE_Dictionary*>(object);
}

// Walks the subsections of one classic table. scanOnly reads just their headers, which brings the
// parser to the trailer without touching the entries; otherwise entries overwrite what is there,
// unless keepNewer is set. first marks the oldest section. A non-zero xrefStreamPosition names the
// stream of a hybrid section, loaded after the table.
bool RIRE_CrossReference::LoadXRefTable(int64_t position, int64_t xrefStreamPosition, bool scanOnly,
                                        bool first, bool keepNewer) {
  m_Syntax.SetPosition(position);
  if (m_Syntax.NextKeyword() != "xref") return false;
  // The four-letter keyword has just been read, so 4 back is its first letter.
  if (m_bLinearized && m_LinearizedFirstSection == -1) m_LinearizedFirstSection = m_Syntax.GetPosition() - 4;
  AddSortedOffset(position);
  if (xrefStreamPosition) AddSortedOffset(xrefStreamPosition);

  uint8_t* buffer = nullptr;
  if (!scanOnly) {
    buffer = static_cast<uint8_t*>(CoreMemAlloc(kEntrySize * kEntriesPerBlock + 1, kCoreMemQuietFailure));
    if (!buffer) return false;
    buffer[kEntrySize * kEntriesPerBlock] = 0;
  }
  struct BufferScope {
    uint8_t* data;
    ~BufferScope() { CoreMemFree(data); }
  } bufferScope{buffer};

  const int64_t fileSize = m_Syntax.GetDataSize();
  bool firstSubsection = true;
  for (;;) {
    const int64_t wordStart = m_Syntax.GetPosition();
    bool isNumber = false;
    const CQV_ByteString word = m_Syntax.NextWord(isNumber);
    if (word.IsEmpty()) return false;
    if (!isNumber) {
      // The word that ended the subsections is put back, for LoadClassicTrailer to read.
      m_Syntax.SetPosition(wordStart);
      break;
    }
    int64_t start = TextToInt(word.c_str());
    if (start < 0 || start >= 0x100000) return false;
    const int32_t count = m_Syntax.NextInteger();
    // A negative count would move the scan backwards over the same subsection for ever.
    if (count < 0) return false;
    m_Syntax.SkipWhitespaceAndComments();
    const int64_t entriesStart = m_Syntax.GetPosition();

    if (!scanOnly && count > 0) {
      bool firstFreeOfSubsection = true;
      for (int32_t block = 0; block * kEntriesPerBlock < count; ++block) {
        const int32_t inBlock = std::min(kEntriesPerBlock, count - block * kEntriesPerBlock);
        // A failed read leaves zeros, which no entry can be mistaken for.
        m_Syntax.ReadBlock(buffer, static_cast<uint32_t>(inBlock * kEntrySize));
        for (int32_t i = 0; i < inBlock; ++i) {
          const int32_t index = block * kEntriesPerBlock + i;
          uint8_t* entry = buffer + i * kEntrySize;
          bool freeHead = false;
          if (index == 0 && firstSubsection && start != 0 && entry[17] == 'f' &&
              TextToInt64(reinterpret_cast<const char*>(entry)) == 0 &&
              TextToInt(reinterpret_cast<const char*>(entry + 11)) == 65535) {
            // A table that numbers its first subsection from 1 while listing the free head.
            --start;
            // start stays one lower for the rest of the subsection, so the entries after the head
            // shift too: a header of 1 5 then describes objects 0 to 4.
            freeHead = true;
          }
          uint32_t objNum = freeHead ? 0 : static_cast<uint32_t>(start + index);
          // Loaded after newer sections: an entry of theirs stays, and a free one sets nothing.
          if (keepNewer &&
              (entry[17] == 'f' || (objNum < static_cast<uint32_t>(m_ObjectTypes.GetSize()) &&
                                    m_ObjectTypes.GetAt(static_cast<int32_t>(objNum)) != kXRefFree)))
            continue;
          if (entry[17] == 'f') {
            if (first && firstFreeOfSubsection) objNum = 0;
            firstFreeOfSubsection = false;
            if (!EnsureTableSize(static_cast<int32_t>(objNum) + 1)) return false;
            m_ObjectOffsets[static_cast<int32_t>(objNum)] = 0;
            m_ObjectTypes[static_cast<int32_t>(objNum)] = 0;
            continue;
          }
          // The entry text is not terminated; bytes 10 and 16 are separators that end the numbers.
          const uint8_t saved = entry[kEntrySize - 1];
          entry[kEntrySize - 1] = 0;
          const int64_t offset = TextToInt64(reinterpret_cast<const char*>(entry));
          if (offset == 0) {
            // Text that is no number also converts to 0, so an offset of 0 is accepted only when
            // written as ten digits; anything else fails the table.
            for (int32_t k = 0; k < 10; ++k) {
              if (entry[k] < '0' || entry[k] > '9') return false;
            }
          }
          const int32_t generation = TextToInt(reinterpret_cast<const char*>(entry + 11));
          entry[kEntrySize - 1] = saved;
          if (generation >= 1) m_bHasNonzeroGenerations = 1;
          if (!EnsureTableSize(static_cast<int32_t>(objNum) + 1)) return false;
          SetEntry(objNum, offset, kXRefAtOffset, static_cast<uint16_t>(generation));
          if (offset < fileSize) AddSortedOffset(offset);
        }
      }
    }
    firstSubsection = false;
    // Moves on by count whole entries whatever was read, which is also how a scan skips them: 3
    // entries at 1000 end at 1060.
    m_Syntax.SetPosition(entriesStart + static_cast<int64_t>(kEntrySize) * count);
  }

  if (xrefStreamPosition) {
    // The stream's own Prev is dropped, as the chain is followed through the classic trailers.
    int64_t previous = 0;
    return LoadXRefStream(xrefStreamPosition, previous, false);
  }
  return true;
}

// Loads a chain of classic tables in two passes. The first follows Prev from the newest section
// back, scanning only, and collects the trailers; the second loads the entries oldest first, so
// that a newer entry overwrites an older one. It returns false when no trailer follows at the
// position, which lets FindAndLoadCrossReference try cross-reference streams instead.
bool RIRE_CrossReference::LoadAllXRefTables(int64_t position) {
  LoadXRefTable(position, 0, true, false);
  RIRE_Dictionary* trailer = LoadClassicTrailer();
  if (!trailer) return false;
  RIRE_Object::Release(m_pTrailer);
  m_pTrailer = trailer;

  RIRE_Number* size = DirectNumber(trailer, "Size");
  if (!size) return false;
  const int64_t count = size->GetInteger64Value();
  if (count < 1 || count > kMaxClassicXRefSize) return false;
  if (!SetTableSize(static_cast<int32_t>(count))) return false;

  CQV_TypedArray<int64_t> positions;
  CQV_TypedArray<int64_t> streamPositions;
  positions.Add(position);
  RIRE_Number* stm = DirectNumber(trailer, "XRefStm");
  // Kept in step with positions, with 0 for a section that has no XRefStm.
  streamPositions.Add(stm ? stm->GetInteger64Value() : 0);

  RIRE_Object* prevObject = trailer->GetItem("Prev");
  if (prevObject && prevObject->GetType() != kPDFObjNumber) return false;
  int64_t previous = prevObject ? prevObject->GetInteger64() : 0;
  if (previous == position) return false;

  while (previous != 0) {
    // A Prev that leads back to a section already listed would loop for ever, and the limit bounds
    // a chain that never repeats.
    if (ListContains(positions, previous) || positions.GetSize() >= kMaxXRefSections) return false;
    // Inserted in front, so the list ends up oldest first: sections met at 9000, 4000 and 100 give
    // 100, 4000, 9000.
    positions.InsertAt(0, previous);
    LoadXRefTable(previous, 0, true, false);
    RIRE_Dictionary* older = LoadClassicTrailer();
    if (!older) return false;
    RIRE_Object* olderPrev = older->GetItem("Prev");
    if (olderPrev && olderPrev->GetType() != kPDFObjNumber) {
      DestroyLoose(older);
      return false;
    }
    const int64_t next = olderPrev ? olderPrev->GetInteger64() : 0;
    if (next == previous) {
      DestroyLoose(older);
      return false;
    }
    RIRE_Number* olderStm = DirectNumber(older, "XRefStm");
    streamPositions.InsertAt(0, olderStm ? olderStm->GetInteger64Value() : 0);
    // m_OlderTrailers owns the dictionary from here on; until now each failure had to destroy it.
    m_OlderTrailers.Add(older);
    previous = next;
  }

  for (int32_t i = 0; i < positions.GetSize(); ++i) {
    if (!LoadXRefTable(positions.GetAt(i), streamPositions.GetAt(i), false, i == 0)) return false;
  }
  return true;
}

// Loads one cross-reference stream and hands back its Prev in previous. main is for the newest
// section, which supplies the trailer and sizes the table. Apart from the offsets of object
// streams, entries go only into slots still free, so a chain of streams is loaded newest first,
// the reverse of the classic tables.
bool RIRE_CrossReference::LoadXRefStream(int64_t position, int64_t& previous, bool main) {
  RIRE_Object* object = ReadNumberedObjectAt(m_pDocHolder, position, 0, nullptr);
  if (!object) return false;
  if (object->GetType() != kPDFObjStream) {
    DestroyLoose(object);
    return false;
  }
  struct StreamScope {
    RIRE_Object* object;
    ~StreamScope() { DestroyLoose(object); }
  } streamScope{object};
  RIRE_Stream* stream = static_cast<RIRE_Stream*>(object);
  m_XRefStreamNumbers.Add(object->GetObjNum());
  if (m_bLinearized && m_LinearizedFirstSection == -1) m_LinearizedFirstSection = position;

  RIRE_Dictionary* dict = stream->GetDict();
  if (!dict) return false;
  previous = dict->GetInteger64("Prev");
  int64_t size = dict->GetInteger64("Size");
  if (size < 0 || size > kMaxXRefStreamSize) return false;

  // The stream is destroyed on return, so the trailer that is kept has to be a copy of its
  // dictionary.
  RIRE_Object* copy = dict->Clone();
  if (!copy) return false;
  if (main) {
    RIRE_Object::Release(m_pTrailer);
    m_pTrailer = static_cast<RIRE_Dictionary*>(copy);
    const int64_t holderLast = m_pDocHolder ? static_cast<int64_t>(m_pDocHolder->GetLastNumber()) : 0;
    // The table must reach the holder's last number too: a Size of 50 with a last number of 80
    // gives 81 slots.
    if (holderLast + 1 > size) size = holderLast + 1;
    if (size > kMaxXRefStreamSize || !SetTableSize(static_cast<int32_t>(size))) return false;
    // The slots have to start free, since the entry loop below leaves taken ones alone.
    CoreMemSet(m_ObjectTypes.GetData(), 0, static_cast<size_t>(m_ObjectTypes.GetSize()));
  } else {
    m_OlderTrailers.Add(static_cast<RIRE_Dictionary*>(copy));
    if (!EnsureTableSize(static_cast<int32_t>(size))) return false;
  }

  // The (start, count) pairs of Index, or one pair over the whole Size.
  CQV_TypedArray<int64_t> pairs;
  RIRE_Array* index = dict->GetArray("Index");
  if (index) {
    for (int32_t i = 0; i + 1 < index->GetCount(); i += 2) {
      pairs.Add(index->GetItem(i) ? index->GetItem(i)->GetInteger64() : 0);
      pairs.Add(index->GetItem(i + 1) ? index->GetItem(i + 1)->GetInteger64() : 0);
    }
  } else {
    pairs.Add(0);
    pairs.Add(size);
  }

  RIRE_Array* widthArray = dict->GetArray("W");
  if (!widthArray || widthArray->GetCount() < 3) return false;
  int32_t widths[3] = {};
  int64_t entrySize = 0;
  for (int32_t i = 0; i < widthArray->GetCount(); ++i) {
    const int64_t width = widthArray->GetItem(i) ? widthArray->GetItem(i)->GetInteger64() : 0;
    // A field wider than eight bytes cannot be a number we keep; a negative one is nonsense.
    if (width < 0 || width > 0x7FFFFFFF) return false;
    if (i < 3) {
      if (width > 8) return false;
      widths[i] = static_cast<int32_t>(width);
    }
    // Fields past the third are not read but count towards the size, so that the step from entry
    // to entry stays right.
    entrySize += width;
    if (entrySize > 0x7FFFFFFF) return false;
  }
  // The data size is divided by this below.
  if (entrySize == 0) return false;

  RIRE_StreamLoader loader;
  loader.Load(stream, 0);
  const uint8_t* data = loader.GetData();
  const uint64_t totalEntries = data ? loader.GetSize() / static_cast<uint64_t>(entrySize) : 0;
  const int64_t tableSize = m_ObjectTypes.GetSize();

  uint64_t consumed = 0;
  for (int32_t p = 0; p + 1 < pairs.GetSize(); p += 2) {
    const int64_t start = pairs.GetAt(p);
    int64_t count = pairs.GetAt(p + 1);
    if (start < 0 || count < 0) continue;
    // count is cut to the entries the data still holds: with 10 in all and 8 consumed, a count of
    // 5 becomes 2.
    if (static_cast<uint64_t>(count) > totalEntries - consumed)
      count = static_cast<int64_t>(totalEntries - consumed);
    // count is tested first and then subtracted, so that a huge start cannot overflow a sum.
    if (count > tableSize || start > tableSize - count) continue;
    for (int64_t j = 0; j < count; ++j) {
      const uint8_t* entry = data + (consumed + static_cast<uint64_t>(j)) * static_cast<uint64_t>(entrySize);
      const int32_t objNum = static_cast<int32_t>(start + j);
      // A type field of width 0 means type 1. With widths 1 2 1 the bytes 01 02 10 00 read as type
      // 1, offset 528 and generation 0.
      const uint64_t type = widths[0] == 0 ? 1 : ReadBigEndianField(entry, widths[0]);
      const uint64_t field2 = ReadBigEndianField(entry + widths[0], widths[1]);
      const uint64_t field3 = ReadBigEndianField(entry + widths[0] + widths[1], widths[2]);
      const uint8_t current = m_ObjectTypes.GetAt(objNum);
      // A compressed entry may have marked this number as an object stream before its own entry
      // was read; the offset goes in now and the mark stays.
      if (current == kXRefObjectStream) {
        m_ObjectOffsets[objNum] = static_cast<int64_t>(field2);
        AddSortedOffset(static_cast<int64_t>(field2));
        continue;
      }
      if (current != kXRefFree) continue;
      m_ObjectTypes[objNum] = static_cast<uint8_t>(type);
      if (type == 0) {
        m_ObjectOffsets[objNum] = 0;
      } else if (type == 1) {
        m_ObjectOffsets[objNum] = static_cast<int64_t>(field2);
        m_Generations[objNum] = static_cast<uint16_t>(field3);
        if (field3 >= 1) m_bHasNonzeroGenerations = 1;
        AddSortedOffset(static_cast<int64_t>(field2));
      } else {
        // For a member of an object stream the offset slot holds the number of that stream: object
        // 40 in stream 15 gets 15, and slot 15 is marked as an object stream. That number indexes
        // the table, so it must lie inside it.
        if (field2 >= static_cast<uint64_t>(m_ObjectTypes.GetSize())) return false;
        m_ObjectOffsets[objNum] = static_cast<int64_t>(field2);
        m_ObjectTypes[static_cast<int32_t>(field2)] = kXRefObjectStream;
      }
    }
    consumed += static_cast<uint64_t>(count);
  }
  return true;
}

// Follows the chain from the newest section back, taking each position as a stream or a classic
// table according to what stands there. Entries of newer sections are in place first and the older
// loads work around them.
bool RIRE_CrossReference::LoadAllXRefStreams(int64_t position) {
  if (!m_bCacheReady) {
    m_ObjectStreamCache.SetBucketCount(101);
    m_bCacheReady = 1;
  }
  m_bXRefStream = 1;
  int64_t previous = 0;
  if (!LoadXRefStream(position, previous, true)) return false;
  CQV_TypedArray<int64_t> visited;
  visited.Add(position);
  while (previous != 0) {
    if (ListContains(visited, previous) || visited.GetSize() >= kMaxXRefSections) return false;
    visited.Add(previous);
    const int64_t current = previous;
    // An update written with a cross-reference stream may chain to the classic table of the
    // file it was appended to.
    if (IsClassicSectionAt(current)) {
      if (!LoadOlderClassicSection(current, previous)) return false;
    } else if (!LoadXRefStream(current, previous, false)) {
      return false;
    }
    if (previous == current) return false;
  }
  // Cross-reference streams are stored unencrypted even in an encrypted file, so the parser is
  // given the list of their numbers.
  m_Syntax.m_pNeverDecrypted = &m_XRefStreamNumbers;
  // Cross-reference streams came with PDF 1.5, so a file that uses them counts as at least that.
  if (m_FileVersion < 15) m_FileVersion = 15;
  return true;
}

// Moves the parser without putting it back, as both loaders set their own position.
bool RIRE_CrossReference::IsClassicSectionAt(int64_t position) {
  m_Syntax.SetPosition(position);
  return m_Syntax.NextKeyword() == "xref";
}

// Newer entries are already in place here, unlike in LoadAllXRefTables, so the table is loaded
// with keepNewer. previous becomes 0 when the trailer has no Prev, which ends the caller's loop.
bool RIRE_CrossReference::LoadOlderClassicSection(int64_t position, int64_t& previous) {
  if (!LoadXRefTable(position, 0, false, false, true)) return false;
  RIRE_Dictionary* trailer = LoadClassicTrailer();
  if (!trailer) return false;
  // Stored before the checks below, so that a failing return does not leak it.
  m_OlderTrailers.Add(trailer);
  RIRE_Object* prevObject = trailer->GetItem("Prev");
  if (prevObject && prevObject->GetType() != kPDFObjNumber) return false;
  previous = prevObject ? prevObject->GetInteger64() : 0;
  // A hybrid section: its table wins over its stream, which therefore comes second.
  RIRE_Number* stm = DirectNumber(trailer, "XRefStm");
  if (stm && stm->GetInteger64Value()) {
    AddSortedOffset(stm->GetInteger64Value());
    int64_t ignored = 0;
    if (!LoadXRefStream(stm->GetInteger64Value(), ignored, false)) return false;
  }
  return true;
}

// Members are initialised in the order the class declares them, so that order, not the one written
// here, decides which lock is taken first.
RIRE_ObjectReadLock::RIRE_ObjectReadLock(RIRE_ObjectHolder* holder, RIRE_SyntaxParser& syntax)
    : m_HolderLock(holder ? holder->GetLock() : nullptr), m_SyntaxLock(syntax.GetLock()) {}

// Reads the two numbers, the word obj and the object that follows them at a file offset. objNum 0
// accepts any number; otherwise another number found there gives null, so a wrong table entry does
// not return a different object. Locals are destroyed in reverse order, so the saver goes before
// the locks are released.
RIRE_Object* RIRE_CrossReference::ReadNumberedObjectAt(RIRE_ObjectHolder* holder, int64_t offset,
                                                       uint32_t objNum, RIRE_ParseContext* context) {
  RIRE_ObjectReadLock lock(holder, m_Syntax);
  RIRE_SyntaxPositionSaver saver(&m_Syntax);
  m_Syntax.SetPosition(offset);
  // The words are read in the word buffer; every object read costs no string here.
  m_Syntax.ScanWord();
  if (!m_Syntax.WordIsNumber() || m_Syntax.GetWordLength() == 0) return nullptr;
  const uint32_t found = static_cast<uint32_t>(TextToInt(reinterpret_cast<const char*>(m_Syntax.GetWord())));
  if (objNum != 0 && found != objNum) return nullptr;
  m_Syntax.ScanWord();
  if (!m_Syntax.WordIsNumber() || m_Syntax.GetWordLength() == 0) return nullptr;
  const int64_t generationValue = TextToInt64(reinterpret_cast<const char*>(m_Syntax.GetWord()));
  // The unsigned cast turns a negative value into a huge one, so -1 and 5000000000 both become
  // 0xFFFFFFFE by the same test.
  const uint32_t generation = static_cast<uint64_t>(generationValue) > 0xFFFFFFFEull
                                  ? 0xFFFFFFFEu
                                  : static_cast<uint32_t>(generationValue);
  m_Syntax.ScanWord();
  if (!WordIsObj(m_Syntax)) return nullptr;
  RIRE_Object* object = m_Syntax.ReadObject(holder, objNum, generation, context, true);
  const bool typeOnly = context && (context->m_Flags & kParseTypeOnly);
  // A caller that passed 0 learns the number from the object; LoadXRefStream notes its stream's
  // number this way.
  if (object && objNum == 0 && !typeOnly) object->m_ObjNum = found;
  return object;
}

// The type decides what the offset slot means: a position in the file or, for a compressed object,
// the number of the stream that holds it. Other types and numbers outside the table give null.
RIRE_Object* RIRE_CrossReference::LoadNumberedObject(RIRE_ObjectHolder* holder, uint32_t objNum,
                                                     RIRE_ParseContext* context) {
  if (objNum >= static_cast<uint32_t>(m_ObjectTypes.GetSize()) ||
      objNum >= static_cast<uint32_t>(m_ObjectOffsets.GetSize()))
    return nullptr;
  const uint8_t type = m_ObjectTypes.GetAt(static_cast<int32_t>(objNum));
  const int64_t offset = m_ObjectOffsets.GetAt(static_cast<int32_t>(objNum));
  if (type == kXRefAtOffset || type == kXRefObjectStream) {
    if (offset < 1) return nullptr;
    return ReadNumberedObjectAt(holder, offset, objNum, context);
  }
  if (type == kXRefCompressed) {
    return ReadFromObjectStream(holder, objNum, static_cast<uint32_t>(offset & 0xFFFFFFFF), context);
  }
  return nullptr;
}

// Finds the member's offset in the pairs and adds First, where the member data begins: First 120
// and offset 35 give position 155 in the decoded bytes.
RIRE_Object* RIRE_CrossReference::ReadFromObjectStream(RIRE_ObjectHolder* holder, uint32_t objNum,
                                                       uint32_t streamNum, RIRE_ParseContext* context) {
  RIRE_LoadedObjectStream* loaded = GetObjectStream(streamNum);
  if (!loaded) return nullptr;
  RIRE_Dictionary* dict = loaded->m_pStream->GetDict();
  if (!dict) return nullptr;
  const int64_t count = dict->GetInteger64("N");
  const int64_t first = dict->GetInteger64("First");
  if (count < 1 || first < 1) return nullptr;
  if (m_ObjectStreamDepth > kMaxObjectStreamDepth) return nullptr;
  // Parsing a member can lead to another object stream read, so the nesting is counted; DepthScope
  // takes the count back on every return below.
  ++m_ObjectStreamDepth;
  struct DepthScope {
    int32_t& depth;
    ~DepthScope() { --depth; }
  } depthScope{m_ObjectStreamDepth};

  // The pairs are read once per stream rather than once per member: reading every member of a
  // stream of n members would otherwise cost n * n / 2 pairs.
  int64_t offset = 0;
  // The stream's bytes are in memory: its parser needs no more than the default buffer, however
  // large the file's own read buffer was made.
  const uint32_t bufferSize =
      m_Syntax.m_BufSize < kDefaultFileBufferSize ? m_Syntax.m_BufSize : kDefaultFileBufferSize;
  if (!loaded->FindMemberOffset(count, objNum, bufferSize, offset)) return nullptr;
  // A position past the largest offset is no position (the sum would overflow).
  if (offset < 0 || offset > INT64_MAX - first) return nullptr;
  const int64_t position = first + offset;
  RIRE_SyntaxParser* parser = loaded->AcquireParser(bufferSize);
  if (!parser) return nullptr;
  parser->SetPosition(position);
  // Members carry no number, generation or obj keyword of their own, so the parser starts straight
  // at the value.
  RIRE_Object* result = parser->ReadObject(holder, 0, 0, context, true);
  loaded->ReleaseParser(parser);
  // Once every member has been read the holder keeps them all: the decoded stream goes (it is
  // decoded again should a member be asked for anew). Only the outermost read lets it go, as a
  // nested one may still be inside it.
  const bool typeOnly = context && (context->m_Flags & kParseTypeOnly);
  if (result && !typeOnly && m_ObjectStreamDepth == 1 && loaded->NoteMemberRead()) {
    // Taken out of the map before it is deleted, so that the cache does not keep a dangling
    // pointer.
    m_ObjectStreamCache.Remove(reinterpret_cast<void*>(static_cast<uintptr_t>(streamNum)));
    delete loaded;
  }
  return result;
}

// Returns the decoded stream from the cache or decodes it now. The stream object is fetched from
// the holder even when an entry is cached, to see whether the decoded bytes still belong to it.
// The cache owns the entry that is returned.
RIRE_LoadedObjectStream* RIRE_CrossReference::GetObjectStream(uint32_t objNum) {
  if (!m_pDocHolder) return nullptr;
  // Fetching a stream can lead back here; one that is needed to fetch itself is refused instead of
  // recursing for ever.
  if (ListContains(m_ObjectStreamsInProgress, objNum)) return nullptr;
  void* key = reinterpret_cast<void*>(static_cast<uintptr_t>(objNum));
  void* cachedValue = nullptr;
  RIRE_LoadedObjectStream* cached = m_ObjectStreamCache.Find(key, cachedValue)
                                        ? static_cast<RIRE_LoadedObjectStream*>(cachedValue)
                                        : nullptr;

  m_ObjectStreamsInProgress.Add(objNum);
  RIRE_Object* object = m_pDocHolder->GetObjectByNumber(objNum);
  // Nested fetches add and remove their own numbers in turn, so the last element is the one added
  // above.
  m_ObjectStreamsInProgress.RemoveAt(m_ObjectStreamsInProgress.GetSize() - 1);

  if (cached) {
    if (cached->m_pStream == object) return cached;
    // The holder now has a different object under this number, so the decoded bytes are out of
    // date.
    delete cached;
    m_ObjectStreamCache.Remove(key);
  }
  if (!object || object->GetType() != kPDFObjStream) return nullptr;

  RIRE_StreamLoader loader;
  if (!loader.Load(object, 0)) return nullptr;
  RIRE_LoadedObjectStream* entry = new RIRE_LoadedObjectStream;
  if (!entry) return nullptr;
  entry->m_pStream = object;
  entry->m_Size = loader.GetSize();
  // The entry takes over the decoded buffer and its destructor frees it. A stream that decodes to
  // nothing still gets an entry, while a size without data is a failure.
  entry->m_pData = entry->m_Size ? loader.TakeData() : nullptr;
  if (entry->m_Size && !entry->m_pData) {
    delete entry;
    return nullptr;
  }
  if (!m_bCacheReady) {
    m_ObjectStreamCache.SetBucketCount(101);
    m_bCacheReady = 1;
  }
  void** slot = m_ObjectStreamCache.ValueSlot(key);
  if (!slot) {
    delete entry;
    return nullptr;
  }
  *slot = entry;
  return entry;
}

// Looks for the end marker from the last byte back, starts at the last byte again when there is
// none, and searches for startxref from there. A file without startxref goes straight to the
// rebuild.
void RIRE_CrossReference::FindAndLoadCrossReference() {
  const int64_t last = m_Syntax.GetDataSize() - 1;
  m_Syntax.SetPosition(last);
  if (!m_Syntax.SearchKeyword("%%EOF", true, false, 1024)) m_Syntax.SetPosition(last);
  if (m_Syntax.SearchKeyword("startxref", true, false, 4096)) {
    AddSortedOffset(m_Syntax.GetPosition());
    // Steps over startxref itself to reach the number after it.
    m_Syntax.NextKeyword();
    bool isNumber = false;
    const CQV_ByteString value = m_Syntax.NextWord(isNumber);
    m_LastXRefOffset = isNumber ? TextToInt64(value.c_str()) : 0;
    if (m_LastXRefOffset < 0) m_LastXRefOffset = 0;
    // Classic tables come first; a position that holds a cross-reference stream fails there for
    // want of a trailer and goes on to the second call. After a rebuild the offset goes back to 0,
    // as it led to no section that loaded.
    if (!LoadAllXRefTables(m_LastXRefOffset) && !LoadAllXRefStreams(m_LastXRefOffset)) {
      RebuildCrossReference();
      m_LastXRefOffset = 0;
    }
  } else {
    RebuildCrossReference();
  }
}
