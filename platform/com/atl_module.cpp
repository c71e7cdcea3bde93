#include "platform/com/atl_module.h"

#ifdef _WIN32
#include "platform/win32/library_loader.h"
#else
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#endif

#include <mutex>
#include <string>

#include "platform/win32/registry.h"
#include "platform/win32/utf16.h"

namespace ATL {

GUID CAtlModule::m_libid = {};
CAtlModule* _pAtlModule = nullptr;

namespace {

// Zero-initialised before any constructor runs, so links made during static initialisation of
// any translation unit are kept whatever the order.
_ATL_OBJMAP_ENTRY* g_objectMapFirst = nullptr;
KtwModuleResource* g_resourceFirst = nullptr;

std::mutex& FactoryLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

constexpr const char16_t* kAutomationMarshaller = u"{00020424-0000-0000-C000-000000000046}";

std::u16string GuidText(REFGUID guid) {
  OLECHAR text[39];
  StringFromGUID2(guid, text, 39);
  return text;
}

std::u16string HexNumber(unsigned value) {
  static const char16_t kDigits[] = u"0123456789abcdef";
  std::u16string text;
  do {
    text.insert(text.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value);
  return text;
}

HRESULT FromStatus(LSTATUS status) {
  return HRESULT_FROM_WIN32(static_cast<ULONG>(status));
}

bool Missing(LSTATUS status) {
  return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND;
}

HRESULT SetKeyText(HKEY root, const std::u16string& path, const char16_t* name, const std::u16string& text) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return FromStatus(status);
  status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? S_OK : FromStatus(status);
}

HRESULT CreateKey(HKEY root, const std::u16string& path) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return FromStatus(status);
  RegCloseKey(key);
  return S_OK;
}

HRESULT DeleteTree(HKEY root, const std::u16string& path) {
  LSTATUS status = RegDeleteTreeW(root, path.c_str());
  return status == ERROR_SUCCESS || Missing(status) ? S_OK : FromStatus(status);
}

// Deletes the key when nothing is left below it.
void DeleteIfEmpty(HKEY root, const std::u16string& path) {
  RegDeleteKeyW(root, path.c_str());
}

const KtwTypeLibrary* FindTypeLibrary() {
  const KtwModuleResource* resource = KtwFindResource(u"TYPELIB", 1);
  return resource ? static_cast<const KtwTypeLibrary*>(resource->data) : nullptr;
}

HRESULT UpdateCategories(const _ATL_OBJMAP_ENTRY& entry, bool bRegister) {
  const _ATL_CATMAP_ENTRY* map = entry.pfnGetCategoryMap ? entry.pfnGetCategoryMap() : nullptr;
  if (!map) return S_OK;
  std::u16string classKey = u"CLSID\\" + GuidText(*entry.pclsid);
  for (const _ATL_CATMAP_ENTRY* c = map; c->iType != _ATL_CATMAP_ENTRY_END; ++c) {
    std::u16string group = classKey + (c->iType == _ATL_CATMAP_ENTRY_IMPLEMENTED ? u"\\Implemented Categories"
                                                                                 : u"\\Required Categories");
    std::u16string path = group + u"\\" + GuidText(*c->pcatid);
    HRESULT hr = bRegister ? CreateKey(HKEY_CLASSES_ROOT, path) : DeleteTree(HKEY_CLASSES_ROOT, path);
    if (FAILED(hr)) return hr;
    if (!bRegister) DeleteIfEmpty(HKEY_CLASSES_ROOT, group);
  }
  return S_OK;
}

std::u16string EscapeQuotes(const std::u16string& text) {
  std::u16string escaped;
  for (char16_t c : text) {
    escaped.push_back(c);
    if (c == u'\'') escaped.push_back(u'\'');
  }
  return escaped;
}

// A registration's keys and values reach the registry file in one write, when it ends.
template <class Steps>
HRESULT AsOneChangeSet(Steps steps) {
  KtwRegistryBeginChangeSet();
  HRESULT hr = steps();
  LSTATUS written = KtwRegistryEndChangeSet();
  return SUCCEEDED(hr) && written != ERROR_SUCCESS ? FromStatus(written) : hr;
}

}  // namespace

LONG KtwModuleLock() {
  return _pAtlModule ? _pAtlModule->Lock() : 0;
}
LONG KtwModuleUnlock() {
  return _pAtlModule ? _pAtlModule->Unlock() : 0;
}

KtwObjectMapLink::KtwObjectMapLink(_ATL_OBJMAP_ENTRY* entry) {
  entry->pNext = nullptr;
  _ATL_OBJMAP_ENTRY** tail = &g_objectMapFirst;
  while (*tail) tail = &(*tail)->pNext;
  *tail = entry;
}

_ATL_OBJMAP_ENTRY* KtwObjectMapFirst() {
  return g_objectMapFirst;
}

KtwResourceLink::KtwResourceLink(KtwModuleResource* resource) {
  resource->pNext = g_resourceFirst;
  g_resourceFirst = resource;
}

const KtwModuleResource* KtwFindResource(LPCOLESTR type, UINT id) {
  if (!type) return nullptr;
  for (const KtwModuleResource* r = g_resourceFirst; r; r = r->pNext)
    if (r->id == id && KtwEqualNoCase(r->type, type)) return r;
  return nullptr;
}

CAtlModule::CAtlModule() noexcept {
  if (!_pAtlModule) _pAtlModule = this;
}

CAtlModule::~CAtlModule() {
  if (_pAtlModule == this) _pAtlModule = nullptr;
}

LONG CAtlModule::Lock() noexcept {
  return __atomic_add_fetch(&m_nLockCnt, 1, __ATOMIC_ACQ_REL);
}

LONG CAtlModule::Unlock() noexcept {
  return __atomic_sub_fetch(&m_nLockCnt, 1, __ATOMIC_ACQ_REL);
}

LONG CAtlModule::GetLockCount() const noexcept {
  return __atomic_load_n(&m_nLockCnt, __ATOMIC_ACQUIRE);
}

#ifdef _WIN32
// The module that holds this code: the add-in DLL, or the program it is linked into.
HINSTANCE CAtlModule::GetModuleInstance() noexcept {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&_pAtlModule), &module))
    return nullptr;
  return static_cast<HINSTANCE>(module);
}

std::u16string CAtlModule::GetModulePath() {
  HMODULE module = static_cast<HMODULE>(GetModuleInstance());
  if (!module) return std::u16string();
  // Long paths: the buffer grows until the name fits.
  std::u16string path(260, u'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::u16string();
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    if (path.size() >= 32768) return std::u16string();
    path.resize(path.size() * 2);
  }
}
#else
HINSTANCE CAtlModule::GetModuleInstance() noexcept {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void*>(&_pAtlModule), &info)) return nullptr;
  return static_cast<HINSTANCE>(info.dli_fbase);
}

std::u16string CAtlModule::GetModulePath() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<const void*>(&_pAtlModule), &info) || !info.dli_fname || !*info.dli_fname) {
    // The main program: its own path.
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0) return std::u16string();
    self[n] = 0;
    return KtwUtf8ToUtf16(self);
  }
  char resolved[PATH_MAX];
  if (realpath(info.dli_fname, resolved)) return KtwUtf8ToUtf16(resolved);
  return KtwUtf8ToUtf16(info.dli_fname);
}

#endif

HRESULT CAtlModule::AddCommonRGSReplacements(CRegObject* registrar) {
  // The path is quoted in scripts: a quote in it must not end the text early.
  return registrar->AddReplacement(u"MODULE", EscapeQuotes(GetModulePath()).c_str());
}

HRESULT CAtlModule::UpdateRegistryFromResource(UINT nResID, BOOL bRegister, _ATL_REGMAP_ENTRY* pMapEntries) {
  const KtwModuleResource* resource = KtwFindResource(u"REGISTRY", nResID);
  if (!resource || !resource->data) return HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
  CRegObject registrar;
  HRESULT hr = AddCommonRGSReplacements(&registrar);
  if (FAILED(hr)) return hr;
  for (_ATL_REGMAP_ENTRY* e = pMapEntries; e && e->szKey; ++e) {
    hr = registrar.AddReplacement(e->szKey, e->szData);
    if (FAILED(hr)) return hr;
  }
  return registrar.Run(static_cast<LPCOLESTR>(resource->data), bRegister != FALSE);
}

void CAtlComModule::Init() noexcept {
  for (_ATL_OBJMAP_ENTRY* e = g_objectMapFirst; e; e = e->pNext)
    if (e->pfnObjectMain) e->pfnObjectMain(true);
}

void CAtlComModule::Term() noexcept {
  for (_ATL_OBJMAP_ENTRY* e = g_objectMapFirst; e; e = e->pNext) {
    if (e->pfnObjectMain) e->pfnObjectMain(false);
    IUnknown* factory = nullptr;
    {
      std::lock_guard<std::mutex> guard(FactoryLock());
      factory = e->pCF;
      e->pCF = nullptr;
    }
    if (factory) factory->Release();
  }
}

HRESULT CAtlComModule::GetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (_ATL_OBJMAP_ENTRY* e = g_objectMapFirst; e; e = e->pNext) {
    if (!e->pclsid || !IsEqualCLSID(*e->pclsid, rclsid)) continue;
    IUnknown* factory = nullptr;
    {
      std::lock_guard<std::mutex> guard(FactoryLock());
      if (!e->pCF) {
        HRESULT hr = e->pfnGetClassObject(reinterpret_cast<void*>(e->pfnCreateInstance), IID_IUnknown,
                                          reinterpret_cast<void**>(&e->pCF));
        if (FAILED(hr)) {
          e->pCF = nullptr;
          return hr;
        }
      }
      factory = e->pCF;
      factory->AddRef();
    }
    HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CAtlComModule::RegisterServer(BOOL bRegTypeLib, const CLSID* pCLSID) {
  return AsOneChangeSet([&]() -> HRESULT {
    for (_ATL_OBJMAP_ENTRY* e = g_objectMapFirst; e; e = e->pNext) {
      if (pCLSID && !IsEqualCLSID(*pCLSID, *e->pclsid)) continue;
      HRESULT hr = e->pfnUpdateRegistry(TRUE);
      if (FAILED(hr)) return hr;
      hr = UpdateCategories(*e, true);
      if (FAILED(hr)) return hr;
    }
    return bRegTypeLib ? RegisterTypeLib() : S_OK;
  });
}

HRESULT CAtlComModule::UnregisterServer(BOOL bUnRegTypeLib, const CLSID* pCLSID) {
  return AsOneChangeSet([&]() -> HRESULT {
    for (_ATL_OBJMAP_ENTRY* e = g_objectMapFirst; e; e = e->pNext) {
      if (pCLSID && !IsEqualCLSID(*pCLSID, *e->pclsid)) continue;
      HRESULT hr = UpdateCategories(*e, false);
      if (FAILED(hr)) return hr;
      hr = e->pfnUpdateRegistry(FALSE);
      if (FAILED(hr)) return hr;
    }
    return bUnRegTypeLib ? UnRegisterTypeLib() : S_OK;
  });
}

HRESULT CAtlComModule::RegisterTypeLib() {
  const KtwTypeLibrary* lib = FindTypeLibrary();
  if (!lib || !lib->plibid) return TYPE_E_CANTLOADLIBRARY;
  std::u16string libid = GuidText(*lib->plibid);
  std::u16string version = HexNumber(lib->wMajorVerNum) + u"." + HexNumber(lib->wMinorVerNum);
  std::u16string base = u"TypeLib\\" + libid + u"\\" + version;
  std::u16string path = CAtlModule::GetModulePath();
  size_t slash = path.find_last_of(u"/\\");
  std::u16string folder = slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
  const char16_t* name = lib->name ? lib->name : u"";
  HRESULT hr = SetKeyText(HKEY_CLASSES_ROOT, base, nullptr, name);
  if (SUCCEEDED(hr)) hr = SetKeyText(HKEY_CLASSES_ROOT, base + u"\\0\\win64", nullptr, path);
  if (SUCCEEDED(hr)) hr = SetKeyText(HKEY_CLASSES_ROOT, base + u"\\FLAGS", nullptr, u"0");
  if (SUCCEEDED(hr)) hr = SetKeyText(HKEY_CLASSES_ROOT, base + u"\\HELPDIR", nullptr, folder);
  for (const KtwTypeLibInterface* i = lib->interfaces; SUCCEEDED(hr) && i && i->piid; ++i) {
    std::u16string key = u"Interface\\" + GuidText(*i->piid);
    hr = SetKeyText(HKEY_CLASSES_ROOT, key, nullptr, i->name ? i->name : u"");
    if (SUCCEEDED(hr))
      hr = SetKeyText(HKEY_CLASSES_ROOT, key + u"\\ProxyStubClsid", nullptr, kAutomationMarshaller);
    if (SUCCEEDED(hr))
      hr = SetKeyText(HKEY_CLASSES_ROOT, key + u"\\ProxyStubClsid32", nullptr, kAutomationMarshaller);
    if (SUCCEEDED(hr)) hr = SetKeyText(HKEY_CLASSES_ROOT, key + u"\\TypeLib", nullptr, libid);
    if (SUCCEEDED(hr))
      hr = SetKeyText(
          HKEY_CLASSES_ROOT, key + u"\\TypeLib", u"Version",
          KtwUtf8ToUtf16(std::to_string(lib->wMajorVerNum) + "." + std::to_string(lib->wMinorVerNum)));
  }
  return hr;
}

HRESULT CAtlComModule::UnRegisterTypeLib() {
  const KtwTypeLibrary* lib = FindTypeLibrary();
  if (!lib || !lib->plibid) return TYPE_E_CANTLOADLIBRARY;
  std::u16string libid = GuidText(*lib->plibid);
  std::u16string version = HexNumber(lib->wMajorVerNum) + u"." + HexNumber(lib->wMinorVerNum);
  HRESULT hr = DeleteTree(HKEY_CLASSES_ROOT, u"TypeLib\\" + libid + u"\\" + version);
  if (FAILED(hr)) return hr;
  DeleteIfEmpty(HKEY_CLASSES_ROOT, u"TypeLib\\" + libid);
  for (const KtwTypeLibInterface* i = lib->interfaces; i && i->piid; ++i) {
    hr = DeleteTree(HKEY_CLASSES_ROOT, u"Interface\\" + GuidText(*i->piid));
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace ATL
