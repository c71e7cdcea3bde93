/*
 * Stores and reads vertices by splitting a running index into a block number and a slot within
 * that block. AddVertex calls AllocateBlock only when the index passes the blocks already held, so
 * blocks kept by RemoveAll are refilled before new ones are made. Readers check the index against
 * the vertex count, not the block count, since blocks may outnumber the vertices in use.
 */
#include "core/graphics/raster/vertex_storage.h"

namespace {
constexpr uint32_t kVertexBlockShift = 8;
constexpr uint32_t kVertexBlockSize = 1u << kVertexBlockShift;
constexpr uint32_t kVertexBlockMask = kVertexBlockSize - 1;
}  // namespace

bool CQV_VertexStorage::AllocateBlock(uint32_t block) {
  if (block >= m_MaxBlocks) {
    // Each growth adds 256 table entries, room for 65536 more vertices.
    const uint64_t grown = uint64_t(m_MaxBlocks) + 256;
    float** coords = static_cast<float**>(CoreMemAllocArray(grown, sizeof(float*), kCoreMemQuietFailure));
    uint8_t** cmds = static_cast<uint8_t**>(CoreMemAllocArray(grown, sizeof(uint8_t*), kCoreMemQuietFailure));
    if (!coords || !cmds) {
      // The old tables stay in place until both new ones exist, so a failure leaves the stored
      // vertices readable.
      CoreMemFree(coords);
      CoreMemFree(cmds);
      return false;
    }
    for (uint32_t i = 0; i < m_TotalBlocks; ++i) {
      coords[i] = m_ppCoordBlocks[i];
      cmds[i] = m_ppCmdBlocks[i];
    }
    CoreMemFree(m_ppCoordBlocks);
    CoreMemFree(m_ppCmdBlocks);
    m_ppCoordBlocks = coords;
    m_ppCmdBlocks = cmds;
    m_MaxBlocks = uint32_t(grown);
  }
  // Coordinates and commands share one allocation.
  float* coords = static_cast<float*>(
      CoreMemAlloc(kVertexBlockSize * 2 * sizeof(float) + kVertexBlockSize, kCoreMemQuietFailure));
  if (!coords) return false;
  m_ppCoordBlocks[block] = coords;
  // The command bytes start after the block's 512 floats, so this pointer must never be freed by
  // itself.
  m_ppCmdBlocks[block] = reinterpret_cast<uint8_t*>(coords + kVertexBlockSize * 2);
  ++m_TotalBlocks;
  return true;
}

bool CQV_VertexStorage::AddVertex(float x, float y, uint32_t cmd) {
  if (m_TotalVertices == 0xFFFFFFFFu) return false;
  const uint32_t block = m_TotalVertices >> kVertexBlockShift;
  if (block >= m_TotalBlocks && !AllocateBlock(block)) return false;
  // Vertex 600 goes to block 2, slot 88, with its coordinates at floats 176 and 177.
  const uint32_t slot = m_TotalVertices & kVertexBlockMask;
  m_ppCoordBlocks[block][slot * 2] = x;
  m_ppCoordBlocks[block][slot * 2 + 1] = y;
  m_ppCmdBlocks[block][slot] = uint8_t(cmd);
  ++m_TotalVertices;
  return true;
}

uint32_t CQV_VertexStorage::GetLastCommand() const {
  if (!m_TotalVertices) return kPathCmdStop;
  const uint32_t index = m_TotalVertices - 1;
  return m_ppCmdBlocks[index >> kVertexBlockShift][index & kVertexBlockMask];
}

void CQV_VertexStorage::EndPolygon() {
  // The mask drops the curve point flag but keeps the close flag, so a closed end (0x4F) fails the
  // test and a second call adds nothing.
  const uint32_t last = GetLastCommand() & 0x7F;
  if (last >= kPathCmdMoveTo && last < kPathCmdEndPoly) AddVertex(0, 0, kPathCmdEndPoly | kPathFlagClose);
}

uint32_t CQV_VertexStorage::GetVertex(uint32_t index, float* x, float* y) const {
  // Past the end, x and y are left unwritten.
  if (index >= m_TotalVertices) return kPathCmdStop;
  const float* coords = m_ppCoordBlocks[index >> kVertexBlockShift] + (index & kVertexBlockMask) * 2;
  *x = coords[0];
  *y = coords[1];
  return m_ppCmdBlocks[index >> kVertexBlockShift][index & kVertexBlockMask];
}

void CQV_VertexStorage::FreeAll() {
  // Freeing the coordinate blocks releases the command bytes too.
  for (uint32_t i = 0; i < m_TotalBlocks; ++i) CoreMemFree(m_ppCoordBlocks[i]);
  CoreMemFree(m_ppCoordBlocks);
  CoreMemFree(m_ppCmdBlocks);
  m_ppCoordBlocks = nullptr;
  m_ppCmdBlocks = nullptr;
  m_TotalVertices = m_TotalBlocks = m_MaxBlocks = m_ReadIndex = 0;
}
