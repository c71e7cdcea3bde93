/*
 * Holds the two kinds of pattern a document can paint with, on a common base that keeps the source
 * object, the matrices and a lock. A tiling pattern reads its dictionary while it is constructed.
 * A shading pattern only locates its shading then; Load later fills in functions, colour space and
 * type under the lock, and ClearShading takes them back. A non-zero m_ShadingType marks a finished
 * load.
 */
#include "core/pdf/colour/pattern.h"

#include "core/pdf/colour/color_space.h"
#include "core/pdf/colour/pdf_function.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"

// ---- base -----------------------------------------------------------------------------------

RIRE_Pattern::RIRE_Pattern(RIRE_Document* document, RIRE_Object* pattern, int32_t kind,
                           const CQV_Matrix* parent)
    : m_pPatternObj(pattern), m_Kind(kind), m_pDocument(document) {
  if (parent) m_ParentMatrix = *parent;
  m_Lock.Init();
}

RIRE_Pattern::~RIRE_Pattern() {
  m_Lock.Destroy();
}

// An owner without a dictionary starts from a default matrix, which is still combined with the
// parent.
void RIRE_Pattern::ReadMatrix(RIRE_Object* dictionaryOwner, const CQV_Matrix* parent) {
  RIRE_Dictionary* dict = dictionaryOwner ? dictionaryOwner->GetDict() : nullptr;
  m_PatternMatrix = dict ? dict->GetMatrix("Matrix") : CQV_Matrix();
  if (parent) m_PatternMatrix.Concat(*parent);
}

// ---- tiling ---------------------------------------------------------------------------------

RIRE_TilingPattern::RIRE_TilingPattern(RIRE_Document* document, RIRE_Object* pattern,
                                       const CQV_Matrix* parent)
    : RIRE_Pattern(document, pattern, kPatternTiling, parent),
      m_bColored(0),
      m_XStep(0.0f),
      m_YStep(0.0f),
      m_pForm(nullptr),
      m_pDestroyForm(nullptr),
      m_TilingType(0) {
  ReadMatrix(pattern, parent);
  RIRE_Dictionary* dict = pattern ? pattern->GetDict() : nullptr;
  // A missing PaintType, or one other than 1, makes the pattern uncoloured.
  m_bColored = dict && dict->GetInteger("PaintType") == 1 ? 1 : 0;
  m_TilingType = dict ? dict->GetInteger("TilingType") : 0;
}

RIRE_TilingPattern::~RIRE_TilingPattern() {
  if (m_pForm && m_pDestroyForm) m_pDestroyForm(m_pForm);
}

// ---- shading --------------------------------------------------------------------------------

RIRE_ShadingPattern::RIRE_ShadingPattern(RIRE_Document* document, RIRE_Object* object, int32_t bareShading,
                                         const CQV_Matrix* parent)
    : RIRE_Pattern(document, bareShading ? nullptr : object, kPatternShading, parent),
      m_pShadingObj(nullptr),
      m_bBareShading(bareShading ? 1 : 0),
      m_ShadingType(0),
      m_pCS(nullptr),
      m_pCSRecord(nullptr),
      m_pCSKey(nullptr),
      m_pFunctions(),
      m_nFuncs(0) {
  // For a bare shading the object is the shading itself. The base class gets no pattern object,
  // GetCacheKey answers with the shading, and ReadMatrix is skipped, so a parent matrix is kept
  // only in m_ParentMatrix.
  if (bareShading) {
    m_pShadingObj = object;
    return;
  }
  ReadMatrix(object, parent);
  RIRE_Dictionary* dict = object ? object->GetDict() : nullptr;
  m_pShadingObj = dict ? dict->GetResolvedItem("Shading") : nullptr;
}

RIRE_ShadingPattern::~RIRE_ShadingPattern() {
  ClearShading();
}

// Takes no lock itself, because Load calls it while already holding the pattern's lock. It goes
// through every function slot, since m_nFuncs is set only after the slots are filled, and releases
// the colour space by key.
void RIRE_ShadingPattern::ClearShading() {
  for (int32_t i = 0; i < kMaxShadingFunctions; ++i) {
    delete m_pFunctions[i];
    m_pFunctions[i] = nullptr;
  }
  if (m_pCSKey && m_pDocument) {
    if (RIRE_PageCaches* caches = m_pDocument->GetPageCaches()) caches->ReleaseColorSpace(m_pCSKey);
  }
  m_ShadingType = 0;
  m_pCS = nullptr;
  m_pCSRecord = nullptr;
  m_pCSKey = nullptr;
  m_nFuncs = 0;
}

bool RIRE_ShadingPattern::Load() {
  CQV_LockScope scope(&m_Lock);
  if (m_ShadingType != 0) return true;
  RIRE_Dictionary* dict = m_pShadingObj ? m_pShadingObj->GetDict() : nullptr;
  if (!dict) return false;
  // What an earlier, incomplete load left goes first.
  ClearShading();

  if (RIRE_Object* function = dict->GetResolvedItem("Function")) {
    if (function->GetType() == kPDFObjArray) {
      RIRE_Array* array = static_cast<RIRE_Array*>(function);
      const int32_t count =
          array->GetCount() < kMaxShadingFunctions ? array->GetCount() : kMaxShadingFunctions;
      // A function that fails to load leaves a null slot that still counts in m_nFuncs, so users
      // of GetFunctions must expect nulls.
      for (int32_t i = 0; i < count; ++i)
        m_pFunctions[i] = RIRE_Function::Load(m_pDocument, array->GetResolvedItem(i));
      m_nFuncs = count;
    } else {
      m_pFunctions[0] = RIRE_Function::Load(m_pDocument, function);
      m_nFuncs = 1;
    }
  }

  RIRE_Object* colorSpace = dict->GetItem("ColorSpace");
  // The functions loaded above stay in place here, but m_ShadingType is still 0, so the next Load
  // clears them and starts again.
  if (!colorSpace) return false;
  RIRE_PageCaches* caches = m_pDocument ? m_pDocument->GetPageCaches() : nullptr;
  // A colour space that cannot be acquired does not fail the load; GetColorSpace then returns
  // null.
  m_pCS = caches ? caches->AcquireColorSpace(colorSpace, nullptr) : nullptr;
  m_pCSKey = m_pCS ? m_pCS->GetArray() : nullptr;
  if (m_pCSKey) m_pCSRecord = caches->LookupColorSpaceEntry(m_pCSKey);
  // Set after everything else, because a non-zero type makes later calls return true at once.
  m_ShadingType = dict->GetInteger("ShadingType");
  return true;
}
