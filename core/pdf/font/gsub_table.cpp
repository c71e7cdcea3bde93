/*
 * Reads a font's OpenType GSUB table into arrays of its own and then finds the vertical form of a
 * glyph. LoadGSUBTable parses the script, feature and lookup lists in turn, all through the
 * bounds-checked Read16, and keeps no pointer to the font data afterwards. GetVerticalGlyph marks
 * the vertical features on its first call, then goes from feature to lookup to subtable, whose
 * coverage tells whether the glyph is replaced. That first call changes the object, so threads
 * sharing one table need a lock around it.
 */
#include "core/pdf/font/gsub_table.h"

#include "core/graphics/font/font.h"
#include "core/runtime/memory_manager.h"

namespace {

constexpr uint32_t kTagVrt2 = FontTag('v', 'r', 't', '2');
constexpr uint32_t kTagVert = FontTag('v', 'e', 'r', 't');

// Null means either a count of zero or no memory, which is why callers test the count together
// with the pointer. The zero fill matters: records not reached yet have null pointers and zero
// counts, so Free can clean up after a load that stopped halfway.
template <typename T>
T* AllocZeroed(uint32_t count) {
  if (count == 0) return nullptr;
  T* items = static_cast<T*>(CoreMemAllocArray(count, sizeof(T), kCoreMemQuietFailure));
  if (items) CoreMemSet(items, 0, static_cast<size_t>(count) * sizeof(T));
  return items;
}

}  // namespace

// A bounds-checked big-endian read of the table being loaded: a read past the end gives false.
bool CQV_CTTGSUBTable::Read16(uint32_t at, uint16_t& out) const {
  // Added in 64 bits: an offset of 0xFFFFFFFF plus 2 would wrap to 1 in 32 bits and pass the test.
  if (static_cast<uint64_t>(at) + 2 > m_Size) return false;
  out = static_cast<uint16_t>((m_pData[at] << 8) | m_pData[at + 1]);
  return true;
}

// Inside the loaders that answer false on a short table.
#define KTW_READ16(offset, out)                 \
  do {                                          \
    if (!Read16((offset), (out))) return false; \
  } while (0)

CQV_CTTGSUBTable::TCoverageFormatBase::~TCoverageFormatBase() {
  CoreMemFree(m_pGlyphs);
  CoreMemFree(m_pValues);
}

// Binary search, which relies on Insert keeping the glyphs sorted and unique. Gives the glyph's
// coverage index, or -1 when it is not covered.
int32_t CQV_CTTGSUBTable::TCoverageFormatBase::IndexOf(uint16_t glyph) const {
  uint32_t low = 0;
  uint32_t high = m_Count;
  while (low < high) {
    const uint32_t mid = (low + high) / 2;
    // Format 1 stores the index itself, format 2 the index less the glyph. A range 100 to 110 with
    // start index 5 stores -95 for each glyph, so glyph 103 gives 8.
    if (m_pGlyphs[mid] == glyph) return m_Format == 1 ? m_pValues[mid] : m_pValues[mid] + glyph;
    if (m_pGlyphs[mid] < glyph)
      low = mid + 1;
    else
      high = mid;
  }
  return -1;
}

// Keeps both arrays in step and sorted by glyph. A glyph already present takes the new value, so
// the later of two entries wins; when memory runs out the entry is silently left out.
void CQV_CTTGSUBTable::TCoverageFormatBase::Insert(uint16_t glyph, int32_t value) {
  uint32_t low = 0;
  uint32_t high = m_Count;
  while (low < high) {
    const uint32_t mid = (low + high) / 2;
    if (m_pGlyphs[mid] == glyph) {
      m_pValues[mid] = value;
      return;
    }
    if (m_pGlyphs[mid] < glyph)
      low = mid + 1;
    else
      high = mid;
  }
  if (m_Count == m_Capacity) {
    const uint32_t capacity = m_Capacity ? m_Capacity * 2 : 16;
    uint16_t* glyphs = static_cast<uint16_t*>(
        CoreMemReallocArray(m_pGlyphs, capacity, sizeof(uint16_t), kCoreMemQuietFailure));
    if (!glyphs) return;
    // Stored at once, because the old block may be gone after the reallocation. The capacity is
    // raised only when both arrays have grown; if the second fails, the glyph array is merely
    // larger than recorded.
    m_pGlyphs = glyphs;
    int32_t* values = static_cast<int32_t*>(
        CoreMemReallocArray(m_pValues, capacity, sizeof(int32_t), kCoreMemQuietFailure));
    if (!values) return;
    m_pValues = values;
    m_Capacity = capacity;
  }
  // Moves the tail up from its end so nothing is overwritten. Glyphs that arrive in rising order
  // land at the end and move nothing.
  for (uint32_t i = m_Count; i > low; --i) {
    m_pGlyphs[i] = m_pGlyphs[i - 1];
    m_pValues[i] = m_pValues[i - 1];
  }
  m_pGlyphs[low] = glyph;
  m_pValues[low] = value;
  ++m_Count;
}

CQV_CTTGSUBTable::TSubTableBase::~TSubTableBase() {
  delete m_pCoverage;
}

CQV_CTTGSUBTable::TSingleSubstFormat2::~TSingleSubstFormat2() {
  CoreMemFree(m_pSubstitutes);
}

CQV_CTTGSUBTable::~CQV_CTTGSUBTable() {
  Free();
}

// Also handles a half-filled table, and may run again since pointers and counts are reset. Inner
// arrays go before the outer ones that hold their pointers.
void CQV_CTTGSUBTable::Free() {
  for (uint16_t i = 0; m_pScripts && i < m_ScriptCount; ++i) {
    for (uint16_t j = 0; m_pScripts[i].langs && j < m_pScripts[i].langCount; ++j)
      CoreMemFree(m_pScripts[i].langs[j].features);
    CoreMemFree(m_pScripts[i].langs);
  }
  CoreMemFree(m_pScripts);
  m_pScripts = nullptr;
  m_ScriptCount = 0;
  for (uint16_t i = 0; m_pFeatures && i < m_FeatureCount; ++i) CoreMemFree(m_pFeatures[i].lookups);
  CoreMemFree(m_pFeatures);
  m_pFeatures = nullptr;
  m_FeatureCount = 0;
  for (uint16_t i = 0; m_pLookups && i < m_LookupCount; ++i) {
    for (uint16_t j = 0; m_pLookups[i].subTables && j < m_pLookups[i].subTableCount; ++j)
      delete m_pLookups[i].subTables[j];
    CoreMemFree(m_pLookups[i].subTables);
  }
  CoreMemFree(m_pLookups);
  m_pLookups = nullptr;
  m_LookupCount = 0;
  // The marks are indexed by feature, so they go with the feature list; clearing the flag makes
  // the next look-up choose again for a new table.
  CoreMemFree(m_pChosen);
  m_pChosen = nullptr;
  m_bFeaturesChosen = 0;
}

// The data is needed only during the call. A previous table is dropped first, even when the new
// one is then refused.
bool CQV_CTTGSUBTable::LoadGSUBTable(const uint8_t* data, uint32_t size) {
  Free();
  // The header takes 10 bytes: a 4-byte version and three 2-byte offsets.
  if (!data || size < 10) return false;
  m_pData = data;
  m_Size = size;
  m_Version = (static_cast<uint32_t>(data[0]) << 24) | (data[1] << 16) | (data[2] << 8) | data[3];
  // Version 1.0 only; a 1.1 table (0x00010001) is refused.
  bool ok = m_Version == 0x00010000;
  if (ok) {
    m_ScriptListOffset = static_cast<uint16_t>((data[4] << 8) | data[5]);
    m_FeatureListOffset = static_cast<uint16_t>((data[6] << 8) | data[7]);
    m_LookupListOffset = static_cast<uint16_t>((data[8] << 8) | data[9]);
    ok = ParseScriptList(m_ScriptListOffset) && ParseFeatureList(m_FeatureListOffset) &&
         ParseLookupList(m_LookupListOffset);
  }
  // With the size back at 0, any later Read16 fails instead of reading memory that the caller may
  // have released.
  m_pData = nullptr;
  m_Size = 0;
  if (!ok) Free();
  return ok;
}

bool CQV_CTTGSUBTable::ParseScriptList(uint32_t offset) {
  uint16_t count = 0;
  KTW_READ16(offset, count);
  m_pScripts = AllocZeroed<Script>(count);
  if (count && !m_pScripts) return false;
  // The count is set as soon as the array exists and before it is filled, so that Free reaches the
  // records already made if a read below fails. The feature and lookup lists do the same.
  m_ScriptCount = count;
  for (uint16_t i = 0; i < count; ++i) {
    // A record is a 4-byte tag and a 2-byte offset after the 2-byte count: record 2 starts 14
    // bytes into the list. Its offset counts from the start of the list.
    const uint32_t record = offset + 2 + 6u * i;
    uint16_t high = 0, low = 0, scriptOffset = 0;
    KTW_READ16(record, high);
    KTW_READ16(record + 2, low);
    KTW_READ16(record + 4, scriptOffset);
    Script& script = m_pScripts[i];
    script.tag = (static_cast<uint32_t>(high) << 16) | low;
    const uint32_t base = offset + scriptOffset;
    uint16_t langCount = 0;
    // The first two bytes of the script table, the offset of its default language system, are
    // passed over.
    KTW_READ16(base + 2, langCount);
    script.langs = AllocZeroed<LangSys>(langCount);
    if (langCount && !script.langs) return false;
    script.langCount = langCount;
    for (uint16_t j = 0; j < langCount; ++j) {
      uint16_t langOffset = 0;
      // The extra 4 skips the language tag. The offset read counts from the script table, not from
      // the script list.
      KTW_READ16(base + 4 + 6u * j + 4, langOffset);
      const uint32_t lang = base + langOffset;
      LangSys& sys = script.langs[j];
      uint16_t featureCount = 0;
      KTW_READ16(lang + 2, sys.requiredFeature);
      KTW_READ16(lang + 4, featureCount);
      sys.features = AllocZeroed<uint16_t>(featureCount);
      if (featureCount && !sys.features) return false;
      sys.featureCount = featureCount;
      for (uint16_t k = 0; k < featureCount; ++k) KTW_READ16(lang + 6 + 2u * k, sys.features[k]);
    }
  }
  return true;
}

bool CQV_CTTGSUBTable::ParseFeatureList(uint32_t offset) {
  uint16_t count = 0;
  KTW_READ16(offset, count);
  m_pFeatures = AllocZeroed<Feature>(count);
  if (count && !m_pFeatures) return false;
  m_FeatureCount = count;
  for (uint16_t i = 0; i < count; ++i) {
    const uint32_t record = offset + 2 + 6u * i;
    uint16_t high = 0, low = 0, featureOffset = 0;
    KTW_READ16(record, high);
    KTW_READ16(record + 2, low);
    KTW_READ16(record + 4, featureOffset);
    Feature& feature = m_pFeatures[i];
    feature.tag = (static_cast<uint32_t>(high) << 16) | low;
    const uint32_t base = offset + featureOffset;
    uint16_t lookupCount = 0;
    // Starts at 2 because the feature table opens with a parameters offset, which is not needed
    // here.
    KTW_READ16(base + 2, lookupCount);
    feature.lookups = AllocZeroed<uint16_t>(lookupCount);
    if (lookupCount && !feature.lookups) return false;
    feature.lookupCount = lookupCount;
    // These lookup numbers are stored unchecked; GetVerticalGlyph compares them with the lookup
    // count before use.
    for (uint16_t k = 0; k < lookupCount; ++k) KTW_READ16(base + 4 + 2u * k, feature.lookups[k]);
  }
  return true;
}

bool CQV_CTTGSUBTable::ParseLookupList(uint32_t offset) {
  uint16_t count = 0;
  KTW_READ16(offset, count);
  m_pLookups = AllocZeroed<Lookup>(count);
  if (count && !m_pLookups) return false;
  m_LookupCount = count;
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t lookupOffset = 0;
    KTW_READ16(offset + 2 + 2u * i, lookupOffset);
    const uint32_t base = offset + lookupOffset;
    Lookup& lookup = m_pLookups[i];
    uint16_t subCount = 0;
    KTW_READ16(base, lookup.type);
    KTW_READ16(base + 2, lookup.flag);
    KTW_READ16(base + 4, subCount);
    lookup.subTables = AllocZeroed<TSubTableBase*>(subCount);
    if (subCount && !lookup.subTables) return false;
    lookup.subTableCount = subCount;
    // Other lookup types stay in the array with null subtables, since features refer to lookups by
    // position and dropping one would shift the rest.
    if (lookup.type != 1) continue;
    for (uint16_t k = 0; k < subCount; ++k) {
      uint16_t subOffset = 0;
      KTW_READ16(base + 6 + 2u * k, subOffset);
      // A damaged subtable costs only itself, whereas a list too short for its own offsets makes
      // the whole load fail.
      lookup.subTables[k] = ParseSingleSubst(base + subOffset);
    }
  }
  return true;
}

// A subtable that does not fit is left out (null), like the lookups of other types.
CQV_CTTGSUBTable::TSubTableBase* CQV_CTTGSUBTable::ParseSingleSubst(uint32_t offset) {
  uint16_t format = 0, coverageOffset = 0;
  if (!Read16(offset, format) || !Read16(offset + 2, coverageOffset)) return nullptr;
  TSubTableBase* table = nullptr;
  if (format == 1) {
    uint16_t delta = 0;
    if (!Read16(offset + 4, delta)) return nullptr;
    TSingleSubstFormat1* one = new TSingleSubstFormat1;
    if (!one) return nullptr;
    // The delta is signed: 0xFFFE becomes -2.
    one->m_Delta = static_cast<int16_t>(delta);
    table = one;
  } else if (format == 2) {
    uint16_t count = 0;
    if (!Read16(offset + 4, count)) return nullptr;
    TSingleSubstFormat2* two = new TSingleSubstFormat2;
    if (!two) return nullptr;
    two->m_pSubstitutes = AllocZeroed<uint16_t>(count);
    // When the array could not be allocated the count is 0, so the subtable stays but replaces
    // nothing.
    two->m_SubstituteCount = two->m_pSubstitutes ? count : 0;
    for (uint16_t i = 0; i < two->m_SubstituteCount; ++i) {
      if (!Read16(offset + 6 + 2u * i, two->m_pSubstitutes[i])) {
        delete two;
        return nullptr;
      }
    }
    table = two;
  } else {
    return nullptr;
  }
  // The coverage offset counts from the subtable. Without coverage nothing says which glyphs are
  // replaced, so the subtable is discarded.
  table->m_pCoverage = ParseCoverage(offset + coverageOffset);
  if (!table->m_pCoverage) {
    delete table;
    return nullptr;
  }
  return table;
}

CQV_CTTGSUBTable::TCoverageFormatBase* CQV_CTTGSUBTable::ParseCoverage(uint32_t offset) {
  uint16_t format = 0, count = 0;
  if (!Read16(offset, format) || !Read16(offset + 2, count)) return nullptr;
  if (format == 1) {
    TCoverageFormat1* coverage = new TCoverageFormat1;
    if (!coverage) return nullptr;
    for (uint16_t i = 0; i < count; ++i) {
      uint16_t glyph = 0;
      // A list that is cut short keeps the glyphs read so far.
      if (!Read16(offset + 4 + 2u * i, glyph)) break;
      coverage->Insert(glyph, i);
    }
    return coverage;
  }
  if (format == 2) {
    TCoverageFormat2* coverage = new TCoverageFormat2;
    if (!coverage) return nullptr;
    // Overlapping ranges can name the 65,536 glyphs many times over; past this much work the
    // rest of a damaged table is left out rather than walked.
    uint32_t budget = 0x40000;
    for (uint16_t i = 0; i < count; ++i) {
      uint16_t start = 0, end = 0, index = 0;
      const uint32_t record = offset + 4 + 6u * i;
      if (!Read16(record, start) || !Read16(record + 2, end) || !Read16(record + 4, index)) break;
      // A range's glyphs map to (start index - start glyph); the look-up adds the glyph back.
      if (end < start || static_cast<uint32_t>(end - start) >= budget) break;
      // The budget is 262,144 glyphs, exactly four ranges of all 65,536; after those it is 0 and
      // even a range of one glyph stops the loop.
      budget -= static_cast<uint32_t>(end - start) + 1u;
      // The counter is 32 bits wide on purpose: a 16-bit one would wrap at an end of 0xFFFF and
      // never finish.
      for (uint32_t glyph = start; glyph <= end; ++glyph)
        coverage->Insert(static_cast<uint16_t>(glyph), static_cast<int32_t>(index) - start);
    }
    return coverage;
  }
  return nullptr;
}

// Marks the vert and vrt2 features named by any listed language of any script, as a look-up is
// given no script or language to choose by.
void CQV_CTTGSUBTable::ChooseFeatures() {
  // Set before the allocation, so a failure is not retried: look-ups then answer false until
  // another table is loaded.
  m_bFeaturesChosen = 1;
  m_pChosen = AllocZeroed<uint8_t>(m_FeatureCount);
  if (!m_pChosen) return;
  bool any = false;
  for (uint16_t i = 0; i < m_ScriptCount; ++i) {
    for (uint16_t j = 0; j < m_pScripts[i].langCount; ++j) {
      const LangSys& sys = m_pScripts[i].langs[j];
      for (uint16_t k = 0; k < sys.featureCount; ++k) {
        const uint16_t index = sys.features[k];
        // The index comes straight from the font and may point past the feature list.
        if (index >= m_FeatureCount) continue;
        const uint32_t tag = m_pFeatures[index].tag;
        if (tag == kTagVrt2 || tag == kTagVert) {
          m_pChosen[index] = 1;
          any = true;
        }
      }
    }
  }
  // If no listed language names a vertical feature, all features with those tags are taken. This
  // reaches fonts that name them only in the default language system, which ParseScriptList does
  // not read.
  if (any) return;
  for (uint16_t i = 0; i < m_FeatureCount; ++i)
    if (m_pFeatures[i].tag == kTagVrt2 || m_pFeatures[i].tag == kTagVert) m_pChosen[i] = 1;
}

// Tries the subtables in order, and the first that gives a replacement wins; out is written only
// then.
bool CQV_CTTGSUBTable::Lookup1(const Lookup& lookup, uint16_t glyph, uint32_t* out) const {
  for (uint16_t i = 0; i < lookup.subTableCount; ++i) {
    const TSubTableBase* table = lookup.subTables[i];
    if (!table || !table->m_pCoverage) continue;
    const int32_t index = table->m_pCoverage->IndexOf(glyph);
    if (index < 0) continue;
    // Format 1 needs only the fact of coverage, not the index. The sum is cut to 16 bits: glyph
    // 500 with delta -2 gives 498, and glyph 3 with delta -5 wraps to 65534.
    if (table->m_Format == 1) {
      *out = static_cast<uint16_t>(glyph + static_cast<const TSingleSubstFormat1*>(table)->m_Delta);
      return true;
    }
    const TSingleSubstFormat2* two = static_cast<const TSingleSubstFormat2*>(table);
    // Coverage can list more glyphs than there are substitutes; such a glyph goes on to the next
    // subtable.
    if (index < two->m_SubstituteCount) {
      *out = two->m_pSubstitutes[index];
      return true;
    }
  }
  return false;
}

bool CQV_CTTGSUBTable::GetVerticalGlyph(uint32_t glyph, uint32_t* out) {
  // Glyph numbers in the table have 16 bits. Without this test the cast below would turn 0x10005
  // into glyph 5; kNoGlyph is turned away here too.
  if (!out || glyph > 0xFFFF) return false;
  if (!m_bFeaturesChosen) ChooseFeatures();
  if (!m_pChosen) return false;
  for (uint16_t i = 0; i < m_FeatureCount; ++i) {
    if (!m_pChosen[i]) continue;
    const Feature& feature = m_pFeatures[i];
    for (uint16_t k = 0; k < feature.lookupCount; ++k) {
      const uint16_t index = feature.lookups[k];
      if (index >= m_LookupCount || m_pLookups[index].type != 1) continue;
      // The first hit ends the search, so replacements are not chained. Features are tried in
      // table order, with no preference between vrt2 and vert.
      if (Lookup1(m_pLookups[index], static_cast<uint16_t>(glyph), out)) return true;
    }
  }
  return false;
}
