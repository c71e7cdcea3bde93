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
void* AcquireEntry(CQV_PtrMap& map, void* key, void* (*build)(void*), void* context, bool findOnly = false) {
  if (!key) return nullptr;
  RIRE_CountedEntry* entry = FindEntry(map, key);
  if (entry && entry->m_pObject) {
    ++entry->m_Count;
    return entry->m_pObject;
  }
  if (findOnly || !build) return nullptr;
  const bool made = !entry;
  if (made) {
    entry = static_cast<RIRE_CountedEntry*>(CoreMemAlloc(sizeof(RIRE_CountedEntry), kCoreMemQuietFailure));
    if (!entry) return nullptr;
  }
  void* object = build(context);
  if (!object) {
    if (made) CoreMemFree(entry);
    return nullptr;
  }
  void** slot = made ? map.ValueSlot(key) : nullptr;
  if (made && !slot) {
    CoreMemFree(entry);
    return nullptr;  // the built object cannot be kept; the caller's builder context frees it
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
void ReleaseEntry(CQV_PtrMap& map, void* key, void (*destroy)(void*), ReleaseRule rule, int32_t force) {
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
  if (destroy) destroy(entry->m_pObject);
  entry->m_pObject = nullptr;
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
      onDrop(key, entry->m_pObject);
      entry->m_pObject = nullptr;
      entry->m_Count = 0;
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

}  // namespace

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
  return AcquireEntry(m_Fonts, fontDict, BuildFontStep, &build, findOnly != 0);
}

void RIRE_PageCaches::ReleaseFont(RIRE_Dictionary* fontDict, int32_t force) {
  CQV_LockScope scope(&m_FontLock);
  ReleaseEntry(m_Fonts, fontDict, m_Builders.m_DestroyFont, ReleaseRule::kKeepEntry, force);
}

void* RIRE_PageCaches::AcquireColorSpace(RIRE_Object* colorSpace) {
  RIRE_Object* object = UnwrapSingle(colorSpace);
  if (!object || object->m_Type != kPDFObjArray || static_cast<RIRE_Array*>(object)->GetCount() < 2)
    return nullptr;
  CQV_LockScope scope(&m_ColorSpaceLock);
  ObjectBuild build = {this, object, 0, nullptr};
  return AcquireEntry(m_ColorSpaces, object, BuildColorSpaceStep, &build);
}

void* RIRE_PageCaches::FindColorSpace(RIRE_Object* colorSpace) {
  RIRE_Object* object = UnwrapSingle(colorSpace);
  CQV_LockScope scope(&m_ColorSpaceLock);
  return AcquireEntry(m_ColorSpaces, object, nullptr, nullptr, true);
}

void RIRE_PageCaches::ReleaseColorSpace(RIRE_Object* colorSpace) {
  RIRE_Object* object = UnwrapSingle(colorSpace);
  CQV_LockScope scope(&m_ColorSpaceLock);
  ReleaseEntry(m_ColorSpaces, object, m_Builders.m_ReleaseColorSpace, ReleaseRule::kKeepEntry, 0);
}

void* RIRE_PageCaches::AcquirePattern(RIRE_Object* pattern, int32_t shading, const CQV_Matrix& matrix) {
  CQV_LockScope scope(&m_PatternLock);
  ObjectBuild build = {this, pattern, shading, &matrix};
  return AcquireEntry(m_Patterns, pattern, BuildPatternStep, &build);
}

void RIRE_PageCaches::ReleasePattern(RIRE_Object* pattern) {
  CQV_LockScope scope(&m_PatternLock);
  ReleaseEntry(m_Patterns, pattern, m_Builders.m_DestroyPattern, ReleaseRule::kKeepEntry, 0);
}

void* RIRE_PageCaches::AcquireImage(RIRE_Stream* image) {
  if (!image) return nullptr;
  CQV_LockScope scope(&m_ImageLock);
  ObjectBuild build = {this, image, 0, nullptr};
  void* key = reinterpret_cast<void*>(static_cast<uintptr_t>(image->GetObjNum()));
  return AcquireEntry(m_Images, key, BuildImageStep, &build);
}

void RIRE_PageCaches::ReleaseImage(RIRE_Stream* image) {
  if (!image) return;
  CQV_LockScope scope(&m_ImageLock);
  void* key = reinterpret_cast<void*>(static_cast<uintptr_t>(image->GetObjNum()));
  ReleaseEntry(m_Images, key, m_Builders.m_DestroyImage, ReleaseRule::kFreeEntry, 0);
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

void* RIRE_PageCaches::AcquireIccProfile(RIRE_Stream* profile, int32_t components) {
  if (!profile) return nullptr;
  CQV_LockScope scope(&m_IccLock);
  RIRE_CountedEntry* entry = FindEntry(m_IccProfiles, profile);
  if (entry && entry->m_pObject) {
    ++entry->m_Count;
    return entry->m_pObject;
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
      return shared->m_pObject;
    }
  }
  auto fn = m_Builders.m_BuildIccProfile;
  void* object = fn ? fn(loader.GetData(), static_cast<uint32_t>(loader.GetSize()), components) : nullptr;
  if (!object) return nullptr;
  if (!entry) {
    entry = static_cast<RIRE_CountedEntry*>(CoreMemAlloc(sizeof(RIRE_CountedEntry), kCoreMemQuietFailure));
    void** slot = entry ? m_IccProfiles.ValueSlot(profile) : nullptr;
    if (!slot) {
      CoreMemFree(entry);
      if (m_Builders.m_DestroyIccProfile) m_Builders.m_DestroyIccProfile(object);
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

void RIRE_PageCaches::ReleaseIccProfile(RIRE_Stream* profile, void* object) {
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
  ReleaseEntry(m_IccProfiles, key, m_Builders.m_DestroyIccProfile, ReleaseRule::kFreeEntry, 0);
}

RIRE_StreamLoader* RIRE_PageCaches::AcquireFontFile(RIRE_Stream* fontFile) {
  CQV_LockScope scope(&m_FontFileLock);
  FontProgram* program =
      static_cast<FontProgram*>(AcquireEntry(m_FontFiles, fontFile, BuildFontFileStep, fontFile));
  return program ? &program->m_Loader : nullptr;
}

void RIRE_PageCaches::ReleaseFontFile(RIRE_Stream* fontFile, int32_t force) {
  CQV_LockScope scope(&m_FontFileLock);
  ReleaseEntry(m_FontFiles, fontFile, DestroyFontFile, ReleaseRule::kFreeEntry, force);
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

void RIRE_PageCaches::Clear(int32_t force) {
  if (m_PatternLock.TryLock()) {
    ClearMap(m_Patterns, force, true, [&](void*, void* object) {
      if (m_Builders.m_DestroyPattern) m_Builders.m_DestroyPattern(object);
    });
    m_PatternLock.Unlock();
  }
  if (m_FontLock.TryLock()) {
    ClearMap(m_Fonts, force, true, [&](void*, void* object) {
      if (m_Builders.m_DestroyFont) m_Builders.m_DestroyFont(object);
    });
    m_FontLock.Unlock();
  }
  if (m_ImageLock.TryLock()) {
    ClearMap(m_Images, force, false, [&](void*, void* object) {
      if (m_Builders.m_DestroyImage) m_Builders.m_DestroyImage(object);
    });
    m_ImageLock.Unlock();
  }
  if (m_ColorSpaceLock.TryLock()) {
    ClearMap(m_ColorSpaces, force, true, [&](void*, void* object) {
      if (m_Builders.m_ReleaseColorSpace) m_Builders.m_ReleaseColorSpace(object);
    });
    m_ColorSpaceLock.Unlock();
  }
  if (m_IccLock.TryLock()) {
    ClearMap(m_IccProfiles, force, false, [&](void* key, void* object) {
      DropIccDigest(key);
      if (m_Builders.m_DestroyIccProfile) m_Builders.m_DestroyIccProfile(object);
    });
    m_IccLock.Unlock();
  }
  if (m_FontFileLock.TryLock()) {
    ClearMap(m_FontFiles, force, false, [&](void*, void* object) { DestroyFontFile(object); });
    m_FontFileLock.Unlock();
  }
}
