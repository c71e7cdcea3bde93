/*
 * Counts, shares and clears what rendering builds once: transfer tables, Type 3 glyph caches, the
 * font cache and per-page image bitmaps. Loading, evaluating and destroying the underlying objects
 * goes through a table of service callbacks, and an empty slot means that step is skipped or the
 * request yields null. Transfer tables and glyph caches sit in maps under a counted entry: an
 * acquire finds or builds the object and counts up, a release counts down, and destruction is left
 * to Clear, or to DropType3Cache for a single font. Each of the two maps has its own lock. Glyph
 * caches and cached images hold a pointer to their owner's copy of the services, so they must not
 * outlive that owner.
 */
#include "core/pdf/document/render_caches.h"

#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/runtime/geometry.h"
#include "core/runtime/memory_manager.h"

namespace {

// The cached images of one image stream, allocated as an engine object.
struct CachedImageList : public CQV_Object {
  CQV_TypedArray<RIRE_CachedImage*> m_Items;
};

// The glyphs of one Type 3 size, allocated as an engine object.
struct Type3GlyphMap : public CQV_Object {
  CQV_PtrMap m_Glyphs{10};
};

// The sample of a function at x, or fallback when it has too many outputs or fails.
uint8_t Sample(const RIRE_RenderCacheServices& services, void* function, float x, uint8_t fallback,
               bool* evaluated) {
  *evaluated = false;
  // More than 16 outputs would overrun the array below, so such a function is not called at all.
  if (!services.m_CountOutputs || services.m_CountOutputs(function) > kTransferMaxOutputs) return fallback;
  // The zero fill makes an output that the function leaves unwritten read as 0.
  float outputs[kTransferMaxOutputs] = {};
  int32_t count = 0;
  if (services.m_CallFunction) services.m_CallFunction(function, &x, 1, outputs, &count);
  *evaluated = true;
  // Only the first output counts: 0.2 becomes 51 and 1.0 becomes 255.
  return static_cast<uint8_t>(RoundToInt(outputs[0] * 255.0f));
}

// The table is raw memory from CoreMemAlloc, so no destructor runs and its lock has to be
// destroyed by hand before the memory goes.
void DestroyTable(RIRE_TransferTable* table) {
  table->m_Lock.Destroy();
  CoreMemFree(table);
}

RIRE_RenderCacheServices g_RegisteredServices = {};

template <typename T>
void TakeSlot(T& slot, T given) {
  if (given) slot = given;
}

}  // namespace

void RIRE_RenderCaches::RegisterServices(const RIRE_RenderCacheServices& services) {
  RIRE_RenderCacheServices& to = g_RegisteredServices;
  TakeSlot(to.m_LoadFunction, services.m_LoadFunction);
  TakeSlot(to.m_CallFunction, services.m_CallFunction);
  TakeSlot(to.m_CountOutputs, services.m_CountOutputs);
  TakeSlot(to.m_DestroyFunction, services.m_DestroyFunction);
  TakeSlot(to.m_MakeFontCache, services.m_MakeFontCache);
  TakeSlot(to.m_ReleaseUnusedFontEntries, services.m_ReleaseUnusedFontEntries);
  TakeSlot(to.m_DestroyFontCache, services.m_DestroyFontCache);
  TakeSlot(to.m_CopyBitmap, services.m_CopyBitmap);
  TakeSlot(to.m_DestroyBitmap, services.m_DestroyBitmap);
  TakeSlot(to.m_BitmapMemorySize, services.m_BitmapMemorySize);
  TakeSlot(to.m_DestroyGraphicsObject, services.m_DestroyGraphicsObject);
}

const RIRE_RenderCacheServices& RIRE_RenderCaches::GetRegisteredServices() {
  return g_RegisteredServices;
}

RIRE_RenderCaches::RIRE_RenderCaches()
    : m_pDocument(nullptr), m_pFontCache(nullptr), m_Type3Caches(10), m_TransferTables(10), m_Services() {}

RIRE_RenderCaches* RIRE_RenderCaches::Create(RIRE_Document* document,
                                             const RIRE_RenderCacheServices* services) {
  RIRE_RenderCaches* caches = new RIRE_RenderCaches;
  if (!caches) return nullptr;
  caches->m_pDocument = document;
  // A copy, so later registrations do not reach caches that already exist. Without services every
  // slot stays null from the constructor, which is why each use tests its slot first.
  if (services) caches->m_Services = *services;
  caches->m_Type3Lock.Init();
  caches->m_TransferLock.Init();
  if (document && caches->m_Services.m_MakeFontCache)
    caches->m_pFontCache = caches->m_Services.m_MakeFontCache();
  return caches;
}

// Clear has to run in the destructor body, while m_Services and both locks still exist, because
// destroying glyph caches and the font cache calls through those services.
RIRE_RenderCaches::~RIRE_RenderCaches() {
  Clear(1);
  m_TransferLock.Destroy();
  m_Type3Lock.Destroy();
}

// Returns the shared table for a transfer function, building it on first use. The map is keyed by
// the pointer as passed in, not by the object it resolves to, so the release must be given that
// same pointer. Null comes back when a function cannot be loaded or memory runs out, and nothing
// is stored then, so a later call tries again.
RIRE_TransferTable* RIRE_RenderCaches::AcquireTransferTable(RIRE_Object* function) {
  if (!function) return nullptr;
  // Held through the whole build, so a second thread asking for the same function waits and then
  // finds the finished entry instead of building another.
  CQV_LockScope scope(&m_TransferLock);
  if (RIRE_CountedEntry* entry = static_cast<RIRE_CountedEntry*>(m_TransferTables.FindValue(function))) {
    ++entry->m_Count;
    return static_cast<RIRE_TransferTable*>(entry->m_pObject);
  }
  if (!m_Services.m_LoadFunction) return nullptr;
  void* functions[3] = {nullptr, nullptr, nullptr};
  int32_t count = 1;
  RIRE_Object* direct = function->Resolve();
  if (direct && direct->m_Type == kPDFObjArray) {
    RIRE_Array* array = static_cast<RIRE_Array*>(direct);
    // Nothing has been loaded yet, so there is nothing to undo. An array of four or more passes,
    // but just its first three functions are used, as red, green and blue.
    if (array->GetCount() < 3) return nullptr;
    count = 3;
    for (int32_t i = 0; i < 3; ++i) functions[i] = m_Services.m_LoadFunction(m_pDocument, array->GetItem(i));
  } else {
    functions[0] = m_Services.m_LoadFunction(m_pDocument, function);
  }
  // Unloaded places are null and skipped, so this serves a half-loaded array as well as the normal
  // end, when the samples have replaced the functions.
  auto destroyFunctions = [&]() {
    for (void* loaded : functions)
      if (loaded && m_Services.m_DestroyFunction) m_Services.m_DestroyFunction(loaded);
  };
  for (int32_t i = 0; i < count; ++i) {
    if (!functions[i]) {
      destroyFunctions();
      return nullptr;
    }
  }
  RIRE_TransferTable* table =
      static_cast<RIRE_TransferTable*>(CoreMemAlloc(sizeof(RIRE_TransferTable), kCoreMemQuietFailure));
  RIRE_CountedEntry* entry =
      static_cast<RIRE_CountedEntry*>(CoreMemAlloc(sizeof(RIRE_CountedEntry), kCoreMemQuietFailure));
  // The slot is asked for only once both blocks exist, so a failed allocation leaves no empty
  // entry in the map.
  void** slot = table && entry ? m_TransferTables.ValueSlot(function) : nullptr;
  if (!slot) {
    CoreMemFree(table);
    CoreMemFree(entry);
    destroyFunctions();
    return nullptr;
  }
  // The memory came without a constructor, so the lock and the fields are set up here one by one.
  table->m_Lock.Init();
  table->m_pDocument = m_pDocument;
  table->m_bIdentity = 1;
  CoreMemSet(table->m_Samples, 0, sizeof(table->m_Samples));
  for (int32_t i = 0; i < 256; ++i) {
    // Maps the input byte onto 0 to 1: byte 51 gives 0.2, and a function returning its input gives
    // 51 back, which keeps the table an identity.
    const float x = static_cast<float>(i) / 255.0f;
    bool evaluated = false;
    if (count == 1) {
      const uint8_t value = Sample(m_Services, functions[0], x, 0, &evaluated);
      for (auto& channel : table->m_Samples) channel[i] = value;
    } else {
      // A channel whose function cannot be sampled passes its input through.
      for (int32_t c = 0; c < 3; ++c)
        table->m_Samples[c][i] = Sample(m_Services, functions[c], x, static_cast<uint8_t>(i), &evaluated);
    }
    // One sample that differs from its input, in any channel, is enough to end the identity. A
    // single function that cannot be sampled gives 0 throughout, so byte 1 already clears the
    // flag, whereas a passed-through channel leaves it alone.
    for (auto& channel : table->m_Samples)
      if (channel[i] != i) table->m_bIdentity = 0;
  }
  destroyFunctions();
  entry->m_pObject = table;
  // One count for the map and one for the caller. A second acquire makes it 3, two releases bring
  // it to 1, and below 2 an unforced Clear may destroy the table.
  entry->m_Count = 2;
  entry->m_bDetached = 0;
  *slot = entry;
  return table;
}

void RIRE_RenderCaches::ReleaseTransferTable(RIRE_Object* function) {
  CQV_LockScope scope(&m_TransferLock);
  RIRE_CountedEntry* entry =
      function ? static_cast<RIRE_CountedEntry*>(m_TransferTables.FindValue(function)) : nullptr;
  // The count stops at 0 instead of wrapping, and an unknown function is ignored.
  if (entry && entry->m_Count) --entry->m_Count;
}

RIRE_Type3GlyphCache* RIRE_RenderCaches::AcquireType3Cache(RIRE_Font* font) {
  if (!font) return nullptr;
  CQV_LockScope scope(&m_Type3Lock);
  if (RIRE_CountedEntry* entry = static_cast<RIRE_CountedEntry*>(m_Type3Caches.FindValue(font))) {
    ++entry->m_Count;
    return static_cast<RIRE_Type3GlyphCache*>(entry->m_pObject);
  }
  RIRE_CountedEntry* entry =
      static_cast<RIRE_CountedEntry*>(CoreMemAlloc(sizeof(RIRE_CountedEntry), kCoreMemQuietFailure));
  // The glyph cache gets the address of this object's own services, not of the caller's struct, so
  // the pointer holds for as long as these render caches live.
  RIRE_Type3GlyphCache* cache = entry ? new RIRE_Type3GlyphCache(font, &m_Services) : nullptr;
  void** slot = cache ? m_Type3Caches.ValueSlot(font) : nullptr;
  if (!slot) {
    delete cache;
    CoreMemFree(entry);
    return nullptr;
  }
  // The cache's own count and the caller's.
  *entry = {cache, 2, 0};
  *slot = entry;
  return cache;
}

void RIRE_RenderCaches::ReleaseType3Cache(RIRE_Font* font) {
  CQV_LockScope scope(&m_Type3Lock);
  RIRE_CountedEntry* entry = font ? static_cast<RIRE_CountedEntry*>(m_Type3Caches.FindValue(font)) : nullptr;
  if (entry && entry->m_Count) --entry->m_Count;
}

// Pointers handed out by AcquireType3Cache for this font are dead after this call. A later release
// for the font finds no entry and does nothing.
void RIRE_RenderCaches::DropType3Cache(RIRE_Font* font) {
  if (!font) return;
  CQV_LockScope scope(&m_Type3Lock);
  RIRE_CountedEntry* entry = static_cast<RIRE_CountedEntry*>(m_Type3Caches.FindValue(font));
  if (!entry) return;
  delete static_cast<RIRE_Type3GlyphCache*>(entry->m_pObject);
  CoreMemFree(entry);
  m_Type3Caches.Remove(font);
}

// ---- Type 3 glyph caches --------------------------------------------------------------------

RIRE_Type3GlyphCache::RIRE_Type3GlyphCache(RIRE_Font* font, const RIRE_RenderCacheServices* services)
    : m_pFont(font), m_SizeMaps(10), m_pServices(services) {
  m_Lock.Init();
}

// The maps hold plain pointers, so both levels are walked by hand: each record with its bitmap
// first, then the glyph map that held it, and last the size keys.
RIRE_Type3GlyphCache::~RIRE_Type3GlyphCache() {
  void* position = m_SizeMaps.FirstPosition();
  while (position) {
    CQV_ByteString key;
    void* value = nullptr;
    m_SizeMaps.NextEntry(position, key, value);
    Type3GlyphMap* glyphs = static_cast<Type3GlyphMap*>(value);
    void* inner = glyphs->m_Glyphs.FirstPosition();
    while (inner) {
      void* code = nullptr;
      void* record = nullptr;
      glyphs->m_Glyphs.NextEntry(inner, code, record);
      DestroyRecord(static_cast<RIRE_Type3GlyphBitmap*>(record));
    }
    delete glyphs;
  }
  m_SizeMaps.Clear();
  m_Lock.Destroy();
}

void RIRE_Type3GlyphCache::DestroyRecord(RIRE_Type3GlyphBitmap* record) {
  if (!record) return;
  if (record->m_pBitmap && m_pServices && m_pServices->m_DestroyBitmap)
    m_pServices->m_DestroyBitmap(record->m_pBitmap);
  delete record;
}

// Takes no lock itself, and neither does Store; m_Lock is there for callers. The record stays
// owned by the cache, and a later Store of the same size and code deletes it.
const RIRE_Type3GlyphBitmap* RIRE_Type3GlyphCache::Lookup(const CQV_ByteStringView& sizeKey,
                                                          uint32_t code) const {
  void* glyphs = nullptr;
  if (!m_SizeMaps.Find(sizeKey, glyphs)) return nullptr;
  // Code 0 would be a null key.
  return static_cast<const RIRE_Type3GlyphBitmap*>(static_cast<Type3GlyphMap*>(glyphs)->m_Glyphs.FindValue(
      reinterpret_cast<void*>(static_cast<uintptr_t>(code) + 1)));
}

const RIRE_Type3GlyphBitmap* RIRE_Type3GlyphCache::Store(const CQV_ByteStringView& sizeKey, uint32_t code,
                                                         void* bitmap, int32_t left, int32_t top) {
  RIRE_Type3GlyphBitmap* record = new RIRE_Type3GlyphBitmap;
  void** sizeSlot = record ? m_SizeMaps.ValueSlot(sizeKey) : nullptr;
  // A size key seen for the first time has an empty slot and gets its glyph map here; later glyphs
  // of that size share it.
  if (sizeSlot && !*sizeSlot) *sizeSlot = new Type3GlyphMap;
  Type3GlyphMap* glyphs = sizeSlot ? static_cast<Type3GlyphMap*>(*sizeSlot) : nullptr;
  void** slot = glyphs ? glyphs->m_Glyphs.ValueSlot(reinterpret_cast<void*>(static_cast<uintptr_t>(code) + 1))
                       : nullptr;
  if (!slot) {
    // A size map made just now for this glyph goes again.
    if (sizeSlot && (!glyphs || glyphs->m_Glyphs.GetCount() == 0)) {
      delete glyphs;
      m_SizeMaps.Remove(sizeKey);
    }
    delete record;
    if (bitmap && m_pServices && m_pServices->m_DestroyBitmap) m_pServices->m_DestroyBitmap(bitmap);
    return nullptr;
  }
  // The earlier record goes only now that nothing can fail any more, so a failed Store leaves the
  // old glyph in place. A fresh slot holds null, which DestroyRecord accepts.
  DestroyRecord(static_cast<RIRE_Type3GlyphBitmap*>(*slot));
  record->m_pBitmap = bitmap;
  record->m_Left = left;
  record->m_Top = top;
  *slot = record;
  return record;
}

// Without force, entries that someone still holds stay; with force, every entry in a map whose
// lock could be taken goes, whatever its count.
void RIRE_RenderCaches::Clear(int32_t force) {
  auto clearMap = [&](CQV_PtrMap& map, auto destroy) {
    void* position = map.FirstPosition();
    while (position) {
      void* key = nullptr;
      void* value = nullptr;
      // The position has moved past this entry before the entry is removed below, so the walk does
      // not depend on it.
      map.NextEntry(position, key, value);
      RIRE_CountedEntry* entry = static_cast<RIRE_CountedEntry*>(value);
      // A count of 2 or more means at least one holder besides the map.
      if (!entry || (!force && entry->m_Count >= 2)) continue;
      if (entry->m_pObject) destroy(entry->m_pObject);
      CoreMemFree(entry);
      map.Remove(key);
    }
  };
  // A busy lock is not waited for: that map is left out of this pass and the rest is still
  // cleared.
  if (m_Type3Lock.TryLock()) {
    clearMap(m_Type3Caches, [](void* cache) { delete static_cast<RIRE_Type3GlyphCache*>(cache); });
    m_Type3Lock.Unlock();
  }
  if (m_TransferLock.TryLock()) {
    clearMap(m_TransferTables, [](void* table) { DestroyTable(static_cast<RIRE_TransferTable*>(table)); });
    m_TransferLock.Unlock();
  }
  if (!m_pFontCache) return;
  // Forced clearing destroys the font cache for good, as nothing here makes another; otherwise it
  // just sheds its unused entries.
  if (force) {
    if (m_Services.m_DestroyFontCache) m_Services.m_DestroyFontCache(m_pFontCache);
    m_pFontCache = nullptr;
  } else if (m_Services.m_ReleaseUnusedFontEntries) {
    m_Services.m_ReleaseUnusedFontEntries(m_pFontCache);
  }
}

// ---- cached images --------------------------------------------------------------------------

RIRE_CachedImage::RIRE_CachedImage(RIRE_Document* document, RIRE_Stream* image,
                                   const RIRE_RenderCacheServices* services)
    : m_pDocument(document), m_pImage(image), m_Width(0), m_Height(0), m_bJpeg(0), m_pServices(services) {
  RIRE_Dictionary* dict = image ? image->GetDict() : nullptr;
  // Width, height and the JPEG flag stay 0 for an image without a dictionary.
  if (!dict) return;
  m_Width = dict->GetInteger("Width");
  m_Height = dict->GetInteger("Height");
  RIRE_Object* filter = dict->GetResolvedItem("Filter");
  auto isJpeg = [](const CQV_ByteString& name) { return name == "DCT" || name == "DCTDecode"; };
  if (filter && filter->m_Type == kPDFObjName) {
    m_bJpeg = isJpeg(filter->GetString());
  } else if (filter && filter->m_Type == kPDFObjArray) {
    RIRE_Array* names = static_cast<RIRE_Array*>(filter);
    // Any JPEG filter in the chain counts: with FlateDecode then DCTDecode, the second name sets
    // the flag and ends the loop.
    for (int32_t i = 0; i < names->GetCount() && !m_bJpeg; ++i) m_bJpeg = isJpeg(names->GetString(i));
  }
}

RIRE_CachedImage::~RIRE_CachedImage() {
  ReleaseBitmaps();
}

// Keeps a copy, so the caller still owns the bitmap passed in. The old copy is destroyed first, so
// the argument must not be m_pBitmap itself. Null just empties the entry.
void RIRE_CachedImage::ResetBitmap(void* bitmap) {
  if (m_pBitmap && m_pServices->m_DestroyBitmap) m_pServices->m_DestroyBitmap(m_pBitmap);
  m_pBitmap = bitmap && m_pServices->m_CopyBitmap ? m_pServices->m_CopyBitmap(bitmap) : nullptr;
  UpdateSize();
}

// Stores the size of bitmap and mask together but returns the bitmap's alone: 4000 and 1000 bytes
// store 5000 and return 4000.
uint32_t RIRE_CachedImage::UpdateSize() {
  auto size = [&](void* bitmap) {
    return bitmap && m_pServices->m_BitmapMemorySize ? m_pServices->m_BitmapMemorySize(bitmap) : 0u;
  };
  const uint32_t image = size(m_pBitmap);
  m_CachedSize = size(m_pMask) + image;
  return image;
}

void RIRE_CachedImage::ReleaseBitmaps() {
  if (m_pServices->m_DestroyBitmap) {
    if (m_pBitmap) m_pServices->m_DestroyBitmap(m_pBitmap);
    if (m_pMask) m_pServices->m_DestroyBitmap(m_pMask);
  }
  if (m_pGraphicsObject && m_pServices->m_DestroyGraphicsObject)
    m_pServices->m_DestroyGraphicsObject(m_pGraphicsObject);
  // Clearing the pointers lets a later call, such as the destructor's, find nothing left to
  // destroy.
  m_pBitmap = m_pMask = m_pGraphicsObject = nullptr;
}

RIRE_PageImageCache* RIRE_PageImageCache::Create(void* page, RIRE_Document* document,
                                                 const RIRE_RenderCacheServices* services) {
  RIRE_PageImageCache* cache = new RIRE_PageImageCache;
  if (!cache) return nullptr;
  cache->m_pPage = page;
  cache->m_pDocument = document;
  if (services) cache->m_Services = *services;
  return cache;
}

void RIRE_PageImageCache::Destroy(RIRE_PageImageCache* cache) {
  if (!cache) return;
  // The destructor frees no images, so Clear has to come before the delete.
  cache->Clear();
  delete cache;
}

void RIRE_PageImageCache::Clear() {
  void* position = m_Images.FirstPosition();
  while (position) {
    void* key = nullptr;
    void* value = nullptr;
    m_Images.NextEntry(position, key, value);
    CachedImageList* images = static_cast<CachedImageList*>(value);
    for (int32_t i = 0; i < images->m_Items.GetSize(); ++i) delete images->m_Items.GetAt(i);
    delete images;
  }
  m_Images.Clear();
  // A shared current image belongs to someone else, so its pointer is merely dropped.
  if (m_pCurrent && !m_bCurrentShared) delete m_pCurrent;
  m_pCurrent = nullptr;
}

void RIRE_PageImageCache::ResetImage(RIRE_Stream* image, void* bitmap) {
  if (!image) return;
  CachedImageList* images = static_cast<CachedImageList*>(m_Images.FindValue(image));
  if (!images) {
    // With nothing cached and no bitmap given there is nothing to reset, so no empty entry is
    // made.
    if (!bitmap) return;
    images = new CachedImageList;
    RIRE_CachedImage* cached = new RIRE_CachedImage(m_pDocument, image, &m_Services);
    void** slot = images && cached ? m_Images.ValueSlot(image) : nullptr;
    // The slot is filled only after the image is in the list; on failure the still empty slot is
    // removed, so Clear does not meet a null list.
    if (!slot || !images->m_Items.Add(cached)) {
      delete cached;
      if (slot) m_Images.Remove(image);
      delete images;
      return;
    }
    *slot = images;
  }
  for (int32_t i = 0; i < images->m_Items.GetSize(); ++i) {
    RIRE_CachedImage* cached = images->m_Items.GetAt(i);
    const uint32_t before = cached->m_CachedSize;
    cached->ResetBitmap(bitmap);
    // The unsigned difference turns signed here: from 1000 to 400 bytes gives -600. With several
    // images in the list, the last one's change remains.
    m_SizeChange = static_cast<int32_t>(cached->m_CachedSize - before);
  }
}
