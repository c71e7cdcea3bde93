// Helpers shared by the stream, file access and archive tests: a scratch folder per test and an
// allocator that counts its traffic and can be told to refuse large requests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/runtime/memory_manager.h"

// Kept in their own namespace: other test files of this program have helpers of their own.
namespace stream_test {

class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = testing::TempDir() + "/streams_XXXXXX";
    char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr) << "cannot make a scratch folder under " << testing::TempDir();
    m_Path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_Path, ignored);
  }
  std::string File(const std::string& name) const {
#ifdef _WIN32
    // Names are UTF-8; a narrow std::filesystem::path would read them in the ANSI code page.
    return m_Path.string() + "/" + name;
#else
    return (m_Path / name).string();
#endif
  }

 private:
  std::filesystem::path m_Path;
};

// Paths are UTF-8, as Linux takes them; Windows opens narrow paths in the ANSI code page.
inline std::filesystem::path NativePath(const std::string& path) {
#ifdef _WIN32
  return std::filesystem::u8path(path);
#else
  return path;
#endif
}

inline void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(NativePath(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(NativePath(path), std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Bytes whose value depends on their offset, so a read from the wrong place shows.
inline std::vector<uint8_t> PatternBytes(size_t count, uint32_t seed = 7) {
  std::vector<uint8_t> bytes(count);
  uint32_t state = seed;
  for (auto& b : bytes) {
    state = state * 1103515245u + 12345u;
    b = static_cast<uint8_t>(state >> 16);
  }
  return bytes;
}

inline std::u16string ToWide(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

struct CountingAllocator {
  IQV_MemoryAllocator face;
  int allocations = 0;
  int frees = 0;
  // Requests above this many bytes are refused.
  size_t limit = ~size_t{0};

  CountingAllocator() {
    face.AllocDebug = [](IQV_MemoryAllocator* self, size_t size, const char*, int32_t) {
      return self->Alloc(self, size);
    };
    face.Alloc = [](IQV_MemoryAllocator* self, size_t size) -> void* {
      auto* counter = reinterpret_cast<CountingAllocator*>(self);
      if (size > counter->limit) return nullptr;
      void* memory = std::malloc(size);
      if (memory) ++counter->allocations;
      return memory;
    };
    face.ReallocDebug = [](IQV_MemoryAllocator* self, void* pointer, size_t size, const char*, int32_t) {
      return self->Realloc(self, pointer, size);
    };
    face.Realloc = [](IQV_MemoryAllocator* self, void* pointer, size_t size) -> void* {
      auto* counter = reinterpret_cast<CountingAllocator*>(self);
      if (size > counter->limit) return nullptr;
      if (!pointer) ++counter->allocations;
      return std::realloc(pointer, size);
    };
    face.Free = [](IQV_MemoryAllocator* self, void* pointer) {
      if (!pointer) return;
      ++reinterpret_cast<CountingAllocator*>(self)->frees;
      std::free(pointer);
    };
    face.manager = nullptr;
  }
  IQV_MemoryAllocator* get() { return &face; }
  int live() const { return allocations - frees; }
};

}  // namespace stream_test
