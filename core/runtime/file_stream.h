// The engine's disk stream: a reference-counted stream over a file access object, safe to share
// between threads (every operation, reference counting included, runs under its lock), with an
// optional sub-range that makes part of a file look like a whole file.
#pragma once

#include <cstdint>

#include "core/runtime/file_access.h"
#include "core/runtime/lock.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/stream.h"

class CQV_CRTFileStream final : public IQV_FileStream {
 public:
  // Opens path (a zero-terminated byte or wide path) with the file access mode flags; null on
  // any failure. The object and its file access object come from allocator (null: the core).
  static CQV_CRTFileStream* Create(const char* path, FileModeFlags mode, IQV_MemoryAllocator* allocator);
  static CQV_CRTFileStream* Create(const WCHAR* path, FileModeFlags mode, IQV_MemoryAllocator* allocator);

  void Release() override;
  IQV_FileStream* Retain() override;
  int32_t IsEOF() override;
  int64_t GetPosition() override;
  int64_t GetSize() override;
  uint64_t ReadBlock(void* buffer, uint64_t size) override;
  int32_t SetRange(int64_t offset, int64_t size) override;
  void ClearRange() override;
  // True only when all size bytes were read.
  int32_t ReadBlockAt(void* buffer, int64_t offset, uint64_t size) override;
  // Appends at GetSize().
  int32_t WriteBlock(const void* buffer, uint64_t size) override;
  // True only when all size bytes were written.
  int32_t WriteBlockAt(const void* buffer, int64_t offset, uint64_t size) override;
  int32_t Flush() override;

 private:
  CQV_CRTFileStream(IQV_MemoryAllocator* allocator, IQVCRT_FileAccess* file);
  ~CQV_CRTFileStream() = default;
  static CQV_CRTFileStream* Wrap(IQVCRT_FileAccess* file, bool opened, IQV_MemoryAllocator* allocator);

  CQV_Lock m_Lock;
  IQV_MemoryAllocator* m_pAllocator;
  IQVCRT_FileAccess* m_pFile;
  int32_t m_nReferences = 1;
  int32_t m_bRange = 0;
  int64_t m_RangeOffset = 0;
  int64_t m_RangeSize = 0;
};

// Read-only stream over an existing file.
IQV_FileRead* CreateFileRead(const char* path, IQV_MemoryAllocator* allocator = nullptr);
IQV_FileRead* CreateFileRead(const WCHAR* path, IQV_MemoryAllocator* allocator = nullptr);
// Write stream over a created or emptied file.
IQV_FileWrite* CreateFileWrite(const char* path, IQV_MemoryAllocator* allocator = nullptr);
IQV_FileWrite* CreateFileWrite(const WCHAR* path, IQV_MemoryAllocator* allocator = nullptr);
// Stream with any file access mode.
IQV_FileStream* CreateFileStream(const char* path, FileModeFlags mode,
                                 IQV_MemoryAllocator* allocator = nullptr);
IQV_FileStream* CreateFileStream(const WCHAR* path, FileModeFlags mode,
                                 IQV_MemoryAllocator* allocator = nullptr);
