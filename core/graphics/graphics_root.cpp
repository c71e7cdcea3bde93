#include "core/graphics/graphics_root.h"

#include "core/codec/codec_module_set.h"

namespace {

CQV_GraphicsRoot* g_pGraphicsRoot = nullptr;

}  // namespace

CQV_GraphicsRoot::CQV_GraphicsRoot()
    : m_pFontCache(nullptr),
      m_pDestroyFontCache(nullptr),
      m_pFontManager(nullptr),
      m_pCodecModules(nullptr),
      m_pPlatformFonts(nullptr),
      m_LargeAllocThreshold(kLargeAllocThreshold) {
  m_FontLock.Init();
}

CQV_GraphicsRoot::~CQV_GraphicsRoot() {
  // The font manager and the platform font data are torn down by the font layer's stop; the
  // font cache goes here, since it is made on first request whether or not that layer started.
  if (m_pFontCache && m_pDestroyFontCache) m_pDestroyFontCache(m_pFontCache);
  m_pFontCache = nullptr;
  m_FontLock.Destroy();
}

CQV_GraphicsRoot* GetGraphicsRoot() {
  return g_pGraphicsRoot;
}

void CreateGraphicsRoot() {
  g_pGraphicsRoot = new CQV_GraphicsRoot;
}

void DestroyGraphicsRoot() {
  delete g_pGraphicsRoot;
  g_pGraphicsRoot = nullptr;
}

ICodec_IccModule* GraphicsIccModule() {
  const CQV_GraphicsRoot* root = g_pGraphicsRoot;
  if (!root || !root->m_pCodecModules) return nullptr;
  return root->m_pCodecModules->m_pIccModule;
}

uint32_t GraphicsLargeAllocThreshold() {
  return g_pGraphicsRoot ? g_pGraphicsRoot->m_LargeAllocThreshold : kLargeAllocThreshold;
}
