// The runtime's growable byte buffer and its two text views (bytes, and UTF-16 units counted in
// bytes), in which the PDF writer, the crypto handlers and the XML code assemble their output;
// and a small most-significant-bit-first reader over a block of bytes.
//
// Growing operations return false when memory cannot be had and leave the buffer as it was.
// Buffers are not locked: one thread at a time.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"
#include "core/runtime/wide_string.h"
#include "platform/win32/types.h"

struct IQV_MemoryAllocator;

class CQV_BinaryBuffer {
 public:
  // Memory comes from the allocator, or from the core allocator when it is null.
  explicit CQV_BinaryBuffer(IQV_MemoryAllocator* allocator = nullptr);
  ~CQV_BinaryBuffer();
  CQV_BinaryBuffer(const CQV_BinaryBuffer&) = delete;
  CQV_BinaryBuffer& operator=(const CQV_BinaryBuffer&) = delete;

  // Ensures room for size + extra bytes. Without a growth step the buffer grows by a quarter of
  // its allocation (at least 128 bytes), rounded to whole steps.
  bool ExpandBuffer(int32_t extra);
  // Sets the growth step (0: automatic) and reserves room for size bytes in all.
  void EstimateSize(int32_t size, uint32_t step);
  // Appends length bytes; null data reserves them with unspecified content.
  bool AppendBlock(const void* data, int32_t length);
  // Inserts length bytes at position (0..size); null data leaves them unspecified.
  bool InsertBlock(int32_t position, const void* data, int32_t length);
  bool AppendFill(uint8_t byte, int32_t count);
  // Size 0; the memory is kept.
  void Clear();
  // Forgets the data without freeing it: the caller has taken the memory.
  void DetachBuffer();
  // Frees the current data and owns the block (from the same allocator) instead.
  void AttachData(uint8_t* data, int32_t size);
  // Moves the other buffer's data into this one.
  void TakeOver(CQV_BinaryBuffer& other);

  CQV_ByteStringView GetByteView() const;
  uint8_t* GetBuffer() const { return m_pBuffer; }
  int32_t GetSize() const { return m_DataSize; }
  int32_t GetAllocSize() const { return m_AllocSize; }
  IQV_MemoryAllocator* GetAllocator() const { return m_pAllocator; }

 protected:
  IQV_MemoryAllocator* m_pAllocator;
  uint32_t m_GrowthStep;
  uint8_t* m_pBuffer;
  int32_t m_DataSize;
  int32_t m_AllocSize;
};

// Byte text. The appends ignore a failed growth: text is cut rather than reported.
class CQV_ByteTextBuffer : public CQV_BinaryBuffer {
 public:
  using CQV_BinaryBuffer::CQV_BinaryBuffer;

  CQV_ByteTextBuffer& operator<<(const CQV_ByteStringView& text);
  // Signed decimal.
  CQV_ByteTextBuffer& operator<<(int32_t value);
  // The text of FloatToText.
  CQV_ByteTextBuffer& operator<<(float value);
  CQV_ByteTextBuffer& operator<<(const CQV_ByteTextBuffer& other);

  // Copies the bytes through this buffer's allocator.
  void GetOwnedText(CQV_OwnedByteText& text) const;
};

// UTF-16 text; the size is still counted in bytes, two per unit.
class CQV_WideTextBuffer : public CQV_BinaryBuffer {
 public:
  using CQV_BinaryBuffer::CQV_BinaryBuffer;

  bool AppendChar(WCHAR unit);
  CQV_WideTextBuffer& operator<<(const CQV_WideStringView& text);
  CQV_WideTextBuffer& operator<<(const CQV_WideString& text);

  CQV_WideStringView GetWideView() const;
  void GetOwnedText(CQV_OwnedWideText& text) const;
};

// Reads bits most significant first (bit 7 of a byte is its first bit). The data is not owned.
class CQV_BitReader {
 public:
  void Init(const uint8_t* data, uint32_t byteCount);
  // Rounds the bit position up to a whole byte.
  void ByteAlign();
  // The next n bits (n at most 32) right-aligned; 0 and no movement when fewer than n remain.
  uint32_t GetBits(uint32_t n);
  uint32_t GetPosition() const { return m_BitPos; }

 private:
  uint32_t m_BitPos = 0;
  const uint8_t* m_pData = nullptr;
  uint32_t m_BitSize = 0;
};
