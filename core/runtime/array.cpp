#include "core/runtime/array.h"

#include "core/runtime/record_pool.h"

namespace {

// The largest number of bytes an array may hold; requests beyond it are refused.
constexpr int64_t kMaxArrayBytes = 0x10000000;

// Without an allocator of its own an array's block comes from the engine's record pools: most
// arrays of a document hold a few elements (a rectangle, a reference list), and there are as many
// of them as of objects. The block's size is always its unit times the room (m_nMaxSize).
void* Reported(void* block) {
  if (!block) ReportOutOfMemory(CoreMemGetManager());
  return block;
}

void* ArrayAlloc(IQV_MemoryAllocator* allocator, uint64_t bytes) {
  if (allocator) return allocator->Alloc(allocator, static_cast<size_t>(bytes));
  return Reported(CoreMemAllocRecord(static_cast<uint32_t>(bytes)));
}

void* ArrayRealloc(IQV_MemoryAllocator* allocator, void* block, uint64_t oldBytes, uint64_t bytes) {
  if (allocator) return allocator->Realloc(allocator, block, static_cast<size_t>(bytes));
  return Reported(CoreMemReallocRecord(block, static_cast<uint32_t>(oldBytes), static_cast<uint32_t>(bytes)));
}

}  // namespace

CQV_UntypedArray::CQV_UntypedArray(int32_t unitSize, IQV_MemoryAllocator* allocator)
    : m_pAllocator(allocator),
      m_pData(nullptr),
      m_nSize(0),
      m_nMaxSize(0),
      m_nGrowBy(0),
      m_nUnitSize(unitSize) {
  if (static_cast<uint32_t>(unitSize) >= 0x10000001u) m_nUnitSize = 4;
}

CQV_UntypedArray::CQV_UntypedArray(const CQV_UntypedArray& source, IQV_MemoryAllocator* allocator)
    : CQV_UntypedArray(source.m_nUnitSize, allocator) {
  Copy(source);
}

CQV_UntypedArray::~CQV_UntypedArray() {
  FreeBlock();
}

void CQV_UntypedArray::FreeBlock() {
  if (m_pData && m_pAllocator)
    CoreMemFreeWith(m_pData, m_pAllocator);
  else if (m_pData)
    CoreMemFreeRecord(m_pData, static_cast<uint32_t>(m_nMaxSize) * static_cast<uint32_t>(m_nUnitSize));
  m_pData = nullptr;
  m_nSize = 0;
  m_nMaxSize = 0;
}

bool CQV_UntypedArray::SetSize(int32_t newSize, int32_t growBy) {
  // A zero unit would make every size "fit"; such an array can only stay empty.
  if (newSize < 0 || (newSize > 0 && m_nUnitSize <= 0) ||
      (m_nUnitSize > 0 && newSize > kMaxArrayBytes / m_nUnitSize)) {
    FreeBlock();
    return false;
  }
  if (growBy >= 0) m_nGrowBy = growBy;
  if (newSize == 0) {
    FreeBlock();
    return true;
  }
  const uint64_t unit = static_cast<uint64_t>(m_nUnitSize);
  if (!m_pData) {
    uint8_t* block = static_cast<uint8_t*>(ArrayAlloc(m_pAllocator, unit * static_cast<uint64_t>(newSize)));
    if (!block) {
      m_nSize = 0;
      m_nMaxSize = 0;
      return false;
    }
    CoreMemSet(block, 0, unit * static_cast<uint64_t>(newSize));
    m_pData = block;
    m_nMaxSize = newSize;
  } else if (newSize > m_nMaxSize) {
    int32_t step = m_nGrowBy;
    if (step == 0) {
      step = m_nSize / 8;
      if (step < 4) step = 4;
      if (step > 1024) step = 1024;
    }
    int32_t newMax = m_nMaxSize + step;
    if (newSize > newMax) newMax = newSize;
    uint8_t* block =
        static_cast<uint8_t*>(ArrayRealloc(m_pAllocator, m_pData, unit * static_cast<uint64_t>(m_nMaxSize),
                                           unit * static_cast<uint64_t>(newMax)));
    if (!block) return false;
    CoreMemSet(block + unit * static_cast<uint64_t>(m_nSize), 0,
               unit * static_cast<uint64_t>(newMax - m_nSize));
    m_pData = block;
    m_nMaxSize = newMax;
  } else if (newSize > m_nSize) {
    CoreMemSet(m_pData + unit * static_cast<uint64_t>(m_nSize), 0,
               unit * static_cast<uint64_t>(newSize - m_nSize));
  }
  m_nSize = newSize;
  return true;
}

bool CQV_UntypedArray::Copy(const CQV_UntypedArray& source) {
  if (&source == this) return true;
  // Elements of another size cannot be copied without reading past the source's block.
  if (source.m_nUnitSize != m_nUnitSize) return false;
  if (!SetSize(source.m_nSize)) return false;
  if (m_nSize > 0)
    CoreMemCopy(m_pData, source.m_pData, static_cast<size_t>(m_nSize) * static_cast<size_t>(m_nUnitSize));
  return true;
}

bool CQV_UntypedArray::Append(const CQV_UntypedArray& source) {
  if (source.m_nUnitSize != m_nUnitSize) return false;
  const int32_t added = source.m_nSize;
  if (added == 0) return true;
  const int32_t oldSize = m_nSize;
  if (!SetSize(oldSize + added)) return false;  // both are at most 2^28, so the sum cannot overflow
  // Appending an array to itself reads the old elements, which SetSize kept in place.
  CoreMemMove(m_pData + static_cast<size_t>(oldSize) * static_cast<size_t>(m_nUnitSize), source.m_pData,
              static_cast<size_t>(added) * static_cast<size_t>(m_nUnitSize));
  return true;
}

void* CQV_UntypedArray::InsertSpaceAt(int32_t index, int32_t count) {
  if (index < 0 || count < 1) return nullptr;
  const int64_t wanted =
      index < m_nSize ? static_cast<int64_t>(m_nSize) + count : static_cast<int64_t>(index) + count;
  // A sum beyond 32 bits is as oversized as any other request past the limit.
  const int32_t newSize = wanted > INT32_MAX ? INT32_MAX : static_cast<int32_t>(wanted);
  const size_t unit = static_cast<size_t>(m_nUnitSize);
  if (index < m_nSize) {
    const int32_t oldSize = m_nSize;
    if (!SetSize(newSize)) return nullptr;
    uint8_t* at = m_pData + static_cast<size_t>(index) * unit;
    CoreMemMove(at + static_cast<size_t>(count) * unit, at, static_cast<size_t>(oldSize - index) * unit);
    CoreMemSet(at, 0, static_cast<size_t>(count) * unit);
  } else if (!SetSize(newSize)) {
    return nullptr;
  }
  return m_pData + static_cast<size_t>(index) * unit;
}

bool CQV_UntypedArray::RemoveAt(int32_t index, int32_t count) {
  if (index < 0 || count < 1 || static_cast<int64_t>(index) + count > m_nSize) return false;
  const size_t unit = static_cast<size_t>(m_nUnitSize);
  const int32_t tail = m_nSize - index - count;
  if (tail > 0)
    CoreMemMove(m_pData + static_cast<size_t>(index) * unit,
                m_pData + static_cast<size_t>(index + count) * unit, static_cast<size_t>(tail) * unit);
  m_nSize -= count;
  return true;
}

void* CQV_UntypedArray::GetDataPtr(int32_t index) const {
  if (!m_pData || index < 0 || index >= m_nSize) return nullptr;
  return m_pData + static_cast<size_t>(index) * static_cast<size_t>(m_nUnitSize);
}
