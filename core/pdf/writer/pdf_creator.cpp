/*
 * Writes a document to a file or stream, either in full or as an update appended to the source
 * bytes. Create prepares the output and SetUp resets the state; Continue then steps m_Stage
 * through header, objects, cross-reference and trailer until it reaches 100, and may return in
 * between when paused. Source objects are copied as bytes where possible and serialized again
 * otherwise. m_Offset follows the output position, and m_OffsetTable and m_SizeTable record where
 * each written number went. EndSave closes the output and puts a finished file in place of its
 * target, or deletes the temporary one.
 */
#include "core/pdf/writer/pdf_creator.h"

#include <algorithm>
#include <cstdio>

#include "core/pdf/document/cross_reference.h"
#include "core/pdf/document/crypto_handler.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/raw_object.h"
#include "core/pdf/document/security_handler.h"
#include "core/pdf/document/signature_dictionaries.h"
#include "core/pdf/writer/encrypt_on_write.h"
#include "core/pdf/writer/object_stream_writer.h"
#include "core/runtime/buffer_archive.h"
#include "core/runtime/file_stream.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/wide_string.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/file_api.h"

namespace {

constexpr uint32_t kArchiveBufferSize = 32768;
constexpr uint32_t kSourceCopyBlock = 4096;
constexpr uint32_t kSlotsPerRun = 1024;

void* NumberKey(uint32_t objNum) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(objNum));
}

// Every byte of the file passes through one of these; the creator counts offsets itself.
class RIRE_StreamArchive final : public IQV_BufferArchive {
 public:
  // With owned set, the archive releases the stream itself; otherwise the stream stays the
  // caller's and must outlive the save.
  RIRE_StreamArchive(IQV_StreamWrite* stream, bool owned)
      : IQV_BufferArchive(kArchiveBufferSize, nullptr), m_pStream(stream), m_bOwned(owned) {}
  ~RIRE_StreamArchive() override {
    if (m_bOwned && m_pStream) m_pStream->Release();
  }
  bool DoWork(const uint8_t* data, uint64_t size) override {
    return m_pStream && m_pStream->WriteBlock(data, size) != 0;
  }
  bool FlushAll() { return Flush() && m_pStream && m_pStream->Flush() != 0; }
  // Closes an owned file now, so that it can be renamed or removed.
  void CloseStream() {
    // Clearing the pointer afterwards keeps the destructor from releasing the stream a second
    // time, and makes later writes fail.
    if (m_bOwned && m_pStream) m_pStream->Release();
    m_pStream = nullptr;
  }

 private:
  IQV_StreamWrite* m_pStream;
  bool m_bOwned;
};

CQV_ByteString NarrowPath(const WCHAR* path) {
  int32_t length = 0;
  while (path[length]) ++length;
  return CQV_WideString(path, length).UTF8Encode();
}

bool StreamHasType(const RIRE_Object* object, const char* type) {
  if (!object || object->GetType() != kPDFObjStream) return false;
  const RIRE_Dictionary* dict = static_cast<const RIRE_Stream*>(object)->GetDict();
  return dict && dict->GetString("Type").Equal(type);
}

// References are not followed: they reach the default case, so each object is judged by its direct
// contents and reference cycles cannot trap the walk. The depth limit bounds the recursion, and
// anything nested deeper counts as unmarked.
bool HasUTF8MarkedString(const RIRE_Object* object, int32_t depth) {
  if (!object || depth > kMaxObjectNesting) return false;
  switch (object->GetType()) {
    case kPDFObjString:
      return static_cast<const RIRE_String*>(object)->m_bUTF8Text != 0;
    case kPDFObjArray: {
      const RIRE_Array* array = static_cast<const RIRE_Array*>(object);
      for (int32_t i = 0; i < array->GetCount(); ++i)
        if (HasUTF8MarkedString(array->GetItem(i), depth + 1)) return true;
      return false;
    }
    case kPDFObjDictionary: {
      // The values alone: this walk visits every loaded object before the header is written.
      const RIRE_Dictionary* dict = static_cast<const RIRE_Dictionary*>(object);
      void* position = dict->GetFirstPosition();
      while (position)
        if (HasUTF8MarkedString(static_cast<const RIRE_Object*>(dict->m_Map.NextValue(position)), depth + 1))
          return true;
      return false;
    }
    case kPDFObjStream:
      return HasUTF8MarkedString(static_cast<const RIRE_Stream*>(object)->GetDict(), depth + 1);
    default:
      return false;
  }
}

}  // namespace

template <typename T>
void RIRE_ObjectSlotTable<T>::Clear() {
  // The segments hold plain pointers, so the value arrays must be freed before the list is
  // emptied.
  for (int32_t i = 0; i < m_Segments.GetSize(); ++i) CoreMemFree(m_Segments.GetAt(i).m_pValues);
  m_Segments.RemoveAll();
  m_LastUsed = -1;
}

// Returns the slot of a number, or null if no segment covers it. Segments are kept sorted by their
// first number, which the binary search relies on.
template <typename T>
T* RIRE_ObjectSlotTable<T>::Find(uint32_t objNum) const {
  const int32_t count = m_Segments.GetSize();
  if (count == 0) return nullptr;
  // Lookups tend to stay near the last one, so that segment is tried before searching.
  if (m_LastUsed >= 0 && m_LastUsed < count) {
    const Segment& last = m_Segments.GetAt(m_LastUsed);
    if (objNum >= last.m_First && objNum - last.m_First < last.m_Count)
      return last.m_pValues + (objNum - last.m_First);
  }
  // The last segment whose first number is not above objNum.
  int32_t low = 0;
  int32_t high = count - 1;
  int32_t found = -1;
  while (low <= high) {
    const int32_t middle = low + (high - low) / 2;
    if (m_Segments.GetAt(middle).m_First <= objNum) {
      found = middle;
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  // Segments reserved at different times may overlap; an earlier one can still cover the number.
  for (int32_t i = found; i >= 0; --i) {
    const Segment& segment = m_Segments.GetAt(i);
    // With segments of 5 numbers from 10 and of 1 number from 12, the search for 14 lands on the
    // second, which ends too early; the step back finds slot 4 of the first. The subtraction
    // cannot wrap, since no segment reached here starts above objNum.
    if (objNum - segment.m_First < segment.m_Count) {
      m_LastUsed = i;
      return segment.m_pValues + (objNum - segment.m_First);
    }
    // Reserve makes no segment longer than kSegmentEntries, so at this distance neither this
    // segment nor an earlier one can reach the number.
    if (objNum - segment.m_First >= kSegmentEntries) break;
  }
  return nullptr;
}

// Splits the range into zeroed segments of at most kSegmentEntries slots. The end is computed in
// 64 bits so that a range near the top of uint32_t does not wrap. On failure, the segments already
// inserted stay in the table.
template <typename T>
bool RIRE_ObjectSlotTable<T>::Reserve(uint32_t first, uint32_t count) {
  const uint64_t end = static_cast<uint64_t>(first) + count;
  for (uint64_t start = first; start < end; start += kSegmentEntries) {
    const uint32_t length =
        static_cast<uint32_t>(end - start < kSegmentEntries ? end - start : kSegmentEntries);
    const uint32_t number = static_cast<uint32_t>(start);
    // Where a segment with this first number is, or goes (the lower bound).
    bool present = false;
    int32_t low = 0;
    int32_t high = m_Segments.GetSize() - 1;
    while (low <= high) {
      const int32_t middle = low + (high - low) / 2;
      const uint32_t existing = m_Segments.GetAt(middle).m_First;
      if (existing == number) {
        present = true;
        break;
      }
      if (existing < number) {
        low = middle + 1;
      } else {
        high = middle - 1;
      }
    }
    // A segment with this first number is kept, so values already stored in it survive a second
    // reservation.
    if (present) continue;
    const int32_t at = low;
    Segment segment{number, length, static_cast<T*>(CoreMemAllocArray(length, sizeof(T)))};
    if (!segment.m_pValues) return false;
    CoreMemSet(segment.m_pValues, 0, static_cast<size_t>(length) * sizeof(T));
    // Inserting at the lower bound keeps the list sorted. Until the insertion succeeds the array
    // belongs to no segment and has to be freed here.
    if (!m_Segments.InsertAt(at, segment)) {
      CoreMemFree(segment.m_pValues);
      return false;
    }
    // The insertion may have shifted the remembered index to another segment.
    m_LastUsed = -1;
  }
  return true;
}

// The member definitions are in this source file, so the two instantiations used for offsets and
// sizes are made here for other translation units to link to.
template class RIRE_ObjectSlotTable<int64_t>;
template class RIRE_ObjectSlotTable<uint32_t>;

RIRE_Creator::RIRE_Creator(RIRE_Document* document)
    : m_pDocument(document),
      m_pParser(document ? document->GetDocParser() : nullptr),
      m_bCompress(1),
      m_bSecurityChanged(0),
      m_pEncryptDict(nullptr),
      m_DirectEncryptObjNum(0),
      m_bOwnsEncryptDict(0),
      m_bStandardSecurity(0),
      m_pCryptoHandler(nullptr),
      m_bOwnsCryptoHandler(0),
      m_bEncryptMetadata(1),
      m_pMetadataStream(nullptr),
      m_pXRefStream(nullptr),
      m_ObjectStreamCapacity(200),
      m_LastObjNum(document ? document->GetLastNumber() : 0),
      m_pFontSlimmingSet(nullptr),
      m_pArchive(nullptr),
      m_Offset(0),
      m_BytesLeftToCopy(0),
      m_LargestOffset(0),
      m_Stage(-1),
      m_Flags(0),
      m_Cursor(0),
      m_XRefOffset(0),
      m_pIdentifierArray(nullptr),
      m_bEmbeddedFileOnly(0),
      m_Progress(0),
      m_bOpenedPath(0),
      m_SourceLastObjNum(0) {
  // The encryption dictionary and handler are borrowed from the parser, which is why both
  // ownership flags start at 0.
  if (m_pParser) {
    m_pEncryptDict = m_pParser->m_pEncryptDict;
    m_pCryptoHandler = m_pParser->m_pCryptoHandler;
    if (RIRE_SecurityHandler* security = m_pParser->m_pSecurityHandler) {
      m_bEncryptMetadata = security->EncryptsMetadata() ? 1 : 0;
      m_bStandardSecurity = security->AsStandardHandler() ? 1 : 0;
    } else {
      // Without a source security handler the output is not encrypted.
      m_pEncryptDict = nullptr;
      m_pCryptoHandler = nullptr;
    }
  }
}

RIRE_Creator::~RIRE_Creator() {
  if (m_bOwnsCryptoHandler && m_pCryptoHandler) delete m_pCryptoHandler;
  if (m_bOwnsEncryptDict && m_pEncryptDict && !m_bStandardSecurity) RIRE_Object::Release(m_pEncryptDict);
  EndSave();
  delete m_pFontSlimmingSet;
}

RIRE_CrossReference* RIRE_Creator::Source() const {
  return m_pParser;
}

// A number past the end of the source's table counts as free, as does every number when there is
// no source. Objects with such numbers are therefore treated as new.
uint8_t RIRE_Creator::SourceType(uint32_t objNum) const {
  const RIRE_CrossReference* source = Source();
  if (!source || objNum >= static_cast<uint32_t>(source->m_ObjectTypes.GetSize())) return kXRefFree;
  return source->m_ObjectTypes.GetAt(static_cast<int32_t>(objNum));
}

bool RIRE_Creator::IsExcluded(uint32_t objNum) const {
  void* value = nullptr;
  return m_ExcludedObjects.GetCount() && m_ExcludedObjects.Find(NumberKey(objNum), value);
}

// Tells whether a reference to objNum will have a target. The source's cross-reference streams do
// not count although their entries are in use, because WriteOldObject leaves them out. A number
// unknown to the source's table can still be an object held in memory.
bool RIRE_Creator::NamesAnObject(uint32_t objNum) {
  if (objNum == 0) return false;
  const uint8_t type = SourceType(objNum);
  if (type == kXRefAtOffset || type == kXRefCompressed) {
    const RIRE_CrossReference* source = Source();
    for (int32_t i = 0; i < source->m_XRefStreamNumbers.GetSize(); ++i)
      if (source->m_XRefStreamNumbers.GetAt(i) == objNum) return false;
    return true;
  }
  return m_pDocument && m_pDocument->HoldsObject(objNum);
}

bool RIRE_Creator::IsLoaded(uint32_t objNum) const {
  if (objNum >= static_cast<uint32_t>(m_LoadedBefore.GetSize())) return false;
  return m_LoadedBefore.GetAt(static_cast<int32_t>(objNum)) != 0;
}

bool RIRE_Creator::IsXRefStreamObject(const RIRE_Object* object) const {
  return StreamHasType(object, "XRef");
}

bool RIRE_Creator::IsSignatureDict(const RIRE_Dictionary* dict) const {
  // Without an object number the test never repairs, so the dictionary is not changed.
  return IsSignatureDictionary(const_cast<RIRE_Dictionary*>(dict), 0, nullptr) != 0;
}

bool RIRE_Creator::SourceChainUsable() const {
  // A rebuilt source's own sections are wrong, so an update must not chain to them.
  return m_pParser && m_pParser->GetLastXRefOffset() > 0 && !m_pParser->IsRebuilt();
}

uint32_t RIRE_Creator::GetObjectGenNum(uint32_t objNum) {
  const RIRE_CrossReference* source = Source();
  // Renumbered objects are new objects, of generation 0.
  if (!source || objNum == 0 || m_bDenseNumbers) return 0;
  return source->GetObjectGenNum(objNum);
}

// With 0 here, the object stream builder takes its numbers from m_LastObjNum and writes references
// without a number map, so the zero and null answers below are not used by it.
int32_t RIRE_Creator::IsLinearized() {
  return 0;
}
// Turns an old number into its written one by position in the sorted list: with old numbers 3, 7
// and 100, 7 becomes 2. A number that is not listed gives 0xFFFFFFFF, while without dense
// numbering each number maps to itself.
uint32_t RIRE_Creator::MapObjNum(uint32_t objNum) {
  if (!m_bDenseNumbers) return objNum;
  const uint32_t* begin = m_DenseOldNumbers.GetData();
  const uint32_t* end = begin + m_DenseOldNumbers.GetSize();
  const uint32_t* found = std::lower_bound(begin, end, objNum);
  if (found == end || *found != objNum || objNum == 0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(found - begin) + 1;
}
uint32_t RIRE_Creator::NewObjNum() {
  return 0;
}
uint32_t RIRE_Creator::NewMainObjNum() {
  return 0;
}
void RIRE_Creator::SetMainXRefOffset(int64_t) {}
uint32_t RIRE_Creator::GetEncryptObjNum() {
  return m_DirectEncryptObjNum;
}
uint32_t RIRE_Creator::GetFirstPageSectionStart() {
  return 0;
}
uint32_t RIRE_Creator::GetFirstPageSectionEnd() {
  return 0;
}
int64_t RIRE_Creator::GetFirstPageXRefOffset() {
  return 0;
}
const CQV_UntypedArray* RIRE_Creator::GetObjNumMap() {
  return nullptr;
}
void RIRE_Creator::RekeyForNewIdentifier() {
  RekeyCreatorForNewIdentifier(this);
}

// m_Offset moves on only when all the bytes were accepted, so after a failure it no longer matches
// the output and the save has to be given up. Empty writes succeed even without an archive.
bool RIRE_Creator::WriteBytes(const void* data, uint64_t size) {
  if (size == 0) return true;
  if (!m_pArchive) return false;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint64_t left = size;
  while (left) {
    // Large data is passed on in blocks of at most 0x40000000 bytes.
    const uint64_t block = left > 0x40000000 ? 0x40000000 : left;
    if (m_pArchive->AppendBlock(bytes, block) < 0) return false;
    bytes += block;
    left -= block;
  }
  m_Offset += static_cast<int64_t>(size);
  return true;
}

bool RIRE_Creator::WriteText(const CQV_ByteStringView& text) {
  return WriteBytes(text.GetPtr(), static_cast<uint64_t>(text.GetLength()));
}

bool RIRE_Creator::WriteNumber(int64_t value) {
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
  return WriteBytes(text, static_cast<uint64_t>(length));
}

// Returns 1 when the save finished or, in progressive mode, was merely set up; the caller then
// drives it with Continue. Any save still open is ended first, because the archive and paths are
// shared by all saves of this creator.
int32_t RIRE_Creator::Create(const WCHAR* path, uint32_t flags) {
  if (!m_pDocument || !path || !path[0]) return 0;
  EndSave();
  // The save goes to a file beside the destination; only a finished save replaces it.
  const CQV_ByteString target = NarrowPath(path);
  CQV_ByteString temporary = target;
  temporary += ".writing";
  IQV_FileWrite* file = CreateFileWrite(temporary.c_str());
  if (!file) return 0;
  RIRE_StreamArchive* archive = new RIRE_StreamArchive(file, true);
  if (!archive) {
    file->Release();
    DeleteFileA(temporary.c_str());
    return 0;
  }
  m_pArchive = archive;
  // This flag makes EndSave rename or delete the temporary file, so it is set before SetUp can
  // fail.
  m_bOpenedPath = 1;
  m_TemporaryPath = temporary;
  m_TargetPath = target;
  if (!SetUp(flags)) {
    EndSave();
    return 0;
  }
  if (m_Flags & kCreateProgressive) return 1;
  const int32_t result = Continue(nullptr);
  return result == 0 ? 1 : 0;
}

int32_t RIRE_Creator::Create(IQV_StreamWrite* stream, uint32_t flags) {
  if (!m_pDocument || !stream) return 0;
  EndSave();
  // The stream is not owned and m_bOpenedPath stays 0, so ending this save neither releases the
  // stream nor touches a file.
  m_pArchive = new RIRE_StreamArchive(stream, false);
  if (!m_pArchive) return 0;
  if (!SetUp(flags)) {
    EndSave();
    return 0;
  }
  if (m_Flags & kCreateProgressive) return 1;
  return Continue(nullptr) == 0 ? 1 : 0;
}

// Puts the shared state back to its start so that one creator can save several times. Renumbering
// and slots are planned later, in HeaderStage, once the flags are final.
bool RIRE_Creator::SetUp(uint32_t flags) {
  m_Stage = 0;
  m_Offset = 0;
  m_Cursor = 0;
  m_Progress = 0;
  m_LargestOffset = 0;
  m_XRefOffset = 0;
  m_LastObjNum = m_pDocument->GetLastNumber();
  if (RIRE_CrossReference* source = Source()) {
    // New numbers go above everything the source file names, so that /Size covers it too.
    const int32_t tableSize = source->m_ObjectTypes.GetSize();
    // A table of 51 entries names numbers up to 50.
    if (tableSize > 0 && static_cast<uint32_t>(tableSize - 1) > m_LastObjNum) m_LastObjNum = tableSize - 1;
    if (RIRE_Dictionary* trailer = source->GetTrailer()) {
      const int64_t size = trailer->GetInteger64("Size");
      // /Size is one above the highest number, so a /Size of 61 raises the last number to 60.
      // Values outside the int32_t range are ignored.
      if (size > 1 && size <= 0x7FFFFFFF && static_cast<uint32_t>(size - 1) > m_LastObjNum)
        m_LastObjNum = static_cast<uint32_t>(size - 1);
    }
  }
  m_OffsetTable.Clear();
  m_SizeTable.Clear();
  m_NewObjNums.RemoveAll();
  m_LoadedBefore.RemoveAll();
  m_bDenseNumbers = 0;
  m_DenseOldNumbers.RemoveAll();
  // The identifier depends on whether the save is an update of the source, so flags come first.
  m_Flags = flags;
  MakeIdentifierArray();
  CopyIdentityToEncryptDict(this);
  if (RIRE_CrossReference* source = Source()) {
    // An entry of a classic cross-reference table has ten digits for the offset, so a source
    // reaching past 9999999999 is saved with cross-reference streams instead.
    const int32_t count = source->m_SortedOffsets.GetSize();
    if (count && source->m_SortedOffsets.GetAt(count - 1) > 9999999999LL) m_Flags |= kCreateObjectStreams;
  }
  if (m_Flags & kCreateProgressive) m_Progress = 10;
  return true;
}

// Can be called at any time and more than once: each part is cleared after it is released. Both
// Create methods, Continue and the destructor rely on that.
void RIRE_Creator::EndSave() {
  delete m_pXRefStream;
  m_pXRefStream = nullptr;
  if (m_pArchive) {
    RIRE_StreamArchive* archive = static_cast<RIRE_StreamArchive*>(m_pArchive);
    archive->Clear();
    archive->CloseStream();
    delete archive;
    m_pArchive = nullptr;
  }
  if (m_bOpenedPath) {
    // A save that did not reach its end leaves the destination as it was.
    if (m_Stage == 100 && m_bSaveSucceeded) {
      if (!MoveFileExA(m_TemporaryPath.c_str(), m_TargetPath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(m_TemporaryPath.c_str());
        m_bSaveSucceeded = 0;
      }
    } else {
      DeleteFileA(m_TemporaryPath.c_str());
    }
    m_bOpenedPath = 0;
  }
  m_NewObjNums.RemoveAll();
  if (m_pIdentifierArray) {
    RIRE_Object::Release(m_pIdentifierArray);
    m_pIdentifierArray = nullptr;
  }
}

// Returns 0 when the save is finished, -1 on failure or when none is under way, and a positive
// stage number when paused. Each stage method returns the next stage, 1 for a pause or a negative
// value for failure.
int32_t RIRE_Creator::Continue(IQV_PauseCheck* pause) {
  if (m_Stage < 0) return -1;
  while (m_Stage < 100) {
    const int32_t stage = m_Stage;
    int32_t result = -1;
    if (stage < 20) {
      result = HeaderStage(pause);
    } else if (stage < 30) {
      result = ObjectStage(pause);
    } else if (stage < 90) {
      result = XRefStage(pause);
    } else {
      result = TrailerStage(pause);
    }
    if (result < 0) {
      m_Stage = -1;
      m_bSaveSucceeded = 0;
      EndSave();
      return -1;
    }
    // m_Stage is left as the method set it, so the next call goes back into the same stage and
    // picks up from m_Cursor or m_BytesLeftToCopy.
    if (result == 1) return m_Stage > 0 ? m_Stage : 1;  // paused inside the stage
    m_Stage = result;
  }
  m_bSaveSucceeded = 1;
  // EndSave has to run while m_Stage is still 100, because it replaces the target only then.
  EndSave();
  const int32_t succeeded = m_bSaveSucceeded;
  m_Stage = -1;
  m_Progress = 100;
  return succeeded ? 0 : -1;
}

// Versions up to 9 are minor versions of PDF 1, and larger ones hold both digits: 4 gives 1.4, 17
// gives 1.7 and 20 gives 2.0. An unset version is written as 1.7.
CQV_ByteString RIRE_Creator::FileHeaderText() const {
  uint32_t version = m_pDocument->GetFileVersion();
  if (version == 0) version = 17;
  char text[32];
  if (version <= 9) {
    std::snprintf(text, sizeof text, "%%PDF-1.%u", version);
  } else {
    std::snprintf(text, sizeof text, "%%PDF-%u.%u", version / 10, version % 10);
  }
  return CQV_ByteString(text);
}

void RIRE_Creator::RaiseVersionForUTF8Strings() {
  // A UTF-8 text string needs version 2.0, and the header is written before any object, so
  // the loaded objects are looked at first.
  if (m_pCryptoHandler || m_pDocument->GetFileVersion() >= 20) return;
  // The lock is held for the whole walk, so the document's object map cannot change under the
  // position. Placeholders stand for no finished object and are passed over.
  CQV_LockScope lock(m_pDocument->GetLock());
  void* position = m_pDocument->GetFirstPosition();
  while (position) {
    uint32_t objNum = 0;
    const RIRE_Object* object = m_pDocument->GetNextObject(position, objNum);
    if (object && object->m_ObjNum != kPlaceholderObjNum && HasUTF8MarkedString(object, 0)) {
      m_pDocument->RaiseFileVersion(20);
      return;
    }
  }
}

// Reserves offset and size slots for runs of source numbers in use, so that gaps between runs need
// no memory.
bool RIRE_Creator::ReserveSourceSlots() {
  RIRE_CrossReference* source = Source();
  if (!source) return true;
  const uint32_t count = static_cast<uint32_t>(source->m_ObjectTypes.GetSize());
  uint32_t runStart = 0;
  bool inRun = false;
  // The loop goes one past the table, where present stays false; that closes a run reaching up to
  // the last number.
  for (uint32_t n = 0; n <= count; ++n) {
    bool present = false;
    if (n < count) {
      const uint8_t type = source->m_ObjectTypes.GetAt(static_cast<int32_t>(n));
      present = type != kXRefFree && type != kXRefObjectStream && !IsExcluded(n);
    }
    if (present && !inRun) {
      runStart = n;
      inRun = true;
    } else if (!present && inRun) {
      // A run from 5 to 2100 is reserved as 1024 slots from 5, 1024 from 1029 and 48 from 2053.
      for (uint32_t first = runStart; first < n; first += kSlotsPerRun) {
        const uint32_t length = n - first < kSlotsPerRun ? n - first : kSlotsPerRun;
        if (!m_OffsetTable.Reserve(first, length) || !m_SizeTable.Reserve(first, length)) return false;
      }
      inRun = false;
    }
  }
  return true;
}

// Decides whether the objects are renumbered without gaps and, if so, lists their old numbers in
// order. It must run before any object is written, because WrittenNumber and MapObjNum depend on
// the list. An update keeps its numbers, since the copied source refers to them.
bool RIRE_Creator::PlanDenseNumbers() {
  m_bDenseNumbers = 0;
  m_DenseOldNumbers.RemoveAll();
  if ((m_Flags & kCreateIncremental) || IsLinearized()) return true;
  CQV_TypedArray<uint32_t>& numbers = m_DenseOldNumbers;
  if (RIRE_CrossReference* source = Source()) {
    const uint32_t count = static_cast<uint32_t>(source->m_ObjectTypes.GetSize());
    for (uint32_t n = 1; n < count; ++n) {
      const uint8_t type = source->m_ObjectTypes.GetAt(static_cast<int32_t>(n));
      if ((type == kXRefAtOffset || type == kXRefCompressed) && !IsExcluded(n) && NamesAnObject(n) &&
          !numbers.Add(n))
        return false;
    }
  }
  {
    // Objects made in memory since, or loaded where the source's table has nothing.
    CQV_LockScope lock(m_pDocument->GetLock());
    void* position = m_pDocument->GetFirstPosition();
    while (position) {
      uint32_t objNum = 0;
      const RIRE_Object* object = m_pDocument->GetNextObject(position, objNum);
      if (!object || objNum == 0 || object->m_ObjNum == kPlaceholderObjNum || IsExcluded(objNum)) continue;
      // Numbers in use in the source were collected by the loop above; only those its table calls
      // free are added here.
      if (SourceType(objNum) == kXRefFree && !numbers.Add(objNum)) return false;
    }
  }
  const uint32_t count = static_cast<uint32_t>(numbers.GetSize());
  // Ordinary files keep their numbers, and so their bytes.
  if (static_cast<uint64_t>(m_LastObjNum) <= 2ull * count + 65536) {
    numbers.RemoveAll();
    return true;
  }
  uint32_t* data = numbers.GetData();
  // MapObjNum searches this list by halves and takes the position as the new number, so it has to
  // be sorted and free of repeats.
  std::sort(data, data + count);
  numbers.SetSize(static_cast<int32_t>(std::unique(data, data + count) - data));
  m_bDenseNumbers = 1;
  // Objects added during the save, such as object streams, take their numbers directly after the
  // dense ones.
  m_LastObjNum = static_cast<uint32_t>(numbers.GetSize());
  return m_OffsetTable.Reserve(0, m_LastObjNum + 1) && m_SizeTable.Reserve(0, m_LastObjNum + 1);
}

// Lists the in-memory objects for stage 26. An update takes those marked as modified; a full save
// takes those the source's table calls free, as WriteOldObject handles the others and would
// otherwise write them twice.
void RIRE_Creator::CollectNewObjNums() {
  m_NewObjNums.RemoveAll();
  const bool incremental = (m_Flags & kCreateIncremental) != 0;
  {
    CQV_LockScope lock(m_pDocument->GetLock());
    void* position = m_pDocument->GetFirstPosition();
    while (position) {
      uint32_t objNum = 0;
      const RIRE_Object* object = m_pDocument->GetNextObject(position, objNum);
      if (!object || object->m_ObjNum == kPlaceholderObjNum || IsExcluded(objNum)) continue;
      if (incremental ? object->IsModified() != 0 : SourceType(objNum) == kXRefFree) m_NewObjNums.Add(objNum);
    }
  }
  uint32_t* numbers = m_NewObjNums.GetData();
  const int32_t count = m_NewObjNums.GetSize();
  // The sorted order lets consecutive numbers be found as runs below: 5, 6, 7 and 20 need one
  // range of three slots and one of a single slot.
  std::sort(numbers, numbers + count);
  // Dense numbers have their slots already.
  if (m_bDenseNumbers) return;
  // Slots in runs of consecutive numbers; numbers that already have one are skipped.
  int32_t i = 0;
  while (i < count) {
    if (m_OffsetTable.HasSlot(numbers[i])) {
      ++i;
      continue;
    }
    int32_t j = i + 1;
    while (j < count && numbers[j] == numbers[j - 1] + 1 && !m_OffsetTable.HasSlot(numbers[j])) ++j;
    const uint32_t length = numbers[j - 1] - numbers[i] + 1;
    m_OffsetTable.Reserve(numbers[i], length);
    m_SizeTable.Reserve(numbers[i], length);
    i = j;
  }
}

// Used when the source's own cross-reference sections cannot be chained to: the copied objects are
// listed again from the offsets the parser knows. With object streams, that list is written at
// once as a section of its own, before any changed object.
bool RIRE_Creator::RecordAllSourceOffsets() {
  RIRE_CrossReference* source = Source();
  if (!ReserveSourceSlots()) return false;
  const uint32_t count = static_cast<uint32_t>(source->m_ObjectTypes.GetSize());
  for (uint32_t n = 1; n < count; ++n) {
    const uint8_t type = source->m_ObjectTypes.GetAt(static_cast<int32_t>(n));
    if (type != kXRefAtOffset || IsExcluded(n)) continue;
    const int64_t offset = source->m_ObjectOffsets.GetAt(static_cast<int32_t>(n));
    if (offset <= 0) continue;
    m_OffsetTable.Set(n, offset);
    if (offset > m_LargestOffset) m_LargestOffset = offset;
    if (m_pXRefStream && !m_pXRefStream->RegisterNumber(n)) return false;
  }
  if (m_pXRefStream) return m_pXRefStream->WriteXRefStream(false);
  return true;
}

// Runs stages 0 to 15. A full save writes the header line and goes on to the objects, while an
// update first copies the source bytes. Only the copy can pause, and it resumes at stage 15
// without repeating the setup.
int32_t RIRE_Creator::HeaderStage(IQV_PauseCheck* pause) {
  RIRE_CrossReference* source = Source();
  if (m_Stage == 0) {
    // These three lines settle the flags in order: an update needs a source, a changed security
    // setting turns an update that copies the source into a full save, and leaving out the
    // original has meaning only for an update.
    if (!m_pParser) m_Flags &= ~kCreateIncremental;
    if (m_bSecurityChanged && !(m_Flags & kCreateNoOriginal)) m_Flags &= ~kCreateIncremental;
    if (!(m_Flags & kCreateIncremental)) m_Flags &= ~kCreateNoOriginal;
    if (!PlanDenseNumbers()) return -1;
    m_pMetadataStream = nullptr;
    if (RIRE_Dictionary* catalog = m_pDocument->GetCatalog()) {
      RIRE_Object* metadata = catalog->GetResolvedItem("Metadata");
      if (metadata && metadata->GetType() == kPDFObjStream)
        m_pMetadataStream = static_cast<RIRE_Stream*>(metadata);
    }
    {
      // What the holder had loaded before the save: those objects may have been changed.
      CQV_LockScope lock(m_pDocument->GetLock());
      const uint32_t size = (source ? static_cast<uint32_t>(source->m_ObjectTypes.GetSize()) : 0);
      // WriteOldObject uses this record twice: objects marked here are written from memory instead
      // of from the source bytes, and those not marked are dropped again after writing. It has to
      // be taken before the save starts loading objects itself.
      if (size && m_LoadedBefore.SetSize(static_cast<int32_t>(size))) {
        CoreMemSet(m_LoadedBefore.GetData(), 0, size);
        void* position = m_pDocument->GetFirstPosition();
        while (position) {
          uint32_t objNum = 0;
          const RIRE_Object* object = m_pDocument->GetNextObject(position, objNum);
          if (object && objNum < size) m_LoadedBefore.GetAt(static_cast<int32_t>(objNum)) = 1;
        }
      }
    }
    if (m_Flags & kCreateObjectStreams) {
      m_pXRefStream = new RIRE_XRefStreamBuilder(this);
      if (!m_pXRefStream) return -1;
      // The first section of an update chains to the last one of the source.
      if ((m_Flags & kCreateIncremental) && m_pParser)
        m_pXRefStream->m_PreviousOffset = m_pParser->GetLastXRefOffset();
    }
    // The linearized writer writes its header again at the end, with the version the objects
    // raised it to, rather than look at every object it holds first.
    if (!(m_Flags & kCreateIncremental) && !IsLinearized()) RaiseVersionForUTF8Strings();
    m_Stage = 10;
  }
  if (m_Stage == 10) {
    if (!(m_Flags & kCreateIncremental)) {
      if (!WriteText(FileHeaderText())) return -1;
      // The bytes above 0x7F in this comment line tell transfer tools that the file is binary.
      static const uint8_t kBinaryLine[9] = {0x0D, 0x0A, 0x25, 0xA1, 0xB3, 0xC5, 0xD7, 0x0D, 0x0A};
      if (!WriteBytes(kBinaryLine, sizeof kBinaryLine)) return -1;
      if (!IsLinearized() && !m_bDenseNumbers && !ReserveSourceSlots()) return -1;
      if (!IsLinearized()) CollectNewObjNums();
      return 20;
    }
    const int64_t size = source->m_Syntax.GetFileSize();
    // The offset is set to the full size in advance, so the copy below goes straight to the
    // archive; WriteBytes would count the same bytes twice. When the original is left out, offsets
    // are still counted as if it came first.
    m_Offset = size;
    m_BytesLeftToCopy = size;
    m_Stage = 15;
  }
  // Stage 15: the source copy.
  if (!(m_Flags & kCreateNoOriginal)) {
    IQV_FileRead* file = source->m_Syntax.GetFileAccess();
    if (!file) return -1;
    uint8_t block[kSourceCopyBlock];
    const int64_t total = source->m_Syntax.GetFileSize();
    while (m_BytesLeftToCopy > 0) {
      // The read position follows from what is left, which is all a resumed copy needs.
      const int64_t position = total - m_BytesLeftToCopy;
      const uint32_t length =
          m_BytesLeftToCopy < kSourceCopyBlock ? static_cast<uint32_t>(m_BytesLeftToCopy) : kSourceCopyBlock;
      if (!file->ReadBlockAt(block, position, length)) return -1;
      if (m_pArchive->AppendBlock(block, length) < 0) return -1;
      m_BytesLeftToCopy -= length;
      if (m_BytesLeftToCopy > 0 && pause && pause->ShouldPause()) {
        // The copy covers progress 10 to 50: after 4096 of 8192 bytes it stands at 30.
        m_Progress = 10 + static_cast<int32_t>(40.0f * static_cast<float>(total - m_BytesLeftToCopy) /
                                               static_cast<float>(total));
        return 1;
      }
    }
  }
  // Offsets count from the PDF header, not from the start of the file. A source of 10100 bytes
  // with 100 bytes before its header continues at offset 10000.
  m_Offset -= source->m_Syntax.GetHeaderOffset();
  if (m_Offset <= 0) return -1;
  // The copy must end on a line of its own before the appended objects.
  if (!(m_Flags & kCreateNoOriginal)) {
    uint8_t last = 0;
    IQV_FileRead* file = source->m_Syntax.GetFileAccess();
    if (file->ReadBlockAt(&last, source->m_Syntax.GetFileSize() - 1, 1) && last != '\n' && last != '\r') {
      if (!WriteText("\r\n")) return -1;
    }
  }
  if (!(m_Flags & kCreateNoOriginal) && !SourceChainUsable()) {
    if (!RecordAllSourceOffsets()) return -1;
  }
  m_Progress = 50;
  if (!IsLinearized()) CollectNewObjNums();
  return 20;
}

// Writes the source objects in stage 21, the new or changed ones in stage 26 and a direct
// encryption dictionary in stage 27. An update skips stage 21, because its unchanged objects are
// in the source already. m_Cursor holds the next index of the loop under way, so it is reset
// between the two.
int32_t RIRE_Creator::ObjectStage(IQV_PauseCheck* pause) {
  if (m_Stage == 20) {
    m_Cursor = 0;
    m_Stage = (!(m_Flags & kCreateIncremental) && m_pParser) ? 21 : 25;
  }
  if (m_Stage == 21) {
    // Dense numbers walk the numbers written, not every number up to the highest.
    const bool dense = m_bDenseNumbers != 0;
    // The dense list also holds objects made in memory; WriteOldObject returns 0 for those, and
    // they follow in stage 26.
    const uint32_t last = dense ? static_cast<uint32_t>(m_DenseOldNumbers.GetSize())
                                : static_cast<uint32_t>(Source()->m_ObjectTypes.GetSize());
    for (uint32_t i = static_cast<uint32_t>(m_Cursor); i < last; ++i) {
      const uint32_t n = dense ? m_DenseOldNumbers.GetAt(static_cast<int32_t>(i)) : i;
      const int64_t start = m_Offset;
      const int32_t result = WriteOldObject(n);
      if (result < 0) return -1;
      if (result > 0) {
        m_SizeTable.Set(WrittenNumber(n), static_cast<uint32_t>(m_Offset - start));
        if (pause && pause->ShouldPause()) {
          // The cursor points past the object just written, or a resumed save would write it
          // again.
          m_Cursor = static_cast<int32_t>(i + 1);
          m_Progress = 10 + static_cast<int32_t>(40.0 * i / (last ? last : 1));
          return 1;
        }
      }
    }
    m_Progress = 50;
    m_Stage = 25;
  }
  if (m_Stage == 25) {
    m_Cursor = 0;
    m_Stage = 26;
  }
  if (m_Stage == 26) {
    const int32_t count = m_NewObjNums.GetSize();
    for (int32_t i = m_Cursor; i < count; ++i) {
      const uint32_t objNum = m_NewObjNums.GetAt(i);
      RIRE_Object* object = m_pDocument->GetObjectByNumber(objNum);
      if (!object) continue;
      const int64_t start = m_Offset;
      const uint32_t written = WrittenNumber(objNum);
      // The offset is recorded before writing because WriteNewObject may trigger an intermediate
      // cross-reference stream that lists this object.
      m_OffsetTable.Set(written, start);
      if (start > m_LargestOffset) m_LargestOffset = start;
      const int32_t result = WriteNewObject(objNum, object);
      if (result < 0) return -1;
      if (result == kObjectSkipped) {
        // Nothing was written for the number, so its offset goes back to 0 and it is listed as
        // free.
        m_OffsetTable.Set(written, 0);
        continue;
      }
      m_SizeTable.Set(written, static_cast<uint32_t>(m_Offset - start));
      if (pause && pause->ShouldPause()) {
        m_Cursor = i + 1;
        // This stage covers progress 50 to 80: after the third of ten objects it stands at 59.
        m_Progress = 50 + 30 * (i + 1) / count;
        return 1;
      }
    }
    m_Progress = 80;
    m_Stage = 27;
  }
  // Stage 27: a direct encryption dictionary becomes an object of its own.
  if (m_pEncryptDict && m_pEncryptDict->GetObjNum() == 0) {
    const uint32_t number = ++m_LastObjNum;
    m_DirectEncryptObjNum = number;
    const int64_t start = m_Offset;
    m_OffsetTable.Set(number, start);
    if (start > m_LargestOffset) m_LargestOffset = start;
    if (!WriteText(DecimalText(number)) || !WriteText(" 0 obj\r\n")) return -1;
    // The dictionary is written as plain text, since a reader needs it to set up decryption. Its
    // number is kept in m_DirectEncryptObjNum for the /Encrypt entry.
    CQV_BinaryBuffer text;
    if (WritePlainObject(m_pEncryptDict, text) < 0) return -1;
    if (!WriteBytes(text.GetBuffer(), static_cast<uint64_t>(text.GetSize())) || !WriteText("\r\nendobj\r\n"))
      return -1;
    m_SizeTable.Set(number, static_cast<uint32_t>(m_Offset - start));
    if (m_Flags & kCreateIncremental) m_NewObjNums.Add(number);
    if (m_pXRefStream && !m_pXRefStream->RegisterNumber(number)) return -1;
  }
  return 80;
}

namespace {

bool NamesObjectOf(void* creator, uint32_t objNum) {
  return static_cast<RIRE_Creator*>(creator)->NamesAnObject(objNum);
}

}  // namespace

// Writes a source object from its stored bytes without parsing it. Returns 1 when written, 0 when
// nothing was written and the caller may serialize it instead, and -1 when output failed. With
// checkReferences, an object with a reference that NamesAnObject rejects is refused before any
// byte goes out.
int32_t RIRE_Creator::CopyRawObject(uint32_t objNum, bool checkReferences) {
  RIRE_CrossReference* source = Source();
  const uint8_t type = SourceType(objNum);
  if (type == kXRefCompressed) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    RIRE_RawObjectReader::ReadObjectBytes(source, objNum, data, size);
    if (!data) return 0;
    if (checkReferences &&
        !RIRE_RawObjectReader::AcceptsEveryReference(data, size, false, NamesObjectOf, this)) {
      CoreMemFree(data);
      return 0;
    }
    int32_t result = kObjectNotEligible;
    if (m_pXRefStream) result = m_pXRefStream->OfferRawObject(objNum, data, size);
    if (result == kObjectNotEligible) {
      // A member of a source object stream has no "obj" and "endobj" of its own, so they are added
      // when it is written separately.
      const bool written = WriteText(DecimalText(objNum)) && WriteText(" ") &&
                           WriteText(DecimalText(GetObjectGenNum(objNum))) && WriteText(" obj ") &&
                           WriteBytes(data, size) && WriteText("\r\nendobj\r\n");
      result = written ? 1 : -1;
      if (written && m_pXRefStream && !m_pXRefStream->RegisterNumber(objNum)) result = -1;
    } else if (result == kObjectPlaced) {
      result = 1;
    }
    CoreMemFree(data);
    return result;
  }
  uint8_t* buffer = nullptr;
  uint32_t chunk = 0;
  int64_t remaining = 0;
  int64_t saved = 0;
  // Objects at an offset are read in pieces, so that a large stream need not fit in memory. Later
  // calls refill the same buffer and reduce what remains; the buffer is freed once, after the
  // loop.
  if (!RIRE_RawObjectReader::ReadObjectBytesChunked(source, objNum, buffer, chunk, remaining, saved))
    return 0;
  // The dictionary of an object too large for one chunk is looked at in its first, which it
  // must then fill to its stream data.
  if (checkReferences && !RIRE_RawObjectReader::AcceptsEveryReference(
                             buffer, chunk, remaining > static_cast<int64_t>(chunk), NamesObjectOf, this)) {
    if (remaining > static_cast<int64_t>(chunk)) source->m_Syntax.SetPosition(saved);
    CoreMemFree(buffer);
    return 0;
  }
  bool ok = true;
  uint8_t lastByte = 0;
  while (true) {
    // The last byte is remembered because the next read replaces the buffer.
    if (chunk) lastByte = buffer[chunk - 1];
    if (!WriteBytes(buffer, chunk)) {
      ok = false;
      break;
    }
    if (remaining <= 0) break;
    if (!RIRE_RawObjectReader::ReadObjectBytesChunked(source, objNum, buffer, chunk, remaining, saved)) {
      ok = false;
      break;
    }
  }
  // Leaving before the end would otherwise leave the source parser in the middle of this object.
  if (remaining > 0) source->m_Syntax.SetPosition(saved);
  CoreMemFree(buffer);
  if (!ok) return -1;
  // Without white space after the copied bytes, the next object's number would run into their last
  // token.
  if (lastByte != '\r' && lastByte != '\n' && lastByte != ' ' && !WriteText("\r\n")) return -1;
  if (m_pXRefStream && !m_pXRefStream->RegisterNumber(objNum)) return -1;
  return 1;
}

// Writes one object of the source in a full save, trying the stored bytes first, then the parsed
// object and at last a null. Returns 0 for numbers that have no place in the new file, 1 when
// something was written and -1 on failure.
int32_t RIRE_Creator::WriteOldObject(uint32_t objNum) {
  RIRE_CrossReference* source = Source();
  const uint8_t type = SourceType(objNum);
  if (objNum == 0 || type == kXRefFree || type == kXRefObjectStream || IsExcluded(objNum)) return 0;
  // The source's cross-reference streams describe the old layout and are dropped. One that was
  // already loaded is also recognised by its Type.
  for (int32_t i = 0; i < source->m_XRefStreamNumbers.GetSize(); ++i)
    if (source->m_XRefStreamNumbers.GetAt(i) == objNum) return 0;
  const bool loaded = IsLoaded(objNum);
  if (loaded && IsXRefStreamObject(m_pDocument->GetObjectByNumber(objNum))) return 0;

  const int64_t start = m_Offset;
  const uint32_t written = WrittenNumber(objNum);
  // Recorded under the written number before any output, as registering the object may produce a
  // cross-reference stream that needs the offset.
  m_OffsetTable.Set(written, start);
  if (start > m_LargestOffset) m_LargestOffset = start;

  // Renumbered objects are never copied: their bytes carry the old numbers.
  const bool reserialize = source->m_bRebuilt || source->m_bHasNonzeroGenerations || m_bSecurityChanged ||
                           loaded || m_bDenseNumbers ||
                           (type == kXRefCompressed && m_pCryptoHandler && !(m_Flags & kCreateObjectStreams));
  if (!reserialize) {
    const int32_t copied = CopyRawObject(objNum);
    if (copied != 0) return copied;
  }
  RIRE_Object* object = m_pDocument->GetObjectByNumber(objNum);
  if (object) {
    const int32_t result = WriteNewObject(objNum, object);
    // Objects loaded just for this write are released at once, which keeps a large file from
    // piling up in memory; those held before the save belong to the document and stay.
    if (!loaded) m_pDocument->DeleteNumberedObject(objNum);
    if (result < 0) return -1;
    if (result == kObjectSkipped) {
      m_OffsetTable.Set(written, 0);
      m_SizeTable.Set(written, 0);
      return 0;
    }
    return 1;
  }
  // An object that does not parse keeps its bytes (members of an object stream are plain text,
  // so they cannot be copied into an encrypted file as they are).
  if (reserialize && !m_bDenseNumbers && !(type == kXRefCompressed && m_pCryptoHandler)) {
    const int32_t copied = CopyRawObject(objNum, false);
    if (copied != 0) return copied;
  }
  // Nothing readable where the table points (an offset of 0, a hole in a damaged file): a
  // reference to a missing object is the null object (ISO 32000), so that is what the new file
  // holds, and the rest of the file is still written. The loss is reported, not silent.
  char text[96];
  std::snprintf(text, sizeof text, "RIRE_Creator: source object %u cannot be read; written as null", objNum);
  OutputDebugStringA(text);
  RIRE_Null* null = RIRE_Null::Create();
  if (!null) return -1;
  const int32_t result = WriteNewObject(objNum, null);
  RIRE_Object::Release(null);
  return result < 0 ? -1 : 1;
}

// The builder gets the first chance at the object. A placed or skipped object ends here, as does a
// failure, and only a refused one is written with its own "obj" and "endobj".
int32_t RIRE_Creator::WriteNewObject(uint32_t objNum, RIRE_Object* object) {
  if (m_pXRefStream) {
    const int32_t offered = m_pXRefStream->OfferObject(objNum, object);
    if (offered != kObjectNotEligible) return offered;
  }
  return WriteIndirectObject(objNum, object) < 0 ? -1 : 1;
}

// objNum is the old number and written the new one. The object header needs the new one, while the
// content writers and the list of embedded files take the old one.
int32_t RIRE_Creator::WriteIndirectObject(uint32_t objNum, RIRE_Object* object) {
  const uint32_t written = WrittenNumber(objNum);
  if (!WriteText(DecimalText(written)) || !WriteText(" ") ||
      !WriteText(DecimalText(GetObjectGenNum(written))) || !WriteText(" obj\r\n"))
    return -1;
  if (object->GetType() != kPDFObjStream) {
    if (WriteDirectObject(objNum, object, 1) < 0) return -1;
  } else {
    RIRE_Stream* stream = static_cast<RIRE_Stream*>(object);
    RIRE_CryptoHandler* handler = m_pCryptoHandler;
    // When only embedded files are encrypted, every other stream is written plain. A stream counts
    // as embedded by its Type or by being listed, and its handler comes from the filter named
    // under EFF, with the general handler as fallback.
    if (m_bEmbeddedFileOnly) {
      handler = nullptr;
      bool embedded = StreamHasType(stream, "EmbeddedFile");
      for (int32_t i = 0; !embedded && i < m_EmbeddedFileNumbers.GetSize(); ++i)
        embedded = m_EmbeddedFileNumbers.GetAt(i) == objNum;
      if (embedded && m_pEncryptDict && m_pParser && m_pParser->m_pSecurityHandler) {
        handler = m_pParser->m_pSecurityHandler->CreateFilterCryptoHandler(m_pEncryptDict->GetString("EFF"));
        if (!handler) handler = m_pCryptoHandler;
      }
    } else if (stream == m_pMetadataStream && !m_bEncryptMetadata) {
      handler = nullptr;
    }
    if (WriteStreamFromMemory(objNum, stream, handler) < 0) return -1;
  }
  if (!WriteText("\r\nendobj\r\n")) return -1;
  // This comes after endobj because registering can write an object stream and a cross-reference
  // stream, which must not land inside this object.
  if (m_pXRefStream && !m_pXRefStream->RegisterNumber(written)) return -1;
  return 1;
}
