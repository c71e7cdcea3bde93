// Private helpers of the colour library: conversions of file numbers that never trap, the
// big-endian bit reads of sampled data and meshes, a float buffer that lives on the stack when
// it is small, and the bounds on how deep colour spaces and functions of a file may nest.
#pragma once

#include <cstdint>

#include "core/runtime/memory_manager.h"

// Toward zero through a 32-bit integer, saturating at the limits; NaN gives 0. Values from a
// file may be anything, and a plain cast of an out-of-range float is undefined.
inline int32_t TruncateToInt32(float value) {
  if (!(value == value)) return 0;
  if (value >= 2147483648.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// count bits (up to 32) from a bit offset, most significant first; the caller keeps the read
// within the data.
inline uint32_t ReadBitsBE(const uint8_t* data, uint64_t bitOffset, uint32_t count) {
  if (count == 0) return 0;
  uint64_t value = 0;
  uint64_t byte = bitOffset >> 3;
  uint32_t skip = static_cast<uint32_t>(bitOffset & 7);
  uint32_t have = 0;
  // At most five bytes hold 32 bits at any offset.
  while (have < count + skip) {
    value = (value << 8) | data[byte++];
    have += 8;
  }
  value >>= have - count - skip;
  return count == 32 ? static_cast<uint32_t>(value) : static_cast<uint32_t>(value & ((1ull << count) - 1));
}

// Floats on the stack up to 16, else from the engine allocator. Valid() is false when the heap
// allocation failed; the contents start as zeros.
class RIRE_FloatBuffer {
 public:
  explicit RIRE_FloatBuffer(int64_t count) {
    if (count <= 0) count = 1;
    if (count <= kStackCount) {
      m_pData = m_Stack;
    } else {
      m_pData = static_cast<float*>(
          CoreMemAllocArray(static_cast<uint64_t>(count), sizeof(float), kCoreMemQuietFailure));
      m_bHeap = m_pData != nullptr;
    }
    if (m_pData) CoreMemSet(m_pData, 0, static_cast<size_t>(count) * sizeof(float));
  }
  ~RIRE_FloatBuffer() {
    if (m_bHeap) CoreMemFree(m_pData);
  }
  RIRE_FloatBuffer(const RIRE_FloatBuffer&) = delete;
  RIRE_FloatBuffer& operator=(const RIRE_FloatBuffer&) = delete;

  bool Valid() const { return m_pData != nullptr; }
  float* Get() { return m_pData; }
  float& operator[](int64_t index) { return m_pData[index]; }

 private:
  static constexpr int64_t kStackCount = 16;
  float m_Stack[kStackCount];
  float* m_pData = nullptr;
  bool m_bHeap = false;
};

// Colour spaces and functions from a file reach one another through references, and a crafted
// file can make them cycle or fan out. These scopes bound the nesting depth on the loading
// thread, and the number of functions one outermost function load may build, so loading ends
// promptly whatever the file holds. Entered() is false when the bound is reached; the load then
// fails.
constexpr int32_t kMaxColorSpaceNesting = 16;
constexpr int32_t kMaxFunctionNesting = 16;
constexpr int32_t kMaxFunctionsPerLoad = 4096;

class RIRE_ColorSpaceNesting {
 public:
  RIRE_ColorSpaceNesting();
  ~RIRE_ColorSpaceNesting();
  RIRE_ColorSpaceNesting(const RIRE_ColorSpaceNesting&) = delete;
  RIRE_ColorSpaceNesting& operator=(const RIRE_ColorSpaceNesting&) = delete;
  bool Entered() const { return m_bEntered; }

 private:
  bool m_bEntered;
};

class RIRE_FunctionNesting {
 public:
  RIRE_FunctionNesting();
  ~RIRE_FunctionNesting();
  RIRE_FunctionNesting(const RIRE_FunctionNesting&) = delete;
  RIRE_FunctionNesting& operator=(const RIRE_FunctionNesting&) = delete;
  bool Entered() const { return m_bEntered; }

 private:
  bool m_bEntered;
};
