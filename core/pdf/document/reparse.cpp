#include "core/pdf/document/reparse.h"

#include <cstdlib>
#include <new>

#include "core/pdf/document/cross_reference.h"
#include "core/pdf/document/doc_parser.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/syntax_parser.h"
#include "core/runtime/array.h"
#include "core/runtime/memory_manager.h"

int32_t RIRE_StreamReloader::ReloadStream(RIRE_CrossReference* parser, RIRE_Document* document,
                                          RIRE_Stream* stream) {
  if (!parser || !stream) return 0;
  const uint32_t objNum = stream->GetObjNum();
  if (objNum >= static_cast<uint32_t>(parser->m_ObjectTypes.GetSize())) return 0;
  const uint8_t type = parser->GetObjectType(objNum);
  const int64_t offset = parser->GetObjectOffset(objNum);
  if (type != kXRefFree && offset != 0) {
    if (type == kXRefAtOffset || type == kXRefObjectStream) {
      RIRE_ObjectReadLock lock(document, parser->m_Syntax);
      return ReloadStreamAt(parser, document, document, offset, stream);
    }
    // A stream inside an object stream keeps its previous binding.
    return 0;
  }
  // Free in the new file: the holder lets go of it.
  if (document) document->DeleteNumberedObject(objNum);
  return 0;
}

int32_t RIRE_StreamReloader::ReloadStreamAt(RIRE_CrossReference* parser, RIRE_ObjectHolder* holder,
                                            RIRE_Document* document, int64_t offset, RIRE_Stream* stream) {
  RIRE_SyntaxParser& syntax = parser->m_Syntax;
  syntax.SetPosition(offset);
  bool isNumber = false;
  const CQV_ByteString first = syntax.NextWord(isNumber);
  uint32_t objNum = 0;
  uint32_t generation = 0;
  if (isNumber) {
    objNum = static_cast<uint32_t>(std::strtoul(first.c_str(), nullptr, 10));
    if (objNum != stream->GetObjNum()) objNum = 0;
  }
  bool secondIsNumber = false;
  const CQV_ByteString second = syntax.NextWord(secondIsNumber);
  if (objNum && secondIsNumber) generation = static_cast<uint32_t>(std::strtoul(second.c_str(), nullptr, 10));
  syntax.NextKeyword();  // "obj"
  RIRE_ParseContext context;
  context.m_Flags = kParseNoStreamBody;
  RIRE_Object* read = syntax.ReadObject(holder, objNum, generation, &context, true);
  syntax.NextKeyword();  // "stream"
  syntax.SkipToNextLine();
  const int64_t dataStart = syntax.GetPosition();
  if (read && read->GetType() == kPDFObjDictionary)
    MergeReloadedStreamDict(document, stream->GetDict(), static_cast<RIRE_Dictionary*>(read));
  RIRE_Object::Release(read);
  // The stream keeps its own generation, so its decryption key stays that of its number.
  stream->RebindToFile(syntax.GetFileAccess(), syntax.m_pCryptoHandler,
                       static_cast<uint64_t>(syntax.GetHeaderOffset()) + static_cast<uint64_t>(dataStart),
                       nullptr, objNum ? generation : stream->GetGeneration());
  return 1;
}

namespace {

// Copies of dictionary keys, so that entries can be removed after the walk that found them.
// The copies live in the engine's memory manager; one that cannot be made or kept is dropped
// again, and its entry is left where it is.
class KeyList {
 public:
  KeyList() = default;
  KeyList(const KeyList&) = delete;
  KeyList& operator=(const KeyList&) = delete;
  ~KeyList() { Clear(); }

  void Add(const CQV_ByteString& key) {
    void* memory = CoreMemAlloc(sizeof(CQV_ByteString), kCoreMemQuietFailure);
    if (!memory) return;
    CQV_ByteString* copy = new (memory) CQV_ByteString(key);
    if (!m_Keys.Add(copy)) Free(copy);
  }
  int32_t GetSize() const { return m_Keys.GetSize(); }
  const CQV_ByteString& GetAt(int32_t index) const { return *m_Keys.GetAt(index); }
  void Clear() {
    for (int32_t i = 0; i < m_Keys.GetSize(); ++i) Free(m_Keys.GetAt(i));
    m_Keys.RemoveAll();
  }

 private:
  static void Free(CQV_ByteString* key) {
    key->~CQV_ByteString();
    CoreMemFree(key);
  }
  CQV_TypedArray<CQV_ByteString*> m_Keys;
};

}  // namespace

void RIRE_StreamReloader::MergeReloadedStreamDict(RIRE_Document* document, RIRE_Dictionary* target,
                                                  RIRE_Dictionary* source) {
  (void)document;
  if (!target || !source) return;
  RIRE_Dictionary* oldResources = nullptr;
  {
    RIRE_Object* resources = target->GetItem("Resources");
    if (resources && resources->GetType() == kPDFObjDictionary)
      oldResources = static_cast<RIRE_Dictionary*>(resources);
  }
  // Everything but a direct Resources dictionary goes.
  KeyList keys;
  void* position = target->GetFirstPosition();
  while (position) {
    CQV_ByteString key;
    RIRE_Object* value = target->GetNextEntry(position, key);
    if (value == oldResources && oldResources) continue;
    keys.Add(key);
  }
  for (int32_t i = 0; i < keys.GetSize(); ++i) target->RemoveAt(keys.GetAt(i));
  keys.Clear();

  RIRE_Dictionary* newResources = nullptr;
  position = source->GetFirstPosition();
  while (position) {
    CQV_ByteString key;
    RIRE_Object* value = source->GetNextEntry(position, key);
    if (oldResources && key.Equal("Resources") && value && value->GetType() == kPDFObjDictionary) {
      newResources = static_cast<RIRE_Dictionary*>(value);
      continue;
    }
    keys.Add(key);
  }
  // Values move over without a copy: taken out of the source unreleased, stored in the target.
  for (int32_t i = 0; i < keys.GetSize(); ++i) {
    const CQV_ByteString& key = keys.GetAt(i);
    RIRE_Object* value = source->GetItem(key);
    source->RemoveAt(key, 0);
    if (value) {
      value->m_pContainer = target;
      target->InsertNewValue(key, value);
    }
  }
  if (oldResources && newResources) {
    // The old dictionary keeps its identity and takes the new entries.
    oldResources->TakeEntriesFrom(newResources);
    source->RemoveAt("Resources");
  }
}
