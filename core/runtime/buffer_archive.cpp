#include "core/runtime/buffer_archive.h"

#include "core/runtime/file_stream.h"
#include "core/runtime/text_number.h"

IQV_BufferArchive::IQV_BufferArchive(uint32_t bufferSize, IQV_MemoryAllocator* allocator)
    : m_pAllocator(allocator), m_nBufferSize(bufferSize) {}

IQV_BufferArchive::~IQV_BufferArchive() {
  IQV_BufferArchive::Clear();
}

void IQV_BufferArchive::Clear() {
  m_nLength = 0;
  if (!m_pBuffer) return;
  if (m_pAllocator) {
    m_pAllocator->Free(m_pAllocator, m_pBuffer);
  } else {
    CoreMemFree(m_pBuffer);
  }
  m_pBuffer = nullptr;
}

bool IQV_BufferArchive::Flush() {
  const bool result = DoWork(m_pBuffer, m_nLength);
  m_nLength = 0;
  return result;
}

int32_t IQV_BufferArchive::AppendBlock(const void* data, uint64_t size) {
  if (!data || size == 0) return 0;
  if (m_nBufferSize == 0) return -1;
  if (!m_pBuffer) {
    m_pBuffer = static_cast<uint8_t*>(m_pAllocator ? m_pAllocator->Alloc(m_pAllocator, m_nBufferSize)
                                                   : CoreMemAlloc(m_nBufferSize));
    if (!m_pBuffer) return -1;
  }
  const auto* source = static_cast<const uint8_t*>(data);
  uint64_t remaining = size;
  while (remaining > 0) {
    const uint64_t room = m_nBufferSize - m_nLength;
    const uint64_t chunk = remaining < room ? remaining : room;
    CoreMemCopy(m_pBuffer + m_nLength, source, chunk);
    m_nLength += static_cast<uint32_t>(chunk);
    source += chunk;
    remaining -= chunk;
    if (m_nLength == m_nBufferSize && !IQV_BufferArchive::Flush()) return -1;
  }
  return size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(size);
}

int32_t IQV_BufferArchive::AppendByte(uint8_t byte) {
  return AppendBlock(&byte, 1);
}

int32_t IQV_BufferArchive::AppendDecimal(int32_t value) {
  return AppendDecimal(static_cast<int64_t>(value));
}

int32_t IQV_BufferArchive::AppendDecimal(int64_t value) {
  char text[24];
  Int64ToText(value, text);
  return AppendText(CQV_ByteStringView(text));
}

int32_t IQV_BufferArchive::AppendText(const CQV_ByteStringView& text) {
  if (text.GetLength() <= 0) return 0;
  return AppendBlock(text.GetPtr(), static_cast<uint64_t>(text.GetLength()));
}

CQV_FileBufferArchive::CQV_FileBufferArchive(uint32_t bufferSize, IQV_MemoryAllocator* allocator)
    : IQV_BufferArchive(bufferSize, allocator) {}

CQV_FileBufferArchive::~CQV_FileBufferArchive() {
  CQV_FileBufferArchive::Clear();
}

void CQV_FileBufferArchive::ReleaseOwnedFile() {
  if (m_pFile && m_bOwnsFile) m_pFile->Release();
  m_pFile = nullptr;
  m_bOwnsFile = 0;
}

bool CQV_FileBufferArchive::AttachFile(IQV_FileWrite* file, bool takeOver) {
  if (!file) return false;
  if (file != m_pFile) ReleaseOwnedFile();
  m_pFile = file;
  m_bOwnsFile = takeOver ? 1 : 0;
  return true;
}

bool CQV_FileBufferArchive::AttachFile(const WCHAR* path) {
  if (!path) return false;
  ReleaseOwnedFile();
  IQV_FileWrite* file = CreateFileStream(path, kFileModeTruncate, nullptr);
  if (!file) return false;
  m_pFile = file;
  m_bOwnsFile = 1;
  return true;
}

bool CQV_FileBufferArchive::DoWork(const uint8_t* data, uint64_t size) {
  if (!m_pFile) return false;
  if (!data || size < 1) return true;
  return m_pFile->WriteBlock(data, size) != 0;
}

bool CQV_FileBufferArchive::Flush() {
  bool result = DoWork(m_pBuffer, m_nLength);
  if (result && m_pFile) result = m_pFile->Flush() != 0;
  m_nLength = 0;
  return result;
}

void CQV_FileBufferArchive::Clear() {
  ReleaseOwnedFile();
  IQV_BufferArchive::Clear();
}
