// The ICC-based colour space: an embedded profile converted to sRGB through the codec layer's
// ICC module. The standard sRGB profile passes values through untouched; without a usable
// transform the space falls back to its Alternate or to the device space of its component
// count. Large images of one to three components convert through a grid of 52 steps per
// component, built once per space.
#pragma once

#include "core/codec/codec_interfaces.h"
#include "core/pdf/colour/color_space.h"

class RIRE_Stream;

// One per distinct profile and component count in a document, shared through the page caches.
class IccProfileRecord : public CQV_Object {
 public:
  // Null only when memory runs out; a profile the ICC module cannot read gives a record
  // without a transform.
  static IccProfileRecord* Create(const uint8_t* profile, uint32_t size, int32_t components);
  ~IccProfileRecord();
  IccProfileRecord(const IccProfileRecord&) = delete;
  IccProfileRecord& operator=(const IccProfileRecord&) = delete;

  uint32_t m_bSRGB;
  CCodec_IccTransform* m_pTransform;
  // The module that made the transform, which outlives every document.
  ICodec_IccModule* m_pModule;
  // Spaces of different pages share the record, and a transform keeps state while it runs.
  CQV_Lock m_Lock;

 private:
  IccProfileRecord();
};

class RIRE_ICCBasedCS : public RIRE_ColorSpace {
 public:
  explicit RIRE_ICCBasedCS(RIRE_Document* document);
  ~RIRE_ICCBasedCS() override;

  bool GetRGB(const float* values, float& r, float& g, float& b) override;
  void ConvertRow(uint8_t* destination, const uint8_t* source, int32_t pixels, int32_t width, int32_t height,
                  bool mask) override;
  void EnableSimpleConversion(bool enable) override;
  bool CheckOutputSupport(int32_t first, int32_t second, int32_t third) override;
  bool HasSpotColorants() const override;
  bool LoadFromArray(RIRE_Document* document, RIRE_Array* array) override;
  bool GetCMYKNative(const float* values, float& c, float& m, float& y, float& k) override;

  RIRE_ColorSpace* GetAlternate() const { return m_pAlternate; }
  const IccProfileRecord* GetProfile() const { return m_pProfile; }
  // Built by the first row large enough for the grid path; null before.
  const uint8_t* GetRowCache() const { return m_pRowCache; }

 private:
  bool BuildRowCache();
  void ConvertLabRow(uint8_t* destination, const uint8_t* source, int32_t pixels);

  float* m_pRanges;
  IccProfileRecord* m_pProfile;
  RIRE_Stream* m_pProfileStream;
  RIRE_ColorSpace* m_pAlternate;
  uint8_t* m_pRowCache;
  int32_t m_bOwnsAlternate;
};
