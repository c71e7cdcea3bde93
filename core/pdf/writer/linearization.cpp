/*
 * Rewrites a document as a linearized PDF, with the objects for opening the file and showing page
 * one ahead of the rest. Prepare walks the object graph, marks each object it reaches by use and
 * places object numbers in section lists; m_Visited keeps a number from being placed twice. Create
 * then starts a save and Continue drives it: header, PassOne, main cross-reference table, trailer,
 * FinalPass. PassOne renumbers, writes blank areas near the start and records offsets and sizes
 * under the new numbers, and FinalPass fills those areas once the values are known. Until Prepare
 * has returned 1, Create and Continue act as the base class does.
 */
#include "core/pdf/writer/linearization.h"

#include <cstdio>

#include "core/pdf/document/cross_reference.h"
#include "core/pdf/document/crypto_handler.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_filter_decoding.h"
#include "core/pdf/document/syntax_utilities.h"
#include "core/pdf/writer/encrypt_on_write.h"
#include "core/pdf/writer/object_stream_writer.h"
#include "core/pdf/writer/xmp_packet_writer.h"
#include "core/pdf/writer/xref_writer.h"
#include "core/runtime/buffer_archive.h"
#include "core/runtime/memory_manager.h"

namespace {

// Bytes of blanks PassOne leaves for the linearization dictionary. FinalPass writes the finished
// dictionary over them and fails the save if it is longer, because the bytes behind it belong to
// the first cross-reference section.
constexpr int32_t kLinearizationDictReserve = 200;
// Limit for walks up and down the page tree. Reaching it makes the walk fail instead of cutting it
// short, so a /Parent chain that loops ends in an error and not in an endless loop.
constexpr int32_t kMaxPageTreeDepth = 1024;
// Room for the hint stream's own framing (object header, dictionary, keywords) beyond its data.
constexpr uint32_t kHintFramingReserve = 100 + 128;

// Page attributes that PushInheritedAttributes copies from the tree nodes to the pages. Prepare
// deletes the same keys from the nodes that carried them, so both steps must use this one list.
const char* const kInheritedKeys[] = {"Resources", "MediaBox", "CropBox", "Rotate"};

// Goes by /Type alone and accepts null. MarkWalk and PageWalk use it to stop at pages, so that a
// link from one page to another does not pull the other page's objects in.
bool IsPageDict(const RIRE_Object* object) {
  if (!object) return false;
  const RIRE_Dictionary* dict = nullptr;
  if (object->GetType() == kPDFObjDictionary) dict = static_cast<const RIRE_Dictionary*>(object);
  return dict && dict->GetString("Type").Equal("Page");
}

// Separates inner nodes from leaves. CollectPages takes a dictionary that fails this test as a
// page, whatever its /Type says.
bool IsPagesNode(const RIRE_Object* object) {
  return object && object->GetType() == kPDFObjDictionary &&
         static_cast<const RIRE_Dictionary*>(object)->GetString("Type").Equal("Pages");
}

// Gives the dictionary of a dictionary or stream object, still owned by that object, and null for
// other types and for null, so callers can treat both kinds alike.
const RIRE_Dictionary* DictOf(const RIRE_Object* object) {
  if (!object) return nullptr;
  if (object->GetType() == kPDFObjDictionary) return static_cast<const RIRE_Dictionary*>(object);
  if (object->GetType() == kPDFObjStream) return static_cast<const RIRE_Stream*>(object)->GetDict();
  return nullptr;
}

bool AppendText(CQV_BinaryBuffer& out, const char* text) {
  int32_t length = 0;
  while (text[length]) ++length;
  return out.AppendBlock(text, length);
}

// The 32 bytes suffice: a signed 64-bit number takes at most 20 characters with its sign. snprintf
// returns the length without the closing zero, so the zero is not appended.
bool AppendNumber(CQV_BinaryBuffer& out, int64_t value) {
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
  return out.AppendBlock(text, length);
}

bool AppendBytes(CQV_BinaryBuffer& out, const CQV_ByteString& text) {
  return out.AppendBlock(text.c_str(), text.GetLength());
}

// Only containers and references lead a walk on.
bool MayLeadOn(const RIRE_Object* value) {
  const uint8_t type = value->GetType();
  return type == kPDFObjReference || type == kPDFObjDictionary || type == kPDFObjArray ||
         type == kPDFObjStream;
}

// A walk's stack of objects still to visit; popping keeps the storage.
class RIRE_WalkStack {
 public:
  // m_Top, not the size of m_Items, tells how many objects are waiting. Slots at and above m_Top
  // hold old pointers that Push overwrites before it lets the array grow.
  bool Empty() const { return m_Top == 0; }
  // Has no check for an empty stack; the walks ask Empty first. The object stays with its owner,
  // the stack holds borrowed pointers.
  RIRE_Object* Pop() { return m_Items.GetAt(--m_Top); }
  bool Push(RIRE_Object* object) {
    if (m_Top < m_Items.GetSize()) {
      m_Items.GetAt(m_Top++) = object;
      return true;
    }
    if (!m_Items.Add(object)) return false;
    ++m_Top;
    return true;
  }
  // Pushes the direct children of a container so that they are popped in their own order.
  bool PushChildren(const RIRE_Object* object, bool pageRoot);

 private:
  CQV_TypedArray<RIRE_Object*> m_Items;
  int32_t m_Top = 0;
};

// Filters while pushing, so numbers, names and strings never take stack room. An object that is no
// container adds nothing and counts as success; false means the stack could not grow. pageRoot is
// set just for the page dictionary itself, so a /Parent or /Thumb key deeper down is followed as
// usual.
bool RIRE_WalkStack::PushChildren(const RIRE_Object* object, bool pageRoot) {
  const int32_t base = m_Top;
  if (object->GetType() == kPDFObjArray) {
    const RIRE_Array* array = static_cast<const RIRE_Array*>(object);
    // Pushed from last to first, which makes the first item the next one popped.
    for (int32_t i = array->GetCount() - 1; i >= 0; --i) {
      RIRE_Object* item = array->GetItem(i);
      if (item && MayLeadOn(item) && !Push(item)) return false;
    }
    return true;
  }
  const RIRE_Dictionary* dict = DictOf(object);
  if (!dict) return true;
  const bool stream = object->GetType() == kPDFObjStream;
  void* position = dict->GetFirstPosition();
  while (position) {
    CQV_ByteString key;
    RIRE_Object* value = dict->GetNextEntry(position, key);
    if (!value || !MayLeadOn(value)) continue;
    // A page's walk never climbs the page tree and leaves the thumbnail to the rest.
    if (pageRoot && (key.Equal("Parent") || key.Equal("Thumb"))) continue;
    // A stream's length is written as a number, so a length object of the source belongs to
    // nobody; placed among a page's objects it would be an object no reader reaches there.
    if (stream && key.Equal("Length")) continue;
    if (!Push(value)) return false;
  }
  // Dictionary entries can be read forwards only, so the part pushed by this call is reversed in
  // place. Entries A, B, C lie as A B C with C on top; after the swap they lie as C B A and A is
  // popped first. Starting at base leaves objects pushed earlier where they are. The order matters
  // because the walks record objects as they pop them.
  for (int32_t low = base, high = m_Top - 1; low < high; ++low, --high) {
    RIRE_Object* swap = m_Items.GetAt(low);
    m_Items.GetAt(low) = m_Items.GetAt(high);
    m_Items.GetAt(high) = swap;
  }
  return true;
}

// Encrypts for the written number of the object the creator names by its old number.
class RIRE_RenumberingCryptoHandler final : public RIRE_CryptoHandler {
 public:
  // Both pointers are borrowed: the class has no destructor that frees them, so the wrapped
  // handler and the creator must outlive it.
  RIRE_RenumberingCryptoHandler(RIRE_CryptoHandler* inner, RIRE_Creator* writer)
      : m_pInner(inner), m_pWriter(writer) {}
  bool Initialize(RIRE_Dictionary* encryptDict, RIRE_SecurityHandler* securityHandler) override {
    return m_pInner->Initialize(encryptDict, securityHandler);
  }
  uint32_t DecryptedSize(uint32_t size) override { return m_pInner->DecryptedSize(size); }
  // The decryption calls pass numbers through unchanged, since data read from the source was
  // encrypted under its old object numbers.
  void* DecryptBegin(uint32_t objNum, uint32_t genNum) override {
    return m_pInner->DecryptBegin(objNum, genNum);
  }
  bool DecryptStep(void* context, const uint8_t* data, uint32_t size, CQV_BinaryBuffer& output) override {
    return m_pInner->DecryptStep(context, data, size, output);
  }
  bool DecryptEnd(void* context, CQV_BinaryBuffer& output) override {
    return m_pInner->DecryptEnd(context, output);
  }
  // The size query and EncryptData below must name the same object. They do even for an object
  // without a number yet, because MapObjNum stores the number it hands out and returns it again on
  // the next call.
  uint32_t EncryptedSize(uint32_t objNum, uint32_t genNum, const uint8_t* data, uint32_t size) override {
    return m_pInner->EncryptedSize(m_pWriter->MapObjNum(objNum), genNum, data, size);
  }
  bool EncryptData(uint32_t objNum, uint32_t genNum, const uint8_t* data, uint32_t size, uint8_t* dest,
                   uint32_t& destSize) override {
    return m_pInner->EncryptData(m_pWriter->MapObjNum(objNum), genNum, data, size, dest, destSize);
  }

 private:
  RIRE_CryptoHandler* m_pInner;
  RIRE_Creator* m_pWriter;
};

}  // namespace

// m_bReady starts at 0, which leaves the object working like a plain creator until Prepare
// succeeds.
RIRE_StandardLinearization::RIRE_StandardLinearization(RIRE_Document* document)
    : RIRE_Creator(document),
      m_bFirstPageMode(0),
      m_NextFirstPageNum(0),
      m_NextMainNum(0),
      m_pOutput(nullptr),
      m_Counter(1),
      m_LinearizationDictNum(0),
      m_LastFirstPageNum(0),
      m_HintStreamNum(0),
      m_EncryptObjNum(0),
      m_NewMetadataObjNum(0),
      m_FirstPageObjNum(0),
      m_HintReserve(0),
      m_FirstPageXRefOffset(0),
      m_MainXRefOffset(0),
      m_LinearizationDictOffset(0),
      m_HintAreaOffset(0),
      m_HintLength(0),
      m_FirstPageEnd(0),
      m_FirstPageXRefReserve(0),
      m_bReady(0),
      m_bWithMetadataPacket(1),
      m_PageCount(0),
      m_bOutlinesFirst(0),
      m_pOutputCryptoHandler(nullptr),
      m_pRenumberingHandler(nullptr) {}

// The wrapper goes first, so that the base class destructor, which runs afterwards, finds the
// original pointer in m_pCryptoHandler and not a deleted one.
RIRE_StandardLinearization::~RIRE_StandardLinearization() {
  RemoveRenumberingHandler();
  ReleasePreparationObjects();
}

// Puts the wrapper in the place of m_pCryptoHandler, so that the base class's writing code
// encrypts under new numbers without knowing of them. The original is kept in
// m_pOutputCryptoHandler, which BuildHintObject needs because the hint stream's number is already
// a new one. An unencrypted document has no handler, and that counts as success. Removing an
// earlier wrapper first prevents wrapping a wrapper.
bool RIRE_StandardLinearization::InstallRenumberingHandler() {
  RemoveRenumberingHandler();
  if (!m_pCryptoHandler) return true;
  m_pRenumberingHandler = new RIRE_RenumberingCryptoHandler(m_pCryptoHandler, this);
  if (!m_pRenumberingHandler) return false;
  m_pOutputCryptoHandler = m_pCryptoHandler;
  m_pCryptoHandler = m_pRenumberingHandler;
  return true;
}

// Can be called repeatedly: the end of a save, a failed save, a new install and the destructor all
// come here.
void RIRE_StandardLinearization::RemoveRenumberingHandler() {
  if (!m_pRenumberingHandler) return;
  // The original is put back only while the wrapper is still in place, so a handler set in the
  // meantime is not overwritten.
  if (m_pCryptoHandler == m_pRenumberingHandler) m_pCryptoHandler = m_pOutputCryptoHandler;
  delete m_pRenumberingHandler;
  m_pRenumberingHandler = nullptr;
  m_pOutputCryptoHandler = nullptr;
}

uint32_t RIRE_StandardLinearization::GetObjectGenNum(uint32_t objNum) {
  // Every object of a linearized file is written under a new number, as a new object: of
  // generation 0, which is also what readers assume when they walk the hint tables' ranges.
  if (m_bReady) return 0;
  return RIRE_Creator::GetObjectGenNum(objNum);
}

// Turns a source number into the written one. Before Prepare succeeds numbers pass unchanged;
// afterwards 0 and numbers outside the table give 0xFFFFFFFF. The table gets its entries in
// Renumber, so that must run before the result is used. An entry of 0 means that no section holds
// the object; it then receives the next number from m_Counter, and keeps it for later references
// to the same object.
uint32_t RIRE_StandardLinearization::MapObjNum(uint32_t objNum) {
  if (!m_bReady) return objNum;
  if (objNum == 0 || objNum >= static_cast<uint32_t>(m_OldToNew.GetSize())) return 0xFFFFFFFFu;
  uint32_t& entry = m_OldToNew.GetAt(static_cast<int32_t>(objNum));
  if (entry == 0) entry = m_Counter++;
  return entry;
}

// The number for a new metadata stream lies beyond the last number in the source and the document
// holds no object under it, so it has to be accepted here explicitly.
bool RIRE_StandardLinearization::NamesAnObject(uint32_t objNum) {
  return (m_NewMetadataObjNum && objNum == m_NewMetadataObjNum) || RIRE_Creator::NamesAnObject(objNum);
}

uint32_t RIRE_StandardLinearization::NewObjNum() {
  return m_bFirstPageMode ? m_NextFirstPageNum++ : m_NextMainNum++;
}

uint32_t RIRE_StandardLinearization::NewMainObjNum() {
  return m_NextMainNum++;
}

// Fetches an object for the walks and remembers whether this brought it into memory. m_WasLoaded
// starts as 1 for objects the document already held, so those are not recorded and not released
// later. An object loaded here is listed once and marked kMarkHeldForWrite, however often it is
// asked for. The document keeps ownership.
RIRE_Object* RIRE_StandardLinearization::LoadForPreparation(uint32_t objNum) {
  if (!InRange(objNum) || objNum == 0) return nullptr;
  RIRE_Object* object = m_pDocument->GetObjectByNumber(objNum);
  if (object && !m_WasLoaded.GetAt(static_cast<int32_t>(objNum))) {
    m_WasLoaded.GetAt(static_cast<int32_t>(objNum)) = 1;
    m_Marks.GetAt(static_cast<int32_t>(objNum)) |= kMarkHeldForWrite;
    m_LoadedForPreparation.Add(objNum);
  }
  return object;
}

// Drops the objects that LoadForPreparation brought in and no write has released. It relies on
// m_Marks still belonging to the same preparation as the list, so Prepare must call it before it
// resets the marks.
void RIRE_StandardLinearization::ReleasePreparationObjects() {
  for (int32_t i = 0; i < m_LoadedForPreparation.GetSize(); ++i) {
    const uint32_t objNum = m_LoadedForPreparation.GetAt(i);
    if (!InRange(objNum)) continue;
    uint8_t& marks = m_Marks.GetAt(static_cast<int32_t>(objNum));
    // Written objects were released by the write already.
    if (!(marks & kMarkHeldForWrite)) continue;
    marks &= static_cast<uint8_t>(~kMarkHeldForWrite);
    // Pages and page-tree nodes were changed by the preparation and must keep their changes.
    if (marks & kMarkPageTree) continue;
    m_pDocument->DeleteNumberedObject(objNum);
  }
  m_LoadedForPreparation.RemoveAll();
}

// Marks each numbered object reachable from root, depth first, and appends its number to order
// when a list is given. The explicit stack keeps deep nesting off the call stack. Direct objects
// carry no mark; loops are possible only through references, and those are checked. A null root is
// success; false means that memory ran out.
bool RIRE_StandardLinearization::MarkWalk(RIRE_Object* root, uint8_t mark, CQV_TypedArray<uint32_t>* order) {
  RIRE_WalkStack stack;
  if (!root || !stack.Push(root)) return root == nullptr;
  while (!stack.Empty()) {
    RIRE_Object* object = stack.Pop();
    if (object->GetType() == kPDFObjReference) {
      const uint32_t objNum = static_cast<RIRE_Reference*>(object)->GetTargetNumber();
      if (!InRange(objNum) || objNum == 0) continue;
      uint8_t& marks = m_Marks.GetAt(static_cast<int32_t>(objNum));
      // Stops at objects that already have this mark, which ends cycles, and at document-level
      // objects, whose section is settled. Other marks do not stop the walk: an object can be both
      // kMarkOutline and kMarkOther.
      if (marks & (mark | kMarkDocLevel)) continue;
      RIRE_Object* target = LoadForPreparation(objNum);
      // Pages are reached only from their own walk.
      if (!target || IsPageDict(target)) continue;
      marks |= mark;
      if (order && !order->Add(objNum)) return false;
      object = target;
    }
    if (!stack.PushChildren(object, false)) return false;
  }
  return true;
}

// Finds what one page uses and records it in three ways: m_PageReached lists the objects of this
// page, m_ReachOrder lists an object on its first reach by a page, and m_ReachCount counts the
// pages that reach it. An object used by pages 2 and 5 ends with first reach 2, last reach 5 and
// count 2, and appears in the reached list of both. Pages must be walked in ascending order.
bool RIRE_StandardLinearization::PageWalk(RIRE_Object* page, int32_t pageIndex) {
  RIRE_WalkStack stack;
  const uint32_t pageNum = page->GetObjNum();
  if (!InRange(pageNum) || pageNum == 0) return true;
  // The page object itself is the first reach of its page.
  m_FirstReach.GetAt(static_cast<int32_t>(pageNum)) = pageIndex;
  m_LastReach.GetAt(static_cast<int32_t>(pageNum)) = pageIndex;
  m_ReachCount.GetAt(static_cast<int32_t>(pageNum)) = 1;
  if (!m_ReachOrder.Add(pageNum) || !m_PageReached.Add(pageNum)) return false;
  if (!stack.PushChildren(page, true)) return false;
  while (!stack.Empty()) {
    RIRE_Object* object = stack.Pop();
    if (object->GetType() == kPDFObjReference) {
      const uint32_t objNum = static_cast<RIRE_Reference*>(object)->GetTargetNumber();
      if (!InRange(objNum) || objNum == 0) continue;
      const int32_t index = static_cast<int32_t>(objNum);
      if (m_Marks.GetAt(index) & kMarkDocLevel) continue;
      // m_LastReach serves as the visited flag. As it holds the page index, nothing has to be
      // cleared between pages: a value of 4 stops the walk of page 4 and lets page 5 through.
      if (m_LastReach.GetAt(index) == pageIndex) continue;
      RIRE_Object* target = LoadForPreparation(objNum);
      if (!target || IsPageDict(target)) continue;
      // Stamped before the children are pushed, so a reference back to this object finds it done.
      // References to absent objects or to pages are left unstamped and are not recorded.
      m_LastReach.GetAt(index) = pageIndex;
      // An outline object stays with the outlines, but a page that uses it still names it
      // among its shared objects when the outlines join the first page's section.
      if (m_Marks.GetAt(index) & kMarkOutline) {
        // Neither m_ReachCount nor m_ReachOrder changes here, which keeps the object out of the
        // page groups built in Prepare.
        if (!m_PageReached.Add(objNum)) return false;
        if (!stack.PushChildren(target, false)) return false;
        continue;
      }
      ++m_ReachCount.GetAt(index);
      if (m_FirstReach.GetAt(index) < 0) {
        m_FirstReach.GetAt(index) = pageIndex;
        if (!m_ReachOrder.Add(objNum)) return false;
      }
      if (!m_PageReached.Add(objNum)) return false;
      object = target;
    }
    if (!stack.PushChildren(object, false)) return false;
  }
  return true;
}

// Climbs the /Parent chain and gives the page the inheritable attributes it lacks. The nodes keep
// their keys for now, since other pages still have to read them; they are just listed in
// m_InheritingNodes for Prepare to strip later. False means a chain that is too deep or no memory.
bool RIRE_StandardLinearization::PushInheritedAttributes(RIRE_Dictionary* page) {
  RIRE_Object* node = page->GetResolvedItem("Parent");
  for (int32_t depth = 0; node && node->GetType() == kPDFObjDictionary; ++depth) {
    if (depth >= kMaxPageTreeDepth) return false;
    RIRE_Dictionary* parent = static_cast<RIRE_Dictionary*>(node);
    bool carries = false;
    for (const char* key : kInheritedKeys) {
      RIRE_Object* value = parent->GetItem(key);
      if (!value) continue;
      carries = true;
      // The nearest node wins. If parent and grandparent both have /Rotate, the parent's value is
      // set first and the page then has the key when the grandparent is looked at. The grandparent
      // still counts as carrying it, so its key is removed later as well.
      if (page->HasKey(key)) continue;
      // A reference is copied as a reference, so pages that inherit the same resources go on
      // sharing one object and PageWalk counts it for each of them. A direct value has one owner
      // and must be cloned.
      if (value->GetType() == kPDFObjReference) {
        page->SetReference(key, m_pDocument, static_cast<RIRE_Reference*>(value)->GetTargetNumber());
      } else {
        RIRE_Object* copy = value->Clone(1);
        if (!copy) return false;
        page->SetAt(key, copy);
      }
    }
    const uint32_t nodeNum = parent->GetObjNum();
    if (carries && nodeNum && InRange(nodeNum)) {
      uint8_t& marks = m_Marks.GetAt(static_cast<int32_t>(nodeNum));
      if (!(marks & kMarkInheriting)) {
        // kMarkPageTree keeps the node in memory: if it were released, a later load would bring
        // back the unchanged source version with the keys still in it.
        marks |= kMarkInheriting | kMarkPageTree;
        if (!m_InheritingNodes.Add(nodeNum)) return false;
      }
    }
    node = parent->GetResolvedItem("Parent");
  }
  return true;
}

// The first list to take a number keeps it, so the order of the calls in Prepare decides the
// section of an object. Zero, numbers out of range and numbers placed before count as success;
// false means only that the list could not grow.
bool RIRE_StandardLinearization::Place(CQV_TypedArray<uint32_t>& list, uint32_t objNum) {
  if (!InRange(objNum) || objNum == 0) return true;
  uint8_t& visited = m_Visited.GetAt(static_cast<int32_t>(objNum));
  if (visited) return true;
  visited = 1;
  return list.Add(objNum);
}

// Adds the page tree to the remaining objects, parents before children. Pages placed earlier are
// already visited and stay in their sections. The visited test on the kids also ends the recursion
// in a tree that refers back to itself.
bool RIRE_StandardLinearization::CollectPageTree(RIRE_Object* node, int32_t depth) {
  if (depth >= kMaxPageTreeDepth) return false;
  if (!node || node->GetType() != kPDFObjDictionary) return true;
  RIRE_Dictionary* dict = static_cast<RIRE_Dictionary*>(node);
  if (dict->GetObjNum() && !Place(m_Remaining, dict->GetObjNum())) return false;
  if (!IsPagesNode(dict)) return true;
  // The kids array can be an object of its own, and then it needs a place too. GetArray below
  // looks through the reference and would not show its number.
  RIRE_Object* kids = dict->GetItem("Kids");
  if (kids && kids->GetType() == kPDFObjReference) {
    const uint32_t kidsNum = static_cast<RIRE_Reference*>(kids)->GetTargetNumber();
    if (!Place(m_Remaining, kidsNum)) return false;
  }
  RIRE_Array* array = dict->GetArray("Kids");
  if (!array) return true;
  for (int32_t i = 0; i < array->GetCount(); ++i) {
    RIRE_Object* item = array->GetItem(i);
    if (!item || item->GetType() != kPDFObjReference) continue;
    const uint32_t kidNum = static_cast<RIRE_Reference*>(item)->GetTargetNumber();
    if (InRange(kidNum) && m_Visited.GetAt(static_cast<int32_t>(kidNum))) continue;
    RIRE_Object* kid = LoadForPreparation(kidNum);
    if (kid && !CollectPageTree(kid, depth + 1)) return false;
  }
  return true;
}

// Appends the leaves of the page tree to m_Pages in reading order, as borrowed pointers. Kids that
// are not references and nodes without a number are passed over. This must finish before
// PushInheritedAttributes runs, because that also sets kMarkPageTree, which here means that a node
// was already visited.
bool RIRE_StandardLinearization::CollectPages(RIRE_Object* node, int32_t depth) {
  if (depth >= kMaxPageTreeDepth) return false;
  if (!node || node->GetType() != kPDFObjDictionary) return true;
  RIRE_Dictionary* dict = static_cast<RIRE_Dictionary*>(node);
  const uint32_t objNum = dict->GetObjNum();
  if (!InRange(objNum) || objNum == 0) return true;
  uint8_t& marks = m_Marks.GetAt(static_cast<int32_t>(objNum));
  // A node met twice (a damaged tree) is taken once.
  if (marks & kMarkPageTree) return true;
  // The catalog (or another object of the document-level section) named as a page tree node
  // is no page: its place is before the first page's section.
  if (marks & kMarkDocLevel) return true;
  // The mark has a second use: pages are changed when attributes are pushed down, and
  // ReleasePreparationObjects and WriteList leave objects with this mark in memory.
  marks |= kMarkPageTree;
  if (!IsPagesNode(dict)) return m_Pages.Add(dict);
  RIRE_Array* kids = dict->GetArray("Kids");
  for (int32_t i = 0; kids && i < kids->GetCount(); ++i) {
    RIRE_Object* item = kids->GetItem(i);
    if (!item || item->GetType() != kPDFObjReference) continue;
    RIRE_Object* kid = LoadForPreparation(static_cast<RIRE_Reference*>(item)->GetTargetNumber());
    if (kid && !CollectPages(kid, depth + 1)) return false;
  }
  return true;
}

// Sorts the document's objects into the section lists and returns 1, or 0 when the file cannot be
// linearized or memory runs out. The order of the steps matters: document-level, outline and other
// marks must stand before the page walks, which depend on them, and the sweep for leftovers must
// come last, since it takes whatever has no place yet. The document itself is changed: inherited
// attributes move to the pages and dead opening entries leave the catalog.
int32_t RIRE_StandardLinearization::Prepare(int32_t withMetadataPacket) {
  m_bReady = 0;
  ReleasePreparationObjects();
  m_DocLevel.RemoveAll();
  m_FirstPage.RemoveAll();
  m_OtherPages.RemoveAll();
  m_Shared.RemoveAll();
  m_Remaining.RemoveAll();
  m_Outlines.RemoveAll();
  m_OwnObjects.RemoveAll();
  m_OwnStart.RemoveAll();
  m_PageReached.RemoveAll();
  m_PageReachedStart.RemoveAll();
  m_ReachOrder.RemoveAll();
  m_InheritingNodes.RemoveAll();
  m_NewMetadataObjNum = 0;
  m_bWithMetadataPacket = withMetadataPacket;
  if (!m_pDocument) return 0;
  RIRE_Dictionary* catalog = m_pDocument->GetCatalog();
  if (!catalog || !catalog->GetItem("Pages")) return 0;

  // The arrays must cover the numbers known to the document as well as those in the source's
  // table. With a last number of 50 and a table of 60 entries, last becomes 59 and the arrays get
  // 60 elements; a new metadata stream adds one more and takes number 60.
  uint32_t last = m_pDocument->GetLastNumber();
  if (RIRE_CrossReference* source = Source()) {
    const int32_t tableSize = source->m_ObjectTypes.GetSize();
    if (tableSize > 0 && static_cast<uint32_t>(tableSize - 1) > last)
      last = static_cast<uint32_t>(tableSize - 1);
  }
  const RIRE_Object* metadata = catalog->GetResolvedItem("Metadata");
  const bool newMetadata = withMetadataPacket && !(metadata && metadata->GetType() == kPDFObjStream);
  const uint32_t size = last + 1 + (newMetadata ? 1 : 0);
  // Keeps the size within a signed 32-bit count, which the arrays use.
  if (size > 0x7FFFFFF0u) return 0;
  const int32_t count = static_cast<int32_t>(size);
  if (!m_Visited.SetSize(count) || !m_Marks.SetSize(count) || !m_WasLoaded.SetSize(count) ||
      !m_FirstReach.SetSize(count) || !m_LastReach.SetSize(count) || !m_ReachCount.SetSize(count))
    return 0;
  CoreMemSet(m_Visited.GetData(), 0, size);
  CoreMemSet(m_Marks.GetData(), 0, size);
  CoreMemSet(m_WasLoaded.GetData(), 0, size);
  CoreMemSet(m_ReachCount.GetData(), 0, size * sizeof(uint32_t));
  // Page indexes start at 0, so -1 has to stand for not reached.
  for (int32_t i = 0; i < count; ++i) m_FirstReach.GetAt(i) = m_LastReach.GetAt(i) = -1;
  {
    // Notes which objects are in memory before the walks begin. They may have been changed or be
    // in use elsewhere, so the preparation must not release them.
    CQV_LockScope lock(m_pDocument->GetLock());
    void* position = m_pDocument->GetFirstPosition();
    while (position) {
      uint32_t objNum = 0;
      const RIRE_Object* object = m_pDocument->GetNextObject(position, objNum);
      if (object && objNum < size) m_WasLoaded.GetAt(static_cast<int32_t>(objNum)) = 1;
    }
  }
  if (newMetadata) m_NewMetadataObjNum = last + 1;

  // Document-level objects: the encryption dictionary, the catalog and what a viewer needs to
  // open the document, with everything they refer to.
  const uint32_t encryptNum = m_pEncryptDict ? m_pEncryptDict->GetObjNum() : 0;
  // The encryption dictionary must be the first entry of m_DocLevel: Renumber takes the first
  // number it gives to that list as m_EncryptObjNum without looking it up.
  if (encryptNum && InRange(encryptNum)) {
    m_Marks.GetAt(static_cast<int32_t>(encryptNum)) |= kMarkDocLevel;
    Place(m_DocLevel, encryptNum);
  }
  const uint32_t catalogNum = catalog->GetObjNum();
  if (!InRange(catalogNum)) return 0;
  // Marked before the walks start, so that a reference back to the catalog, from a form or an
  // action for example, does not lead through the catalog into the whole document.
  m_Marks.GetAt(static_cast<int32_t>(catalogNum)) |= kMarkDocLevel;
  if (!Place(m_DocLevel, catalogNum)) return 0;
  static const char* const kOpenKeys[] = {"ViewerPreferences", "PageMode", "OpenAction", "AcroForm",
                                          "Threads"};
  CQV_TypedArray<uint32_t> openObjects;
  for (const char* key : kOpenKeys) {
    RIRE_Object* value = catalog->GetItem(key);
    if (!value) continue;
    if (value->GetType() == kPDFObjReference) {
      const uint32_t objNum = static_cast<RIRE_Reference*>(value)->GetTargetNumber();
      // An entry whose object cannot be loaded is removed from the catalog, so the written file
      // does not refer to nothing. The loop runs over the fixed key list and not over the catalog,
      // so removing entries does not disturb it.
      if (!LoadForPreparation(objNum)) {
        catalog->RemoveAt(key);
        continue;
      }
    }
    if (!MarkWalk(value, kMarkDocLevel, &openObjects)) return 0;
  }
  for (int32_t i = 0; i < openObjects.GetSize(); ++i)
    if (!Place(m_DocLevel, openObjects.GetAt(i))) return 0;

  // The outline tree, kept for the outline hint table whatever the page mode.
  m_bOutlinesFirst = catalog->GetString("PageMode").Equal("UseOutlines") ? 1 : 0;
  CQV_TypedArray<uint32_t> outlineOrder;
  if (RIRE_Object* outlines = catalog->GetItem("Outlines"))
    if (!MarkWalk(outlines, kMarkOutline, &outlineOrder)) return 0;

  // Objects used outside the pages (page tree, names, metadata, structure, the trailer's
  // entries): a page object that one of them also uses is not private to that page.
  {
    void* position = catalog->GetFirstPosition();
    while (position) {
      CQV_ByteString key;
      RIRE_Object* value = catalog->GetNextEntry(position, key);
      if (key.Equal("Outlines")) continue;
      bool open = false;
      // Entries in kOpenKeys were walked above as document-level objects, so they are skipped
      // here. /Pages is not skipped: a resource object named by a page tree node gets kMarkOther,
      // while the pages below it are left out by MarkWalk.
      for (const char* name : kOpenKeys) open = open || key.Equal(name);
      if (!open && !MarkWalk(value, kMarkOther, nullptr)) return 0;
    }
    if (RIRE_CrossReference* source = Source()) {
      if (RIRE_Dictionary* trailer = source->GetTrailer()) {
        void* at = trailer->GetFirstPosition();
        while (at) {
          CQV_ByteString key;
          RIRE_Object* value = trailer->GetNextEntry(at, key);
          // The catalog and the encryption dictionary are handled above; the other two keys
          // describe the layout of the source file.
          if (key.Equal("Root") || key.Equal("Encrypt") || key.Equal("Prev") || key.Equal("XRefStm"))
            continue;
          if (!MarkWalk(value, kMarkOther, nullptr)) return 0;
        }
      }
    }
  }

  // Pages: inherited attributes first, then each page's walk.
  // One walk of the tree gives the pages in order; asking the document page by page would
  // search the tree once per page.
  m_Pages.RemoveAll();
  if (!CollectPages(catalog->GetResolvedItem("Pages"), 0)) {
    ReleasePreparationObjects();
    return 0;
  }
  m_PageCount = m_Pages.GetSize();
  // A linearized file is laid out around its first page: without one there is nothing to
  // linearize, and the caller keeps the file as it is.
  if (m_PageCount == 0) {
    ReleasePreparationObjects();
    return 0;
  }
  for (int32_t i = 0; i < m_PageCount; ++i) {
    // Page p's reached objects lie from m_PageReachedStart[p] up to m_PageReachedStart[p + 1], and
    // the entry added after the loop closes the last range. Attributes are pushed down before the
    // walk, so inherited resources are reached as part of the page.
    if (!m_PageReachedStart.Add(m_PageReached.GetSize())) return 0;
    RIRE_Dictionary* page = m_Pages.GetAt(i);
    if (!PushInheritedAttributes(page)) return 0;
    if (!PageWalk(page, i)) return 0;
  }
  if (!m_PageReachedStart.Add(m_PageReached.GetSize())) return 0;
  // Readers expect inheritable attributes on the pages only once they were pushed down.
  for (int32_t i = 0; i < m_InheritingNodes.GetSize(); ++i) {
    RIRE_Object* node = m_pDocument->GetObjectByNumber(m_InheritingNodes.GetAt(i));
    if (!node || node->GetType() != kPDFObjDictionary) continue;
    for (const char* key : kInheritedKeys) static_cast<RIRE_Dictionary*>(node)->RemoveAt(key);
  }

  // Grouping, in the order of first reach: own objects of one page, shared objects of several.
  if (m_PageCount > 0) {
    // A counting sort by page. Counts go one slot higher than their page and are then summed:
    // pages with 2, 0 and 3 own objects give 0 2 0 3, then 0 2 2 5, so page 1 has an empty range
    // and page 2 owns entries 2 to 4.
    if (!m_OwnStart.SetSize(m_PageCount + 1)) return 0;
    CoreMemSet(m_OwnStart.GetData(), 0, sizeof(int32_t) * (m_PageCount + 1));
    CQV_TypedArray<uint32_t> firstShared;
    CQV_TypedArray<int32_t> ownPage;
    for (int32_t i = 0; i < m_ReachOrder.GetSize(); ++i) {
      const uint32_t objNum = m_ReachOrder.GetAt(i);
      const int32_t index = static_cast<int32_t>(objNum);
      const int32_t page = m_FirstReach.GetAt(index);
      const bool other = (m_Marks.GetAt(index) & kMarkOther) != 0;
      const bool own = m_ReachCount.GetAt(index) == 1 && !other;
      if (own) {
        if (!ownPage.Add(page)) return 0;
        ++m_OwnStart.GetAt(page + 1);
      } else if (page == 0) {
        // An object the first page needs goes into its section even when other pages or the
        // catalog use it too, because the section must be complete by itself.
        if (!firstShared.Add(objNum)) return 0;
      } else if (m_ReachCount.GetAt(index) > 1) {
        if (!m_Shared.Add(objNum)) return 0;
      }
    }
    for (int32_t p = 0; p < m_PageCount; ++p) m_OwnStart.GetAt(p + 1) += m_OwnStart.GetAt(p);
    if (!m_OwnObjects.SetSize(m_OwnStart.GetAt(m_PageCount))) return 0;
    CQV_TypedArray<int32_t> fill;
    if (!fill.Copy(m_OwnStart)) return 0;
    int32_t ownIndex = 0;
    for (int32_t i = 0; i < m_ReachOrder.GetSize(); ++i) {
      const uint32_t objNum = m_ReachOrder.GetAt(i);
      const int32_t index = static_cast<int32_t>(objNum);
      // Must be the same test as for own above: ownPage has one entry for each object that passed
      // there, and ownIndex moves along with it. A difference would hand objects to the wrong
      // page.
      if (m_ReachCount.GetAt(index) != 1 || (m_Marks.GetAt(index) & kMarkOther)) continue;
      const int32_t page = ownPage.GetAt(ownIndex++);
      // fill is a copy of the range starts that moves on as entries are stored, so m_OwnStart
      // stays intact. The order of first reach is kept, and PageWalk records the page object ahead
      // of what it uses, which leaves it at the front of its range.
      m_OwnObjects.GetAt(fill.GetAt(page)++) = objNum;
    }
    for (int32_t i = m_OwnStart.GetAt(0); i < m_OwnStart.GetAt(1); ++i)
      if (!Place(m_FirstPage, m_OwnObjects.GetAt(i))) return 0;
    for (int32_t i = 0; i < firstShared.GetSize(); ++i)
      if (!Place(m_FirstPage, firstShared.GetAt(i))) return 0;
    for (int32_t i = m_OwnStart.GetAt(1); i < m_OwnStart.GetAt(m_PageCount); ++i)
      if (!Place(m_OtherPages, m_OwnObjects.GetAt(i))) return 0;
    CQV_TypedArray<uint32_t> shared;
    if (!shared.Copy(m_Shared)) return 0;
    // Place appends to the list it is given, so the candidates are moved to a copy and m_Shared is
    // filled again with those that have no place yet.
    m_Shared.RemoveAll();
    for (int32_t i = 0; i < shared.GetSize(); ++i)
      if (!Place(m_Shared, shared.GetAt(i))) return 0;
  }
  // Only outline objects placed here enter m_Outlines; one that already has a place in another
  // section is left out. Their relative order is that of the walk, also when they join the first
  // page's section.
  for (int32_t i = 0; i < outlineOrder.GetSize(); ++i) {
    const uint32_t objNum = outlineOrder.GetAt(i);
    if (m_Visited.GetAt(static_cast<int32_t>(objNum))) continue;
    if (!Place(m_bOutlinesFirst ? m_FirstPage : m_Remaining, objNum)) return 0;
    if (!m_Outlines.Add(objNum)) return 0;
  }

  // Has to run before the sweeps below, which would otherwise add the old linearization dictionary
  // and hint streams to the remaining objects.
  DropSourceLinearization();

  // The rest: the page tree, thumbnails, then every other object.
  if (!CollectPageTree(catalog->GetResolvedItem("Pages"), 0)) {
    ReleasePreparationObjects();
    return 0;
  }
  for (int32_t i = 0; i < m_PageCount; ++i) {
    RIRE_Object* thumb = m_Pages.GetAt(i)->GetItem("Thumb");
    if (thumb && thumb->GetType() == kPDFObjReference &&
        !Place(m_Remaining, static_cast<RIRE_Reference*>(thumb)->GetTargetNumber()))
      return 0;
  }
  if (RIRE_CrossReference* source = Source()) {
    const int32_t tableSize = source->m_ObjectTypes.GetSize();
    // Number 0 is never an object. Object streams and cross-reference streams of the source are
    // containers for its own layout: their contents are written as separate objects and a new
    // table is built, so the containers are not taken over.
    for (int32_t n = 1; n < tableSize && n < count; ++n) {
      const uint8_t type = source->m_ObjectTypes.GetAt(n);
      if (type == kXRefFree || type == kXRefObjectStream || IsExcluded(static_cast<uint32_t>(n))) continue;
      bool xrefStream = false;
      for (int32_t i = 0; i < source->m_XRefStreamNumbers.GetSize(); ++i)
        xrefStream = xrefStream || source->m_XRefStreamNumbers.GetAt(i) == static_cast<uint32_t>(n);
      if (!xrefStream && !Place(m_Remaining, static_cast<uint32_t>(n))) return 0;
    }
  }
  {
    CQV_TypedArray<uint32_t> extra;
    CQV_LockScope lock(m_pDocument->GetLock());
    void* position = m_pDocument->GetFirstPosition();
    while (position) {
      uint32_t objNum = 0;
      const RIRE_Object* object = m_pDocument->GetNextObject(position, objNum);
      if (!object || object->m_ObjNum == kPlaceholderObjNum || IsExcluded(objNum) || !InRange(objNum))
        continue;
      // The sweep above covered the numbers the source's table has in use. What is left are
      // objects that exist only in memory, under numbers the source counts as free.
      if (SourceType(objNum) != kXRefFree) continue;
      if (!extra.Add(objNum)) return 0;
    }
    for (int32_t i = 0; i < extra.GetSize(); ++i)
      if (!Place(m_Remaining, extra.GetAt(i))) return 0;
  }
  // The objects loaded here stay for the write, which releases each once written.
  m_bReady = 1;
  return 1;
}

// Finds the linearization dictionary of the source and its hint streams and marks them visited
// without adding them to a list, which is what keeps them from being written. Does nothing when
// the first object is already placed or has no /Linearized key.
void RIRE_StandardLinearization::DropSourceLinearization() {
  RIRE_CrossReference* source = Source();
  if (!source) return;
  const int32_t count = source->m_ObjectTypes.GetSize();
  // A linearized source starts with its linearization dictionary, the file's first object.
  uint32_t first = 0;
  int64_t lowest = 0;
  for (int32_t n = 1; n < count; ++n) {
    if (source->m_ObjectTypes.GetAt(n) != kXRefAtOffset) continue;
    const int64_t offset = source->m_ObjectOffsets.GetAt(n);
    // Object numbers say nothing about position, so the lowest offset decides. With object 41 at
    // offset 15 and object 1 at offset 9000, object 41 is the one to look at.
    if (offset > 0 && (first == 0 || offset < lowest)) {
      first = static_cast<uint32_t>(n);
      lowest = offset;
    }
  }
  if (!InRange(first) || m_Visited.GetAt(static_cast<int32_t>(first))) return;
  const RIRE_Object* object = LoadForPreparation(first);
  if (!object || object->GetType() != kPDFObjDictionary) return;
  const RIRE_Dictionary* dict = static_cast<const RIRE_Dictionary*>(object);
  if (!dict->HasKey("Linearized")) return;
  // Nothing refers to it or to the hint streams that its /H places (offset, length pairs):
  // this file gets its own, so they are left out rather than copied as dead objects.
  m_Visited.GetAt(static_cast<int32_t>(first)) = 1;
  const RIRE_Array* hints = dict->GetArray("H");
  // An entry such as [5120 900] leads to the object that starts at offset 5120; the length is not
  // needed. The object must also be a stream, so a wrong offset does not drop some other object.
  for (int32_t i = 0; hints && i + 1 < hints->GetCount(); i += 2) {
    const int64_t offset = hints->GetItem(i) ? hints->GetItem(i)->GetInteger64() : 0;
    for (int32_t n = 1; offset > 0 && n < count; ++n) {
      if (source->m_ObjectTypes.GetAt(n) != kXRefAtOffset || source->m_ObjectOffsets.GetAt(n) != offset)
        continue;
      const RIRE_Object* hint =
          InRange(static_cast<uint32_t>(n)) && !m_Visited.GetAt(n) ? LoadForPreparation(n) : nullptr;
      if (hint && hint->GetType() == kPDFObjStream) m_Visited.GetAt(n) = 1;
      break;
    }
  }
}

// A number out of range is passed over and still reported as success. The caller has used up the
// new number in either case.
bool RIRE_StandardLinearization::GiveNumber(uint32_t oldNum, uint32_t newNum) {
  if (!InRange(oldNum)) return true;
  m_OldToNew.GetAt(static_cast<int32_t>(oldNum)) = newNum;
  return true;
}

// Gives new numbers for one save and leaves the section lists as they are, so the same preparation
// can be saved again. With 40 objects in the three main lists, the linearization dictionary gets
// 41, a direct encryption dictionary 42, eight document-level and first-page objects 43 to 50 and
// the hint stream 51. The order inside the lists is also the order in which PassOne writes them.
bool RIRE_StandardLinearization::Renumber() {
  m_OffsetTable.Clear();
  m_SizeTable.Clear();
  const int32_t size = m_Visited.GetSize();
  if (!m_OldToNew.SetSize(size)) return false;
  CoreMemSet(m_OldToNew.GetData(), 0, sizeof(uint32_t) * size);
  // The number of a new metadata stream joins the remaining objects once, however many saves.
  if (m_NewMetadataObjNum && !Place(m_Remaining, m_NewMetadataObjNum)) return false;
  // Without object streams every object is written plainly; the main section comes first in
  // numbering although it follows the first page in the file.
  uint32_t counter = 1;
  const CQV_TypedArray<uint32_t>* mainLists[] = {&m_OtherPages, &m_Shared, &m_Remaining};
  for (const CQV_TypedArray<uint32_t>* list : mainLists)
    for (int32_t i = 0; i < list->GetSize(); ++i)
      if (!GiveNumber(list->GetAt(i), counter++)) return false;
  m_NextMainNum = counter;
  m_LinearizationDictNum = counter++;
  m_EncryptObjNum = 0;
  // A direct encryption dictionary needs a number of its own, so the counter moves on. One that is
  // an object already is the first entry of m_DocLevel and receives this same number in the loop
  // below.
  if (m_pEncryptDict) {
    m_EncryptObjNum = counter;
    if (m_pEncryptDict->GetObjNum() == 0) ++counter;
  }
  const CQV_TypedArray<uint32_t>* firstLists[] = {&m_DocLevel, &m_FirstPage};
  for (const CQV_TypedArray<uint32_t>* list : firstLists)
    for (int32_t i = 0; i < list->GetSize(); ++i)
      if (!GiveNumber(list->GetAt(i), counter++)) return false;
  // The hint stream takes the highest number of the first section, although its bytes come before
  // the objects of that section.
  m_HintStreamNum = m_LastFirstPageNum = counter;
  m_NextFirstPageNum = counter;
  // Numbers asked for later (references to objects that were never placed) lie beyond every
  // section, so they never collide with a written object.
  m_Counter = counter + 1;
  // The first own object of page 0 is the page itself; its new number becomes the /O value in the
  // linearization dictionary. It stays 0 if that page has no own objects.
  m_FirstPageObjNum = 0;
  if (m_PageCount > 0 && m_OwnStart.GetSize() > 1 && m_OwnStart.GetAt(1) > 0)
    m_FirstPageObjNum = m_OldToNew.GetAt(static_cast<int32_t>(m_OwnObjects.GetAt(0)));
  return m_OffsetTable.Reserve(1, counter) && m_SizeTable.Reserve(1, counter);
}

// Translates the lists of old numbers into the written numbers that the hint tables use. Needs the
// numbering from Renumber, and must run before PassOne sizes the hint area, because the size
// depends on how many entries there are.
bool RIRE_StandardLinearization::BuildHintSource() {
  RIRE_HintSource& hints = m_HintSource;
  hints.m_PageObjects.RemoveAll();
  hints.m_PageStart.RemoveAll();
  hints.m_PageShared.RemoveAll();
  hints.m_PageSharedStart.RemoveAll();
  hints.m_SharedObjects.RemoveAll();
  hints.m_Outlines.RemoveAll();
  hints.m_FirstPageEntries = m_FirstPage.GetSize();
  // Shared table index of each written number, 0 when not in the table.
  CQV_TypedArray<int32_t> sharedIndex;
  const int32_t size = m_Visited.GetSize();
  if (!sharedIndex.SetSize(size)) return false;
  CoreMemSet(sharedIndex.GetData(), 0, sizeof(int32_t) * size);
  int32_t next = 0;
  for (int32_t i = 0; i < m_FirstPage.GetSize(); ++i) {
    const uint32_t oldNum = m_FirstPage.GetAt(i);
    if (!hints.m_SharedObjects.Add(m_OldToNew.GetAt(static_cast<int32_t>(oldNum)))) return false;
    // The table position is stored plus one, so that the zeroed array can mean absent. With eight
    // first-page objects, the third shared object has position 10 and is stored as 11; the page
    // loop below subtracts the one again.
    sharedIndex.GetAt(static_cast<int32_t>(oldNum)) = ++next;
  }
  for (int32_t i = 0; i < m_Shared.GetSize(); ++i) {
    const uint32_t oldNum = m_Shared.GetAt(i);
    if (!hints.m_SharedObjects.Add(m_OldToNew.GetAt(static_cast<int32_t>(oldNum)))) return false;
    sharedIndex.GetAt(static_cast<int32_t>(oldNum)) = ++next;
  }
  for (int32_t p = 0; p < m_PageCount; ++p) {
    if (!hints.m_PageStart.Add(hints.m_PageObjects.GetSize()) ||
        !hints.m_PageSharedStart.Add(hints.m_PageShared.GetSize()))
      return false;
    if (p == 0) {
      // The first page's entry covers the whole first-page section and names no shared objects.
      for (int32_t i = 0; i < m_FirstPage.GetSize(); ++i)
        if (!hints.m_PageObjects.Add(m_OldToNew.GetAt(static_cast<int32_t>(m_FirstPage.GetAt(i)))))
          return false;
      continue;
    }
    for (int32_t i = m_OwnStart.GetAt(p); i < m_OwnStart.GetAt(p + 1); ++i)
      if (!hints.m_PageObjects.Add(m_OldToNew.GetAt(static_cast<int32_t>(m_OwnObjects.GetAt(i)))))
        return false;
    for (int32_t i = m_PageReachedStart.GetAt(p); i < m_PageReachedStart.GetAt(p + 1); ++i) {
      // Own objects of a page are not in the table, read as 0 and are skipped. Objects of the
      // first page's section that this page uses do have a position and are named here.
      const int32_t index = sharedIndex.GetAt(static_cast<int32_t>(m_PageReached.GetAt(i)));
      if (index > 0 && !hints.m_PageShared.Add(static_cast<uint32_t>(index - 1))) return false;
    }
  }
  // Closes the last range in both start lists, giving them one entry more than there are pages.
  if (m_PageCount > 0 && (!hints.m_PageStart.Add(hints.m_PageObjects.GetSize()) ||
                          !hints.m_PageSharedStart.Add(hints.m_PageShared.GetSize())))
    return false;
  for (int32_t i = 0; i < m_Outlines.GetSize(); ++i)
    if (!hints.m_Outlines.Add(m_OldToNew.GetAt(static_cast<int32_t>(m_Outlines.GetAt(i))))) return false;
  return true;
}

// Starts a linearized save, or a plain one when Prepare has not succeeded. Returns 1 for success
// and 0 for failure. If the caller asked for a progressive save, 1 means only that it has begun,
// and Continue has to be called until it returns 0 or -1.
int32_t RIRE_StandardLinearization::Create(IQV_FileWrite* stream, uint32_t flags) {
  if (!m_bReady) return RIRE_Creator::Create(static_cast<IQV_StreamWrite*>(stream), flags);
  if (!stream) return 0;
  m_pOutput = stream;
  // Object streams are not combined with the linearized layout here.
  const uint32_t linearizedFlags = flags & ~(kCreateIncremental | kCreateNoOriginal | kCreateObjectStreams);
  // The base class is told to work progressively whatever the caller wants, so that the steps are
  // driven by Continue in this class. The caller's own choice is put back into m_Flags right
  // afterwards.
  if (!RIRE_Creator::Create(static_cast<IQV_StreamWrite*>(stream), linearizedFlags | kCreateProgressive))
    return 0;
  m_Flags = linearizedFlags;
  // A failed install sets the stage to -1, which makes Continue return -1 without writing.
  if (m_Stage >= 0 && !InstallRenumberingHandler()) m_Stage = -1;
  if (m_Flags & kCreateProgressive) return 1;
  return Continue(nullptr) == 0 ? 1 : 0;
}

// Returns 0 when the file is complete, -1 on failure and a positive stage when paused. A step
// reports a negative number for failure, 1 for a pause, or else the next stage. Stages below 20
// write the header, those below 80 run PassOne, those below 90 write the main table and the rest
// the trailer. PassOne and FinalPass take no pause object and run to their end in one call.
int32_t RIRE_StandardLinearization::Continue(IQV_PauseCheck* pause) {
  if (!m_bReady) return RIRE_Creator::Continue(pause);
  if (m_Stage < 0) return -1;
  while (m_Stage < 100) {
    int32_t result = -1;
    if (m_Stage < 20) {
      result = HeaderStage(pause);
      // Applied after each header call, so that PassOne and the main table work with plain objects
      // and a classic table. FinalPass depends on this when it computes /T from the text of such a
      // table.
      m_Flags &= ~kCreateObjectStreams;
      if (m_pXRefStream) {
        delete m_pXRefStream;
        m_pXRefStream = nullptr;
      }
    } else if (m_Stage < 80) {
      result = PassOne();
    } else if (m_Stage < 90) {
      result = XRefStage(pause);
      // Kept for FinalPass, which writes the position into /T and into /Prev of the first section.
      if (result == 90) m_MainXRefOffset = m_XRefOffset;
    } else {
      result = TrailerStage(pause);
      // The file must be complete before the reserved areas are filled, since the linearization
      // dictionary states the total length.
      if (result == 100) result = FinalPass() < 0 ? -1 : 100;
    }
    if (result < 0) {
      m_Stage = -1;
      m_bSaveSucceeded = 0;
      RemoveRenumberingHandler();
      ReleasePreparationObjects();
      EndSave();
      return -1;
    }
    // A pause at stage 0 is reported as 1, because 0 would tell the caller that the save is
    // finished.
    if (result == 1) return m_Stage > 0 ? m_Stage : 1;
    m_Stage = result;
  }
  RemoveRenumberingHandler();
  ReleasePreparationObjects();
  m_bSaveSucceeded = 1;
  EndSave();
  m_Stage = -1;
  m_Progress = 100;
  return 0;
}

// Writes the objects of one section in list order and records offset and size under their new
// numbers. A number without an object is skipped and keeps offset 0, which FinalPass turns into a
// free entry.
int32_t RIRE_StandardLinearization::WriteList(const CQV_TypedArray<uint32_t>& list) {
  RIRE_Dictionary* catalog = m_pDocument->GetCatalog();
  for (int32_t i = 0; i < list.GetSize(); ++i) {
    const uint32_t oldNum = list.GetAt(i);
    const uint32_t newNum = MapObjNum(oldNum);
    const bool isNewMetadata = m_NewMetadataObjNum && oldNum == m_NewMetadataObjNum;
    // Has to be asked before GetObjectByNumber, which can load the object; afterwards it would
    // look as if it had been in memory all along.
    const bool wasLoaded = IsLoaded(oldNum);
    RIRE_Object* object = isNewMetadata ? nullptr : m_pDocument->GetObjectByNumber(oldNum);
    if (!object && !isNewMetadata) continue;
    if (object && (IsXRefStreamObject(object) || object->m_ObjNum == kPlaceholderObjNum)) continue;
    const int64_t start = m_Offset;
    m_OffsetTable.Set(newNum, start);
    const bool isCatalog = object && object == catalog;
    const bool addMetadata = isCatalog && m_NewMetadataObjNum && m_bWithMetadataPacket;
    // The reference exists just while the catalog is written and is removed again below, so the
    // open document does not keep a link to a stream it does not contain.
    if (addMetadata) catalog->SetReference("Metadata", m_pDocument, m_NewMetadataObjNum);
    int32_t result = 0;
    const bool isMetadata = isNewMetadata || (object && object == m_pMetadataStream);
    if (isMetadata && m_bWithMetadataPacket) {
      result = WriteMetadataPacket(this, oldNum, isNewMetadata ? nullptr : static_cast<RIRE_Stream*>(object));
    } else {
      result = WriteIndirectObject(oldNum, object);
    }
    if (addMetadata) catalog->RemoveAt("Metadata");
    if (object && InRange(oldNum)) {
      uint8_t& marks = m_Marks.GetAt(static_cast<int32_t>(oldNum));
      // An object that was loaded for this save is dropped as soon as it is written, which keeps a
      // large document from piling up in memory. The catalog, the metadata stream and page tree
      // objects stay. Clearing the held mark tells ReleasePreparationObjects that nothing is left
      // to do. The object pointer must not be used after this block.
      const bool loadedHere = !wasLoaded || (marks & kMarkHeldForWrite);
      marks &= static_cast<uint8_t>(~kMarkHeldForWrite);
      if (loadedHere && !isCatalog && object != m_pMetadataStream && !(marks & kMarkPageTree))
        m_pDocument->DeleteNumberedObject(oldNum);
    }
    if (result < 0) return -1;
    // The size spans the whole written object, taken from the output position before and after.
    // The hint tables are computed from these values, so they must be recorded even where no
    // offset would be needed.
    m_SizeTable.Set(newNum, static_cast<uint32_t>(m_Offset - start));
  }
  return 0;
}

// Produces the part of the first trailer that does not depend on final offsets. PassOne calls it
// to measure the room and FinalPass to write it, both after Renumber, since MapObjNum needs the
// new numbers.
bool RIRE_StandardLinearization::BuildFirstPageTrailerKeys(CQV_BinaryBuffer& out) {
  // Keys are copied from the source's trailer when it was read as it stands. With a rebuilt or
  // absent trailer, /Root and /Info are made from the document instead, and an info dictionary
  // without a number is left out.
  RIRE_Dictionary* trailer = m_pParser && !m_pParser->IsRebuilt() ? m_pParser->GetTrailer() : nullptr;
  // Keys that describe the source's own table or stream, or that FinalPass writes itself, such as
  // /Size, /Prev, /Encrypt and /ID. Copying them would give the trailer a key twice or a wrong
  // value.
  static const char* const kRegenerated[] = {"Encrypt", "Size",    "Filter", "Index",       "Length", "Prev",
                                             "W",       "XRefStm", "ID",     "DecodeParms", "Type"};
  if (trailer) {
    void* position = trailer->GetFirstPosition();
    while (position) {
      CQV_ByteString key;
      const RIRE_Object* value = trailer->GetNextEntry(position, key);
      bool skip = false;
      for (const char* name : kRegenerated) skip = skip || key.Equal(name);
      if (skip) continue;
      if (!AppendText(out, "/") || !AppendBytes(out, EncodeNameEscapes(key)) ||
          WritePlainObject(value, out) < 0)
        return false;
    }
    return true;
  }
  RIRE_Dictionary* catalog = m_pDocument->GetCatalog();
  if (!AppendText(out, "\r\n/Root ") || !AppendNumber(out, MapObjNum(catalog ? catalog->GetObjNum() : 0)) ||
      !AppendText(out, " 0 R\r\n"))
    return false;
  if (RIRE_Dictionary* info = m_pDocument->GetInfo()) {
    if (info->GetObjNum() &&
        (!AppendText(out, "/Info ") || !AppendNumber(out, MapObjNum(info->GetObjNum())) ||
         !AppendText(out, " 0 R\r\n")))
      return false;
  }
  return true;
}

// Writes the body once from front to back. Three areas whose contents depend on later offsets go
// out as blanks first: the linearization dictionary, the first cross-reference section and the
// hint stream. Then come the document-level and first-page objects and finally the three main
// lists. Returns 80, the stage that writes the main table.
int32_t RIRE_StandardLinearization::PassOne() {
  if (!Renumber() || !BuildHintSource()) return -1;
  m_LinearizationDictOffset = m_Offset;
  CQV_BinaryBuffer spaces;
  if (!spaces.AppendFill(' ', kLinearizationDictReserve) || !spaces.AppendBlock("\r\n", 2)) return -1;
  if (!WriteBytes(spaces.GetBuffer(), static_cast<uint64_t>(spaces.GetSize()))) return -1;

  m_FirstPageXRefOffset = m_Offset;
  CQV_BinaryBuffer trailerKeys;
  if (!BuildFirstPageTrailerKeys(trailerKeys)) return -1;
  const uint32_t entries = m_LastFirstPageNum - m_LinearizationDictNum;
  // The trailer copies the source's own keys, so their length is reserved on top.
  const uint64_t reserve =
      static_cast<uint64_t>(entries) * 20 + 512 + static_cast<uint64_t>(trailerKeys.GetSize());
  if (reserve > 0x7FFFFFF0u) return -1;
  m_FirstPageXRefReserve = static_cast<uint32_t>(reserve);
  spaces.Clear();
  if (!spaces.AppendFill(' ', static_cast<int32_t>(reserve)) || !spaces.AppendBlock("\r\n", 2)) return -1;
  if (!WriteBytes(spaces.GetBuffer(), static_cast<uint64_t>(spaces.GetSize()))) return -1;

  m_HintAreaOffset = m_Offset;
  CQV_BinaryBuffer hint;
  int32_t sharedPosition = 0;
  int32_t outlinePosition = 0;
  // No object has been written yet, so offsets and sizes are unknown. The build with placeholder
  // lengths serves only to find the largest size the tables can take; its contents are thrown
  // away.
  const int32_t bytes = RIRE_HintTables::Build(m_HintSource, m_OffsetTable, m_SizeTable, 0, true, hint,
                                               sharedPosition, outlinePosition);
  if (bytes < 0) return -1;
  m_HintReserve = static_cast<uint32_t>(bytes) + kHintFramingReserve;
  spaces.Clear();
  if (!spaces.AppendFill(' ', static_cast<int32_t>(m_HintReserve))) return -1;
  if (!WriteBytes(spaces.GetBuffer(), static_cast<uint64_t>(spaces.GetSize()))) return -1;

  // A direct encryption dictionary has no number and so is in no list; it is written here as an
  // object of its own under the number Renumber set aside.
  if (m_pEncryptDict && m_pEncryptDict->GetObjNum() == 0) {
    const int64_t start = m_Offset;
    m_OffsetTable.Set(m_EncryptObjNum, start);
    CQV_BinaryBuffer text;
    if (!WriteText(DecimalText(m_EncryptObjNum)) || !WriteText(" 0 obj\r\n") ||
        WritePlainObject(m_pEncryptDict, text) < 0 ||
        !WriteBytes(text.GetBuffer(), static_cast<uint64_t>(text.GetSize())) || !WriteText("\r\nendobj\r\n"))
      return -1;
    m_SizeTable.Set(m_EncryptObjNum, static_cast<uint32_t>(m_Offset - start));
  }
  m_bFirstPageMode = 1;
  if (WriteList(m_DocLevel) < 0 || WriteList(m_FirstPage) < 0) return -1;
  // The end of the first page's section, used for /E, so it must be taken before the first object
  // of another page is written.
  m_FirstPageEnd = m_Offset;
  m_bFirstPageMode = 0;
  if (WriteList(m_OtherPages) < 0 || WriteList(m_Shared) < 0 || WriteList(m_Remaining) < 0) return -1;
  SetMainXRefOffset(m_Offset);
  return 80;
}

// Builds the complete hint stream object: tables, then compression, then encryption, and the
// framing around the result. It needs the final offsets and sizes of the objects, so PassOne must
// be finished. False leaves the contents of object undefined.
bool RIRE_StandardLinearization::BuildHintObject(int64_t hintLength, CQV_BinaryBuffer& object) {
  object.Clear();
  CQV_BinaryBuffer data;
  int32_t sharedPosition = 0;
  int32_t outlinePosition = 0;
  if (RIRE_HintTables::Build(m_HintSource, m_OffsetTable, m_SizeTable, hintLength, false, data,
                             sharedPosition, outlinePosition) < 0)
    return false;
  const uint8_t* bytes = data.GetBuffer();
  uint32_t size = static_cast<uint32_t>(data.GetSize());
  uint8_t* packed = nullptr;
  uint32_t packedSize = 0;
  if (m_bCompress) FlateCompressBlock(bytes, size, &packed, &packedSize);
  // Tiny tables can grow when deflated; they are stored as they are then.
  const bool compressed = packed && packedSize && packedSize < size;
  if (compressed) {
    bytes = packed;
    size = packedSize;
  }
  // The hint stream is a stream of the file like any other: encrypted when the file is.
  RIRE_CryptoHandler* handler = m_pOutputCryptoHandler ? m_pOutputCryptoHandler : m_pCryptoHandler;
  uint8_t* sealed = nullptr;
  if (handler) {
    uint32_t room = handler->EncryptedSize(m_HintStreamNum, 0, bytes, size);
    sealed = static_cast<uint8_t*>(CoreMemAlloc(room ? room : 1, 1));
    if (!sealed || !handler->EncryptData(m_HintStreamNum, 0, bytes, size, sealed, room)) {
      CoreMemFree(sealed);
      CoreMemFree(packed);
      return false;
    }
    bytes = sealed;
    // room went in as the size of the buffer and comes back from EncryptData as the number of
    // bytes used, which is what /Length has to state.
    size = room;
  }
  bool ok = AppendNumber(object, m_HintStreamNum) && AppendText(object, " 0 obj\r\n<<") &&
            (!compressed || AppendText(object, "/Filter/FlateDecode")) && AppendText(object, "/Length ") &&
            AppendNumber(object, size);
  // The positions count within the packed tables before compression and encryption, so these steps
  // do not change them. A position of 0 means there is no such table and leaves the key out.
  if (ok && sharedPosition) ok = AppendText(object, "/S ") && AppendNumber(object, sharedPosition);
  if (ok && outlinePosition) ok = AppendText(object, "/O ") && AppendNumber(object, outlinePosition);
  ok = ok && AppendText(object, ">>stream\r\n") && object.AppendBlock(bytes, static_cast<int32_t>(size)) &&
       AppendText(object, "\r\nendstream\r\nendobj\r\n");
  CoreMemFree(sealed);
  CoreMemFree(packed);
  return ok;
}

// Fills the areas that PassOne left blank, using positions gathered during the save. Each piece is
// checked against its area before it is written there, because one byte too many would overwrite
// the next area or object. Nothing is moved or appended, so the recorded offsets stay true.
int32_t RIRE_StandardLinearization::FinalPass() {
  if (!m_pOutput) return -1;
  // The hint object fills its whole reserved area: it starts the area and spaces after its
  // endobj pad it to the end. /H gives the area, so the length that the table locations
  // leave out is known before the tables are built, and one build gives the final bytes (a
  // length taken from the compressed tables themselves can flip between two values forever).
  const int64_t hintStart = m_HintAreaOffset;
  m_HintLength = m_HintReserve;
  CQV_BinaryBuffer hint;
  if (!BuildHintObject(m_HintLength, hint)) return -1;
  const int64_t objectLength = hint.GetSize();
  if (objectLength > m_HintLength) return -1;
  if (!hint.AppendFill(' ', static_cast<int32_t>(m_HintLength - objectLength))) return -1;

  // Read after the trailer was written; the writes below stay inside the file, so this is also the
  // final length for /L.
  const int64_t fileLength = m_pOutput->GetSize();
  if (!m_pOutput->Flush()) return -1;
  // A UTF-8 string written raises the version to 2.0 on the way; "%PDF-1.7" and "%PDF-2.0"
  // take the same room.
  const CQV_ByteString header = FileHeaderText();
  if (header.GetLength() == 8 && !m_pOutput->WriteBlockAt(header.c_str(), 0, 8)) return -1;
  if (!m_pOutput->WriteBlockAt(hint.GetBuffer(), hintStart, static_cast<uint64_t>(m_HintLength))) return -1;
  m_OffsetTable.Set(m_HintStreamNum, hintStart);
  m_SizeTable.Set(m_HintStreamNum, static_cast<uint32_t>(m_HintLength));

  char xrefHead[64];
  const int headLength = std::snprintf(xrefHead, sizeof xrefHead, "xref\r\n%d %d\r", 0,
                                       static_cast<int32_t>(m_LinearizationDictNum));
  CQV_BinaryBuffer dict;
  bool ok = AppendNumber(dict, m_LinearizationDictNum) && AppendText(dict, " 0 obj\r\n<</Linearized 1 /L ") &&
            AppendNumber(dict, fileLength) && AppendText(dict, " /H [ ") && AppendNumber(dict, hintStart) &&
            AppendText(dict, " ") && AppendNumber(dict, m_HintLength) && AppendText(dict, " ] /O ") &&
            AppendNumber(dict, m_FirstPageObjNum) && AppendText(dict, " /E ") &&
            AppendNumber(dict, m_FirstPageEnd) && AppendText(dict, " /N ") &&
            AppendNumber(dict, m_PageCount) && AppendText(dict, " /T ") &&
            AppendNumber(dict, m_MainXRefOffset + headLength) && AppendText(dict, " >>\r\nendobj\r\n");
  // What the dictionary does not use of its 200 bytes stays blank, which readers skip as white
  // space.
  if (!ok || dict.GetSize() > kLinearizationDictReserve) return -1;
  if (!m_pOutput->WriteBlockAt(dict.GetBuffer(), m_LinearizationDictOffset,
                               static_cast<uint64_t>(dict.GetSize())))
    return -1;
  // Recorded before the table below is built, which takes the dictionary's own entry from here.
  m_OffsetTable.Set(m_LinearizationDictNum, m_LinearizationDictOffset);
  m_SizeTable.Set(m_LinearizationDictNum, static_cast<uint32_t>(dict.GetSize()));

  // The first-page section starts with "xref" itself, where the file's startxref points.
  CQV_BinaryBuffer section;
  ok = AppendText(section, "xref\r\n") &&
       AppendBytes(section, FormatXRefSubsectionHeader(m_LinearizationDictNum,
                                                       m_LastFirstPageNum - m_LinearizationDictNum + 1));
  // The range includes both ends, from the linearization dictionary to the hint stream, which is
  // why the header above counts one more than the difference. No object starts at offset 0, so 0
  // can stand for a number that was never written.
  for (uint32_t n = m_LinearizationDictNum; ok && n <= m_LastFirstPageNum; ++n) {
    const int64_t offset = m_OffsetTable.Get(n);
    ok = AppendBytes(section,
                     offset ? FormatInUseXRefEntry(offset, GetObjectGenNum(n)) : FormatFreeXRefEntry());
  }
  ok = ok && AppendText(section, "trailer\r\n<<") && BuildFirstPageTrailerKeys(section);
  if (ok && m_pEncryptDict)
    ok = AppendText(section, "/Encrypt ") && AppendNumber(section, m_EncryptObjNum) &&
         AppendText(section, " 0 R ");
  // /Size is one more than the highest number in the file, 52 when the hint stream is 51. /Prev
  // leads on to the main table with the lower numbers.
  ok = ok && AppendText(section, "/Size ") &&
       AppendNumber(section, static_cast<int64_t>(m_LastFirstPageNum) + 1) && AppendText(section, "/Prev ") &&
       AppendNumber(section, m_MainXRefOffset);
  if (ok && m_pIdentifierArray)
    ok = AppendText(section, "/ID") && WritePlainObject(m_pIdentifierArray, section) >= 0;
  ok = ok && AppendText(section, ">>\r\nstartxref\r\n0\r\n%%EOF\r\n");
  if (!ok || section.GetSize() > static_cast<int32_t>(m_FirstPageXRefReserve)) return -1;
  if (!m_pOutput->WriteBlockAt(section.GetBuffer(), m_FirstPageXRefOffset,
                               static_cast<uint64_t>(section.GetSize())))
    return -1;
  if (!m_pOutput->Flush()) return -1;
  m_Progress = 100;
  return 100;
}
