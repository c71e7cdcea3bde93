/*
 * Builds an in-memory view of a PDF document's logical structure tree and edits it in step with
 * the underlying dictionaries. GetStructTree wraps the catalog's root dictionary in a tree, and
 * the kids of each element below the root are built from its K entry when first asked for. The
 * tree registers entities by their resolved PDF object, marked content also by page or stream and
 * MCID, and object references by target, so repeats are recognised. Attribute calls read and write
 * the A entry, with reads falling back to class-map entries. Removal detaches a kid from both the
 * entity list and K, then updates the parent tree where the kid's kind needs it.
 */
#include "core/pdf/document/structure_tree.h"

#include "core/pdf/document/number_tree.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/runtime/memory_manager.h"

namespace {

RIRE_Object* Deref(RIRE_Object* object) {
  return object ? object->Resolve() : nullptr;
}

// Accepts a stream as well as a plain dictionary by handing back the stream's own dictionary. Null
// and other types give null, so callers can pass array entries without checking them first.
RIRE_Dictionary* AsDictionary(RIRE_Object* object) {
  object = Deref(object);
  if (!object) return nullptr;
  if (object->m_Type == kPDFObjDictionary) return static_cast<RIRE_Dictionary*>(object);
  if (object->m_Type == kPDFObjStream) return static_cast<RIRE_Stream*>(object)->GetDict();
  return nullptr;
}

// MCIDs start at 0; the maps keep them one up so that no key is the null pointer.
void* McidKey(int32_t mcid) {
  // MCID 0 becomes key 1 and MCID 5 becomes key 6. An MCID of -1 would wrap round to the null key,
  // which is why CreateKid turns negative MCIDs away before they get here.
  return reinterpret_cast<void*>(static_cast<uintptr_t>(mcid) + 1);
}

// Entries of A or of a class-map value: an array's entries, or the value itself.
template <typename Visit>
bool VisitAttributeObjects(RIRE_Object* value, Visit visit) {
  // The visitor returns true to stop the walk, and that result is passed on, so true means a match
  // was found. Array entries arrive resolved and may be numbers or null, so each visitor has to
  // check what it is given.
  value = Deref(value);
  if (!value) return false;
  if (value->m_Type == kPDFObjArray) {
    RIRE_Array* array = static_cast<RIRE_Array*>(value);
    for (int32_t i = 0; i < array->GetCount(); ++i)
      if (visit(array->GetResolvedItem(i))) return true;
    return false;
  }
  return visit(value);
}

bool OwnerIs(RIRE_Dictionary* attributes, const CQV_ByteStringView& owner) {
  return attributes->GetString("O") == owner;
}

void SetPageReference(RIRE_Dictionary* target, RIRE_Dictionary* page, RIRE_Document* document) {
  // An existing Pg is kept. A page without an object number cannot be the target of a reference,
  // so nothing is written for it.
  if (!page || !target || target->HasKey("Pg")) return;
  if (page->GetObjNum()) target->SetReference("Pg", document, page->GetObjNum());
}

// A marked-content map of one page or content stream, allocated as an engine object.
struct McidMap : public CQV_Object {
  CQV_PtrMap m_Map{10};
};

// Matches the untyped release callback that GetStructTree stores in the document's private data,
// and restores the type so that the tree's destructor runs.
void ReleaseTree(void* data) {
  delete static_cast<RIRE_StructTree*>(data);
}

// The document's private-data owner key of its structure trees.
int g_StructTreeOwnerKey;

}  // namespace

// ---- entities -------------------------------------------------------------------------------

RIRE_Dictionary* RIRE_StructTreeEntity::GetDict() const {
  return m_pObject && m_pObject->m_Type == kPDFObjDictionary ? static_cast<RIRE_Dictionary*>(m_pObject)
                                                             : nullptr;
}

RIRE_StructElement* RIRE_StructTreeEntity::GetParent() const {
  // The root is an element internally but is hidden from callers: a top-level element reports no
  // parent, just as the root itself and a removed entity do.
  return m_pParent == m_pTree->m_pRoot ? nullptr : m_pParent;
}

RIRE_StructElement* RIRE_StructTreeEntity::AsStructElement() {
  return GetType() == kStructEntityElement ? static_cast<RIRE_StructElement*>(this) : nullptr;
}

RIRE_MarkContentReference* RIRE_StructTreeEntity::AsMarkContentReference() {
  return GetType() == kStructEntityMarkContent ? static_cast<RIRE_MarkContentReference*>(this) : nullptr;
}

RIRE_ObjectReference* RIRE_StructTreeEntity::AsObjectReference() {
  return GetType() == kStructEntityObjectReference ? static_cast<RIRE_ObjectReference*>(this) : nullptr;
}

void RIRE_StructElement::LoadKids() {
  if (m_State & kStructKidsLoaded) return;
  // The flag is set before K is read, so a missing or unusable K is not tried again. Later changes
  // to K are not picked up either, so code that edits K must change m_Kids to match, as
  // RemoveEntity does.
  m_State |= kStructKidsLoaded;
  RIRE_Dictionary* dictionary = GetDict();
  if (!dictionary) return;
  RIRE_Object* kids = dictionary->GetResolvedItem("K");
  if (!kids) return;
  if (kids->m_Type == kPDFObjArray) {
    RIRE_Array* array = static_cast<RIRE_Array*>(kids);
    // Every kid takes its slot, null or not, so kid index and K index agree.
    for (int32_t i = 0; i < array->GetCount(); ++i) m_Kids.Add(m_pTree->CreateKid(array->GetItem(i), this));
    return;
  }
  // A K that is not an array is a single kid. The unresolved item is passed because CreateKid
  // resolves it itself.
  m_Kids.Add(m_pTree->CreateKid(dictionary->GetItem("K"), this));
}

int32_t RIRE_StructElement::CountKids() {
  LoadKids();
  return m_Kids.GetSize();
}

RIRE_StructTreeEntity* RIRE_StructElement::GetKid(int32_t index) {
  LoadKids();
  // A null result can mean a bad index or a slot whose K entry gave no entity. CountKids counts
  // such empty slots, so callers must test each kid.
  if (index < 0 || index >= m_Kids.GetSize()) return nullptr;
  return m_Kids.GetAt(index);
}

RIRE_Object* RIRE_StructElement::GetAttribute(const CQV_ByteStringView& owner, const CQV_ByteStringView& name,
                                              int32_t inherit, RIRE_Object* defaultValue) {
  RIRE_Object* found = nullptr;
  // Matches the first dictionary that has both the owner in O and the wanted key. A dictionary of
  // the right owner without the key does not end the search, so a later one may still supply it.
  auto match = [&](RIRE_Object* candidate) {
    RIRE_Dictionary* attributes = AsDictionary(candidate);
    if (!attributes || !OwnerIs(attributes, owner) || !attributes->HasKey(name)) return false;
    found = attributes->GetResolvedItem(name);
    return true;
  };
  // Without inherit the loop runs once, for this element. With it the walk goes up through the
  // parents and stops before the root, whose dictionary is not searched for attributes.
  for (RIRE_StructElement* element = this; element && element != m_pTree->m_pRoot;
       element = inherit ? element->m_pParent : nullptr) {
    RIRE_Dictionary* dictionary = element->GetDict();
    if (!dictionary) continue;
    // The element's own A is tried before its classes, and both before the parent, so the nearest
    // and most direct setting wins. Once the key is found its resolved value is returned as it is,
    // without falling back to defaultValue.
    if (VisitAttributeObjects(dictionary->GetItem("A"), match)) return found;
    RIRE_Object* classes = dictionary->GetResolvedItem("C");
    if (!classes) continue;
    // C may be one class name or an array of them, and each class-map value may again be one
    // object or an array, so the same visitor serves both levels. Entries that are not names, such
    // as numbers between them, are skipped.
    auto byClass = [&](RIRE_Object* className) {
      if (!className || className->m_Type != kPDFObjName) return false;
      return VisitAttributeObjects(m_pTree->GetClassMapEntry(className->GetStringView()), match);
    };
    if (VisitAttributeObjects(classes, byClass)) return found;
  }
  return defaultValue;
}

void RIRE_StructElement::SetAttribute(const CQV_ByteStringView& owner, const CQV_ByteStringView& name,
                                      RIRE_Object* value, int32_t copy) {
  RIRE_Dictionary* dictionary = GetDict();
  if (!dictionary) {
    // With copy zero the caller has handed value over, so the paths that give up must release it.
    // With copy set the caller still owns it.
    if (!copy) RIRE_Object::Release(value);
    return;
  }
  RIRE_Dictionary* target = nullptr;
  bool anyDictionary = false;
  // Only A is searched. A value that comes from a class is not changed in the shared class map; it
  // is overridden here, because GetAttribute looks at A first.
  VisitAttributeObjects(dictionary->GetItem("A"), [&](RIRE_Object* candidate) {
    RIRE_Dictionary* attributes = AsDictionary(candidate);
    if (!attributes) return false;
    anyDictionary = true;
    if (!OwnerIs(attributes, owner)) return false;
    target = attributes;
    return true;
  });
  if (!target) {
    target = RIRE_Dictionary::Create();
    if (!target) {
      if (!copy) RIRE_Object::Release(value);
      return;
    }
    // No dictionary belongs to this owner yet, so a new one is made. It is appended to an array A
    // that already holds dictionaries, joined with a single existing one in a new array, or stored
    // alone when A held no dictionary at all.
    target->SetName("O", owner);
    RIRE_Object* existing = dictionary->GetResolvedItem("A");
    if (anyDictionary && existing->m_Type == kPDFObjArray) {
      static_cast<RIRE_Array*>(existing)->Append(target);
    } else if (anyDictionary) {
      RIRE_Array* joined = RIRE_Array::Create();
      // The raw item is moved, not its resolved object, so a reference stays a reference. The zero
      // passed to RemoveAt detaches the item without releasing it, since the new array takes it
      // over.
      RIRE_Object* old = dictionary->GetItem("A");
      dictionary->RemoveAt("A", 0);
      joined->Append(old);
      joined->Append(target);
      dictionary->SetAt("A", joined);
    } else {
      dictionary->SetAt("A", target);
    }
  }
  target->SetAt(name, copy && value ? value->Clone() : value);
}

int32_t RIRE_MarkContentReference::GetMCID() const {
  if (!m_pObject) return -1;
  // Marked content is either a bare integer in K, which is the MCID itself, or a dictionary with
  // an MCID entry. A result of -1 stands for no MCID.
  if (m_pObject->m_Type == kPDFObjNumber) return m_pObject->GetInteger();
  RIRE_Dictionary* dictionary = GetDict();
  return dictionary ? dictionary->GetInteger("MCID", -1) : -1;
}

RIRE_Dictionary* RIRE_MarkContentReference::GetContentStreamDict() const {
  RIRE_Dictionary* dictionary = GetDict();
  // An MCID is unique only within one content stream. When Stm is present it names that stream,
  // and otherwise the content is that of the page.
  if (dictionary && dictionary->HasKey("Stm")) return dictionary->GetDict("Stm");
  return m_pPage;
}

RIRE_Dictionary* RIRE_ObjectReference::GetReferencedObject() const {
  RIRE_Dictionary* dictionary = GetDict();
  return dictionary ? dictionary->GetDict("Obj") : nullptr;
}

// ---- tree -----------------------------------------------------------------------------------

RIRE_StructTree::RIRE_StructTree(RIRE_Document* document)
    : m_pDocument(document), m_bPDF20(document && document->GetFileVersion() >= 20), m_pRoot(nullptr) {}

RIRE_StructTree::~RIRE_StructTree() {
  // Each entity is registered here exactly once, so this is the pass that deletes them. The
  // marked-content maps and m_ObjectReferences point at the same entities and must not delete them
  // again.
  void* position = m_Entities.FirstPosition();
  while (position) {
    void* key = nullptr;
    void* value = nullptr;
    m_Entities.NextEntry(position, key, value);
    delete static_cast<RIRE_StructTreeEntity*>(value);
  }
  position = m_MarkedContent.FirstPosition();
  while (position) {
    void* key = nullptr;
    void* value = nullptr;
    m_MarkedContent.NextEntry(position, key, value);
    // Frees the per-page map only; the entities it lists went with m_Entities above.
    delete static_cast<McidMap*>(value);
  }
  position = m_Namespaces.FirstPosition();
  while (position) {
    void* key = nullptr;
    void* value = nullptr;
    m_Namespaces.NextEntry(position, key, value);
    // Namespace records are raw blocks from CoreMemAlloc, so they are given back with CoreMemFree
    // and not with delete.
    CoreMemFree(value);
  }
  // These are the direct kids that RemoveEntity took out of K and the dictionaries it made in
  // place of bare MCIDs. No PDF container holds them, so the tree releases them.
  for (int32_t i = 0; i < m_OwnedObjects.GetSize(); ++i) RIRE_Object::Release(m_OwnedObjects[i]);
}

RIRE_Dictionary* RIRE_StructTree::GetRootDict() const {
  return m_pRoot ? m_pRoot->GetDict() : nullptr;
}

int32_t RIRE_StructTree::CountKids() {
  return m_pRoot ? m_pRoot->CountKids() : 0;
}

RIRE_StructElement* RIRE_StructTree::GetKid(int32_t index) {
  // Counting the kids also loads them. A slot without an entity, or with one that is not an
  // element, gives null.
  if (!m_pRoot || index < 0 || index >= m_pRoot->CountKids()) return nullptr;
  RIRE_StructTreeEntity* kid = m_pRoot->GetKid(index);
  return kid ? kid->AsStructElement() : nullptr;
}

RIRE_Object* RIRE_StructTree::GetClassMapEntry(const CQV_ByteStringView& className) const {
  RIRE_Dictionary* root = GetRootDict();
  RIRE_Dictionary* classMap = root ? root->GetDict("ClassMap") : nullptr;
  return classMap ? classMap->GetResolvedItem(className) : nullptr;
}

RIRE_Dictionary* RIRE_StructTree::GetRoleMap() const {
  RIRE_Dictionary* root = GetRootDict();
  RIRE_Object* roleMap = root ? root->GetResolvedItem("RoleMap") : nullptr;
  return roleMap && roleMap->GetType() == kPDFObjDictionary ? static_cast<RIRE_Dictionary*>(roleMap)
                                                            : nullptr;
}

RIRE_StructTreeEntity* RIRE_StructTree::CreateEntity(int32_t kind, RIRE_Object* object, RIRE_Dictionary* page,
                                                     RIRE_StructElement* parent) {
  object = Deref(object);
  // An object gets one entity at most. This also breaks cycles: an element whose K points back to
  // an ancestor or to the root finds it registered already and gets a null kid, so a walk down the
  // tree ends.
  if (!object || m_Entities.FindValue(object)) return nullptr;
  RIRE_StructTreeEntity* entity = nullptr;
  if (kind == kStructEntityElement) {
    RIRE_StructElement* element = new RIRE_StructElement(this, object, page, parent);
    if (element && object->m_Type == kPDFObjDictionary) {
      RIRE_Dictionary* parentDict = parent ? parent->GetDict() : nullptr;
      // P should lead back to the element whose K listed this one. A difference is only recorded
      // as a flag, and the position found through K is the one used.
      if (static_cast<RIRE_Dictionary*>(object)->GetDict("P") != parentDict)
        element->m_State |= kStructParentMismatch;
    }
    entity = element;
  } else if (kind == kStructEntityMarkContent) {
    entity = new RIRE_MarkContentReference(this, object, page, parent);
  } else {
    entity = new RIRE_ObjectReference(this, object, page, parent);
  }
  if (!entity) return nullptr;
  void** slot = m_Entities.ValueSlot(object);
  if (!slot) {
    delete entity;
    return nullptr;
  }
  *slot = entity;
  return entity;
}

RIRE_StructTreeEntity* RIRE_StructTree::FindOrMakeMarkContent(RIRE_Object* object, RIRE_Dictionary* key,
                                                              int32_t mcid, RIRE_Dictionary* page,
                                                              RIRE_StructElement* parent) {
  // The key is the content stream's dictionary when there is one, else the page, because MCIDs
  // start again in each. MCID 3 on two pages is therefore two entities, while a second mention on
  // the same page returns the first entity.
  McidMap* byMcid = static_cast<McidMap*>(m_MarkedContent.FindValue(key));
  if (byMcid) {
    if (void* found = byMcid->m_Map.FindValue(McidKey(mcid)))
      return static_cast<RIRE_StructTreeEntity*>(found);
  } else {
    byMcid = new McidMap;
    if (!byMcid) return nullptr;
    void** slot = m_MarkedContent.ValueSlot(key);
    if (!slot) {
      delete byMcid;
      return nullptr;
    }
    *slot = byMcid;
  }
  RIRE_StructTreeEntity* entity = CreateEntity(kStructEntityMarkContent, object, page, parent);
  if (!entity) return nullptr;
  // The MCID is recorded only after the entity exists, so a failed creation leaves no null entry
  // behind. The map for the page may stay empty and is reused next time.
  if (void** slot = byMcid->m_Map.ValueSlot(McidKey(mcid))) *slot = entity;
  return entity;
}

RIRE_StructTreeEntity* RIRE_StructTree::CreateKid(RIRE_Object* kid, RIRE_StructElement* parent) {
  kid = Deref(kid);
  RIRE_Dictionary* parentDict = parent ? parent->GetDict() : nullptr;
  if (!kid || !parentDict) return nullptr;
  // Only structure elements may stand directly under the root; bare MCIDs, MCR and OBJR entries
  // there are refused and leave a null slot.
  const bool underRoot = parentDict->GetString("Type") == "StructTreeRoot";
  if (kid->m_Type == kPDFObjNumber) {
    if (underRoot) return nullptr;
    const int32_t mcid = kid->GetInteger();
    if (mcid < 0) return nullptr;
    // A bare MCID has no Pg of its own, so the parent's page serves both as the lookup key and as
    // the entity's page.
    return FindOrMakeMarkContent(kid, parent->m_pPage, mcid, parent->m_pPage, parent);
  }
  if (kid->m_Type != kPDFObjDictionary) return nullptr;
  RIRE_Dictionary* dictionary = static_cast<RIRE_Dictionary*>(kid);
  RIRE_Object* typeObject = dictionary->GetResolvedItem("Type");
  const CQV_ByteString type =
      typeObject && typeObject->m_Type == kPDFObjName ? typeObject->GetString() : CQV_ByteString();
  RIRE_Dictionary* ownPage = dictionary->GetDict("Pg");
  // A missing Type counts as a structure element. Such an element gets only its own Pg, whereas
  // the MCR and OBJR kinds below fall back to the parent's page.
  if (type.IsEmpty() || type == "StructElem")
    return CreateEntity(kStructEntityElement, dictionary, ownPage, parent);
  if (type != "MCR" && type != "OBJR") return nullptr;
  if (underRoot) return nullptr;
  RIRE_Dictionary* page = ownPage ? ownPage : parent->m_pPage;
  if (type == "MCR") {
    const int32_t mcid = dictionary->GetInteger("MCID", -1);
    if (mcid < 0) return nullptr;
    RIRE_Dictionary* stream = dictionary->GetDict("Stm");
    return FindOrMakeMarkContent(dictionary, stream ? stream : page, mcid, page, parent);
  }
  RIRE_Dictionary* target = dictionary->GetDict("Obj");
  // A target object can be claimed by one object reference only; a second OBJR to it gives no
  // entity. An OBJR without a usable Obj still gets an entity but is not indexed by target.
  if (target && m_ObjectReferences.FindValue(target)) return nullptr;
  RIRE_StructTreeEntity* entity = CreateEntity(kStructEntityObjectReference, dictionary, page, parent);
  if (entity && target) {
    if (void** slot = m_ObjectReferences.ValueSlot(target)) *slot = entity;
  }
  return entity;
}

RIRE_StructNamespace* RIRE_StructTree::MakeNamespace(RIRE_Dictionary* dictionary) {
  // The Namespaces array lists its entries by reference, so a dictionary without an object number
  // cannot be a namespace. Type may be absent but must be right if present, and NS must be a
  // string.
  if (!dictionary || !dictionary->GetObjNum()) return nullptr;
  RIRE_Object* type = dictionary->GetResolvedItem("Type");
  if (type && !(type->m_Type == kPDFObjName && type->GetString() == "Namespace")) return nullptr;
  RIRE_Object* uri = dictionary->GetResolvedItem("NS");
  if (!uri || uri->m_Type != kPDFObjString) return nullptr;
  RIRE_StructNamespace* record =
      static_cast<RIRE_StructNamespace*>(CoreMemAlloc(sizeof(RIRE_StructNamespace), kCoreMemQuietFailure));
  if (!record) return nullptr;
  record->m_Flags = 0;
  record->m_pTree = this;
  record->m_pDict = dictionary;
  void** slot = m_Namespaces.ValueSlot(dictionary);
  if (!slot) {
    CoreMemFree(record);
    return nullptr;
  }
  *slot = record;
  return record;
}

void RIRE_StructTree::LoadNamespaces() {
  RIRE_StructNamespace* standard =
      static_cast<RIRE_StructNamespace*>(CoreMemAlloc(sizeof(RIRE_StructNamespace), kCoreMemQuietFailure));
  if (standard) {
    // The default namespace has no dictionary and is filed under the null key, so
    // GetNamespace(nullptr) finds it. It exists for every file version, while the Namespaces array
    // is read only from PDF 2.0 on.
    standard->m_Flags = kStructNamespaceDefault;
    standard->m_pTree = this;
    standard->m_pDict = nullptr;
    void** slot = m_Namespaces.ValueSlot(nullptr);
    if (slot)
      *slot = standard;
    else
      CoreMemFree(standard);
  }
  if (!m_bPDF20) return;
  RIRE_Dictionary* root = GetRootDict();
  RIRE_Array* list = root ? root->GetArray("Namespaces") : nullptr;
  if (!list) return;
  for (int32_t i = 0; i < list->GetCount(); ++i) {
    RIRE_Dictionary* dictionary = AsDictionary(list->GetItem(i));
    // The lookup keeps a dictionary listed twice from getting a second record, which would
    // overwrite the first in the map and leave it unfreed.
    if (dictionary && !m_Namespaces.FindValue(dictionary)) MakeNamespace(dictionary);
  }
}

RIRE_StructNamespace* RIRE_StructTree::GetNamespace(RIRE_Dictionary* dictionary, int32_t add) {
  // Known namespaces are returned whatever add says. Only a new one in a PDF 2.0 document is
  // registered and also written to the root's Namespaces array, which is created when needed.
  if (void* found = m_Namespaces.FindValue(dictionary)) return static_cast<RIRE_StructNamespace*>(found);
  if (!add || !m_bPDF20) return nullptr;
  RIRE_StructNamespace* record = MakeNamespace(dictionary);
  if (!record) return nullptr;
  RIRE_Dictionary* root = GetRootDict();
  RIRE_Array* list = root->GetArray("Namespaces");
  if (!list) {
    list = RIRE_Array::Create();
    // The record is already in the map and stays usable, though the document does not list it.
    if (!list) return record;
    root->SetAt("Namespaces", list);
  }
  list->AppendReference(m_pDocument, dictionary->GetObjNum());
  return record;
}

int32_t RIRE_StructTree::ClearParentTreeSlot(RIRE_MarkContentReference* reference) {
  const int32_t mcid = reference->GetMCID();
  if (mcid < 0) return 0;
  RIRE_Dictionary* content = reference->GetContentStreamDict();
  const int32_t structParents = content ? content->GetInteger("StructParents", -1) : -1;
  RIRE_Dictionary* root = GetRootDict();
  if (!root || !root->HasKey("ParentTree")) return 0;
  RIRE_NumTreeView parentTree(root, "ParentTree");
  RIRE_Object* entry = Deref(parentTree.Lookup(structParents));
  if (!entry || entry->m_Type != kPDFObjArray) return 0;
  RIRE_Array* slots = static_cast<RIRE_Array*>(entry);
  // The parent tree entry for a page or stream is an array indexed by MCID, so the slot is set to
  // null instead of being removed, which would shift the later MCIDs. With three slots, MCIDs 0 to
  // 2 are overwritten, 3 appends a null, and 4 changes nothing and returns 0.
  if (mcid < slots->GetCount())
    slots->SetAt(mcid, RIRE_Null::Create());
  else if (mcid == slots->GetCount())
    slots->Append(RIRE_Null::Create());
  else
    return 0;
  return 1;
}

int32_t RIRE_StructTree::RemoveEntity(RIRE_StructTreeEntity* entity) {
  // The entity must belong to this tree and still be the one registered for its object. The root
  // and entities already removed have no parent and are refused just below.
  if (!entity || entity->m_pTree != this || m_Entities.FindValue(entity->m_pObject) != entity) return 0;
  RIRE_StructElement* parent = entity->m_pParent;
  if (!parent) return 0;
  parent->LoadKids();
  int32_t index = -1;
  for (int32_t i = 0; i < parent->m_Kids.GetSize(); ++i) {
    if (parent->m_Kids[i] == entity) {
      index = i;
      break;
    }
  }
  if (index < 0) return 0;
  // Only the link is cleared; the entity stays in m_Entities and lives until the tree is
  // destroyed, so pointers to it remain valid. The local parent is kept because its page is still
  // needed below.
  entity->m_pParent = nullptr;
  parent->m_Kids.RemoveAt(index);
  RIRE_Dictionary* parentDict = parent->GetDict();
  RIRE_Object* kids = parentDict ? parentDict->GetResolvedItem("K") : nullptr;
  // A reference in K is released; a direct kid is detached and kept by the tree, which frees it
  // with itself, because nothing else owns it any more.
  RIRE_Object* detached = nullptr;
  if (kids && kids->m_Type == kPDFObjArray) {
    RIRE_Array* array = static_cast<RIRE_Array*>(kids);
    // The same index fits K because LoadKids gave every K entry a slot, and both lists lose the
    // entry together. GetItem is used so that a reference is seen as such and not as its target.
    RIRE_Object* item = array->GetItem(index);
    const bool reference = item && item->m_Type == kPDFObjReference;
    array->RemoveAt(index, reference);
    if (!reference) detached = item;
  } else if (parentDict) {
    RIRE_Object* item = parentDict->GetItem("K");
    const bool reference = item && item->m_Type == kPDFObjReference;
    parentDict->RemoveAt("K", reference);
    if (!reference) detached = item;
  }
  if (detached && !m_OwnedObjects.Add(detached)) RIRE_Object::Release(detached);

  if (RIRE_StructElement* element = entity->AsStructElement()) {
    // Without P the dictionary no longer names the old parent. The element's own kids stay
    // attached to it.
    if (RIRE_Dictionary* dictionary = element->GetDict()) dictionary->RemoveAt("P");
    return 1;
  }
  if (RIRE_MarkContentReference* marked = entity->AsMarkContentReference()) {
    RIRE_Object* object = marked->m_pObject;
    if (object->m_Type == kPDFObjDictionary) {
      // Once detached, the content can no longer take its page from the parent, so the page is
      // written into its own dictionary.
      SetPageReference(static_cast<RIRE_Dictionary*>(object), parent->m_pPage, m_pDocument);
    } else if (object->m_Type == kPDFObjNumber) {
      // The bare MCID becomes a marked-content dictionary that names its page.
      RIRE_Dictionary* replacement = RIRE_Dictionary::Create();
      if (replacement && m_OwnedObjects.Add(replacement)) {
        replacement->SetName("Type", "MCR");
        SetPageReference(replacement, parent->m_pPage, m_pDocument);
        replacement->SetInteger("MCID", object->GetInteger());
        // m_Entities is keyed by object, so the entity must move to the new key along with
        // m_pObject; otherwise the check at the top of this method would no longer recognise it.
        m_Entities.Remove(object);
        if (void** slot = m_Entities.ValueSlot(replacement)) *slot = marked;
        marked->m_pObject = replacement;
      } else if (replacement) {
        RIRE_Object::Release(replacement);
      }
    }
    // The result tells whether the parent tree slot was updated. A 0 from here on does not mean
    // the entity is still attached, as it has already left K.
    return ClearParentTreeSlot(marked);
  }
  RIRE_ObjectReference* reference = entity->AsObjectReference();
  if (!reference) return 0;
  SetPageReference(reference->GetDict(), parent->m_pPage, m_pDocument);
  RIRE_Dictionary* target = reference->GetReferencedObject();
  // StructParent is the key of the target's entry in the parent tree, so it is read before it is
  // removed from the target.
  const int32_t structParent = target ? target->GetInteger("StructParent", -1) : -1;
  if (target) target->RemoveAt("StructParent");
  RIRE_Dictionary* root = GetRootDict();
  if (!root || !root->HasKey("ParentTree")) return 0;
  RIRE_NumTreeView parentTree(root, "ParentTree");
  parentTree.Remove(structParent);
  return 1;
}

RIRE_StructTree* GetStructTree(RIRE_Document* document, int32_t create) {
  RIRE_Dictionary* catalog = document ? document->GetCatalog() : nullptr;
  if (!catalog) return nullptr;
  RIRE_Dictionary* rootDict = catalog->GetDict("StructTreeRoot");
  if (!rootDict) {
    if (!create) return nullptr;
    rootDict = RIRE_Dictionary::Create();
    if (!rootDict) return nullptr;
    rootDict->SetName("Type", "StructTreeRoot");
    const uint32_t number = document->AddNumberedObject(rootDict);
    // Until the document has given it a number, the new dictionary is still this function's to
    // release.
    if (!number) {
      RIRE_Object::Release(rootDict);
      return nullptr;
    }
    catalog->SetReference("StructTreeRoot", document, number);
  }
  // Every successful call builds a new tree, even if the document already has one; entities from
  // different trees are not interchangeable, and RemoveEntity refuses those of another tree.
  RIRE_StructTree* tree = new RIRE_StructTree(document);
  if (!tree) return nullptr;
  // The document frees the tree with itself, so a tree per conversion does not leak.
  CQV_PrivateDataEntry entry = {&g_StructTreeOwnerKey, tree, ReleaseTree, 0};
  // Registered before anything is loaded, so from here the document owns the tree and later
  // failures need no cleanup. Only a refused registration is undone by hand.
  if (!document->Add(entry)) {
    delete tree;
    return nullptr;
  }
  tree->m_pRoot =
      static_cast<RIRE_StructElement*>(tree->CreateEntity(kStructEntityElement, rootDict, nullptr, nullptr));
  // The root must be in place before LoadNamespaces, which reads the root dictionary. If the root
  // entity could not be made the tree is still returned, and its count and kid calls then report
  // an empty tree.
  if (tree->m_pRoot) tree->m_pRoot->LoadKids();
  tree->LoadNamespaces();
  return tree;
}
