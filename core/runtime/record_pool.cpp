/*
 * Hands out fixed-size records from slabs and routes the engine's record calls to the pool for
 * their size. Alloc takes from the first slab on the partial list, adding a slab only when that
 * list is empty; Free finds the owning slab by address and puts it back on the list if it was
 * full. The slab table, the partial list and the last-freed shortcut describe the same slabs, so
 * they change together under the pool's spin lock.
 */
#include "core/runtime/record_pool.h"

#include "core/runtime/memory_manager.h"

// Sits at the start of its own 64 KiB block, with the records behind it, so freeing the slab frees
// both.
struct CQV_RecordPool::Slab {
  uint8_t* records;  // the first record
  uint8_t* end;      // past the last record
  uint8_t* unused;   // records from here on were never handed out
  void* freeList;    // records handed back, each holding the next
  uint32_t live;
  bool partial;  // on the pool's list of slabs with a free record
  Slab* nextPartial;
  Slab* previousPartial;
};

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRecordsFromHeap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kRecordsFromHeap = true;
#else
constexpr bool kRecordsFromHeap = false;
#endif
#else
constexpr bool kRecordsFromHeap = false;
#endif

}  // namespace

// Tries the slab of the last free first, then searches the address-ordered table. The caller must
// hold the lock. Null means that the address lies in no slab of this pool.
CQV_RecordPool::Slab* CQV_RecordPool::SlabOf(const void* record) const {
  const uint8_t* at = static_cast<const uint8_t*>(record);
  if (m_pLastFreed && at >= m_pLastFreed->records && at < m_pLastFreed->end) return m_pLastFreed;
  uint32_t low = 0;
  uint32_t high = m_nSlabs;
  while (low < high) {
    const uint32_t middle = (low + high) / 2;
    if (at < m_pSlabs[middle]->records)
      high = middle;
    else if (at >= m_pSlabs[middle]->end)
      low = middle + 1;
    else
      return m_pSlabs[middle];
  }
  return nullptr;
}

// The caller holds the lock. The table is grown before the slab is allocated, so a failure at
// either step leaves the slabs already listed untouched.
bool CQV_RecordPool::AddSlab() {
  if (m_nSlabs == m_nSlabRoom) {
    const uint32_t room = m_nSlabRoom ? m_nSlabRoom * 2 : 16;
    void* grown = CoreMemReallocArray(m_pSlabs, room, sizeof(Slab*), kCoreMemQuietFailure);
    if (!grown) return false;
    m_pSlabs = static_cast<Slab**>(grown);
    m_nSlabRoom = room;
  }
  Slab* slab = static_cast<Slab*>(CoreMemAlloc(kSlabBytes, kCoreMemQuietFailure));
  if (!slab) return false;
  // The header is rounded up to 8 bytes to keep records aligned. With 8-byte pointers it takes 56
  // bytes, so a pool of 24-byte records gets 65480 / 24 = 2728 per slab; the remainder is unused.
  uint8_t* first = reinterpret_cast<uint8_t*>(slab) + ((sizeof(Slab) + 7) & ~size_t{7});
  const uint32_t count =
      static_cast<uint32_t>((reinterpret_cast<uint8_t*>(slab) + kSlabBytes - first) / m_RecordSize);
  *slab = Slab{first, first + count * m_RecordSize, first, nullptr, 0, true, m_pPartial, nullptr};
  if (m_pPartial) m_pPartial->previousPartial = slab;
  m_pPartial = slab;
  // Insertion from the end keeps the table sorted by address, which the binary search in SlabOf
  // depends on.
  uint32_t at = m_nSlabs;
  while (at > 0 && m_pSlabs[at - 1]->records > slab->records) {
    m_pSlabs[at] = m_pSlabs[at - 1];
    --at;
  }
  m_pSlabs[at] = slab;
  ++m_nSlabs;
  return true;
}

void CQV_RecordPool::DropSlab(Slab* slab) {
  if (slab->partial) {
    if (slab->previousPartial)
      slab->previousPartial->nextPartial = slab->nextPartial;
    else
      m_pPartial = slab->nextPartial;
    if (slab->nextPartial) slab->nextPartial->previousPartial = slab->previousPartial;
  }
  uint32_t at = 0;
  while (m_pSlabs[at] != slab) ++at;
  CoreMemMove(&m_pSlabs[at], &m_pSlabs[at + 1], sizeof(Slab*) * (m_nSlabs - at - 1));
  --m_nSlabs;
  // The shortcut must not outlive the slab, or the next SlabOf would read freed memory.
  if (m_pLastFreed == slab) m_pLastFreed = nullptr;
  CoreMemFree(slab);
  // The table goes with the last slab, which puts the pool back in its initial state; the next
  // Alloc starts again with room for 16.
  if (m_nSlabs == 0) {
    CoreMemFree(m_pSlabs);
    m_pSlabs = nullptr;
    m_nSlabRoom = 0;
  }
}

void* CQV_RecordPool::Alloc() {
  Lock();
  if (!m_pPartial && !AddSlab()) {
    Unlock();
    return nullptr;
  }
  Slab* slab = m_pPartial;
  // Returned records are reused before untouched ones. A free record holds the next link in its
  // first 8 bytes, so what Alloc returns is not cleared.
  void* record = slab->freeList;
  if (record) {
    slab->freeList = *static_cast<void**>(record);
  } else {
    record = slab->unused;
    slab->unused += m_RecordSize;
  }
  ++slab->live;
  if (!slab->freeList && slab->unused == slab->end) {
    // Full: off the list until a record comes back.
    m_pPartial = slab->nextPartial;
    if (m_pPartial) m_pPartial->previousPartial = nullptr;
    slab->partial = false;
  }
  Unlock();
  return record;
}

void CQV_RecordPool::Free(void* record) {
  if (!record) return;
  Lock();
  Slab* slab = SlabOf(record);
  if (!slab) {
    // Not a record of this pool: a caller's fault, left alone rather than corrupting a slab.
    Unlock();
    return;
  }
  *static_cast<void**>(record) = slab->freeList;
  slab->freeList = record;
  --slab->live;
  m_pLastFreed = slab;
  // A full slab is on no list, so its old links are stale and both are set anew here.
  if (!slab->partial) {
    slab->partial = true;
    slab->previousPartial = nullptr;
    slab->nextPartial = m_pPartial;
    if (m_pPartial) m_pPartial->previousPartial = slab;
    m_pPartial = slab;
  }
  // The last slab stays even when empty, so freeing and allocating a single record in turn does
  // not go to the heap each time.
  if (slab->live == 0 && m_nSlabs > 1) DropSlab(slab);
  Unlock();
}

void CQV_RecordPool::ReleaseIdleSlab() {
  Lock();
  // Checking one slab is enough: Free drops an emptied slab whenever there are others, so an idle
  // slab can only be the sole one.
  if (m_nSlabs == 1 && m_pSlabs[0]->live == 0) DropSlab(m_pSlabs[0]);
  Unlock();
}

namespace {

// One pool for each multiple of 8 up to the largest record size, constant-initialised so that
// records can be had before any static constructor runs.
CQV_RecordPool g_pools[CQV_RecordPool::kMaxRecordSize / 8] = {
    CQV_RecordPool(8),   CQV_RecordPool(16),  CQV_RecordPool(24),  CQV_RecordPool(32),  CQV_RecordPool(40),
    CQV_RecordPool(48),  CQV_RecordPool(56),  CQV_RecordPool(64),  CQV_RecordPool(72),  CQV_RecordPool(80),
    CQV_RecordPool(88),  CQV_RecordPool(96),  CQV_RecordPool(104), CQV_RecordPool(112), CQV_RecordPool(120),
    CQV_RecordPool(128), CQV_RecordPool(136), CQV_RecordPool(144), CQV_RecordPool(152), CQV_RecordPool(160),
    CQV_RecordPool(168), CQV_RecordPool(176), CQV_RecordPool(184), CQV_RecordPool(192), CQV_RecordPool(200),
    CQV_RecordPool(208), CQV_RecordPool(216), CQV_RecordPool(224), CQV_RecordPool(232), CQV_RecordPool(240),
    CQV_RecordPool(248), CQV_RecordPool(256)};

CQV_RecordPool* PoolFor(uint32_t size) {
  if (kRecordsFromHeap || size == 0 || size > CQV_RecordPool::kMaxRecordSize) return nullptr;
  // Rounds up to the next multiple of 8: sizes 17 to 24 all give index 2, the pool of 24-byte
  // records.
  return &g_pools[(size + 7) / 8 - 1];
}

}  // namespace

void* CoreMemAllocRecord(uint32_t size) {
  if (CQV_RecordPool* pool = PoolFor(size)) return pool->Alloc();
  return CoreMemAlloc(size, kCoreMemQuietFailure);
}

// The size alone picks the pool or the heap, so a wrong one sends the record to the wrong place.
void CoreMemFreeRecord(void* record, uint32_t size) {
  if (CQV_RecordPool* pool = PoolFor(size))
    pool->Free(record);
  else
    CoreMemFree(record);
}

void* CoreMemReallocRecord(void* record, uint32_t oldSize, uint32_t newSize) {
  if (!record) return CoreMemAllocRecord(newSize);
  // Only when both sizes live on the heap can the heap resize the block; otherwise the bytes move
  // to a new record, and the old one is freed only after the copy.
  if (!PoolFor(oldSize) && !PoolFor(newSize)) return CoreMemRealloc(record, newSize, kCoreMemQuietFailure);
  void* moved = CoreMemAllocRecord(newSize);
  if (!moved) return nullptr;
  CoreMemCopy(moved, record, oldSize < newSize ? oldSize : newSize);
  CoreMemFreeRecord(record, oldSize);
  return moved;
}
