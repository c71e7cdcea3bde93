// The engine's XML reader: single pass, non-validating and lenient. It never reports an error: it
// skips what it does not understand and returns what it has built (or null). Input arrives in
// blocks through IQV_BufferRead; bytes are taken as UTF-8 and text is stored as UTF-16.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/runtime/byte_string.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/stream.h"
#include "core/runtime/wide_string.h"

class CXML_Element;
class CQV_UTF8Decoder;
class CQV_WideTextBuffer;

// Elements nested deeper than this are not read: the input is taken to end there, and what was
// built so far is returned. It keeps hostile input from exhausting the stack (every level is one
// recursion of the reader) while leaving far more room than any real document needs.
constexpr int32_t kXMLMaxNestingDepth = 1024;

// A memory buffer handed out as one block; the buffer is neither copied nor owned.
class CXML_DataBufAcc final : public IQV_BufferRead {
 public:
  // The reader's own memory comes from allocator (null: the core allocator); Release returns it.
  static CXML_DataBufAcc* Create(const uint8_t* buffer, uint64_t size, IQV_MemoryAllocator* allocator);

  void Release() override;
  int32_t IsEOF() override { return m_nPosition >= m_nSize; }
  int64_t GetPosition() override { return static_cast<int64_t>(m_nPosition); }
  uint64_t ReadBlock(void*, uint64_t) override { return 0; }
  int32_t LoadNextBlock() override;
  const uint8_t* GetBlockData() override { return m_pBuffer; }
  uint64_t GetBlockSize() override { return m_nSize; }
  int64_t GetBlockStart() override { return 0; }
  ~CXML_DataBufAcc() override = default;

 private:
  CXML_DataBufAcc(const uint8_t* buffer, uint64_t size, IQV_MemoryAllocator* allocator)
      : m_pAllocator(allocator), m_pBuffer(buffer), m_nSize(size), m_nPosition(0) {}

  IQV_MemoryAllocator* m_pAllocator;
  const uint8_t* m_pBuffer;
  uint64_t m_nSize;
  uint64_t m_nPosition;
};

// A readable file handed out in blocks of at most kBlockSize bytes through one reused buffer.
// The file is not owned: the reader never releases it.
class CXML_DataStmAcc final : public IQV_BufferRead {
 public:
  static constexpr int64_t kBlockSize = 32768;

  static CXML_DataStmAcc* Create(IQV_FileRead* file, IQV_MemoryAllocator* allocator);

  void Release() override;
  int32_t IsEOF() override;
  int64_t GetPosition() override { return m_nBlockStart + m_nBlockSize; }
  uint64_t ReadBlock(void*, uint64_t) override { return 0; }
  int32_t LoadNextBlock() override;
  const uint8_t* GetBlockData() override { return m_pBlockBuffer; }
  uint64_t GetBlockSize() override { return static_cast<uint64_t>(m_nBlockSize); }
  int64_t GetBlockStart() override { return m_nBlockStart; }
  ~CXML_DataStmAcc() override;

 private:
  CXML_DataStmAcc(IQV_FileRead* file, IQV_MemoryAllocator* allocator)
      : m_pAllocator(allocator), m_pFile(file), m_pBlockBuffer(nullptr), m_nBlockStart(0), m_nBlockSize(0) {}

  IQV_MemoryAllocator* m_pAllocator;
  IQV_FileRead* m_pFile;
  uint8_t* m_pBlockBuffer;
  int64_t m_nBlockStart;
  int64_t m_nBlockSize;
};

// One parse: lives for one CXML_Element::Parse call and owns the reader it is given.
class CXML_Parser {
 public:
  explicit CXML_Parser(IQV_MemoryAllocator* allocator = nullptr);
  ~CXML_Parser();
  CXML_Parser(const CXML_Parser&) = delete;
  CXML_Parser& operator=(const CXML_Parser&) = delete;

  // Takes the reader (released when the parser ends) and loads its first block; false when the
  // reader is null or the first block is missing or empty.
  bool Init(IQV_BufferRead* reader, bool keepWhitespace);
  // Reads one element; null on the failures the reader tolerates (see the implementation).
  CXML_Element* ReadElement(CXML_Element* parent, bool afterLessThan);

  bool IsEOF();
  bool LoadNextBlock();
  void SkipSpaces();
  void ReadName(CQV_OwnedByteText& prefix, CQV_OwnedByteText& name);
  void SkipPast(const char* literal);
  uint32_t ReadReference();
  void ReadAttributeValue(CQV_OwnedWideText& value);
  bool ReadTagName(CQV_OwnedByteText& prefix, CQV_OwnedByteText& name, bool& isEndTag, bool afterLessThan);
  // The text collected so far (segment, then what the decoder holds) becomes a text child;
  // both are emptied.
  void AddTextSegment(CQV_WideTextBuffer& segment, CQV_UTF8Decoder& decoder, CXML_Element* element);

 private:
  // The next byte without consuming it; false at the end of the input.
  bool PeekByte(uint8_t& byte);
  bool NextByte(uint8_t& byte);
  void ReadContent(CXML_Element* element);

  IQV_MemoryAllocator* m_pAllocator;
  IQV_BufferRead* m_pReader;
  int32_t m_bOwnsReader;
  int32_t m_bKeepWhitespace;
  const uint8_t* m_pBlockData;
  uint64_t m_nBlockSize;
  uint64_t m_nBlockStart;
  uint64_t m_nIndex;
  // Set when a block could not be read or the nesting bound was reached: the input ends there
  // for every operation.
  int32_t m_bInputEnded;
  int32_t m_nDepth;
};
