/*
 * Converts spot tints to RGB or CMYK by running a tint transform and passing its results to an
 * alternate colour space. LoadFromArray fills a space from its PDF array (names at index 1,
 * alternate at 2, transform at 3), and the conversions rely on what it left behind. Separation can
 * still convert with the alternate alone, while DeviceN refuses to load unless both are there and
 * fit each other. Each space owns its alternate and its function; the lock is held while the
 * function runs, not during the alternate's own conversion.
 */
#include "core/pdf/colour/spot_color_spaces.h"

#include "core/pdf/colour/colour_support.h"
#include "core/pdf/colour/pdf_function.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_object.h"

namespace {

// A Pattern space has no colour of its own to stand in with, so it is no alternate.
RIRE_ColorSpace* LoadAlternate(RIRE_Document* document, RIRE_Object* object) {
  RIRE_ColorSpace* alternate = RIRE_ColorSpace::Load(document, object);
  if (alternate && alternate->GetFamily() == kColorSpacePattern) {
    // The caller sees only null and could not release the space, so it is let go here.
    ReleaseColorSpace(alternate);
    return nullptr;
  }
  return alternate;
}

}  // namespace

// ---- Separation -----------------------------------------------------------------------------

RIRE_SeparationCS::RIRE_SeparationCS(RIRE_Document* document)
    : RIRE_ColorSpace(document, kColorSpaceSeparation, 1),
      m_pAlternate(nullptr),
      m_pFunction(nullptr),
      m_Kind(kSeparationColorant) {}

// LoadFromArray can return false with the alternate or the function already set; they are let go
// here, not on its failure paths.
RIRE_SeparationCS::~RIRE_SeparationCS() {
  ReleaseColorSpace(m_pAlternate);
  delete m_pFunction;
}

void RIRE_SeparationCS::GetDefaultValue(int32_t, float& value, float& minimum, float& maximum) const {
  value = 1.0f;
  minimum = 0.0f;
  maximum = 1.0f;
}

bool RIRE_SeparationCS::LoadFromArray(RIRE_Document* document, RIRE_Array* array) {
  const CQV_ByteString name = array->GetString(1);
  if (!m_Names.Add(name.AsView())) return false;
  // The load ends before the alternate and the transform are looked at, so both stay null and the
  // conversions return false on m_Kind alone.
  if (name == "None") {
    m_Kind = kSeparationNone;
    return true;
  }
  m_Kind = kSeparationColorant;
  RIRE_Object* alternate = array->GetResolvedItem(2);
  // An alternate that resolves to this same array would make the space its own alternate.
  if (alternate == array) return false;
  m_pAlternate = LoadAlternate(document, alternate);
  RIRE_Object* transform = array->GetResolvedItem(3);
  // A name here, such as Identity, is no function to load; m_pFunction stays null and Transform
  // repeats the tint instead.
  if (transform && transform->GetType() != kPDFObjName)
    m_pFunction = RIRE_Function::Load(document, transform);
  // Too few outputs would leave components of the alternate unset: with 3 outputs for 4 components
  // the function is dropped and the tint goes to all 4. Surplus outputs are allowed.
  if (m_pFunction && m_pAlternate && m_pFunction->CountOutputs() < m_pAlternate->CountComponents()) {
    delete m_pFunction;
    m_pFunction = nullptr;
  }
  return true;
}

// The larger count wins, as the function may give more values than the alternate reads: 5 outputs
// over 4 components need 5 floats.
int32_t RIRE_SeparationCS::BufferSize() const {
  int32_t size = m_pFunction ? m_pFunction->CountOutputs() : 0;
  if (m_pAlternate && m_pAlternate->CountComponents() > size) size = m_pAlternate->CountComponents();
  return size;
}

// capacity bounds only the repeated tint (0.4 over a CMYK alternate gives 0.4 four times); with a
// function the buffer must already have the size BufferSize gives. kNoAlternate means the function
// ran but nothing can read its results.
RIRE_SeparationCS::Tint RIRE_SeparationCS::Transform(float tint, float* components, int32_t capacity) {
  if (m_pFunction) {
    CQV_LockScope scope(&m_Lock);
    float input = tint;
    int32_t outputs = 0;
    if (!m_pFunction->Call(&input, 1, components, outputs)) return Tint::kFailed;
    return m_pAlternate ? Tint::kReady : Tint::kNoAlternate;
  }
  if (!m_pAlternate) return Tint::kFailed;
  for (int32_t i = 0; i < capacity; ++i) components[i] = tint;
  return Tint::kReady;
}

// On false, the outputs are zeroed if only the alternate is missing and left untouched otherwise.
bool RIRE_SeparationCS::GetRGB(const float* values, float& r, float& g, float& b) {
  if (m_Kind == kSeparationNone) return false;
  const int32_t size = BufferSize();
  RIRE_FloatBuffer components(size);
  if (!components.Valid()) return false;
  switch (Transform(values[0], components.Get(), size)) {
    case Tint::kReady:
      r = g = b = 0.0f;
      m_pAlternate->GetRGB(components.Get(), r, g, b);
      return true;
    case Tint::kNoAlternate:
      r = g = b = 0.0f;
      return false;
    default:
      return false;
  }
}

bool RIRE_SeparationCS::GetCMYKNative(const float* values, float& c, float& m, float& y, float& k) {
  if (m_Kind == kSeparationNone) return false;
  const int32_t size = BufferSize();
  RIRE_FloatBuffer components(size);
  if (!components.Valid()) return false;
  switch (Transform(values[0], components.Get(), size)) {
    case Tint::kReady:
      c = m = y = k = 0.0f;
      m_pAlternate->GetCMYK(components.Get(), c, m, y, k);
      return true;
    case Tint::kNoAlternate:
      c = m = y = k = 0.0f;
      return false;
    default:
      return false;
  }
}

void RIRE_SeparationCS::EnableSimpleConversion(bool enable) {
  RIRE_ColorSpace::EnableSimpleConversion(enable);
  if (m_pAlternate) m_pAlternate->EnableSimpleConversion(enable);
}

bool RIRE_SeparationCS::CheckOutputSupport(int32_t, int32_t, int32_t) {
  return false;
}

// ---- DeviceN --------------------------------------------------------------------------------

RIRE_DeviceNCS::RIRE_DeviceNCS(RIRE_Document* document)
    : RIRE_ColorSpace(document, kColorSpaceDeviceN, 0), m_pAlternate(nullptr), m_pFunction(nullptr) {}

RIRE_DeviceNCS::~RIRE_DeviceNCS() {
  ReleaseColorSpace(m_pAlternate);
  delete m_pFunction;
}

void RIRE_DeviceNCS::GetDefaultValue(int32_t, float& value, float& minimum, float& maximum) const {
  value = 1.0f;
  minimum = 0.0f;
  maximum = 1.0f;
}

bool RIRE_DeviceNCS::LoadFromArray(RIRE_Document* document, RIRE_Array* array) {
  RIRE_Array* names = array->GetArray(1);
  if (!names) return false;
  // The constructor gave 0 components; the number of names now sets how many tints Transform reads
  // from its caller.
  m_nComponents = names->GetCount();
  for (int32_t i = 0; i < m_nComponents; ++i)
    if (!m_Names.Add(names->GetString(i).AsView())) return false;
  RIRE_Object* alternate = array->GetResolvedItem(2);
  if (!alternate || alternate == array) return false;
  m_pAlternate = LoadAlternate(document, alternate);
  m_pFunction = RIRE_Function::Load(document, array->GetResolvedItem(3));
  if (!m_pAlternate || !m_pFunction) return false;
  // Too few outputs refuse the whole space here, where Separation only drops the function.
  return m_pFunction->CountOutputs() >= m_pAlternate->CountComponents();
}

// tints must hold m_nComponents values, and components needs room for every output of the
// function. Call gets a copy, so the caller's const array is not passed on.
bool RIRE_DeviceNCS::Transform(const float* tints, float* components) {
  RIRE_FloatBuffer inputs(m_nComponents);
  if (!inputs.Valid()) return false;
  for (int32_t i = 0; i < m_nComponents; ++i) inputs[i] = tints[i];
  CQV_LockScope scope(&m_Lock);
  int32_t outputs = 0;
  return m_pFunction->Call(inputs.Get(), m_nComponents, components, outputs);
}

bool RIRE_DeviceNCS::GetRGB(const float* values, float& r, float& g, float& b) {
  if (!m_pFunction || !m_pAlternate) return false;
  RIRE_FloatBuffer components(m_pFunction->CountOutputs());
  if (!components.Valid() || !Transform(values, components.Get())) return false;
  r = g = b = 0.0f;
  m_pAlternate->GetRGB(components.Get(), r, g, b);
  return true;
}

bool RIRE_DeviceNCS::GetCMYKNative(const float* values, float& c, float& m, float& y, float& k) {
  if (!m_pFunction || !m_pAlternate) return false;
  RIRE_FloatBuffer components(m_pFunction->CountOutputs());
  if (!components.Valid() || !Transform(values, components.Get())) return false;
  c = m = y = k = 0.0f;
  m_pAlternate->GetCMYK(components.Get(), c, m, y, k);
  return true;
}

void RIRE_DeviceNCS::EnableSimpleConversion(bool enable) {
  RIRE_ColorSpace::EnableSimpleConversion(enable);
  if (m_pAlternate) m_pAlternate->EnableSimpleConversion(enable);
}

bool RIRE_DeviceNCS::CheckOutputSupport(int32_t first, int32_t second, int32_t third) {
  return m_pAlternate ? m_pAlternate->CheckOutputSupport(first, second, third) : true;
}
