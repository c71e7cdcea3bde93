/*
 * Keeps a colour's space pointer and its value buffer in step with the reference counts of the
 * page caches. Changing the space or copying a colour first gives back what was held, buffer
 * before space, then takes the new space and allocates a buffer of the size that space asks for.
 * In a Pattern space the same buffer is read as a pattern value, whose pattern has a cache
 * reference of its own.
 */
#include "core/pdf/colour/color_value.h"

#include "core/pdf/colour/color_space.h"
#include "core/pdf/colour/indexed_pattern_spaces.h"
#include "core/pdf/colour/pattern.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_document.h"

namespace {

RIRE_PageCaches* CachesOf(RIRE_Document* document) {
  return document ? document->GetPageCaches() : nullptr;
}

void ReleasePattern(RIRE_Pattern* pattern) {
  if (!pattern) return;
  if (RIRE_PageCaches* caches = CachesOf(pattern->GetDocument()))
    caches->ReleasePattern(pattern->GetCacheKey());
}

RIRE_CountedEntry* PatternRecord(RIRE_Pattern* pattern) {
  RIRE_PageCaches* caches = pattern ? CachesOf(pattern->GetDocument()) : nullptr;
  return caches ? caches->LookupPatternEntry(pattern->GetCacheKey()) : nullptr;
}

RIRE_PatternValue* AsPattern(float* buffer) {
  return reinterpret_cast<RIRE_PatternValue*>(buffer);
}

}  // namespace

RIRE_ColorValue::~RIRE_ColorValue() {
  ReleaseBuffer();
  ReleaseSpace();
}

void RIRE_ColorValue::ReleaseBuffer() {
  if (!m_pBuffer) return;
  // Only the family tells a pattern value from plain floats, so m_pCS must still be the space the
  // buffer was made for. This is why the buffer goes before the space.
  if (m_pCS && m_pCS->GetFamily() == kColorSpacePattern) ReleasePattern(AsPattern(m_pBuffer)->m_pPattern);
  CoreMemFree(m_pBuffer);
  m_pBuffer = nullptr;
}

void RIRE_ColorValue::ReleaseSpace() {
  // A stock or name-loaded space has no array and so no cache reference to give back; its pointer
  // is just dropped.
  if (m_pCS && m_pCS->GetArray()) {
    if (RIRE_PageCaches* caches = CachesOf(m_pCS->GetDocument()))
      caches->ReleaseColorSpace(m_pCS->GetArray());
  }
  m_pCS = nullptr;
}

void RIRE_ColorValue::SetColorSpace(RIRE_ColorSpace* space) {
  if (space == m_pCS) {
    if (!m_pBuffer && space) m_pBuffer = space->CreateValueBuffer();
    // The caller took a second reference of the space this colour already holds.
    if (space && space->GetArray()) {
      // This colour already counts one reference, so the extra one goes back.
      if (RIRE_PageCaches* caches = CachesOf(space->GetDocument()))
        caches->ReleaseColorSpace(space->GetArray());
    }
    return;
  }
  ReleaseBuffer();
  ReleaseSpace();
  m_pCS = space;
  if (space) {
    m_pBuffer = space->CreateValueBuffer();
    space->FillDefaultValues(m_pBuffer);
  }
}

void RIRE_ColorValue::SetValue(const float* values) {
  if (!m_pBuffer || !m_pCS || m_pCS->GetFamily() == kColorSpacePattern || !values) return;
  CoreMemCopy(m_pBuffer, values, static_cast<size_t>(m_pCS->CountComponents()) * sizeof(float));
}

void RIRE_ColorValue::SetPatternValue(RIRE_Pattern* pattern, const float* values, int32_t count) {
  if (count > 16 || count < 0) return;
  if (!m_pCS || m_pCS->GetFamily() != kColorSpacePattern) {
    ReleaseBuffer();
    ReleaseSpace();
    // The stock Pattern space has no array, so no cache reference is taken for it here.
    m_pCS = GetStockColorSpace(kColorSpacePattern);
    if (!m_pCS) return;
    m_pBuffer = m_pCS->CreateValueBuffer();
  }
  if (!m_pBuffer) m_pBuffer = m_pCS->CreateValueBuffer();
  if (!m_pBuffer) return;
  RIRE_PatternValue* value = AsPattern(m_pBuffer);
  ReleasePattern(value->m_pPattern);
  value->m_nComps = count;
  value->m_pPattern = pattern;
  for (int32_t i = 0; i < count; ++i) value->m_Comps[i] = values ? values[i] : 0.0f;
  value->m_pPatternRecord = PatternRecord(pattern);
}

void RIRE_ColorValue::Copy(const RIRE_ColorValue& other) {
  if (&other == this) return;
  ReleaseBuffer();
  ReleaseSpace();
  m_pCS = other.m_pCS;
  if (!m_pCS) return;
  if (m_pCS->GetArray()) {
    // The result is dropped: the call is made for the reference that ReleaseSpace later gives
    // back.
    if (RIRE_PageCaches* caches = CachesOf(m_pCS->GetDocument())) caches->FindColorSpace(m_pCS->GetArray());
  }
  m_pBuffer = m_pCS->CreateValueBuffer();
  if (!m_pBuffer || !other.m_pBuffer) return;
  CoreMemCopy(m_pBuffer, other.m_pBuffer, m_pCS->GetValueBufferSize());
  if (m_pCS->GetFamily() == kColorSpacePattern) {
    RIRE_PatternValue* value = AsPattern(m_pBuffer);
    RIRE_Pattern* pattern = value->m_pPattern;
    RIRE_PageCaches* caches = pattern ? CachesOf(pattern->GetDocument()) : nullptr;
    // The byte copy brought over the other colour's pattern pointer without a reference. Acquiring
    // the pattern by its key gives this colour its own; otherwise both colours would release the
    // same one.
    value->m_pPattern = caches ? caches->AcquirePattern(pattern->GetCacheKey(), pattern->IsBareShading(),
                                                        pattern->GetParentMatrix())
                               : nullptr;
  }
}

bool RIRE_ColorValue::GetRGB(int32_t& r, int32_t& g, int32_t& b) const {
  if (!m_pCS || !m_pBuffer) return false;
  float fr = 0.0f, fg = 0.0f, fb = 0.0f;
  if (!m_pCS->GetRGB(m_pBuffer, fr, fg, fb)) return false;
  auto toInt = [](float v) {
    // Rounds to nearest: 0.5 gives 127.5 + 0.5 = 128. The negated test below also turns NaN into 0
    // before the cast.
    const float scaled = v * 255.0f + 0.5f;
    if (!(scaled > 0.0f)) return 0;
    return scaled >= 255.0f ? 255 : static_cast<int32_t>(scaled);
  };
  r = toInt(fr);
  g = toInt(fg);
  b = toInt(fb);
  return true;
}

RIRE_Pattern* RIRE_ColorValue::GetPattern() const {
  if (!m_pCS || !m_pBuffer || m_pCS->GetFamily() != kColorSpacePattern) return nullptr;
  return reinterpret_cast<const RIRE_PatternValue*>(m_pBuffer)->m_pPattern;
}

const float* RIRE_ColorValue::GetPatternColor() const {
  if (!m_pCS || !m_pBuffer || m_pCS->GetFamily() != kColorSpacePattern) return nullptr;
  const RIRE_PatternValue* value = reinterpret_cast<const RIRE_PatternValue*>(m_pBuffer);
  return value->m_nComps > 0 ? value->m_Comps : nullptr;
}

bool RIRE_ColorValue::IsEqual(const RIRE_ColorValue& other) const {
  // Two colours without a space do not count as equal.
  if (!m_pCS || m_pCS != other.m_pCS) return false;
  if (!m_pBuffer || !other.m_pBuffer) return m_pBuffer == other.m_pBuffer;
  // Compares bytes, not numbers: 0.0 and -0.0 differ, and pattern values match only if their
  // stored pointers do too.
  return CoreMemCompare(m_pBuffer, other.m_pBuffer, m_pCS->GetValueBufferSize()) == 0;
}
