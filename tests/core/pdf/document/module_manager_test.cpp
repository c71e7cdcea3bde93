// The module manager: default modules until the working ones are installed, stock colour
// spaces, codec accessors, support-file paths and the security-handler lookup.
#include "core/pdf/document/module_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "core/pdf/colour/color_space.h"
#include "core/pdf/colour/colour_builders.h"
#include "core/pdf/document/pdf_document.h"

namespace {

class ModuleManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RIRE_ModuleManager::Get(), nullptr);
    ASSERT_TRUE(RIRE_ModuleManager::Create());
    m_pManager = RIRE_ModuleManager::Get();
    ASSERT_NE(m_pManager, nullptr);
  }
  void TearDown() override {
    RIRE_ModuleManager::Destroy();
    EXPECT_EQ(RIRE_ModuleManager::Get(), nullptr);
  }
  RIRE_ModuleManager* m_pManager = nullptr;
};

TEST_F(ModuleManagerTest, DefaultModulesGiveNothingUntilInstalled) {
  EXPECT_EQ(m_pManager->GetFileBufferSize(), 512u);
  EXPECT_EQ(m_pManager->GetPageModule()->GetStockColorSpace(kColorSpaceDeviceRGB), nullptr);
  {
    RIRE_Document document(nullptr);
    EXPECT_EQ(document.m_pPageCaches, nullptr);
    EXPECT_EQ(document.m_pRenderCaches, nullptr);
    EXPECT_EQ(document.GetPageCaches(), nullptr);
    EXPECT_EQ(document.GetRenderCaches(), nullptr);
  }
  // A document made before the working modules gets its caches on first request.
  RIRE_Document early(nullptr);
  m_pManager->InstallPageModule();
  m_pManager->InstallRenderModule();
  RIRE_PageCaches* pageCaches = early.GetPageCaches();
  ASSERT_NE(pageCaches, nullptr);
  EXPECT_EQ(pageCaches->GetDocument(), &early);
  EXPECT_EQ(early.GetPageCaches(), pageCaches);
  ASSERT_NE(early.GetRenderCaches(), nullptr);
  EXPECT_EQ(early.GetRenderCaches()->GetDocument(), &early);
}

TEST_F(ModuleManagerTest, WorkingModulesMakeCachesAndStockColorSpaces) {
  // The stock spaces are the colour layer's, which the start-up registers first.
  RegisterColorBuilders();
  m_pManager->InstallPageModule();
  m_pManager->InstallRenderModule();
  RIRE_PageModuleDef* pages = m_pManager->GetPageModule();
  for (uint32_t family :
       {kColorSpaceDeviceGray, kColorSpaceDeviceRGB, kColorSpaceDeviceCMYK, kColorSpacePattern}) {
    RIRE_ColorSpace* space = pages->GetStockColorSpace(family);
    ASSERT_NE(space, nullptr) << family;
    EXPECT_EQ(static_cast<uint32_t>(space->GetFamily()), family);
    EXPECT_EQ(pages->GetStockColorSpace(family), space);
  }
  for (uint32_t family : {0u, 4u, 10u, 12u}) EXPECT_EQ(pages->GetStockColorSpace(family), nullptr) << family;
  EXPECT_NE(pages->GetFontRegistry(), nullptr);

  RIRE_RenderModuleDef* render = m_pManager->GetRenderModule();
  ASSERT_NE(render->GetRenderSettings(), nullptr);
  EXPECT_EQ(render->GetRenderSettings()[0], 0);
  EXPECT_EQ(render->GetRenderSettings()[1], 100);
  ASSERT_NE(render->GetOwnCaches(), nullptr);
  EXPECT_EQ(render->GetOwnCaches()->GetDocument(), nullptr);

  RIRE_Document document(nullptr);
  EXPECT_NE(document.m_pPageCaches, nullptr);
  EXPECT_NE(document.m_pRenderCaches, nullptr);
}

TEST_F(ModuleManagerTest, CodecAccessorsFollowTheCodecSet) {
  EXPECT_EQ(m_pManager->AsciiHexCodec(), nullptr);
  EXPECT_EQ(m_pManager->FaxCodec(), nullptr);
  EXPECT_EQ(m_pManager->JpegCodec(), nullptr);
  EXPECT_EQ(m_pManager->JpxCodec(), nullptr);
  EXPECT_EQ(m_pManager->Jbig2Codec(), nullptr);
  EXPECT_EQ(m_pManager->IccCodec(), nullptr);
  EXPECT_EQ(m_pManager->FlateCodec(), nullptr);

  CCodec_ModuleSet* set = CreateCodecModuleSet();
  ASSERT_NE(set, nullptr);
  m_pManager->SetCodecModules(set);
  EXPECT_EQ(m_pManager->FlateCodec(), set->m_pFlateModule);
  EXPECT_EQ(m_pManager->AsciiHexCodec(), set->m_pASCIIHexModule);
  EXPECT_EQ(m_pManager->BasicCodec(), set->m_pBasicModule);
  EXPECT_NE(m_pManager->FlateCodec(), nullptr);
  m_pManager->SetCodecModules(nullptr);
  DestroyCodecModuleSet(set);
}

TEST_F(ModuleManagerTest, SupportFilesAreLookedForBesideTheEngineModule) {
  // Linked into the test program, the engine's module is the program itself.
  char self[PATH_MAX] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  ASSERT_GT(length, 0);
  const std::string program(self, static_cast<size_t>(length));
  const std::string folder = program.substr(0, program.find_last_of("/\\"));
  const CQV_ByteString path = m_pManager->GetSupportFilePath("Eastern Asian Language Support", "VPDFCJK.BIN");
  EXPECT_EQ(std::string(path.c_str()), folder + "\\VPDFCJK.BIN");
  EXPECT_EQ(std::string(GetEngineModuleFolder().c_str()), folder);
}

TEST_F(ModuleManagerTest, NothingIsRegisteredOrAnswered) {
  for (const char* name : {"Standard", "Adobe.PubSec", "FOPN_foweb", ""})
    EXPECT_EQ(m_pManager->MakeSecurityHandler(name), nullptr) << name;
  EXPECT_EQ(m_pManager->RequestModule("Eastern Asian Language Support"), 0);
  m_pManager->Notify(2, "Unsupported Blend Type");
  EXPECT_EQ(m_pManager->GetHandlerMissingCallback(), nullptr);
}

TEST_F(ModuleManagerTest, SecondCreateKeepsTheInstance) {
  EXPECT_TRUE(RIRE_ModuleManager::Create());
  EXPECT_EQ(RIRE_ModuleManager::Get(), m_pManager);
}

}  // namespace
