// Holds the graphics root's font lock for a scope: every FreeType call on a library or face is
// made under it, so that no two threads work on FreeType at once. Without a root (the engine is
// down) there is nothing shared to guard.
#pragma once

#include "core/graphics/graphics_root.h"

class CQV_EngineFontLock {
 public:
  CQV_EngineFontLock() : m_pRoot(GetGraphicsRoot()) {
    if (m_pRoot) m_pRoot->m_FontLock.Lock();
  }
  ~CQV_EngineFontLock() {
    if (m_pRoot) m_pRoot->m_FontLock.Unlock();
  }
  CQV_EngineFontLock(const CQV_EngineFontLock&) = delete;
  CQV_EngineFontLock& operator=(const CQV_EngineFontLock&) = delete;

 private:
  CQV_GraphicsRoot* m_pRoot;
};
