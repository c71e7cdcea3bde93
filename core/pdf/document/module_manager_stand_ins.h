// Minimal forms of what the page and render modules hold and hand out, kept here until the
// page-content layer (fonts, CMaps, colour spaces) and the document caches of the render and
// page modules are written. Each class carries only what the module manager and the document
// need today: its identity, its family code, its document. They are placeholders, not the real
// objects; their users must not rely on anything more.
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

// Placeholder of the page module's per-document caches: only the document they serve.
class RIRE_PageCaches : public CQV_Object {
 public:
  explicit RIRE_PageCaches(RIRE_Document* document) : m_pDocument(document) {}
  RIRE_Document* GetDocument() const { return m_pDocument; }
  // Nothing is cached yet, so clearing without force drops nothing.
  void Clear(bool force) { (void)force; }

 private:
  RIRE_Document* m_pDocument;
};

// Placeholder of the render module's caches (per document, or the module's own without one).
class RIRE_RenderCaches : public CQV_Object {
 public:
  explicit RIRE_RenderCaches(RIRE_Document* document) : m_pDocument(document) {}
  RIRE_Document* GetDocument() const { return m_pDocument; }
  void Clear(bool force) { (void)force; }

 private:
  RIRE_Document* m_pDocument;
};

// Placeholder of the image cache of one rendered page.
class RIRE_PageImageCache : public CQV_Object {
 public:
  explicit RIRE_PageImageCache(void* page) : m_pPage(page) {}
  void* GetPage() const { return m_pPage; }

 private:
  void* m_pPage;
};
