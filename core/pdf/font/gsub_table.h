// The one question a CID font asks a face's OpenType GSUB table: which glyph replaces a given
// glyph in vertical writing ("vrt2" or "vert" features, single substitutions).
#pragma once

#include <cstdint>

#include "core/runtime/engine_object.h"

class CQV_CTTGSUBTable : public CQV_Object {
 public:
  class TCoverageFormatBase : public CQV_Object {
   public:
    explicit TCoverageFormatBase(uint16_t format) : m_Format(format) {}
    virtual ~TCoverageFormatBase();
    // The coverage index of the glyph, or -1.
    int32_t IndexOf(uint16_t glyph) const;
    void Insert(uint16_t glyph, int32_t value);

    uint16_t m_Format;
    // Sorted by glyph: {glyph, value} pairs.
    uint32_t m_Count = 0;
    uint32_t m_Capacity = 0;
    uint16_t* m_pGlyphs = nullptr;
    int32_t* m_pValues = nullptr;
  };
  class TCoverageFormat1 : public TCoverageFormatBase {
   public:
    TCoverageFormat1() : TCoverageFormatBase(1) {}
  };
  class TCoverageFormat2 : public TCoverageFormatBase {
   public:
    TCoverageFormat2() : TCoverageFormatBase(2) {}
  };
  class TSubTableBase : public CQV_Object {
   public:
    explicit TSubTableBase(uint16_t format) : m_Format(format) {}
    virtual ~TSubTableBase();
    uint16_t m_Format;
    TCoverageFormatBase* m_pCoverage = nullptr;
  };
  class TSingleSubstFormat1 : public TSubTableBase {
   public:
    TSingleSubstFormat1() : TSubTableBase(1) {}
    int16_t m_Delta = 0;
  };
  class TSingleSubstFormat2 : public TSubTableBase {
   public:
    TSingleSubstFormat2() : TSubTableBase(2) {}
    ~TSingleSubstFormat2() override;
    uint16_t m_SubstituteCount = 0;
    uint16_t* m_pSubstitutes = nullptr;
  };

  CQV_CTTGSUBTable() = default;
  virtual ~CQV_CTTGSUBTable();
  CQV_CTTGSUBTable(const CQV_CTTGSUBTable&) = delete;
  CQV_CTTGSUBTable& operator=(const CQV_CTTGSUBTable&) = delete;

  // False for a table that is not version 1.0 or does not fit its bytes.
  bool LoadGSUBTable(const uint8_t* data, uint32_t size);
  bool GetVerticalGlyph(uint32_t glyph, uint32_t* out);

 private:
  bool Read16(uint32_t at, uint16_t& out) const;
  struct LangSys {
    uint16_t requiredFeature;
    uint16_t featureCount;
    uint16_t* features;
  };
  struct Script {
    uint32_t tag;
    uint16_t langCount;
    LangSys* langs;
  };
  struct Feature {
    uint32_t tag;
    uint16_t lookupCount;
    uint16_t* lookups;
  };
  struct Lookup {
    uint16_t type;
    uint16_t flag;
    uint16_t subTableCount;
    TSubTableBase** subTables;
  };

  bool ParseScriptList(uint32_t offset);
  bool ParseFeatureList(uint32_t offset);
  bool ParseLookupList(uint32_t offset);
  TSubTableBase* ParseSingleSubst(uint32_t offset);
  TCoverageFormatBase* ParseCoverage(uint32_t offset);
  void ChooseFeatures();
  bool Lookup1(const Lookup& lookup, uint16_t glyph, uint32_t* out) const;
  void Free();

  const uint8_t* m_pData = nullptr;  // during loading only
  uint32_t m_Size = 0;
  // The chosen vertical features, by increasing feature index.
  uint8_t* m_pChosen = nullptr;
  int32_t m_bFeaturesChosen = 0;
  uint32_t m_Version = 0;
  uint16_t m_ScriptListOffset = 0;
  uint16_t m_FeatureListOffset = 0;
  uint16_t m_LookupListOffset = 0;
  uint16_t m_ScriptCount = 0;
  Script* m_pScripts = nullptr;
  uint16_t m_FeatureCount = 0;
  Feature* m_pFeatures = nullptr;
  uint16_t m_LookupCount = 0;
  Lookup* m_pLookups = nullptr;
};
