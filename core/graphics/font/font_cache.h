// Per-face glyph data that text rendering has produced (glyph bitmaps per size and transform,
// outlines, one bitmap of the face), shared by every font object of the face and counted.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string_map.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/lock.h"
#include "core/runtime/map.h"

class CQV_DIBitmap;
class CQV_Font;

class CQV_FaceGlyphCache : public CQV_Object {
 public:
  CQV_FaceGlyphCache();
  ~CQV_FaceGlyphCache();
  CQV_FaceGlyphCache(const CQV_FaceGlyphCache&) = delete;
  CQV_FaceGlyphCache& operator=(const CQV_FaceGlyphCache&) = delete;

  CQV_Lock m_Lock;
  CQV_ByteStringMap m_SizeCaches;  // size-and-transform key -> CQV_PtrMap of CQV_CachedGlyph
  CQV_PtrMap m_Paths;              // glyph key -> CQV_PathData
  CQV_DIBitmap* m_pBitmap;
};

struct CQV_CachedGlyph {
  int32_t m_Top;
  int32_t m_Left;
  CQV_DIBitmap* m_pBitmap;  // owned
};

class CQV_FontCache : public CQV_Object {
 public:
  CQV_FontCache();
  ~CQV_FontCache();
  CQV_FontCache(const CQV_FontCache&) = delete;
  CQV_FontCache& operator=(const CQV_FontCache&) = delete;

  // Counts one more user of the face's cache (making it when absent); the look-up side of the
  // text renderer. externalHandle keys fonts without a FreeType face.
  CQV_FaceGlyphCache* AcquireFaceCache(void* face, bool external);
  void ReleaseCachedFace(CQV_Font* font);
  // Never waits: when another thread holds the lock, nothing is freed.
  void FreeCache(bool releaseAll);

  static uint32_t GlyphBitmapBytes(const CQV_DIBitmap* bitmap);
  static uint32_t FaceCacheBytes(CQV_FaceGlyphCache* cache);

  CQV_Lock m_Lock;
  uint32_t m_BytesInUse;
  uint32_t m_Budget;
  CQV_FaceGlyphCache* m_pLastFace;
  CQV_PtrMap m_Faces;
  CQV_PtrMap m_ExternalFaces;
};

// The graphics root's own font cache, made on the first call (null without a root, or when it
// cannot be allocated; the next call then tries again). The root destroys it.
CQV_FontCache* GetFontCache();
