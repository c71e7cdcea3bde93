// The engine's in-memory stream. Consecutive streams keep one block grown by reallocation (its
// address can be handed out with GetBuffer); chunked streams keep equal blocks and never move
// written data. A stream owns its blocks unless it was made over a borrowed buffer; a borrowed
// buffer is never reallocated or freed, so writes past its end fail. Every operation,
// reference counting included, runs under the stream's lock.
#pragma once

#include <cstdint>

#include "core/runtime/array.h"
#include "core/runtime/lock.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/stream.h"

class CQV_MemoryStream final : public IQV_MemoryStream {
 public:
  // Flags bits.
  static constexpr uint32_t kConsecutive = 1;
  static constexpr uint32_t kOwnsBlocks = 2;

  static constexpr uint64_t kDefaultGrowSize = 65536;

  // A new, empty, owning stream; null when memory runs out.
  static CQV_MemoryStream* Create(bool consecutive, IQV_MemoryAllocator* allocator);
  // A consecutive stream whose only block is buffer (size bytes, all of them data). With
  // takeOver the stream owns the buffer (it must come from allocator, or the core allocator);
  // otherwise it borrows it. A null buffer gives an empty stream.
  static CQV_MemoryStream* Create(uint8_t* buffer, uint64_t size, bool takeOver,
                                  IQV_MemoryAllocator* allocator);

  void Release() override;
  IQV_FileStream* Retain() override;
  int32_t IsEOF() override;
  int64_t GetPosition() override;
  int64_t GetSize() override;
  uint64_t ReadBlock(void* buffer, uint64_t size) override;
  int32_t SetRange(int64_t offset, int64_t size) override;
  void ClearRange() override;
  int32_t ReadBlockAt(void* buffer, int64_t offset, uint64_t size) override;
  int32_t WriteBlock(const void* buffer, uint64_t size) override;
  // Bytes between the old end of the data and offset read as zero.
  int32_t WriteBlockAt(const void* buffer, int64_t offset, uint64_t size) override;
  int32_t Flush() override;
  int32_t IsConsecutive() override;
  void EstimateSize(int64_t initialSize, int64_t growSize) override;
  uint8_t* GetBuffer() override;
  void AttachBuffer(uint8_t* buffer, uint64_t size, int32_t takeOver) override;
  void DetachBuffer() override;

  uint64_t GetCapacity();
  uint64_t GetGrowSize();
  int32_t GetBlockCount();

 private:
  CQV_MemoryStream(uint32_t flags, IQV_MemoryAllocator* allocator);
  ~CQV_MemoryStream() = default;
  static CQV_MemoryStream* Make(uint32_t flags, IQV_MemoryAllocator* allocator);

  uint8_t* AllocBytes(uint64_t size);
  void FreeBytes(uint8_t* block);
  void ResetBlocks(uint8_t* buffer, uint64_t size, uint32_t flags);
  bool ExpandBlocks(uint64_t end);
  bool GrowConsecutive(uint64_t end);
  // Byte traffic between the caller and [offset, offset + count) of the blocks; the range must
  // lie inside the capacity.
  void CopyOut(uint8_t* out, uint64_t offset, uint64_t count);
  void CopyIn(const uint8_t* in, uint64_t offset, uint64_t count);
  void ZeroFill(uint64_t offset, uint64_t count);

  CQV_Lock m_Lock;
  CQV_TypedArray<uint8_t*> m_Blocks;
  int32_t m_nReferences = 1;
  uint64_t m_Capacity = 0;
  uint64_t m_Size = 0;
  uint64_t m_Position = 0;
  uint64_t m_GrowSize = kDefaultGrowSize;
  uint32_t m_Flags;
  int32_t m_bRange = 0;
  uint64_t m_RangeOffset = 0;
  uint64_t m_RangeSize = 0;
};

// An empty owning stream, consecutive or chunked.
CQV_MemoryStream* CreateMemoryStream(int32_t consecutive, IQV_MemoryAllocator* allocator = nullptr);
// A consecutive stream over buffer, owned with takeOver, else borrowed.
CQV_MemoryStream* CreateMemoryStream(uint8_t* buffer, uint64_t size, int32_t takeOver,
                                     IQV_MemoryAllocator* allocator = nullptr);
