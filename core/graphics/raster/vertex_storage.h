// Storage of the vertices between the path builder and the rasterizer: flattened and stroked
// outlines as command bytes beside float coordinates, kept in blocks so that growth never moves
// what is stored. Also the block list that the curve, stroke and dash generators keep their
// points in.
#pragma once

#include <cstdint>

#include "core/runtime/memory_manager.h"

// Command bytes of a vertex. Values 1 to 14 are vertices; the low four bits 0x0F end a polygon,
// with kPathFlagClose closing it and the orientation flags saying which way it runs. Vertices
// inside a flattened curve carry kPathFlagCurvePoint.
constexpr uint32_t kPathCmdStop = 0;
constexpr uint32_t kPathCmdMoveTo = 1;
constexpr uint32_t kPathCmdLineTo = 2;
constexpr uint32_t kPathCmdCurve3 = 3;
constexpr uint32_t kPathCmdCurve4 = 4;
constexpr uint32_t kPathCmdEndPoly = 0x0F;
constexpr uint32_t kPathFlagCcw = 0x10;
constexpr uint32_t kPathFlagCw = 0x20;
constexpr uint32_t kPathFlagClose = 0x40;
constexpr uint32_t kPathFlagCurvePoint = 0x80;

inline bool IsVertexCommand(uint32_t cmd) {
  cmd &= 0x7F;
  return cmd >= kPathCmdMoveTo && cmd < kPathCmdEndPoly;
}
inline bool IsEndPolyCommand(uint32_t cmd) {
  return (cmd & 0x0F) == kPathCmdEndPoly;
}

// Entries of type T in blocks of 64; entry i lives in block i >> 6. A failed growth drops the
// entry (Add answers false); the list stays usable.
template <class T>
class CQV_PointBlockList {
 public:
  CQV_PointBlockList() = default;
  CQV_PointBlockList(const CQV_PointBlockList&) = delete;
  CQV_PointBlockList& operator=(const CQV_PointBlockList&) = delete;
  ~CQV_PointBlockList() { FreeAll(); }

  uint32_t GetSize() const { return m_Size; }
  T& operator[](uint32_t index) { return m_ppBlocks[index >> 6][index & 63]; }
  const T& operator[](uint32_t index) const { return m_ppBlocks[index >> 6][index & 63]; }
  T& Last() { return (*this)[m_Size - 1]; }

  bool Add(const T& value) {
    const uint32_t block = m_Size >> 6;
    if (block >= m_BlockCount) {
      if (m_Size >= 0xFFFFFF00u) return false;
      if (m_BlockCount >= m_BlockCapacity) {
        T** grown = static_cast<T**>(CoreMemReallocArray(m_ppBlocks, uint64_t(m_BlockCapacity) + 64,
                                                         sizeof(T*), kCoreMemQuietFailure));
        if (!grown) return false;
        m_ppBlocks = grown;
        m_BlockCapacity += 64;
      }
      T* fresh = static_cast<T*>(CoreMemAllocArray(64, sizeof(T), kCoreMemQuietFailure));
      if (!fresh) return false;
      m_ppBlocks[m_BlockCount++] = fresh;
    }
    (*this)[m_Size++] = value;
    return true;
  }
  void RemoveLast() {
    if (m_Size) --m_Size;
  }
  // Keeps the blocks for reuse.
  void RemoveAll() { m_Size = 0; }
  void FreeAll() {
    for (uint32_t i = 0; i < m_BlockCount; ++i) CoreMemFree(m_ppBlocks[i]);
    CoreMemFree(m_ppBlocks);
    m_ppBlocks = nullptr;
    m_BlockCount = m_BlockCapacity = m_Size = 0;
  }

 private:
  T** m_ppBlocks = nullptr;
  uint32_t m_BlockCount = 0;
  uint32_t m_BlockCapacity = 0;
  uint32_t m_Size = 0;
};

// Vertices in blocks of 256: each block is 256 (x, y) float pairs followed by their 256
// command bytes, in one allocation.
class CQV_VertexStorage {
 public:
  CQV_VertexStorage() = default;
  CQV_VertexStorage(const CQV_VertexStorage&) = delete;
  CQV_VertexStorage& operator=(const CQV_VertexStorage&) = delete;
  ~CQV_VertexStorage() { FreeAll(); }

  // False (the vertex dropped) when a new block cannot be had.
  bool AddVertex(float x, float y, uint32_t cmd);
  // Closes the current figure: appends (0, 0, 0x4F) after a vertex command.
  void EndPolygon();
  uint32_t GetVertexCount() const { return m_TotalVertices; }
  uint32_t GetLastCommand() const;
  // The command of vertex index (0 past the end).
  uint32_t GetVertex(uint32_t index, float* x, float* y) const;

  void Rewind(uint32_t pathId) { m_ReadIndex = pathId; }
  uint32_t NextVertex(float* x, float* y) {
    if (m_ReadIndex >= m_TotalVertices) return kPathCmdStop;
    return GetVertex(m_ReadIndex++, x, y);
  }
  // Forgets the vertices, keeps the blocks.
  void RemoveAll() { m_TotalVertices = m_ReadIndex = 0; }
  void FreeAll();

 private:
  bool AllocateBlock(uint32_t block);

  uint32_t m_TotalVertices = 0;
  uint32_t m_TotalBlocks = 0;
  uint32_t m_MaxBlocks = 0;
  float** m_ppCoordBlocks = nullptr;
  uint8_t** m_ppCmdBlocks = nullptr;
  uint32_t m_ReadIndex = 0;
};
