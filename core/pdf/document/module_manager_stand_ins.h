// Minimal forms of the page-content layer's objects that the page module holds and hands out
// (colour spaces and the font registry), kept here until that layer is written. Each carries only
// what the module manager and the document need today; users must not rely on anything more.
#pragma once

#include <cstdint>

#include "core/runtime/engine_object.h"

class RIRE_Document;

// Colour-space family codes the page module hands out as stock objects.
constexpr uint32_t kColorSpaceDeviceGray = 1;
constexpr uint32_t kColorSpaceDeviceRGB = 2;
constexpr uint32_t kColorSpaceDeviceCMYK = 3;
constexpr uint32_t kColorSpacePattern = 11;

// Placeholder of the page-content layer's colour space: only the family code.
class RIRE_ColorSpace : public CQV_Object {
 public:
  explicit RIRE_ColorSpace(uint32_t family) : m_Family(family) {}
  virtual ~RIRE_ColorSpace() = default;
  uint32_t GetFamily() const { return m_Family; }

 protected:
  uint32_t m_Family;
};

// Placeholder of the device colour space (family 1, 2 or 3).
class RIRE_DeviceCS : public RIRE_ColorSpace {
 public:
  explicit RIRE_DeviceCS(uint32_t family) : RIRE_ColorSpace(family) {}
};

// Placeholder of the pattern colour space (family 11).
class RIRE_PatternCS : public RIRE_ColorSpace {
 public:
  RIRE_PatternCS() : RIRE_ColorSpace(kColorSpacePattern) {}
};

// Placeholder of the page module's font registry: it has made no fonts yet, so dropping a
// document's fonts and reloading the CMap data have nothing to do.
class RIRE_FontRegistry : public CQV_Object {
 public:
  void DropDocumentFonts(RIRE_Document* document) { (void)document; }
  void ReloadCMapData() {}
};
