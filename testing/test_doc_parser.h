// A document parser made of the cross-reference tables alone: enough of IPDF_DocParser for the
// holder to load objects from a file, without the security set-up and document loading of
// RIRE_Parser. The tests, the benchmarks and the fuzz targets read files through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/pdf/document/cross_reference.h"
#include "core/pdf/document/doc_parser.h"
#include "core/pdf/document/object_holder.h"

class CQV_MemoryStream;
class IQV_FileRead;

// Object streams and cross-reference streams are mostly Flate-compressed; the engine start-up
// would install the codec modules, a program without it calls this once.
void EnsureStreamCodecModules();

// Offset of "%PDF" within the first 1025 bytes, or -1.
int64_t FindPdfHeader(const uint8_t* data, size_t size);

class TestDocParser final : public IPDF_DocParser, public RIRE_CrossReference {
 public:
  TestDocParser();
  ~TestDocParser();
  TestDocParser(const TestDocParser&) = delete;
  TestDocParser& operator=(const TestDocParser&) = delete;

  // Opens bytes the way StartParse does up to the cross-reference: header, syntax parser,
  // then the search for and loading of the cross-reference, and the sorting of the offsets.
  // False without a header. This form keeps a copy of the bytes.
  bool Open(const std::string& bytes);
  // The same over bytes the caller keeps alive and unchanged while the parser lives.
  bool Open(const uint8_t* data, size_t size);
  // Sets the syntax parser up over a file the caller keeps alive, with a fresh holder; the
  // caller then loads the cross-reference its own way (FindAndLoadCrossReference,
  // RebuildCrossReference).
  void Attach(IQV_FileRead* file, uint32_t headerOffset, const uint32_t* limits);

  // Loads every object the tables list, up to object number last; returns how many loaded.
  uint32_t LoadEveryObject(uint32_t last = UINT32_MAX);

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

  // The stream limits of RIRE_Parser, handed to the syntax parser by Open.
  uint32_t m_Limits[2] = {0x6400000, 314572800};

 private:
  void ReleaseFile();

  std::string m_Bytes;
  CQV_MemoryStream* m_pFile = nullptr;
  std::unique_ptr<RIRE_ObjectHolder> m_pHolder;
};
