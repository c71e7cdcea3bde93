// The per-document store of the heavy objects page content builds from PDF objects: fonts,
// colour spaces, patterns, images, ICC profiles and loaded font programs, plus a lock per PDF
// object. Every cached object is counted: the cache keeps one count for itself and every
// acquire adds one for the caller, who gives it back with the matching release. The page-content
// layer supplies the builders; this store does the caching, counting, locking and clearing.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"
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
class RIRE_ColorSpace;
class RIRE_Pattern;
class IccProfileRecord;

// Colour-space families as every colour space records them.
constexpr int32_t kColorSpaceDeviceGray = 1;
constexpr int32_t kColorSpaceDeviceRGB = 2;
constexpr int32_t kColorSpaceDeviceCMYK = 3;
constexpr int32_t kColorSpaceCalGray = 4;
constexpr int32_t kColorSpaceCalRGB = 5;
constexpr int32_t kColorSpaceLab = 6;
constexpr int32_t kColorSpaceICCBased = 7;
constexpr int32_t kColorSpaceSeparation = 8;
constexpr int32_t kColorSpaceDeviceN = 9;
constexpr int32_t kColorSpaceIndexed = 10;
constexpr int32_t kColorSpacePattern = 11;

struct RIRE_CountedEntry {
  void* m_pObject;  // owned by the cache; null after it was dropped
  uint32_t m_Count;
  // Set by a forced release while other holders remain: the cache no longer counts itself, and
  // the last holder's release destroys the object.
  uint32_t m_bDetached;
};

// How each kind of cached object is built and destroyed, supplied by the page-content layers,
// which sit above this library. Any builder may be absent: that kind then builds nothing.
struct RIRE_PageCacheBuilders {
  void* (*m_BuildFont)(RIRE_Document* document, RIRE_Dictionary* fontDict);
  void (*m_DestroyFont)(void* font);
  // Whether a cached font is the plain standard font of that name: Type 1, not embedded, no
  // Widths, and (with codes given) that encoding table (256 code points).
  int32_t (*m_IsStandardFont)(void* font, const CQV_ByteStringView& name, const uint16_t* codes);
  // The Encoding entry that gives the 256 code points (a new direct object, or null for none).
  RIRE_Object* (*m_MakeEncodingObject)(const uint16_t* codes);
  // A colour space from an array of two elements or more.
  RIRE_ColorSpace* (*m_BuildColorSpace)(RIRE_Document* document, RIRE_Object* array);
  // Gives a built colour space back; stock spaces are kept.
  void (*m_ReleaseColorSpace)(RIRE_ColorSpace* colorSpace);
  // The stock space of a family name ("DeviceRGB", "G", "Pattern"...), or null.
  RIRE_ColorSpace* (*m_StockColorSpaceByName)(const CQV_ByteStringView& name);
  int32_t (*m_ColorSpaceFamily)(const RIRE_ColorSpace* colorSpace);
  // The page module's stock spaces of families 1, 2, 3 and 11, made with it and destroyed with it.
  RIRE_ColorSpace* (*m_MakeStockColorSpace)(int32_t family);
  void (*m_DestroyStockColorSpace)(RIRE_ColorSpace* colorSpace);
  RIRE_Pattern* (*m_BuildPattern)(RIRE_Document* document, RIRE_Object* pattern, int32_t shading,
                                  const CQV_Matrix& matrix);
  void (*m_DestroyPattern)(RIRE_Pattern* pattern);
  void* (*m_BuildImage)(RIRE_Document* document, RIRE_Stream* image);
  void (*m_DestroyImage)(void* image);
  IccProfileRecord* (*m_BuildIccProfile)(const uint8_t* data, uint32_t size, int32_t components);
  void (*m_DestroyIccProfile)(IccProfileRecord* profile);
};

class RIRE_PageCaches : public CQV_Object {
 public:
  static RIRE_PageCaches* Create(RIRE_Document* document, const RIRE_PageCacheBuilders* builders);
  // The builders the page module hands to every document's caches. Each page-content layer
  // registers its own kinds at start-up, before the page module is installed and on the start-up
  // thread; a slot given replaces the one registered before, a null slot leaves it.
  static void RegisterBuilders(const RIRE_PageCacheBuilders& builders);
  static const RIRE_PageCacheBuilders& GetRegisteredBuilders();
  ~RIRE_PageCaches();
  RIRE_PageCaches(const RIRE_PageCaches&) = delete;
  RIRE_PageCaches& operator=(const RIRE_PageCaches&) = delete;

  RIRE_Document* GetDocument() const { return m_pDocument; }

  void* AcquireFont(RIRE_Dictionary* fontDict, int32_t findOnly);
  void ReleaseFont(RIRE_Dictionary* fontDict, int32_t force);
  // A cached plain standard font of the name and encoding (codes: 256 code points or null), or
  // a new one from a numbered Type1 dictionary added to the document (which stays there even
  // when no font can be built from it). Released with ReleaseFont of its dictionary.
  void* AcquireStandardFont(const CQV_ByteStringView& name, const uint16_t* codes);
  // Names give the stock spaces (uncounted), or with resources the resources' ColorSpace entry;
  // with resources a device family may be overridden by DefaultGray, DefaultRGB or DefaultCMYK.
  // Arrays of two elements or more are built once per array object and counted.
  RIRE_ColorSpace* AcquireColorSpace(RIRE_Object* colorSpace, RIRE_Dictionary* resources);
  RIRE_ColorSpace* FindColorSpace(RIRE_Object* colorSpace);
  void ReleaseColorSpace(RIRE_Object* colorSpace);
  RIRE_Pattern* AcquirePattern(RIRE_Object* pattern, int32_t shading, const CQV_Matrix& matrix);
  void ReleasePattern(RIRE_Object* pattern);
  void* AcquireImage(RIRE_Stream* image);
  void ReleaseImage(RIRE_Stream* image);
  IccProfileRecord* AcquireIccProfile(RIRE_Stream* profile, int32_t components);
  void ReleaseIccProfile(RIRE_Stream* profile, IccProfileRecord* object);
  RIRE_StreamLoader* AcquireFontFile(RIRE_Stream* fontFile);
  void ReleaseFontFile(RIRE_Stream* fontFile, int32_t force);
  CQV_Lock* GetObjectLock(RIRE_Object* object);

  RIRE_CountedEntry* LookupFontEntry(RIRE_Object* fontDict);
  RIRE_CountedEntry* LookupColorSpaceEntry(RIRE_Object* colorSpace);
  RIRE_CountedEntry* LookupPatternEntry(RIRE_Object* pattern);
  RIRE_CountedEntry* LookupImageEntry(RIRE_Stream* image);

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
  RIRE_ColorSpace* AcquireDefaultColorSpace(RIRE_ColorSpace* stock, RIRE_Dictionary* resources);
};
