/*
 * Resolves colours that depend on a second, base colour space. An Indexed colour is one number: it
 * picks an entry of the lookup bytes, whose bytes are scaled into the base's component ranges and
 * handed to the base for the RGB. A Pattern colour passes the component values stored beside the
 * pattern to its base. In both classes LoadFromArray must run first, since it acquires the base
 * from the document's page caches and records the key under which the destructor gives it back.
 */
#include "core/pdf/colour/indexed_pattern_spaces.h"

#include <cmath>

#include "core/pdf/colour/colour_support.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_loader.h"

namespace {

RIRE_PageCaches* CachesOf(RIRE_Document* document) {
  return document ? document->GetPageCaches() : nullptr;
}

}  // namespace

// ---- Indexed --------------------------------------------------------------------------------

RIRE_IndexedCS::RIRE_IndexedCS(RIRE_Document* document)
    : RIRE_ColorSpace(document, kColorSpaceIndexed, 1),
      m_pBaseCS(nullptr),
      m_pBaseRecord(nullptr),
      m_pBaseKey(nullptr),
      m_nBaseComponents(0),
      m_MaxIndex(0),
      m_pCompMinMax(nullptr) {}

// The release goes by the saved key and never touches m_pBaseCS, which may already be destroyed.
// m_pBaseRecord is looked up only for a base that has a key, so a base without an array is not
// released here.
RIRE_IndexedCS::~RIRE_IndexedCS() {
  CoreMemFree(m_pCompMinMax);
  RIRE_PageCaches* caches = m_pBaseRecord ? CachesOf(m_pDocument) : nullptr;
  if (caches && m_pBaseKey) caches->ReleaseColorSpace(m_pBaseKey);
}

// Item 1 is the base, item 2 the highest index and item 3 the lookup data. A false return can come
// after the base was acquired; the members are stored before the later checks so that the
// destructor still gives it back.
bool RIRE_IndexedCS::LoadFromArray(RIRE_Document* document, RIRE_Array* array) {
  if (array->GetCount() < 4) return false;
  RIRE_Object* baseObject = array->GetResolvedItem(1);
  // An array that names itself as its base would ask the caches for the very space being loaded.
  if (!baseObject || baseObject == array) return false;
  RIRE_PageCaches* caches = CachesOf(document);
  RIRE_ColorSpace* base = caches ? caches->AcquireColorSpace(baseObject, nullptr) : nullptr;
  if (!base) return false;
  m_pBaseCS = base;
  m_pBaseKey = base->GetArray();
  m_pBaseRecord = m_pBaseKey ? caches->LookupColorSpaceEntry(m_pBaseKey) : nullptr;
  // A Pattern base has no colour values to index; such a palette is refused.
  if (base->GetFamily() == kColorSpacePattern) return false;

  m_nBaseComponents = base->CountComponents();
  if (m_nBaseComponents > 0) {
    m_pCompMinMax = static_cast<float*>(
        CoreMemAllocArray(static_cast<uint64_t>(m_nBaseComponents), 2 * sizeof(float), kCoreMemQuietFailure));
    if (!m_pCompMinMax) return false;
    // The span is stored instead of the maximum because decoding needs byte * span / 255 +
    // minimum. A range of -100 to 100 is kept as -100 and 200, so byte 255 decodes to 100.
    for (int32_t i = 0; i < m_nBaseComponents; ++i) {
      float value = 0.0f, minimum = 0.0f, maximum = 0.0f;
      base->GetDefaultValue(i, value, minimum, maximum);
      m_pCompMinMax[2 * i] = minimum;
      m_pCompMinMax[2 * i + 1] = maximum - minimum;
    }
  }
  m_MaxIndex = array->GetInteger(2);

  RIRE_Object* lookup = array->GetResolvedItem(3);
  if (!lookup) return false;
  if (lookup->GetType() == kPDFObjString) {
    m_Lookup = lookup->GetString();
  } else if (lookup->GetType() == kPDFObjStream) {
    // A stream that cannot be loaded, or is too long for a 32-bit length, leaves m_Lookup empty
    // while the load still succeeds. EntryInLookup then refuses every index of a base that has
    // components.
    RIRE_StreamLoader loader;
    if (loader.Load(lookup) && loader.GetSize() <= static_cast<uint64_t>(INT32_MAX))
      m_Lookup = CQV_ByteString(loader.GetData(), static_cast<int32_t>(loader.GetSize()));
  }
  return true;
}

// Dividing INT32_MAX by n first keeps (index + 1) * n from overflowing. With n = 3, index 2 needs
// 9 lookup bytes. The comparison with m_MaxIndex is left to the callers.
bool RIRE_IndexedCS::EntryInLookup(int32_t index) const {
  const int32_t n = m_nBaseComponents;
  if (n <= 0) return true;
  if (index < 0 || index == INT32_MAX || index + 1 > INT32_MAX / n) return false;
  return m_Lookup.GetLength() >= (index + 1) * n;
}

bool RIRE_IndexedCS::GetRGB(const float* values, float& r, float& g, float& b) {
  const float value = values[0];
  int32_t index;
  // From file version 20 the value is rounded and held to the palette: with m_MaxIndex 10, 2.5
  // picks entry 3 and 12 picks entry 10. The negated test also sends NaN to 0. Older files
  // truncate, so 2.9 picks entry 2, and an index outside the palette fails with r, g and b left as
  // they were.
  if (m_pDocument && m_pDocument->GetFileVersion() >= 20) {
    if (!(value >= 0.0f))
      index = 0;
    else if (value >= static_cast<float>(m_MaxIndex))
      index = m_MaxIndex;
    else
      index = TruncateToInt32(std::floor(value + 0.5f));
  } else {
    index = TruncateToInt32(value);
    if (index < 0 || index > m_MaxIndex) return false;
  }
  if (!m_pBaseCS) return false;
  const int32_t n = m_nBaseComponents;
  // An entry that the lookup bytes do not fully cover gives black as well as false.
  if (!EntryInLookup(index)) {
    r = g = b = 0.0f;
    return false;
  }
  RIRE_FloatBuffer components(n);
  if (!components.Valid()) return false;
  const uint8_t* entry = m_Lookup.GetPtr() + static_cast<int64_t>(index) * n;
  for (int32_t i = 0; i < n; ++i)
    components[i] = entry[i] * m_pCompMinMax[2 * i + 1] / 255.0f + m_pCompMinMax[2 * i];
  m_pBaseCS->GetRGB(components.Get(), r, g, b);
  return true;
}

// The buffer must hold one byte per base component. Values are decoded as in GetRGB, multiplied by
// 255, clamped and truncated. For a range of -100 to 100, byte 0 decodes to -100 and comes out as
// 0, while byte 200 decodes to about 56.9 and comes out as 255.
bool RIRE_IndexedCS::GetPaletteEntry(int32_t index, uint8_t* bytes) const {
  if (index < 0 || index > m_MaxIndex || !EntryInLookup(index)) return false;
  const int32_t n = m_nBaseComponents;
  const uint8_t* entry = m_Lookup.GetPtr() + static_cast<int64_t>(index) * n;
  for (int32_t i = 0; i < n; ++i) {
    const float value = (entry[i] * m_pCompMinMax[2 * i + 1] / 255.0f + m_pCompMinMax[2 * i]) * 255.0f;
    bytes[i] = !(value > 0.0f) ? 0 : value >= 255.0f ? 255 : static_cast<uint8_t>(value);
  }
  return true;
}

// The base does the final conversion, so the setting has to reach it too.
void RIRE_IndexedCS::EnableSimpleConversion(bool enable) {
  RIRE_ColorSpace::EnableSimpleConversion(enable);
  if (m_pBaseCS) m_pBaseCS->EnableSimpleConversion(enable);
}

bool RIRE_IndexedCS::CheckOutputSupport(int32_t first, int32_t second, int32_t third) {
  return m_pBaseCS ? m_pBaseCS->CheckOutputSupport(first, second, third) : true;
}

bool RIRE_IndexedCS::HasSpotColorants() const {
  return m_pBaseCS ? m_pBaseCS->HasSpotColorants() : false;
}

// ---- Pattern --------------------------------------------------------------------------------

RIRE_PatternCS::RIRE_PatternCS(RIRE_Document* document)
    : RIRE_ColorSpace(document, kColorSpacePattern, 1),
      m_pBaseCS(nullptr),
      m_pBaseRecord(nullptr),
      m_pBaseKey(nullptr) {}

RIRE_PatternCS::~RIRE_PatternCS() {
  RIRE_PageCaches* caches = m_pBaseRecord ? CachesOf(m_pDocument) : nullptr;
  if (caches && m_pBaseKey) caches->ReleaseColorSpace(m_pBaseKey);
}

// A missing or unobtainable base is not an error: the space then has one component and GetRGB
// answers with a light grey and false. With a base it counts one more than the base, so 4 over a
// three-component base.
bool RIRE_PatternCS::LoadFromArray(RIRE_Document* document, RIRE_Array* array) {
  RIRE_Object* baseObject = array->GetResolvedItem(1);
  if (baseObject == array) return false;
  RIRE_PageCaches* caches = CachesOf(document);
  RIRE_ColorSpace* base = caches && baseObject ? caches->AcquireColorSpace(baseObject, nullptr) : nullptr;
  if (!base) {
    m_nComponents = 1;
    return true;
  }
  // The base is not stored in a member yet, so the destructor would not release it; it has to be
  // given back here.
  if (base->GetFamily() == kColorSpacePattern) {
    if (base->GetArray()) caches->ReleaseColorSpace(base->GetArray());
    return false;
  }
  m_pBaseCS = base;
  m_pBaseKey = base->GetArray();
  m_pBaseRecord = m_pBaseKey ? caches->LookupColorSpaceEntry(m_pBaseKey) : nullptr;
  m_nComponents = base->CountComponents() + 1;
  // RIRE_PatternValue has room for 16 components, so a larger base is refused. The base is already
  // stored by now, and the destructor releases it.
  return base->CountComponents() <= 16;
}

bool RIRE_PatternCS::GetRGB(const float* values, float& r, float& g, float& b) {
  if (m_pBaseCS && m_pBaseCS->GetFamily() != kColorSpacePattern) {
    // The float pointer only carries the address of a whole RIRE_PatternValue. A plain float array
    // passed here would be read at the wrong offset, because the components follow two pointers
    // and a count.
    const RIRE_PatternValue* value = reinterpret_cast<const RIRE_PatternValue*>(values);
    m_pBaseCS->GetRGB(value->m_Comps, r, g, b);
    return true;
  }
  r = g = b = 0.75f;
  return false;
}

void RIRE_PatternCS::ConvertRow(uint8_t* destination, const uint8_t*, int32_t pixels, int32_t, int32_t,
                                bool) {
  // The test comes before the cast because a negative count would become a huge size_t.
  if (pixels > 0) CoreMemSet(destination, 0, static_cast<size_t>(pixels) * 3);
}

void RIRE_PatternCS::ConvertRowToCMYK(uint8_t* destination, const uint8_t*, int32_t pixels, int32_t, int32_t,
                                      bool) {
  if (pixels > 0) CoreMemSet(destination, 0, static_cast<size_t>(pixels) * 4);
}

bool RIRE_PatternCS::CheckOutputSupport(int32_t first, int32_t second, int32_t third) {
  return m_pBaseCS ? m_pBaseCS->CheckOutputSupport(first, second, third) : true;
}

bool RIRE_PatternCS::HasSpotColorants() const {
  return m_pBaseCS ? m_pBaseCS->HasSpotColorants() : false;
}
