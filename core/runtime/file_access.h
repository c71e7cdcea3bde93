// The engine's raw file interface and its implementation on a Win32 file handle. The file
// streams are built on it; it takes no lock (its users serialise access) and reports failure
// as 0, false or all ones (kFileAccessFailed), keeping no error state.
#pragma once

#include <cstdint>

#include "core/runtime/memory_manager.h"
#include "platform/win32/types.h"

// Mode flags of OpenW/OpenA.
using FileModeFlags = uint32_t;
constexpr FileModeFlags kFileModeReadOnly = 1;  // open an existing file for reading only
constexpr FileModeFlags kFileModeTruncate = 2;  // create, or empty an existing file

constexpr uint64_t kFileAccessFailed = ~uint64_t{0};

class IQVCRT_FileAccess {
 public:
  virtual ~IQVCRT_FileAccess() = default;
  // Paths are zero-terminated: wide paths UTF-16, byte paths in the local code page.
  virtual bool OpenW(const WCHAR* path, FileModeFlags flags) = 0;
  virtual bool OpenA(const char* path, FileModeFlags flags) = 0;
  virtual void Close() = 0;
  // Destroys the object; allocator is the one it was created with (null: the core allocator).
  virtual void ReleaseWith(IQV_MemoryAllocator* allocator) = 0;
  virtual uint64_t GetSize() = 0;
  virtual uint64_t GetPosition() = 0;
  virtual uint64_t SetPosition(int64_t offset) = 0;
  virtual uint64_t Read(void* buffer, uint64_t size) = 0;
  virtual uint64_t Write(const void* buffer, uint64_t size) = 0;
  virtual uint64_t ReadAt(void* buffer, uint64_t size, int64_t offset) = 0;
  virtual uint64_t WriteAt(const void* buffer, uint64_t size, int64_t offset) = 0;
  virtual bool Flush() = 0;
  virtual bool Truncate(int64_t size) = 0;
};

class CQVCRT_FileAccess_Win64 final : public IQVCRT_FileAccess {
 public:
  CQVCRT_FileAccess_Win64() = default;
  ~CQVCRT_FileAccess_Win64() override;
  CQVCRT_FileAccess_Win64(const CQVCRT_FileAccess_Win64&) = delete;
  CQVCRT_FileAccess_Win64& operator=(const CQVCRT_FileAccess_Win64&) = delete;

  // Objects live in memory of the core allocator unless made with another allocator.
  static void operator delete(void* memory) { CoreMemFree(memory); }

  bool OpenW(const WCHAR* path, FileModeFlags flags) override;
  bool OpenA(const char* path, FileModeFlags flags) override;
  void Close() override;
  void ReleaseWith(IQV_MemoryAllocator* allocator) override;
  uint64_t GetSize() override;
  uint64_t GetPosition() override;
  uint64_t SetPosition(int64_t offset) override;
  uint64_t Read(void* buffer, uint64_t size) override;
  uint64_t Write(const void* buffer, uint64_t size) override;
  uint64_t ReadAt(void* buffer, uint64_t size, int64_t offset) override;
  uint64_t WriteAt(const void* buffer, uint64_t size, int64_t offset) override;
  bool Flush() override;
  bool Truncate(int64_t size) override;

 private:
  HANDLE m_hFile = nullptr;
};

// A closed file access object from allocator (null: the core allocator), or null.
IQVCRT_FileAccess* CreateFileAccess(IQV_MemoryAllocator* allocator);
