#include "core/runtime/file_access.h"

#include <new>

#include "platform/win32/file_api.h"

namespace {

// The largest request handed to one ReadFile/WriteFile.
constexpr uint64_t kMaxChunk = 0x2000000;

struct OpenParameters {
  DWORD access;
  DWORD disposition;
};

OpenParameters ParametersFor(FileModeFlags flags) {
  OpenParameters parameters;
  parameters.access = GENERIC_READ;
  if (!(flags & kFileModeReadOnly)) parameters.access |= GENERIC_WRITE;
  if (flags & kFileModeReadOnly) {
    parameters.disposition = OPEN_EXISTING;
  } else {
    parameters.disposition = (flags & kFileModeTruncate) ? CREATE_ALWAYS : OPEN_ALWAYS;
  }
  return parameters;
}

HANDLE KeepValid(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

}  // namespace

CQVCRT_FileAccess_Win64::~CQVCRT_FileAccess_Win64() {
  Close();
}

bool CQVCRT_FileAccess_Win64::OpenW(const WCHAR* path, FileModeFlags flags) {
  if (m_hFile || !path) return false;
  const OpenParameters p = ParametersFor(flags);
  m_hFile = KeepValid(CreateFileW(path, p.access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, p.disposition,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  return m_hFile != nullptr;
}

bool CQVCRT_FileAccess_Win64::OpenA(const char* path, FileModeFlags flags) {
  if (m_hFile || !path) return false;
  const OpenParameters p = ParametersFor(flags);
  m_hFile = KeepValid(CreateFileA(path, p.access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, p.disposition,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  return m_hFile != nullptr;
}

void CQVCRT_FileAccess_Win64::Close() {
  if (m_hFile) {
    CloseHandle(m_hFile);
    m_hFile = nullptr;
  }
}

void CQVCRT_FileAccess_Win64::ReleaseWith(IQV_MemoryAllocator* allocator) {
  if (!allocator) {
    delete this;
    return;
  }
  this->~CQVCRT_FileAccess_Win64();
  allocator->Free(allocator, this);
}

uint64_t CQVCRT_FileAccess_Win64::GetSize() {
  LARGE_INTEGER size;
  if (!m_hFile || !GetFileSizeEx(m_hFile, &size)) return 0;
  return static_cast<uint64_t>(size.QuadPart);
}

uint64_t CQVCRT_FileAccess_Win64::GetPosition() {
  if (!m_hFile) return kFileAccessFailed;
  LARGE_INTEGER distance;
  distance.QuadPart = 0;
  LARGE_INTEGER position;
  if (!SetFilePointerEx(m_hFile, distance, &position, FILE_CURRENT)) return kFileAccessFailed;
  return static_cast<uint64_t>(position.QuadPart);
}

uint64_t CQVCRT_FileAccess_Win64::SetPosition(int64_t offset) {
  if (!m_hFile) return kFileAccessFailed;
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER position;
  if (!SetFilePointerEx(m_hFile, distance, &position, FILE_BEGIN)) return kFileAccessFailed;
  return static_cast<uint64_t>(position.QuadPart);
}

uint64_t CQVCRT_FileAccess_Win64::Read(void* buffer, uint64_t size) {
  if (!m_hFile) return 0;
  DWORD got = 0;
  if (size <= kMaxChunk) {
    if (!ReadFile(m_hFile, buffer, static_cast<DWORD>(size), &got, nullptr)) return 0;
    return got;
  }
  const uint64_t start = GetPosition();
  if (start == kFileAccessFailed) return 0;
  const uint64_t fileSize = GetSize();
  uint64_t total = 0;
  while (total < size && start + total < fileSize) {
    const uint64_t chunk = size - total < kMaxChunk ? size - total : kMaxChunk;
    if (!ReadFile(m_hFile, static_cast<uint8_t*>(buffer) + total, static_cast<DWORD>(chunk), &got, nullptr)) {
      return 0;
    }
    total += got;
    SetPosition(static_cast<int64_t>(start + total));
    if (got < chunk) break;
  }
  return total;
}

uint64_t CQVCRT_FileAccess_Win64::Write(const void* buffer, uint64_t size) {
  if (!m_hFile) return 0;
  // One WriteFile takes a 32-bit count, so a larger block goes in chunks; a block that fits
  // is still one call.
  uint64_t total = 0;
  do {
    const uint64_t chunk = size - total < kMaxChunk ? size - total : kMaxChunk;
    DWORD put = 0;
    if (!WriteFile(m_hFile, static_cast<const uint8_t*>(buffer) + total, static_cast<DWORD>(chunk), &put,
                   nullptr)) {
      return 0;
    }
    total += put;
    if (put < chunk) break;
  } while (total < size);
  return total;
}

uint64_t CQVCRT_FileAccess_Win64::ReadAt(void* buffer, uint64_t size, int64_t offset) {
  if (!m_hFile || offset < 0 || static_cast<uint64_t>(offset) >= GetSize()) return 0;
  if (SetPosition(offset) == kFileAccessFailed) return 0;
  return Read(buffer, size);
}

uint64_t CQVCRT_FileAccess_Win64::WriteAt(const void* buffer, uint64_t size, int64_t offset) {
  if (!m_hFile || SetPosition(offset) == kFileAccessFailed) return 0;
  return Write(buffer, size);
}

bool CQVCRT_FileAccess_Win64::Flush() {
  return m_hFile && FlushFileBuffers(m_hFile);
}

bool CQVCRT_FileAccess_Win64::Truncate(int64_t size) {
  if (!m_hFile || SetPosition(size) == kFileAccessFailed) return false;
  return SetEndOfFile(m_hFile) != FALSE;
}

IQVCRT_FileAccess* CreateFileAccess(IQV_MemoryAllocator* allocator) {
  void* memory = allocator ? allocator->Alloc(allocator, sizeof(CQVCRT_FileAccess_Win64))
                           : CoreMemAlloc(sizeof(CQVCRT_FileAccess_Win64));
  if (!memory) return nullptr;
  return new (memory) CQVCRT_FileAccess_Win64();
}
