// An array that grows in fixed segments reached through a small index tree, so that the
// address of an element never changes once it has been added.
#pragma once

#include <cstdint>

#include "core/runtime/memory_manager.h"

class CQV_SegmentedArray {
 public:
  // Visitor of Iterate: returns non-zero to go on, 0 to stop at the element.
  using IterateCallback = int32_t (*)(void* value, void* element);

  CQV_SegmentedArray(uint32_t unitSize, uint16_t segmentUnits, uint8_t indexSize,
                     IQV_MemoryAllocator* allocator = nullptr);
  ~CQV_SegmentedArray();

  CQV_SegmentedArray(const CQV_SegmentedArray&) = delete;
  CQV_SegmentedArray& operator=(const CQV_SegmentedArray&) = delete;

  // Address of a new last element (its bytes are not cleared), or null when memory runs out.
  void* Add();
  // Address of element index, or null when index is outside [0, count).
  void* GetAt(int32_t index) const;
  // Calls callback for each element in order until it returns 0; returns that element or null.
  void* Iterate(IterateCallback callback, void* value) const;
  void RemoveAll();

  int32_t GetSize() const { return m_nCount; }
  uint8_t GetLevels() const { return m_nLevels; }

 private:
  void** GetIndex(uint32_t segment) const;
  void* AllocBlock(uint64_t bytes) const;
  void FreeBlock(void* block) const;
  void FreeNode(void* node, uint32_t depth);
  uint64_t IndexPower(uint32_t exponent) const;

  IQV_MemoryAllocator* m_pAllocator;
  uint32_t m_nUnitSize;
  uint16_t m_nSegmentUnits;
  uint8_t m_nIndexSize;
  uint8_t m_nLevels;
  int32_t m_nCount;
  void* m_pRoot;
};
