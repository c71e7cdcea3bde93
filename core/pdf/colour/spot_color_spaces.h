// Spot-colour spaces: Separation (one tint) and DeviceN (N tints). Both carry colorant names,
// an alternate space and a tint transform, a PDF function from the tints to the alternate's
// components; conversions run the transform and hand its results to the alternate.
#pragma once

#include "core/pdf/colour/color_space.h"

class RIRE_Function;

constexpr int32_t kSeparationNone = 0;
constexpr int32_t kSeparationColorant = 2;

class RIRE_SeparationCS : public RIRE_ColorSpace {
 public:
  explicit RIRE_SeparationCS(RIRE_Document* document);
  ~RIRE_SeparationCS() override;

  void GetDefaultValue(int32_t component, float& value, float& minimum, float& maximum) const override;
  bool GetRGB(const float* values, float& r, float& g, float& b) override;
  void EnableSimpleConversion(bool enable) override;
  bool CheckOutputSupport(int32_t first, int32_t second, int32_t third) override;
  const RIRE_ColorantNames* GetColorantNames() const override { return &m_Names; }
  bool HasSpotColorants() const override { return true; }
  bool LoadFromArray(RIRE_Document* document, RIRE_Array* array) override;
  bool GetCMYKNative(const float* values, float& c, float& m, float& y, float& k) override;

  RIRE_ColorSpace* GetAlternate() const { return m_pAlternate; }
  RIRE_Function* GetTintTransform() const { return m_pFunction; }
  int32_t GetKind() const { return m_Kind; }

 private:
  // The alternate's components for a tint, into a buffer of at least the alternate's count.
  enum class Tint { kFailed, kNoAlternate, kReady };
  Tint Transform(float tint, float* components, int32_t capacity);
  int32_t BufferSize() const;

  RIRE_ColorSpace* m_pAlternate;
  RIRE_Function* m_pFunction;
  int32_t m_Kind;
  RIRE_ColorantNames m_Names;
};

class RIRE_DeviceNCS : public RIRE_ColorSpace {
 public:
  explicit RIRE_DeviceNCS(RIRE_Document* document);
  ~RIRE_DeviceNCS() override;

  void GetDefaultValue(int32_t component, float& value, float& minimum, float& maximum) const override;
  bool GetRGB(const float* values, float& r, float& g, float& b) override;
  void EnableSimpleConversion(bool enable) override;
  bool CheckOutputSupport(int32_t first, int32_t second, int32_t third) override;
  const RIRE_ColorantNames* GetColorantNames() const override { return &m_Names; }
  bool HasSpotColorants() const override { return true; }
  bool LoadFromArray(RIRE_Document* document, RIRE_Array* array) override;
  bool GetCMYKNative(const float* values, float& c, float& m, float& y, float& k) override;

  RIRE_ColorSpace* GetAlternate() const { return m_pAlternate; }
  RIRE_Function* GetTintTransform() const { return m_pFunction; }

 private:
  bool Transform(const float* tints, float* components);

  RIRE_ColorantNames m_Names;
  RIRE_ColorSpace* m_pAlternate;
  RIRE_Function* m_pFunction;
};
