/*
 * Checks which slots of a new module set are filled and how the set is destroyed. The destruction
 * test swaps fakes into two slots; their destructors append to a shared string, which shows what
 * was deleted and in which order.
 */
#include "core/codec/codec_module_set.h"

#include <gtest/gtest.h>

#include <string>

#include "core/codec/bmp_module.h"
#include "core/codec/gif_module.h"

namespace {

// Written by the fakes' destructors; clear it before each destruction that is to be checked.
std::string g_destroyed;

class FakeGifModule : public CCodec_GifModule {
 public:
  ~FakeGifModule() override { g_destroyed += "gif "; }
};
class FakeBmpModule : public CCodec_BmpModule {
 public:
  ~FakeBmpModule() override { g_destroyed += "bmp "; }
};

TEST(CodecModuleSet, BuiltModulesArePresentAndTheRestNull) {
  CCodec_ModuleSet* set = CreateCodecModuleSet();
  ASSERT_NE(set, nullptr);
  EXPECT_NE(set->m_pBasicModule, nullptr);
  EXPECT_NE(set->m_pASCIIHexModule, nullptr);
  EXPECT_NE(set->m_pFlateModule, nullptr);
  EXPECT_NE(set->m_pFaxModule, nullptr);
  EXPECT_NE(set->m_pJpegModule, nullptr);
  EXPECT_NE(set->m_pIccModule, nullptr);
  EXPECT_NE(set->m_pJpxModule, nullptr);
  EXPECT_NE(set->m_pJbig2Module, nullptr);
  EXPECT_NE(set->m_pPngModule, nullptr);
  EXPECT_NE(set->m_pGifModule, nullptr);
  EXPECT_NE(set->m_pBmpModule, nullptr);
  EXPECT_NE(set->m_pTiffModule, nullptr);
  EXPECT_EQ(set->m_pReserved, nullptr);
  DestroyCodecModuleSet(set);
  // Destroying a null set must be harmless.
  DestroyCodecModuleSet(nullptr);
}

TEST(CodecModuleSet, DestroySkipsNullSlotsAndDeletesTheRestInOrder) {
  CCodec_ModuleSet* set = CreateCodecModuleSet();
  ASSERT_NE(set, nullptr);
  // The set owns its modules, so the real ones are deleted before their slots are overwritten.
  delete set->m_pGifModule;
  delete set->m_pBmpModule;
  set->m_pBmpModule = new FakeBmpModule;
  set->m_pGifModule = nullptr;
  g_destroyed.clear();
  DestroyCodecModuleSet(set);  // GIF slot null
  EXPECT_EQ(g_destroyed, "bmp ");

  set = CreateCodecModuleSet();
  delete set->m_pGifModule;
  delete set->m_pBmpModule;
  // The BMP fake is created first, yet GIF must be destroyed first: the order comes from the set,
  // not from creation.
  set->m_pBmpModule = new FakeBmpModule;
  set->m_pGifModule = new FakeGifModule;
  g_destroyed.clear();
  DestroyCodecModuleSet(set);
  EXPECT_EQ(g_destroyed, "gif bmp ");
}

}  // namespace
