// The logical structure of a tagged document: the structure tree root of the catalogue, its
// structure elements and their references to marked content (by MCID) and to whole objects.
// Callers walk the tree, read and set element attributes and take entities out of it. A tree
// belongs to its document and is freed with it.
#pragma once

#include <cstdint>

#include "core/runtime/array.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/map.h"

class RIRE_Document;
class RIRE_Dictionary;
class RIRE_Object;
class RIRE_StructTree;
class RIRE_StructElement;
class RIRE_MarkContentReference;
class RIRE_ObjectReference;

constexpr int32_t kStructEntityElement = 0;
constexpr int32_t kStructEntityMarkContent = 1;
constexpr int32_t kStructEntityObjectReference = 2;

class RIRE_StructTreeEntity : public CQV_Object {
 public:
  virtual ~RIRE_StructTreeEntity() = default;
  virtual int32_t GetType() const = 0;

  RIRE_StructTree* GetTree() const { return m_pTree; }
  RIRE_Object* GetObject() const { return m_pObject; }
  RIRE_Dictionary* GetDict() const;
  RIRE_Dictionary* GetPage() const { return m_pPage; }
  // Null when the parent is the tree's root (or the entity is detached).
  RIRE_StructElement* GetParent() const;

  RIRE_StructElement* AsStructElement();
  RIRE_MarkContentReference* AsMarkContentReference();
  RIRE_ObjectReference* AsObjectReference();

  RIRE_StructTree* m_pTree;
  RIRE_Object* m_pObject;
  RIRE_Dictionary* m_pPage;
  RIRE_StructElement* m_pParent;

 protected:
  RIRE_StructTreeEntity(RIRE_StructTree* tree, RIRE_Object* object, RIRE_Dictionary* page,
                        RIRE_StructElement* parent)
      : m_pTree(tree), m_pObject(object), m_pPage(page), m_pParent(parent) {}
};

constexpr uint32_t kStructKidsLoaded = 1;
constexpr uint32_t kStructParentMismatch = 2;

class RIRE_StructElement : public RIRE_StructTreeEntity {
 public:
  RIRE_StructElement(RIRE_StructTree* tree, RIRE_Object* object, RIRE_Dictionary* page,
                     RIRE_StructElement* parent)
      : RIRE_StructTreeEntity(tree, object, page, parent), m_State(0) {}
  int32_t GetType() const override { return kStructEntityElement; }

  int32_t CountKids();
  // Null outside CountKids(), and for kids that gave no entity.
  RIRE_StructTreeEntity* GetKid(int32_t index);
  virtual RIRE_Object* GetAttribute(const CQV_ByteStringView& owner, const CQV_ByteStringView& name,
                                    int32_t inherit, RIRE_Object* defaultValue);
  // Takes value over unless copy is set (then a deep copy is stored).
  virtual void SetAttribute(const CQV_ByteStringView& owner, const CQV_ByteStringView& name,
                            RIRE_Object* value, int32_t copy);

  void LoadKids();

  CQV_TypedArray<RIRE_StructTreeEntity*> m_Kids;
  uint32_t m_State;
};

class RIRE_MarkContentReference : public RIRE_StructTreeEntity {
 public:
  RIRE_MarkContentReference(RIRE_StructTree* tree, RIRE_Object* object, RIRE_Dictionary* page,
                            RIRE_StructElement* parent)
      : RIRE_StructTreeEntity(tree, object, page, parent) {}
  int32_t GetType() const override { return kStructEntityMarkContent; }
  int32_t GetMCID() const;
  RIRE_Dictionary* GetContentStreamDict() const;
};

class RIRE_ObjectReference : public RIRE_StructTreeEntity {
 public:
  RIRE_ObjectReference(RIRE_StructTree* tree, RIRE_Object* object, RIRE_Dictionary* page,
                       RIRE_StructElement* parent)
      : RIRE_StructTreeEntity(tree, object, page, parent) {}
  int32_t GetType() const override { return kStructEntityObjectReference; }
  RIRE_Dictionary* GetReferencedObject() const;
};

constexpr uint32_t kStructNamespaceDefault = 1;

struct RIRE_StructNamespace {
  uint32_t m_Flags;
  RIRE_StructTree* m_pTree;
  RIRE_Dictionary* m_pDict;
};

class RIRE_StructTree : public CQV_Object {
 public:
  explicit RIRE_StructTree(RIRE_Document* document);
  ~RIRE_StructTree();
  RIRE_StructTree(const RIRE_StructTree&) = delete;
  RIRE_StructTree& operator=(const RIRE_StructTree&) = delete;

  RIRE_Document* GetDocument() const { return m_pDocument; }
  RIRE_Dictionary* GetRootDict() const;
  int32_t CountKids();
  // Structure elements only; null for any other kid or an index outside the kids.
  RIRE_StructElement* GetKid(int32_t index);
  RIRE_Object* GetClassMapEntry(const CQV_ByteStringView& className) const;
  // The root's RoleMap dictionary (structure type -> the standard type it stands for), or null.
  // Whoever takes the tree out of the document deletes it with the root.
  RIRE_Dictionary* GetRoleMap() const;
  RIRE_StructNamespace* GetNamespace(RIRE_Dictionary* dictionary, int32_t add);
  int32_t RemoveEntity(RIRE_StructTreeEntity* entity);

  RIRE_StructTreeEntity* CreateEntity(int32_t kind, RIRE_Object* object, RIRE_Dictionary* page,
                                      RIRE_StructElement* parent);
  RIRE_StructTreeEntity* CreateKid(RIRE_Object* kid, RIRE_StructElement* parent);
  void LoadNamespaces();

  RIRE_Document* m_pDocument;
  int32_t m_bPDF20;
  RIRE_StructElement* m_pRoot;
  CQV_PtrMap m_Entities;
  CQV_PtrMap m_MarkedContent;
  CQV_PtrMap m_ObjectReferences;
  CQV_PtrMap m_Namespaces;
  // Objects the tree made and nothing else owns (marked-content dictionaries standing in for
  // removed bare MCIDs).
  CQV_TypedArray<RIRE_Object*> m_OwnedObjects;

 private:
  RIRE_StructTreeEntity* FindOrMakeMarkContent(RIRE_Object* object, RIRE_Dictionary* key, int32_t mcid,
                                               RIRE_Dictionary* page, RIRE_StructElement* parent);
  RIRE_StructNamespace* MakeNamespace(RIRE_Dictionary* dictionary);
  int32_t ClearParentTreeSlot(RIRE_MarkContentReference* reference);
};

// The document's structure tree (attached to the document, which frees it); null when the
// catalogue has none and create is 0, or when memory runs out.
RIRE_StructTree* GetStructTree(RIRE_Document* document, int32_t create);
