// The graphics engine's one process-wide object: what every bitmap, device and font shares. The
// engine start-up creates it after the codec module set and hands it that set; the shutdown
// destroys it last.
#pragma once

#include <cstdint>

#include "core/runtime/engine_object.h"
#include "core/runtime/lock.h"

struct CCodec_ModuleSet;
class ICodec_IccModule;
// Built by the font layer; the root only holds them.
class CQV_FontCache;
class CQV_FontManager;
struct CQV_PlatformFonts;

// Pixel buffers of at least this many bytes are asked for quietly, so that a huge bitmap fails
// with a null result instead of reaching the out-of-memory handler.
constexpr uint32_t kLargeAllocThreshold = 12000000;

class CQV_GraphicsRoot : public CQV_Object {
 public:
  CQV_GraphicsRoot();
  ~CQV_GraphicsRoot();
  CQV_GraphicsRoot(const CQV_GraphicsRoot&) = delete;
  CQV_GraphicsRoot& operator=(const CQV_GraphicsRoot&) = delete;

  CQV_FontCache* m_pFontCache;  // owned; null until GetFontCache makes it
  // Set with the font cache by the font layer, which alone knows how to destroy one.
  void (*m_pDestroyFontCache)(CQV_FontCache* cache);
  CQV_Lock m_FontLock;  // serialises work on font data shared between documents
  CQV_FontManager* m_pFontManager;
  CCodec_ModuleSet* m_pCodecModules;  // not owned; set by the engine start-up
  CQV_PlatformFonts* m_pPlatformFonts;
  uint32_t m_LargeAllocThreshold;
};

// Null before CreateGraphicsRoot and after DestroyGraphicsRoot.
CQV_GraphicsRoot* GetGraphicsRoot();
// Creates and publishes the root; the start-up calls it once.
void CreateGraphicsRoot();
void DestroyGraphicsRoot();

// The ICC module that graphics operations convert pixel runs with, or null when the engine is
// down or the module set has none; a transform handed to an operation is then ignored.
ICodec_IccModule* GraphicsIccModule();
// Large allocations are quiet; without a root the usual threshold applies.
uint32_t GraphicsLargeAllocThreshold();
