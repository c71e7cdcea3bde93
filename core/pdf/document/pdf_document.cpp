/*
 * Holds a PDF document's catalog, info dictionary, identifiers and the object numbers of its
 * pages. LoadCatalog reads these through the parser and sizes the page list from the page tree's
 * count; the first GetPage then fills the list in one walk of the tree. Later calls answer from
 * the list and search the tree only for indexes the walk left open. The page list is guarded by
 * m_PageLock; the page and render caches have locks of their own and are made on demand if the
 * constructor could not make them.
 */
#include "core/pdf/document/pdf_document.h"

#include "core/pdf/document/module_manager.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/runtime/map.h"

namespace {

// Marks of the page-tree count's visited set.
void* const kNodeInProgress = reinterpret_cast<void*>(1);

bool HasKids(const RIRE_Dictionary* node) {
  return node->HasKey("Kids") != 0;
}

RIRE_Array* KidsArray(const RIRE_Dictionary* node) {
  return node->GetArray("Kids");
}

}  // namespace

// The locks are set up before any module is asked for caches. If a module is not there yet its
// pointer stays null, and GetPageCaches or GetRenderCaches tries again later.
RIRE_Document::RIRE_Document(RIRE_Parser* parser)
    : RIRE_ObjectHolder(parser),
      m_pCatalog(nullptr),
      m_pInfo(nullptr),
      m_bCompressedMetadata(0),
      m_FileVersion(parser ? parser->m_FileVersion : 0),
      m_bPageListIndexed(0),
      m_IdentityFlags(0),
      m_OfflineValue(0),
      m_bMetadataUnreadable(0),
      m_pPageCaches(nullptr),
      m_pRenderCaches(nullptr),
      m_pDocParser(parser) {
  m_PageLock.Init();
  m_PageCacheLock.Init();
  m_RenderCacheLock.Init();
  if (RIRE_ModuleManager* manager = RIRE_ModuleManager::Get()) {
    if (RIRE_PageModuleDef* pages = manager->GetPageModule()) m_pPageCaches = pages->MakeDocumentCaches(this);
    if (RIRE_RenderModuleDef* render = manager->GetRenderModule())
      m_pRenderCaches = render->MakeDocumentCaches(this);
  }
}

RIRE_Document::~RIRE_Document() {
  CQV_PrivateDataList::Clear();
  // The caches hold pointers into the objects, so they go first.
  RIRE_ModuleManager* manager = RIRE_ModuleManager::Get();
  if (m_pPageCaches) {
    RIRE_PageModuleDef* pages = manager ? manager->GetPageModule() : nullptr;
    if (pages) {
      pages->ReleaseDocumentCaches(this);
      pages->ClearDocumentFonts(this);
    }
  }
  if (m_pRenderCaches) {
    RIRE_RenderModuleDef* render = manager ? manager->GetRenderModule() : nullptr;
    if (render)
      render->DestroyDocumentCaches(m_pRenderCaches);
    else
      delete m_pRenderCaches;
    m_pRenderCaches = nullptr;
  }
  m_RenderCacheLock.Destroy();
  m_PageCacheLock.Destroy();
  m_PageLock.Destroy();
}

void RIRE_Document::LoadCatalog() {
  if (!m_pDocParser) return;
  SetLastNumber(m_pDocParser->GetLastObjectNumber());
  m_pCatalog = nullptr;
  m_pInfo = nullptr;
  RIRE_Object* root = GetObjectByNumber(m_pDocParser->GetRootNumber());
  m_pCatalog = root ? root->GetDict() : nullptr;
  if (!m_pCatalog) return;
  RIRE_Object* info = GetObjectByNumber(m_pDocParser->GetInfoNumber());
  m_pInfo = info ? info->GetDict() : nullptr;
  if (RIRE_Array* ids = m_pDocParser->GetIdentifierArray()) {
    m_FirstIdentifier = ids->GetString(0);
    m_SecondIdentifier = ids->GetString(1);
  }
  // Counting runs before the lock is taken and may write Count entries into the tree. The list
  // then gets one slot per page, where 0 means that no object number is known. Clearing
  // m_bPageListIndexed makes the next GetPage walk the tree again.
  const int32_t count = CountPages();
  CQV_LockScope scope(&m_PageLock);
  m_PageList.RemoveAll();
  m_PageListAnswered.RemoveAll();
  m_bPageListIndexed = 0;
  if (count > 0 && m_PageList.SetSize(count)) {
    for (int32_t i = 0; i < count; ++i) m_PageList[i] = 0;
  }
}

void RIRE_Document::RaiseLastNumberToFile() {
  if (m_pDocParser) SetLastNumber(m_pDocParser->GetLastObjectNumber());
}

int32_t RIRE_Document::GetPageCount() {
  CQV_LockScope scope(&m_PageLock);
  return m_PageList.GetSize();
}

int32_t RIRE_Document::CountPages() {
  RIRE_Dictionary* pages = m_pCatalog ? m_pCatalog->GetDict("Pages") : nullptr;
  if (!pages) return 0;
  // A Pages dictionary without a Kids entry is itself taken for the single page.
  if (!HasKids(pages)) return 1;
  // Every node is counted once: a tree that loops back or shares a node would otherwise be
  // walked again and again (without end, or exponentially often).
  CQV_PtrMap visited(10);
  return CountNode(pages, 0, &visited);
}

// Gives a node's own Count if it is believable, else the sum over its kids. visitedMap is one
// CQV_PtrMap shared by the whole recursion. Kids without a Kids entry are counted in the loop and
// do not enter the map, so a page listed twice counts twice.
int32_t RIRE_Document::CountNode(RIRE_Dictionary* node, int32_t level, void* visitedMap) {
  if (level > kMaxPageTreeLevel) return 0;
  CQV_PtrMap& visited = *static_cast<CQV_PtrMap*>(visitedMap);
  void** mark = visited.ValueSlot(node);
  if (!mark) return 0;
  *mark = kNodeInProgress;

  // A Count reached through a long chain of references is not read at all.
  RIRE_Object* count = node->GetItem("Count");
  int32_t steps = 0;
  while (count && count->GetType() == kPDFObjReference && steps < kMaxCountReferenceChain) {
    RIRE_Reference* reference = static_cast<RIRE_Reference*>(count);
    count = reference->GetHolder() ? reference->GetHolder()->GetObjectByNumber(reference->GetTargetNumber())
                                   : nullptr;
    ++steps;
  }
  if (steps < kMaxCountReferenceChain && count) {
    const int32_t value = count->GetInteger();
    // The unsigned compare also rejects negative values, since -1 becomes 4294967295. A Count of 0
    // is not believed either, so the kids are counted instead.
    if (value != 0 && static_cast<uint32_t>(value) < static_cast<uint32_t>(kMaxTrustedPageCount))
      return value;
  }

  RIRE_Array* kids = KidsArray(node);
  if (!kids) return 0;
  int64_t total = 0;
  for (int32_t i = 0; i < kids->GetCount(); ++i) {
    RIRE_Dictionary* kid = kids->GetDict(i);
    if (!kid || kid == node) continue;
    void* seen = nullptr;
    if (visited.Find(kid, seen)) continue;  // an ancestor, or a node some other branch counted
    total += HasKids(kid) ? CountNode(kid, level + 1, visitedMap) : 1;
    if (total > INT32_MAX) total = INT32_MAX;
  }
  // Stored because page lookups skip whole subtrees by their Count; the sum replaces a value that
  // could not be used.
  node->SetInteger("Count", static_cast<int32_t>(total));
  return static_cast<int32_t>(total);
}

// Slots outside the list are ignored. A page without an object number writes 0, which still reads
// as unknown.
void RIRE_Document::RecordPage(int32_t slot, RIRE_Dictionary* page) {
  if (slot >= 0 && slot < m_PageList.GetSize() && page) m_PageList[slot] = page->GetObjNum();
}

// The lock is held throughout, so it also covers IndexPageList and the searches called from here.
// A nonzero slot is looked up by object number. A zero slot marked as answered means the index has
// no page; a zero slot without the mark leads to a search.
RIRE_Dictionary* RIRE_Document::GetPage(int32_t index) {
  CQV_LockScope scope(&m_PageLock);
  if (index < 0 || index >= m_PageList.GetSize()) return nullptr;
  if (!m_bPageListIndexed) {
    // Set before the walk, so a failed walk is not repeated on each call. Emptying the marks then
    // sends the zero slots to the search below.
    m_bPageListIndexed = 1;
    if (!IndexPageList()) m_PageListAnswered.RemoveAll();
  }
  const uint32_t known = m_PageList.GetAt(index);
  if (known != 0) {
    RIRE_Object* object = GetObjectByNumber(known);
    return object ? object->GetDict() : nullptr;
  }
  if (index < m_PageListAnswered.GetSize() && m_PageListAnswered.GetAt(index)) return nullptr;
  RIRE_Dictionary* pages = m_pCatalog ? m_pCatalog->GetDict("Pages") : nullptr;
  if (!pages) return nullptr;
  int32_t descents = 0;
  RIRE_Dictionary* page = FindPageInTree(pages, index, index, descents);
  // Reaching the descent bound does not show that the page is missing, so only then is the search
  // that ignores Count tried.
  if (!page && descents >= kMaxPageTreeDescents) page = FindPageByStack(pages, index);
  if (!page) return nullptr;
  RecordPage(index, page);
  return page;
}

// Steers by Count; remaining is the number of pages still ahead of the wanted one. For index 5 and
// kids with Counts 3 and 4, the first lowers remaining to 2 and the second is entered, because 4
// is above 2. Pages passed on the way are recorded too: with index 5 and remaining 2, a page goes
// to slot 3.
RIRE_Dictionary* RIRE_Document::FindPageInTree(RIRE_Dictionary* node, int32_t index, int32_t remaining,
                                               int32_t& descents) {
  for (;;) {
    RIRE_Array* kids = KidsArray(node);
    if (!kids) return remaining == 0 ? node : nullptr;
    if (descents >= kMaxPageTreeDescents) return nullptr;
    RIRE_Dictionary* next = nullptr;
    for (int32_t i = 0; i < kids->GetCount() && remaining >= 0; ++i) {
      RIRE_Object* element = kids->GetItem(i);
      RIRE_Dictionary* kid = kids->GetDict(i);
      if (!kid) {
        // An element that is not a dictionary still takes up a page position; a null one does not.
        if (element) --remaining;
        continue;
      }
      if (kid == node) continue;
      if (HasKids(kid)) {
        const int32_t count = kid->GetInteger("Count");
        if (count > remaining) {
          next = kid;
          break;
        }
        remaining -= count;
      } else {
        if (remaining == 0) return kid;
        RecordPage(index - remaining, kid);
        --remaining;
      }
    }
    if (!next) return nullptr;
    ++descents;
    node = next;
  }
}

// Visits the pages in order without reading Count, so neither a wrong Count nor the descent bound
// matters here.
RIRE_Dictionary* RIRE_Document::FindPageByStack(RIRE_Dictionary* root, int32_t index) {
  RIRE_Array* rootKids = KidsArray(root);
  if (!rootKids) return index == 0 ? root : nullptr;
  CQV_TypedArray<RIRE_Dictionary*> stack;
  // Nodes already expanded: a tree with a cycle is walked once, then the walk ends.
  CQV_PtrMap expanded(10);
  if (!stack.Add(root)) return nullptr;
  int32_t remaining = index;
  while (stack.GetSize() > 0 && remaining >= 0) {
    RIRE_Dictionary* node = stack.GetAt(stack.GetSize() - 1);
    stack.RemoveAt(stack.GetSize() - 1);
    if (!node) return nullptr;
    if (!HasKids(node)) {
      RecordPage(index - remaining, node);
      if (remaining == 0) return node;
      --remaining;
      continue;
    }
    void* seen = nullptr;
    if (expanded.Find(node, seen)) continue;
    void** slot = expanded.ValueSlot(node);
    if (!slot) return nullptr;
    *slot = kNodeInProgress;
    RIRE_Array* kids = KidsArray(node);
    if (!kids) continue;  // a "Kids" that is not an array has no kids
    // Kids are pushed last to first, so the first kid is on top of the stack and is visited next.
    for (int32_t i = kids->GetCount() - 1; i >= 0; --i) {
      RIRE_Dictionary* kid = kids->GetDict(i);
      if (!kid) {
        --remaining;
        continue;
      }
      if (kid == root) continue;
      if (!stack.Add(kid)) return nullptr;
    }
  }
  return nullptr;
}

namespace {

// One node of the index walk and the lookups that reach it: those of the indexes in
// [active, limit), each with its remaining count equal to its index less position.
struct PageTreeFrame {
  RIRE_Dictionary* node;
  RIRE_Array* kids;  // null until the node is entered
  int32_t next;      // the kid to visit next
  int32_t depth;     // descents from the root
  // The index that the next page met in this node has. Lookups from active up to, but not
  // including, limit are still searching here.
  int64_t position;
  int64_t active;
  int64_t limit;
};

}  // namespace

// Gives every index the answer FindPageInTree gives it, in one walk that carries all lookups
// at once: the lookups that reach a node form a range of indexes, each kid with kids takes the
// part of the range its Count covers, and each other kid answers the lookup its position names.
// Lookups that end on the descent bound get FindPageByStack's answer, also from one walk.
bool RIRE_Document::IndexPageList() {
  const int32_t count = m_PageList.GetSize();
  if (count <= 0) return true;
  if (!m_PageListAnswered.SetSize(count)) return false;
  CQV_TypedArray<uint8_t> byStack;
  if (!byStack.SetSize(count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    // Each index starts out as answered with no page. The walk fills in the pages it finds and
    // clears the mark where it cannot give a final answer.
    m_PageListAnswered[i] = 1;
    byStack[i] = 0;
    m_PageList[i] = 0;
  }
  RIRE_Dictionary* root = m_pCatalog ? m_pCatalog->GetDict("Pages") : nullptr;
  if (!root) return true;
  bool anyByStack = false;
  auto answer = [&](int64_t index, RIRE_Dictionary* page) {
    m_PageList[static_cast<int32_t>(index)] = page->GetObjNum();
    // Without a number the page can only be found by the walk itself, as before.
    if (!page->GetObjNum()) m_PageListAnswered[static_cast<int32_t>(index)] = 0;
  };
  auto deferToStack = [&](int64_t from, int64_t to) {
    for (int64_t i = from; i < to; ++i) byStack[static_cast<int32_t>(i)] = 1;
    anyByStack = anyByStack || from < to;
  };
  CQV_TypedArray<PageTreeFrame> frames;
  if (!frames.Add(PageTreeFrame{root, nullptr, 0, 0, 0, 0, count})) return false;
  while (frames.GetSize() > 0) {
    PageTreeFrame frame = frames.GetAt(frames.GetSize() - 1);
    frames.RemoveAt(frames.GetSize() - 1);
    if (!frame.kids) {
      frame.kids = KidsArray(frame.node);
      if (!frame.kids) {
        // A node without a kids array is the page for its own position alone. The other lookups
        // end here, or go to the stack walk if the depth bound is reached, just as in GetPage.
        int64_t from = frame.active;
        if (frame.position == frame.active) answer(from++, frame.node);
        if (frame.depth >= kMaxPageTreeDescents) deferToStack(from, frame.limit);
        continue;
      }
      if (frame.depth >= kMaxPageTreeDescents) {
        deferToStack(frame.active, frame.limit);
        continue;
      }
    }
    while (frame.next < frame.kids->GetCount()) {
      // A lookup whose remaining count fell below 0 has ended without a page.
      if (frame.active < frame.position) frame.active = frame.position;
      if (frame.active >= frame.limit) break;
      const int32_t i = frame.next++;
      RIRE_Dictionary* kid = frame.kids->GetDict(i);
      if (!kid) {
        if (frame.kids->GetItem(i)) ++frame.position;
        continue;
      }
      if (kid == frame.node) continue;
      if (HasKids(kid)) {
        const int64_t kidCount = kid->GetInteger("Count");
        // Take a root with a page, a node of Count 3 and another page, for 5 lookups. After the
        // first page, position and active are 1. The node takes indexes 1 to 3, since end is 1 + 3
        // = 4, and the root resumes at position 4, where the last page answers index 4.
        const int64_t end = frame.position + kidCount < frame.limit ? frame.position + kidCount : frame.limit;
        const int64_t start = frame.active;
        const int64_t from = frame.position;
        frame.position += kidCount;
        if (start < end) {
          // Those lookups go down into the kid; the node goes on with the others afterwards.
          frame.active = end;
          PageTreeFrame child{kid, nullptr, 0, frame.depth + 1, from, start, end};
          // The popped frame is a copy, so the parent must be pushed back to keep its progress.
          // The child goes on top and is finished before the parent resumes at next.
          if (!frames.Add(frame) || !frames.Add(child)) return false;
          break;
        }
      } else {
        if (frame.position == frame.active) answer(frame.active, kid);
        ++frame.position;
      }
    }
    // Lookups still here when the kids run out end without a page.
  }
  return !anyByStack || IndexPageListByStack(root, byStack);
}

// Runs the walk of FindPageByStack once for all wanted indexes. Other indexes are counted but not
// written, so the answers IndexPageList already gave them stay.
bool RIRE_Document::IndexPageListByStack(RIRE_Dictionary* root, const CQV_TypedArray<uint8_t>& wanted) {
  const int64_t count = m_PageList.GetSize();
  RIRE_Array* rootKids = KidsArray(root);
  if (!rootKids) {
    if (wanted[0]) m_PageList[0] = root->GetObjNum();
    return true;
  }
  CQV_TypedArray<RIRE_Dictionary*> stack;
  CQV_PtrMap expanded(10);
  if (!stack.Add(root)) return false;
  // Pages and non-dictionary kids taken so far: the index whose lookup the next page answers.
  int64_t taken = 0;
  while (stack.GetSize() > 0 && taken < count) {
    RIRE_Dictionary* node = stack.GetAt(stack.GetSize() - 1);
    stack.RemoveAt(stack.GetSize() - 1);
    if (!HasKids(node)) {
      // The loop test keeps taken below count here, so the index fits both wanted and the page
      // list.
      const int32_t index = static_cast<int32_t>(taken++);
      if (wanted[index]) {
        m_PageList[index] = node->GetObjNum();
        if (!node->GetObjNum()) m_PageListAnswered[index] = 0;
      }
      continue;
    }
    void* seen = nullptr;
    if (expanded.Find(node, seen)) continue;
    void** slot = expanded.ValueSlot(node);
    if (!slot) return false;
    *slot = kNodeInProgress;
    RIRE_Array* kids = KidsArray(node);
    if (!kids) continue;
    for (int32_t i = kids->GetCount() - 1; i >= 0; --i) {
      RIRE_Dictionary* kid = kids->GetDict(i);
      // Counted while the node is expanded, as in FindPageByStack, so both walks give an index the
      // same page.
      if (!kid) {
        ++taken;
        continue;
      }
      if (kid == root) continue;
      if (!stack.Add(kid)) return false;
    }
  }
  return true;
}

// The return value tells whether the question could be settled; the answer itself is in isForm. A
// loaded object takes precedence over the parser, which is asked only if there is none or just a
// placeholder, and only after the lock scope has ended.
bool RIRE_Document::IsFormXObject(uint32_t objNum, int32_t& isForm) {
  isForm = 0;
  {
    CQV_LockScope scope(GetLock());
    RIRE_Object* object = FindLoadedObject(objNum);
    if (object && object->m_ObjNum != kPlaceholderObjNum) {
      if (object->GetType() == kPDFObjStream) {
        RIRE_Dictionary* dict = object->GetDict();
        isForm = dict && dict->GetString("Subtype") == "Form" ? 1 : 0;
      }
      return true;
    }
  }
  if (!m_pDocParser) return true;
  return m_pDocParser->IsFormXObject(objNum, &isForm) != 0;
}

// The given page is skipped by pointer, and the others are compared by object number. A match may
// be the Contents entry itself, an element of a Contents array, or the number of the array.
bool RIRE_Document::IsContentStreamShared(uint32_t objNum, RIRE_Dictionary* page) {
  const int32_t count = GetPageCount();
  for (int32_t i = 0; i < count; ++i) {
    RIRE_Dictionary* other = GetPage(i);
    if (!other || other == page) continue;
    RIRE_Object* contents = other->GetItem("Contents");
    if (!contents) continue;
    RIRE_Object* resolved = contents->Resolve();
    if (resolved && resolved->GetType() == kPDFObjArray) {
      RIRE_Array* array = static_cast<RIRE_Array*>(resolved);
      for (int32_t j = 0; j < array->GetCount(); ++j) {
        RIRE_Object* element = array->GetItem(j);
        if (element && element->GetType() == kPDFObjReference &&
            static_cast<RIRE_Reference*>(element)->GetTargetNumber() == objNum)
          return true;
      }
      if (contents->GetType() == kPDFObjReference &&
          static_cast<RIRE_Reference*>(contents)->GetTargetNumber() == objNum)
        return true;
      continue;
    }
    if (contents->GetType() == kPDFObjReference) {
      if (static_cast<RIRE_Reference*>(contents)->GetTargetNumber() == objNum) return true;
    } else if (contents->GetObjNum() == objNum) {
      return true;
    }
  }
  return false;
}

// An object without a number cannot be referred to and gives null. The generation comes from the
// parser, or is 0 for a document without one.
RIRE_Reference* RIRE_Document::MakeReference(RIRE_Object* object) {
  if (!object || object->GetObjNum() == 0) return nullptr;
  const uint32_t number = object->GetObjNum();
  const uint32_t generation = m_pDocParser ? m_pDocParser->GetObjectGenNum(number) : 0;
  return RIRE_Reference::Create(this, number, generation);
}

// Gives null while there is no page module; the failure is not remembered, so a later call tries
// again.
RIRE_PageCaches* RIRE_Document::GetPageCaches() {
  CQV_LockScope scope(&m_PageCacheLock);
  if (!m_pPageCaches) {
    RIRE_ModuleManager* manager = RIRE_ModuleManager::Get();
    RIRE_PageModuleDef* pages = manager ? manager->GetPageModule() : nullptr;
    if (pages) m_pPageCaches = pages->MakeDocumentCaches(this);
  }
  return m_pPageCaches;
}

RIRE_RenderCaches* RIRE_Document::GetRenderCaches() {
  CQV_LockScope scope(&m_RenderCacheLock);
  if (!m_pRenderCaches) {
    RIRE_ModuleManager* manager = RIRE_ModuleManager::Get();
    RIRE_RenderModuleDef* render = manager ? manager->GetRenderModule() : nullptr;
    if (render) m_pRenderCaches = render->MakeDocumentCaches(this);
  }
  return m_pRenderCaches;
}

// Accepts 10 to 17 and 20, but nothing below the version already held. With 17 held, 20 and 17
// return true and 16 is refused.
bool RIRE_Document::RaiseFileVersion(uint32_t version) {
  if (version < 10 || version > 20 || version == 18 || version == 19 || version < m_FileVersion) return false;
  m_FileVersion = version;
  return true;
}
