/*
 * Keeps one set of rendered glyph data per face and hands it to the fonts that share the face.
 * Entries sit in two maps, one keyed by FreeType face and one by system font handle, and each
 * pairs the data with a count that AcquireFaceCache raises and ReleaseCachedFace lowers; the last
 * release frees it. FreeCache empties the maps in bulk and lowers the byte total by the sizes
 * FaceCacheBytes works out. The maps, the counts and the last-used pointer are changed under
 * m_Lock.
 */
#include "core/graphics/font/font_cache.h"

#include <initializer_list>

#include "core/graphics/dib.h"
#include "core/graphics/font/font.h"
#include "core/graphics/font/substitute_font.h"
#include "core/graphics/graphics_root.h"
#include "core/graphics/path_data.h"

namespace {

// Map value of the font cache. It owns m_pCache but has no destructor to free it, so code that
// deletes an entry must delete the cache first.
struct CountedFaceCache : public CQV_Object {
  CQV_FaceGlyphCache* m_pCache;
  uint32_t m_RefCount;
};

}  // namespace

CQV_FaceGlyphCache::CQV_FaceGlyphCache() : m_pBitmap(nullptr) {
  m_Lock.Init();
}

// The maps hold bare pointers, so the owned objects are freed by hand: the bitmaps and glyph
// records of a size, then its inner map, then the outlines. Glyph records go back through
// CoreMemFree, so they must come from the engine allocator and not from new.
CQV_FaceGlyphCache::~CQV_FaceGlyphCache() {
  void* position = m_SizeCaches.FirstPosition();
  while (position) {
    CQV_ByteString key;
    void* value = nullptr;
    m_SizeCaches.NextEntry(position, key, value);
    auto* glyphs = static_cast<CQV_PtrMap*>(value);
    void* glyphPosition = glyphs->FirstPosition();
    while (glyphPosition) {
      void* glyphKey = nullptr;
      void* glyph = nullptr;
      glyphs->NextEntry(glyphPosition, glyphKey, glyph);
      auto* cached = static_cast<CQV_CachedGlyph*>(glyph);
      delete cached->m_pBitmap;
      CoreMemFree(cached);
    }
    delete glyphs;
  }
  position = m_Paths.FirstPosition();
  while (position) {
    void* key = nullptr;
    void* path = nullptr;
    m_Paths.NextEntry(position, key, path);
    delete static_cast<CQV_PathData*>(path);
  }
  delete m_pBitmap;
  m_Lock.Destroy();
}

CQV_FontCache::CQV_FontCache() : m_BytesInUse(0), m_Budget(0x100000), m_pLastFace(nullptr) {
  m_Lock.Init();
}

CQV_FontCache::~CQV_FontCache() {
  // Must precede Destroy because FreeCache takes the lock. It gives up when the lock is held, so
  // no other thread may still be using the cache here.
  FreeCache(true);
  m_Lock.Destroy();
}

CQV_FaceGlyphCache* CQV_FontCache::AcquireFaceCache(void* face, bool external) {
  if (!face) return nullptr;
  CQV_LockScope scope(&m_Lock);
  CQV_PtrMap& map = external ? m_ExternalFaces : m_Faces;
  void* value = nullptr;
  if (map.Find(face, value)) {
    auto* entry = static_cast<CountedFaceCache*>(value);
    ++entry->m_RefCount;
    m_pLastFace = entry->m_pCache;
    return entry->m_pCache;
  }
  auto* entry = new CountedFaceCache;
  if (!entry) return nullptr;
  entry->m_pCache = new CQV_FaceGlyphCache;
  entry->m_RefCount = 1;
  // The slot is requested only once the cache exists, so a failed allocation leaves no key without
  // an entry.
  void** slot = entry->m_pCache ? map.ValueSlot(face) : nullptr;
  if (!slot) {
    delete entry->m_pCache;
    delete entry;
    return nullptr;
  }
  *slot = entry;
  m_pLastFace = entry->m_pCache;
  return entry->m_pCache;
}

void CQV_FontCache::ReleaseCachedFace(CQV_Font* font) {
  if (!font) return;
  void* key = font->m_Face;
  CQV_PtrMap* map = &m_Faces;
  // Fonts without a FreeType face are keyed by the substitute's system handle, so key and map must
  // be switched together.
  if (!key) {
    key = font->m_pSubstFont ? font->m_pSubstFont->m_hHandle : nullptr;
    map = &m_ExternalFaces;
  }
  if (!key) return;
  CQV_LockScope scope(&m_Lock);
  void* value = nullptr;
  if (!map->Find(key, value)) return;
  auto* entry = static_cast<CountedFaceCache*>(value);
  if (entry->m_RefCount < 2) {
    map->Remove(key);
    // The shortcut is cleared before its target is deleted, so it cannot dangle.
    if (m_pLastFace == entry->m_pCache) m_pLastFace = nullptr;
    delete entry->m_pCache;
    delete entry;
  } else {
    --entry->m_RefCount;
  }
}

void CQV_FontCache::FreeCache(bool releaseAll) {
  if (!m_Lock.TryLock()) return;
  for (CQV_PtrMap* map : {&m_Faces, &m_ExternalFaces}) {
    void* position = map->FirstPosition();
    while (position) {
      void* key = nullptr;
      void* value = nullptr;
      map->NextEntry(position, key, value);
      auto* entry = static_cast<CountedFaceCache*>(value);
      if (!releaseAll && entry->m_RefCount >= 2) continue;
      const uint32_t bytes = FaceCacheBytes(entry->m_pCache);
      // The total stops at zero instead of wrapping: with 500 bytes recorded and a face of 800,
      // the result is 0.
      m_BytesInUse = bytes > m_BytesInUse ? 0 : m_BytesInUse - bytes;
      if (m_pLastFace == entry->m_pCache) m_pLastFace = nullptr;
      delete entry->m_pCache;
      delete entry;
      // NextEntry has already moved position on, so the loop does not stand on the entry removed
      // here.
      map->Remove(key);
    }
  }
  m_pLastFace = nullptr;
  m_Lock.Unlock();
}

uint32_t CQV_FontCache::GlyphBitmapBytes(const CQV_DIBitmap* bitmap) {
  return GetBitmapMemorySize(bitmap);
}

uint32_t CQV_FontCache::FaceCacheBytes(CQV_FaceGlyphCache* cache) {
  if (!cache) return 0;
  uint32_t bytes = 0;
  void* position = cache->m_SizeCaches.FirstPosition();
  while (position) {
    CQV_ByteString key;
    void* value = nullptr;
    cache->m_SizeCaches.NextEntry(position, key, value);
    auto* glyphs = static_cast<CQV_PtrMap*>(value);
    void* glyphPosition = glyphs->FirstPosition();
    while (glyphPosition) {
      void* glyphKey = nullptr;
      void* glyph = nullptr;
      glyphs->NextEntry(glyphPosition, glyphKey, glyph);
      bytes += GlyphBitmapBytes(static_cast<CQV_CachedGlyph*>(glyph)->m_pBitmap);
    }
  }
  position = cache->m_Paths.FirstPosition();
  while (position) {
    void* key = nullptr;
    void* path = nullptr;
    cache->m_Paths.NextEntry(position, key, path);
    // An outline is charged at 12 bytes a point, so 10 points add 120.
    bytes += 12 * static_cast<uint32_t>(static_cast<CQV_PathData*>(path)->GetPointCount());
  }
  return bytes + GlyphBitmapBytes(cache->m_pBitmap);
}

namespace {

void DestroyRootFontCache(CQV_FontCache* cache) {
  delete cache;
}

}  // namespace

CQV_FontCache* GetFontCache() {
  CQV_GraphicsRoot* root = GetGraphicsRoot();
  if (!root) return nullptr;
  CQV_LockScope scope(&root->m_FontLock);
  if (!root->m_pFontCache) {
    root->m_pFontCache = new CQV_FontCache;
    if (root->m_pFontCache) root->m_pDestroyFontCache = DestroyRootFontCache;
  }
  return root->m_pFontCache;
}
