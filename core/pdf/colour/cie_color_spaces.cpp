/*
 * Converts CalGray, CalRGB and Lab components to display RGB, and rows of bytes to three-byte
 * pixels. CalRGB and Lab compute XYZ in GetRGB and pass it through XYZToSRGB to EncodeSRGB, which
 * searches a table built once on first use; CalGray hands its value straight on. LoadFromArray has
 * to run before a CalRGB conversion, because it sets the gamma, the matrix and the flags that
 * switch them on.
 */
#include "core/pdf/colour/cie_color_spaces.h"

#include <cmath>

#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"

namespace {

// Linear values at which the encoded curve crosses each half level: byte k is the count of
// thresholds at or below v. Searching them gives the curve's nearest byte for every float, where
// a table indexed by a truncated v strays by up to four levels in the darks.
struct SrgbThresholds {
  float linear[255];
  SrgbThresholds() {
    // The 255 thresholds separate 256 levels and rise with k, which the binary search relies on.
    // For k 1 the encoded value is 0.5 / 255, about 0.00196, and the linear one about 0.00015.
    for (int32_t k = 1; k <= 255; ++k) {
      const double encoded = (k - 0.5) / 255.0;
      const double v = encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
      linear[k - 1] = static_cast<float>(v);
    }
  }
};

const SrgbThresholds& Thresholds() {
  // A function-local static is built on the first call, and the language makes that initialisation
  // safe across threads.
  static const SrgbThresholds thresholds;
  return thresholds;
}

// A missing dictionary or array gives three zeros, so point is always filled.
void ReadPoint(RIRE_Dictionary* dict, const char* key, float* point) {
  RIRE_Array* array = dict ? dict->GetArray(key) : nullptr;
  for (int32_t i = 0; i < 3; ++i) point[i] = array ? array->GetNumber(i) : 0.0f;
}

uint8_t ToByteRounded(float value) {
  const float scaled = value * 255.0f + 0.5f;
  // The negated test also sends NaN to 0. Both bounds are checked before the cast, since
  // converting an out-of-range float to a byte is undefined.
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

// Drops the fraction, so 0.5 gives 127 where ToByteRounded gives 128.
uint8_t ToByteTruncated(float value) {
  const float scaled = value * 255.0f;
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

}  // namespace

float EncodeSRGB(float v) {
  // NaN fails this comparison too and comes out as 0.
  if (!(v > 0.0f)) return 0.0f;
  if (v >= 1.0f) return 1.0f;
  const float* linear = Thresholds().linear;
  int32_t low = 0;
  int32_t high = 255;  // the byte is the number of thresholds <= v
  // The answer stays within low..high. Since middle is below high, index 255 is not read, although
  // 255 is a possible result.
  while (low < high) {
    const int32_t middle = (low + high) / 2;
    if (linear[middle] <= v)
      low = middle + 1;
    else
      high = middle;
  }
  return static_cast<float>(low) / 255.0f;
}

// Colours outside the sRGB gamut give linear values below 0 or above 1, which EncodeSRGB holds to
// the ends of the range.
void XYZToSRGB(float x, float y, float z, float& r, float& g, float& b) {
  r = EncodeSRGB(3.241f * x - 1.5374f * y - 0.4986f * z);
  g = EncodeSRGB(-0.9692f * x + 1.876f * y + 0.0416f * z);
  b = EncodeSRGB(0.0556f * x - 0.204f * y + 1.057f * z);
}

// ---- CalGray --------------------------------------------------------------------------------

RIRE_CalGray::RIRE_CalGray(RIRE_Document* document)
    : RIRE_ColorSpace(document, kColorSpaceCalGray, 1), m_WhitePoint(), m_BlackPoint(), m_Gamma(1.0f) {}

bool RIRE_CalGray::LoadFromArray(RIRE_Document*, RIRE_Array* array) {
  RIRE_Dictionary* dict = array->GetDict(1);
  ReadPoint(dict, "WhitePoint", m_WhitePoint);
  ReadPoint(dict, "BlackPoint", m_BlackPoint);
  m_Gamma = dict ? dict->GetNumber("Gamma") : 0.0f;
  // Zero also stands for a missing dictionary here, so it is replaced by the neutral exponent 1.
  if (m_Gamma == 0.0f) m_Gamma = 1.0f;
  return true;
}

// The value is not clamped, so a caller that makes bytes from it has to bound it.
bool RIRE_CalGray::GetRGB(const float* values, float& r, float& g, float& b) {
  r = g = b = values[0];
  return true;
}

bool RIRE_CalGray::SetRGB(float* values, float r, float g, float b) const {
  // One component can hold only a neutral colour; any other is refused and values stays untouched.
  if (r != g || g != b) return false;
  values[0] = r;
  return true;
}

void RIRE_CalGray::ConvertRow(uint8_t* destination, const uint8_t* source, int32_t pixels, int32_t, int32_t,
                              bool) {
  for (int32_t p = 0; p < pixels; ++p) {
    destination[0] = destination[1] = destination[2] = source[p];
    destination += 3;
  }
}

// ---- CalRGB ---------------------------------------------------------------------------------

RIRE_CalRGB::RIRE_CalRGB(RIRE_Document* document)
    : RIRE_ColorSpace(document, kColorSpaceCalRGB, 3),
      m_WhitePoint(),
      m_BlackPoint(),
      m_Gamma(),
      m_Matrix(),
      m_bGamma(0),
      m_bMatrix(0) {}

bool RIRE_CalRGB::LoadFromArray(RIRE_Document*, RIRE_Array* array) {
  RIRE_Dictionary* dict = array->GetDict(1);
  // Unlike CalGray and Lab, this family refuses to load without its dictionary.
  if (!dict) return false;
  ReadPoint(dict, "WhitePoint", m_WhitePoint);
  ReadPoint(dict, "BlackPoint", m_BlackPoint);
  // The flags tell an absent entry from a present one. Without them the zeroed gamma would turn
  // components into 1 and the zeroed matrix would turn every colour black.
  if (RIRE_Array* gamma = dict->GetArray("Gamma")) {
    m_bGamma = 1;
    for (int32_t i = 0; i < 3; ++i) m_Gamma[i] = gamma->GetNumber(i);
  }
  if (RIRE_Array* matrix = dict->GetArray("Matrix")) {
    m_bMatrix = 1;
    for (int32_t i = 0; i < 9; ++i) m_Matrix[i] = matrix->GetNumber(i);
  }
  return true;
}

bool RIRE_CalRGB::GetRGB(const float* values, float& r, float& g, float& b) {
  float a = values[0];
  float bb = values[1];
  float c = values[2];
  if (m_bGamma) {
    a = std::pow(a, m_Gamma[0]);
    bb = std::pow(bb, m_Gamma[1]);
    c = std::pow(c, m_Gamma[2]);
  }
  float x = a, y = bb, z = c;
  // Gamma comes before the matrix. Entries 0 to 2 are the X, Y and Z contributions of the first
  // component, 3 to 5 of the second and 6 to 8 of the third. With no matrix the components
  // themselves serve as XYZ.
  if (m_bMatrix) {
    const float* m = m_Matrix;
    x = a * m[0] + bb * m[3] + c * m[6];
    y = a * m[1] + bb * m[4] + c * m[7];
    z = a * m[2] + bb * m[5] + c * m[8];
  }
  XYZToSRGB(x, y, z, r, g, b);
  return true;
}

bool RIRE_CalRGB::SetRGB(float* values, float r, float g, float b) const {
  values[0] = r;
  values[1] = g;
  values[2] = b;
  return true;
}

void RIRE_CalRGB::ConvertRow(uint8_t* destination, const uint8_t* source, int32_t pixels, int32_t, int32_t,
                             bool mask) {
  if (pixels <= 0) return;
  // Without mask the bytes are only reordered; gamma and matrix apply to masked rows alone.
  if (!mask) {
    SwapRedBlue(destination, source, pixels);
    return;
  }
  for (int32_t p = 0; p < pixels; ++p) {
    // The first component is taken from the third byte, so these rows are read in reverse
    // component order.
    const float values[3] = {source[2] / 255.0f, source[1] / 255.0f, source[0] / 255.0f};
    float r = 0.0f, g = 0.0f, b = 0.0f;
    GetRGB(values, r, g, b);
    destination[0] = ToByteRounded(b);
    destination[1] = ToByteRounded(g);
    destination[2] = ToByteRounded(r);
    destination += 3;
    source += 3;
  }
}

// ---- Lab ------------------------------------------------------------------------------------

RIRE_LabCS::RIRE_LabCS(RIRE_Document* document)
    : RIRE_ColorSpace(document, kColorSpaceLab, 3), m_WhitePoint(), m_BlackPoint(), m_Range() {}

bool RIRE_LabCS::LoadFromArray(RIRE_Document*, RIRE_Array* array) {
  RIRE_Dictionary* dict = array->GetDict(1);
  ReadPoint(dict, "WhitePoint", m_WhitePoint);
  ReadPoint(dict, "BlackPoint", m_BlackPoint);
  RIRE_Array* range = dict ? dict->GetArray("Range") : nullptr;
  const float defaults[4] = {-100.0f, 100.0f, -100.0f, 100.0f};
  for (int32_t i = 0; i < 4; ++i) m_Range[i] = range ? range->GetNumber(i) : defaults[i];
  return true;
}

// Components 1 and 2 take their limits from m_Range, pairs 0-1 and 2-3. The default is 0 moved to
// the nearest limit, so a range of 10..50 gives 10.
void RIRE_LabCS::GetDefaultValue(int32_t component, float& value, float& minimum, float& maximum) const {
  if (component <= 0 || component > 2) {
    value = 0.0f;
    minimum = 0.0f;
    maximum = 100.0f;
    return;
  }
  minimum = m_Range[(component - 1) * 2];
  maximum = m_Range[(component - 1) * 2 + 1];
  value = 0.0f;
  if (minimum > 0.0f) value = minimum;
  if (maximum < 0.0f) value = maximum;
}

bool RIRE_LabCS::GetRGB(const float* values, float& r, float& g, float& b) {
  const float m = (values[0] + 16.0f) / 116.0f;
  const float p = m + values[1] / 500.0f;
  const float n = m - values[2] / 200.0f;
  // Each axis is a cube above the threshold and a straight line below it. The X and Z line factors
  // are the Y factor times 0.957 and 1.0889, so both branches share one white. Lightness 100 with
  // the other two at 0 makes m, p and n equal 1 and gives XYZ 0.957, 1, 1.0889.
  const float x = p >= 0.2069f ? 0.957f * (p * p * p) : (p - 0.1379f) * 0.12289794f;
  const float y = m >= 0.2069f ? m * m * m : (m - 0.1379f) * 0.12842f;
  const float z = n >= 0.2069f ? 1.0889f * (n * n * n) : (n - 0.1379f) * 0.13983653f;
  XYZToSRGB(x, y, z, r, g, b);
  return true;
}

void RIRE_LabCS::ConvertRow(uint8_t* destination, const uint8_t* source, int32_t pixels, int32_t, int32_t,
                            bool) {
  for (int32_t p = 0; p < pixels; ++p) {
    // Byte 255 gives lightness 100, and byte 128 gives 0 on either of the other axes.
    const float values[3] = {source[0] * 100.0f / 255.0f, source[1] - 128.0f, source[2] - 128.0f};
    float r = 0.0f, g = 0.0f, b = 0.0f;
    GetRGB(values, r, g, b);
    destination[0] = ToByteTruncated(b);
    destination[1] = ToByteTruncated(g);
    destination[2] = ToByteTruncated(r);
    destination += 3;
    source += 3;
  }
}
