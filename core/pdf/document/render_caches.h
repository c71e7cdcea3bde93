// What rendering builds once per document and reuses: the graphics engine's glyph and face
// cache, the glyph caches of Type 3 fonts and the sampled transfer functions; per page, the
// cached bitmaps of its images. The objects themselves come from the page-content layer and the
// graphics engine through the services given at creation; this is their counting and clearing.
#pragma once

#include <cstdint>

#include "core/pdf/document/page_caches.h"
#include "core/runtime/array.h"
#include "core/runtime/byte_string_map.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/lock.h"
#include "core/runtime/map.h"

class RIRE_Document;
class RIRE_Font;
class RIRE_Object;
class RIRE_Stream;

// Functions evaluate with at most this many outputs when sampled.
constexpr int32_t kTransferMaxOutputs = 16;

struct RIRE_RenderCacheServices {
  // Page-content functions.
  void* (*m_LoadFunction)(RIRE_Document* document, RIRE_Object* object);
  int32_t (*m_CallFunction)(void* function, const float* inputs, int32_t inputCount, float* outputs,
                            int32_t* outputCount);
  int32_t (*m_CountOutputs)(void* function);
  void (*m_DestroyFunction)(void* function);
  // The graphics engine's glyph and face cache.
  void* (*m_MakeFontCache)();
  void (*m_ReleaseUnusedFontEntries)(void* fontCache);
  void (*m_DestroyFontCache)(void* fontCache);
  // Bitmaps of the graphics engine.
  void* (*m_CopyBitmap)(void* bitmap);
  void (*m_DestroyBitmap)(void* bitmap);
  uint32_t (*m_BitmapMemorySize)(void* bitmap);
  void (*m_DestroyGraphicsObject)(void* object);
};

struct RIRE_TransferTable {
  CQV_Lock m_Lock;
  RIRE_Document* m_pDocument;
  uint8_t m_Samples[3][256];  // red, green, blue output for each input byte
  int32_t m_bIdentity;
};

// One Type 3 glyph drawn at one size: the graphics engine's bitmap (owned) and its offset from
// the glyph origin in device pixels.
struct RIRE_Type3GlyphBitmap : public CQV_Object {
  void* m_pBitmap = nullptr;
  int32_t m_Left = 0;
  int32_t m_Top = 0;
};

// The drawn glyphs of one Type 3 font: per size key (the glyph-to-device matrix, as the renderer
// spells it), a map from glyph code to its bitmap record. Destroyed with every record and bitmap.
class RIRE_Type3GlyphCache : public CQV_Object {
 public:
  RIRE_Type3GlyphCache(RIRE_Font* font, const RIRE_RenderCacheServices* services);
  ~RIRE_Type3GlyphCache();
  RIRE_Type3GlyphCache(const RIRE_Type3GlyphCache&) = delete;
  RIRE_Type3GlyphCache& operator=(const RIRE_Type3GlyphCache&) = delete;

  // Null when that glyph was not drawn at that size.
  const RIRE_Type3GlyphBitmap* Lookup(const CQV_ByteStringView& sizeKey, uint32_t code) const;
  // Takes the bitmap over, in place of an earlier one of the same glyph and size; null (and the
  // bitmap destroyed) when memory runs out.
  const RIRE_Type3GlyphBitmap* Store(const CQV_ByteStringView& sizeKey, uint32_t code, void* bitmap,
                                     int32_t left, int32_t top);
  RIRE_Font* GetFont() const { return m_pFont; }

  CQV_Lock m_Lock;

 private:
  void DestroyRecord(RIRE_Type3GlyphBitmap* record);

  RIRE_Font* m_pFont;
  CQV_ByteStringMap m_SizeMaps;  // size key -> CQV_PtrMap of code + 1 -> RIRE_Type3GlyphBitmap
  const RIRE_RenderCacheServices* m_pServices;
};

class RIRE_RenderCaches : public CQV_Object {
 public:
  // With document null, the render module's own caches (no font cache).
  static RIRE_RenderCaches* Create(RIRE_Document* document, const RIRE_RenderCacheServices* services);
  // Set at start-up by the page-content layers and the graphics engine (each fills the slots it
  // owns; empty slots keep what an earlier call gave), read by every render module made later.
  static void RegisterServices(const RIRE_RenderCacheServices& services);
  static const RIRE_RenderCacheServices& GetRegisteredServices();
  ~RIRE_RenderCaches();
  RIRE_RenderCaches(const RIRE_RenderCaches&) = delete;
  RIRE_RenderCaches& operator=(const RIRE_RenderCaches&) = delete;

  RIRE_Document* GetDocument() const { return m_pDocument; }
  RIRE_TransferTable* AcquireTransferTable(RIRE_Object* function);
  // Count - 1; the table stays until a clear.
  void ReleaseTransferTable(RIRE_Object* function);
  // The glyph cache of a Type 3 font, made on first use; every acquire is paired with a release.
  RIRE_Type3GlyphCache* AcquireType3Cache(RIRE_Font* font);
  // Count - 1; the cache stays until a clear.
  void ReleaseType3Cache(RIRE_Font* font);
  // The font is going away: its glyph cache goes now, whatever its count, so that a later font
  // at the same address never finds the glyphs of this one.
  void DropType3Cache(RIRE_Font* font);
  void Clear(int32_t force);

  RIRE_Document* m_pDocument;
  CQV_Lock m_Type3Lock;
  void* m_pFontCache;
  CQV_PtrMap m_Type3Caches;  // Type 3 font -> RIRE_CountedEntry of a glyph cache
  CQV_PtrMap m_TransferTables;
  CQV_Lock m_TransferLock;
  RIRE_RenderCacheServices m_Services;

 private:
  RIRE_RenderCaches();
};

class RIRE_CachedImage : public CQV_Object {
 public:
  RIRE_CachedImage(RIRE_Document* document, RIRE_Stream* image, const RIRE_RenderCacheServices* services);
  ~RIRE_CachedImage();
  RIRE_CachedImage(const RIRE_CachedImage&) = delete;
  RIRE_CachedImage& operator=(const RIRE_CachedImage&) = delete;

  void ResetBitmap(void* bitmap);
  uint32_t UpdateSize();
  void ReleaseBitmaps();

  void* m_pGraphicsObject = nullptr;
  RIRE_Document* m_pDocument;
  RIRE_Stream* m_pImage;
  void* m_pBitmap = nullptr;
  void* m_pMask = nullptr;
  uint32_t m_CachedSize = 0;
  int32_t m_Width;
  int32_t m_Height;
  int32_t m_bJpeg;
  const RIRE_RenderCacheServices* m_pServices;
};

class RIRE_PageImageCache : public CQV_Object {
 public:
  static RIRE_PageImageCache* Create(void* page, RIRE_Document* document,
                                     const RIRE_RenderCacheServices* services);
  // Clear, then the map and the record.
  static void Destroy(RIRE_PageImageCache* cache);

  void Clear();
  void ResetImage(RIRE_Stream* image, void* bitmap);

  void* m_pPage;
  CQV_PtrMap m_Images;  // image stream -> the list of its cached images
  RIRE_CachedImage* m_pCurrent = nullptr;
  int32_t m_bCurrentShared = 0;
  // The size change of the entry last reset (not a running total: nothing reads it as one).
  int32_t m_SizeChange = 0;
  RIRE_Document* m_pDocument;
  RIRE_RenderCacheServices m_Services;

 private:
  RIRE_PageImageCache() : m_pPage(nullptr), m_Images(10), m_pDocument(nullptr), m_Services() {}
  ~RIRE_PageImageCache() = default;
};
