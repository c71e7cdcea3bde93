// The colour that page objects and graphic states carry: a colour space with its component
// values, or a pattern reference with the values of an uncoloured pattern. A cached space holds
// one page-cache reference for the colour, and a pattern one pattern-cache reference.
#pragma once

#include <cstdint>

class RIRE_ColorSpace;
class RIRE_Pattern;

class RIRE_ColorValue {
 public:
  RIRE_ColorValue() = default;
  ~RIRE_ColorValue();
  RIRE_ColorValue(const RIRE_ColorValue&) = delete;
  RIRE_ColorValue& operator=(const RIRE_ColorValue&) = delete;

  // Takes over the caller's reference to space and starts from its default values.
  void SetColorSpace(RIRE_ColorSpace* space);
  void SetValue(const float* values);
  // Takes over the caller's reference to pattern; more than 16 values change nothing.
  void SetPatternValue(RIRE_Pattern* pattern, const float* values, int32_t count);
  void Copy(const RIRE_ColorValue& other);
  // 0..255 each; false without a space or when the space gives no RGB.
  bool GetRGB(int32_t& r, int32_t& g, int32_t& b) const;
  RIRE_Pattern* GetPattern() const;
  const float* GetPatternColor() const;
  bool IsEqual(const RIRE_ColorValue& other) const;

  RIRE_ColorSpace* GetColorSpace() const { return m_pCS; }
  const float* GetBuffer() const { return m_pBuffer; }

 private:
  void ReleaseBuffer();
  void ReleaseSpace();

  RIRE_ColorSpace* m_pCS = nullptr;
  float* m_pBuffer = nullptr;
};
