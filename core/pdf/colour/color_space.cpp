/*
 * Creates colour spaces from document objects and supplies the default conversions that the
 * families override. Load returns a shared stock space for a plain name, or builds a family object
 * and keeps it only if its LoadFromArray succeeds. The base row converters turn bytes into floats,
 * call GetRGB or GetCMYK for each pixel and truncate back to bytes, while the device spaces work
 * on the bytes directly. Each space's lock guards the counter that selects simple CMYK conversion.
 * Callers hand spaces back through ReleaseColorSpace, which leaves stock ones alive.
 */
#include "core/pdf/colour/color_space.h"

#include <new>

#include "core/codec/cmyk_to_rgb.h"
#include "core/pdf/colour/cie_color_spaces.h"
#include "core/pdf/colour/colour_support.h"
#include "core/pdf/colour/icc_color_space.h"
#include "core/pdf/colour/indexed_pattern_spaces.h"
#include "core/pdf/colour/spot_color_spaces.h"
#include "core/pdf/document/module_manager.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_stream.h"

namespace {

float Clamp01(float value) {
  if (!(value > 0.0f)) return 0.0f;  // NaN reads as 0
  return value > 1.0f ? 1.0f : value;
}

// value x 255, truncated; values outside 0..1 (an unclamped CalGray, a failed conversion) are
// held to the byte range.
uint8_t ToByteTruncated(float value) {
  const float scaled = value * 255.0f;
  // The test is negated so that NaN becomes 0 as well, and both bounds are settled before the
  // cast.
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

}  // namespace

// ---- colorant names -------------------------------------------------------------------------

RIRE_ColorantNames::~RIRE_ColorantNames() {
  // The names were constructed in raw memory, so their destructors must be run by hand before the
  // block is freed. Slots from m_nCount up hold no object.
  for (int32_t i = 0; i < m_nCount; ++i) m_pNames[i].~CQV_ByteString();
  CoreMemFree(m_pNames);
}

bool RIRE_ColorantNames::Add(const CQV_ByteStringView& name) {
  if (m_nCount == m_nCapacity) {
    // Capacity grows 4, 8, 16 and so on. If the allocation fails, the old array and count are
    // still intact and Add returns false.
    const int32_t capacity = m_nCapacity ? m_nCapacity * 2 : 4;
    auto* names = static_cast<CQV_ByteString*>(
        CoreMemAllocArray(static_cast<uint64_t>(capacity), sizeof(CQV_ByteString), kCoreMemQuietFailure));
    if (!names) return false;
    for (int32_t i = 0; i < m_nCount; ++i) {
      new (&names[i]) CQV_ByteString(static_cast<CQV_ByteString&&>(m_pNames[i]));
      // A moved-from string is still an object, so it is destroyed before its memory goes.
      m_pNames[i].~CQV_ByteString();
    }
    CoreMemFree(m_pNames);
    m_pNames = names;
    m_nCapacity = capacity;
  }
  // Slots beyond the count are raw memory, so the string is constructed in place rather than
  // assigned.
  new (&m_pNames[m_nCount++]) CQV_ByteString(name);
  return true;
}

// ---- base -----------------------------------------------------------------------------------

RIRE_ColorSpace::RIRE_ColorSpace(RIRE_Document* document, int32_t family, int32_t components)
    : m_pDocument(document),
      m_Family(family),
      m_nComponents(components),
      m_pArray(nullptr),
      m_SimpleConversion(0),
      m_bStock(0) {
  m_Lock.Init();
}

RIRE_ColorSpace::~RIRE_ColorSpace() {
  m_Lock.Destroy();
}

void RIRE_ColorSpace::GetDefaultValue(int32_t, float& value, float& minimum, float& maximum) const {
  value = 0.0f;
  minimum = 0.0f;
  maximum = 1.0f;
}

bool RIRE_ColorSpace::SetRGB(float*, float, float, float) const {
  return false;
}

// Serves families without a converter of their own and writes blue first. If the value buffer
// cannot be had, the destination is left as it was.
void RIRE_ColorSpace::ConvertRow(uint8_t* destination, const uint8_t* source, int32_t pixels, int32_t,
                                 int32_t, bool) {
  const int32_t components = m_nComponents;
  RIRE_FloatBuffer values(components);
  if (!values.Valid() || pixels <= 0) return;
  // Indexed takes the byte itself as the palette index.
  const bool indexed = m_Family == kColorSpaceIndexed;
  for (int32_t p = 0; p < pixels; ++p) {
    for (int32_t i = 0; i < components; ++i) values[i] = indexed ? source[i] : source[i] / 255.0f;
    // Reset for each pixel, so a GetRGB that fails without writing gives black rather than the
    // previous pixel's colour.
    float r = 0.0f, g = 0.0f, b = 0.0f;
    GetRGB(values.Get(), r, g, b);
    destination[0] = ToByteTruncated(b);
    destination[1] = ToByteTruncated(g);
    destination[2] = ToByteTruncated(r);
    destination += 3;
    source += components;
  }
}

void RIRE_ColorSpace::ConvertRowToCMYK(uint8_t* destination, const uint8_t* source, int32_t pixels, int32_t,
                                       int32_t, bool mask) {
  const int32_t components = m_nComponents;
  RIRE_FloatBuffer values(components);
  if (!values.Valid() || pixels <= 0) return;
  const bool indexed = m_Family == kColorSpaceIndexed;
  // Masked DeviceRGB rows hold their components in reverse, so source[2] supplies component 0.
  const bool reversed = m_Family == kColorSpaceDeviceRGB && mask && components == 3;
  for (int32_t p = 0; p < pixels; ++p) {
    for (int32_t i = 0; i < components; ++i) {
      const uint8_t byte = reversed ? source[components - 1 - i] : source[i];
      values[i] = indexed ? byte : byte / 255.0f;
    }
    float c = 0.0f, m = 0.0f, y = 0.0f, k = 0.0f;
    GetCMYK(values.Get(), c, m, y, k);
    destination[0] = ToByteTruncated(c);
    destination[1] = ToByteTruncated(m);
    destination[2] = ToByteTruncated(y);
    destination[3] = ToByteTruncated(k);
    destination += 4;
    source += components;
  }
}

bool RIRE_ColorSpace::GetPaletteEntry(int32_t, uint8_t*) const {
  return false;
}

// A counter rather than a flag lets several users overlap: after two enables and one disable it is
// 1 and simple conversion stays on. A surplus disable at 0 is ignored.
void RIRE_ColorSpace::EnableSimpleConversion(bool enable) {
  CQV_LockScope scope(&m_Lock);
  if (enable)
    ++m_SimpleConversion;
  else if (m_SimpleConversion > 0)
    --m_SimpleConversion;
}

bool RIRE_ColorSpace::CheckOutputSupport(int32_t, int32_t, int32_t) {
  return true;
}

bool RIRE_ColorSpace::LoadFromArray(RIRE_Document*, RIRE_Array*) {
  return true;
}

bool RIRE_ColorSpace::GetCMYKNative(const float*, float&, float&, float&, float&) {
  // False sends GetCMYK on to its route through RGB.
  return false;
}

bool RIRE_ColorSpace::SetCMYKNative(float*, float, float, float, float) {
  return false;
}

uint32_t RIRE_ColorSpace::GetValueBufferSize() const {
  // A pattern value is a structure, not a run of floats, so its size does not follow from the
  // component count.
  if (m_Family == kColorSpacePattern) return sizeof(RIRE_PatternValue);
  return m_nComponents > 0 ? static_cast<uint32_t>(m_nComponents) * 4u : 0u;
}

float* RIRE_ColorSpace::CreateValueBuffer() const {
  const uint32_t size = GetValueBufferSize();
  // At least 4 bytes are requested, so a space with no components still gets a buffer and null
  // means that the allocation failed.
  void* buffer = CoreMemAlloc(size ? size : 4, kCoreMemQuietFailure);
  if (buffer) CoreMemSet(buffer, 0, size ? size : 4);
  return static_cast<float*>(buffer);
}

void RIRE_ColorSpace::FillDefaultValues(float* buffer) const {
  // Pattern buffers hold a RIRE_PatternValue, which writing floats would corrupt.
  if (!buffer || m_Family == kColorSpacePattern) return;
  for (int32_t i = 0; i < m_nComponents; ++i) {
    float minimum = 0.0f, maximum = 0.0f;
    GetDefaultValue(i, buffer[i], minimum, maximum);
  }
}

// Prefers the family's own CMYK values and otherwise derives them from RGB. When both routes fail
// it returns false, and ConvertRowToCMYK then falls back on the zeros it set beforehand.
bool RIRE_ColorSpace::GetCMYK(const float* values, float& c, float& m, float& y, float& k) {
  if (GetCMYKNative(values, c, m, y, k)) return true;
  float r = 0.0f, g = 0.0f, b = 0.0f;
  if (!GetRGB(values, r, g, b)) return false;
  RGBToCMYK(r, g, b, c, m, y, k);
  return true;
}

// The result may be a shared stock space or a new object, so callers should give it back through
// ReleaseColorSpace rather than delete it. Null means that the object names no known family or its
// parameters failed to load.
RIRE_ColorSpace* RIRE_ColorSpace::Load(RIRE_Document* document, RIRE_Object* object) {
  if (object) object = object->Resolve();
  if (!object) return nullptr;
  if (object->GetType() == kPDFObjName) return ColorSpaceFromName(object->GetStringView());
  if (object->GetType() == kPDFObjStream) {
    RIRE_Dictionary* dict = static_cast<RIRE_Stream*>(object)->GetDict();
    void* position = dict ? dict->GetFirstPosition() : nullptr;
    // For a stream, the dictionary's values are searched in turn, whatever their keys, and the
    // first name that yields a stock space wins.
    while (position) {
      CQV_ByteString key;
      RIRE_Object* value = dict->GetNextEntry(position, key);
      if (value) value = value->Resolve();
      if (value && value->GetType() == kPDFObjName)
        if (RIRE_ColorSpace* stock = ColorSpaceFromName(value->GetStringView())) return stock;
    }
    return nullptr;
  }
  if (object->GetType() != kPDFObjArray) return nullptr;
  RIRE_Array* array = static_cast<RIRE_Array*>(object);
  if (array->GetCount() == 0) return nullptr;
  const CQV_ByteString name = array->GetString(0);
  // An array holding just a name has no parameters, so it is treated like the bare name.
  if (array->GetCount() == 1) return ColorSpaceFromName(name.AsView());

  // The guard lives until Load returns and so covers LoadFromArray, where a space may load another
  // one. If entry is refused, the load fails.
  RIRE_ColorSpaceNesting nesting;
  if (!nesting.Entered()) return nullptr;
  char tag[4] = {0, 0, 0, 0};
  // Four bytes tell the families apart, CalGray from CalRGB by the last of them. Shorter names are
  // padded with zeros, which is why Lab is matched with a zero byte and a length check.
  for (int32_t i = 0; i < 4 && i < name.GetLength(); ++i) tag[i] = static_cast<char>(name[i]);
  auto is = [&tag](const char* four) {
    return tag[0] == four[0] && tag[1] == four[1] && tag[2] == four[2] && tag[3] == four[3];
  };
  RIRE_ColorSpace* space = nullptr;
  if (is("CalG"))
    space = new RIRE_CalGray(document);
  else if (is("CalR"))
    space = new RIRE_CalRGB(document);
  else if (name.GetLength() == 3 && is("Lab\0"))
    space = new RIRE_LabCS(document);
  else if (is("ICCB"))
    space = new RIRE_ICCBasedCS(document);
  else if (is("Inde") || (name.GetLength() == 1 && name[0] == 'I'))
    space = new RIRE_IndexedCS(document);
  else if (is("Sepa"))
    space = new RIRE_SeparationCS(document);
  else if (is("Devi"))
    space = new RIRE_DeviceNCS(document);
  else if (is("Patt"))
    space = new RIRE_PatternCS(document);
  if (!space) return nullptr;
  // Set before LoadFromArray so that the loader can already use it. The base destructor does not
  // release the array.
  space->m_pArray = array;
  if (!space->LoadFromArray(document, array)) {
    // The object was created above and is not a stock space, so it can be deleted directly.
    delete space;
    return nullptr;
  }
  return space;
}

// ---- device spaces --------------------------------------------------------------------------

RIRE_DeviceCS::RIRE_DeviceCS(int32_t family)
    : RIRE_ColorSpace(nullptr, family,
                      family == kColorSpaceDeviceRGB    ? 3
                      : family == kColorSpaceDeviceCMYK ? 4
                                                        : 1) {}

void RIRE_DeviceCS::GetDefaultValue(int32_t component, float& value, float& minimum, float& maximum) const {
  // The CMYK default is 0, 0, 0, 1, which is black; gray and RGB start at 0, which is black too.
  value = m_Family == kColorSpaceDeviceCMYK && component == 3 ? 1.0f : 0.0f;
  minimum = 0.0f;
  maximum = 1.0f;
}

bool RIRE_DeviceCS::GetRGB(const float* values, float& r, float& g, float& b) {
  switch (m_Family) {
    case kColorSpaceDeviceGray:
      r = g = b = Clamp01(values[0]);
      return true;
    case kColorSpaceDeviceRGB:
      r = Clamp01(values[0]);
      g = Clamp01(values[1]);
      b = Clamp01(values[2]);
      return true;
    case kColorSpaceDeviceCMYK: {
      // The lock keeps EnableSimpleConversion from changing the counter while this colour is
      // converted.
      CQV_LockScope scope(&m_Lock);
      if (m_SimpleConversion > 0) {
        const float k = values[3];
        // Simple conversion adds black to each ink and caps the sum: ink 0.7 with black 0.5 makes
        // 1.2, held to 1, so the channel is 0.
        auto ink = [k](float v) {
          const float sum = v + k;
          return 1.0f - (sum < 1.0f ? sum : 1.0f);
        };
        r = ink(values[0]);
        g = ink(values[1]);
        b = ink(values[2]);
      } else {
        CmykToRgbFloats(values[0], values[1], values[2], values[3], &r, &g, &b);
      }
      return true;
    }
    default:
      return false;
  }
}

bool RIRE_DeviceCS::SetRGB(float* values, float r, float g, float b) const {
  switch (m_Family) {
    case kColorSpaceDeviceRGB:
      values[0] = r;
      values[1] = g;
      values[2] = b;
      return true;
    case kColorSpaceDeviceGray:
      // A single gray component cannot hold a coloured value, so unequal channels are refused with
      // values untouched.
      if (r != g || g != b) return false;
      values[0] = r;
      return true;
    case kColorSpaceDeviceCMYK:
      RGBToCMYK(r, g, b, values[0], values[1], values[2], values[3]);
      return true;
    default:
      return false;
  }
}

bool RIRE_DeviceCS::GetCMYKNative(const float* values, float& c, float& m, float& y, float& k) {
  switch (m_Family) {
    case kColorSpaceDeviceGray:
      c = m = y = 0.0f;
      // Gray is carried by black ink alone: 0.25 becomes k 0.75.
      k = 1.0f - Clamp01(values[0]);
      return true;
    case kColorSpaceDeviceRGB:
      RGBToCMYK(values[0], values[1], values[2], c, m, y, k);
      return true;
    case kColorSpaceDeviceCMYK:
      c = values[0];
      m = values[1];
      y = values[2];
      k = values[3];
      return true;
    default:
      return false;
  }
}

bool RIRE_DeviceCS::SetCMYKNative(float* values, float c, float m, float y, float k) {
  switch (m_Family) {
    case kColorSpaceDeviceRGB: {
      CQV_LockScope scope(&m_Lock);
      CmykToRgbFloats(c, m, y, k, &values[0], &values[1], &values[2]);
      return true;
    }
    case kColorSpaceDeviceCMYK:
      values[0] = c;
      values[1] = m;
      values[2] = y;
      values[3] = k;
      return true;
    // DeviceGray ends here, because a CMYK colour is not reduced to gray by this method.
    default:
      return false;
  }
}

bool RIRE_DeviceCS::CheckOutputSupport(int32_t, int32_t, int32_t) {
  return m_Family != kColorSpaceDeviceCMYK;
}

void RIRE_DeviceCS::ConvertRow(uint8_t* destination, const uint8_t* source, int32_t pixels, int32_t, int32_t,
                               bool mask) {
  if (pixels <= 0) return;
  if (m_Family == kColorSpaceDeviceGray) {
    for (int32_t p = 0; p < pixels; ++p) {
      destination[0] = destination[1] = destination[2] = source[p];
      destination += 3;
    }
    return;
  }
  if (m_Family == kColorSpaceDeviceRGB) {
    SwapRedBlue(destination, source, pixels);
    return;
  }
  // Masked rows scale each inverted ink by the inverted black and are written in source order,
  // without the swap done below. Ink 55 with black 155 gives 200 * 100 / 255, which is 78.
  if (mask) {
    for (int32_t p = 0; p < pixels; ++p) {
      const int32_t k = 255 - source[3];
      destination[0] = static_cast<uint8_t>((255 - source[0]) * k / 255);
      destination[1] = static_cast<uint8_t>((255 - source[1]) * k / 255);
      destination[2] = static_cast<uint8_t>((255 - source[2]) * k / 255);
      destination += 3;
      source += 4;
    }
    return;
  }
  // The lock is taken once for the whole row and the counter read once, so a row cannot mix the
  // two formulas.
  CQV_LockScope scope(&m_Lock);
  const bool simple = m_SimpleConversion > 0;
  for (int32_t p = 0; p < pixels; ++p) {
    uint8_t r, g, b;
    if (simple) {
      auto ink = [&source](int32_t i) {
        // The sum is formed in 32 bits and capped before narrowing: 200 + 100 is held to 255 and
        // gives 0 instead of wrapping.
        const int32_t sum = source[i] + source[3];
        return static_cast<uint8_t>(255 - (sum < 255 ? sum : 255));
      };
      r = ink(0);
      g = ink(1);
      b = ink(2);
    } else {
      CmykToRgb(source[0], source[1], source[2], source[3], &r, &g, &b);
    }
    destination[0] = b;
    destination[1] = g;
    destination[2] = r;
    destination += 3;
    source += 4;
  }
}

// ---- names, stock spaces and release ---------------------------------------------------------

RIRE_ColorSpace* ColorSpaceFromName(const CQV_ByteStringView& name) {
  // The length is compared first, so the memory comparison stays inside the view, which needs no
  // terminator.
  auto equals = [&name](const char* text, int32_t length) {
    return name.GetLength() == length &&
           CoreMemCompare(name.GetPtr(), text, static_cast<size_t>(length)) == 0;
  };
  if (equals("DeviceRGB", 9) || equals("RGB", 3)) return GetStockColorSpace(kColorSpaceDeviceRGB);
  if (equals("DeviceGray", 10) || equals("G", 1)) return GetStockColorSpace(kColorSpaceDeviceGray);
  if (equals("DeviceCMYK", 10) || equals("CMYK", 4)) return GetStockColorSpace(kColorSpaceDeviceCMYK);
  if (equals("Pattern", 7)) return GetStockColorSpace(kColorSpacePattern);
  return nullptr;
}

RIRE_ColorSpace* GetStockColorSpace(int32_t family) {
  RIRE_ModuleManager* manager = RIRE_ModuleManager::Get();
  RIRE_PageModuleDef* pages = manager ? manager->GetPageModule() : nullptr;
  // A negative family is rejected before the cast, which would turn it into a huge unsigned index.
  // Without a module manager or page module there is no stock space to return.
  if (!pages || family < 0) return nullptr;
  return pages->GetStockColorSpace(static_cast<uint32_t>(family));
}

// Accepts null and stock spaces and does nothing for them, so callers need not know where a space
// came from.
void ReleaseColorSpace(RIRE_ColorSpace* space) {
  if (!space || space->IsStock()) return;
  delete space;
}

RIRE_ColorSpace* MakeStockColorSpace(int32_t family) {
  RIRE_ColorSpace* space = nullptr;
  if (family == kColorSpaceDeviceGray || family == kColorSpaceDeviceRGB || family == kColorSpaceDeviceCMYK)
    space = new RIRE_DeviceCS(family);
  else if (family == kColorSpacePattern)
    space = new RIRE_PatternCS(nullptr);
  // This mark makes ReleaseColorSpace leave the object alone; its owner ends it with
  // DestroyStockColorSpace.
  if (space) space->m_bStock = 1;
  return space;
}

void DestroyStockColorSpace(RIRE_ColorSpace* space) {
  // No stock check is made here, so this must run only when nothing uses the shared space any
  // more.
  delete space;
}

void RGBToCMYK(float r, float g, float b, float& c, float& m, float& y, float& k) {
  c = 1.0f - r;
  m = 1.0f - g;
  y = 1.0f - b;
  // Black is the smallest ink and is not subtracted from the others. For RGB 0.2, 0.5, 0.9 the
  // inks are 0.8, 0.5, 0.1 and k is 0.1.
  k = c;
  if (m < k) k = m;
  if (y < k) k = y;
}

void SwapRedBlue(uint8_t* destination, const uint8_t* source, int32_t pixels) {
  for (int32_t p = 0; p < pixels; ++p) {
    // All three bytes are read before any is written, so a row can be swapped in place with
    // destination equal to source.
    const uint8_t first = source[0];
    const uint8_t middle = source[1];
    const uint8_t third = source[2];
    destination[0] = third;
    destination[1] = middle;
    destination[2] = first;
    destination += 3;
    source += 3;
  }
}
