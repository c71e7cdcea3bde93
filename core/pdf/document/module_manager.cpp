#include "core/pdf/document/module_manager.h"

#include <atomic>
#include <initializer_list>

#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/stream_filter_decoding.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/wide_string.h"
#include "platform/win32/library_loader.h"

namespace {

// Made once at engine start-up and destroyed at shutdown. Atomic, so that two Create calls at
// once end with one instance and two Destroy calls free it once; a manager in use while another
// thread destroys it is the callers' error (every document is closed first).
std::atomic<RIRE_ModuleManager*> g_pModuleManager{nullptr};

constexpr int32_t kModulePathCapacity = 260;

void AppendPathPart(CQV_ByteString& folder, const CQV_ByteStringView& file) {
  const int32_t length = folder.GetLength();
  if (length > 0 && folder[length - 1] != '\\') folder += '\\';
  folder += file;
}

}  // namespace

// ---- default render module ------------------------------------------------------------------

RIRE_RenderCaches* RIRE_RenderModuleDef::MakeDocumentCaches(RIRE_Document*) {
  return nullptr;
}
void RIRE_RenderModuleDef::DestroyDocumentCaches(RIRE_RenderCaches*) {}
void RIRE_RenderModuleDef::ClearDocumentCaches(RIRE_RenderCaches*) {}
RIRE_RenderCaches* RIRE_RenderModuleDef::GetOwnCaches() {
  return nullptr;
}
RIRE_PageImageCache* RIRE_RenderModuleDef::MakePageCache(void*) {
  return nullptr;
}
void RIRE_RenderModuleDef::DestroyPageCache(RIRE_PageImageCache*) {}
int32_t* RIRE_RenderModuleDef::GetRenderSettings() {
  return nullptr;
}

// ---- working render module ------------------------------------------------------------------

RIRE_RenderModule::RIRE_RenderModule()
    : m_Services(RIRE_RenderCaches::GetRegisteredServices()),
      m_pOwnCaches(RIRE_RenderCaches::Create(nullptr, &m_Services)),
      m_Settings{0, 100} {}

RIRE_RenderModule::~RIRE_RenderModule() {
  if (m_pOwnCaches) m_pOwnCaches->Clear(1);
  delete m_pOwnCaches;
}

RIRE_RenderCaches* RIRE_RenderModule::MakeDocumentCaches(RIRE_Document* document) {
  return RIRE_RenderCaches::Create(document, &m_Services);
}

void RIRE_RenderModule::DestroyDocumentCaches(RIRE_RenderCaches* caches) {
  if (!caches) return;
  caches->Clear(1);
  delete caches;
}

void RIRE_RenderModule::ClearDocumentCaches(RIRE_RenderCaches* caches) {
  if (caches) caches->Clear(0);
}

RIRE_PageImageCache* RIRE_RenderModule::MakePageCache(void* page) {
  return RIRE_PageImageCache::Create(page, nullptr, &m_Services);
}

void RIRE_RenderModule::DestroyPageCache(RIRE_PageImageCache* cache) {
  if (cache) RIRE_PageImageCache::Destroy(cache);
}

// ---- default page module --------------------------------------------------------------------

RIRE_PageCaches* RIRE_PageModuleDef::MakeDocumentCaches(RIRE_Document*) {
  return nullptr;
}
void RIRE_PageModuleDef::ReleaseDocumentCaches(RIRE_Document*) {}
void RIRE_PageModuleDef::ClearDocumentCaches(RIRE_Document*) {}
RIRE_FontRegistry* RIRE_PageModuleDef::GetFontRegistry() {
  return nullptr;
}
void RIRE_PageModuleDef::ClearDocumentFonts(RIRE_Document*) {}
void RIRE_PageModuleDef::ReloadCMapData() {}
RIRE_ColorSpace* RIRE_PageModuleDef::GetStockColorSpace(uint32_t) {
  return nullptr;
}

// ---- working page module --------------------------------------------------------------------

namespace {

RIRE_ColorSpace* MakeStock(const RIRE_PageCacheBuilders& builders, int32_t family) {
  return builders.m_MakeStockColorSpace ? builders.m_MakeStockColorSpace(family) : nullptr;
}

}  // namespace

RIRE_PageModule::RIRE_PageModule()
    : m_Builders(RIRE_PageCaches::GetRegisteredBuilders()),
      m_pFontRegistry(new RIRE_FontRegistry),
      m_pDeviceGray(MakeStock(m_Builders, kColorSpaceDeviceGray)),
      m_pDeviceRGB(MakeStock(m_Builders, kColorSpaceDeviceRGB)),
      m_pDeviceCMYK(MakeStock(m_Builders, kColorSpaceDeviceCMYK)),
      m_pPattern(MakeStock(m_Builders, kColorSpacePattern)) {}

RIRE_PageModule::~RIRE_PageModule() {
  if (auto destroy = m_Builders.m_DestroyStockColorSpace) {
    for (RIRE_ColorSpace* space : {m_pPattern, m_pDeviceCMYK, m_pDeviceRGB, m_pDeviceGray})
      if (space) destroy(space);
  }
  delete m_pFontRegistry;
}

RIRE_PageCaches* RIRE_PageModule::MakeDocumentCaches(RIRE_Document* document) {
  return RIRE_PageCaches::Create(document, &m_Builders);
}

void RIRE_PageModule::ReleaseDocumentCaches(RIRE_Document* document) {
  if (!document || !document->m_pPageCaches) return;
  document->m_pPageCaches->Clear(1);
  delete document->m_pPageCaches;
  document->m_pPageCaches = nullptr;
}

void RIRE_PageModule::ClearDocumentCaches(RIRE_Document* document) {
  if (document && document->m_pPageCaches) document->m_pPageCaches->Clear(0);
}

void RIRE_PageModule::ClearDocumentFonts(RIRE_Document* document) {
  if (m_pFontRegistry) m_pFontRegistry->DropDocumentFonts(document);
}

void RIRE_PageModule::ReloadCMapData() {
  if (m_pFontRegistry) m_pFontRegistry->ReloadCMapData();
}

RIRE_ColorSpace* RIRE_PageModule::GetStockColorSpace(uint32_t family) {
  switch (family) {
    case kColorSpaceDeviceGray:
      return m_pDeviceGray;
    case kColorSpaceDeviceRGB:
      return m_pDeviceRGB;
    case kColorSpaceDeviceCMYK:
      return m_pDeviceCMYK;
    case kColorSpacePattern:
      return m_pPattern;
    default:
      return nullptr;
  }
}

// ---- manager --------------------------------------------------------------------------------

RIRE_ModuleManager::RIRE_ModuleManager()
    : m_FileBufferSize(512),
      m_pCodecModules(nullptr),
      m_pRenderModule(new RIRE_RenderModuleDef),
      m_pPageModule(new RIRE_PageModuleDef),
      m_pDebugModule(new RIRE_DebugModuleDef),
      m_pExtension(nullptr),
      m_pModuleMissing(nullptr),
      m_pNotify(nullptr),
      m_pHandlerMissing(nullptr),
      m_SecurityHandlers(10),
      m_pMemoryManager(CoreMemGetManager()) {
  m_Lock.Init();
}

RIRE_ModuleManager::~RIRE_ModuleManager() {
  int32_t position = m_ModuleFolders.FirstPosition();
  while (position) delete static_cast<CQV_ByteString*>(m_ModuleFolders.NextEntry(position));
  delete m_pPageModule;
  delete m_pRenderModule;
  delete m_pDebugModule;
  if (m_pExtension) m_pExtension->Release();
  m_Lock.Destroy();
}

bool RIRE_ModuleManager::Create() {
  if (g_pModuleManager.load()) return true;
  RIRE_ModuleManager* manager = new RIRE_ModuleManager;
  if (!manager) return false;
  RIRE_ModuleManager* expected = nullptr;
  // Another thread's instance that got there first is kept.
  if (!g_pModuleManager.compare_exchange_strong(expected, manager)) delete manager;
  return true;
}

void RIRE_ModuleManager::SetCodecModules(CCodec_ModuleSet* modules) {
  m_pCodecModules = modules;
  SetStreamCodecModules(modules);
}

void RIRE_ModuleManager::Destroy() {
  RIRE_ModuleManager* manager = g_pModuleManager.exchange(nullptr);
  if (manager && manager->m_pCodecModules) SetStreamCodecModules(nullptr);
  delete manager;
}

RIRE_ModuleManager* RIRE_ModuleManager::Get() {
  return g_pModuleManager.load();
}

void RIRE_ModuleManager::InstallPageModule() {
  delete m_pPageModule;
  m_pPageModule = new RIRE_PageModule;
}

void RIRE_ModuleManager::InstallRenderModule() {
  delete m_pRenderModule;
  m_pRenderModule = new RIRE_RenderModule;
}

CQV_ByteString RIRE_ModuleManager::GetSupportFilePath(const CQV_ByteStringView& moduleName,
                                                      const CQV_ByteStringView& fileName) {
  void* folder = nullptr;
  if (m_ModuleFolders.Find(moduleName.GetPtr(), moduleName.GetLength(), folder) && folder) {
    CQV_ByteString path = *static_cast<CQV_ByteString*>(folder);
    AppendPathPart(path, fileName);
    return path;
  }
  if (!m_SupportFolder.IsEmpty()) {
    CQV_ByteString path = m_SupportFolder;
    AppendPathPart(path, fileName);
    return path;
  }
  CQV_ByteString path = GetEngineModuleFolder();
  path += '\\';
  path += fileName;
  return path;
}

int32_t RIRE_ModuleManager::RequestModule(const char* moduleName) {
  return m_pModuleMissing ? m_pModuleMissing(moduleName) : 0;
}

void RIRE_ModuleManager::Notify(int32_t code, const char* text) {
  if (m_pNotify) m_pNotify(code, text);
}

RIRE_SecurityHandler* RIRE_ModuleManager::MakeSecurityHandler(const CQV_ByteStringView& filterName) {
  void* factory = nullptr;
  if (!m_SecurityHandlers.Find(filterName, factory) || !factory) return nullptr;
  void* parameter = nullptr;
  const CQV_ByteString paramKey(CQV_ByteStringView("_param_"), filterName);
  if (!m_SecurityHandlers.Find(paramKey.AsView(), parameter)) parameter = nullptr;
  return reinterpret_cast<RIRE_SecurityHandlerFactory>(factory)(parameter);
}

CQV_ByteString GetEngineModuleFolder() {
  // The module that holds this function: the add-in library inside a host program, so support
  // files are found beside the add-in and not beside the host's executable.
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&GetEngineModuleFolder), &module))
    module = nullptr;
  WCHAR path[kModulePathCapacity] = {};
  const DWORD length = module ? GetModuleFileNameW(module, path, kModulePathCapacity) : 0;
  if (length == 0 || length >= static_cast<DWORD>(kModulePathCapacity)) return CQV_ByteString();
  int32_t cut = static_cast<int32_t>(length);
  while (cut > 0 && path[cut - 1] != u'\\' && path[cut - 1] != u'/') --cut;
  if (cut > 0) --cut;  // drop the separator itself
  return CQV_ByteString::FromUnicode(CQV_WideString(path, cut));
}
