// Growable arrays of fixed-size elements. CQV_UntypedArray keeps raw elements of one unit size;
// CQV_TypedArray is its typed face whose element access stops the process on a bad index.
// Failure (no memory, an oversized request) is reported by results, never by exceptions.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/runtime/array_error.h"
#include "core/runtime/memory_manager.h"

class CQV_UntypedArray {
 public:
  // Elements are unitSize bytes each; a unit of 0x10000001 or more is replaced by 4.
  explicit CQV_UntypedArray(int32_t unitSize, IQV_MemoryAllocator* allocator = nullptr);
  // Takes the source's unit size and a copy of its elements (empty when memory runs out).
  CQV_UntypedArray(const CQV_UntypedArray& source, IQV_MemoryAllocator* allocator = nullptr);
  ~CQV_UntypedArray();

  CQV_UntypedArray& operator=(const CQV_UntypedArray&) = delete;

  // Grows or shrinks to newSize elements; new elements are zero. A growBy of 0 or more becomes
  // the growth step. A negative or oversized request empties the array and returns false.
  bool SetSize(int32_t newSize, int32_t growBy = -1);
  // Replaces the elements by those of source (same unit size required).
  bool Copy(const CQV_UntypedArray& source);
  // Adds the elements of source (same unit size required) after the current ones.
  bool Append(const CQV_UntypedArray& source);
  // Opens count zeroed elements at index (extending the array when index is beyond the end) and
  // returns the address of element index, or null on failure.
  void* InsertSpaceAt(int32_t index, int32_t count);
  bool RemoveAt(int32_t index, int32_t count = 1);
  // Address of element index, or null when index is outside the array.
  void* GetDataPtr(int32_t index) const;

  int32_t GetSize() const { return m_nSize; }
  int32_t GetMaxSize() const { return m_nMaxSize; }
  int32_t GetUnitSize() const { return m_nUnitSize; }
  int32_t GetGrowBy() const { return m_nGrowBy; }
  IQV_MemoryAllocator* GetAllocator() const { return m_pAllocator; }

 protected:
  void FreeBlock();

  IQV_MemoryAllocator* m_pAllocator;
  uint8_t* m_pData;
  int32_t m_nSize;
  int32_t m_nMaxSize;
  int32_t m_nGrowBy;
  int32_t m_nUnitSize;
};

// Typed array of plain (trivially copyable) elements; elements move as raw bytes.
template <typename T>
class CQV_TypedArray : public CQV_UntypedArray {
  static_assert(std::is_trivially_copyable_v<T>, "elements are moved as raw bytes");

 public:
  explicit CQV_TypedArray(IQV_MemoryAllocator* allocator = nullptr)
      : CQV_UntypedArray(static_cast<int32_t>(sizeof(T)), allocator) {}
  CQV_TypedArray(const CQV_TypedArray& source, IQV_MemoryAllocator* allocator = nullptr)
      : CQV_UntypedArray(source, allocator) {}

  CQV_TypedArray& operator=(const CQV_TypedArray&) = delete;

  T* GetData() const { return reinterpret_cast<T*>(m_pData); }

  // Checked access: an index outside [0, size) ends the process.
  T& GetAt(int32_t index) const {
    if (index < 0 || index >= m_nSize) ReportArrayError(this, kArrayErrorInvalidIndex, index);
    return GetData()[index];
  }
  T& operator[](int32_t index) const { return GetAt(index); }

  bool Add(const T& element) {
    const T copy = element;  // element may live in this array, which growing can move
    if (!SetSize(m_nSize + 1)) return false;
    GetData()[m_nSize - 1] = copy;
    return true;
  }
  // Inserts count copies of element at index (beyond the end: zero elements fill the gap).
  bool InsertAt(int32_t index, const T& element, int32_t count = 1) {
    const T copy = element;
    T* slot = static_cast<T*>(InsertSpaceAt(index, count));
    if (!slot) return false;
    for (int32_t i = 0; i < count; ++i) slot[i] = copy;
    return true;
  }
  void RemoveAll() { SetSize(0); }
  bool Copy(const CQV_TypedArray& source) { return CQV_UntypedArray::Copy(source); }
  bool Append(const CQV_TypedArray& source) { return CQV_UntypedArray::Append(source); }
};
