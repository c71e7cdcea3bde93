// Minimal forms of the page-content layer's objects that the page module holds and hands out
// (the font registry), kept here until that layer is written. Each carries only what the module
// manager and the document need today; users must not rely on anything more.
#pragma once

#include <cstdint>

#include "core/runtime/engine_object.h"

class RIRE_Document;

// Placeholder of the page module's font registry: it has made no fonts yet, so dropping a
// document's fonts and reloading the CMap data have nothing to do.
class RIRE_FontRegistry : public CQV_Object {
 public:
  void DropDocumentFonts(RIRE_Document* document) { (void)document; }
  void ReloadCMapData() {}
};
