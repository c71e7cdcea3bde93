// Helpers shared by the parser tests: byte sources in memory, a source whose reads fail, and
// (from the shared testing library) the document parser made of the cross-reference tables.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "core/runtime/memory_stream.h"
#include "core/runtime/stream.h"
#include "testing/test_doc_parser.h"

// Owns a copy of the bytes and a memory stream over them.
class TestMemoryFile {
 public:
  explicit TestMemoryFile(const std::string& bytes) : m_Bytes(bytes) {
    m_pStream =
        CQV_MemoryStream::Create(reinterpret_cast<uint8_t*>(m_Bytes.data()), m_Bytes.size(), false, nullptr);
  }
  ~TestMemoryFile() {
    if (m_pStream) m_pStream->Release();
  }
  TestMemoryFile(const TestMemoryFile&) = delete;
  TestMemoryFile& operator=(const TestMemoryFile&) = delete;
  IQV_FileRead* Get() { return m_pStream; }

 private:
  std::string m_Bytes;
  CQV_MemoryStream* m_pStream = nullptr;
};

// Reports a size but fails every read that reaches failFrom or is longer than maxRead.
class TestFailingFile final : public IQV_FileRead {
 public:
  TestFailingFile(std::string bytes, int64_t failFrom, uint64_t maxRead = UINT64_MAX)
      : m_Bytes(std::move(bytes)), m_FailFrom(failFrom), m_MaxRead(maxRead) {}
  void Release() override {}
  int32_t IsEOF() override { return 0; }
  int64_t GetPosition() override { return 0; }
  uint64_t ReadBlock(void*, uint64_t) override { return 0; }
  int64_t GetSize() override { return static_cast<int64_t>(m_Bytes.size()); }
  int32_t SetRange(int64_t, int64_t) override { return 0; }
  void ClearRange() override {}
  int32_t ReadBlockAt(void* buffer, int64_t offset, uint64_t size) override {
    if (offset < 0 || size > m_MaxRead || offset + static_cast<int64_t>(size) > m_FailFrom ||
        offset + static_cast<int64_t>(size) > GetSize())
      return 0;
    std::memcpy(buffer, m_Bytes.data() + offset, size);
    return 1;
  }
  virtual ~TestFailingFile() = default;

 private:
  std::string m_Bytes;
  int64_t m_FailFrom;
  uint64_t m_MaxRead;
};
