/*
 * Keeps a tree of XML elements in memory and writes it out as UTF-8. An element owns its names,
 * its attribute list and its children, and frees them through the allocator that GetAllocator
 * returns, so that allocator must outlive the tree. Children lie in one flat array of kind and
 * pointer pairs, which the entry methods hide from the rest. Attributes are searched one by one
 * while few, then through two hash tables that have to follow each change to the records. Writing
 * walks the tree recursively into one buffer, which is passed on to the file, if there is one, as
 * each element starts.
 */
#include "core/runtime/xml_element.h"

#include "core/runtime/binary_buffer.h"
#include "core/runtime/stream.h"
#include "core/runtime/text_number.h"
#include "core/runtime/utf8_codec.h"

namespace {

// A null allocator means the core heap. Memory from here must go back through FreeFrom with the
// same allocator.
void* AllocFrom(IQV_MemoryAllocator* allocator, size_t size) {
  return allocator ? allocator->Alloc(allocator, size) : CoreMemAlloc(size, kCoreMemQuietFailure);
}

void FreeFrom(IQV_MemoryAllocator* allocator, void* pointer) {
  CoreMemFreeWith(pointer, allocator);
}

inline CQV_ByteStringView ViewOf(const CQV_OwnedByteText& text) {
  // A text without a block becomes the default empty view instead of a view on a null pointer.
  return text.m_pText ? CQV_ByteStringView(text.m_pText, text.m_Length) : CQV_ByteStringView();
}

inline CQV_WideStringView ViewOf(const CQV_OwnedWideText& text) {
  return text.m_pText ? CQV_WideStringView(text.m_pText, text.m_Length) : CQV_WideStringView();
}

inline bool SameBytes(const CQV_ByteStringView& a, const CQV_ByteStringView& b) {
  // The lengths are compared first, so the byte comparison stays inside both texts.
  return a.GetLength() == b.GetLength() && CoreMemCompare(a.GetPtr(), b.GetPtr(), a.GetLength()) == 0;
}

// Units XML 1.0 cannot carry at all, not even as a character reference: the C0 controls other
// than tab, line feed and carriage return. They are left out of the written text.
inline bool IsForbiddenControl(WCHAR unit) {
  return unit < 0x20 && unit != 0x09 && unit != 0x0A && unit != 0x0D;
}

// The replacement texts of EscapeText: "&#x00;" .. "&#x20;", then the five named references.
constexpr int kReferenceQuot = 33;
constexpr int kReferenceAmp = 34;
constexpr int kReferenceApos = 35;
constexpr int kReferenceLt = 36;
constexpr int kReferenceGt = 37;
const char* const kNamedReferences[5] = {"&quot;", "&amp;", "&apos;", "&lt;", "&gt;"};

// Per unit up to 255: 0 when written as it is, else 1 + the index of its reference text.
struct EscapeTable {
  uint8_t entry[256];
  // Entries not set here stay 0. The stored value is one above the index, since index 0 is itself
  // a valid reference: '&' holds 35, EscapeText passes on 34, and AppendReference picks named text
  // 34 - 33 = 1, "&amp;".
  constexpr EscapeTable() : entry() {
    for (int c = 0; c <= 0x20; ++c) entry[c] = static_cast<uint8_t>(1 + c);
    entry[static_cast<uint8_t>('"')] = 1 + kReferenceQuot;
    entry[static_cast<uint8_t>('&')] = 1 + kReferenceAmp;
    entry[static_cast<uint8_t>('\'')] = 1 + kReferenceApos;
    entry[static_cast<uint8_t>('<')] = 1 + kReferenceLt;
    entry[static_cast<uint8_t>('>')] = 1 + kReferenceGt;
  }
};
constexpr EscapeTable kEscapeTable;

// Takes the index without the added 1. The reference goes straight into the encoder's buffer,
// because it is plain ASCII and needs no encoding.
void AppendReference(CQV_UTF8Encoder& encoder, int index) {
  if (index <= 0x20) {
    static const char kHex[] = "0123456789ABCDEF";
    // Index 13 splits into the hex digits 0 and D and gives "&#x0D;". The view takes 6 characters
    // and leaves out the terminator.
    char text[7] = {'&', '#', 'x', kHex[index >> 4], kHex[index & 15], ';', 0};
    encoder.GetBuffer() << CQV_ByteStringView(CQV_ByteStringView(text, 6));
  } else {
    encoder.GetBuffer() << CQV_ByteStringView(CQV_ByteStringView(kNamedReferences[index - kReferenceQuot]));
  }
}

// The value will stand between double quotes, so the double quote is escaped and the apostrophe
// can stay as it is.
void EscapeAttributeValue(const CQV_WideStringView& value, CQV_UTF8Encoder& encoder) {
  for (int32_t i = 0; i < value.GetLength(); ++i) {
    WCHAR unit = value[i];
    if (unit == '"')
      encoder.GetBuffer() << CQV_ByteStringView("&quot;");
    else if (unit == '<')
      encoder.GetBuffer() << CQV_ByteStringView("&lt;");
    else if (unit == '&')
      encoder.GetBuffer() << CQV_ByteStringView("&amp;");
    else if (!IsForbiddenControl(unit))
      encoder.Input(unit);
  }
}

void EscapeText(const CQV_WideStringView& text, bool rawText, CQV_UTF8Encoder& encoder) {
  int32_t length = text.GetLength();
  for (int32_t i = 0; i < length; ++i) {
    WCHAR unit = text[i];
    // Raw mode escapes just what character data cannot hold. The other mode also writes quotes,
    // apostrophes, every '>' and tab, line feed and carriage return as references.
    if (rawText) {
      if (unit == '&') {
        encoder.GetBuffer() << CQV_ByteStringView("&amp;");
      } else if (unit == '<') {
        encoder.GetBuffer() << CQV_ByteStringView("&lt;");
      } else if (unit == '>' && i >= 2 && text[i - 1] == ']' && text[i - 2] == ']') {
        // "]]>" may not appear in character data.
        encoder.GetBuffer() << CQV_ByteStringView("&gt;");
      } else if (!IsForbiddenControl(unit)) {
        encoder.Input(unit);
      }
      continue;
    }
    if (unit == ' ') {
      // A space at either end is written as a reference so that a reader which trims text keeps
      // it: " a b " becomes "&#x20;a b&#x20;". Inner spaces stay plain, which is why spaces are
      // handled before the table, whose entry would escape them all.
      if (i == 0 || i == length - 1)
        encoder.GetBuffer() << CQV_ByteStringView("&#x20;");
      else
        encoder.Input(unit);
      continue;
    }
    // Must come before the table lookup, because the table has a reference for these units too.
    if (IsForbiddenControl(unit)) continue;
    // Units from 256 up have no table entry and are passed on to the encoder.
    uint8_t entry = unit < 256 ? kEscapeTable.entry[unit] : 0;
    if (entry)
      AppendReference(encoder, entry - 1);
    else
      encoder.Input(unit);
  }
}

// References are not recognised inside a CDATA section, so nothing is escaped here.
void EscapeCDATA(const CQV_WideStringView& text, CQV_UTF8Encoder& encoder) {
  for (int32_t i = 0; i < text.GetLength(); ++i) {
    if (!IsForbiddenControl(text[i])) encoder.Input(text[i]);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Attributes

bool CXML_AttrItem::Matches(const CQV_ByteStringView& prefix, const CQV_ByteStringView& name) const {
  // An empty prefix matches whatever prefix the record has: "id" finds both id and x:id, and the
  // caller gets whichever comes first.
  if (!SameBytes(ViewOf(m_Name), name)) return false;
  return prefix.GetLength() == 0 || SameBytes(ViewOf(m_Prefix), prefix);
}

void CXML_AttrItem::Empty(IQV_MemoryAllocator* allocator) {
  m_Prefix.Empty(allocator);
  m_Name.Empty(allocator);
  m_Value.Empty(allocator);
}

namespace {
// Below this many records a linear search is as quick as the index.
constexpr int32_t kAttrIndexThreshold = 16;
}  // namespace

// The array is given only the size of a record, so it does not know that the records own memory;
// RemoveAll frees their texts.
CXML_AttrList::CXML_AttrList(IQV_MemoryAllocator* allocator)
    : m_Items(static_cast<int32_t>(sizeof(CXML_AttrItem)), allocator) {}

CXML_AttrList::~CXML_AttrList() {
  RemoveAll();
}

uint32_t CXML_AttrList::HashOf(const CQV_ByteStringView& prefix, const CQV_ByteStringView& name,
                               bool qualified) {
  // The unqualified hash leaves the prefix out, so records with the same name and different
  // prefixes start at the same slot. The qualified one puts a colon between the parts, so prefix
  // "a" with name "bc" is hashed as other bytes than "ab" with "c".
  uint32_t hash = 2166136261u;
  if (qualified) {
    for (int32_t i = 0; i < prefix.GetLength(); ++i) hash = (hash ^ prefix[i]) * 16777619u;
    hash = (hash ^ ':') * 16777619u;
  }
  for (int32_t i = 0; i < name.GetLength(); ++i) hash = (hash ^ name[i]) * 16777619u;
  return hash;
}

int32_t CXML_AttrList::Lookup(const Index& index, const CQV_ByteStringView& prefix,
                              const CQV_ByteStringView& name, bool qualified) const {
  // Works as a modulo only because the capacity is a power of two.
  uint32_t mask = index.capacity - 1;
  for (uint32_t slot = HashOf(prefix, name, qualified) & mask;; slot = (slot + 1) & mask) {
    // A slot holds the record's index plus 1, and 0 marks it free. A collision moves on to the
    // next slot and wraps around at the end; the search ends because the table has free slots.
    int32_t entry = index.slots[slot];
    if (entry == 0) return -1;
    const CXML_AttrItem* item = GetAt(entry - 1);
    // Different names can share a slot, so the bytes themselves decide.
    if (SameBytes(ViewOf(item->m_Name), name) && (!qualified || SameBytes(ViewOf(item->m_Prefix), prefix)))
      return entry - 1;
  }
}

// Keeps the first record for a key and ignores later ones with the same key. Records must
// therefore be added in list order, so that the table gives the same record as the linear search.
void CXML_AttrList::AddToIndex(Index& index, int32_t i, bool qualified) {
  const CXML_AttrItem* item = GetAt(i);
  CQV_ByteStringView prefix = ViewOf(item->m_Prefix);
  CQV_ByteStringView name = ViewOf(item->m_Name);
  uint32_t mask = index.capacity - 1;
  for (uint32_t slot = HashOf(prefix, name, qualified) & mask;; slot = (slot + 1) & mask) {
    int32_t entry = index.slots[slot];
    if (entry == 0) {
      index.slots[slot] = i + 1;
      return;
    }
    const CXML_AttrItem* other = GetAt(entry - 1);
    if (SameBytes(ViewOf(other->m_Name), name) && (!qualified || SameBytes(ViewOf(other->m_Prefix), prefix)))
      return;
  }
}

// Replaces both tables and fills them again from the records. The capacity must be a power of two
// and larger than the number of records.
bool CXML_AttrList::RebuildIndexes(uint32_t capacity) {
  FreeIndexes();
  IQV_MemoryAllocator* allocator = m_Items.GetAllocator();
  size_t bytes = sizeof(int32_t) * static_cast<size_t>(capacity);
  m_ByName.slots = static_cast<int32_t*>(AllocFrom(allocator, bytes));
  m_ByQualifiedName.slots = static_cast<int32_t*>(AllocFrom(allocator, bytes));
  if (!m_ByName.slots || !m_ByQualifiedName.slots) {
    // Without memory for the index the linear search still gives the same answers.
    FreeIndexes();
    return false;
  }
  // Zero marks a free slot, so both tables must be cleared before the first record is added.
  CoreMemSet(m_ByName.slots, 0, bytes);
  CoreMemSet(m_ByQualifiedName.slots, 0, bytes);
  // Set before the loop, because AddToIndex derives its mask from the capacity.
  m_ByName.capacity = m_ByQualifiedName.capacity = capacity;
  for (int32_t i = 0; i < m_Items.GetSize(); ++i) {
    AddToIndex(m_ByName, i, false);
    AddToIndex(m_ByQualifiedName, i, true);
  }
  return true;
}

void CXML_AttrList::FreeIndexes() {
  IQV_MemoryAllocator* allocator = m_Items.GetAllocator();
  FreeFrom(allocator, m_ByName.slots);
  FreeFrom(allocator, m_ByQualifiedName.slots);
  // Cleared after freeing, since Find takes the presence of slots as the sign that the index can
  // be used.
  m_ByName = Index();
  m_ByQualifiedName = Index();
}

CXML_AttrItem* CXML_AttrList::Find(const CQV_ByteStringView& prefix, const CQV_ByteStringView& name) const {
  if (m_ByName.slots) {
    // Without a prefix the name table is asked, which gives the same match on any prefix as
    // Matches does.
    bool qualified = prefix.GetLength() > 0;
    int32_t i = Lookup(qualified ? m_ByQualifiedName : m_ByName, prefix, name, qualified);
    return i >= 0 ? GetAt(i) : nullptr;
  }
  for (int32_t i = 0; i < m_Items.GetSize(); ++i) {
    CXML_AttrItem* item = GetAt(i);
    if (item->Matches(prefix, name)) return item;
  }
  return nullptr;
}

bool CXML_AttrList::SetAt(const CQV_ByteStringView& prefix, const CQV_ByteStringView& name,
                          const CQV_WideStringView& value) {
  IQV_MemoryAllocator* allocator = m_Items.GetAllocator();
  // An existing record keeps its place and its names and just gets a new value, so the index needs
  // no change.
  if (CXML_AttrItem* item = Find(prefix, name)) {
    item->m_Value.Set(value, allocator);
    return true;
  }
  int32_t index = m_Items.GetSize();
  // Growing comes before anything is written, so a failure adds no record.
  if (!m_Items.SetSize(index + 1)) return false;
  // The new record is zero bytes: three empty texts.
  CXML_AttrItem* item = GetAt(index);
  // The names must be in place before the record is indexed, because the hash is computed from
  // them.
  item->m_Prefix.Set(prefix, allocator);
  item->m_Name.Set(name, allocator);
  item->m_Value.Set(value, allocator);
  // The tables are kept at most half full.
  uint32_t needed = static_cast<uint32_t>(index + 1) * 2;
  // The 16th record builds the first tables: needed is 32 and the capacity 64. They serve up to 32
  // records; the 33rd needs 66, and doubling until at least 132 is reached gives 256.
  if (m_ByName.slots && needed <= m_ByName.capacity) {
    AddToIndex(m_ByName, index, false);
    AddToIndex(m_ByQualifiedName, index, true);
  } else if (index + 1 >= kAttrIndexThreshold) {
    uint32_t capacity = 64;
    while (capacity < needed * 2) capacity *= 2;
    // The result can be ignored, because a failed rebuild leaves the list to the linear search.
    RebuildIndexes(capacity);
  }
  return true;
}

void CXML_AttrList::RemoveAll() {
  IQV_MemoryAllocator* allocator = m_Items.GetAllocator();
  // The texts are freed while the records still exist; shrinking the array first would lose their
  // pointers.
  for (int32_t i = 0; i < m_Items.GetSize(); ++i) GetAt(i)->Empty(allocator);
  m_Items.SetSize(0);
  // The slots refer to records by index, so they are worthless once the records are gone.
  FreeIndexes();
}

// ---------------------------------------------------------------------------------------------
// Creation and names

void* CXML_Element::operator new(size_t size) noexcept {
  // Being noexcept, it may return null; the new expression then gives null and skips the
  // constructor, so creators have to test the result.
  return CoreMemAlloc(size, kCoreMemQuietFailure);
}

void* CXML_Element::operator new(size_t size, IQV_MemoryAllocator* allocator) noexcept {
  return AllocFrom(allocator, size);
}

// A destroying delete has to run the destructor itself. The allocator is fetched first, because it
// is reached through the element and is no longer available once that is destroyed.
void CXML_Element::operator delete(CXML_Element* element, std::destroying_delete_t) {
  IQV_MemoryAllocator* allocator = element->GetAllocator();
  element->~CXML_Element();
  FreeFrom(allocator, element);
}

void CXML_Element::operator delete(void* pointer) {
  CoreMemFree(pointer);
}

// Pairs with the allocator form of new: the language calls it when a constructor throws. An
// ordinary delete expression takes the destroying form instead.
void CXML_Element::operator delete(void* pointer, IQV_MemoryAllocator* allocator) {
  FreeFrom(allocator, pointer);
}

// The array's unit is a single pointer-sized word, and a child takes two of them.
CXML_Element::CXML_Element(IQV_MemoryAllocator* allocator)
    : m_pParent(nullptr),
      m_pAttrList(nullptr),
      m_Children(static_cast<int32_t>(sizeof(uintptr_t)), allocator) {}

CXML_Element::CXML_Element(const CQV_ByteStringView& prefix, const CQV_ByteStringView& tag,
                           IQV_MemoryAllocator* allocator)
    : CXML_Element(allocator) {
  SetTag(prefix, tag);
}

CXML_Element::CXML_Element(const CQV_ByteStringView& qualifiedName, IQV_MemoryAllocator* allocator)
    : CXML_Element(allocator) {
  SetTag(qualifiedName);
}

CXML_Element::~CXML_Element() {
  Empty();
}

// Cuts at the first colon: "a:b:c" gives prefix "a" and name "b:c", and a name without a colon
// gets an empty prefix. Both results point into the input and are valid only as long as it is.
void CXML_Element::SplitQualifiedName(const CQV_ByteStringView& qualifiedName, CQV_ByteStringView& prefix,
                                      CQV_ByteStringView& name) {
  const uint8_t* bytes = qualifiedName.GetPtr();
  int32_t length = qualifiedName.GetLength();
  for (int32_t i = 0; i < length; ++i) {
    if (bytes[i] == ':') {
      prefix = CQV_ByteStringView(bytes, i);
      name = CQV_ByteStringView(bytes + i + 1, length - i - 1);
      return;
    }
  }
  prefix = CQV_ByteStringView();
  name = length > 0 ? qualifiedName : CQV_ByteStringView();
}

void CXML_Element::SetTag(const CQV_ByteStringView& prefix, const CQV_ByteStringView& tag) {
  IQV_MemoryAllocator* allocator = GetAllocator();
  m_Prefix.Set(prefix, allocator);
  m_Tag.Set(tag, allocator);
}

void CXML_Element::SetTag(const CQV_ByteStringView& qualifiedName) {
  CQV_ByteStringView prefix;
  CQV_ByteStringView tag;
  SplitQualifiedName(qualifiedName, prefix, tag);
  SetTag(prefix, tag);
}

CQV_ByteStringView CXML_Element::GetPrefixView() const {
  return ViewOf(m_Prefix);
}

CQV_ByteStringView CXML_Element::GetTagView() const {
  return ViewOf(m_Tag);
}

// Joins prefix and tag with a colon only when asked to and when there is a prefix; otherwise gives
// the bare tag.
CQV_ByteString CXML_Element::GetTag(bool qualified) const {
  if (qualified && m_Prefix.m_Length > 0) {
    CQV_ByteString text(ViewOf(m_Prefix));
    text += ':';
    text += ViewOf(m_Tag);
    return text;
  }
  return CQV_ByteString(ViewOf(m_Tag));
}

// With qualified set this is the prefix as written; without it, the namespace that the prefix
// stands for at this element.
CQV_ByteString CXML_Element::GetPrefixOrNamespace(bool qualified) const {
  if (qualified) return CQV_ByteString(ViewOf(m_Prefix));
  return ResolveNamespace(ViewOf(m_Prefix));
}

CQV_ByteString CXML_Element::ResolveNamespace(const CQV_ByteStringView& prefix) const {
  // Starts at this element and climbs to the root, so the nearest declaration wins. For prefix "p"
  // it looks for the attribute xmlns:p, for an empty prefix for xmlns, and if no ancestor declares
  // it the result is empty.
  for (const CXML_Element* element = this; element; element = element->m_pParent) {
    if (!element->m_pAttrList) continue;
    const CXML_AttrItem* item = prefix.GetLength() > 0
                                    ? element->m_pAttrList->Find("xmlns", prefix)
                                    : element->m_pAttrList->Find(CQV_ByteStringView(), "xmlns");
    if (item) {
      CQV_WideStringView value = ViewOf(item->m_Value);
      return UTF8EncodeText(value.GetPtr(), value.GetLength());
    }
  }
  return CQV_ByteString();
}

// ---------------------------------------------------------------------------------------------
// Attributes

const CXML_AttrItem* CXML_Element::GetAttributeAt(int32_t index) const {
  return m_pAttrList ? m_pAttrList->GetAt(index) : nullptr;
}

bool CXML_Element::HasAttribute(const CQV_ByteStringView& qualifiedName) const {
  CQV_ByteStringView prefix;
  CQV_ByteStringView name;
  SplitQualifiedName(qualifiedName, prefix, name);
  return m_pAttrList && m_pAttrList->Find(prefix, name);
}

bool CXML_Element::GetAttribute(const CQV_ByteStringView& qualifiedName, CQV_WideString& value) const {
  CQV_ByteStringView prefix;
  CQV_ByteStringView name;
  SplitQualifiedName(qualifiedName, prefix, name);
  return GetAttribute(prefix, name, value);
}

bool CXML_Element::GetAttribute(const CQV_ByteStringView& prefix, const CQV_ByteStringView& name,
                                CQV_WideString& value) const {
  // A missing attribute returns false and leaves value as it was, so a caller can put its default
  // there beforehand.
  const CXML_AttrItem* item = m_pAttrList ? m_pAttrList->Find(prefix, name) : nullptr;
  if (!item) return false;
  value = CQV_WideString(ViewOf(item->m_Value));
  return true;
}

bool CXML_Element::GetAttributeInt(const CQV_ByteStringView& qualifiedName, int32_t& value) const {
  CQV_ByteStringView prefix;
  CQV_ByteStringView name;
  SplitQualifiedName(qualifiedName, prefix, name);
  const CXML_AttrItem* item = m_pAttrList ? m_pAttrList->Find(prefix, name) : nullptr;
  if (!item) return false;
  // TextToInt gets no length and depends on the zero unit that Set puts behind the text. An
  // attribute present without text counts as 0 and still returns true.
  value = item->m_Value.m_pText ? TextToInt(item->m_Value.m_pText) : 0;
  return true;
}

bool CXML_Element::GetAttributeFloat(const CQV_ByteStringView& prefix, const CQV_ByteStringView& name,
                                     float& value) const {
  const CXML_AttrItem* item = m_pAttrList ? m_pAttrList->Find(prefix, name) : nullptr;
  if (!item) return false;
  value = ViewOf(item->m_Value).GetFloat();
  return true;
}

bool CXML_Element::GetAttributeFloat(const CQV_ByteStringView& qualifiedName, float& value) const {
  CQV_ByteStringView prefix;
  CQV_ByteStringView name;
  SplitQualifiedName(qualifiedName, prefix, name);
  return GetAttributeFloat(prefix, name, value);
}

void CXML_Element::SetAttribute(const CQV_ByteStringView& prefix, const CQV_ByteStringView& name,
                                const CQV_WideStringView& value) {
  // The list is created with the first attribute, so a null list means there are none and readers
  // must test for it. If memory runs out the element stays unchanged.
  if (!m_pAttrList) {
    IQV_MemoryAllocator* allocator = GetAllocator();
    void* memory = AllocFrom(allocator, sizeof(CXML_AttrList));
    if (!memory) return;
    m_pAttrList = new (memory) CXML_AttrList(allocator);
  }
  m_pAttrList->SetAt(prefix, name, value);
}

void CXML_Element::SetAttribute(const CQV_ByteStringView& qualifiedName, const CQV_WideStringView& value) {
  CQV_ByteStringView prefix;
  CQV_ByteStringView name;
  SplitQualifiedName(qualifiedName, prefix, name);
  SetAttribute(prefix, name, value);
}

void CXML_Element::SetAttribute(const CQV_ByteStringView& qualifiedName, int32_t value) {
  // The longest value, -2147483648, takes 11 characters.
  char text[12];
  int32_t length = IntegerToText(text, value, kIntegerTextSigned);
  WCHAR wide[12];
  // The digits and the sign are ASCII, so widening each one is enough. No terminator is added,
  // because the view carries the length.
  for (int32_t i = 0; i < length; ++i) wide[i] = static_cast<WCHAR>(text[i]);
  SetAttribute(qualifiedName, CQV_WideStringView(wide, length));
}

void CXML_Element::SetAttribute(const CQV_ByteStringView& qualifiedName, float value) {
  char text[16];
  int32_t length = FloatToText(value, text);
  WCHAR wide[16];
  for (int32_t i = 0; i < length; ++i) wide[i] = static_cast<WCHAR>(text[i]);
  SetAttribute(qualifiedName, CQV_WideStringView(wide, length));
}

// ---------------------------------------------------------------------------------------------
// Children

uintptr_t CXML_Element::EntryKind(int32_t index) const {
  // An index out of range reads as a gap, so callers get an empty answer without checking the
  // range themselves.
  if (index < 0 || index >= ChildCount()) return kEntryGap;
  // Child i has its kind at word 2 * i and its pointer at the word after it: child 3 uses words 6
  // and 7.
  return *static_cast<const uintptr_t*>(m_Children.GetDataPtr(2 * index));
}

void* CXML_Element::EntryPointer(int32_t index) const {
  if (index < 0 || index >= ChildCount()) return nullptr;
  return reinterpret_cast<void*>(*static_cast<const uintptr_t*>(m_Children.GetDataPtr(2 * index + 1)));
}

CXML_Element::ChildType CXML_Element::GetChildKind(int32_t index) const {
  uintptr_t kind = EntryKind(index);
  if (kind == kEntryElement) return Element;
  if (kind == kEntryText) return Content;
  return Invalid;
}

CQV_WideString CXML_Element::GetChildText(int32_t index) const {
  if (EntryKind(index) != kEntryText) return CQV_WideString();
  return CQV_WideString(ViewOf(static_cast<CXML_TextChild*>(EntryPointer(index))->m_Text));
}

CXML_Element* CXML_Element::GetChildElement(int32_t index) const {
  // Text children and gaps give null, which lets the searches by name skip them with one test.
  if (EntryKind(index) != kEntryElement) return nullptr;
  return static_cast<CXML_Element*>(EntryPointer(index));
}

int32_t CXML_Element::CountNamedChildren(const CQV_ByteStringView& prefix,
                                         const CQV_ByteStringView& tag) const {
  int32_t count = 0;
  for (int32_t i = 0; i < ChildCount(); ++i) {
    CXML_Element* child = GetChildElement(i);
    if (!child || !SameBytes(child->GetTagView(), tag)) continue;
    // An empty prefix accepts children with any prefix, as in the attribute search.
    if (prefix.GetLength() > 0 && !SameBytes(child->GetPrefixView(), prefix)) continue;
    ++count;
  }
  return count;
}

CXML_Element* CXML_Element::FindNamedChild(const CQV_ByteStringView& prefix, const CQV_ByteStringView& tag,
                                           int32_t n) const {
  if (n < 0) return nullptr;
  for (int32_t i = 0; i < ChildCount(); ++i) {
    CXML_Element* child = GetChildElement(i);
    if (!child || !SameBytes(child->GetTagView(), tag)) continue;
    if (prefix.GetLength() > 0 && !SameBytes(child->GetPrefixView(), prefix)) continue;
    // n counts the matching children from 0, not positions in the list: with n = 1 the first match
    // lowers it to 0 and the second is returned.
    if (n-- == 0) return child;
  }
  return nullptr;
}

bool CXML_Element::InsertEntry(int32_t index, uintptr_t kind, void* child) {
  if (index < 0) return false;
  // Both words are made room for in one call, so a failure cannot leave half a pair behind.
  uintptr_t* slot = static_cast<uintptr_t*>(m_Children.InsertSpaceAt(2 * index, 2));
  if (!slot) return false;
  slot[0] = kind;
  slot[1] = reinterpret_cast<uintptr_t>(child);
  return true;
}

// Returns a child that is not yet in the list; the caller must insert it or give it to
// DestroyTextChild.
CXML_TextChild* CXML_Element::MakeTextChild(const CQV_WideStringView& text, bool cdata) {
  void* memory = AllocFrom(GetAllocator(), sizeof(CXML_TextChild));
  if (!memory) return nullptr;
  CXML_TextChild* child = new (memory) CXML_TextChild{cdata ? 1 : 0, {}};
  child->m_Text.Set(text, GetAllocator());
  return child;
}

void CXML_Element::DestroyTextChild(CXML_TextChild* child) {
  child->m_Text.Empty(GetAllocator());
  FreeFrom(GetAllocator(), child);
}

void CXML_Element::DestroyChild(uintptr_t kind, void* child) {
  // Gaps have no pointer and nothing to free. Deleting an element frees its whole subtree, since
  // its destructor empties it in turn.
  if (!child) return;
  if (kind == kEntryElement)
    delete static_cast<CXML_Element*>(child);
  else if (kind == kEntryText)
    DestroyTextChild(static_cast<CXML_TextChild*>(child));
}

bool CXML_Element::AppendChildElement(CXML_Element* child) {
  return InsertChildElement(ChildCount(), child);
}

bool CXML_Element::AppendChildText(const CQV_WideStringView& text, bool cdata) {
  return InsertChildText(ChildCount(), text, cdata);
}

bool CXML_Element::InsertChildElement(int32_t index, CXML_Element* child) {
  // Ownership passes to this element only on success; after false the caller still has to free the
  // child. A child must not sit in two places, because each of them would delete it.
  if (!child || !InsertEntry(index, kEntryElement, child)) return false;
  child->m_pParent = this;
  return true;
}

bool CXML_Element::InsertChildText(int32_t index, const CQV_WideStringView& text, bool cdata) {
  // Tested before the text child is built, so a bad index costs no allocation.
  if (index < 0) return false;
  CXML_TextChild* child = MakeTextChild(text, cdata);
  if (!child) return false;
  if (!InsertEntry(index, kEntryText, child)) {
    // The child was made here and nobody else knows it, so it must be freed when the insertion
    // fails.
    DestroyTextChild(child);
    return false;
  }
  return true;
}

void CXML_Element::RemoveChildAt(int32_t index) {
  if (index < 0 || index >= ChildCount()) return;
  // Kind and pointer are read first, because after RemoveAt the index belongs to the next child.
  uintptr_t kind = EntryKind(index);
  void* child = EntryPointer(index);
  m_Children.RemoveAt(2 * index, 2);
  DestroyChild(kind, child);
}

void CXML_Element::RemoveAllChildren() {
  // The children are destroyed while their entries can still be read; only then is the array
  // emptied.
  for (int32_t i = 0; i < ChildCount(); ++i) DestroyChild(EntryKind(i), EntryPointer(i));
  m_Children.SetSize(0);
}

// Frees names, attributes and children but leaves the element itself usable, with its allocator
// and parent unchanged. The destructor does its work through this.
void CXML_Element::Empty() {
  IQV_MemoryAllocator* allocator = GetAllocator();
  m_Prefix.Empty(allocator);
  m_Tag.Empty(allocator);
  if (m_pAttrList) {
    // The list was built with placement new in memory from the allocator, so its destructor is
    // called by hand before the memory goes back.
    m_pAttrList->~CXML_AttrList();
    FreeFrom(allocator, m_pAttrList);
    m_pAttrList = nullptr;
  }
  RemoveAllChildren();
}

// ---------------------------------------------------------------------------------------------
// Writing

void CXML_Element::SerializeTo(CQV_ByteTextBuffer& out, IQV_FileWrite* file, bool rawText) const {
  if (file) {
    // What has been produced so far goes out as each element starts.
    CQV_ByteStringView pending = out.GetByteView();
    if (pending.GetLength() > 0)
      file->WriteBlock(pending.GetPtr(), static_cast<uint64_t>(pending.GetLength()));
    out.Clear();
  }
  out << CQV_ByteStringView("<");
  if (m_Prefix.m_Length > 0) {
    out << CQV_ByteStringView(ViewOf(m_Prefix));
    out << CQV_ByteStringView(":");
  }
  out << CQV_ByteStringView(ViewOf(m_Tag));
  for (int32_t i = 0; i < CountAttributes(); ++i) {
    const CXML_AttrItem* item = m_pAttrList->GetAt(i);
    out << CQV_ByteStringView(" ");
    if (item->m_Prefix.m_Length > 0) {
      out << CQV_ByteStringView(ViewOf(item->m_Prefix));
      out << CQV_ByteStringView(":");
    }
    out << CQV_ByteStringView(ViewOf(item->m_Name));
    out << CQV_ByteStringView("=\"");
    // A new encoder for each value, so its result holds nothing of the attribute before.
    CQV_UTF8Encoder encoder(GetAllocator());
    EscapeAttributeValue(ViewOf(item->m_Value), encoder);
    out << encoder.GetResult();
    out << CQV_ByteStringView("\"");
  }
  // The size is in words, but 0 still means no children, and the element then closes itself.
  if (m_Children.GetSize() == 0) {
    // A line break follows the end of each element, so between nested elements it becomes part of
    // the parent's content: an a holding an empty b is written as <a><b/>, a break, </a> and
    // another break.
    out << CQV_ByteStringView("/>\r\n");
    return;
  }
  out << CQV_ByteStringView(">");
  for (int32_t i = 0; i < ChildCount(); ++i) {
    uintptr_t kind = EntryKind(i);
    if (kind == kEntryElement) {
      // Children share the same buffer and file, which keeps the output in document order. The
      // recursion goes as deep as the tree.
      static_cast<CXML_Element*>(EntryPointer(i))->SerializeTo(out, file, rawText);
    } else if (kind == kEntryText) {
      const CXML_TextChild* text = static_cast<const CXML_TextChild*>(EntryPointer(i));
      CQV_UTF8Encoder encoder(GetAllocator());
      // The child's own flag picks the form, so rawText has no effect on CDATA children.
      if (text->m_bCDATA) {
        out << CQV_ByteStringView("<![CDATA[");
        EscapeCDATA(ViewOf(text->m_Text), encoder);
        out << encoder.GetResult();
        out << CQV_ByteStringView("]]>");
      } else {
        EscapeText(ViewOf(text->m_Text), rawText, encoder);
        out << encoder.GetResult();
      }
    }
  }
  out << CQV_ByteStringView("</");
  if (m_Prefix.m_Length > 0) {
    out << CQV_ByteStringView(ViewOf(m_Prefix));
    out << CQV_ByteStringView(":");
  }
  out << CQV_ByteStringView(ViewOf(m_Tag));
  out << CQV_ByteStringView(">\r\n");
}

CQV_ByteString CXML_Element::Serialize(bool rawText) const {
  CQV_ByteTextBuffer out(GetAllocator());
  // Without a file nothing is flushed on the way, and the whole text stays in the buffer.
  SerializeTo(out, nullptr, rawText);
  return CQV_ByteString(out.GetByteView());
}

void CXML_Element::Serialize(IQV_FileWrite* file, bool rawText) const {
  if (!file) return;
  CQV_ByteTextBuffer out(GetAllocator());
  SerializeTo(out, file, rawText);
  // The walk flushes only when an element starts, so whatever follows the start of the last
  // element, its closing tags included, is still in the buffer and is written here.
  CQV_ByteStringView rest = out.GetByteView();
  if (rest.GetLength() > 0) file->WriteBlock(rest.GetPtr(), static_cast<uint64_t>(rest.GetLength()));
}
