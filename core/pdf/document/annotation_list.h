// The annotations of one page, listed so that callers (redaction among them) can look at each
// annotation's subtype and rectangle. Building the list makes every direct annotation dictionary
// of the page's Annots array an indirect object and, when the interactive form asks for it
// (NeedAppearances), has the form-text layer regenerate the widgets' appearances.
#pragma once

#include <cstdint>

#include "core/runtime/array.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/geometry.h"

class RIRE_Dictionary;
class RIRE_Document;
class RIRE_PageAnnotList;

// Regenerates the appearance of one widget annotation; non-zero on success. The form-text
// layer installs its generator here when it is linked in; until then the installed default
// regenerates nothing and answers 0.
using WidgetAppearanceGenerator = int32_t (*)(RIRE_Document* document, RIRE_Dictionary* widget);
int32_t GenerateNoWidgetAppearance(RIRE_Document* document, RIRE_Dictionary* widget);
// Installed once, at engine start-up before any list is built. A second generator is refused
// (false) while one is installed; null puts the default back, at shutdown.
bool InstallWidgetAppearanceGenerator(WidgetAppearanceGenerator generator);
WidgetAppearanceGenerator GetWidgetAppearanceGenerator();

class RIRE_PageAnnot : public CQV_Object {
 public:
  RIRE_PageAnnot(RIRE_Dictionary* annotDict, RIRE_PageAnnotList* list)
      : m_pAnnotDict(annotDict), m_pList(list) {}

  // The Subtype name; empty without a dictionary.
  CQV_ByteString GetSubtype() const;
  // The Rect array, normalised; rect is left alone without a dictionary.
  void GetRect(CQV_FloatRect& rect) const;

  RIRE_Dictionary* GetAnnotDict() const { return m_pAnnotDict; }
  RIRE_PageAnnotList* GetList() const { return m_pList; }

 private:
  RIRE_Dictionary* m_pAnnotDict;  // not owned; stays in the document
  RIRE_PageAnnotList* m_pList;    // not owned
};

class RIRE_PageAnnotList : public CQV_Object {
 public:
  // The page dictionary and the document of a page object; both stay the caller's.
  RIRE_PageAnnotList(RIRE_Document* document, RIRE_Dictionary* pageDict);
  ~RIRE_PageAnnotList();
  RIRE_PageAnnotList(const RIRE_PageAnnotList&) = delete;
  RIRE_PageAnnotList& operator=(const RIRE_PageAnnotList&) = delete;

  int32_t GetCount() const { return m_Annots.GetSize(); }
  // Null for an index outside the list.
  RIRE_PageAnnot* GetAt(int32_t index) const;

  RIRE_Dictionary* GetPageDict() const { return m_pPageDict; }
  RIRE_Document* GetDocument() const { return m_pDocument; }

 private:
  void Build();

  CQV_TypedArray<RIRE_PageAnnot*> m_Annots;  // owned, in Annots order
  RIRE_Dictionary* m_pPageDict;              // not owned
  RIRE_Document* m_pDocument;                // not owned
};
