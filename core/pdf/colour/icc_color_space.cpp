/*
 * Converts colours and image rows of an ICC-based space to RGB by the first means that applies:
 * plain copying for a recognised sRGB profile, the codec module's transform, or an alternate
 * space. LoadFromArray must succeed first: it sets the component count, the ranges and the profile
 * record, and looks for an alternate only when there is no transform. Single colours go through
 * GetRGB, rows through ConvertRow, which may use a lookup table built once per space. Profile
 * records come from the page caches and have their own lock, taken after the space's lock where
 * both are held.
 */
#include "core/pdf/colour/icc_color_space.h"

#include "core/pdf/colour/colour_support.h"
#include "core/pdf/document/module_manager.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_stream.h"

namespace {

// Samples run 0, 5, 10 and so on to 51 * 5 = 255, so 52 steps take in both ends of the byte range.
constexpr int32_t kGridSteps = 52;
constexpr int32_t kGridStep = 5;

// The standard sRGB profile (IEC 61966-2.1, 3144 bytes) is recognised by its description.
bool IsStandardSrgb(const uint8_t* profile, uint32_t size, int32_t components) {
  static const char kDescription[] = "sRGB IEC61966-2.1";
  // The size test must come before the compare, which reads bytes 400 to 416 of the profile.
  return components == 3 && size == 3144 && CoreMemCompare(profile + 400, kDescription, 17) == 0;
}

// 52 points for one component and 52 * 52 * 52 = 140608 for three.
int32_t GridPoints(int32_t components) {
  int32_t points = 1;
  for (int32_t i = 0; i < components; ++i) points *= kGridSteps;
  return points;
}

}  // namespace

// ---- profile record -------------------------------------------------------------------------

IccProfileRecord::IccProfileRecord() : m_bSRGB(0), m_pTransform(nullptr), m_pModule(nullptr) {
  m_Lock.Init();
}

IccProfileRecord::~IccProfileRecord() {
  if (m_pTransform && m_pModule) m_pModule->DestroyTransform(m_pTransform);
  m_Lock.Destroy();
}

IccProfileRecord* IccProfileRecord::Create(const uint8_t* profile, uint32_t size, int32_t components) {
  IccProfileRecord* record = new IccProfileRecord;
  if (!record) return nullptr;
  record->m_bSRGB = profile && IsStandardSrgb(profile, size, components) ? 1 : 0;
  RIRE_ModuleManager* manager = RIRE_ModuleManager::Get();
  ICodec_IccModule* module = manager ? manager->IccCodec() : nullptr;
  // An sRGB profile needs no transform. The record is returned even when no transform was made, so
  // callers must test m_pTransform.
  if (!record->m_bSRGB && module && profile && size) {
    record->m_pModule = module;
    record->m_pTransform = module->CreateTransformToSrgb(profile, size, components, 1, 0, 0);
  }
  return record;
}

// ---- the space ------------------------------------------------------------------------------

RIRE_ICCBasedCS::RIRE_ICCBasedCS(RIRE_Document* document)
    : RIRE_ColorSpace(document, kColorSpaceICCBased, 0),
      m_pRanges(nullptr),
      m_pProfile(nullptr),
      m_pProfileStream(nullptr),
      m_pAlternate(nullptr),
      m_pRowCache(nullptr),
      m_bOwnsAlternate(0) {}

RIRE_ICCBasedCS::~RIRE_ICCBasedCS() {
  CoreMemFree(m_pRowCache);
  CoreMemFree(m_pRanges);
  // A stock alternate is only borrowed, and the flag stays 0 for it.
  if (m_bOwnsAlternate) ::ReleaseColorSpace(m_pAlternate);
  RIRE_PageCaches* caches = m_pDocument && m_pProfile ? m_pDocument->GetPageCaches() : nullptr;
  if (caches) caches->ReleaseIccProfile(m_pProfileStream, m_pProfile);
}

bool RIRE_ICCBasedCS::LoadFromArray(RIRE_Document* document, RIRE_Array* array) {
  RIRE_Stream* stream = array->GetStream(1);
  if (!stream) return false;
  RIRE_Dictionary* dict = stream->GetDict();
  const int32_t n = dict ? dict->GetInteger("N") : 0;
  // Later code relies on this check: ConvertLabRow has room for four values, and the stock
  // alternate is chosen by n.
  if (n != 1 && n != 3 && n != 4) return false;
  m_nComponents = n;
  m_pRanges = static_cast<float*>(
      CoreMemAllocArray(static_cast<uint64_t>(2 * n), sizeof(float), kCoreMemQuietFailure));
  if (!m_pRanges) return false;
  RIRE_Array* range = dict->GetArray("Range");
  // Without a Range array, i % 2 gives each component the pair 0, 1.
  for (int32_t i = 0; i < 2 * n; ++i) m_pRanges[i] = range ? range->GetNumber(i) : static_cast<float>(i % 2);

  RIRE_PageCaches* caches = document ? document->GetPageCaches() : nullptr;
  m_pProfile = caches ? caches->AcquireIccProfile(stream, n) : nullptr;
  if (!m_pProfile) return false;
  m_pProfileStream = stream;
  if (m_pProfile->m_pTransform) return true;

  if (RIRE_Object* alternate = dict->GetResolvedItem("Alternate")) {
    // An alternate with more components than n would read past the end of the caller's values, so
    // it is turned down.
    RIRE_ColorSpace* loaded = RIRE_ColorSpace::Load(document, alternate);
    // A Pattern space has no colour of its own to stand in with.
    if (loaded && loaded->CountComponents() <= n && loaded->GetFamily() != kColorSpacePattern) {
      m_pAlternate = loaded;
      m_bOwnsAlternate = 1;
    } else {
      ::ReleaseColorSpace(loaded);
    }
  }
  if (!m_pAlternate) {
    m_pAlternate = GetStockColorSpace(n == 3   ? kColorSpaceDeviceRGB
                                      : n == 4 ? kColorSpaceDeviceCMYK
                                               : kColorSpaceDeviceGray);
  }
  return true;
}

bool RIRE_ICCBasedCS::GetRGB(const float* values, float& r, float& g, float& b) {
  if (m_pProfile && m_pProfile->m_bSRGB) {
    r = values[0];
    g = values[1];
    b = values[2];
    return true;
  }
  if (m_pProfile && m_pProfile->m_pTransform && m_pProfile->m_pModule) {
    // The space's lock comes first, then the profile's, as in ConvertRow; the opposite order in
    // one place could deadlock. The profile lock covers other spaces that hold the same record.
    CQV_LockScope scope(&m_Lock);
    CQV_LockScope shared(&m_pProfile->m_Lock);
    float rgb[3] = {0.0f, 0.0f, 0.0f};
    m_pProfile->m_pModule->TranslateColor(m_pProfile->m_pTransform, values, rgb);
    r = rgb[0];
    g = rgb[1];
    b = rgb[2];
    return true;
  }
  if (m_pAlternate) return m_pAlternate->GetRGB(values, r, g, b);
  // With no profile route and no alternate the colour is black, and the call still succeeds.
  r = g = b = 0.0f;
  return true;
}

bool RIRE_ICCBasedCS::GetCMYKNative(const float* values, float& c, float& m, float& y, float& k) {
  // Four components are taken as CMYK just as they are, without going through the profile.
  if (m_nComponents != 4) return false;
  c = values[0];
  m = values[1];
  y = values[2];
  k = values[3];
  return true;
}

void RIRE_ICCBasedCS::EnableSimpleConversion(bool enable) {
  RIRE_ColorSpace::EnableSimpleConversion(enable);
  if (m_pAlternate) m_pAlternate->EnableSimpleConversion(enable);
}

bool RIRE_ICCBasedCS::CheckOutputSupport(int32_t first, int32_t second, int32_t third) {
  return m_pAlternate ? m_pAlternate->CheckOutputSupport(first, second, third) : true;
}

bool RIRE_ICCBasedCS::HasSpotColorants() const {
  return m_pAlternate ? m_pAlternate->HasSpotColorants() : false;
}

bool RIRE_ICCBasedCS::BuildRowCache() {
  // The caller holds m_Lock and has checked that the transform and module exist. On false nothing
  // is kept, and ConvertRow converts the row directly.
  if (m_pRowCache) return true;
  const int32_t n = m_nComponents;
  const int32_t points = GridPoints(n);
  auto* grid = static_cast<uint8_t*>(
      CoreMemAllocArray(static_cast<uint64_t>(points), static_cast<uint64_t>(n), kCoreMemQuietFailure));
  auto* cache =
      static_cast<uint8_t*>(CoreMemAllocArray(static_cast<uint64_t>(points), 3, kCoreMemQuietFailure));
  if (!grid || !cache) {
    CoreMemFree(grid);
    CoreMemFree(cache);
    return false;
  }
  for (int32_t p = 0; p < points; ++p) {
    int32_t rest = p;
    // Writes p as n digits in base 52, the last component changing fastest. With n = 3, p = 5459
    // has the digits 2, 0, 51 and gives the bytes 10, 0, 255. ConvertRow must build its index in
    // the same order.
    for (int32_t k = n - 1; k >= 0; --k) {
      grid[p * n + k] = static_cast<uint8_t>((rest % kGridSteps) * kGridStep);
      rest /= kGridSteps;
    }
  }
  {
    CQV_LockScope shared(&m_pProfile->m_Lock);
    m_pProfile->m_pModule->TranslateScanline(m_pProfile->m_pTransform, cache, grid, points);
  }
  CoreMemFree(grid);
  m_pRowCache = cache;
  return true;
}

void RIRE_ICCBasedCS::ConvertLabRow(uint8_t* destination, const uint8_t* source, int32_t pixels) {
  // A Lab profile's transform takes Lab numbers, not bytes: each byte spans its component's
  // Range, and the pixels convert one by one.
  const int32_t n = m_nComponents;
  for (int32_t p = 0; p < pixels; ++p) {
    float values[4];
    for (int32_t i = 0; i < n; ++i) {
      const float minimum = m_pRanges[2 * i];
      // With a Range of -128 to 127, byte 128 becomes -128 + 128 * 255 / 255 = 0.
      values[i] = minimum + source[i] * (m_pRanges[2 * i + 1] - minimum) / 255.0f;
    }
    float r = 0.0f, g = 0.0f, b = 0.0f;
    GetRGB(values, r, g, b);
    auto toByte = [](float v) {
      // Cuts off the fraction instead of rounding: 0.5 gives 127.5 and then 127. NaN and negative
      // values give 0.
      const float scaled = v * 255.0f;
      if (!(scaled > 0.0f)) return uint8_t(0);
      return scaled >= 255.0f ? uint8_t(255) : static_cast<uint8_t>(scaled);
    };
    destination[0] = toByte(b);
    destination[1] = toByte(g);
    destination[2] = toByte(r);
    destination += 3;
    source += n;
  }
}

void RIRE_ICCBasedCS::ConvertRow(uint8_t* destination, const uint8_t* source, int32_t pixels, int32_t width,
                                 int32_t height, bool) {
  if (pixels <= 0) return;
  if (m_pProfile && m_pProfile->m_bSRGB) {
    SwapRedBlue(destination, source, pixels);
    return;
  }
  if (!m_pProfile || !m_pProfile->m_pTransform || !m_pProfile->m_pModule) {
    if (m_pAlternate) m_pAlternate->ConvertRow(destination, source, pixels, width, height, false);
    return;
  }
  // Handled before m_Lock is taken below, because GetRGB takes both locks itself for each pixel.
  if (m_pProfile->m_pTransform->m_bLab) {
    ConvertLabRow(destination, source, pixels);
    return;
  }
  const int32_t n = m_nComponents;
  CQV_LockScope scope(&m_Lock);
  const int64_t area = static_cast<int64_t>(width) * height;
  // The table pays off only for large images: from 78 pixels with one component, or 210912 with
  // three. The area is that of the whole image, not of this row. Four components would need over
  // seven million points, so they never use it.
  if (n < 4 && area >= 3 * static_cast<int64_t>(GridPoints(n)) / 2 && BuildRowCache()) {
    for (int32_t p = 0; p < pixels; ++p) {
      int32_t q = 0;
      // Bytes 14, 0, 255 give the digits 2, 0, 51 and q = 2 * 2704 + 0 + 51 = 5459. Division drops
      // the remainder, so 14 takes the same entry as 10.
      for (int32_t k = 0; k < n; ++k) q = q * kGridSteps + source[k] / kGridStep;
      const uint8_t* entry = m_pRowCache + 3 * q;
      // Entries were written by TranslateScanline, so they already have the byte order of the
      // direct path and are copied as they stand.
      destination[0] = entry[0];
      destination[1] = entry[1];
      destination[2] = entry[2];
      destination += 3;
      source += n;
    }
    return;
  }
  CQV_LockScope shared(&m_pProfile->m_Lock);
  m_pProfile->m_pModule->TranslateScanline(m_pProfile->m_pTransform, destination, source, pixels);
}
