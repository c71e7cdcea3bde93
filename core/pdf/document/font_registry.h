// The page module's font registry: what the module manager and the document ask of the fonts
// (drop a document's standard fonts, reload the CMap data after the support module came), done
// by the font layer above through the hooks it registers at start-up. Without them both are
// nothing to do: no font was made.
#pragma once

#include <cstdint>

#include "core/runtime/engine_object.h"

class RIRE_Document;

struct RIRE_FontRegistryHooks {
  void (*m_DropDocumentFonts)(RIRE_Document* document);
  void (*m_ReloadCMapData)();
};

class RIRE_FontRegistry : public CQV_Object {
 public:
  // Set once at start-up, before the page module is installed, on the start-up thread.
  static void RegisterHooks(const RIRE_FontRegistryHooks& hooks) { Hooks() = hooks; }

  void DropDocumentFonts(RIRE_Document* document) {
    if (Hooks().m_DropDocumentFonts) Hooks().m_DropDocumentFonts(document);
  }
  void ReloadCMapData() {
    if (Hooks().m_ReloadCMapData) Hooks().m_ReloadCMapData();
  }

 private:
  static RIRE_FontRegistryHooks& Hooks() {
    static RIRE_FontRegistryHooks hooks = {};
    return hooks;
  }
};
