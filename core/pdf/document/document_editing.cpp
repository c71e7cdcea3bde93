#include "core/pdf/document/document_editing.h"

#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/map.h"
#include "core/runtime/private_data_list.h"

namespace {

RIRE_Stream* AsStream(RIRE_Object* object) {
  RIRE_Object* resolved = object ? object->Resolve() : nullptr;
  return resolved && resolved->GetType() == kPDFObjStream ? static_cast<RIRE_Stream*>(resolved) : nullptr;
}

// Which page shows each content stream, so that regenerating every page of a document asks the
// page tree once rather than once per page. Kept with the document and made again whenever its
// page count changes or a page's Contents no longer is what it was when it was made (a page
// pointed at another page's stream, say): every answer first holds each page's Contents against
// what was seen, which costs a comparison a page, not a walk of its tree. New users that this file
// makes (a new stream of a page) are entered as they are made; a stream a page stopped showing
// keeps its entry, which only ever makes the answer "shared" and so costs a fresh stream, never
// another page's content.
struct PageContents {
  RIRE_Dictionary* m_pPage;
  RIRE_Object* m_pContents;  // the page's Contents entry as it was seen
  uint64_t m_Signature;      // what it named (ContentsSignature)
};

struct ContentUsers : public CQV_SelfDestroyingData, public CQV_Object {
  int32_t m_PageCount = -1;
  CQV_PtrMap m_FirstUser{64};  // stream number -> the first page dictionary showing it
  CQV_PtrMap m_Shared{16};     // stream numbers shown by more than one page
  CQV_TypedArray<PageContents> m_Seen;
  int32_t m_Trusted = 0;  // RIRE_ContentSharingScope objects alive
};

// The streams a Contents entry names, as one number: a reference or an array changed in place
// reads differently.
uint64_t ContentsSignature(RIRE_Object* contents) {
  auto mix = [](uint64_t hash, uint64_t value) { return (hash ^ value) * 0x100000001B3ull; };
  auto target = [](RIRE_Object* object) -> uint64_t {
    if (!object) return 0;
    if (object->GetType() == kPDFObjReference) return static_cast<RIRE_Reference*>(object)->GetTargetNumber();
    return reinterpret_cast<uintptr_t>(object);
  };
  uint64_t hash = mix(0xCBF29CE484222325ull, target(contents));
  RIRE_Object* resolved = contents ? contents->Resolve() : nullptr;
  if (resolved && resolved->GetType() == kPDFObjArray) {
    RIRE_Array* array = static_cast<RIRE_Array*>(resolved);
    hash = mix(hash, static_cast<uint64_t>(array->GetCount()));
    for (int32_t i = 0; i < array->GetCount(); ++i) hash = mix(hash, target(array->GetItem(i)));
  }
  return hash;
}

// Pages are asked of the document again, not through the pointers kept, which a page replaced
// since could have left dangling.
bool StillSeen(RIRE_Document* document, const ContentUsers* users) {
  for (int32_t i = 0; i < users->m_Seen.GetSize(); ++i) {
    const PageContents& seen = users->m_Seen.GetAt(i);
    RIRE_Dictionary* page = document->GetPage(i);
    RIRE_Object* contents = page ? page->GetItem("Contents") : nullptr;
    if (page != seen.m_pPage || contents != seen.m_pContents ||
        ContentsSignature(contents) != seen.m_Signature)
      return false;
  }
  return true;
}

int32_t gContentUsersKey;

void* NumberKey(uint32_t number) {
  return reinterpret_cast<void*>(static_cast<uintptr_t>(number));
}

void AddUser(ContentUsers* users, RIRE_Object* reference, RIRE_Dictionary* page) {
  if (!reference || reference->GetType() != kPDFObjReference) return;
  void* key = NumberKey(static_cast<RIRE_Reference*>(reference)->GetTargetNumber());
  void* first = users->m_FirstUser.FindValue(key);
  if (!first) {
    if (void** slot = users->m_FirstUser.ValueSlot(key)) *slot = page;
  } else if (first != page) {
    if (void** slot = users->m_Shared.ValueSlot(key)) *slot = page;
  }
}

ContentUsers* FindContentUsers(RIRE_Document* document) {
  for (int32_t i = 0; i < document->GetSize(); ++i)
    if (document->GetAt(i).ownerKey == &gContentUsersKey)
      return static_cast<ContentUsers*>(static_cast<CQV_SelfDestroyingData*>(document->GetAt(i).data));
  return nullptr;
}

ContentUsers* BuildContentUsers(RIRE_Document* document) {
  ContentUsers* users = FindContentUsers(document);
  const int32_t pages = document->GetPageCount();
  if (users && users->m_PageCount == pages && (users->m_Trusted > 0 || StillSeen(document, users)))
    return users;
  if (!users) {
    users = new ContentUsers;
    CQV_PrivateDataEntry entry{&gContentUsersKey, static_cast<CQV_SelfDestroyingData*>(users), nullptr, 1};
    if (!users || !document->Add(entry)) {
      delete users;
      return nullptr;
    }
  }
  users->m_FirstUser.Clear();
  users->m_Shared.Clear();
  users->m_Seen.RemoveAll();
  users->m_PageCount = pages;
  for (int32_t i = 0; i < pages; ++i) {
    RIRE_Dictionary* page = document->GetPage(i);
    RIRE_Object* contents = page ? page->GetItem("Contents") : nullptr;
    // A page that cannot be remembered could change unseen: no table then, and every answer is
    // asked of the page tree.
    if (!users->m_Seen.Add(PageContents{page, contents, ContentsSignature(contents)})) {
      users->m_PageCount = -1;
      return nullptr;
    }
    if (!contents) continue;
    AddUser(users, contents, page);
    RIRE_Object* resolved = contents->Resolve();
    if (resolved && resolved->GetType() == kPDFObjArray) {
      RIRE_Array* array = static_cast<RIRE_Array*>(resolved);
      for (int32_t j = 0; j < array->GetCount(); ++j) AddUser(users, array->GetItem(j), page);
    }
  }
  return users;
}

bool SharedWithAnotherPage(RIRE_Document* document, RIRE_Stream* stream, RIRE_Dictionary* page) {
  if (stream->GetObjNum() == 0) return false;
  ContentUsers* users = BuildContentUsers(document);
  if (!users) return document->IsContentStreamShared(stream->GetObjNum(), page);
  void* key = NumberKey(stream->GetObjNum());
  if (users->m_Shared.FindValue(key)) return true;
  void* first = users->m_FirstUser.FindValue(key);
  return first && first != page;
}

RIRE_Stream* NewContentStream(RIRE_Document* document, RIRE_Dictionary* page) {
  RIRE_Dictionary* dictionary = RIRE_Dictionary::Create();
  RIRE_Stream* stream = dictionary ? RIRE_Stream::Create(nullptr, 0, dictionary) : nullptr;
  if (!stream) {
    RIRE_Object::Release(dictionary);
    return nullptr;
  }
  const uint32_t number = document->AddNumberedObject(stream);
  if (number == 0) {
    stream->Destroy();
    return nullptr;
  }
  page->SetReference("Contents", document, number);
  if (ContentUsers* users = BuildContentUsers(document)) AddUser(users, page->GetItem("Contents"), page);
  return stream;
}

// A direct stream or dictionary that the flags ask for is numbered; the caller puts a reference
// in its place.
bool WantsNumber(const RIRE_Object* object, int32_t streams, int32_t dictionaries) {
  if (!object || object->GetObjNum() != 0) return false;
  return (object->GetType() == kPDFObjStream && streams) ||
         (object->GetType() == kPDFObjDictionary && dictionaries);
}

void Walk(RIRE_Document* document, RIRE_Object* object, int32_t streams, int32_t dictionaries,
          CQV_TypedArray<RIRE_Object*>* path, int32_t depth) {
  if (!object || depth > kMaxObjectNesting) return;
  if (path) {
    for (int32_t i = 0; i < path->GetSize(); ++i)
      if (path->GetAt(i) == object) return;
    if (!path->Add(object)) return;
  }
  switch (object->GetType()) {
    case kPDFObjArray: {
      RIRE_Array* array = static_cast<RIRE_Array*>(object);
      for (int32_t i = 0; i < array->GetCount(); ++i) {
        RIRE_Object* element = array->GetItem(i);
        if (WantsNumber(element, streams, dictionaries) && document->AddNumberedObject(element) != 0) {
          array->RemoveAt(i, 0);
          array->InsertAt(i, element, document);
        }
        Walk(document, element, streams, dictionaries, path, depth + 1);
      }
      break;
    }
    case kPDFObjDictionary: {
      RIRE_Dictionary* dictionary = static_cast<RIRE_Dictionary*>(object);
      // Values are numbered during the walk of the map and put back as references after it, so
      // that the map does not change under the walk.
      CQV_TypedArray<RIRE_Object*> values;
      CQV_TypedArray<RIRE_Object*> numbered;
      for (void* position = dictionary->GetFirstPosition(); position;) {
        CQV_ByteString key;
        RIRE_Object* value = dictionary->GetNextEntry(position, key);
        if (!value || value->GetObjNum() != 0) continue;
        if (WantsNumber(value, streams, dictionaries) && document->AddNumberedObject(value) != 0 &&
            !numbered.Add(value))
          break;
        if (!values.Add(value)) break;
      }
      for (int32_t i = 0; i < numbered.GetSize(); ++i) {
        RIRE_Object* value = numbered.GetAt(i);
        for (void* position = dictionary->GetFirstPosition(); position;) {
          CQV_ByteString key;
          if (dictionary->GetNextEntry(position, key) != value) continue;
          dictionary->RemoveAt(key.AsView(), 0);
          dictionary->SetReference(key.AsView(), document, value->GetObjNum());
          break;
        }
      }
      for (int32_t i = 0; i < values.GetSize(); ++i)
        Walk(document, values.GetAt(i), streams, dictionaries, path, depth + 1);
      break;
    }
    case kPDFObjStream:
      Walk(document, static_cast<RIRE_Stream*>(object)->GetDict(), streams, dictionaries, path, depth + 1);
      break;
    case kPDFObjReference:
      Walk(document, object->Resolve(), streams, dictionaries, path, depth + 1);
      break;
    default:
      break;
  }
  if (path) path->SetSize(path->GetSize() - 1);
}

}  // namespace

RIRE_Stream* GetWritableContentStream(RIRE_Document* document, RIRE_Dictionary* pageDict) {
  if (!document || !pageDict) return nullptr;
  RIRE_Object* contents = pageDict->GetItem("Contents");
  if (!contents) return NewContentStream(document, pageDict);
  RIRE_Object* resolved = contents->Resolve();
  if (!resolved) return nullptr;
  if (resolved->GetType() == kPDFObjArray) {
    RIRE_Array* array = static_cast<RIRE_Array*>(resolved);
    for (int32_t i = 1; i < array->GetCount(); ++i) {
      RIRE_Stream* stream = AsStream(array->GetItem(i));
      if (stream && !SharedWithAnotherPage(document, stream, pageDict))
        stream->SetMemoryData(nullptr, 0, 0, 1);
    }
    RIRE_Stream* first = array->GetCount() ? AsStream(array->GetItem(0)) : nullptr;
    if (first) {
      // A direct first stream (not valid PDF, but met) is numbered so that Contents can refer to it.
      if (first->GetObjNum() == 0 && document->AddNumberedObject(first) == 0) return nullptr;
      const bool shared = SharedWithAnotherPage(document, first, pageDict);
      if (first->GetContainer() == array && first->GetObjNum() != 0) array->RemoveAt(0, 0);
      pageDict->SetReference("Contents", document, first->GetObjNum());
      if (!shared) return first;
    }
    return NewContentStream(document, pageDict);
  }
  if (resolved->GetType() != kPDFObjStream) return nullptr;
  RIRE_Stream* stream = static_cast<RIRE_Stream*>(resolved);
  if (!SharedWithAnotherPage(document, stream, pageDict)) return stream;
  return NewContentStream(document, pageDict);
}

RIRE_ContentSharingScope::RIRE_ContentSharingScope(RIRE_Document* document) : m_pDocument(document) {
  if (ContentUsers* users = document ? BuildContentUsers(document) : nullptr) {
    ++users->m_Trusted;
    m_bTrusting = 1;
  }
}

RIRE_ContentSharingScope::~RIRE_ContentSharingScope() {
  ContentUsers* users = m_bTrusting ? FindContentUsers(m_pDocument) : nullptr;
  if (users && users->m_Trusted > 0) --users->m_Trusted;
}

void MakeObjectsIndirect(RIRE_Document* document, RIRE_Object* object, int32_t streams, int32_t dictionaries,
                         CQV_TypedArray<RIRE_Object*>* pathStack) {
  if (!document) return;
  Walk(document, object, streams, dictionaries, pathStack, 0);
}

void ForgetIndirectObject(RIRE_ObjectHolder* holder, uint32_t objNum) {
  if (!holder || objNum == 0) return;
  {
    CQV_LockScope scope(holder->GetLock());
    if (RIRE_Object* object = holder->FindLoadedObject(objNum)) object->m_ObjNum = kPlaceholderObjNum;
  }
  if (IPDF_DocParser* parser = holder->GetParser()) parser->MarkObjNumFree(objNum);
}

void SetRootObject(RIRE_Document* document, uint32_t objNum) {
  if (!document) return;
  RIRE_Object* object = document->GetObjectByNumber(objNum);
  document->m_pCatalog =
      object && object->GetType() == kPDFObjDictionary ? static_cast<RIRE_Dictionary*>(object) : nullptr;
}
