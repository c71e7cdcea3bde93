// Two spaces that wrap another: Indexed (a palette of base-space colours picked by one index)
// and Pattern (a pattern, with component values in a base space for uncoloured patterns). Both
// take their base from the document's page caches and give it back when destroyed.
#pragma once

#include "core/pdf/colour/color_space.h"

class RIRE_Pattern;
struct RIRE_CountedEntry;

// The value buffer of a Pattern space: the pattern, its cache record and up to 16 components.
struct RIRE_PatternValue {
  RIRE_Pattern* m_pPattern;
  RIRE_CountedEntry* m_pPatternRecord;
  int32_t m_nComps;
  float m_Comps[16];
};
static_assert(sizeof(RIRE_PatternValue) == 88, "the pattern value layout is 88 bytes");

class RIRE_IndexedCS : public RIRE_ColorSpace {
 public:
  explicit RIRE_IndexedCS(RIRE_Document* document);
  ~RIRE_IndexedCS() override;

  bool GetRGB(const float* values, float& r, float& g, float& b) override;
  RIRE_ColorSpace* GetBaseSpace() const override { return m_pBaseCS; }
  bool GetPaletteEntry(int32_t index, uint8_t* bytes) const override;
  void EnableSimpleConversion(bool enable) override;
  bool CheckOutputSupport(int32_t first, int32_t second, int32_t third) override;
  bool HasSpotColorants() const override;
  bool LoadFromArray(RIRE_Document* document, RIRE_Array* array) override;

  int32_t GetMaxIndex() const { return m_MaxIndex; }
  const CQV_ByteString& GetLookup() const { return m_Lookup; }

 private:
  // True when index is inside the palette and its entry lies inside the lookup bytes.
  bool EntryInLookup(int32_t index) const;

  RIRE_ColorSpace* m_pBaseCS;
  RIRE_CountedEntry* m_pBaseRecord;
  // The base's key in the page caches, kept apart: a forced clear may destroy the base first.
  RIRE_Object* m_pBaseKey;
  int32_t m_nBaseComponents;
  int32_t m_MaxIndex;
  CQV_ByteString m_Lookup;
  float* m_pCompMinMax;  // per base component: minimum, span
};

class RIRE_PatternCS : public RIRE_ColorSpace {
 public:
  explicit RIRE_PatternCS(RIRE_Document* document);
  ~RIRE_PatternCS() override;

  // values is a RIRE_PatternValue.
  bool GetRGB(const float* values, float& r, float& g, float& b) override;
  // Images never use a Pattern space; rows come out black rather than read past the source.
  void ConvertRow(uint8_t* destination, const uint8_t* source, int32_t pixels, int32_t width, int32_t height,
                  bool mask) override;
  void ConvertRowToCMYK(uint8_t* destination, const uint8_t* source, int32_t pixels, int32_t width,
                        int32_t height, bool mask) override;
  RIRE_ColorSpace* GetBaseSpace() const override { return m_pBaseCS; }
  bool CheckOutputSupport(int32_t first, int32_t second, int32_t third) override;
  bool HasSpotColorants() const override;
  bool LoadFromArray(RIRE_Document* document, RIRE_Array* array) override;

 private:
  RIRE_ColorSpace* m_pBaseCS;
  RIRE_CountedEntry* m_pBaseRecord;
  RIRE_Object* m_pBaseKey;
};
