/*
 * Keeps a reference-counted byte stream in memory, either in one contiguous buffer or in a list of
 * blocks of m_GrowSize bytes. A write grows the storage, zeroes any gap, copies the data and only
 * then raises m_Size, which bounds the reads. The position is stored absolute, and an optional
 * range shifts the offsets that callers see. kOwnsBlocks decides whether the storage may be
 * reallocated and whether the last Release frees it. Methods that use shared state take the
 * recursive lock and may call one another; the growth and copy helpers expect it to be held
 * already.
 */
#include "core/runtime/memory_stream.h"

#include <new>

namespace {

constexpr uint64_t kMinimumGrowSize = 4096;
// Sizes and offsets are signed 64-bit at the interfaces, so data never reaches beyond this.
constexpr uint64_t kMaxEnd = 0x7FFFFFFFFFFFFFFFull;
// The most block pointers an array of 8-byte units holds.
constexpr uint64_t kMaxBlocks = 0x10000000 / 8;

uint64_t Smaller(uint64_t a, uint64_t b) {
  return a < b ? a : b;
}

// The comparison is signed, so a zero or negative estimate becomes 4096 instead of a huge unsigned
// size.
uint64_t AtLeastMinimum(int64_t value) {
  return value > static_cast<int64_t>(kMinimumGrowSize) ? static_cast<uint64_t>(value) : kMinimumGrowSize;
}

}  // namespace

CQV_MemoryStream::CQV_MemoryStream(uint32_t flags, IQV_MemoryAllocator* allocator)
    : m_Blocks(allocator), m_Flags(flags) {
  m_Lock.Init();
}

CQV_MemoryStream* CQV_MemoryStream::Make(uint32_t flags, IQV_MemoryAllocator* allocator) {
  void* memory = allocator ? allocator->Alloc(allocator, sizeof(CQV_MemoryStream))
                           : CoreMemAlloc(sizeof(CQV_MemoryStream));
  if (!memory) return nullptr;
  // Placement new, because the memory comes from the chosen allocator; Release mirrors it with an
  // explicit destructor call.
  return new (memory) CQV_MemoryStream(flags, allocator);
}

CQV_MemoryStream* CQV_MemoryStream::Create(bool consecutive, IQV_MemoryAllocator* allocator) {
  return Make(consecutive ? kConsecutive | kOwnsBlocks : kOwnsBlocks, allocator);
}

CQV_MemoryStream* CQV_MemoryStream::Create(uint8_t* buffer, uint64_t size, bool takeOver,
                                           IQV_MemoryAllocator* allocator) {
  const uint32_t flags = takeOver ? kConsecutive | kOwnsBlocks : kConsecutive;
  CQV_MemoryStream* stream = Make(flags, allocator);
  // Without a stream object the buffer is left alone and still belongs to the caller, even with
  // takeOver.
  if (!stream) return nullptr;
  stream->ResetBlocks(buffer, size, flags);
  return stream;
}

uint8_t* CQV_MemoryStream::AllocBytes(uint64_t size) {
  IQV_MemoryAllocator* allocator = m_Blocks.GetAllocator();
  return static_cast<uint8_t*>(allocator ? allocator->Alloc(allocator, size) : CoreMemAllocArray(size, 1));
}

void CQV_MemoryStream::FreeBytes(uint8_t* block) {
  IQV_MemoryAllocator* allocator = m_Blocks.GetAllocator();
  if (allocator) {
    allocator->Free(allocator, block);
  } else {
    CoreMemFree(block);
  }
}

void CQV_MemoryStream::ResetBlocks(uint8_t* buffer, uint64_t size, uint32_t flags) {
  m_Blocks.RemoveAll();
  m_Flags = flags;
  m_Capacity = m_Size = m_Position = 0;
  m_bRange = 0;
  // The buffer becomes the sole block with capacity equal to size, so a write past its end has to
  // grow it.
  if (buffer && size <= kMaxEnd && m_Blocks.Add(buffer)) {
    m_Capacity = m_Size = size;
    return;
  }
  // The caller has given this buffer up and the stream holds no pointer to it, so it must be freed
  // here.
  if (buffer && (flags & kOwnsBlocks)) FreeBytes(buffer);
  // Nothing borrowed is held, so storage made later belongs to the stream.
  m_Flags |= kOwnsBlocks;
}

void CQV_MemoryStream::Release() {
  m_Lock.Lock();
  // The outcome is kept in a local because, once the lock is released, another thread's Release
  // may destroy the object.
  const bool last = --m_nReferences == 0;
  m_Lock.Unlock();
  if (!last) return;
  if (m_Flags & kOwnsBlocks) {
    for (int32_t i = 0; i < m_Blocks.GetSize(); ++i) FreeBytes(m_Blocks[i]);
  }
  m_Blocks.RemoveAll();
  m_Lock.Destroy();
  // Fetched before the destructor runs, because m_Blocks, which supplies it, is gone afterwards.
  IQV_MemoryAllocator* allocator = m_Blocks.GetAllocator();
  this->~CQV_MemoryStream();
  if (allocator) {
    allocator->Free(allocator, this);
  } else {
    CoreMemFree(this);
  }
}

IQV_FileStream* CQV_MemoryStream::Retain() {
  CQV_LockScope scope(&m_Lock);
  ++m_nReferences;
  return this;
}

int32_t CQV_MemoryStream::IsEOF() {
  CQV_LockScope scope(&m_Lock);
  // Both calls lock again, which the recursive lock allows; holding it here makes position and
  // size belong to the same moment.
  return GetPosition() >= GetSize();
}

int64_t CQV_MemoryStream::GetPosition() {
  CQV_LockScope scope(&m_Lock);
  return static_cast<int64_t>(m_bRange ? m_Position - m_RangeOffset : m_Position);
}

int64_t CQV_MemoryStream::GetSize() {
  CQV_LockScope scope(&m_Lock);
  return static_cast<int64_t>(m_bRange ? m_RangeSize : m_Size);
}

int32_t CQV_MemoryStream::SetRange(int64_t offset, int64_t size) {
  CQV_LockScope scope(&m_Lock);
  // Subtracting from m_Size avoids overflow in offset + size. With 100 bytes stored, offset 40
  // accepts sizes up to 60. A refused range leaves the previous range and the position as they
  // were.
  if (offset < 0 || size < 0 || static_cast<uint64_t>(offset) > m_Size ||
      static_cast<uint64_t>(size) > m_Size - static_cast<uint64_t>(offset)) {
    return 0;
  }
  m_bRange = 1;
  m_RangeOffset = static_cast<uint64_t>(offset);
  m_RangeSize = static_cast<uint64_t>(size);
  m_Position = m_RangeOffset;
  return 1;
}

void CQV_MemoryStream::ClearRange() {
  CQV_LockScope scope(&m_Lock);
  // The position is absolute, so reading continues at the same byte, now counted from the start of
  // the stream.
  m_bRange = 0;
}

uint64_t CQV_MemoryStream::ReadBlock(void* buffer, uint64_t size) {
  CQV_LockScope scope(&m_Lock);
  if (!buffer || m_Position >= m_Size) return 0;
  uint64_t available = m_Size - m_Position;
  if (m_bRange) {
    const uint64_t end = m_RangeOffset + m_RangeSize;
    // After a write beyond the range the position can lie past its end: nothing to read.
    if (m_Position >= end) return 0;
    available = Smaller(available, end - m_Position);
  }
  // Short reads are normal: asking for 50 bytes with 20 left copies 20, advances by 20 and returns
  // 20.
  const uint64_t count = Smaller(size, available);
  CopyOut(static_cast<uint8_t*>(buffer), m_Position, count);
  m_Position += count;
  return count;
}

int32_t CQV_MemoryStream::ReadBlockAt(void* buffer, int64_t offset, uint64_t size) {
  CQV_LockScope scope(&m_Lock);
  if (!buffer || size == 0 || offset < 0) return 0;
  uint64_t start = static_cast<uint64_t>(offset);
  if (m_bRange) start += m_RangeOffset;
  // All or nothing, unlike ReadBlock: a request reaching past m_Size copies nothing and leaves the
  // position alone.
  if (start > m_Size || size > m_Size - start) return 0;
  m_Position = start + size;
  CopyOut(static_cast<uint8_t*>(buffer), start, size);
  return 1;
}

int32_t CQV_MemoryStream::WriteBlock(const void* buffer, uint64_t size) {
  CQV_LockScope scope(&m_Lock);
  // With a range set, GetSize gives the range's size and WriteBlockAt adds its offset, so the data
  // lands directly after the range.
  return WriteBlockAt(buffer, GetSize(), size);
}

int32_t CQV_MemoryStream::WriteBlockAt(const void* buffer, int64_t offset, uint64_t size) {
  CQV_LockScope scope(&m_Lock);
  if (!buffer || size == 0 || offset < 0) return 0;
  uint64_t start = static_cast<uint64_t>(offset);
  if (m_bRange) start += m_RangeOffset;
  // Tested before the addition, so end cannot wrap and still fits a signed 64-bit offset.
  if (start > kMaxEnd || size > kMaxEnd - start) return 0;
  const uint64_t end = start + size;
  // Growth comes first, so a failure leaves size, position and stored data unchanged.
  if (m_Flags & kConsecutive) {
    if (end > m_Capacity && !GrowConsecutive(end)) return 0;
  } else if (!ExpandBlocks(end)) {
    return 0;
  }
  // Storage between the old end and the write was never written: it reads as zero, not as
  // whatever the allocator left there.
  if (start > m_Size) ZeroFill(m_Size, start - m_Size);
  CopyIn(static_cast<const uint8_t*>(buffer), start, size);
  if (end > m_Size) m_Size = end;
  m_Position = end;
  return 1;
}

bool CQV_MemoryStream::GrowConsecutive(uint64_t end) {
  // A borrowed buffer belongs to someone else: it is never reallocated.
  if (!(m_Flags & kOwnsBlocks) && m_Blocks.GetSize() > 0) return false;
  // Rounds up to whole steps: with a step of 4096, an end of 5000 takes 2 steps and gives a
  // capacity of 8192. The check that follows keeps this product within kMaxEnd.
  const uint64_t steps = end / m_GrowSize + (end % m_GrowSize ? 1 : 0);
  if (steps > kMaxEnd / m_GrowSize) return false;
  const uint64_t capacity = steps * m_GrowSize;
  if (m_Blocks.GetSize() == 0) {
    uint8_t* block = AllocBytes(capacity);
    if (!block) return false;
    if (!m_Blocks.Add(block)) {
      FreeBytes(block);
      return false;
    }
  } else {
    IQV_MemoryAllocator* allocator = m_Blocks.GetAllocator();
    void* grown = allocator ? allocator->Realloc(allocator, m_Blocks[0], capacity)
                            : CoreMemReallocArray(m_Blocks[0], capacity, 1);
    // On failure the old block stays as it was, and so does the stream.
    if (!grown) return false;
    // The block may have moved, so an address obtained earlier from GetBuffer is no longer usable.
    m_Blocks[0] = static_cast<uint8_t*>(grown);
  }
  m_Capacity = capacity;
  return true;
}

bool CQV_MemoryStream::ExpandBlocks(uint64_t end) {
  if (end <= m_Capacity) return true;
  // More blocks than the block list can ever index fail at once instead of after exhausting
  // memory one block at a time.
  const uint64_t missing = end - m_Capacity;
  // With 4096-byte blocks, a capacity of 4096 and an end of 10000, 5904 bytes are missing; that
  // takes 2 blocks and brings the capacity to 12288.
  const uint64_t needed = missing / m_GrowSize + (missing % m_GrowSize ? 1 : 0);
  if (needed > kMaxBlocks - static_cast<uint64_t>(m_Blocks.GetSize())) return false;
  while (m_Capacity < end) {
    uint8_t* block = AllocBytes(m_GrowSize);
    // Blocks added before the failure stay in the list and in m_Capacity, ready for a later write.
    if (!block) return false;
    if (!m_Blocks.Add(block)) {
      FreeBytes(block);
      return false;
    }
    m_Capacity += m_GrowSize;
  }
  return true;
}

void CQV_MemoryStream::CopyOut(uint8_t* out, uint64_t offset, uint64_t count) {
  if (m_Flags & kConsecutive) {
    CoreMemCopy(out, m_Blocks[0] + offset, count);
    return;
  }
  // Walks the blocks the span touches. With 4096-byte blocks, 300 bytes at offset 4000 come as 96
  // from block 0 and 204 from block 1.
  while (count > 0) {
    const uint64_t inBlock = offset % m_GrowSize;
    const uint64_t chunk = Smaller(m_GrowSize - inBlock, count);
    CoreMemCopy(out, m_Blocks[static_cast<int32_t>(offset / m_GrowSize)] + inBlock, chunk);
    out += chunk;
    offset += chunk;
    count -= chunk;
  }
}

// Does not grow anything: the storage must already cover offset + count.
void CQV_MemoryStream::CopyIn(const uint8_t* in, uint64_t offset, uint64_t count) {
  if (m_Flags & kConsecutive) {
    CoreMemCopy(m_Blocks[0] + offset, in, count);
    return;
  }
  while (count > 0) {
    const uint64_t inBlock = offset % m_GrowSize;
    const uint64_t chunk = Smaller(m_GrowSize - inBlock, count);
    CoreMemCopy(m_Blocks[static_cast<int32_t>(offset / m_GrowSize)] + inBlock, in, chunk);
    in += chunk;
    offset += chunk;
    count -= chunk;
  }
}

// Clears the gap before a write beyond the end: with 10 bytes stored and a write at 20, bytes 10
// to 19.
void CQV_MemoryStream::ZeroFill(uint64_t offset, uint64_t count) {
  if (m_Flags & kConsecutive) {
    CoreMemSet(m_Blocks[0] + offset, 0, count);
    return;
  }
  while (count > 0) {
    const uint64_t inBlock = offset % m_GrowSize;
    const uint64_t chunk = Smaller(m_GrowSize - inBlock, count);
    CoreMemSet(m_Blocks[static_cast<int32_t>(offset / m_GrowSize)] + inBlock, 0, chunk);
    offset += chunk;
    count -= chunk;
  }
}

int32_t CQV_MemoryStream::Flush() {
  return 1;
}

int32_t CQV_MemoryStream::IsConsecutive() {
  CQV_LockScope scope(&m_Lock);
  return (m_Flags & kConsecutive) ? 1 : 0;
}

void CQV_MemoryStream::EstimateSize(int64_t initialSize, int64_t growSize) {
  CQV_LockScope scope(&m_Lock);
  if (m_Flags & kConsecutive) {
    if (m_Blocks.GetSize() == 0) {
      // The block is only a head start: capacity stays, so the first write sizes it.
      uint8_t* block = AllocBytes(AtLeastMinimum(initialSize));
      if (block && !m_Blocks.Add(block)) FreeBytes(block);
    }
    m_GrowSize = AtLeastMinimum(growSize);
  } else if (m_Blocks.GetSize() == 0) {
    // Offsets find their block by division by m_GrowSize, so the value must not change once a
    // block exists.
    m_GrowSize = AtLeastMinimum(growSize);
  }
}

// In block mode this is just the first block, so no more than m_GrowSize bytes may be reached
// through it.
uint8_t* CQV_MemoryStream::GetBuffer() {
  CQV_LockScope scope(&m_Lock);
  return m_Blocks.GetSize() > 0 ? m_Blocks[0] : nullptr;
}

void CQV_MemoryStream::AttachBuffer(uint8_t* buffer, uint64_t size, int32_t takeOver) {
  CQV_LockScope scope(&m_Lock);
  if (!(m_Flags & kConsecutive)) return;
  // This also ends any range and puts the position back to 0.
  ResetBlocks(buffer, size, takeOver ? kConsecutive | kOwnsBlocks : kConsecutive);
}

// Lets go of the buffer without freeing it, so a caller who wants the bytes must call GetBuffer
// first. The stream is left empty and in block mode, where AttachBuffer has no effect.
void CQV_MemoryStream::DetachBuffer() {
  CQV_LockScope scope(&m_Lock);
  if (!(m_Flags & kConsecutive)) return;
  ResetBlocks(nullptr, 0, kOwnsBlocks);
}

// Can be 0 although a block exists, after EstimateSize has allocated one ahead of the first write.
uint64_t CQV_MemoryStream::GetCapacity() {
  CQV_LockScope scope(&m_Lock);
  return m_Capacity;
}

uint64_t CQV_MemoryStream::GetGrowSize() {
  CQV_LockScope scope(&m_Lock);
  return m_GrowSize;
}

int32_t CQV_MemoryStream::GetBlockCount() {
  CQV_LockScope scope(&m_Lock);
  return m_Blocks.GetSize();
}

CQV_MemoryStream* CreateMemoryStream(int32_t consecutive, IQV_MemoryAllocator* allocator) {
  return CQV_MemoryStream::Create(consecutive != 0, allocator);
}

CQV_MemoryStream* CreateMemoryStream(uint8_t* buffer, uint64_t size, int32_t takeOver,
                                     IQV_MemoryAllocator* allocator) {
  return CQV_MemoryStream::Create(buffer, size, takeOver != 0, allocator);
}
