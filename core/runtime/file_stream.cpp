#include "core/runtime/file_stream.h"

#include <new>

CQV_CRTFileStream::CQV_CRTFileStream(IQV_MemoryAllocator* allocator, IQVCRT_FileAccess* file)
    : m_pAllocator(allocator), m_pFile(file) {
  m_Lock.Init();
}

CQV_CRTFileStream* CQV_CRTFileStream::Wrap(IQVCRT_FileAccess* file, bool opened,
                                           IQV_MemoryAllocator* allocator) {
  if (!opened) {
    file->ReleaseWith(allocator);
    return nullptr;
  }
  void* memory = allocator ? allocator->Alloc(allocator, sizeof(CQV_CRTFileStream))
                           : CoreMemAlloc(sizeof(CQV_CRTFileStream));
  if (!memory) {
    file->ReleaseWith(allocator);
    return nullptr;
  }
  return new (memory) CQV_CRTFileStream(allocator, file);
}

CQV_CRTFileStream* CQV_CRTFileStream::Create(const char* path, FileModeFlags mode,
                                             IQV_MemoryAllocator* allocator) {
  IQVCRT_FileAccess* file = CreateFileAccess(allocator);
  if (!file) return nullptr;
  return Wrap(file, file->OpenA(path, mode), allocator);
}

CQV_CRTFileStream* CQV_CRTFileStream::Create(const WCHAR* path, FileModeFlags mode,
                                             IQV_MemoryAllocator* allocator) {
  IQVCRT_FileAccess* file = CreateFileAccess(allocator);
  if (!file) return nullptr;
  return Wrap(file, file->OpenW(path, mode), allocator);
}

void CQV_CRTFileStream::Release() {
  m_Lock.Lock();
  const bool last = --m_nReferences == 0;
  m_Lock.Unlock();
  if (!last) return;
  m_pFile->ReleaseWith(m_pAllocator);
  m_Lock.Destroy();
  IQV_MemoryAllocator* allocator = m_pAllocator;
  this->~CQV_CRTFileStream();
  if (allocator) {
    allocator->Free(allocator, this);
  } else {
    CoreMemFree(this);
  }
}

IQV_FileStream* CQV_CRTFileStream::Retain() {
  CQV_LockScope scope(&m_Lock);
  ++m_nReferences;
  return this;
}

int32_t CQV_CRTFileStream::IsEOF() {
  CQV_LockScope scope(&m_Lock);
  const int64_t position = GetPosition();
  // A position that cannot be read counts as the end, so a reading loop always stops.
  return position < 0 || position >= GetSize();
}

int64_t CQV_CRTFileStream::GetPosition() {
  CQV_LockScope scope(&m_Lock);
  const uint64_t position = m_pFile->GetPosition();
  if (position == kFileAccessFailed) return -1;
  return static_cast<int64_t>(position) - (m_bRange ? m_RangeOffset : 0);
}

int64_t CQV_CRTFileStream::GetSize() {
  CQV_LockScope scope(&m_Lock);
  return m_bRange ? m_RangeSize : static_cast<int64_t>(m_pFile->GetSize());
}

uint64_t CQV_CRTFileStream::ReadBlock(void* buffer, uint64_t size) {
  CQV_LockScope scope(&m_Lock);
  if (m_bRange) {
    const uint64_t position = m_pFile->GetPosition();
    const uint64_t end = static_cast<uint64_t>(m_RangeOffset + m_RangeSize);
    // A position at or past the range's end (after a write beyond it) leaves nothing to read.
    if (position == kFileAccessFailed || position >= end) return 0;
    if (size > end - position) size = end - position;
  }
  return m_pFile->Read(buffer, size);
}

int32_t CQV_CRTFileStream::SetRange(int64_t offset, int64_t size) {
  CQV_LockScope scope(&m_Lock);
  const int64_t fileSize = static_cast<int64_t>(m_pFile->GetSize());
  if (offset < 0 || size < 0 || offset > fileSize || size > fileSize - offset) return 0;
  if (m_pFile->SetPosition(offset) == kFileAccessFailed) return 0;
  m_bRange = 1;
  m_RangeOffset = offset;
  m_RangeSize = size;
  return 1;
}

void CQV_CRTFileStream::ClearRange() {
  CQV_LockScope scope(&m_Lock);
  m_bRange = 0;
}

int32_t CQV_CRTFileStream::ReadBlockAt(void* buffer, int64_t offset, uint64_t size) {
  CQV_LockScope scope(&m_Lock);
  if (!buffer || size == 0 || offset < 0) return 0;
  if (m_bRange) {
    if (static_cast<uint64_t>(offset) > static_cast<uint64_t>(m_RangeSize) ||
        size > static_cast<uint64_t>(m_RangeSize - offset)) {
      return 0;
    }
    offset += m_RangeOffset;
  }
  // A short read is a failure: the caller asked for size bytes and would otherwise use
  // whatever its buffer held before.
  return m_pFile->ReadAt(buffer, size, offset) == size;
}

int32_t CQV_CRTFileStream::WriteBlock(const void* buffer, uint64_t size) {
  CQV_LockScope scope(&m_Lock);
  return WriteBlockAt(buffer, GetSize(), size);
}

int32_t CQV_CRTFileStream::WriteBlockAt(const void* buffer, int64_t offset, uint64_t size) {
  CQV_LockScope scope(&m_Lock);
  if (!buffer || size == 0 || offset < 0) return 0;
  if (m_bRange) offset += m_RangeOffset;
  return m_pFile->WriteAt(buffer, size, offset) == size;
}

int32_t CQV_CRTFileStream::Flush() {
  CQV_LockScope scope(&m_Lock);
  return m_pFile->Flush();
}

IQV_FileRead* CreateFileRead(const char* path, IQV_MemoryAllocator* allocator) {
  return CQV_CRTFileStream::Create(path, kFileModeReadOnly, allocator);
}

IQV_FileRead* CreateFileRead(const WCHAR* path, IQV_MemoryAllocator* allocator) {
  return CQV_CRTFileStream::Create(path, kFileModeReadOnly, allocator);
}

IQV_FileWrite* CreateFileWrite(const char* path, IQV_MemoryAllocator* allocator) {
  return CQV_CRTFileStream::Create(path, kFileModeTruncate, allocator);
}

IQV_FileWrite* CreateFileWrite(const WCHAR* path, IQV_MemoryAllocator* allocator) {
  return CQV_CRTFileStream::Create(path, kFileModeTruncate, allocator);
}

IQV_FileStream* CreateFileStream(const char* path, FileModeFlags mode, IQV_MemoryAllocator* allocator) {
  return CQV_CRTFileStream::Create(path, mode, allocator);
}

IQV_FileStream* CreateFileStream(const WCHAR* path, FileModeFlags mode, IQV_MemoryAllocator* allocator) {
  return CQV_CRTFileStream::Create(path, mode, allocator);
}
