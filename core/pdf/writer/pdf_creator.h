// Writes a document back to a file or an output stream: as a complete new file, or as an
// incremental update appended to the source, with classic cross-reference tables or with
// cross-reference streams and object streams. The save is a stage machine so that a caller can
// drive it progressively; the linearized writer derives from this class and overrides every
// numbering slot.
#pragma once

#include <cstdint>

#include "core/runtime/array.h"
#include "core/runtime/binary_buffer.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/map.h"
#include "core/runtime/stream.h"
#include "platform/win32/types.h"

class IQV_BufferArchive;
class RIRE_Array;
class RIRE_CrossReference;
class RIRE_CryptoHandler;
class RIRE_Dictionary;
class RIRE_Document;
class RIRE_Object;
class RIRE_Parser;
class RIRE_Stream;
class RIRE_XRefStreamBuilder;

// Flags of a save.
constexpr uint32_t kCreateIncremental = 1;
constexpr uint32_t kCreateNoOriginal = 2;
constexpr uint32_t kCreateProgressive = 4;
constexpr uint32_t kCreateObjectStreams = 8;

// Results of offering an object to the object-stream builder.
constexpr int32_t kObjectPlaced = 0;
constexpr int32_t kObjectNotEligible = 1;
constexpr int32_t kObjectSkipped = 2;

// Asked between units of work of a progressive save.
class IQV_PauseCheck {
 public:
  virtual int32_t ShouldPause() = 0;

 protected:
  ~IQV_PauseCheck() = default;
};

// Offsets or sizes by object number, in segments of at most 1024 entries kept sorted by their
// first number; a slot exists only once it was reserved, so a file with a few objects of very
// large numbers costs only those slots.
template <typename T>
class RIRE_ObjectSlotTable {
 public:
  static constexpr uint32_t kSegmentEntries = 1024;

  RIRE_ObjectSlotTable() = default;
  ~RIRE_ObjectSlotTable() { Clear(); }
  RIRE_ObjectSlotTable(const RIRE_ObjectSlotTable&) = delete;
  RIRE_ObjectSlotTable& operator=(const RIRE_ObjectSlotTable&) = delete;

  void Clear();
  // Reserves (zeroes) [first, first + count) in segments of at most 1024 entries; a segment
  // whose first number is already present is not inserted again. False when memory runs out.
  bool Reserve(uint32_t first, uint32_t count);
  bool HasSlot(uint32_t objNum) const { return Find(objNum) != nullptr; }
  T Get(uint32_t objNum) const {
    const T* slot = Find(objNum);
    return slot ? *slot : T(0);
  }
  // A number without a slot is reserved first; false only when memory runs out.
  bool Set(uint32_t objNum, T value) {
    T* slot = Find(objNum);
    if (!slot) {
      if (!Reserve(objNum, 1)) return false;
      slot = Find(objNum);
      if (!slot) return false;
    }
    *slot = value;
    return true;
  }

 private:
  struct Segment {
    uint32_t m_First;
    uint32_t m_Count;
    T* m_pValues;
  };
  T* Find(uint32_t objNum) const;

  CQV_TypedArray<Segment> m_Segments;
  mutable int32_t m_LastUsed = -1;
};

// Decimal text of a number as the writer puts it into the file.
CQV_ByteString DecimalText(int64_t value);

class RIRE_Creator : public CQV_Object {
 public:
  explicit RIRE_Creator(RIRE_Document* document);
  virtual ~RIRE_Creator();
  RIRE_Creator(const RIRE_Creator&) = delete;
  RIRE_Creator& operator=(const RIRE_Creator&) = delete;

  // The file is first written beside the destination and takes its place only when the whole
  // save succeeded, so a failed save never leaves a partial file behind.
  int32_t Create(const WCHAR* path, uint32_t flags = 0);
  int32_t Create(IQV_StreamWrite* stream, uint32_t flags = 0);
  // Virtual so that the linearized writer can add its passes; Create runs it.
  virtual int32_t Continue(IQV_PauseCheck* pause = nullptr);
  int32_t GetProgress() const { return m_Progress; }

  // Numbering slots; the linearized writer overrides all of them. GetObjectGenNum takes the
  // number as written (see GetWrittenGenNum for a document's own number).
  virtual uint32_t GetObjectGenNum(uint32_t objNum);
  virtual int32_t IsLinearized();
  virtual uint32_t MapObjNum(uint32_t objNum);
  virtual uint32_t NewObjNum();
  virtual uint32_t NewMainObjNum();
  virtual void SetMainXRefOffset(int64_t offset);
  virtual uint32_t GetEncryptObjNum();
  virtual uint32_t GetFirstPageSectionStart();
  virtual uint32_t GetFirstPageSectionEnd();
  virtual int64_t GetFirstPageXRefOffset();
  virtual const CQV_UntypedArray* GetObjNumMap();
  // The generation written for the document's object objNum, under the number it is written as.
  uint32_t GetWrittenGenNum(uint32_t objNum) { return GetObjectGenNum(WrittenNumber(objNum)); }
  // Whether objects are written under numbers other than their own: a linearized file, or a
  // full save of a sparsely numbered document (see PlanDenseNumbers).
  bool Renumbers() { return IsLinearized() || m_bDenseNumbers; }
  // The number the document's object objNum is written as.
  uint32_t WrittenNumber(uint32_t objNum) { return Renumbers() ? MapObjNum(objNum) : objNum; }

  // Object loops and framing.
  int32_t WriteOldObject(uint32_t objNum);
  int32_t WriteNewObject(uint32_t objNum, RIRE_Object* object);
  int32_t WriteIndirectObject(uint32_t objNum, RIRE_Object* object);
  // Values of the file's objects, strings encrypted for objNum when encrypt is set. 1 or -1.
  int32_t WriteDirectObject(uint32_t objNum, const RIRE_Object* value, int32_t encrypt);
  // Values outside the file's objects (trailer, identifiers, encryption dictionary): never
  // encrypted. Appends to output; 1 or -1.
  int32_t WritePlainObject(const RIRE_Object* value, CQV_BinaryBuffer& output);
  // The stream from memory with the crypto handler (or none); 1 or -1.
  int32_t WriteStreamFromMemory(uint32_t objNum, RIRE_Stream* stream, RIRE_CryptoHandler* cryptoHandler);

  // Raw output; each adds its byte count to the offset. False when the output failed.
  bool WriteBytes(const void* data, uint64_t size);
  bool WriteText(const CQV_ByteStringView& text);
  bool WriteNumber(int64_t value);

  // A stream written into a side output (the hint stream of a linearized file): no offset
  // bookkeeping, encrypted only with a given handler, dictionary by the plain writer. 1 or -1.
  int32_t WriteStreamToOutput(uint32_t objNum, RIRE_Stream* stream, RIRE_CryptoHandler* cryptoHandler,
                              CQV_BinaryBuffer& output);
  // Drops the tables an embedded TrueType program does not need; false when the font is left
  // as it was (not a TrueType program, a required table missing, or nothing to drop).
  bool SlimFontStream(RIRE_Stream* stream);

  // Trailer entries of a cross-reference stream; bytes written or -1.
  int32_t WriteXRefStreamTrailerEntries(int32_t compressed);

  // Fields in the order of the creator's state; the derived writers read and set them.
  RIRE_Document* m_pDocument;
  RIRE_Parser* m_pParser;
  int32_t m_bCompress;
  int32_t m_bSecurityChanged;
  RIRE_Dictionary* m_pEncryptDict;
  uint32_t m_DirectEncryptObjNum;
  int32_t m_bOwnsEncryptDict;
  int32_t m_bStandardSecurity;
  RIRE_CryptoHandler* m_pCryptoHandler;
  int32_t m_bOwnsCryptoHandler;
  int32_t m_bEncryptMetadata;
  RIRE_Stream* m_pMetadataStream;
  RIRE_XRefStreamBuilder* m_pXRefStream;
  int32_t m_ObjectStreamCapacity;
  uint32_t m_LastObjNum;
  // Object numbers (as keys) of font-file streams to slim; null means none.
  CQV_PtrMap* m_pFontSlimmingSet;
  IQV_BufferArchive* m_pArchive;
  int64_t m_Offset;
  int64_t m_BytesLeftToCopy;
  int64_t m_LargestOffset;
  int32_t m_Stage;
  uint32_t m_Flags;
  int32_t m_Cursor;
  int64_t m_XRefOffset;
  RIRE_ObjectSlotTable<int64_t> m_OffsetTable;
  RIRE_ObjectSlotTable<uint32_t> m_SizeTable;
  CQV_TypedArray<uint32_t> m_NewObjNums;
  CQV_PtrMap m_ExcludedObjects;
  CQV_PtrMap m_KeptOutOfObjectStreams;
  RIRE_Array* m_pIdentifierArray;
  int32_t m_bEmbeddedFileOnly;
  CQV_TypedArray<uint32_t> m_EmbeddedFileNumbers;
  int32_t m_Progress;
  // A full save whose highest number is far above the count of its objects writes them under
  // the numbers 1..count instead, in the order of their own, so that its table, /Size and
  // every walk by number are bounded by what is written rather than by one stray large number
  // (a file never updated has a single cross-reference subsection from 0, ISO 32000-1 7.5.4).
  // The old numbers written, sorted: an object's new number is its place in the list plus one.
  int32_t m_bDenseNumbers = 0;
  CQV_TypedArray<uint32_t> m_DenseOldNumbers;
  // The numbers in use that an update's unchained table lists.
  CQV_TypedArray<uint32_t> m_TableNumbers;

  // False for a number that names no object the output holds: free in the source's table, past
  // its end, or an object or cross-reference stream the writer leaves out, and not made in
  // memory since. A reference to it is the null object (ISO 32000-1 7.3.10) and is written so,
  // so that the output's table is complete.
  virtual bool NamesAnObject(uint32_t objNum);

 protected:
  // The source tables, or null for a document built in memory.
  RIRE_CrossReference* Source() const;
  uint8_t SourceType(uint32_t objNum) const;
  bool IsExcluded(uint32_t objNum) const;
  // The source's cross-reference sections can be chained to with /Prev.
  bool SourceChainUsable() const;
  bool IsLoaded(uint32_t objNum) const;
  bool IsXRefStreamObject(const RIRE_Object* object) const;
  bool IsSignatureDict(const RIRE_Dictionary* dict) const;

  int32_t HeaderStage(IQV_PauseCheck* pause);
  int32_t ObjectStage(IQV_PauseCheck* pause);
  int32_t XRefStage(IQV_PauseCheck* pause);
  int32_t TrailerStage(IQV_PauseCheck* pause);

  void CollectNewObjNums();
  // Decides, once the flags are settled, whether this save writes dense numbers.
  bool PlanDenseNumbers();
  bool ReserveSourceSlots();
  bool RecordAllSourceOffsets();
  void MakeIdentifierArray();
  // Re-derives the keys of the source's password security for a new first identifier
  // (encryption on write); when that fails, so does the save.
  virtual void RekeyForNewIdentifier();
  void RaiseVersionForUTF8Strings();
  // "%PDF-" and the document's file version (1.7 when it gives none).
  CQV_ByteString FileHeaderText() const;
  // checkReferences: bytes that name a number no object holds are not copied (0), so that the
  // object is written anew with null there.
  int32_t CopyRawObject(uint32_t objNum, bool checkReferences = true);
  int32_t WriteTrailerValue(const RIRE_Object* value);
  int32_t SerializeValue(CQV_BinaryBuffer& out, uint32_t objNum, const RIRE_Object* value, bool encrypt,
                         bool plain, bool inDictionary, int32_t depth);
  bool EncryptBytes(RIRE_CryptoHandler* handler, uint32_t objNum, const uint8_t* data, uint32_t size,
                    uint8_t*& out, uint32_t& outSize);
  void EndSave();

  bool SetUp(uint32_t flags);

  int32_t m_bOpenedPath;
  int32_t m_bSaveSucceeded = 0;
  CQV_ByteString m_TemporaryPath;
  CQV_ByteString m_TargetPath;
  CQV_TypedArray<uint8_t> m_LoadedBefore;
  // The source file's entry for objects written with flags 1 (incremental).
  uint32_t m_SourceLastObjNum;
};
