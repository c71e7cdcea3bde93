#include "addin/rights/page_builders.h"

#include "core/pdf/document/pdf_action.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/image/image.h"
#include "core/pdf/page/content_owner.h"
#include "core/pdf/page/page_objects.h"

void AddTextObject(RIRE_Document* document, RIRE_Page* page, RIRE_SharedHandle<RIRE_TextParams> textState,
                   RIRE_SharedHandle<RIRE_ColorParams> colorState, CQV_ByteString text, float x, float y) {
  // The two handles and the text are this call's own copies: they go when it returns.
  if (!document || !page) return;
  RIRE_TextObject* object = new RIRE_TextObject;
  if (!object) return;
  object->m_ColorState = colorState;
  object->SetTextState(textState);
  object->SetText(text);
  object->SetPosition(x, y);
  page->InsertObject(nullptr, object);
}

bool AddUriLinkAnnotation(RIRE_Document* document, RIRE_Page* page, const float rect[4], CQV_ByteString uri) {
  if (!document || !page || !page->m_pDict || !rect) return false;
  RIRE_Dictionary* annot = RIRE_Dictionary::Create();
  if (!annot) return false;
  annot->SetRect("Rect", CQV_FloatRect(rect[0], rect[2], rect[1], rect[3]));
  annot->SetName("Subtype", "Link");
  annot->SetInteger("F", 4);
  annot->SetInteger("Rotate", 0);
  RIRE_Dictionary* border = annot->GetDict("BS");
  if (!border) {
    border = RIRE_Dictionary::Create();
    if (border) annot->SetAt("BS", border, document);
  }
  if (border) border->SetInteger("W", 0);
  const uint32_t annotNumber = document->AddNumberedObject(annot);
  RIRE_ActionHandle action = RIRE_ActionHandle::CreateAction(document, kActionURI);
  if (RIRE_Dictionary* actionDict = action.GetDict()) {
    actionDict->SetString("URI", uri.AsView());
    annot->SetReference("A", document, document->AddNumberedObject(actionDict));
  }
  annot->SetReference("P", document, page->m_pDict->GetObjNum());
  RIRE_Array* annots = page->m_pDict->GetArray("Annots");
  if (!annots) {
    annots = RIRE_Array::Create();
    if (!annots) return true;
    page->m_pDict->SetAt("Annots", annots, document);
  }
  annots->AppendReference(document, annotNumber);
  return true;
}

void AddBitmapToPage(RIRE_Document* document, RIRE_Page* page, const CQV_DIBitmap* bitmap,
                     const CQV_Matrix* matrix) {
  if (!document || !page || !bitmap || !matrix) return;
  RIRE_Image* image = new RIRE_Image(document);
  if (!image) return;
  if (!image->SetBitmap(bitmap, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0)) {
    RIRE_Image::ReleaseOwnedImage(image);
    return;
  }
  RIRE_ImageObject* object = new RIRE_ImageObject;
  if (!object) {
    RIRE_Image::ReleaseOwnedImage(image);
    return;
  }
  // The image's stream is still direct: the content writer makes it a resource of the page.
  object->SetImage(image, 1);
  object->Transform(*matrix);
  page->InsertObject(nullptr, object);
}
