// The PDF engine's process-wide registry: the codec modules, the page and render modules that
// make the per-document caches, a debug module, the syntax parser's buffer size, the lookup of
// support files and the table of security-handler factories. One instance per process, made by
// the engine start-up step before any document is opened and destroyed at its shutdown.
#pragma once

#include <cstdint>

#include "core/codec/codec_module_set.h"
#include "core/pdf/document/font_registry.h"
#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/render_caches.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/byte_string_map.h"
#include "core/runtime/compact_string_map.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/lock.h"
#include "core/runtime/private_data_list.h"

class RIRE_Document;
class RIRE_SecurityHandler;
struct CQV_MemoryManager;

// The default render module: every operation does nothing and gives null or 0.
class RIRE_RenderModuleDef : public CQV_Object {
 public:
  virtual ~RIRE_RenderModuleDef() = default;
  virtual RIRE_RenderCaches* MakeDocumentCaches(RIRE_Document* document);
  virtual void DestroyDocumentCaches(RIRE_RenderCaches* caches);
  virtual void ClearDocumentCaches(RIRE_RenderCaches* caches);
  virtual RIRE_RenderCaches* GetOwnCaches();
  virtual RIRE_PageImageCache* MakePageCache(void* page);
  virtual void DestroyPageCache(RIRE_PageImageCache* cache);
  virtual void Reserved() {}
  virtual int32_t* GetRenderSettings();
};

class RIRE_RenderModule : public RIRE_RenderModuleDef {
 public:
  RIRE_RenderModule();
  ~RIRE_RenderModule() override;
  RIRE_RenderModule(const RIRE_RenderModule&) = delete;
  RIRE_RenderModule& operator=(const RIRE_RenderModule&) = delete;

  RIRE_RenderCaches* MakeDocumentCaches(RIRE_Document* document) override;
  void DestroyDocumentCaches(RIRE_RenderCaches* caches) override;
  void ClearDocumentCaches(RIRE_RenderCaches* caches) override;
  RIRE_RenderCaches* GetOwnCaches() override { return m_pOwnCaches; }
  RIRE_PageImageCache* MakePageCache(void* page) override;
  void DestroyPageCache(RIRE_PageImageCache* cache) override;
  int32_t* GetRenderSettings() override { return m_Settings; }
  virtual int32_t IsWorkingModule() { return 1; }

 private:
  // Taken from the registration (RIRE_RenderCaches::RegisterServices) when the module is made.
  RIRE_RenderCacheServices m_Services;
  RIRE_RenderCaches* m_pOwnCaches;
  int32_t m_Settings[2];
};

// The default page module: every operation does nothing and gives null.
class RIRE_PageModuleDef : public CQV_Object {
 public:
  virtual ~RIRE_PageModuleDef() = default;
  virtual RIRE_PageCaches* MakeDocumentCaches(RIRE_Document* document);
  virtual void ReleaseDocumentCaches(RIRE_Document* document);
  virtual void ClearDocumentCaches(RIRE_Document* document);
  virtual RIRE_FontRegistry* GetFontRegistry();
  virtual void ClearDocumentFonts(RIRE_Document* document);
  virtual void ReloadCMapData();
  virtual RIRE_ColorSpace* GetStockColorSpace(uint32_t family);
};

// The working page module. Its stock colour spaces and the builders of its documents' caches
// come from the page-content layers' registration (RIRE_PageCaches::RegisterBuilders), taken
// when the module is made.
class RIRE_PageModule : public RIRE_PageModuleDef {
 public:
  RIRE_PageModule();
  ~RIRE_PageModule() override;
  RIRE_PageModule(const RIRE_PageModule&) = delete;
  RIRE_PageModule& operator=(const RIRE_PageModule&) = delete;

  RIRE_PageCaches* MakeDocumentCaches(RIRE_Document* document) override;
  void ReleaseDocumentCaches(RIRE_Document* document) override;
  void ClearDocumentCaches(RIRE_Document* document) override;
  RIRE_FontRegistry* GetFontRegistry() override { return m_pFontRegistry; }
  void ClearDocumentFonts(RIRE_Document* document) override;
  void ReloadCMapData() override;
  RIRE_ColorSpace* GetStockColorSpace(uint32_t family) override;
  virtual int32_t IsWorkingModule() { return 1; }

 private:
  RIRE_PageCacheBuilders m_Builders;
  RIRE_FontRegistry* m_pFontRegistry;
  RIRE_ColorSpace* m_pDeviceGray;
  RIRE_ColorSpace* m_pDeviceRGB;
  RIRE_ColorSpace* m_pDeviceCMYK;
  RIRE_ColorSpace* m_pPattern;
};

class RIRE_DebugModuleDef : public CQV_Object {
 public:
  virtual ~RIRE_DebugModuleDef() = default;
  virtual void Reserved() {}
};

// What a manager extension must offer: released through its second operation.
class IRIRE_ModuleExtension {
 public:
  virtual ~IRIRE_ModuleExtension() = default;
  virtual void Release() = 0;
};

using RIRE_SecurityHandlerFactory = RIRE_SecurityHandler* (*)(void* parameter);
using RIRE_ModuleMissingCallback = int32_t (*)(const char* moduleName);
using RIRE_NotificationCallback = void (*)(int32_t code, const char* text);
using RIRE_HandlerMissingCallback = void (*)(const char* filterName);

class RIRE_ModuleManager : public CQV_Object {
 public:
  // Makes the process instance, once, at engine start-up before any document is opened; false
  // when memory runs out (the instance then stays null). A second call while an instance exists
  // keeps the existing one. Destroy runs at shutdown, after the last document is closed.
  static bool Create();
  static void Destroy();
  static RIRE_ModuleManager* Get();

  void InstallPageModule();
  void InstallRenderModule();
  // Also hands the set to the stream filter chain, which decodes through the same modules.
  void SetCodecModules(CCodec_ModuleSet* modules);
  CCodec_ModuleSet* GetCodecModules() const { return m_pCodecModules; }

  ICodec_BasicModule* BasicCodec() const {
    return m_pCodecModules ? m_pCodecModules->m_pBasicModule : nullptr;
  }
  ICodec_ASCIIHexModule* AsciiHexCodec() const {
    return m_pCodecModules ? m_pCodecModules->m_pASCIIHexModule : nullptr;
  }
  ICodec_FaxModule* FaxCodec() const { return m_pCodecModules ? m_pCodecModules->m_pFaxModule : nullptr; }
  ICodec_JpegModule* JpegCodec() const { return m_pCodecModules ? m_pCodecModules->m_pJpegModule : nullptr; }
  ICodec_JpxModule* JpxCodec() const { return m_pCodecModules ? m_pCodecModules->m_pJpxModule : nullptr; }
  ICodec_Jbig2Module* Jbig2Codec() const {
    return m_pCodecModules ? m_pCodecModules->m_pJbig2Module : nullptr;
  }
  ICodec_IccModule* IccCodec() const { return m_pCodecModules ? m_pCodecModules->m_pIccModule : nullptr; }
  ICodec_FlateModule* FlateCodec() const {
    return m_pCodecModules ? m_pCodecModules->m_pFlateModule : nullptr;
  }

  RIRE_PageModuleDef* GetPageModule() const { return m_pPageModule; }
  RIRE_RenderModuleDef* GetRenderModule() const { return m_pRenderModule; }
  RIRE_DebugModuleDef* GetDebugModule() const { return m_pDebugModule; }
  uint32_t GetFileBufferSize() const { return m_FileBufferSize; }
  // For parsers opened from now on; 0 is ignored.
  void SetFileBufferSize(uint32_t size) {
    if (size) m_FileBufferSize = size;
  }

  // The folder of support files for moduleName joined with fileName: the module's own folder
  // when one is set, else the support folder, else the folder of the add-in module itself.
  CQV_ByteString GetSupportFilePath(const CQV_ByteStringView& moduleName, const CQV_ByteStringView& fileName);
  int32_t RequestModule(const char* moduleName);
  void Notify(int32_t code, const char* text);
  RIRE_SecurityHandler* MakeSecurityHandler(const CQV_ByteStringView& filterName);
  RIRE_HandlerMissingCallback GetHandlerMissingCallback() const { return m_pHandlerMissing; }

 private:
  RIRE_ModuleManager();
  ~RIRE_ModuleManager();
  RIRE_ModuleManager(const RIRE_ModuleManager&) = delete;
  RIRE_ModuleManager& operator=(const RIRE_ModuleManager&) = delete;

  uint32_t m_FileBufferSize;
  CCodec_ModuleSet* m_pCodecModules;
  RIRE_RenderModuleDef* m_pRenderModule;
  RIRE_PageModuleDef* m_pPageModule;
  RIRE_DebugModuleDef* m_pDebugModule;
  IRIRE_ModuleExtension* m_pExtension;
  RIRE_ModuleMissingCallback m_pModuleMissing;
  RIRE_NotificationCallback m_pNotify;
  RIRE_HandlerMissingCallback m_pHandlerMissing;
  CQV_ByteString m_SupportFolder;
  // Module name to an owned CQV_ByteString folder.
  CQV_CompactStringMap m_ModuleFolders;
  // Filter name to factory, and "_param_" + filter name to the factory's parameter.
  CQV_ByteStringMap m_SecurityHandlers;
  CQV_MemoryManager* m_pMemoryManager;
  CQV_PrivateDataList m_PrivateData;
  CQV_Lock m_Lock;
};

// The folder of the module that holds this code (the add-in library, or the program when the
// engine is linked into it), with no trailing separator; empty when the platform cannot say.
CQV_ByteString GetEngineModuleFolder();
