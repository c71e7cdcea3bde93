// The per-document store of the heavy objects page content builds from PDF objects: fonts,
// colour spaces, patterns, images, ICC profiles and loaded font programs, plus a lock per PDF
// object. Every cached object is counted: the cache keeps one count for itself and every
// acquire adds one for the caller, who gives it back with the matching release. The page-content
// layer supplies the builders; this store does the caching, counting, locking and clearing.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string_map.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/geometry.h"
#include "core/runtime/lock.h"
#include "core/runtime/map.h"

class RIRE_Document;
class RIRE_Dictionary;
class RIRE_Object;
class RIRE_Stream;
class RIRE_StreamLoader;

struct RIRE_CountedEntry {
  void* m_pObject;  // owned by the cache; null after it was dropped
  uint32_t m_Count;
  // Set by a forced release while other holders remain: the cache no longer counts itself, and
  // the last holder's release destroys the object.
  uint32_t m_bDetached;
};

// How each kind of cached object is built and destroyed. Any builder may be absent: that kind
// then builds nothing.
struct RIRE_PageCacheBuilders {
  void* (*m_BuildFont)(RIRE_Document* document, RIRE_Dictionary* fontDict);
  void (*m_DestroyFont)(void* font);
  void* (*m_BuildColorSpace)(RIRE_Document* document, RIRE_Object* array);
  void (*m_ReleaseColorSpace)(void* colorSpace);
  void* (*m_BuildPattern)(RIRE_Document* document, RIRE_Object* pattern, int32_t shading,
                          const CQV_Matrix& matrix);
  void (*m_DestroyPattern)(void* pattern);
  void* (*m_BuildImage)(RIRE_Document* document, RIRE_Stream* image);
  void (*m_DestroyImage)(void* image);
  void* (*m_BuildIccProfile)(const uint8_t* data, uint32_t size, int32_t components);
  void (*m_DestroyIccProfile)(void* profile);
};

class RIRE_PageCaches : public CQV_Object {
 public:
  static RIRE_PageCaches* Create(RIRE_Document* document, const RIRE_PageCacheBuilders* builders);
  ~RIRE_PageCaches();
  RIRE_PageCaches(const RIRE_PageCaches&) = delete;
  RIRE_PageCaches& operator=(const RIRE_PageCaches&) = delete;

  RIRE_Document* GetDocument() const { return m_pDocument; }

  void* AcquireFont(RIRE_Dictionary* fontDict, int32_t findOnly);
  void ReleaseFont(RIRE_Dictionary* fontDict, int32_t force);
  // The array form of a colour space (two elements or more) is cached; other forms give null
  // here and are resolved by the page-content layer.
  void* AcquireColorSpace(RIRE_Object* colorSpace);
  void* FindColorSpace(RIRE_Object* colorSpace);
  void ReleaseColorSpace(RIRE_Object* colorSpace);
  void* AcquirePattern(RIRE_Object* pattern, int32_t shading, const CQV_Matrix& matrix);
  void ReleasePattern(RIRE_Object* pattern);
  void* AcquireImage(RIRE_Stream* image);
  void ReleaseImage(RIRE_Stream* image);
  void* AcquireIccProfile(RIRE_Stream* profile, int32_t components);
  void ReleaseIccProfile(RIRE_Stream* profile, void* object);
  RIRE_StreamLoader* AcquireFontFile(RIRE_Stream* fontFile);
  void ReleaseFontFile(RIRE_Stream* fontFile, int32_t force);
  CQV_Lock* GetObjectLock(RIRE_Object* object);

  RIRE_CountedEntry* LookupFontEntry(RIRE_Object* fontDict);
  RIRE_CountedEntry* LookupColorSpaceEntry(RIRE_Object* colorSpace);
  RIRE_CountedEntry* LookupPatternEntry(RIRE_Object* pattern);

  // Drops what only the cache holds (everything with force); a cache another thread holds is
  // skipped this time.
  void Clear(int32_t force);

  RIRE_Document* m_pDocument;
  CQV_PtrMap m_Fonts;
  CQV_PtrMap m_ColorSpaces;
  CQV_PtrMap m_Patterns;
  CQV_PtrMap m_Images;
  CQV_PtrMap m_IccProfiles;
  CQV_ByteStringMap m_IccDigests;
  CQV_PtrMap m_FontFiles;
  CQV_PtrMap m_ObjectLocks;
  CQV_Lock m_FontLock;
  CQV_Lock m_ColorSpaceLock;
  CQV_Lock m_PatternLock;
  CQV_Lock m_ImageLock;
  CQV_Lock m_IccLock;
  CQV_Lock m_FontFileLock;
  CQV_Lock m_ObjectLockLock;
  RIRE_PageCacheBuilders m_Builders;

 private:
  RIRE_PageCaches();
  void DropIccDigest(void* stream);
};
