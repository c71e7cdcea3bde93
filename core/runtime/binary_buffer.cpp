/*
 * Collects output in one block of memory that grows on demand, and reads bit fields from a block
 * it does not own. Appends and inserts first go through ExpandBuffer, which may move the block but
 * leaves m_DataSize alone; the caller raises the size after writing. The text buffers add
 * formatting on top and return views of the same memory, so a view lasts only until the next
 * growth, release or hand-over. The bit reader is independent of the buffers.
 */
#include "core/runtime/binary_buffer.h"

#include <climits>

#include "core/runtime/memory_manager.h"

CQV_BinaryBuffer::CQV_BinaryBuffer(IQV_MemoryAllocator* allocator)
    : m_pAllocator(allocator), m_GrowthStep(0), m_pBuffer(nullptr), m_DataSize(0), m_AllocSize(0) {}

CQV_BinaryBuffer::~CQV_BinaryBuffer() {
  CoreMemFreeWith(m_pBuffer, m_pAllocator);
}

// Rounds the needed size up to whole steps. With 1024 bytes allocated, 1000 used and 100 extra,
// 1100 bytes are needed, the step is 256 and the new size is 1280. The sums are 64-bit so that
// they cannot wrap before the limit checks. The members change only after the allocation
// succeeded, which keeps the old block valid on failure.
bool CQV_BinaryBuffer::ExpandBuffer(int32_t extra) {
  if (extra < 0) return false;
  int64_t needed = static_cast<int64_t>(m_DataSize) + extra;
  if (needed > INT32_MAX) return false;
  if (m_AllocSize >= needed) return true;
  int64_t step = m_GrowthStep;
  if (step == 0) {
    step = m_AllocSize / 4;
    if (step < 128) step = 128;
  }
  int64_t newSize = (needed + step - 1) / step * step;
  // Near the 32-bit limit a whole step no longer fits; take exactly what is needed.
  if (newSize > INT32_MAX) newSize = needed;
  void* data;
  if (m_pAllocator != nullptr) {
    data = m_pBuffer ? m_pAllocator->Realloc(m_pAllocator, m_pBuffer, static_cast<size_t>(newSize))
                     : m_pAllocator->Alloc(m_pAllocator, static_cast<size_t>(newSize));
  } else {
    data = CoreMemRealloc(m_pBuffer, static_cast<uint64_t>(newSize));
  }
  if (data == nullptr) return false;
  m_pBuffer = static_cast<uint8_t*>(data);
  m_AllocSize = static_cast<int32_t>(newSize);
  return true;
}

void CQV_BinaryBuffer::EstimateSize(int32_t size, uint32_t step) {
  m_GrowthStep = step;
  // The allocation is never smaller than the data, so the difference is positive here. A failed
  // reservation is not reported; a later append simply tries again.
  if (m_AllocSize < size) ExpandBuffer(size - m_DataSize);
}

// The data must not lie in this buffer's own block, because growing can move that block before the
// copy. A negative length is refused by ExpandBuffer.
bool CQV_BinaryBuffer::AppendBlock(const void* data, int32_t length) {
  if (!ExpandBuffer(length)) return false;
  if (data != nullptr && length > 0) CoreMemCopy(m_pBuffer + m_DataSize, data, static_cast<size_t>(length));
  m_DataSize += length;
  return true;
}

bool CQV_BinaryBuffer::InsertBlock(int32_t position, const void* data, int32_t length) {
  if (position < 0 || position > m_DataSize) return false;
  if (!ExpandBuffer(length)) return false;
  if (length == 0) return true;
  // The tail moves up before the new bytes are written; source and target may overlap, hence a
  // move and not a copy.
  CoreMemMove(m_pBuffer + position + length, m_pBuffer + position,
              static_cast<size_t>(m_DataSize - position));
  if (data != nullptr) CoreMemCopy(m_pBuffer + position, data, static_cast<size_t>(length));
  m_DataSize += length;
  return true;
}

bool CQV_BinaryBuffer::AppendFill(uint8_t byte, int32_t count) {
  if (!ExpandBuffer(count)) return false;
  if (count > 0) CoreMemSet(m_pBuffer + m_DataSize, byte, static_cast<size_t>(count));
  m_DataSize += count;
  return true;
}

void CQV_BinaryBuffer::Clear() {
  m_DataSize = 0;
}

void CQV_BinaryBuffer::DetachBuffer() {
  m_pBuffer = nullptr;
  m_DataSize = 0;
  m_AllocSize = 0;
}

void CQV_BinaryBuffer::AttachData(uint8_t* data, int32_t size) {
  // Attaching the block already held only resets the sizes; freeing it first would leave the
  // buffer with released memory.
  if (data == m_pBuffer) {
    m_DataSize = m_AllocSize = data ? size : 0;
    return;
  }
  CoreMemFreeWith(m_pBuffer, m_pAllocator);
  m_pBuffer = data;
  m_DataSize = m_AllocSize = data ? size : 0;
}

// Both buffers must use the same allocator, because this one will later free or grow the block
// through its own. Detaching the other afterwards leaves the block with a single owner. The growth
// step is not carried over.
void CQV_BinaryBuffer::TakeOver(CQV_BinaryBuffer& other) {
  if (&other == this) return;
  AttachData(other.m_pBuffer, other.m_DataSize);
  other.DetachBuffer();
}

CQV_ByteStringView CQV_BinaryBuffer::GetByteView() const {
  if (m_pBuffer == nullptr) return CQV_ByteStringView();
  return CQV_ByteStringView(m_pBuffer, m_DataSize);
}

CQV_ByteTextBuffer& CQV_ByteTextBuffer::operator<<(const CQV_ByteStringView& text) {
  if (text.GetLength() > 0) AppendBlock(text.GetPtr(), text.GetLength());
  return *this;
}

CQV_ByteTextBuffer& CQV_ByteTextBuffer::operator<<(int32_t value) {
  char digits[16];
  AppendBlock(digits, IntegerToText(digits, value, kIntegerTextSigned));
  return *this;
}

CQV_ByteTextBuffer& CQV_ByteTextBuffer::operator<<(float value) {
  char digits[32];
  AppendBlock(digits, FloatToText(value, digits));
  return *this;
}

CQV_ByteTextBuffer& CQV_ByteTextBuffer::operator<<(const CQV_ByteTextBuffer& other) {
  if (&other == this) {
    // Growing may move the source: append from the buffer's own memory after the growth.
    int32_t size = m_DataSize;
    // The room is already there when AppendBlock runs, so its own ExpandBuffer call does not move
    // the block it is reading from.
    if (ExpandBuffer(size)) AppendBlock(m_pBuffer, size);
    return *this;
  }
  if (other.m_DataSize > 0) AppendBlock(other.m_pBuffer, other.m_DataSize);
  return *this;
}

void CQV_ByteTextBuffer::GetOwnedText(CQV_OwnedByteText& text) const {
  text.Set(GetByteView(), m_pAllocator);
}

bool CQV_WideTextBuffer::AppendChar(WCHAR unit) {
  return AppendBlock(&unit, sizeof(unit));
}

CQV_WideTextBuffer& CQV_WideTextBuffer::operator<<(const CQV_WideStringView& text) {
  // Two bytes a unit must still fit the 32-bit byte size.
  if (text.GetLength() > 0 && text.GetLength() <= INT32_MAX / 2)
    AppendBlock(text.GetPtr(), text.GetLength() * 2);
  return *this;
}

CQV_WideTextBuffer& CQV_WideTextBuffer::operator<<(const CQV_WideString& text) {
  if (!text.IsEmpty()) *this << text.AsView();
  return *this;
}

CQV_WideStringView CQV_WideTextBuffer::GetWideView() const {
  if (m_pBuffer == nullptr) return CQV_WideStringView();
  // The size is in bytes, so halving it gives units; an odd last byte is left out of the view.
  return CQV_WideStringView(reinterpret_cast<const WCHAR*>(m_pBuffer), m_DataSize / 2);
}

void CQV_WideTextBuffer::GetOwnedText(CQV_OwnedWideText& text) const {
  text.Set(GetWideView(), m_pAllocator);
}

void CQV_BitReader::Init(const uint8_t* data, uint32_t byteCount) {
  m_pData = data;
  m_BitPos = 0;
  // The size in bits must fit 32 bits; a longer block is read as far as that reaches.
  if (data == nullptr) byteCount = 0;
  // The cap of 536870911 bytes gives 4294967288 bits, which also leaves room for the + 7 in
  // ByteAlign without wrapping.
  if (byteCount > UINT32_MAX / 8) byteCount = UINT32_MAX / 8;
  m_BitSize = byteCount * 8;
}

void CQV_BitReader::ByteAlign() {
  // Position 13 becomes 16, and 16 stays 16.
  m_BitPos = (m_BitPos + 7) & ~7u;
}

// Takes the rest of the current byte, then further bytes, shifting each piece in from the right.
// With bytes 0xB5 0x60 at position 6, four bits come as 01 from the first byte and 01 from the
// second, giving 5. A 0 can be data or a refused read; GetPosition tells them apart for n above 0,
// as a refusal does not move it.
uint32_t CQV_BitReader::GetBits(uint32_t n) {
  if (n > 32 || n > m_BitSize || static_cast<uint64_t>(m_BitPos) + n > m_BitSize) return 0;
  uint32_t result = 0;
  uint32_t position = m_BitPos;
  uint32_t left = n;
  while (left > 0) {
    uint32_t offset = position & 7;
    uint32_t take = 8 - offset;
    if (take > left) take = left;
    uint32_t byte = m_pData[position >> 3];
    uint32_t bits = (byte >> (8 - offset - take)) & ((1u << take) - 1);
    result = result << take | bits;
    position += take;
    left -= take;
  }
  m_BitPos = position;
  return result;
}
