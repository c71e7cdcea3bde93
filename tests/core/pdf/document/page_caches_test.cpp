// Counting, sharing and clearing of the page caches, with small test kinds standing in for the
// fonts, colour spaces, patterns, images and ICC profiles of the page-content layer.
#include "core/pdf/document/page_caches.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_loader.h"
#include "core/runtime/memory_manager.h"

namespace {

// Each builder callback hands one of these out under its cache's own pointer type. The kind tells
// which callback made it: 1 font, 2 colour space, 3 pattern, 4 image, 5 ICC profile.
struct TestObject {
  int kind;
};
// Shared by the callbacks, which capture nothing and so can only count through file-wide
// variables. SetUp resets both before each test.
int g_Built = 0;
int g_Destroyed = 0;

void* Build(int kind) {
  ++g_Built;
  return new TestObject{kind};
}
// Takes void* so that it can be installed directly for fonts and images. The typed release
// callbacks pass their pointer back through void*, which undoes the cast made by their builder.
void Destroy(void* object) {
  ++g_Destroyed;
  delete static_cast<TestObject*>(object);
}

RIRE_PageCacheBuilders TestBuilders() {
  RIRE_PageCacheBuilders builders = {};
  builders.m_BuildFont = [](RIRE_Document*, RIRE_Dictionary*) { return Build(1); };
  builders.m_DestroyFont = Destroy;
  builders.m_BuildColorSpace = [](RIRE_Document*, RIRE_Object*) {
    return static_cast<RIRE_ColorSpace*>(Build(2));
  };
  builders.m_ReleaseColorSpace = [](RIRE_ColorSpace* space) { Destroy(space); };
  builders.m_BuildPattern = [](RIRE_Document*, RIRE_Object*, int32_t, const CQV_Matrix&) {
    return static_cast<RIRE_Pattern*>(Build(3));
  };
  builders.m_DestroyPattern = [](RIRE_Pattern* pattern) { Destroy(pattern); };
  builders.m_BuildImage = [](RIRE_Document*, RIRE_Stream*) { return Build(4); };
  builders.m_DestroyImage = Destroy;
  builders.m_BuildIccProfile = [](const uint8_t*, uint32_t, int32_t) {
    return static_cast<IccProfileRecord*>(Build(5));
  };
  builders.m_DestroyIccProfile = [](IccProfileRecord* profile) { Destroy(profile); };
  return builders;
}

// The spare byte keeps the allocation above zero for empty data and is not part of the stream's
// size. Neither the buffer nor the dictionary is freed here; callers release only the stream.
RIRE_Stream* MemoryStream(const std::string& data) {
  uint8_t* bytes = static_cast<uint8_t*>(CoreMemAlloc(data.size() + 1));
  CoreMemCopy(bytes, data.data(), data.size());
  return RIRE_Stream::Create(bytes, data.size(), RIRE_Dictionary::Create());
}

class PageCaches : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Built = g_Destroyed = 0;
    const RIRE_PageCacheBuilders builders = TestBuilders();
    // A null document is enough because the test builders ignore that argument.
    m_Caches = RIRE_PageCaches::Create(nullptr, &builders);
    m_Font = RIRE_Dictionary::Create();
  }
  void TearDown() override {
    // The caches must go before the counters are compared, since objects that are still cached are
    // destroyed only by this delete. The font dictionary, which served as the key, is released
    // last.
    delete m_Caches;
    EXPECT_EQ(g_Built, g_Destroyed) << "every built object is destroyed with the caches";
    RIRE_Object::Release(m_Font);
  }
  RIRE_PageCaches* m_Caches = nullptr;
  RIRE_Dictionary* m_Font = nullptr;
};

TEST_F(PageCaches, AcquireAddsOneReleaseTakesOneClearDropsWhatOnlyTheCacheHolds) {
  void* font = m_Caches->AcquireFont(m_Font, 0);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(m_Caches->AcquireFont(m_Font, 0), font);
  RIRE_CountedEntry* entry = m_Caches->LookupFontEntry(m_Font);
  ASSERT_NE(entry, nullptr);
  // One count belongs to the cache itself and two to the acquires, so 1 + 2 = 3. After one release
  // it is 2, and a clear leaves the font alone until the count is down to the cache's own 1.
  EXPECT_EQ(entry->m_Count, 3u);
  m_Caches->ReleaseFont(m_Font, 0);
  m_Caches->Clear(0);
  EXPECT_EQ(g_Destroyed, 0) << "a caller still holds the font";
  m_Caches->ReleaseFont(m_Font, 0);
  EXPECT_EQ(entry->m_Count, 1u);
  m_Caches->Clear(0);
  EXPECT_EQ(g_Destroyed, 1);
  EXPECT_EQ(m_Caches->LookupFontEntry(m_Font), entry) << "the entry stays for the next build";
  EXPECT_EQ(entry->m_pObject, nullptr);
  // The emptied entry is filled again by a second build, and its count restarts at 1 for the cache
  // plus 1 for this caller.
  EXPECT_NE(m_Caches->AcquireFont(m_Font, 0), nullptr);
  EXPECT_EQ(g_Built, 2);
  EXPECT_EQ(entry->m_Count, 2u);
}

TEST_F(PageCaches, FindOnlyBuildsNothing) {
  // With 1 as second argument a miss gives null instead of a build. A null dictionary gives null
  // even when building is allowed.
  EXPECT_EQ(m_Caches->AcquireFont(m_Font, 1), nullptr);
  EXPECT_EQ(g_Built, 0);
  EXPECT_EQ(m_Caches->AcquireFont(nullptr, 0), nullptr);
}

TEST_F(PageCaches, ForcedFontReleaseNeverDestroysAFontSomeoneHolds) {
  void* font = m_Caches->AcquireFont(m_Font, 0);
  m_Caches->AcquireFont(m_Font, 0);
  // Apart from this forced release the calls match the first test, where the last plain release
  // left a count of 1 for the cache. Here that last release destroys the font and removes its
  // entry.
  m_Caches->ReleaseFont(m_Font, 1);
  EXPECT_EQ(g_Destroyed, 0);
  m_Caches->Clear(0);
  EXPECT_EQ(g_Destroyed, 0) << "the other holder keeps it through a clear";
  EXPECT_EQ(static_cast<TestObject*>(font)->kind, 1);
  m_Caches->ReleaseFont(m_Font, 0);
  EXPECT_EQ(g_Destroyed, 1) << "the last holder's release destroys it";
  EXPECT_EQ(m_Caches->LookupFontEntry(m_Font), nullptr);
}

TEST_F(PageCaches, ColorSpaceArraysAreCountedAndSingleElementsAreNot) {
  RIRE_Array* single = RIRE_Array::Create();
  single->AppendName("DeviceRGB");
  // The test builder never returns null, so this null is the cache's own answer for a one-element
  // array, and there is nothing to release.
  EXPECT_EQ(m_Caches->AcquireColorSpace(single, nullptr), nullptr);
  RIRE_Array* indexed = RIRE_Array::Create();
  indexed->AppendName("Indexed");
  indexed->AppendName("DeviceRGB");
  void* space = m_Caches->AcquireColorSpace(indexed, nullptr);
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(m_Caches->FindColorSpace(indexed), space);
  // A successful find counts as a holder too: 1 for the cache, 1 for the acquire and 1 for the
  // find. The third release below therefore takes the cache's own count and destroys the object.
  EXPECT_EQ(m_Caches->LookupColorSpaceEntry(indexed)->m_Count, 3u);
  m_Caches->ReleaseColorSpace(indexed);
  m_Caches->ReleaseColorSpace(indexed);
  m_Caches->ReleaseColorSpace(indexed);
  EXPECT_EQ(g_Destroyed, 1);
  EXPECT_NE(m_Caches->LookupColorSpaceEntry(indexed), nullptr) << "colour-space entries stay";
  EXPECT_EQ(m_Caches->FindColorSpace(indexed), nullptr);
  RIRE_Object::Release(single);
  RIRE_Object::Release(indexed);
}

TEST_F(PageCaches, PatternsNeedAKnownTypeUnlessShading) {
  RIRE_Dictionary* pattern = RIRE_Dictionary::Create();
  pattern->SetInteger("PatternType", 7);
  EXPECT_EQ(m_Caches->AcquirePattern(pattern, 0, CQV_Matrix()), nullptr);
  // With 1 as second argument the PatternType check is passed over, so the same dictionary that
  // was refused above now builds.
  EXPECT_NE(m_Caches->AcquirePattern(pattern, 1, CQV_Matrix()), nullptr);
  m_Caches->ReleasePattern(pattern);
  EXPECT_EQ(m_Caches->LookupPatternEntry(pattern)->m_Count, 1u);
  RIRE_Object::Release(pattern);
}

TEST_F(PageCaches, IdenticalIccProfilesShareOneObject) {
  RIRE_Stream* first = MemoryStream("profile bytes");
  RIRE_Stream* second = MemoryStream("profile bytes");
  RIRE_Stream* other = MemoryStream("other bytes");
  IccProfileRecord* profile = m_Caches->AcquireIccProfile(first, 3);
  ASSERT_NE(profile, nullptr);
  // The two streams are different objects with equal bytes, so the match is made on the data and
  // not on the stream pointer.
  EXPECT_EQ(m_Caches->AcquireIccProfile(second, 3), profile);
  EXPECT_NE(m_Caches->AcquireIccProfile(other, 3), profile);
  EXPECT_EQ(g_Built, 2);
  m_Caches->ReleaseIccProfile(second, profile);
  m_Caches->ReleaseIccProfile(first, profile);
  EXPECT_EQ(g_Destroyed, 0);
  m_Caches->Clear(0);
  // Only the shared profile had lost both its holders. The one built for the other stream is still
  // held and survives this clear.
  EXPECT_EQ(g_Destroyed, 1);
  // The digest went with the profile, so the data builds afresh.
  EXPECT_NE(m_Caches->AcquireIccProfile(second, 3), nullptr);
  EXPECT_EQ(g_Built, 3);
  // The other stream's profile and the rebuilt one were never released, so a clear with 0 would
  // keep them. This call comes before the streams they were acquired with are released.
  m_Caches->Clear(1);
  RIRE_Object::Release(first);
  RIRE_Object::Release(second);
  RIRE_Object::Release(other);
}

TEST_F(PageCaches, FontProgramsLoadDecodedAndForcedReleaseKeepsHeldLoaders) {
  RIRE_Stream* program = MemoryStream("41424344>");
  // The filter must be set before the first acquire, because the loader holds decoded data. The
  // hex pairs 41 42 43 44 give ABCD, and the > ends the data.
  program->GetDict()->SetName("Filter", "ASCIIHexDecode");
  RIRE_StreamLoader* loader = m_Caches->AcquireFontFile(program);
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(loader->GetData()), loader->GetSize()), "ABCD");
  EXPECT_EQ(m_Caches->AcquireFontFile(program), loader);
  m_Caches->ReleaseFontFile(program, 1);
  EXPECT_EQ(loader->GetSize(), 4u) << "another holder still reads it";
  m_Caches->ReleaseFontFile(program, 0);
  EXPECT_EQ(m_Caches->AcquireFontFile(program) == nullptr, false);
  m_Caches->ReleaseFontFile(program, 0);
  m_Caches->Clear(0);
  RIRE_Object::Release(program);
}

TEST_F(PageCaches, ClearSkipsACacheAnotherThreadHolds) {
  m_Caches->AcquireFont(m_Font, 0);
  m_Caches->ReleaseFont(m_Font, 0);
  std::thread holder([&] {
    CQV_LockScope scope(&m_Caches->m_FontLock);
    m_Caches->Clear(0);
  });
  holder.join();
  // The lock is recursive, so the holding thread itself may clear; another thread skips.
  m_Caches->AcquireFont(m_Font, 0);
  m_Caches->ReleaseFont(m_Font, 0);
  std::atomic<bool> locked = false;
  std::atomic<bool> done = false;
  // The two flags fix the order: the main thread clears only once the lock is held, and the lock
  // is kept until the result is checked. Clear must return without waiting, or neither thread
  // could go on.
  std::thread busy([&] {
    m_Caches->m_FontLock.Lock();
    locked = true;
    while (!done) std::this_thread::yield();
    m_Caches->m_FontLock.Unlock();
  });
  while (!locked) std::this_thread::yield();
  const int before = g_Destroyed;
  m_Caches->Clear(0);
  // This must not become an ASSERT: returning early would destroy a thread that is still joinable,
  // which ends the program.
  EXPECT_EQ(g_Destroyed, before) << "the busy font cache was skipped";
  done = true;
  busy.join();
  m_Caches->Clear(0);
  EXPECT_EQ(g_Destroyed, before + 1);
}

TEST_F(PageCaches, ObjectLocksAreMadeOncePerObject) {
  CQV_Lock* lock = m_Caches->GetObjectLock(m_Font);
  ASSERT_NE(lock, nullptr);
  // Callers can only exclude each other if they all get the same lock, hence the comparison of
  // pointers.
  EXPECT_EQ(m_Caches->GetObjectLock(m_Font), lock);
  EXPECT_EQ(m_Caches->GetObjectLock(nullptr), nullptr);
}

}  // namespace
