#include "core/pdf/engine/engine_startup.h"

#include "core/codec/codec_module_set.h"
#include "core/graphics/graphics_root.h"
#include "core/pdf/colour/colour_builders.h"
#include "core/pdf/document/annotation_list.h"
#include "core/pdf/document/module_manager.h"
#include "core/pdf/font/font_builders.h"
#include "core/pdf/form/widget_appearance.h"
#include "core/pdf/image/image_builders.h"

namespace {

CCodec_ModuleSet* g_pCodecModules = nullptr;

}  // namespace

bool StartPdfEngine() {
  if (RIRE_ModuleManager::Get()) return true;
  // The page module installed below takes its stock spaces and cache builders from these.
  RegisterColorBuilders();
  RegisterImageBuilders();
  RegisterFontBuilders();
  g_pCodecModules = CreateCodecModuleSet();
  // The graphics root comes after the codec set and holds the same set. Code that runs while the
  // engine is up reaches the root without checking, so an engine without one does not start.
  CreateGraphicsRoot();
  CQV_GraphicsRoot* root = GetGraphicsRoot();
  if (root) root->m_pCodecModules = g_pCodecModules;
  if (!root || !RIRE_ModuleManager::Create()) {
    DestroyCodecModuleSet(g_pCodecModules);
    g_pCodecModules = nullptr;
    DestroyGraphicsRoot();
    return false;
  }
  RIRE_ModuleManager* manager = RIRE_ModuleManager::Get();
  manager->SetCodecModules(g_pCodecModules);
  manager->InstallPageModule();
  manager->InstallRenderModule();
  // Annotation lists of forms that ask for appearances regenerate their widgets through it.
  InstallWidgetAppearanceGenerator(&GenerateWidgetAppearance);
  return true;
}

void StopPdfEngine() {
  InstallWidgetAppearanceGenerator(nullptr);
  // The manager only points at the set and never uses it while it is destroyed, so the set
  // may go first.
  if (g_pCodecModules) {
    if (RIRE_ModuleManager* manager = RIRE_ModuleManager::Get()) manager->SetCodecModules(nullptr);
    if (CQV_GraphicsRoot* root = GetGraphicsRoot()) root->m_pCodecModules = nullptr;
    DestroyCodecModuleSet(g_pCodecModules);
    g_pCodecModules = nullptr;
  }
  RIRE_ModuleManager::Destroy();
  DestroyGraphicsRoot();
}

CCodec_ModuleSet* GetEngineCodecModules() {
  return g_pCodecModules;
}
