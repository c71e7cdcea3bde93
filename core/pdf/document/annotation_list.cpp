/*
 * Lists a page's annotations and has widget appearances regenerated through a function pointer
 * that another layer can install. The list's constructor runs Build, which walks the Annots array
 * once, turns direct dictionaries into numbered objects and wraps those with a subtype in entries.
 * The pointer is shared by all lists and read while one is being built, so a generator installed
 * later does nothing for that list.
 */
#include "core/pdf/document/annotation_list.h"

#include <atomic>

#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"

int32_t GenerateNoWidgetAppearance(RIRE_Document* document, RIRE_Dictionary* widget) {
  (void)document;
  (void)widget;
  return 0;
}

namespace {

// Atomic, so a list built on any thread reads a whole pointer.
std::atomic<WidgetAppearanceGenerator> g_GenerateWidgetAppearance{&GenerateNoWidgetAppearance};

}  // namespace

bool InstallWidgetAppearanceGenerator(WidgetAppearanceGenerator generator) {
  if (!generator) {
    g_GenerateWidgetAppearance.store(&GenerateNoWidgetAppearance);
    return true;
  }
  WidgetAppearanceGenerator expected = &GenerateNoWidgetAppearance;
  // The exchange succeeds only while the default is in place. On failure expected holds the
  // generator found there, so installing the same one twice still returns true and a different one
  // gets false.
  return g_GenerateWidgetAppearance.compare_exchange_strong(expected, generator) || expected == generator;
}

WidgetAppearanceGenerator GetWidgetAppearanceGenerator() {
  return g_GenerateWidgetAppearance.load();
}

CQV_ByteString RIRE_PageAnnot::GetSubtype() const {
  if (!m_pAnnotDict) return CQV_ByteString();
  return m_pAnnotDict->GetString("Subtype");
}

void RIRE_PageAnnot::GetRect(CQV_FloatRect& rect) const {
  if (!m_pAnnotDict) return;
  rect = m_pAnnotDict->GetRect("Rect");
  rect.Normalize();
}

RIRE_PageAnnotList::RIRE_PageAnnotList(RIRE_Document* document, RIRE_Dictionary* pageDict)
    : m_pPageDict(pageDict), m_pDocument(document) {
  Build();
}

RIRE_PageAnnotList::~RIRE_PageAnnotList() {
  for (int32_t i = 0; i < m_Annots.GetSize(); ++i) delete m_Annots.GetAt(i);
  m_Annots.RemoveAll();
}

RIRE_PageAnnot* RIRE_PageAnnotList::GetAt(int32_t index) const {
  if (index < 0 || index >= m_Annots.GetSize()) return nullptr;
  return m_Annots.GetAt(index);
}

void RIRE_PageAnnotList::Build() {
  if (!m_pPageDict) return;
  RIRE_Array* annots = m_pPageDict->GetArray("Annots");
  if (!annots) return;

  bool needAppearances = false;
  RIRE_Dictionary* catalog = m_pDocument ? m_pDocument->GetCatalog() : nullptr;
  RIRE_Dictionary* form = catalog ? catalog->GetDict("AcroForm") : nullptr;
  if (form) needAppearances = form->GetBoolean("NeedAppearances", 0) != 0;

  for (int32_t i = 0; i < annots->GetCount(); ++i) {
    RIRE_Object* item = annots->GetResolvedItem(i);
    if (!item || item->GetType() != kPDFObjDictionary) continue;
    RIRE_Dictionary* annot = static_cast<RIRE_Dictionary*>(item);
    // Annotations are shared by reference (popups, parents, structure); a direct one becomes a
    // numbered object of the document so that it can be referred to like the others.
    if (annot->GetObjNum() == 0 && annots->GetItem(i) == annot && m_pDocument) {
      // The reference is made first: once numbered, the dictionary belongs to the holder and
      // must leave the array.
      RIRE_Reference* reference = RIRE_Reference::Create(m_pDocument, 0, 0);
      const uint32_t number = reference ? m_pDocument->AddNumberedObject(annot) : 0;
      if (number != 0) {
        // The reference can be pointed at the dictionary only now that its number is known; it
        // then takes over the dictionary's slot in the array.
        reference->SetTarget(m_pDocument, number, 0);
        annots->SetAt(i, reference, m_pDocument);
        annot->m_pContainer = nullptr;
      } else {
        RIRE_Object::Release(reference);
      }
    }
    const CQV_ByteString subtype = annot->GetString("Subtype");
    // Tested after the numbering: a dictionary without a Subtype can still become an indirect
    // object but is not listed, so list indexes may fall behind those of Annots.
    if (subtype.IsEmpty()) continue;
    RIRE_PageAnnot* entry = new RIRE_PageAnnot(annot, this);
    if (!entry) continue;
    if (!m_Annots.Add(entry)) {
      delete entry;
      continue;
    }
    // Called once the entry is listed; the result is ignored, so a widget stays in the list even
    // if nothing was regenerated.
    if (needAppearances && subtype == "Widget") GetWidgetAppearanceGenerator()(m_pDocument, annot);
  }
}
