#include "core/pdf/document/engine_startup.h"

#include "core/codec/codec_module_set.h"
#include "core/pdf/document/module_manager.h"

namespace {

CCodec_ModuleSet* g_pCodecModules = nullptr;

}  // namespace

bool StartPdfEngine() {
  if (RIRE_ModuleManager::Get()) return true;
  g_pCodecModules = CreateCodecModuleSet();
  // The graphics engine's module is made here, after the codec set, and given the same set;
  // the graphics engine does not exist yet.
  if (!RIRE_ModuleManager::Create()) {
    DestroyCodecModuleSet(g_pCodecModules);
    g_pCodecModules = nullptr;
    return false;
  }
  RIRE_ModuleManager* manager = RIRE_ModuleManager::Get();
  manager->SetCodecModules(g_pCodecModules);
  manager->InstallPageModule();
  manager->InstallRenderModule();
  return true;
}

void StopPdfEngine() {
  // The manager only points at the set and never uses it while it is destroyed, so the set
  // may go first.
  if (g_pCodecModules) {
    if (RIRE_ModuleManager* manager = RIRE_ModuleManager::Get()) manager->SetCodecModules(nullptr);
    DestroyCodecModuleSet(g_pCodecModules);
    g_pCodecModules = nullptr;
  }
  RIRE_ModuleManager::Destroy();
  // The graphics engine's module is destroyed here, last, once it exists.
}

CCodec_ModuleSet* GetEngineCodecModules() {
  return g_pCodecModules;
}
