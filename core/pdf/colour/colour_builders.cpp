/*
 * Adapts the colour library to the two function tables through which the document layer builds and
 * destroys colour objects. RegisterColorBuilders fills both tables and registers them; the small
 * functions above it fit constructors, deletes and method calls to the signatures the tables need.
 * Transfer functions cross this border as untyped pointers and are cast back on each call.
 */
#include "core/pdf/colour/colour_builders.h"

#include "core/pdf/colour/color_space.h"
#include "core/pdf/colour/icc_color_space.h"
#include "core/pdf/colour/pattern.h"
#include "core/pdf/colour/pdf_function.h"
#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/render_caches.h"

namespace {

RIRE_ColorSpace* BuildColorSpace(RIRE_Document* document, RIRE_Object* array) {
  return RIRE_ColorSpace::Load(document, array);
}

int32_t FamilyOf(const RIRE_ColorSpace* space) {
  return space ? space->GetFamily() : 0;
}

RIRE_Pattern* BuildPattern(RIRE_Document* document, RIRE_Object* object, int32_t shading,
                           const CQV_Matrix& matrix) {
  // A nonzero shading flag decides alone, and PatternType is not read. The third argument tells
  // the two uses of RIRE_ShadingPattern apart: 1 here, 0 for a pattern dictionary of type 2.
  if (shading) return new RIRE_ShadingPattern(document, object, 1, &matrix);
  RIRE_Dictionary* dict = object ? object->GetDict() : nullptr;
  // An object without a dictionary counts as type 0 and so yields null, like an unknown type.
  switch (dict ? dict->GetInteger("PatternType") : 0) {
    case 1:
      return new RIRE_TilingPattern(document, object, &matrix);
    case 2:
      return new RIRE_ShadingPattern(document, object, 0, &matrix);
    default:
      return nullptr;
  }
}

void DestroyPattern(RIRE_Pattern* pattern) {
  delete pattern;
}

void DestroyIccProfile(IccProfileRecord* profile) {
  delete profile;
}

// The render caches sample transfer functions through these.
void* LoadFunction(RIRE_Document* document, RIRE_Object* object) {
  return RIRE_Function::Load(document, object);
}

int32_t CallFunction(void* function, const float* inputs, int32_t inputCount, float* outputs,
                     int32_t* outputCount) {
  // The function clips its inputs to its domain in place.
  constexpr int32_t kMaxInputs = 16;
  float clipped[kMaxInputs] = {};
  // Too many inputs are refused before the copy, which would otherwise overrun the array; the
  // outputs are then left untouched.
  if (inputCount < 0 || inputCount > kMaxInputs) return 0;
  for (int32_t i = 0; i < inputCount; ++i) clipped[i] = inputs[i];
  // The pointer must be one that LoadFunction returned, since nothing here can check its type.
  return static_cast<RIRE_Function*>(function)->Call(clipped, inputCount, outputs, *outputCount) ? 1 : 0;
}

int32_t CountFunctionOutputs(void* function) {
  return static_cast<RIRE_Function*>(function)->CountOutputs();
}

void DestroyFunction(void* function) {
  delete static_cast<RIRE_Function*>(function);
}

}  // namespace

void RegisterColorBuilders() {
  // Zeroed first, so an entry not assigned below stays null.
  RIRE_PageCacheBuilders builders = {};
  builders.m_BuildColorSpace = BuildColorSpace;
  builders.m_ReleaseColorSpace = ReleaseColorSpace;
  builders.m_StockColorSpaceByName = ColorSpaceFromName;
  builders.m_ColorSpaceFamily = FamilyOf;
  builders.m_MakeStockColorSpace = MakeStockColorSpace;
  builders.m_DestroyStockColorSpace = DestroyStockColorSpace;
  builders.m_BuildPattern = BuildPattern;
  builders.m_DestroyPattern = DestroyPattern;
  builders.m_BuildIccProfile = IccProfileRecord::Create;
  builders.m_DestroyIccProfile = DestroyIccProfile;
  RIRE_PageCaches::RegisterBuilders(builders);
  RIRE_RenderCacheServices functions = {};
  functions.m_LoadFunction = LoadFunction;
  functions.m_CallFunction = CallFunction;
  functions.m_CountOutputs = CountFunctionOutputs;
  functions.m_DestroyFunction = DestroyFunction;
  RIRE_RenderCaches::RegisterServices(functions);
}
