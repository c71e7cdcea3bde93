// The engine's XML tree: a named element with an ordered attribute list and an ordered list of
// children that are elements or text. The XML reader builds it, callers walk and change it, and
// Serialize writes it back as UTF-8 XML text.
//
// Everything an element owns (names, attributes, texts, child elements) comes from the allocator
// it was made with (null: the core allocator). Destroying an element destroys its subtree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "core/runtime/array.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/wide_string.h"

class IQV_FileRead;
class IQV_FileWrite;
class CQV_ByteTextBuffer;

// One attribute: prefix and name as read (UTF-8 bytes), value as UTF-16.
struct CXML_AttrItem {
  CQV_OwnedByteText m_Prefix;
  CQV_OwnedByteText m_Name;
  CQV_OwnedWideText m_Value;

  // The matching rule of every attribute lookup: an empty prefix matches the name under any
  // prefix; a prefix matches only that prefix and name.
  bool Matches(const CQV_ByteStringView& prefix, const CQV_ByteStringView& name) const;
  void Empty(IQV_MemoryAllocator* allocator);
};

// The attribute records of an element, in the order they were first set. Past a few records a
// hash index answers lookups, so that an element with very many attributes (hostile input) does
// not make reading quadratic; records are never removed one by one, so the first record with a
// given name, or prefix and name, stays the first.
class CXML_AttrList {
 public:
  explicit CXML_AttrList(IQV_MemoryAllocator* allocator);
  ~CXML_AttrList();
  CXML_AttrList(const CXML_AttrList&) = delete;
  CXML_AttrList& operator=(const CXML_AttrList&) = delete;

  int32_t GetSize() const { return m_Items.GetSize(); }
  CXML_AttrItem* GetAt(int32_t index) const { return static_cast<CXML_AttrItem*>(m_Items.GetDataPtr(index)); }
  // The first record the matching rule finds, or null.
  CXML_AttrItem* Find(const CQV_ByteStringView& prefix, const CQV_ByteStringView& name) const;
  // Replaces the value of the record the matching rule finds, else appends a record.
  // False when memory ran out (the attribute is then not set).
  bool SetAt(const CQV_ByteStringView& prefix, const CQV_ByteStringView& name,
             const CQV_WideStringView& value);
  void RemoveAll();

 private:
  // Slots hold record index + 1 (0: free); the name table keys on the name alone, the qualified
  // table on prefix and name.
  struct Index {
    int32_t* slots = nullptr;
    uint32_t capacity = 0;
  };
  static uint32_t HashOf(const CQV_ByteStringView& prefix, const CQV_ByteStringView& name, bool qualified);
  int32_t Lookup(const Index& index, const CQV_ByteStringView& prefix, const CQV_ByteStringView& name,
                 bool qualified) const;
  // Adds record i unless an earlier record has the same key.
  void AddToIndex(Index& index, int32_t i, bool qualified);
  bool RebuildIndexes(uint32_t capacity);
  void FreeIndexes();

  CQV_UntypedArray m_Items;
  Index m_ByName;
  Index m_ByQualifiedName;
};

struct CXML_TextChild {
  int32_t m_bCDATA;
  CQV_OwnedWideText m_Text;
};

class CXML_Element {
 public:
  enum ChildType { Invalid = 0, Element = 1, Content = 2 };

  // Parses a memory buffer (UTF-8). Returns the root, owned by the caller, or null.
  static CXML_Element* Parse(const void* buffer, size_t size, bool keepWhitespace = false,
                             IQV_MemoryAllocator* allocator = nullptr);
  // Parses a file read in blocks; the file is neither released nor held whole in memory.
  static CXML_Element* Parse(IQV_FileRead* file, bool keepWhitespace = false,
                             IQV_MemoryAllocator* allocator = nullptr);

  // `delete element` frees through the element's own allocator, so an element made with a
  // non-null allocator is created with `new (allocator) CXML_Element(..., allocator)`.
  static void* operator new(size_t size) noexcept;
  static void* operator new(size_t size, IQV_MemoryAllocator* allocator) noexcept;
  static void operator delete(CXML_Element* element, std::destroying_delete_t);
  // Only reached when a constructor fails half way, which none does.
  static void operator delete(void* pointer);
  static void operator delete(void* pointer, IQV_MemoryAllocator* allocator);

  explicit CXML_Element(IQV_MemoryAllocator* allocator = nullptr);
  CXML_Element(const CQV_ByteStringView& prefix, const CQV_ByteStringView& tag,
               IQV_MemoryAllocator* allocator = nullptr);
  explicit CXML_Element(const CQV_ByteStringView& qualifiedName, IQV_MemoryAllocator* allocator = nullptr);
  ~CXML_Element();
  CXML_Element(const CXML_Element&) = delete;
  CXML_Element& operator=(const CXML_Element&) = delete;

  // Splits at the first ':'; without one the prefix is empty.
  static void SplitQualifiedName(const CQV_ByteStringView& qualifiedName, CQV_ByteStringView& prefix,
                                 CQV_ByteStringView& name);

  IQV_MemoryAllocator* GetAllocator() const { return m_Children.GetAllocator(); }
  CXML_Element* GetParent() const { return m_pParent; }
  void SetParent(CXML_Element* parent) { m_pParent = parent; }

  void SetTag(const CQV_ByteStringView& prefix, const CQV_ByteStringView& tag);
  void SetTag(const CQV_ByteStringView& qualifiedName);
  CQV_ByteStringView GetPrefixView() const;
  CQV_ByteStringView GetTagView() const;
  // "prefix:tag" when qualified and a prefix exists, else the tag.
  CQV_ByteString GetTag(bool qualified = false) const;
  // The prefix when qualified, else the namespace URI the prefix resolves to.
  CQV_ByteString GetPrefixOrNamespace(bool qualified = false) const;
  // The value (UTF-8) of the nearest xmlns declaration for the prefix; empty when none.
  CQV_ByteString ResolveNamespace(const CQV_ByteStringView& prefix) const;

  int32_t CountAttributes() const { return m_pAttrList ? m_pAttrList->GetSize() : 0; }
  // The index-th attribute record in list order, or null.
  const CXML_AttrItem* GetAttributeAt(int32_t index) const;
  bool HasAttribute(const CQV_ByteStringView& qualifiedName) const;
  bool GetAttribute(const CQV_ByteStringView& qualifiedName, CQV_WideString& value) const;
  bool GetAttribute(const CQV_ByteStringView& prefix, const CQV_ByteStringView& name,
                    CQV_WideString& value) const;
  bool GetAttributeInt(const CQV_ByteStringView& qualifiedName, int32_t& value) const;
  bool GetAttributeFloat(const CQV_ByteStringView& prefix, const CQV_ByteStringView& name,
                         float& value) const;
  bool GetAttributeFloat(const CQV_ByteStringView& qualifiedName, float& value) const;
  void SetAttribute(const CQV_ByteStringView& qualifiedName, const CQV_WideStringView& value);
  void SetAttribute(const CQV_ByteStringView& qualifiedName, int32_t value);
  void SetAttribute(const CQV_ByteStringView& qualifiedName, float value);
  // Sets prefix:name as given (the reader's form); the matching rule picks the record.
  void SetAttribute(const CQV_ByteStringView& prefix, const CQV_ByteStringView& name,
                    const CQV_WideStringView& value);

  int32_t ChildCount() const { return m_Children.GetSize() / 2; }
  ChildType GetChildKind(int32_t index) const;
  CQV_WideString GetChildText(int32_t index) const;
  CXML_Element* GetChildElement(int32_t index) const;
  int32_t CountNamedChildren(const CQV_ByteStringView& prefix, const CQV_ByteStringView& tag) const;
  CXML_Element* FindNamedChild(const CQV_ByteStringView& prefix, const CQV_ByteStringView& tag,
                               int32_t n = 0) const;

  // The child then belongs to this element. False when the list could not grow (the child is
  // then not added and still belongs to the caller).
  bool AppendChildElement(CXML_Element* child);
  bool AppendChildText(const CQV_WideStringView& text, bool cdata = false);
  bool InsertChildElement(int32_t index, CXML_Element* child);
  bool InsertChildText(int32_t index, const CQV_WideStringView& text, bool cdata = false);
  void RemoveChildAt(int32_t index);
  void RemoveAllChildren();
  void Empty();

  CQV_ByteString Serialize(bool rawText = false) const;
  void Serialize(IQV_FileWrite* file, bool rawText = false) const;

 private:
  enum : uintptr_t { kEntryGap = 0, kEntryElement = 1, kEntryText = 2 };

  uintptr_t EntryKind(int32_t index) const;
  void* EntryPointer(int32_t index) const;
  bool InsertEntry(int32_t index, uintptr_t kind, void* child);
  CXML_TextChild* MakeTextChild(const CQV_WideStringView& text, bool cdata);
  void DestroyChild(uintptr_t kind, void* child);
  void DestroyTextChild(CXML_TextChild* child);
  void SerializeTo(CQV_ByteTextBuffer& out, IQV_FileWrite* file, bool rawText) const;

  CXML_Element* m_pParent;
  CQV_OwnedByteText m_Prefix;
  CQV_OwnedByteText m_Tag;
  CXML_AttrList* m_pAttrList;
  CQV_UntypedArray m_Children;
};
