// Finishing an area on its page: the annotations over it go (with their Annots entries and
// their form fields), and an opaque box in the fill colour, shaped like the mark, covers it.
#include <cmath>

#include "core/pdf/colour/color_space.h"
#include "core/pdf/document/annotation_list.h"
#include "core/pdf/document/document_editing.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/page/content_generator.h"
#include "core/pdf/page/content_owner.h"
#include "core/pdf/page/page_objects.h"
#include "core/runtime/array.h"
#include "core/runtime/map.h"
#include "redaction/redaction.h"
#include "redaction/redaction_area.h"

namespace {

// The two entry points work on one page and one area, and return false on failure. The area's
// frame links them: annotation rectangles are mapped through it to meet the area's rectangle,
// while the cover's outline goes through its inverse, back to page coordinates. On the annotation
// side the doomed dictionaries are first gathered in a pointer set, then the page's and the form's
// arrays are pruned against that set, and only then are the numbered objects forgotten. The cover
// is built in memory as a form holding one path, written to the form's stream, and then put on the
// page.
bool InSet(const CQV_PtrMap& set, RIRE_Object* object) {
  void* value = nullptr;
  return object && set.Find(object, value);
}

// Drops from the array every entry that resolves to one of the removed dictionaries; as form
// fields, a field whose kids all went goes too (its value would otherwise outlive its widgets).
bool PruneArray(RIRE_Array* array, CQV_PtrMap& removed, bool fields, int32_t level) {
  // An absent array counts as done. The level bound ends the recursion when Kids lead back to an
  // ancestor; anything nested deeper than 32 stays as it is.
  if (!array || level > 32) return true;
  // Walking backwards keeps the indices still to be visited valid after a RemoveAt.
  for (int32_t i = array->GetCount() - 1; i >= 0; --i) {
    RIRE_Object* item = array->GetResolvedItem(i);
    if (InSet(removed, item)) {
      array->RemoveAt(i);
      continue;
    }
    if (!fields || !item || item->GetType() != kPDFObjDictionary) continue;
    RIRE_Dictionary* field = static_cast<RIRE_Dictionary*>(item);
    RIRE_Array* kids = field->GetArray("Kids");
    // A field that had no kids to begin with is kept: only one emptied by this pruning goes.
    if (!kids || kids->GetCount() == 0) continue;
    PruneArray(kids, removed, true, level + 1);
    if (kids->GetCount() == 0) {
      // The emptied field joins the set, so other entries resolving to it are dropped as the walk
      // goes on. A parent emptied in turn follows when the recursion returns to its level.
      void** slot = removed.ValueSlot(field);
      if (!slot) return false;
      *slot = field;
      array->RemoveAt(i);
    }
  }
  return true;
}

// The numbered objects that only draw or act for a removed annotation: its appearance streams
// (per state too) and its action. A complete rewrite still writes every numbered object, so
// what the annotation showed would otherwise stay in the file.
void ForgetAnnotationParts(RIRE_Document* document, RIRE_Dictionary* annot) {
  auto forget = [document](RIRE_Object* object) {
    // Number 0 means a direct object, which has no entry of its own and goes with the dictionary
    // that holds it.
    if (object && object->GetObjNum()) ForgetIndirectObject(document, object->GetObjNum());
  };
  forget(annot->GetDict("A"));
  RIRE_Dictionary* appearance = annot->GetDict("AP");
  if (!appearance) return;
  const char* kinds[3] = {"N", "R", "D"};
  for (const char* kind : kinds) {
    RIRE_Object* entry = appearance->GetResolvedItem(kind);
    if (!entry) continue;
    // An appearance entry is either one stream or a dictionary of streams keyed by state; the
    // states are walked before their dictionary is itself forgotten.
    if (entry->GetType() == kPDFObjDictionary) {
      RIRE_Dictionary* states = static_cast<RIRE_Dictionary*>(entry);
      CQV_ByteString key;
      for (void* position = states->GetFirstPosition(); position;) {
        RIRE_Object* state = states->GetNextEntry(position, key);
        forget(state ? state->Resolve() : nullptr);
      }
    }
    forget(entry);
  }
  forget(appearance);
}

}  // namespace

bool RemoveAnnotationsInArea(CRedaction* redaction, RIRE_Page* page, const CRedactionArea& area) {
  RIRE_Document* document = redaction->GetDocument();
  if (!page->m_pDict || !page->m_pDict->GetArray("Annots")) return true;
  RIRE_PageAnnotList list(document, page->m_pDict);
  CQV_PtrMap removed(10);
  CQV_TypedArray<RIRE_Dictionary*> order;
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    RIRE_PageAnnot* annot = list.GetAt(i);
    RIRE_Dictionary* dict = annot ? annot->GetAnnotDict() : nullptr;
    if (!dict) continue;
    CQV_FloatRect rect;
    annot->GetRect(rect);
    area.m_Frame.TransformRect(rect);
    const CQV_FloatRect& a = area.m_Rect;
    // The comparisons are strict, so merely touching is no overlap: an annotation from 0 to 10
    // beside an area from 10 to 20 gives 10 < 10 and stays. One of zero width or height never
    // meets the area.
    const bool meets = std::fmax(rect.left, a.left) < std::fmin(rect.right, a.right) &&
                       std::fmax(rect.bottom, a.bottom) < std::fmin(rect.top, a.top);
    if (!meets) continue;
    void** slot = removed.ValueSlot(dict);
    // Up to the pruning, the passes only collect, so a failure here leaves the document unchanged.
    if (!slot || !order.Add(dict)) return false;
    *slot = dict;
  }
  if (order.GetSize() == 0) return true;
  // A pop-up shows its parent's text: it goes with the parent.
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    // This pass looks at the whole page, since a pop-up may lie outside the area its parent meets.
    RIRE_PageAnnot* annot = list.GetAt(i);
    RIRE_Dictionary* dict = annot ? annot->GetAnnotDict() : nullptr;
    if (!dict || InSet(removed, dict) || !InSet(removed, dict->GetDict("Parent"))) continue;
    void** slot = removed.ValueSlot(dict);
    if (!slot || !order.Add(dict)) return false;
    *slot = dict;
  }
  // Pruning compares resolved dictionaries, so it has to run while the references still lead to
  // them. Without the field handling nothing is added to the set, and this call cannot fail.
  PruneArray(page->m_pDict->GetArray("Annots"), removed, false, 0);
  RIRE_Dictionary* acroForm = document->GetCatalog() ? document->GetCatalog()->GetDict("AcroForm") : nullptr;
  if (acroForm && !PruneArray(acroForm->GetArray("Fields"), removed, true, 0)) return false;
  for (int32_t i = 0; i < order.GetSize(); ++i) {
    // The parts are found through the annotation's dictionary, so they go before it does.
    ForgetAnnotationParts(document, order[i]);
    const uint32_t number = order[i]->GetObjNum();
    if (number) ForgetIndirectObject(document, number);
  }
  // The count includes the pop-ups taken along with their parents.
  redaction->Report().m_Annotations += order.GetSize();
  return true;
}

bool AddCoverBox(CRedaction* redaction, RIRE_Page* page, const CRedactionArea& area) {
  RIRE_Document* document = redaction->GetDocument();
  CQV_Matrix back;
  back.SetInverse(area.m_Frame);
  CQV_PathData outline;
  // The area is const, so a copy of its outline is transformed.
  if (!outline.Copy(area.m_Outline)) return false;
  outline.Transform(&back);
  const CQV_FloatRect box = outline.GetBoundingBox();

  RIRE_Dictionary* dict = RIRE_Dictionary::Create();
  if (!dict) return false;
  dict->SetName("Subtype", "Form");
  dict->SetMatrix("Matrix", CQV_Matrix());
  RIRE_Dictionary* resources = RIRE_Dictionary::Create();
  RIRE_Array* procSet = RIRE_Array::Create();
  // Nothing is linked yet, so each object is released separately; once set below, the resources
  // and their array belong to the form's dictionary.
  if (!resources || !procSet) {
    RIRE_Object::Release(resources);
    RIRE_Object::Release(procSet);
    RIRE_Object::Release(dict);
    return false;
  }
  procSet->AppendName("PDF");
  resources->SetAt("ProcSet", procSet);
  dict->SetAt("Resources", resources);
  dict->SetName("Type", "XObject");
  // With an identity matrix the form's space is the page's, so the transformed bounds serve
  // directly. The form is clipped to them, which cuts off the stroke where it would reach past the
  // box.
  dict->SetRect("BBox", box);
  dict->SetInteger("FormType", 1);
  RIRE_Stream* stream = RIRE_Stream::Create(nullptr, 0, dict);
  if (!stream) {
    RIRE_Object::Release(dict);
    return false;
  }
  if (!document->AddNumberedObject(stream)) {
    // The stream holds the dictionary by now, so destroying the stream is enough.
    stream->Destroy();
    return false;
  }

  RIRE_FormObject* cover = new RIRE_FormObject;
  if (!cover) return false;
  cover->m_pForm = new RIRE_FormContent(document, nullptr, stream, nullptr);
  RIRE_PathObject* path = new RIRE_PathObject;
  if (!cover->m_pForm || !path) {
    delete path;
    delete cover;
    return false;
  }
  CQV_PathData* points = path->m_Path.MakeWritable();
  RIRE_ColorParams* color = path->m_ColorState.MakeWritable();
  CQV_GraphStateData* graph = path->m_GraphState.MakeWritable();
  if (!points || !color || !graph || !path->m_GeneralState.MakeWritable() || !points->Copy(outline)) {
    delete path;
    delete cover;
    return false;
  }
  const uint32_t fill = redaction->GetFillColor();
  // Red is the lowest byte: 0x00FF8000 gives red 0, green 128 / 255 = 0.502 and blue 1.
  const float rgb[3] = {(fill & 0xFF) / 255.0f, ((fill >> 8) & 0xFF) / 255.0f,
                        ((fill >> 16) & 0xFF) / 255.0f};
  color->SetFillColor(GetStockColorSpace(2), rgb, 3);
  // The outline is stroked in the fill's own colour, so the one-unit line widens the shape by half
  // a unit without showing as a border.
  color->SetStrokeColor(GetStockColorSpace(2), rgb, 3);
  graph->m_LineWidth = 1.0f;
  graph->m_DashPhase = 0;
  path->m_FillType = 1;
  path->m_bStroke = 1;
  path->ComputeBounds();
  // The content is made here, not read from the stream, which is still empty.
  cover->m_pForm->m_ParseState = kParseStateParsed;
  if (!cover->m_pForm->InsertObject(nullptr, path)) {
    delete cover;
    return false;
  }
  if (!cover->m_ColorState.MakeWritable() || !cover->m_GraphState.MakeWritable() ||
      !cover->m_GeneralState.MakeWritable()) {
    delete cover;
    return false;
  }
  cover->ComputeBounds();
  RIRE_ContentStreamWriter writer(cover->m_pForm);
  // No pause object is passed, so any state other than done counts as failure. The content is
  // written before the cover joins the page.
  if (!writer.Start(nullptr) || writer.Continue(nullptr) != kGenerateDone) {
    delete cover;
    return false;
  }
  return page->InsertObject(nullptr, cover) != nullptr;
}
