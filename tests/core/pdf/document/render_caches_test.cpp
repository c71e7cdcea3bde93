// Transfer tables, Type 3 glyph caches, the font cache and the page image cache, with small test
// functions and bitmaps standing in for the page-content layer and the graphics engine.
#include "core/pdf/document/render_caches.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/runtime/memory_manager.h"

namespace {

// A test function: its PDF object is a number naming its behaviour.
struct TestFunction {
  int mode;  // 0 identity, 1 always 1, 2 seventeen outputs
};
// The byte count doubles as a label: tests tell one bitmap from another by it, and
// m_BitmapMemorySize reports it as the memory size.
struct TestBitmap {
  uint32_t bytes;
};
// Balance of everything the services make and destroy: functions, the font cache and bitmaps. A
// bitmap a test makes itself with new and hands to a cache must be added by hand, because its
// destruction through m_DestroyBitmap lowers the count.
int g_Live = 0;
int g_FontCacheSweeps = 0;

// The service lambdas capture nothing, so they can be stored as plain function pointers; that is
// why the counters they update are globals.
RIRE_RenderCacheServices TestServices() {
  RIRE_RenderCacheServices services = {};
  services.m_LoadFunction = [](RIRE_Document*, RIRE_Object* object) -> void* {
    // A null object or one that does not resolve to a number yields no function and leaves g_Live
    // alone.
    RIRE_Object* direct = object ? object->Resolve() : nullptr;
    if (!direct || direct->GetType() != kPDFObjNumber) return nullptr;
    ++g_Live;
    return new TestFunction{direct->GetInteger()};
  };
  services.m_CallFunction = [](void* function, const float* inputs, int32_t, float* outputs, int32_t* count) {
    const int mode = static_cast<TestFunction*>(function)->mode;
    // Modes 0 and 2 both echo the first input. Mode 2 differs only in the output count that
    // m_CountOutputs reports.
    outputs[0] = mode == 1 ? 1.0f : inputs[0];
    *count = 1;
    return 1;
  };
  services.m_CountOutputs = [](void* function) {
    return static_cast<TestFunction*>(function)->mode == 2 ? 17 : 1;
  };
  services.m_DestroyFunction = [](void* function) {
    --g_Live;
    delete static_cast<TestFunction*>(function);
  };
  services.m_MakeFontCache = []() -> void* {
    ++g_Live;
    // The mode has no meaning here: the font cache only has to be a distinct, non-null allocation
    // that m_DestroyFontCache can delete as the same type.
    return new TestFunction{9};
  };
  services.m_ReleaseUnusedFontEntries = [](void*) { ++g_FontCacheSweeps; };
  services.m_DestroyFontCache = [](void* cache) {
    --g_Live;
    delete static_cast<TestFunction*>(cache);
  };
  services.m_CopyBitmap = [](void* bitmap) -> void* {
    ++g_Live;
    return new TestBitmap(*static_cast<TestBitmap*>(bitmap));
  };
  services.m_DestroyBitmap = [](void* bitmap) {
    --g_Live;
    delete static_cast<TestBitmap*>(bitmap);
  };
  services.m_BitmapMemorySize = [](void* bitmap) { return static_cast<TestBitmap*>(bitmap)->bytes; };
  return services;
}

// A document pointer is only carried, never used, by these caches.
RIRE_Document* const kSomeDocument = reinterpret_cast<RIRE_Document*>(0x1000);

class RenderCaches : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counters are globals and would otherwise carry over from the previous test.
    g_Live = g_FontCacheSweeps = 0;
    const RIRE_RenderCacheServices services = TestServices();
    m_Caches = RIRE_RenderCaches::Create(kSomeDocument, &services);
    // From here on the font cache accounts for 1 in g_Live.
    ASSERT_NE(m_Caches->m_pFontCache, nullptr);
  }
  void TearDown() override {
    delete m_Caches;
    EXPECT_EQ(g_Live, 0) << "everything made is destroyed with the caches";
  }
  RIRE_RenderCaches* m_Caches = nullptr;
};

TEST_F(RenderCaches, TransferTablesAreCountedAndClearedWhenOnlyTheCacheHoldsThem) {
  RIRE_Number* identity = RIRE_Number::Create(0);
  RIRE_TransferTable* table = m_Caches->AcquireTransferTable(identity);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->m_bIdentity, 1);
  EXPECT_EQ(m_Caches->AcquireTransferTable(identity), table);
  auto* entry = static_cast<RIRE_CountedEntry*>(m_Caches->m_TransferTables.FindValue(identity));
  // Two acquisitions plus the cache's own hold make 3, so a count of 1 means that nobody but the
  // cache holds the entry.
  EXPECT_EQ(entry->m_Count, 3u);
  m_Caches->ReleaseTransferTable(identity);
  m_Caches->Clear(0);
  EXPECT_NE(m_Caches->m_TransferTables.FindValue(identity), nullptr) << "still held";
  m_Caches->ReleaseTransferTable(identity);
  // The entry may still be read through the old pointer because no Clear has run since the last
  // release; the next one drops it.
  EXPECT_EQ(entry->m_Count, 1u);
  m_Caches->Clear(0);
  EXPECT_EQ(m_Caches->m_TransferTables.FindValue(identity), nullptr);
  EXPECT_EQ(g_FontCacheSweeps, 2) << "without force the font cache only lets go of unused entries";
  RIRE_Object::Release(identity);
}

TEST_F(RenderCaches, TransferSamplesFollowTheFunctions) {
  RIRE_Number* one = RIRE_Number::Create(1);
  RIRE_TransferTable* constant = m_Caches->AcquireTransferTable(one);
  ASSERT_NE(constant, nullptr);
  EXPECT_EQ(constant->m_bIdentity, 0);
  // A single function fills the other components too: component 1 is checked here, and an output
  // of 1.0 scales to 255.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(constant->m_Samples[1][i], 255);

  RIRE_Array* pair = RIRE_Array::Create();
  pair->AppendInteger(0);
  pair->AppendInteger(0);
  EXPECT_EQ(m_Caches->AcquireTransferTable(pair), nullptr) << "three functions or one";

  RIRE_Array* three = RIRE_Array::Create();
  three->AppendInteger(1);
  three->AppendInteger(2);
  three->AppendInteger(0);
  RIRE_TransferTable* mixed = m_Caches->AcquireTransferTable(three);
  ASSERT_NE(mixed, nullptr);
  // Each array element drives its own component: element 0 is the constant function, so input 10
  // gives 255, while element 2 is the identity and keeps 10.
  EXPECT_EQ(mixed->m_Samples[0][10], 255);
  EXPECT_EQ(mixed->m_Samples[1][10], 10) << "too many outputs: the input passes through";
  EXPECT_EQ(mixed->m_Samples[2][10], 10);

  RIRE_Number* wide = RIRE_Number::Create(2);
  RIRE_TransferTable* unevaluated = m_Caches->AcquireTransferTable(wide);
  ASSERT_NE(unevaluated, nullptr);
  // The same seventeen-output function that passes its input through as one of three leaves the
  // samples at 0 when it stands alone: input 200 gives 0, not 200.
  EXPECT_EQ(unevaluated->m_Samples[0][200], 0);
  for (RIRE_Object* object : {static_cast<RIRE_Object*>(one), static_cast<RIRE_Object*>(pair),
                              static_cast<RIRE_Object*>(three), static_cast<RIRE_Object*>(wide)})
    RIRE_Object::Release(object);
}

TEST_F(RenderCaches, BusyType3CacheIsSkippedAndForceDropsEverything) {
  int key = 0;
  // The entry is built by hand with a count of 1, which an unforced Clear would normally drop.
  // Only the held lock can keep it alive below.
  auto* entry = static_cast<RIRE_CountedEntry*>(CoreMemAlloc(sizeof(RIRE_CountedEntry)));
  *entry = {new RIRE_Type3GlyphCache(nullptr, &m_Caches->m_Services), 1, 0};
  *m_Caches->m_Type3Caches.ValueSlot(&key) = entry;
  // Flags shared with the thread that holds the lock.
  std::atomic<bool> locked{false};
  std::atomic<bool> done{false};
  std::thread busy([&] {
    // A second thread holds the lock, so Clear meets a lock its own thread does not own.
    m_Caches->m_Type3Lock.Lock();
    // Set after the lock is taken; set earlier, the main thread could call Clear while the lock
    // was still free.
    locked = true;
    while (!done) std::this_thread::yield();
    m_Caches->m_Type3Lock.Unlock();
  });
  while (!locked) std::this_thread::yield();
  // Clear must skip the busy cache rather than wait: the other thread unlocks only once done is
  // set, which happens after this call, so waiting would hang the test.
  m_Caches->Clear(0);
  EXPECT_NE(m_Caches->m_Type3Caches.FindValue(&key), nullptr);
  done = true;
  busy.join();
  // A count of 5 looks like four outside holders; a forced Clear drops the entry regardless, and
  // the font cache with it.
  entry->m_Count = 5;
  m_Caches->Clear(1);
  EXPECT_EQ(m_Caches->m_Type3Caches.FindValue(&key), nullptr);
  EXPECT_EQ(m_Caches->m_pFontCache, nullptr);
}

TEST_F(RenderCaches, Type3GlyphCachesAreCountedAndDestroyTheirBitmaps) {
  RIRE_Font* font = reinterpret_cast<RIRE_Font*>(0x2000);  // a key only
  RIRE_Type3GlyphCache* cache = m_Caches->AcquireType3Cache(font);
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->GetFont(), font);
  EXPECT_EQ(m_Caches->AcquireType3Cache(font), cache);
  EXPECT_EQ(static_cast<RIRE_CountedEntry*>(m_Caches->m_Type3Caches.FindValue(font))->m_Count, 3u);
  // Glyph 0 and glyph 65 at two sizes; a second bitmap of the same glyph and size replaces the first.
  ++g_Live;
  // The cache takes over the bitmap and later destroys it through the services, which is why
  // g_Live is raised by hand before each Store.
  ASSERT_NE(cache->Store("10 0 0 10", 0, new TestBitmap{1}, -1, 9), nullptr);
  ++g_Live;
  ASSERT_NE(cache->Store("10 0 0 10", 65, new TestBitmap{2}, 0, 8), nullptr);
  ++g_Live;
  ASSERT_NE(cache->Store("20 0 0 20", 65, new TestBitmap{3}, 0, 16), nullptr);
  ++g_Live;
  ASSERT_NE(cache->Store("20 0 0 20", 65, new TestBitmap{4}, 1, 17), nullptr);
  // Four bitmaps were stored and one was replaced, leaving 3 beside the font cache.
  EXPECT_EQ(g_Live, 1 + 3) << "the replaced bitmap is destroyed (the font cache is the 1)";
  const RIRE_Type3GlyphBitmap* glyph = cache->Lookup("20 0 0 20", 65);
  ASSERT_NE(glyph, nullptr);
  EXPECT_EQ(static_cast<TestBitmap*>(glyph->m_pBitmap)->bytes, 4u);
  EXPECT_EQ(glyph->m_Top, 17);
  ASSERT_NE(cache->Lookup("10 0 0 10", 0), nullptr);
  // A miss on either half of the key gives null: here the size is known but the glyph is not, and
  // next the glyph is known but the size is not.
  EXPECT_EQ(cache->Lookup("10 0 0 10", 1), nullptr);
  EXPECT_EQ(cache->Lookup("30 0 0 30", 65), nullptr);
  m_Caches->ReleaseType3Cache(font);
  m_Caches->Clear(0);
  EXPECT_NE(m_Caches->m_Type3Caches.FindValue(font), nullptr) << "still held";
  m_Caches->ReleaseType3Cache(font);
  m_Caches->Clear(0);
  EXPECT_EQ(m_Caches->m_Type3Caches.FindValue(font), nullptr);
  EXPECT_EQ(g_Live, 1) << "the glyph bitmaps go with the cache; the font cache stays";
}

TEST(PageImageCache, ResetImageCachesCopiesAndKnowsJpegFilters) {
  // This test does not use the fixture, so it resets the counter itself and has no font cache in
  // the balance.
  g_Live = 0;
  const RIRE_RenderCacheServices services = TestServices();
  RIRE_PageImageCache* cache = RIRE_PageImageCache::Create(nullptr, kSomeDocument, &services);
  RIRE_Dictionary* dictionary = RIRE_Dictionary::Create();
  dictionary->SetInteger("Width", 4);
  dictionary->SetInteger("Height", 3);
  RIRE_Array* filters = RIRE_Array::Create();
  filters->AppendName("FlateDecode");
  // The JPEG filter comes second, so the probe below has to look past the first entry of the
  // chain.
  filters->AppendName("DCTDecode");
  dictionary->SetAt("Filter", filters);
  RIRE_Stream* image = RIRE_Stream::Create(nullptr, 0, dictionary);

  cache->ResetImage(image, nullptr);
  EXPECT_EQ(cache->m_Images.GetCount(), 0u) << "nothing cached and no bitmap: nothing happens";
  // The bitmap lives on the stack, so the cache must keep a copy: m_DestroyBitmap deletes what it
  // is given.
  TestBitmap bitmap{48};
  cache->ResetImage(image, &bitmap);
  ASSERT_EQ(cache->m_Images.GetCount(), 1u);
  EXPECT_EQ(cache->m_SizeChange, 48);
  EXPECT_EQ(g_Live, 1) << "the cache holds its own copy";
  cache->ResetImage(image, nullptr);
  // The size change belongs to the last call and is not a running total, which would be 48 - 48 =
  // 0 here.
  EXPECT_EQ(cache->m_SizeChange, -48);
  EXPECT_EQ(g_Live, 0);

  RIRE_CachedImage probe(kSomeDocument, image, &services);
  EXPECT_EQ(probe.m_bJpeg, 1);
  EXPECT_EQ(probe.m_Width, 4);
  EXPECT_EQ(probe.m_Height, 3);
  RIRE_PageImageCache::Destroy(cache);
  RIRE_Object::Release(image);
  EXPECT_EQ(g_Live, 0);
}

}  // namespace
