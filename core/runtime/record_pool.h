// Small records of one size from 64 KiB slabs instead of a heap block each. A document holds
// its objects by the million, and a heap block of 24 bytes costs 32 and a call into the heap;
// a slab costs nothing per record. A slab goes back to the heap when its last record is freed
// (but the one slab a pool keeps for its next record), so a closed document's memory returns.
// Pools may be used from several threads at once.
#pragma once

#include <atomic>
#include <cstdint>

class CQV_RecordPool {
 public:
  // recordSize: a multiple of 8 up to kMaxRecordSize.
  explicit constexpr CQV_RecordPool(uint32_t recordSize) : m_RecordSize(recordSize) {}
  CQV_RecordPool(const CQV_RecordPool&) = delete;
  CQV_RecordPool& operator=(const CQV_RecordPool&) = delete;

  // Null when the heap refuses a new slab (quietly: the caller reports it).
  void* Alloc();
  // record came from this pool's Alloc.
  void Free(void* record);

  // Gives the slab kept for the next record back to the heap when none of its records is in
  // use.
  void ReleaseIdleSlab();

  uint32_t GetSlabCount() const { return m_nSlabs; }

  static constexpr uint32_t kMaxRecordSize = 256;
  static constexpr uint32_t kSlabBytes = 64 * 1024;

 private:
  struct Slab;
  Slab* SlabOf(const void* record) const;
  bool AddSlab();
  void DropSlab(Slab* slab);
  void Lock() {
    while (m_Lock.test_and_set(std::memory_order_acquire)) {
    }
  }
  void Unlock() { m_Lock.clear(std::memory_order_release); }

  std::atomic_flag m_Lock;
  uint32_t m_RecordSize;
  // Every slab, in address order, so that a record finds its slab by binary search.
  Slab** m_pSlabs = nullptr;
  uint32_t m_nSlabs = 0;
  uint32_t m_nSlabRoom = 0;
  // Slabs with a free record, the one freed into last first.
  Slab* m_pPartial = nullptr;
  // The slab of the last record freed: records of one object lie together.
  Slab* m_pLastFreed = nullptr;
};

// The engine's records of up to kMaxRecordSize bytes from one pool per size (a multiple of 8),
// larger ones from the heap; size is the same at both calls (quiet: null when memory runs out).
// Under AddressSanitizer every record is a heap block of its own, so that it still sees each
// record's bounds and lifetime.
void* CoreMemAllocRecord(uint32_t size);
void CoreMemFreeRecord(void* record, uint32_t size);
// A record of oldSize bytes as one of newSize, its first bytes kept; null (the old record kept)
// when memory runs out.
void* CoreMemReallocRecord(void* record, uint32_t oldSize, uint32_t newSize);
