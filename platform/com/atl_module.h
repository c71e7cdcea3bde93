// The ATL-style module of an in-process server: lock count, object map, class factories,
// registration through registry scripts, and the module's own resources (registry scripts and
// the type library description) which a class declares in code, as no resource files exist here.
#pragma once

#include "platform/com/atl_object.h"
#include "platform/com/registrar.h"
#include "platform/win32/window_types.h"

namespace ATL {

struct _ATL_OBJMAP_ENTRY {
  const CLSID* pclsid;
  HRESULT(WINAPI* pfnUpdateRegistry)(BOOL bRegister);
  _ATL_CREATORFUNC* pfnGetClassObject;
  _ATL_CREATORFUNC* pfnCreateInstance;
  IUnknown* pCF;
  DWORD dwRegister;
  LPCOLESTR(WINAPI* pfnGetObjectDescription)();
  const _ATL_CATMAP_ENTRY* (*pfnGetCategoryMap)();
  void(WINAPI* pfnObjectMain)(bool bStarting);
  _ATL_OBJMAP_ENTRY* pNext;
};

// Appends an entry to this module's object map (in the order the entries are constructed).
struct KtwObjectMapLink {
  explicit KtwObjectMapLink(_ATL_OBJMAP_ENTRY* entry);
};
_ATL_OBJMAP_ENTRY* KtwObjectMapFirst();

#define KTW_CONCAT_INNER(a, b) a##b
#define KTW_CONCAT(a, b) KTW_CONCAT_INNER(a, b)

#define OBJECT_ENTRY_AUTO(clsid, class)                                     \
  static ::ATL::_ATL_OBJMAP_ENTRY KTW_CONCAT(ktwObjectMapEntry_, class) = { \
      &(clsid),                                                             \
      class ::UpdateRegistry,                                               \
      class ::_ClassFactoryCreatorClass::CreateInstance,                    \
      class ::_CreatorClass::CreateInstance,                                \
      nullptr,                                                              \
      0,                                                                    \
      class ::GetObjectDescription,                                         \
      class ::GetCategoryMap,                                               \
      class ::ObjectMain,                                                   \
      nullptr};                                                             \
  static ::ATL::KtwObjectMapLink KTW_CONCAT(ktwObjectMapLink_, class)(&KTW_CONCAT(ktwObjectMapEntry_, class));

// An interface the type library describes: registered under HKCR\Interface with the automation
// marshaller.
struct KtwTypeLibInterface {
  const IID* piid;
  LPCOLESTR name;
};

struct KtwTypeLibrary {
  const GUID* plibid;
  LPCOLESTR name;
  WORD wMajorVerNum;
  WORD wMinorVerNum;
  const KtwTypeLibInterface* interfaces;  // ends with a null piid
};

// A resource of the module: a registry script (type u"REGISTRY", data a LPCOLESTR script) or the
// type library (type u"TYPELIB", data a KtwTypeLibrary).
struct KtwModuleResource {
  LPCOLESTR type;
  UINT id;
  const void* data;
  KtwModuleResource* pNext;
};
struct KtwResourceLink {
  explicit KtwResourceLink(KtwModuleResource* resource);
};
const KtwModuleResource* KtwFindResource(LPCOLESTR type, UINT id);

#define KTW_REGISTRY_RESOURCE(id, script)                                                              \
  static ::ATL::KtwModuleResource KTW_CONCAT(ktwRegistryResource_, id) = {u"REGISTRY", (id), (script), \
                                                                          nullptr};                    \
  static ::ATL::KtwResourceLink KTW_CONCAT(ktwRegistryResourceLink_,                                   \
                                           id)(&KTW_CONCAT(ktwRegistryResource_, id));
#define KTW_TYPELIB_RESOURCE(id, typelib)                                                              \
  static ::ATL::KtwModuleResource KTW_CONCAT(ktwTypelibResource_, id) = {u"TYPELIB", (id), &(typelib), \
                                                                         nullptr};                     \
  static ::ATL::KtwResourceLink KTW_CONCAT(ktwTypelibResourceLink_, id)(&KTW_CONCAT(ktwTypelibResource_, id));

class CAtlModule {
 public:
  CAtlModule() noexcept;
  virtual ~CAtlModule();
  CAtlModule(const CAtlModule&) = delete;
  CAtlModule& operator=(const CAtlModule&) = delete;

  virtual LONG Lock() noexcept;
  virtual LONG Unlock() noexcept;
  LONG GetLockCount() const noexcept;

  // Runs the module's registry script `nResID` with %MODULE% (the module's path, quotes doubled)
  // and the given replacements. A missing script fails with
  // HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND).
  HRESULT UpdateRegistryFromResource(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries = nullptr);
  virtual HRESULT AddCommonRGSReplacements(CRegObject* registrar);

  // The module that holds this code: its image start and its file path.
  static HINSTANCE GetModuleInstance() noexcept;
  static std::u16string GetModulePath();

  static GUID m_libid;

 protected:
  LONG m_nLockCnt = 0;
};

extern CAtlModule* _pAtlModule;

#define DECLARE_LIBID(libid)            \
  static void InitLibId() noexcept {    \
    ::ATL::CAtlModule::m_libid = libid; \
  }
#define DECLARE_REGISTRY_RESOURCEID(id)                                                       \
  static HRESULT WINAPI UpdateRegistry(BOOL bRegister) {                                      \
    return ::ATL::_pAtlModule ? ::ATL::_pAtlModule->UpdateRegistryFromResource(id, bRegister) \
                              : E_UNEXPECTED;                                                 \
  }
#define DECLARE_NO_REGISTRY()                  \
  static HRESULT WINAPI UpdateRegistry(BOOL) { \
    return S_OK;                               \
  }

// The object-map and type-library work of a server module, shared by the module templates.
class CAtlComModule {
 public:
  // Every entry's ObjectMain(true), in map order.
  static void Init() noexcept;
  // Every entry's ObjectMain(false); the cached class factories are released.
  static void Term() noexcept;
  static HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
  // For every entry (or only pCLSID's): the script, then the class categories; stops at the first failure.
  static HRESULT RegisterServer(BOOL bRegTypeLib, const CLSID* pCLSID = nullptr);
  static HRESULT UnregisterServer(BOOL bUnRegTypeLib, const CLSID* pCLSID = nullptr);
  // From the module's TYPELIB resource 1; TYPE_E_CANTLOADLIBRARY when it has none.
  static HRESULT RegisterTypeLib();
  static HRESULT UnRegisterTypeLib();
};

template <class T>
class CAtlModuleT : public CAtlModule {
 public:
  CAtlModuleT() noexcept { T::InitLibId(); }
  static void InitLibId() noexcept {}
};

template <class T>
class CAtlDllModuleT : public CAtlModuleT<T> {
 public:
  // dwReason 1 (process attach) starts the object map, 0 (process detach) ends it.
  BOOL WINAPI DllMain(DWORD dwReason, LPVOID) noexcept {
    if (dwReason == 1)
      CAtlComModule::Init();
    else if (dwReason == 0)
      CAtlComModule::Term();
    return TRUE;
  }
  HRESULT DllCanUnloadNow() noexcept { return this->GetLockCount() == 0 ? S_OK : S_FALSE; }
  // CLASS_E_CLASSNOTAVAILABLE for a class the object map does not hold.
  HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    return CAtlComModule::GetClassObject(rclsid, riid, ppv);
  }
  HRESULT DllRegisterServer(BOOL bRegTypeLib = TRUE) { return CAtlComModule::RegisterServer(bRegTypeLib); }
  HRESULT DllUnregisterServer(BOOL bUnRegTypeLib = TRUE) {
    return CAtlComModule::UnregisterServer(bUnRegTypeLib);
  }
};

}  // namespace ATL
