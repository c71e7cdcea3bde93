// The CIE-based families CalGray, CalRGB and Lab. Each reads its parameter dictionary and
// converts to display RGB through one fixed CIE XYZ to sRGB path. WhitePoint and BlackPoint are
// kept with the space and take no part in any conversion.
#pragma once

#include "core/pdf/colour/color_space.h"

class RIRE_CalGray : public RIRE_ColorSpace {
 public:
  explicit RIRE_CalGray(RIRE_Document* document);

  bool GetRGB(const float* values, float& r, float& g, float& b) override;
  bool SetRGB(float* values, float r, float g, float b) const override;
  void ConvertRow(uint8_t* destination, const uint8_t* source, int32_t pixels, int32_t width, int32_t height,
                  bool mask) override;
  bool LoadFromArray(RIRE_Document* document, RIRE_Array* array) override;

  float m_WhitePoint[3];
  float m_BlackPoint[3];
  float m_Gamma;
};

class RIRE_CalRGB : public RIRE_ColorSpace {
 public:
  explicit RIRE_CalRGB(RIRE_Document* document);

  bool GetRGB(const float* values, float& r, float& g, float& b) override;
  bool SetRGB(float* values, float r, float g, float b) const override;
  void ConvertRow(uint8_t* destination, const uint8_t* source, int32_t pixels, int32_t width, int32_t height,
                  bool mask) override;
  bool LoadFromArray(RIRE_Document* document, RIRE_Array* array) override;

  float m_WhitePoint[3];
  float m_BlackPoint[3];
  float m_Gamma[3];
  float m_Matrix[9];
  int32_t m_bGamma;
  int32_t m_bMatrix;
};

class RIRE_LabCS : public RIRE_ColorSpace {
 public:
  explicit RIRE_LabCS(RIRE_Document* document);

  void GetDefaultValue(int32_t component, float& value, float& minimum, float& maximum) const override;
  bool GetRGB(const float* values, float& r, float& g, float& b) override;
  void ConvertRow(uint8_t* destination, const uint8_t* source, int32_t pixels, int32_t width, int32_t height,
                  bool mask) override;
  bool LoadFromArray(RIRE_Document* document, RIRE_Array* array) override;

  float m_WhitePoint[3];
  float m_BlackPoint[3];
  float m_Range[4];  // a minimum, a maximum, b minimum, b maximum
};

// The sRGB transfer curve of IEC 61966-2-1 over v clamped to 0..1, rounded to the nearest of the
// 256 byte levels; the result is that byte / 255.
float EncodeSRGB(float v);
// CIE XYZ (white Y = 1) through the sRGB primaries' matrix and EncodeSRGB, in single precision.
void XYZToSRGB(float x, float y, float z, float& r, float& g, float& b);
