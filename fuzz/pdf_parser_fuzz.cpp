// Feeds arbitrary bytes to the PDF syntax parser (words, strings, objects, strict objects) and
// to the cross-reference loading with its fallbacks, then loads every object the tables name,
// and finally rebuilds the tables from a scan.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/codec/codec_module_set.h"
#include "core/pdf/document/cross_reference.h"
#include "core/pdf/document/doc_parser.h"
#include "core/pdf/document/object_holder.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/stream_filter_decoding.h"
#include "core/pdf/document/syntax_parser.h"
#include "core/runtime/stream.h"

namespace {

class FuzzFileRead final : public IQV_FileRead {
 public:
  FuzzFileRead(const uint8_t* data, size_t size) : m_pData(data), m_nSize(static_cast<int64_t>(size)) {}
  virtual ~FuzzFileRead() = default;
  void Release() override {}
  int32_t IsEOF() override { return 1; }
  int64_t GetPosition() override { return 0; }
  uint64_t ReadBlock(void*, uint64_t) override { return 0; }
  int64_t GetSize() override { return m_nSize; }
  int32_t SetRange(int64_t, int64_t) override { return 0; }
  void ClearRange() override {}
  int32_t ReadBlockAt(void* buffer, int64_t offset, uint64_t size) override {
    if (offset < 0 || offset > m_nSize || size > static_cast<uint64_t>(m_nSize - offset)) return 0;
    if (size) std::memcpy(buffer, m_pData + offset, size);
    return 1;
  }

 private:
  const uint8_t* m_pData;
  int64_t m_nSize;
};

// What the holder needs of a document parser.
class FuzzDocParser final : public IPDF_DocParser, public RIRE_CrossReference {
 public:
  FuzzDocParser() : m_Holder(this) { m_pDocHolder = &m_Holder; }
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
  int32_t IsFormXObject(uint32_t, int32_t*) override { return 0; }
  void MarkObjNumFree(uint32_t objNum) override { RIRE_CrossReference::MarkObjNumFree(objNum); }
  int32_t ReloadStream(RIRE_Stream*) override { return 0; }
  RIRE_ObjectHolder m_Holder;
};

void LoadEveryObject(FuzzDocParser& parser) {
  const uint32_t last = parser.GetLastObjectNumber();
  for (uint32_t n = 1; n <= last && n < 4096; ++n) {
    if (parser.GetObjectType(n) != kXRefFree) parser.m_Holder.GetObjectByNumber(n);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CCodec_ModuleSet* modules = CreateCodecModuleSet();
  if (!GetStreamCodecModules()) SetStreamCodecModules(modules);
  FuzzFileRead file(data, size);

  {
    // Token and object layers straight over the bytes.
    static const uint32_t limits[2] = {1 << 20, 4 << 20};
    RIRE_SyntaxParser syntax(64);
    syntax.InitParser(&file, 0, limits);
    for (int i = 0; i < 4096; ++i) {
      const int64_t before = syntax.GetPosition();
      RIRE_Object* object = (i & 1) ? syntax.ReadObjectStrict(nullptr, 1, 0, nullptr)
                                    : syntax.ReadObject(nullptr, 1, 0, nullptr, true);
      if (object) object->Destroy();
      if (syntax.GetPosition() <= before) {
        syntax.ScanWord();
        if (syntax.GetWordLength() == 0) break;
      }
    }
    syntax.SetPosition(0);
    syntax.SearchKeyword("endstream", true, true, 0);
    syntax.SetPosition(static_cast<int64_t>(size) - 1);
    syntax.SearchKeyword("startxref", true, false, 4096);
  }

  size_t header = 0;
  while (header + 4 <= size && header <= 1024 && std::memcmp(data + header, "%PDF", 4) != 0) ++header;
  if (header + 4 > size || header > 1024) header = 0;

  {
    static const uint32_t limits[2] = {0x6400000, 314572800};
    FuzzDocParser parser;
    parser.m_Syntax.InitParser(&file, static_cast<uint32_t>(header), limits);
    parser.FindAndLoadCrossReference();
    parser.SortOffsets();
    LoadEveryObject(parser);
  }
  {
    FuzzDocParser parser;
    parser.m_Syntax.InitParser(&file, static_cast<uint32_t>(header), nullptr);
    parser.RebuildCrossReference();
    LoadEveryObject(parser);
  }
  return 0;
}
