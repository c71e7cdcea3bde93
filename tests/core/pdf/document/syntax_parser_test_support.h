// Helpers shared by the parser tests: byte sources in memory, a source whose reads fail, and a
// minimal document parser that serves the holder from the cross-reference tables.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "core/codec/codec_module_set.h"
#include "core/pdf/document/cross_reference.h"
#include "core/pdf/document/doc_parser.h"
#include "core/pdf/document/object_holder.h"
#include "core/pdf/document/stream_filter_decoding.h"
#include "core/runtime/memory_stream.h"
#include "core/runtime/stream.h"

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

// Object streams and cross-reference streams are mostly Flate-compressed; the engine start-up
// would install the codec modules, the tests do it here once.
inline void EnsureStreamCodecModules() {
  static CCodec_ModuleSet* modules = CreateCodecModuleSet();
  if (!GetStreamCodecModules()) SetStreamCodecModules(modules);
}

// Just enough of a document parser for the holder to load objects through the tables.
class TestDocParser final : public IPDF_DocParser, public RIRE_CrossReference {
 public:
  TestDocParser() = default;
  ~TestDocParser() {
    // Objects of the holder may read through the file; the holder goes first.
    m_pHolder.reset();
  }

  // Opens bytes the way StartParse does up to the cross-reference: header, syntax parser,
  // version, then the search for and loading of the cross-reference.
  bool Open(const std::string& bytes) {
    EnsureStreamCodecModules();
    m_pFile.reset(new TestMemoryFile(bytes));
    const size_t header = bytes.find("%PDF");
    if (header == std::string::npos || header > 1024) return false;
    m_Syntax.InitParser(m_pFile->Get(), static_cast<uint32_t>(header), m_Limits);
    m_pHolder.reset(new RIRE_ObjectHolder(this));
    m_pDocHolder = m_pHolder.get();
    FindAndLoadCrossReference();
    SortOffsets();
    return true;
  }
  RIRE_ObjectHolder* Holder() { return m_pHolder.get(); }

  uint32_t GetRootNumber() override { return RIRE_CrossReference::GetRootNumber(); }
  uint32_t GetInfoNumber() override { return RIRE_CrossReference::GetInfoNumber(); }
  RIRE_Object* LoadNumberedObject(RIRE_ObjectHolder* holder, uint32_t objNum,
                                  RIRE_ParseContext* context) override {
    return RIRE_CrossReference::LoadNumberedObject(holder, objNum, context);
  }
  uint32_t GetLastObjectNumber() override { return RIRE_CrossReference::GetLastObjectNumber(); }
  RIRE_Array* GetIdentifierArray() override { return nullptr; }
  RIRE_Dictionary* GetEncryptionDict() override { return nullptr; }
  uint32_t GetPermissions(int32_t) override { return 0xFFFFFFFF; }
  int32_t IsOwnerAccess() override { return 1; }
  int32_t IsFormXObject(uint32_t, int32_t* isForm) override {
    if (isForm) *isForm = 0;
    return 0;
  }
  void MarkObjNumFree(uint32_t objNum) override { RIRE_CrossReference::MarkObjNumFree(objNum); }
  int32_t ReloadStream(RIRE_Stream*) override { return 0; }

  uint32_t m_Limits[2] = {0x6400000, 314572800};

 private:
  std::unique_ptr<TestMemoryFile> m_pFile;
  std::unique_ptr<RIRE_ObjectHolder> m_pHolder;
};
