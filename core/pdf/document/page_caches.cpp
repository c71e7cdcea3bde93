#include "core/pdf/document/page_caches.h"

#include <initializer_list>

#include "core/crypto/sha.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_loader.h"
#include "core/runtime/memory_manager.h"

namespace {

RIRE_CountedEntry* FindEntry(CQV_PtrMap& map, void* key) {
  return static_cast<RIRE_CountedEntry*>(map.FindValue(key));
}

// A release by object when no key is given: the key of the entry that holds it.
void* KeyOfObject(CQV_PtrMap& map, void* object) {
  void* position = map.FirstPosition();
  while (position) {
    void* key = nullptr;
    void* value = nullptr;
    map.NextEntry(position, key, value);
    if (value && static_cast<RIRE_CountedEntry*>(value)->m_pObject == object) return key;
  }
  return nullptr;
}

// A font-program loader allocated as an engine object.
struct FontProgram : public CQV_Object {
  RIRE_StreamLoader m_Loader;
};

// The common acquire: count + 1 for a built object, else build into a (new or reused) entry.
// Building may re-enter the same cache (a colour space whose base is another colour space);
// when such a nested build stored an object under the same key first, that one is kept and the
// object built here is given back.
void* AcquireEntry(CQV_PtrMap& map, void* key, void* (*build)(void*), void* context,
                   void (*destroy)(void*, void*), void* destroyContext, bool findOnly = false) {
  if (!key) return nullptr;
  RIRE_CountedEntry* entry = FindEntry(map, key);
  if (entry && entry->m_pObject) {
    ++entry->m_Count;
    return entry->m_pObject;
  }
  if (findOnly || !build) return nullptr;
  bool made = !entry;
  if (made) {
    entry = static_cast<RIRE_CountedEntry*>(CoreMemAlloc(sizeof(RIRE_CountedEntry), kCoreMemQuietFailure));
    if (!entry) return nullptr;
    entry->m_pObject = nullptr;
    entry->m_Count = 0;
    entry->m_bDetached = 0;
  }
  void* object = build(context);
  if (made) {
    if (RIRE_CountedEntry* stored = FindEntry(map, key)) {
      CoreMemFree(entry);
      entry = stored;
      made = false;
    }
  }
  if (!object) {
    if (made) CoreMemFree(entry);
    return nullptr;
  }
  if (entry->m_pObject) {
    if (destroy) destroy(destroyContext, object);
    ++entry->m_Count;
    return entry->m_pObject;
  }
  void** slot = made ? map.ValueSlot(key) : nullptr;
  if (made && !slot) {
    CoreMemFree(entry);
    if (destroy) destroy(destroyContext, object);
    return nullptr;
  }
  entry->m_pObject = object;
  entry->m_Count = 2;
  entry->m_bDetached = 0;
  if (slot) *slot = entry;
  return object;
}

enum class ReleaseRule { kKeepEntry, kFreeEntry };

// Count - 1. Dropping at the last count: the object goes; the entry stays (object null) or is
// freed with its key. A detached entry always goes with its last holder.
void ReleaseEntry(CQV_PtrMap& map, void* key, void (*destroy)(void*, void*), void* destroyContext,
                  ReleaseRule rule, int32_t force) {
  RIRE_CountedEntry* entry = key ? FindEntry(map, key) : nullptr;
  if (!entry || !entry->m_pObject || !entry->m_Count) return;
  const uint32_t was = entry->m_Count--;
  bool drop = was == 1;
  if (force && !drop && !entry->m_bDetached) {
    // Forced out of the cache: the cache's own count goes, the other holders keep the object.
    entry->m_bDetached = 1;
    drop = --entry->m_Count == 0;
  }
  if (!drop) return;
  void* object = entry->m_pObject;
  entry->m_pObject = nullptr;
  if (destroy) destroy(destroyContext, object);
  if (rule == ReleaseRule::kFreeEntry || force || entry->m_bDetached) {
    map.Remove(key);
    CoreMemFree(entry);
  }
}

// Drops entries only the cache holds (all with force). Entries stay with a null object when
// keepEntries is set, else they are freed with their keys.
template <typename OnDrop>
void ClearMap(CQV_PtrMap& map, int32_t force, bool keepEntries, OnDrop onDrop) {
  void* position = map.FirstPosition();
  while (position) {
    void* key = nullptr;
    void* value = nullptr;
    map.NextEntry(position, key, value);
    RIRE_CountedEntry* entry = static_cast<RIRE_CountedEntry*>(value);
    if (!entry) continue;
    if (entry->m_pObject && (force || (entry->m_Count < 2 && !entry->m_bDetached))) {
      // Emptied first: dropping an object may reach back into this cache.
      void* object = entry->m_pObject;
      entry->m_pObject = nullptr;
      entry->m_Count = 0;
      onDrop(key, object);
    }
    if (!entry->m_pObject && (!keepEntries || entry->m_bDetached)) {
      map.Remove(key);
      CoreMemFree(entry);
    }
  }
}

void FreeAllEntries(CQV_PtrMap& map) {
  void* position = map.FirstPosition();
  while (position) {
    void* key = nullptr;
    void* value = nullptr;
    map.NextEntry(position, key, value);
    CoreMemFree(value);
  }
  map.Clear();
}

struct FontBuild {
  RIRE_PageCaches* caches;
  RIRE_Dictionary* dict;
};
struct ObjectBuild {
  RIRE_PageCaches* caches;
  RIRE_Object* object;
  int32_t flag;
  const CQV_Matrix* matrix;
};

void* BuildFontStep(void* context) {
  FontBuild* build = static_cast<FontBuild*>(context);
  auto fn = build->caches->m_Builders.m_BuildFont;
  return fn ? fn(build->caches->m_pDocument, build->dict) : nullptr;
}
void* BuildColorSpaceStep(void* context) {
  ObjectBuild* build = static_cast<ObjectBuild*>(context);
  auto fn = build->caches->m_Builders.m_BuildColorSpace;
  return fn ? fn(build->caches->m_pDocument, build->object) : nullptr;
}
void* BuildPatternStep(void* context) {
  ObjectBuild* build = static_cast<ObjectBuild*>(context);
  auto fn = build->caches->m_Builders.m_BuildPattern;
  if (!fn) return nullptr;
  if (!build->flag) {
    RIRE_Dictionary* dict = build->object->GetDict();
    const int32_t type = dict ? dict->GetInteger("PatternType") : 0;
    if (type != 1 && type != 2) return nullptr;
  }
  return fn(build->caches->m_pDocument, build->object, build->flag, *build->matrix);
}
void* BuildImageStep(void* context) {
  ObjectBuild* build = static_cast<ObjectBuild*>(context);
  auto fn = build->caches->m_Builders.m_BuildImage;
  return fn ? fn(build->caches->m_pDocument, static_cast<RIRE_Stream*>(build->object)) : nullptr;
}
void* BuildFontFileStep(void* context) {
  RIRE_Stream* stream = static_cast<RIRE_Stream*>(context);
  RIRE_Dictionary* dict = stream->GetDict();
  int64_t estimate = dict ? static_cast<int64_t>(dict->GetInteger("Length1")) + dict->GetInteger("Length2") +
                                dict->GetInteger("Length3")
                          : 0;
  if (estimate < 0 || estimate > UINT32_MAX) estimate = 0;
  FontProgram* program = new FontProgram;
  if (!program) return nullptr;
  if (!program->m_Loader.Load(stream, 0, static_cast<uint32_t>(estimate), 0)) {
    delete program;
    return nullptr;
  }
  return program;
}
void DestroyFontFile(void* program) {
  delete static_cast<FontProgram*>(program);
}

// Destroy steps in the (context, object) form of the acquire and release helpers; the context
// is the caches, whose builders do the work.
const RIRE_PageCacheBuilders& BuildersOf(void* caches) {
  return static_cast<RIRE_PageCaches*>(caches)->m_Builders;
}
void DestroyFontStep(void* caches, void* font) {
  if (auto fn = BuildersOf(caches).m_DestroyFont) fn(font);
}
void ReleaseColorSpaceStep(void* caches, void* space) {
  if (auto fn = BuildersOf(caches).m_ReleaseColorSpace) fn(static_cast<RIRE_ColorSpace*>(space));
}
void DestroyPatternStep(void* caches, void* pattern) {
  if (auto fn = BuildersOf(caches).m_DestroyPattern) fn(static_cast<RIRE_Pattern*>(pattern));
}
void DestroyImageStep(void* caches, void* image) {
  if (auto fn = BuildersOf(caches).m_DestroyImage) fn(image);
}
void DestroyIccProfileStep(void* caches, void* profile) {
  if (auto fn = BuildersOf(caches).m_DestroyIccProfile) fn(static_cast<IccProfileRecord*>(profile));
}
void DestroyFontFileStep(void*, void* program) {
  DestroyFontFile(program);
}

// An array of exactly one element stands for that element.
RIRE_Object* UnwrapSingle(RIRE_Object* object) {
  for (int32_t depth = 0; object && depth < kMaxObjectNesting; ++depth) {
    object = object->Resolve();
    if (!object || object->m_Type != kPDFObjArray) return object;
    RIRE_Array* array = static_cast<RIRE_Array*>(object);
    if (array->GetCount() != 1) return object;
    object = array->GetItem(0);
  }
  return object;
}

// Set once at start-up by the page-content layers, read by every page module made later.
RIRE_PageCacheBuilders g_RegisteredBuilders = {};

template <typename T>
void TakeSlot(T& slot, T given) {
  if (given) slot = given;
}

}  // namespace

void RIRE_PageCaches::RegisterBuilders(const RIRE_PageCacheBuilders& builders) {
  RIRE_PageCacheBuilders& to = g_RegisteredBuilders;
  TakeSlot(to.m_BuildFont, builders.m_BuildFont);
  TakeSlot(to.m_DestroyFont, builders.m_DestroyFont);
  TakeSlot(to.m_IsStandardFont, builders.m_IsStandardFont);
  TakeSlot(to.m_MakeEncodingObject, builders.m_MakeEncodingObject);
  TakeSlot(to.m_BuildColorSpace, builders.m_BuildColorSpace);
  TakeSlot(to.m_ReleaseColorSpace, builders.m_ReleaseColorSpace);
  TakeSlot(to.m_StockColorSpaceByName, builders.m_StockColorSpaceByName);
  TakeSlot(to.m_ColorSpaceFamily, builders.m_ColorSpaceFamily);
  TakeSlot(to.m_MakeStockColorSpace, builders.m_MakeStockColorSpace);
  TakeSlot(to.m_DestroyStockColorSpace, builders.m_DestroyStockColorSpace);
  TakeSlot(to.m_BuildPattern, builders.m_BuildPattern);
  TakeSlot(to.m_DestroyPattern, builders.m_DestroyPattern);
  TakeSlot(to.m_BuildImage, builders.m_BuildImage);
  TakeSlot(to.m_DestroyImage, builders.m_DestroyImage);
  TakeSlot(to.m_BuildIccProfile, builders.m_BuildIccProfile);
  TakeSlot(to.m_DestroyIccProfile, builders.m_DestroyIccProfile);
}

const RIRE_PageCacheBuilders& RIRE_PageCaches::GetRegisteredBuilders() {
  return g_RegisteredBuilders;
}

RIRE_PageCaches::RIRE_PageCaches()
    : m_pDocument(nullptr),
      m_Fonts(10),
      m_ColorSpaces(10),
      m_Patterns(10),
      m_Images(10),
      m_IccProfiles(10),
      m_IccDigests(10),
      m_FontFiles(10),
      m_ObjectLocks(10),
      m_Builders() {}

RIRE_PageCaches* RIRE_PageCaches::Create(RIRE_Document* document, const RIRE_PageCacheBuilders* builders) {
  RIRE_PageCaches* caches = new RIRE_PageCaches;
  if (!caches) return nullptr;
  caches->m_pDocument = document;
  if (builders) caches->m_Builders = *builders;
  caches->m_Fonts.SetBucketCount(64, false);
  caches->m_ColorSpaces.SetBucketCount(32, false);
  caches->m_Patterns.SetBucketCount(16, false);
  caches->m_Images.SetBucketCount(64, false);
  caches->m_IccProfiles.SetBucketCount(16, false);
  caches->m_FontFiles.SetBucketCount(32, false);
  caches->m_ObjectLocks.SetBucketCount(64, false);
  for (CQV_Lock* lock :
       {&caches->m_FontLock, &caches->m_ColorSpaceLock, &caches->m_PatternLock, &caches->m_ImageLock,
        &caches->m_IccLock, &caches->m_FontFileLock, &caches->m_ObjectLockLock})
    lock->Init();
  return caches;
}

RIRE_PageCaches::~RIRE_PageCaches() {
  Clear(0);
  Clear(1);
  FreeAllEntries(m_Patterns);
  FreeAllEntries(m_Fonts);
  FreeAllEntries(m_ColorSpaces);
  void* position = m_ObjectLocks.FirstPosition();
  while (position) {
    void* key = nullptr;
    void* value = nullptr;
    m_ObjectLocks.NextEntry(position, key, value);
    CQV_Lock* lock = static_cast<CQV_Lock*>(value);
    lock->Destroy();
    CoreMemFree(lock);
  }
  for (CQV_Lock* lock : {&m_FontLock, &m_ColorSpaceLock, &m_PatternLock, &m_ImageLock, &m_IccLock,
                         &m_FontFileLock, &m_ObjectLockLock})
    lock->Destroy();
}

void* RIRE_PageCaches::AcquireFont(RIRE_Dictionary* fontDict, int32_t findOnly) {
  CQV_LockScope scope(&m_FontLock);
  FontBuild build = {this, fontDict};
  return AcquireEntry(m_Fonts, fontDict, BuildFontStep, &build, DestroyFontStep, this, findOnly != 0);
}

void* RIRE_PageCaches::AcquireStandardFont(const CQV_ByteStringView& name, const uint16_t* codes) {
  if (name.IsEmpty()) return nullptr;
  CQV_LockScope scope(&m_FontLock);
  if (m_Builders.m_IsStandardFont) {
    void* position = m_Fonts.FirstPosition();
    while (position) {
      void* key = nullptr;
      void* value = nullptr;
      m_Fonts.NextEntry(position, key, value);
      RIRE_CountedEntry* entry = static_cast<RIRE_CountedEntry*>(value);
      if (entry && entry->m_pObject && m_Builders.m_IsStandardFont(entry->m_pObject, name, codes)) {
        ++entry->m_Count;
        return entry->m_pObject;
      }
    }
  }
  if (!m_pDocument) return nullptr;
  RIRE_Dictionary* dict = RIRE_Dictionary::Create();
  if (!dict) return nullptr;
  dict->SetName("Type", "Font");
  dict->SetName("Subtype", "Type1");
  dict->SetName("BaseFont", name);
  if (codes && m_Builders.m_MakeEncodingObject) {
    if (RIRE_Object* encoding = m_Builders.m_MakeEncodingObject(codes)) dict->SetAt("Encoding", encoding);
  }
  m_pDocument->AddNumberedObject(dict);
  FontBuild build = {this, dict};
  return AcquireEntry(m_Fonts, dict, BuildFontStep, &build, DestroyFontStep, this);
}

void RIRE_PageCaches::ReleaseFont(RIRE_Dictionary* fontDict, int32_t force) {
  CQV_LockScope scope(&m_FontLock);
  ReleaseEntry(m_Fonts, fontDict, DestroyFontStep, this, ReleaseRule::kKeepEntry, force);
}

RIRE_ColorSpace* RIRE_PageCaches::AcquireDefaultColorSpace(RIRE_ColorSpace* stock,
                                                           RIRE_Dictionary* resources) {
  const int32_t family = m_Builders.m_ColorSpaceFamily ? m_Builders.m_ColorSpaceFamily(stock) : 0;
  const char* key = family == kColorSpaceDeviceGray   ? "DefaultGray"
                    : family == kColorSpaceDeviceRGB  ? "DefaultRGB"
                    : family == kColorSpaceDeviceCMYK ? "DefaultCMYK"
                                                      : nullptr;
  RIRE_Dictionary* spaces = key ? resources->GetDict("ColorSpace") : nullptr;
  RIRE_Object* override = spaces ? spaces->GetResolvedItem(key) : nullptr;
  if (!override) return stock;
  if (override->GetType() == kPDFObjDictionary) override = override->GetDict()->GetResolvedItem("ColorSpace");
  RIRE_ColorSpace* chosen = AcquireColorSpace(override, nullptr);
  return chosen ? chosen : stock;
}

RIRE_ColorSpace* RIRE_PageCaches::AcquireColorSpace(RIRE_Object* colorSpace, RIRE_Dictionary* resources) {
  RIRE_Object* object = UnwrapSingle(colorSpace);
  if (!object) return nullptr;
  if (object->GetType() == kPDFObjName) {
    const CQV_ByteStringView name = object->GetStringView();
    RIRE_ColorSpace* stock =
        m_Builders.m_StockColorSpaceByName ? m_Builders.m_StockColorSpaceByName(name) : nullptr;
    if (stock) return resources ? AcquireDefaultColorSpace(stock, resources) : stock;
    // A resource name: the value the resources give it, which names no further resources.
    RIRE_Dictionary* spaces = resources ? resources->GetDict("ColorSpace") : nullptr;
    RIRE_Object* named = spaces ? spaces->GetItem(name) : nullptr;
    return named ? AcquireColorSpace(named, nullptr) : nullptr;
  }
  if (object->GetType() != kPDFObjArray || static_cast<RIRE_Array*>(object)->GetCount() < 2) return nullptr;
  CQV_LockScope scope(&m_ColorSpaceLock);
  ObjectBuild build = {this, object, 0, nullptr};
  return static_cast<RIRE_ColorSpace*>(
      AcquireEntry(m_ColorSpaces, object, BuildColorSpaceStep, &build, ReleaseColorSpaceStep, this));
}

RIRE_ColorSpace* RIRE_PageCaches::FindColorSpace(RIRE_Object* colorSpace) {
  RIRE_Object* object = UnwrapSingle(colorSpace);
  CQV_LockScope scope(&m_ColorSpaceLock);
  return static_cast<RIRE_ColorSpace*>(
      AcquireEntry(m_ColorSpaces, object, nullptr, nullptr, nullptr, nullptr, true));
}

void RIRE_PageCaches::ReleaseColorSpace(RIRE_Object* colorSpace) {
  RIRE_Object* object = UnwrapSingle(colorSpace);
  CQV_LockScope scope(&m_ColorSpaceLock);
  ReleaseEntry(m_ColorSpaces, object, ReleaseColorSpaceStep, this, ReleaseRule::kKeepEntry, 0);
}

RIRE_Pattern* RIRE_PageCaches::AcquirePattern(RIRE_Object* pattern, int32_t shading,
                                              const CQV_Matrix& matrix) {
  CQV_LockScope scope(&m_PatternLock);
  ObjectBuild build = {this, pattern, shading, &matrix};
  return static_cast<RIRE_Pattern*>(
      AcquireEntry(m_Patterns, pattern, BuildPatternStep, &build, DestroyPatternStep, this));
}

void RIRE_PageCaches::ReleasePattern(RIRE_Object* pattern) {
  CQV_LockScope scope(&m_PatternLock);
  ReleaseEntry(m_Patterns, pattern, DestroyPatternStep, this, ReleaseRule::kKeepEntry, 0);
}

void* RIRE_PageCaches::AcquireImage(RIRE_Stream* image) {
  if (!image) return nullptr;
  CQV_LockScope scope(&m_ImageLock);
  ObjectBuild build = {this, image, 0, nullptr};
  void* key = reinterpret_cast<void*>(static_cast<uintptr_t>(image->GetObjNum()));
  return AcquireEntry(m_Images, key, BuildImageStep, &build, DestroyImageStep, this);
}

void RIRE_PageCaches::ReleaseImage(RIRE_Stream* image) {
  if (!image) return;
  CQV_LockScope scope(&m_ImageLock);
  void* key = reinterpret_cast<void*>(static_cast<uintptr_t>(image->GetObjNum()));
  ReleaseEntry(m_Images, key, DestroyImageStep, this, ReleaseRule::kFreeEntry, 0);
}

void RIRE_PageCaches::DropIccDigest(void* stream) {
  void* position = m_IccDigests.FirstPosition();
  while (position) {
    CQV_ByteString key;
    void* value = nullptr;
    m_IccDigests.NextEntry(position, key, value);
    if (value == stream) {
      m_IccDigests.Remove(key.AsView());
      return;
    }
  }
}

IccProfileRecord* RIRE_PageCaches::AcquireIccProfile(RIRE_Stream* profile, int32_t components) {
  if (!profile) return nullptr;
  CQV_LockScope scope(&m_IccLock);
  RIRE_CountedEntry* entry = FindEntry(m_IccProfiles, profile);
  if (entry && entry->m_pObject) {
    ++entry->m_Count;
    return static_cast<IccProfileRecord*>(entry->m_pObject);
  }
  RIRE_StreamLoader loader;
  if (!loader.Load(profile, 0) || loader.GetSize() > UINT32_MAX) return nullptr;
  uint8_t key[21];
  SHA1_Digest(loader.GetData(), static_cast<uint32_t>(loader.GetSize()), key);
  key[20] = static_cast<uint8_t>(components);
  const CQV_ByteStringView digest(key, 21);
  void* sharedStream = nullptr;
  if (m_IccDigests.Find(digest, sharedStream)) {
    // Identical profile data in another stream: that stream's profile serves this one too.
    RIRE_CountedEntry* shared = FindEntry(m_IccProfiles, sharedStream);
    if (shared && shared->m_pObject) {
      ++shared->m_Count;
      return static_cast<IccProfileRecord*>(shared->m_pObject);
    }
  }
  auto fn = m_Builders.m_BuildIccProfile;
  IccProfileRecord* object =
      fn ? fn(loader.GetData(), static_cast<uint32_t>(loader.GetSize()), components) : nullptr;
  if (!object) return nullptr;
  if (!entry) {
    entry = static_cast<RIRE_CountedEntry*>(CoreMemAlloc(sizeof(RIRE_CountedEntry), kCoreMemQuietFailure));
    void** slot = entry ? m_IccProfiles.ValueSlot(profile) : nullptr;
    if (!slot) {
      CoreMemFree(entry);
      DestroyIccProfileStep(this, object);
      return nullptr;
    }
    *slot = entry;
  }
  entry->m_pObject = object;
  entry->m_Count = 2;
  entry->m_bDetached = 0;
  if (void** slot = m_IccDigests.ValueSlot(digest)) *slot = profile;
  return object;
}

void RIRE_PageCaches::ReleaseIccProfile(RIRE_Stream* profile, IccProfileRecord* object) {
  CQV_LockScope scope(&m_IccLock);
  void* key = profile ? static_cast<void*>(profile) : KeyOfObject(m_IccProfiles, object);
  RIRE_CountedEntry* entry = key ? FindEntry(m_IccProfiles, key) : nullptr;
  if ((!entry || (object && entry->m_pObject != object)) && object) {
    // The profile was handed out for a stream that shares another stream's data.
    key = KeyOfObject(m_IccProfiles, object);
    entry = key ? FindEntry(m_IccProfiles, key) : nullptr;
  }
  if (!entry) return;
  if (entry->m_Count < 2) DropIccDigest(key);
  ReleaseEntry(m_IccProfiles, key, DestroyIccProfileStep, this, ReleaseRule::kFreeEntry, 0);
}

RIRE_StreamLoader* RIRE_PageCaches::AcquireFontFile(RIRE_Stream* fontFile) {
  CQV_LockScope scope(&m_FontFileLock);
  FontProgram* program = static_cast<FontProgram*>(
      AcquireEntry(m_FontFiles, fontFile, BuildFontFileStep, fontFile, DestroyFontFileStep, nullptr));
  return program ? &program->m_Loader : nullptr;
}

void RIRE_PageCaches::ReleaseFontFile(RIRE_Stream* fontFile, int32_t force) {
  CQV_LockScope scope(&m_FontFileLock);
  ReleaseEntry(m_FontFiles, fontFile, DestroyFontFileStep, nullptr, ReleaseRule::kFreeEntry, force);
}

CQV_Lock* RIRE_PageCaches::GetObjectLock(RIRE_Object* object) {
  if (!object) return nullptr;
  CQV_LockScope scope(&m_ObjectLockLock);
  if (void* found = m_ObjectLocks.FindValue(object)) return static_cast<CQV_Lock*>(found);
  CQV_Lock* lock = static_cast<CQV_Lock*>(CoreMemAlloc(sizeof(CQV_Lock), kCoreMemQuietFailure));
  if (!lock) return nullptr;
  void** slot = m_ObjectLocks.ValueSlot(object);
  if (!slot) {
    CoreMemFree(lock);
    return nullptr;
  }
  lock->Init();
  *slot = lock;
  return lock;
}

RIRE_CountedEntry* RIRE_PageCaches::LookupFontEntry(RIRE_Object* fontDict) {
  CQV_LockScope scope(&m_FontLock);
  return fontDict ? FindEntry(m_Fonts, fontDict) : nullptr;
}

RIRE_CountedEntry* RIRE_PageCaches::LookupColorSpaceEntry(RIRE_Object* colorSpace) {
  CQV_LockScope scope(&m_ColorSpaceLock);
  RIRE_Object* object = UnwrapSingle(colorSpace);
  return object ? FindEntry(m_ColorSpaces, object) : nullptr;
}

RIRE_CountedEntry* RIRE_PageCaches::LookupPatternEntry(RIRE_Object* pattern) {
  CQV_LockScope scope(&m_PatternLock);
  return pattern ? FindEntry(m_Patterns, pattern) : nullptr;
}

RIRE_CountedEntry* RIRE_PageCaches::LookupImageEntry(RIRE_Stream* image) {
  CQV_LockScope scope(&m_ImageLock);
  return image ? FindEntry(m_Images, reinterpret_cast<void*>(static_cast<uintptr_t>(image->GetObjNum())))
               : nullptr;
}

void RIRE_PageCaches::Clear(int32_t force) {
  if (m_PatternLock.TryLock()) {
    ClearMap(m_Patterns, force, true, [&](void*, void* object) { DestroyPatternStep(this, object); });
    m_PatternLock.Unlock();
  }
  if (m_FontLock.TryLock()) {
    ClearMap(m_Fonts, force, true, [&](void*, void* object) { DestroyFontStep(this, object); });
    m_FontLock.Unlock();
  }
  if (m_ImageLock.TryLock()) {
    ClearMap(m_Images, force, false, [&](void*, void* object) { DestroyImageStep(this, object); });
    m_ImageLock.Unlock();
  }
  if (m_ColorSpaceLock.TryLock()) {
    // A colour space given back here may give back its own base to this same map; entries stay
    // in place meanwhile, so the walk is not disturbed.
    ClearMap(m_ColorSpaces, force, true, [&](void*, void* object) { ReleaseColorSpaceStep(this, object); });
    m_ColorSpaceLock.Unlock();
  }
  if (m_IccLock.TryLock()) {
    ClearMap(m_IccProfiles, force, false, [&](void* key, void* object) {
      DropIccDigest(key);
      DestroyIccProfileStep(this, object);
    });
    m_IccLock.Unlock();
  }
  if (m_FontFileLock.TryLock()) {
    ClearMap(m_FontFiles, force, false, [&](void*, void* object) { DestroyFontFile(object); });
    m_FontFileLock.Unlock();
  }
}
