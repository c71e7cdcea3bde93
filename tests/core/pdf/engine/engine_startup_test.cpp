// Starting and stopping the engine: every layer's cache builders handed over, one codec set
// shared by the module manager and the graphics root, working page and render modules, a second
// start that changes nothing, and a full stop.
#include "core/pdf/engine/engine_startup.h"

#include <gtest/gtest.h>

#include "core/codec/codec_module_set.h"
#include "core/graphics/graphics_root.h"
#include "core/pdf/document/module_manager.h"
#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/render_caches.h"

namespace {

TEST(EngineStartupTest, StartMakesTheSharedSetAndWorkingModules) {
  ASSERT_EQ(RIRE_ModuleManager::Get(), nullptr);
  ASSERT_EQ(GetGraphicsRoot(), nullptr);
  ASSERT_TRUE(StartPdfEngine());
  const RIRE_PageCacheBuilders& builders = RIRE_PageCaches::GetRegisteredBuilders();
  EXPECT_NE(builders.m_BuildColorSpace, nullptr);
  EXPECT_NE(builders.m_BuildImage, nullptr);
  EXPECT_NE(builders.m_BuildFont, nullptr);
  // Every service the render caches call has its provider; cached images keep no graphics
  // object of their own, so that slot stays empty.
  const RIRE_RenderCacheServices& services = RIRE_RenderCaches::GetRegisteredServices();
  for (const void* slot :
       {(const void*)services.m_LoadFunction, (const void*)services.m_CallFunction,
        (const void*)services.m_CountOutputs, (const void*)services.m_DestroyFunction,
        (const void*)services.m_MakeFontCache, (const void*)services.m_ReleaseUnusedFontEntries,
        (const void*)services.m_DestroyFontCache, (const void*)services.m_CopyBitmap,
        (const void*)services.m_DestroyBitmap, (const void*)services.m_BitmapMemorySize})
    EXPECT_NE(slot, nullptr);
  RIRE_ModuleManager* manager = RIRE_ModuleManager::Get();
  ASSERT_NE(manager, nullptr);
  CCodec_ModuleSet* set = GetEngineCodecModules();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(manager->GetCodecModules(), set);
  CQV_GraphicsRoot* root = GetGraphicsRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->m_pCodecModules, set);
  EXPECT_NE(manager->FlateCodec(), nullptr);
  EXPECT_NE(manager->GetPageModule()->GetStockColorSpace(kColorSpaceDeviceRGB), nullptr);
  EXPECT_NE(manager->GetRenderModule()->GetOwnCaches(), nullptr);

  ASSERT_TRUE(StartPdfEngine());
  EXPECT_EQ(RIRE_ModuleManager::Get(), manager);
  EXPECT_EQ(GetEngineCodecModules(), set);
  EXPECT_EQ(GetGraphicsRoot(), root);

  StopPdfEngine();
  EXPECT_EQ(RIRE_ModuleManager::Get(), nullptr);
  EXPECT_EQ(GetGraphicsRoot(), nullptr);
  EXPECT_EQ(GetEngineCodecModules(), nullptr);
  StopPdfEngine();  // stopping a stopped engine does nothing
}

}  // namespace
