/*
 * Stores elements in equal segments that are never moved; only the index nodes above them change
 * as the array grows. With no levels the root is the single segment itself, and with one or more
 * it is a node whose lowest level points to segments. Add extends the tree and GetAt walks it by
 * treating the segment number as digits in base index size. Elements are raw bytes: removing them
 * runs no destructors.
 */
#include "core/runtime/segmented_array.h"

#include <climits>

CQV_SegmentedArray::CQV_SegmentedArray(uint32_t unitSize, uint16_t segmentUnits, uint8_t indexSize,
                                       IQV_MemoryAllocator* allocator)
    : m_pAllocator(allocator),
      m_nUnitSize(unitSize),
      m_nSegmentUnits(segmentUnits),
      m_nIndexSize(indexSize),
      m_nLevels(0),
      m_nCount(0),
      m_pRoot(nullptr) {}

CQV_SegmentedArray::~CQV_SegmentedArray() {
  RemoveAll();
}

void* CQV_SegmentedArray::AllocBlock(uint64_t bytes) const {
  if (m_pAllocator) return m_pAllocator->Alloc(m_pAllocator, static_cast<size_t>(bytes));
  return CoreMemAllocArray(bytes, 1);
}

void CQV_SegmentedArray::FreeBlock(void* block) const {
  CoreMemFreeWith(block, m_pAllocator);
}

// index size ^ exponent, saturated so that capacity tests never wrap.
uint64_t CQV_SegmentedArray::IndexPower(uint32_t exponent) const {
  uint64_t power = 1;
  for (uint32_t i = 0; i < exponent; ++i) {
    power *= m_nIndexSize;
    if (power > (uint64_t{1} << 40)) return uint64_t{1} << 40;
  }
  return power;
}

// Depth 0 is a segment, whose bytes must not be read as child pointers. Nodes are zeroed when
// made, so unused children arrive here as null.
void CQV_SegmentedArray::FreeNode(void* node, uint32_t depth) {
  if (!node) return;
  if (depth > 0) {
    void** children = static_cast<void**>(node);
    for (uint32_t i = 0; i < m_nIndexSize; ++i) FreeNode(children[i], depth - 1);
  }
  FreeBlock(node);
}

void CQV_SegmentedArray::RemoveAll() {
  FreeNode(m_pRoot, m_nLevels);
  m_pRoot = nullptr;
  m_nLevels = 0;
  m_nCount = 0;
}

// Returns the lowest node, the one that holds the segment's pointer. Needs at least one level.
// With index size 2 and two levels, segment 3 follows child 3 / 2 = 1, and the caller then picks
// entry 3 % 2 = 1.
void** CQV_SegmentedArray::GetIndex(uint32_t segment) const {
  void** node = static_cast<void**>(m_pRoot);
  if (m_nLevels == 1) return node;
  uint64_t p = IndexPower(m_nLevels - 1u);
  uint64_t s = segment;
  for (uint32_t i = 1; i < m_nLevels && node; ++i) {
    node = static_cast<void**>(node[s / p]);
    s %= p;
    p /= m_nIndexSize;
  }
  return node;
}

void* CQV_SegmentedArray::GetAt(int32_t index) const {
  if (index < 0 || index >= m_nCount) return nullptr;
  uint8_t* root = static_cast<uint8_t*>(m_pRoot);
  if (m_nLevels == 0) return root + static_cast<uint64_t>(index) * m_nUnitSize;
  const uint32_t segment = static_cast<uint32_t>(index) / m_nSegmentUnits;
  const uint32_t offset = static_cast<uint32_t>(index) % m_nSegmentUnits;
  void** node = GetIndex(segment);
  if (!node) return nullptr;
  return static_cast<uint8_t*>(node[segment % m_nIndexSize]) + static_cast<uint64_t>(offset) * m_nUnitSize;
}

void* CQV_SegmentedArray::Add() {
  // A node must hold at least two pointers and a segment at least one element.
  if (m_nUnitSize == 0 || m_nSegmentUnits == 0 || m_nIndexSize < 2 || m_nCount == INT32_MAX) return nullptr;
  const uint32_t count = static_cast<uint32_t>(m_nCount);
  // The last segment still has room, so nothing is allocated and this path cannot fail.
  if (count % m_nSegmentUnits != 0) {
    ++m_nCount;
    return GetAt(m_nCount - 1);
  }
  void* segment = AllocBlock(static_cast<uint64_t>(m_nUnitSize) * m_nSegmentUnits);
  if (!segment) return nullptr;
  if (!m_pRoot) {
    m_pRoot = segment;
    ++m_nCount;
    return segment;
  }
  const uint64_t nodeBytes = sizeof(void*) * static_cast<uint64_t>(m_nIndexSize);
  // Second segment: the root stops being a segment and becomes a node over both. The root is
  // replaced only once the node exists, so a failure leaves the array as it was.
  if (m_nLevels == 0) {
    void** node = static_cast<void**>(AllocBlock(nodeBytes));
    if (!node) {
      FreeBlock(segment);
      return nullptr;
    }
    CoreMemSet(node, 0, nodeBytes);
    node[0] = m_pRoot;
    node[1] = segment;
    m_pRoot = node;
    m_nLevels = 1;
    ++m_nCount;
    return segment;
  }
  uint64_t s = count / m_nSegmentUnits;
  // The lowest node already exists when the segment is not the first one under it.
  if (s % m_nIndexSize != 0) {
    GetIndex(static_cast<uint32_t>(s))[s % m_nIndexSize] = segment;
    ++m_nCount;
    return segment;
  }
  // The tree is full, so a new top takes the old root as its first child. With 4 units and index
  // size 2, this happens at counts 8 and 16.
  if (count == static_cast<uint64_t>(m_nSegmentUnits) * IndexPower(m_nLevels)) {
    void** top = static_cast<void**>(AllocBlock(nodeBytes));
    if (!top || m_nLevels == UINT8_MAX) {
      FreeBlock(top);
      FreeBlock(segment);
      return nullptr;
    }
    CoreMemSet(top, 0, nodeBytes);
    top[0] = m_pRoot;
    m_pRoot = top;
    ++m_nLevels;
  }
  // Walks down to the new segment's place, making missing nodes. In that example, count 8 is
  // segment 2: child 2 / 2 = 1 of the new top is created, and the segment becomes its entry 0.
  uint64_t p = IndexPower(m_nLevels - 1u);
  void** node = static_cast<void**>(m_pRoot);
  for (uint32_t i = 1; i < m_nLevels; ++i) {
    void** child = static_cast<void**>(node[s / p]);
    if (!child) {
      child = static_cast<void**>(AllocBlock(nodeBytes));
      if (!child) {
        // The nodes made so far are empty and stay in the tree for the next Add; the elements
        // already held are kept (their owners may hold resources only they can free).
        FreeBlock(segment);
        return nullptr;
      }
      CoreMemSet(child, 0, nodeBytes);
      node[s / p] = child;
    }
    node = child;
    s %= p;
    p /= m_nIndexSize;
  }
  node[s % m_nIndexSize] = segment;
  // Counted only after it is linked, so GetAt never reaches a segment that is not in the tree.
  ++m_nCount;
  return segment;
}

void* CQV_SegmentedArray::Iterate(IterateCallback callback, void* value) const {
  if (!callback) return nullptr;
  // The count is read again on each pass, so elements the callback adds are visited too.
  for (int32_t i = 0; i < m_nCount; ++i) {
    void* element = GetAt(i);
    if (!callback(value, element)) return element;
  }
  return nullptr;
}
