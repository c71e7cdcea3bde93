#include "testing/test_doc_parser.h"

#include <cstring>

#include "core/codec/codec_module_set.h"
#include "core/pdf/document/stream_filter_decoding.h"
#include "core/runtime/memory_stream.h"

void EnsureStreamCodecModules() {
  static CCodec_ModuleSet* modules = CreateCodecModuleSet();
  if (!GetStreamCodecModules()) SetStreamCodecModules(modules);
}

int64_t FindPdfHeader(const uint8_t* data, size_t size) {
  for (size_t at = 0; at <= 1024 && at + 4 <= size; ++at) {
    if (std::memcmp(data + at, "%PDF", 4) == 0) return static_cast<int64_t>(at);
  }
  return -1;
}

TestDocParser::TestDocParser() = default;

TestDocParser::~TestDocParser() {
  // Objects of the holder may read through the file; the holder goes first.
  m_pHolder.reset();
  ReleaseFile();
}

void TestDocParser::ReleaseFile() {
  if (m_pFile) m_pFile->Release();
  m_pFile = nullptr;
}

bool TestDocParser::Open(const std::string& bytes) {
  m_pHolder.reset();
  ReleaseFile();
  m_Bytes = bytes;
  return Open(reinterpret_cast<const uint8_t*>(m_Bytes.data()), m_Bytes.size());
}

bool TestDocParser::Open(const uint8_t* data, size_t size) {
  EnsureStreamCodecModules();
  const int64_t header = FindPdfHeader(data, size);
  if (header < 0) return false;
  m_pHolder.reset();
  ReleaseFile();
  // The memory stream only reads these bytes.
  m_pFile = CQV_MemoryStream::Create(const_cast<uint8_t*>(data), size, false, nullptr);
  if (!m_pFile) return false;
  Attach(m_pFile, static_cast<uint32_t>(header), m_Limits);
  FindAndLoadCrossReference();
  SortOffsets();
  return true;
}

void TestDocParser::Attach(IQV_FileRead* file, uint32_t headerOffset, const uint32_t* limits) {
  EnsureStreamCodecModules();
  m_Syntax.InitParser(file, headerOffset, limits);
  m_pHolder.reset(new RIRE_ObjectHolder(this));
  m_pDocHolder = m_pHolder.get();
}

uint32_t TestDocParser::LoadEveryObject(uint32_t last) {
  if (!m_pHolder) return 0;
  uint32_t loaded = 0;
  const uint32_t end = GetLastObjectNumber() < last ? GetLastObjectNumber() : last;
  for (uint32_t n = 1; n <= end && n != 0; ++n) {
    if (GetObjectType(n) != kXRefFree && m_pHolder->GetObjectByNumber(n)) ++loaded;
  }
  return loaded;
}
