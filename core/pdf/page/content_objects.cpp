// The operators that turn content into page objects or read resources: path painting, text
// showing, images, shadings, forms, marked content and ExtGState.
#include <cmath>
#include <new>

#include "core/pdf/colour/color_space.h"
#include "core/pdf/colour/pattern.h"
#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_loader.h"
#include "core/pdf/font/font.h"
#include "core/pdf/font/simple_font.h"
#include "core/pdf/image/image.h"
#include "core/pdf/page/content_handlers.h"
#include "core/pdf/page/content_interpreter.h"
#include "core/pdf/page/content_owner.h"
#include "core/pdf/page/page_objects.h"

namespace {

// Turns the operands and graphics state gathered by the interpreter into objects in its holder's
// list. The handlers at the end read operands and check the parse options, then call the Add
// functions, which build an object, hand it the current state records and insert it. Resource
// names go through one lookup and the document's page caches, whose counted entries are either
// released or kept by an object. Showing text also moves the current text position, so operators
// must run in content order. Forms become objects of their own or are read into the same holder by
// a nested interpreter.
RIRE_PageCaches* CachesOf(RIRE_Document* document) {
  return document ? document->GetPageCaches() : nullptr;
}

// The first matrix is applied to a point before the second, so Product(CTM, content matrix) takes
// user space through the CTM and then into the holder's space. Swapping the arguments gives
// another result as soon as one matrix scales or rotates and the other translates.
CQV_Matrix Product(const CQV_Matrix& first, const CQV_Matrix& second) {
  CQV_Matrix m = first;
  m.Concat(second);
  return m;
}

}  // namespace

// The page's resources are consulted only when the content's own resources lack the whole
// category. A form with a Font dictionary that misses F1 gets null, even if the page has an F1.
RIRE_Object* RIRE_ContentInterpreter::FindResourceObj(const CQV_ByteStringView& category,
                                                      const CQV_ByteStringView& name) {
  if (!m_pResources) return nullptr;
  RIRE_Dictionary* dict = m_pResources->GetDict(category);
  if (!dict && m_pResources != m_pPageResources && m_pPageResources)
    dict = m_pPageResources->GetDict(category);
  return dict ? dict->GetResolvedItem(name) : nullptr;
}

// Returns null only when there are no caches or Helvetica cannot be had either. The missing flag
// is set when the entry is absent or no dictionary; a dictionary that yields no font falls back to
// Helvetica without setting it.
RIRE_Font* RIRE_ContentInterpreter::FindFont(const CQV_ByteStringView& name, RIRE_Dictionary** fontDict) {
  *fontDict = nullptr;
  RIRE_PageCaches* caches = CachesOf(m_pDocument);
  if (!caches) return nullptr;
  RIRE_Object* object = FindResourceObj("Font", name);
  RIRE_Font* font = nullptr;
  if (object && object->GetType() == kPDFObjDictionary) {
    font = static_cast<RIRE_Font*>(caches->AcquireFont(object->GetDict(), 0));
    if (font) *fontDict = object->GetDict();
  } else {
    m_bResourceMissing = 1;
  }
  if (!font) {
    // A missing or unusable font still shows its text, in Helvetica.
    font = static_cast<RIRE_Font*>(caches->AcquireStandardFont("Helvetica", nullptr));
    if (font) *fontDict = font->GetFontDict();
    if (!font) return nullptr;
  }
  // Glyph procedures without resources of their own use those of the content that shows them.
  if (font->GetFontType() == kFontTypeType3)
    static_cast<RIRE_Type3Font*>(font)->SetPageResources(m_pResources);
  return font;
}

RIRE_ColorSpace* RIRE_ContentInterpreter::FindColorSpace(const CQV_ByteStringView& name) {
  RIRE_ColorSpace* stock = ColorSpaceFromName(name);
  const bool isDevice = stock && stock->GetFamily() != kColorSpacePattern;
  // Pattern has no default to be replaced by, so the stock space is returned without touching
  // caches or resources.
  if (stock && !isDevice) return stock;
  RIRE_PageCaches* caches = CachesOf(m_pDocument);
  if (isDevice) {
    // A device space may be replaced by the resources' DefaultGray, DefaultRGB or DefaultCMYK.
    if (!caches || !m_pResources) return stock;
    // The cache is asked with a name object rather than text, so a temporary one is made for the
    // lookup and released right after it. If the name or the lookup fails, the stock space still
    // serves.
    RIRE_Name* object = RIRE_Name::Create(name);
    RIRE_ColorSpace* chosen = object ? caches->AcquireColorSpace(object, m_pResources) : nullptr;
    RIRE_Object::Release(object);
    return chosen ? chosen : stock;
  }
  RIRE_Object* object = FindResourceObj("ColorSpace", name);
  RIRE_ColorSpace* space = object && caches ? caches->AcquireColorSpace(object, nullptr) : nullptr;
  if (!space) m_bResourceMissing = 1;
  return space;
}

RIRE_Pattern* RIRE_ContentInterpreter::FindPattern(const CQV_ByteStringView& name, int32_t shading) {
  RIRE_Object* object = FindResourceObj(shading ? "Shading" : "Pattern", name);
  RIRE_PageCaches* caches = CachesOf(m_pDocument);
  if (!object || (object->GetType() != kPDFObjDictionary && object->GetType() != kPDFObjStream) || !caches) {
    m_bResourceMissing = 1;
    return nullptr;
  }
  // Patterns nest through their own content; the level bound keeps a file's cycle finite.
  if (m_Level >= kMaxContentLevel) return nullptr;
  // The pattern is placed by the parent matrix, not the CTM: a cm before the painting operator
  // must not shift a pattern, which is anchored to the content it belongs to.
  return caches->AcquirePattern(object, shading, m_pCurStates->m_ParentMatrix);
}

// Assigning the handles shares the records instead of duplicating them, and the generator relies
// on that identity to write nothing for an unchanged state. General state, clip and marks go to
// every object; the three flags pick the rest. An image, for example, takes colour only when it is
// a mask, since only then is it painted with the fill colour.
void RIRE_ContentInterpreter::ApplyCurrentStates(RIRE_PageObject* object, int32_t colour, int32_t text,
                                                 int32_t graph) {
  object->m_GeneralState = m_pCurStates->m_GeneralState;
  object->m_ClipPath = m_pCurStates->m_ClipPath;
  object->m_ContentMark = m_CurContentMark;
  if (colour) object->m_ColorState = m_pCurStates->m_ColorState;
  if (text) object->m_TextState = m_pCurStates->m_TextState;
  if (graph) object->m_GraphState = m_pCurStates->m_GraphState;
}

// A limit of -1 means none. Reaching the limit sets only the stop flag and not the error flag, so
// this stop can be told from one caused by wrong operands.
void RIRE_ContentInterpreter::CheckObjectLimit() {
  if (m_ObjectLimit != -1 && m_pHolder && m_pHolder->CountObjects() >= m_ObjectLimit) m_bStop = 1;
}

// Ends the current path: paints it if asked, then adds it to the clip if W or W* came before.
// Points and clip type are reset before anything can fail, so an early return never leaks this
// path into the next one.
void RIRE_ContentInterpreter::AddPathObject(int32_t fillType, int32_t stroke) {
  int32_t count = m_PathPointCount;
  const int32_t clipType = m_ClipType;
  m_PathPointCount = 0;
  m_ClipType = 0;
  if (count > 1) {
    // A trailing move starts a figure that has no segments, so it is dropped: of the points m l l
    // m only the first three are kept.
    if (m_pPathPoints[count - 1].Type() == kPathMoveTo) --count;
    RIRE_PathHandle path;
    CQV_PathData* data = path.MakeWritable();
    if (!data || !data->SetPointCount(count)) return;
    CoreMemCopy(data->GetWritablePoints(), m_pPathPoints, sizeof(CQV_PathPoint) * static_cast<size_t>(count));
    const CQV_Matrix matrix = Product(m_pCurStates->m_CTM, m_ContentMatrix);
    if (fillType || stroke) {
      RIRE_PathObject* object = new RIRE_PathObject;
      if (object) {
        object->m_FillType = fillType;
        object->m_bStroke = stroke;
        object->m_Path = path;
        object->m_Matrix = matrix;
        // The object takes the clip as it stands here, before the block below adds this path to
        // it. A pending W therefore limits only what is painted later, not the path that carries
        // it.
        ApplyCurrentStates(object, 1, 0, 1);
        object->ComputeBounds();
        m_pHolder->InsertObject(nullptr, object);
        CheckObjectLimit();
      }
    }
    if (clipType) {
      const bool identity =
          matrix.a == 1 && matrix.b == 0 && matrix.c == 0 && matrix.d == 1 && matrix.e == 0 && matrix.f == 0;
      if (!identity) {
        // Clip paths are kept in the holder's space, while the painted object keeps its raw points
        // and a matrix. The points are transformed in a separate copy because the object may share
        // the original record; changing that one would apply the matrix to the object twice.
        RIRE_PathHandle copy;
        CQV_PathData* transformed = copy.MakeWritable();
        if (!transformed || !transformed->Copy(*path.Get())) return;
        transformed->Transform(&matrix);
        m_pCurStates->m_ClipPath.AddClipPath(copy, static_cast<uint8_t>(clipType), 1);
      } else {
        m_pCurStates->m_ClipPath.AddClipPath(path, static_cast<uint8_t>(clipType), 1);
      }
    }
    return;
  }
  // A lone point encloses no area, so clipping to it must hide everything that follows. A
  // rectangle of zero size stands for that; without it the clip would be ignored and later objects
  // would show.
  if (count == 1 && clipType) {
    RIRE_PathHandle empty;
    CQV_PathData* data = empty.MakeWritable();
    if (data && data->AppendRect(0, 0, 0, 0)) m_pCurStates->m_ClipPath.AddClipPath(empty, kClipWinding, 1);
  }
}

// Moves the text position back by thousandths of the font size. With size 12 and horizontal scale
// 1, an adjustment of 200 moves X by -2.4 and one of -200 by +2.4. Vertical CID fonts move along Y
// instead, where the horizontal scale plays no part.
void RIRE_ContentInterpreter::ApplyTJAdjustment(float kerning) {
  const RIRE_TextParams* text = m_pCurStates->m_TextState.Get();
  const float fontSize = text ? text->m_FontSize : 1;
  const RIRE_Font* font = text ? text->m_pFont : nullptr;
  if (font && font->GetFontType() == kFontTypeCID && font->IsVertical())
    m_pCurStates->m_TextY -= kerning * fontSize / 1000;
  else
    m_pCurStates->m_TextX -= kerning * fontSize / 1000 * m_pCurStates->m_TextHorzScale;
}

void RIRE_ContentInterpreter::AddTextObject(const CQV_ByteString* strings, float initialKerning,
                                            const float* kernings, int32_t count) {
  const RIRE_TextParams* params = m_pCurStates->m_TextState.Get();
  if (!params || !params->m_pFont) return;
  // Runs before the count check because an array may hold numbers and only empty strings: nothing
  // is shown then, but the next text must still start at the shifted position.
  if (initialKerning != 0) ApplyTJAdjustment(initialKerning);
  if (count == 0) return;
  // Type 3 glyphs are drawn by their procedures, whatever the render mode says.
  const bool type3 = params->m_pFont->GetFontType() == kFontTypeType3;
  const int32_t mode = type3 ? 0 : params->m_TextMode;
  RIRE_TextObject* text = new RIRE_TextObject;
  if (!text) return;
  text->m_TextBlock = m_pHolder ? m_pHolder->m_TextBlockCount : 0;
  m_pLastTextObject = text;
  ApplyCurrentStates(text, 1, 1, 1);
  // These are the render modes that stroke. The pen is shaped by the CTM in force now, which the
  // text's position alone cannot tell later, so its linear part is stored in the order a, c, b, d.
  // It is written through the text object's handle, leaving the current state as it was.
  if (mode == 1 || mode == 2 || mode == 5 || mode == 6) {
    if (RIRE_TextParams* writable = text->m_TextState.MakeWritable()) {
      const CQV_Matrix& ctm = m_pCurStates->m_CTM;
      writable->m_CTM[0] = ctm.a;
      writable->m_CTM[1] = ctm.c;
      writable->m_CTM[2] = ctm.b;
      writable->m_CTM[3] = ctm.d;
    }
  }
  text->SetCodeRuns(strings, kernings, count);
  // The rise lifts only this object's origin and is never added to the stored text position, so a
  // later Ts 0 returns to the baseline. The point then passes through the text matrix, the CTM and
  // the content matrix, in that order.
  float x = m_pCurStates->m_TextX, y = m_pCurStates->m_TextY + m_pCurStates->m_TextRise;
  m_pCurStates->m_TextMatrix.TransformPoint(x, y);
  m_pCurStates->m_CTM.TransformPoint(x, y);
  m_ContentMatrix.TransformPoint(x, y);
  text->m_PosX = x;
  text->m_PosY = y;
  float advanceX = 0, advanceY = 0;
  text->CalcPositionData(&advanceX, &advanceY, m_pCurStates->m_TextHorzScale, m_Level);
  m_pCurStates->m_TextX += advanceX;
  m_pCurStates->m_TextY += advanceY;
  // Modes 4 to 7 add the glyphs to the clip. A clone is kept for that, because the original either
  // goes to the holder or is deleted below, and the clip list needs an object of its own.
  if (mode >= 4) {
    RIRE_TextObject* clip = static_cast<RIRE_TextObject*>(text->Clone());
    if (clip) {
      clip->m_ContentMark = m_CurContentMark;
      if (!m_ClipTexts.Add(clip)) delete clip;
    }
  }
  // Mode 7 clips without painting, so no object is listed. Text-only parsing keeps it, since there
  // the characters matter and not their look. The last-text pointer must be cleared along with the
  // deletion or it would dangle.
  if (mode == 7 && !m_Options.m_bTextOnly && !type3) {
    delete text;
    m_pLastTextObject = nullptr;
  } else {
    m_pHolder->InsertObject(nullptr, text);
    const RIRE_GeneralParams* general = m_pCurStates->m_GeneralState.Get();
    // Records the current group number for each text shown with text knockout on, so that texts
    // with the same number can be recognised as belonging together. The record is created at the
    // first such text.
    if (general && general->m_TextKnockout) {
      if (!m_pHolder->m_pKnockout) {
        m_pHolder->m_pKnockout = new RIRE_KnockoutRecord;
        if (m_pHolder->m_pKnockout) m_pHolder->m_pKnockout->m_Counter = 1;
      }
      if (m_pHolder->m_pKnockout) {
        if (void** slot = m_pHolder->m_pKnockout->m_Groups.ValueSlot(text))
          *slot = reinterpret_cast<void*>(static_cast<intptr_t>(m_pHolder->m_pKnockout->m_Counter));
      }
    }
  }
  // The number after the last string is applied here, once the advance has been added. For [(A)
  // 100 (B) 50] TJ the kernings are 100 and 50, and only the 50 moves the position at this point.
  if (kernings && kernings[count - 1] != 0) ApplyTJAdjustment(kernings[count - 1]);
  CheckObjectLimit();
}

// Exactly one source is needed: an image already in the cache or a stream. Null means that no
// object was inserted, and the caller still has to deal with its stream.
RIRE_ImageObject* RIRE_ContentInterpreter::AddImageObject(RIRE_Stream* stream, RIRE_Image* image,
                                                          int32_t inlineImage) {
  if (!stream && !image) return nullptr;
  RIRE_PageCaches* caches = CachesOf(m_pDocument);
  RIRE_ImageObject* object = new RIRE_ImageObject;
  if (!object) return nullptr;
  if (image) {
    // The cached image is acquired again, so this object holds a count of its own, independent of
    // the interpreter's last-image entry.
    object->SetImage(caches ? static_cast<RIRE_Image*>(caches->AcquireImage(image->GetStream())) : nullptr,
                     0);
  } else if (stream->GetObjNum() == 0) {
    // A stream without an object number cannot be found again by the cache, so the image is loaded
    // here and belongs to the object. That is the 1 passed to SetImage; cached images are passed
    // with 0.
    RIRE_Image* own = new RIRE_Image(m_pDocument);
    if (!own) {
      delete object;
      return nullptr;
    }
    own->LoadStream(stream, inlineImage);
    object->SetImage(own, 1);
  } else {
    object->SetImage(caches ? static_cast<RIRE_Image*>(caches->AcquireImage(stream)) : nullptr, 0);
  }
  if (!object->GetImage()) {
    delete object;
    return nullptr;
  }
  object->m_Matrix = Product(m_pCurStates->m_CTM, m_ContentMatrix);
  ApplyCurrentStates(object, object->GetImage()->IsMask() ? 1 : 0, 0, 0);
  object->ComputeBounds();
  m_pHolder->InsertObject(nullptr, object);
  CheckObjectLimit();
  RIRE_Stream* source = object->GetImage()->GetStream();
  RIRE_Dictionary* dict = source ? source->GetDict() : nullptr;
  // An image filter can need a later file version than the document declares. JPXDecode asks for
  // 15, for instance, and a filter not named here asks for 10. Inline images are left out.
  if (m_pDocument && m_pDocument->GetDocParser() && dict && !inlineImage) {
    const CQV_ByteString filter = dict->GetString("Filter");
    uint32_t version = 10;
    if (filter.Equal("JBIG2Decode"))
      version = 14;
    else if (filter.Equal("JPXDecode"))
      version = 15;
    else if (filter.Equal("LZWDecode") || filter.Equal("FlateDecode"))
      version = 12;
    m_pDocument->RaiseFileVersion(version);
  }
  return object;
}

void RIRE_ContentInterpreter::OnInlineImage(RIRE_Stream* stream) {
  // On success the stream stays with the image object. In text-only parsing or after a failure
  // nobody has taken it, so it is released here.
  if (m_Options.m_bTextOnly || !AddImageObject(stream, nullptr, 1)) RIRE_Object::Release(stream);
}

bool RIRE_ContentInterpreter::PrepareForm(RIRE_Document* document, RIRE_Dictionary* pageResources,
                                          RIRE_Dictionary* parentResources, const CQV_Matrix* contentMatrix,
                                          RIRE_ContentOwner* holder, RIRE_Dictionary* form,
                                          const CQV_FloatRect* outerClip, const RIRE_ParseSettings* options,
                                          const RIRE_ContentState* callerState, int32_t level,
                                          const CQV_Matrix* boxMatrix) {
  const CQV_Matrix own = form->GetMatrix("Matrix");
  double exact[6] = {own.a, own.b, own.c, own.d, own.e, own.f};
  // The form's matrix is multiplied with the caller's CTM in double precision, and only the result
  // is rounded to float. Nested forms would otherwise gather rounding errors at each level.
  if (callerState) MultiplyExactMatrices(exact, callerState->m_ExactCTM, exact);
  const CQV_Matrix formMatrix(static_cast<float>(exact[0]), static_cast<float>(exact[1]),
                              static_cast<float>(exact[2]), static_cast<float>(exact[3]),
                              static_cast<float>(exact[4]), static_cast<float>(exact[5]));
  CQV_FloatRect clipBox;
  RIRE_PathHandle boxPath;
  const bool hasBox = form->HasKey("BBox");
  if (hasBox) {
    CQV_FloatRect box = form->GetRect("BBox");
    box.Normalize();
    CQV_PathData* path = boxPath.MakeWritable();
    if (path && path->AppendRect(box.left, box.bottom, box.right, box.top)) {
      path->Transform(&formMatrix);
      if (boxMatrix) path->Transform(boxMatrix);
    }
    // The box becomes the upright rectangle around the transformed BBox, while boxPath keeps the
    // true outline. With a scale of 2, a BBox of 0 0 100 50 gives 0 0 200 100 for both. Under a
    // rotation by 45 degrees the rectangle is larger than the outline, which is why the outline is
    // also added as a clip below.
    clipBox = box;
    formMatrix.TransformRect(clipBox);
  }
  PrepareParse(document, pageResources, parentResources, contentMatrix, holder, form->GetDict("Resources"),
               hasBox ? &clipBox : outerClip, options, callerState, level);
  if (!m_pCurStates) return false;
  // The CTM can be set only after PrepareParse, which provides the state it is stored in. The
  // parent matrix gets the same value and stays put when the form's own cm operators change the
  // CTM, so patterns in the form remain anchored to it.
  m_pCurStates->SetCTM(exact);
  m_pCurStates->m_ParentMatrix = formMatrix;
  if (hasBox && boxPath) m_pCurStates->m_ClipPath.AddClipPath(boxPath, kClipWinding, 1);
  return true;
}

void RIRE_ContentInterpreter::AddFormObject(RIRE_Stream* formStream) {
  // Each nested form is parsed one level deeper; a file's cycle of forms ends at the bound.
  if (m_Level >= kMaxContentLevel) return;
  if (m_Options.m_bSeparateForms) {
    RIRE_FormObject* object = new RIRE_FormObject;
    if (!object) return;
    object->m_pForm = new RIRE_FormContent(m_pDocument, m_pPageResources, formStream, m_pResources);
    if (!object->m_pForm) {
      delete object;
      return;
    }
    // The CTM goes into the object's matrix and is left out of the caller state below, as is the
    // clip. The form's content is thus parsed in its own space; passing the CTM on as well would
    // apply it twice.
    object->m_Matrix = Product(m_pCurStates->m_CTM, m_ContentMatrix);
    RIRE_ContentState caller;
    caller.m_GeneralState = m_pCurStates->m_GeneralState;
    caller.m_GraphState = m_pCurStates->m_GraphState;
    caller.m_ColorState = m_pCurStates->m_ColorState;
    caller.m_TextState = m_pCurStates->m_TextState;
    object->m_pForm->ParseContent(&caller, nullptr, nullptr, &m_Options, m_Level + 1);
    // A blend mode or overprint inside the form concerns whatever contains it, so both flags are
    // carried up to the holder.
    if (object->m_pForm->m_bBlend) m_pHolder->m_bBlend = 1;
    if (object->m_pForm->m_bOverprint) m_pHolder->m_bOverprint = 1;
    object->ComputeBounds();
    ApplyCurrentStates(object, 1, 1, 1);
    m_pHolder->InsertObject(nullptr, object);
    CheckObjectLimit();
    return;
  }
  RIRE_Dictionary* dict = formStream->GetDict();
  if (!dict) return;
  RIRE_ContentInterpreter* nested = new RIRE_ContentInterpreter;
  if (!nested) return;
  if (!nested->AllocBuffers(0)) {
    delete nested;
    return;
  }
  // Without separate forms the content is read straight into this holder, starting from the full
  // current state with its CTM and clip. The nested interpreter works on its own state, so nothing
  // the form changes reaches the caller.
  if (nested->PrepareForm(m_pDocument, m_pPageResources, m_pResources, &m_ContentMatrix, m_pHolder, dict,
                          &m_ClipBox, &m_Options, m_pCurStates, m_Level + 1, nullptr)) {
    RIRE_StreamLoader loader;
    loader.Load(formStream);
    if (loader.GetData()) nested->Parse(loader.GetData(), static_cast<uint32_t>(loader.GetSize()), -1);
    // The last operator may end with the data and no delimiter after it; without this call it
    // would never run.
    nested->EndToken();
  }
  delete nested;
}

// Handlers.

namespace {

using Interp = RIRE_ContentInterpreter;

}  // namespace

void HandleFill(Interp* p) {
  if (!p->m_Options.m_bTextOnly) p->AddPathObject(kClipWinding, 0);
}
void HandleEOFill(Interp* p) {
  if (!p->m_Options.m_bTextOnly) p->AddPathObject(kClipEvenOdd, 0);
}
void HandleStroke(Interp* p) {
  if (!p->m_Options.m_bTextOnly) p->AddPathObject(0, 1);
}
void HandleCloseStroke(Interp* p) {
  if (p->m_Options.m_bTextOnly) return;
  // Closing must come first, because AddPathObject takes the points and empties the path.
  p->ClosePath();
  p->AddPathObject(0, 1);
}
void HandleFillStroke(Interp* p) {
  if (!p->m_Options.m_bTextOnly) p->AddPathObject(kClipWinding, 1);
}
void HandleEOFillStroke(Interp* p) {
  if (!p->m_Options.m_bTextOnly) p->AddPathObject(kClipEvenOdd, 1);
}
void HandleCloseFillStroke(Interp* p) {
  if (p->m_Options.m_bTextOnly) return;
  p->ClosePath();
  p->AddPathObject(kClipWinding, 1);
}
void HandleCloseEOFillStroke(Interp* p) {
  if (p->m_Options.m_bTextOnly) return;
  p->AddPathPoint(p->m_PathStartX, p->m_PathStartY, kPathLineTo | kPathCloseFigure);
  p->AddPathObject(kClipEvenOdd, 1);
}
// Paints nothing, but still has to run: it ends the path and applies a pending W or W*.
void HandleEndPath(Interp* p) {
  if (!p->m_Options.m_bTextOnly) p->AddPathObject(0, 0);
}

void HandleShowText(Interp* p) {
  const CQV_ByteString text = p->GetString(0);
  if (text.IsEmpty()) return;
  p->AddTextObject(&text, 0, nullptr, 1);
}

// Gathers the strings and sums the numbers between them. [10 (A) 20 () 30 (B) -5] gives an initial
// shift of 10, the strings A and B, and the kernings 50 and -5: the empty string is skipped, so
// the 20 and the 30 both fall to A.
void HandleShowTextArray(Interp* p) {
  RIRE_Object* object = p->GetObject(0);
  RIRE_Array* array =
      object && object->GetType() == kPDFObjArray ? static_cast<RIRE_Array*>(object) : nullptr;
  if (!array) return;
  const int32_t n = array->GetCount();
  int32_t strings = 0;
  for (int32_t i = 0; i < n; ++i) {
    RIRE_Object* item = array->GetResolvedItem(i);
    if (item && item->GetType() == kPDFObjString) ++strings;
  }
  if (strings == 0) {
    for (int32_t i = 0; i < n; ++i) p->ApplyTJAdjustment(array->GetNumber(i));
    return;
  }
  CQV_ByteString* segments = static_cast<CQV_ByteString*>(CoreMemAlloc(sizeof(CQV_ByteString) * strings));
  float* kernings = static_cast<float*>(CoreMemAlloc(sizeof(float) * strings));
  if (!segments || !kernings) {
    CoreMemFree(segments);
    CoreMemFree(kernings);
    return;
  }
  // The memory comes raw from the allocator, so each string is constructed before it is assigned
  // to. The loop at the end destroys the same number, including entries left unused because empty
  // strings were skipped.
  for (int32_t i = 0; i < strings; ++i) new (&segments[i]) CQV_ByteString();
  int32_t count = 0;
  float initial = 0;
  for (int32_t i = 0; i < n; ++i) {
    RIRE_Object* item = array->GetResolvedItem(i);
    if (!item) continue;
    if (item->GetType() == kPDFObjString) {
      const CQV_ByteString& content = static_cast<RIRE_String*>(item)->GetContent();
      if (content.IsEmpty()) continue;
      segments[count] = content;
      kernings[count] = 0;
      ++count;
    } else if (item->GetType() == kPDFObjNumber) {
      if (count == 0)
        initial += item->GetNumber();
      else
        kernings[count - 1] += item->GetNumber();
    }
  }
  p->AddTextObject(segments, initial, kernings, count);
  for (int32_t i = 0; i < strings; ++i) segments[i].~CQV_ByteString();
  CoreMemFree(segments);
  CoreMemFree(kernings);
}

// The line start moves down by the leading and the text position returns to it: from line Y 0 with
// leading 14 the text begins at -14. This happens before the string is looked at, so an empty
// string still advances the line.
void HandleNextLineShowText(Interp* p) {
  RIRE_ContentState* s = p->m_pCurStates;
  s->m_TextLineY -= s->m_TextLeading;
  s->m_TextX = s->m_TextLineX;
  s->m_TextY = s->m_TextLineY;
  HandleShowText(p);
}

void HandleNextLineShowTextSpacing(Interp* p) {
  if (RIRE_TextParams* t = p->m_pCurStates->m_TextState.MakeWritable()) {
    // Operands are counted from the last one: index 0 is the string, 1 the character spacing and 2
    // the word spacing. Both spacings are set before the text is shown and stay in force
    // afterwards.
    t->m_WordSpace = p->GetNumber(2);
    t->m_CharSpace = p->GetNumber(1);
  }
  HandleNextLineShowText(p);
}

void HandleBeginImage(Interp* p) {
  p->StartInlineImage();
}

void HandleExecuteXObject(Interp* p) {
  const CQV_ByteString name = p->GetString(0);
  // Content often draws one image many times in a row. The same name as last time reuses the kept
  // image and skips the lookup.
  if (p->m_pLastImage && name.Equal(p->m_LastImageName) && p->m_pLastImageStream &&
      p->m_pLastImageStream->GetObjNum() != 0) {
    if (!p->m_Options.m_bTextOnly) p->AddImageObject(nullptr, p->m_pLastImage, 0);
    return;
  }
  if (p->m_Options.m_bTextOnly) {
    RIRE_Dictionary* xobjects = p->m_pResources ? p->m_pResources->GetDict("XObject") : nullptr;
    if (!xobjects && p->m_pPageResources) xobjects = p->m_pPageResources->GetDict("XObject");
    // The unresolved entry is read so that its object number can be checked without loading the
    // stream. Text-only parsing wants only forms, so a number known to be something else ends
    // here; when the document cannot tell, the normal path below decides.
    RIRE_Object* entry = xobjects ? xobjects->GetItem(name) : nullptr;
    if (!entry || entry->GetType() != kPDFObjReference) return;
    int32_t isForm = 0;
    if (p->m_pDocument &&
        p->m_pDocument->IsFormXObject(static_cast<RIRE_Reference*>(entry)->GetTargetNumber(), isForm) &&
        !isForm)
      return;
  }
  RIRE_Object* object = p->FindResourceObj("XObject", name);
  if (!object || object->GetType() != kPDFObjStream) {
    p->m_bResourceMissing = 1;
    return;
  }
  RIRE_Stream* stream = static_cast<RIRE_Stream*>(object);
  const CQV_ByteString subtype =
      stream->GetDict() ? stream->GetDict()->GetString("Subtype") : CQV_ByteString();
  if (subtype.Equal("Image")) {
    if (p->m_Options.m_bTextOnly) return;
    RIRE_ImageObject* image = p->AddImageObject(stream, nullptr, 0);
    RIRE_PageCaches* caches = p->m_pDocument ? p->m_pDocument->GetPageCaches() : nullptr;
    if (image && caches && stream->GetObjNum() != 0) {
      // The interpreter keeps one counted image. The old entry is given back through the stream it
      // was acquired with before the new one replaces it, so stream, image and name must change
      // together.
      if (p->m_pLastImage) caches->ReleaseImage(p->m_pLastImageStream);
      p->m_pLastImage = static_cast<RIRE_Image*>(caches->AcquireImage(stream));
      p->m_pLastImageStream = p->m_pLastImage ? stream : nullptr;
      p->m_LastImageName = name;
    }
  } else if (subtype.Equal("Form")) {
    p->AddFormObject(stream);
  }
}

void HandleShading(Interp* p) {
  if (p->m_Options.m_bTextOnly) return;
  RIRE_Pattern* pattern = p->FindPattern(p->GetString(0), 1);
  if (!pattern) return;
  // The document needs no check: FindPattern returns a pattern only if it found the document's
  // caches. From here on, each early return must release the pattern, while a successful run
  // leaves it with the object.
  RIRE_PageCaches* caches = p->m_pDocument->GetPageCaches();
  if (pattern->GetKind() != kPatternShading || !static_cast<RIRE_ShadingPattern*>(pattern)->Load()) {
    caches->ReleasePattern(pattern->GetCacheKey());
    return;
  }
  RIRE_ShadingPattern* shading = static_cast<RIRE_ShadingPattern*>(pattern);
  RIRE_ShadingObject* object = new RIRE_ShadingObject;
  if (!object) {
    caches->ReleasePattern(pattern->GetCacheKey());
    return;
  }
  object->m_pShading = shading;
  p->ApplyCurrentStates(object, 0, 0, 0);
  object->m_Matrix = Product(p->m_pCurStates->m_CTM, p->m_ContentMatrix);
  // A shading fills the whole clip, so its bounds are the clip's box or, without a clip, the
  // content's clip box. Types 4 and up are meshes that paint only where they have patches or
  // triangles, so the box is narrowed to the mesh.
  CQV_FloatRect box = object->m_ClipPath ? object->m_ClipPath.ComputeClipBox() : p->m_ClipBox;
  if (shading->GetShadingType() >= 4) {
    CQV_LockScope scope(shading->GetLock());
    CQV_FloatRect mesh =
        GetMeshBBox(shading->GetShadingObject(), shading->GetShadingType(), object->m_Matrix,
                    shading->GetFunctions(), shading->CountFunctions(), shading->GetColorSpace());
    box.Intersect(mesh);
  }
  object->m_Left = box.left;
  object->m_Right = box.right;
  object->m_Bottom = box.bottom;
  object->m_Top = box.top;
  p->m_pHolder->InsertObject(nullptr, object);
  p->CheckObjectLimit();
}

void HandleBeginMarked(Interp* p) {
  if (!p->m_Options.m_bMarkedContent) return;
  p->m_CurContentMark.PushMark(p->GetString(0), nullptr, 0);
}

// Each way through pushes exactly one mark, even when the property is missing or unusable.
// Skipping the push would make the matching EMC pop an outer mark.
void HandleBeginMarkedDict(Interp* p) {
  if (!p->m_Options.m_bMarkedContent) return;
  const CQV_ByteString tag = p->GetString(1);
  RIRE_Object* property = p->GetObject(0);
  int32_t direct = 1;
  if (property && property->GetType() == kPDFObjName) {
    RIRE_Object* found = p->FindResourceObj("Properties", property->GetStringView());
    if (!found) {
      p->m_CurContentMark.PushMark(tag, nullptr, 0);
      return;
    }
    property = found;
    // Tells the mark that the dictionary comes from the resources and not from the operands, which
    // are freed after the operator.
    direct = 0;
  }
  if (property && property->GetType() == kPDFObjDictionary)
    p->m_CurContentMark.PushMark(tag, static_cast<RIRE_Dictionary*>(property), direct);
  // Only a resource's array outlives the operator: an array written as the operand (no valid
  // property list) is freed with the operands, so the mark takes no parameter from it.
  else if (property && property->GetType() == kPDFObjArray && !direct)
    p->m_CurContentMark.PushMarkArray(tag, static_cast<RIRE_Array*>(property));
  else
    p->m_CurContentMark.PushMark(tag, nullptr, 0);
}

void HandleEndMarked(Interp* p) {
  if (!p->m_Options.m_bMarkedContent) return;
  RIRE_MarkStack& marks = p->m_CurContentMark;
  const int32_t count = marks.CountItems();
  // An EMC without a matching begin is ignored.
  if (count == 0) return;
  // Only the interpreter holds the record and only the record holds its last item: nothing was
  // drawn inside the sequence, so an empty object keeps the marks in the list.
  if (marks.ShareCount() == 1 && marks.Get()->m_pItems[count - 1].ShareCount() == 1) {
    RIRE_EmptyObject* empty = new RIRE_EmptyObject;
    if (empty) {
      empty->m_ContentMark = marks;
      p->m_pHolder->InsertObject(nullptr, empty);
    }
  }
  // Leaving the last sequence releases the record altogether, so objects outside marked content
  // hold no mark record rather than an empty one.
  if (count == 1)
    marks.Release();
  else
    marks.PopMark();
}

// A missing or malformed entry leaves the graphics state unchanged and only sets the missing flag;
// parsing goes on.
void HandleExtGState(Interp* p) {
  RIRE_Object* object = p->FindResourceObj("ExtGState", p->GetString(0));
  if (!object || object->GetType() != kPDFObjDictionary) {
    p->m_bResourceMissing = 1;
    return;
  }
  ApplyExtGState(p->m_pCurStates, static_cast<RIRE_Dictionary*>(object), p);
}
