#include "core/codec/codec_module_set.h"

#include <gtest/gtest.h>

#include <string>

#include "core/codec/bmp_module.h"
#include "core/codec/gif_module.h"
#include "core/codec/guarded_int.h"

namespace {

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
  DestroyCodecModuleSet(nullptr);
}

TEST(CodecModuleSet, DestroySkipsNullSlotsAndDeletesTheRestInOrder) {
  CCodec_ModuleSet* set = CreateCodecModuleSet();
  ASSERT_NE(set, nullptr);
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
  set->m_pBmpModule = new FakeBmpModule;
  set->m_pGifModule = new FakeGifModule;
  g_destroyed.clear();
  DestroyCodecModuleSet(set);
  EXPECT_EQ(g_destroyed, "gif bmp ");
}

TEST(GuardedArithmetic, MarksOverflowAndNegativeResults) {
  struct Case {
    uint32_t a, b;
    uint32_t state;
  } unsignedProducts[] = {{0x10000, 0x10000, kGuardedOverflow}, {0xFFFF, 0x10001, 0}, {0, 0xFFFFFFFF, 0}};
  for (const Case& c : unsignedProducts) {
    GuardedUint32 product = GuardedUint32(c.a) * GuardedUint32(c.b);
    EXPECT_EQ(product.State(), c.state) << std::hex << c.a << " * " << c.b;
    if (!c.state) {
      EXPECT_EQ(product.Value(), c.a * c.b);
    }
  }
  EXPECT_EQ((GuardedUint32(0xFFFFFFFF) + GuardedUint32(1)).State(), kGuardedOverflow);
  EXPECT_EQ(GuardedUint32(5).CheckedMultiply(int32_t(-1)).State(), kGuardedNegative);
  EXPECT_EQ(GuardedUint32(5).CheckedMultiply(int32_t(3)).Value(), 15u);

  EXPECT_EQ((GuardedInt32(0x7FFFFFFF) + GuardedInt32(1)).State(), kGuardedOverflow);
  EXPECT_EQ((GuardedInt32(INT32_MIN) + GuardedInt32(-1)).State(), kGuardedNegative);
  EXPECT_EQ((GuardedInt32(-0x10000) * GuardedInt32(0x10000)).State(), kGuardedNegative);
  EXPECT_EQ((GuardedInt32(0x10000) * GuardedInt32(0x8000)).State(), kGuardedOverflow);
  EXPECT_EQ(GuardedInt32(-3).CheckedMultiply(uint16_t(7)).Value(), -21);
  EXPECT_EQ(GuardedInt32(0x7FFFFFFF).Add(uint32_t(1)).State(), kGuardedOverflow);

  // The state of an operand travels into every result built from it.
  GuardedUint32 bad = GuardedUint32(0x10000) * GuardedUint32(0x10000);
  bad += GuardedUint32(1);
  EXPECT_FALSE(bad.IsValid());
}

}  // namespace
