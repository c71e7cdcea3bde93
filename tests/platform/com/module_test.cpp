/*
 * Runs a small COM server inside the test program through the entry points that a DLL would
 * export. CGadget joins the module through its object entry, while the registry script and type
 * library are attached as numbered resources that registration looks up. The first test follows
 * the module's lock state as class objects and instances come and go, between a DllMain start and
 * stop. The second registers the server into a temporary registry file, reads the keys back and
 * checks that unregistering removes them.
 */
#include "platform/com/atl_module.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "platform/com/atl_dispatch.h"
#include "platform/win32/registry.h"

struct IGadget : IDispatch {
  STDMETHOD(Spin)(LONG* turns) = 0;
};
// The interface table below takes the address of this IID through KtwUuidTraits, and registration
// writes it as a key under Interface.
KTW_DEFINE_UUID(IGadget, "5A6B7C8D-1E2F-4031-8425-36475869A0B1");

namespace {

constexpr GUID LIBID_GadgetLib = KtwGuid("{0D1E2F30-4152-4363-8475-869708A9BACB}");
constexpr CLSID CLSID_Gadget = KtwGuid("{7E8F9001-A2B3-44C5-96D7-E8F90A1B2C3D}");
// Has no object entry and is not registered with COM, so both ways of looking up a class must
// refuse it.
constexpr CLSID CLSID_Unknown = KtwGuid("{00000000-1111-2222-3333-444444444444}");

// ObjectMain counts here, which lets the test see that DllMain reaches the class once on start and
// once on stop.
int g_objectMainStarts = 0;
int g_objectMainStops = 0;

class CGadget : public ATL::CComObjectRootEx<ATL::CComSingleThreadModel>,
                public ATL::CComCoClass<CGadget, &CLSID_Gadget>,
                public ATL::IDispatchImpl<CGadget, IGadget> {
 public:
  // The number must match the KTW_REGISTRY_RESOURCE below, since that is how registration finds
  // the script.
  DECLARE_REGISTRY_RESOURCEID(815)
  BEGIN_COM_MAP(CGadget)
  COM_INTERFACE_ENTRY(IGadget)
  COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CGadget)
  DISP_METHOD_ENTRY(1, Spin)
  END_DISPATCH_MAP()

  static void WINAPI ObjectMain(bool starting) { ++(starting ? g_objectMainStarts : g_objectMainStops); }
  STDMETHOD(Spin)(LONG* turns) override {
    *turns = 3;
    return S_OK;
  }
};

// Links the class to the module: g_module itself names no classes, yet DllGetClassObject has to
// find this one.
OBJECT_ENTRY_AUTO(CLSID_Gadget, CGadget)

KTW_REGISTRY_RESOURCE(
    815,
    u"HKCR\n"
    u"{\n"
    u"  Gadget.Gadget.1 = s 'Gadget Class' { CLSID = s '{7E8F9001-A2B3-44C5-96D7-E8F90A1B2C3D}' }\n"
    u"  NoRemove CLSID\n"
    u"  {\n"
    u"    ForceRemove {7E8F9001-A2B3-44C5-96D7-E8F90A1B2C3D} = s 'Gadget Class'\n"
    u"    {\n"
    u"      InprocServer32 = s '%MODULE%' { val ThreadingModel = s 'Apartment' }\n"
    u"    }\n"
    u"  }\n"
    u"}\n")

const ATL::KtwTypeLibInterface kGadgetInterfaces[] = {{&KtwUuidTraits<IGadget>::value, u"IGadget"},
                                                      {nullptr, nullptr}};
// Version 1, 0 becomes the key "1.0" under TypeLib. The interface list has no count and ends at
// its null pair.
const ATL::KtwTypeLibrary kGadgetLib = {&LIBID_GadgetLib, u"GadgetLib", 1, 0, kGadgetInterfaces};
KTW_TYPELIB_RESOURCE(1, kGadgetLib)

class CGadgetModule : public ATL::CAtlDllModuleT<CGadgetModule> {
 public:
  DECLARE_LIBID(LIBID_GadgetLib)
};
CGadgetModule g_module;

// Reads the default value of a key. A key that can't be opened and a value that can't be read both
// give "<missing>", so the tests can compare text without handling errors.
std::u16string Text(HKEY root, const char16_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return u"<missing>";
  char16_t buffer[1024] = {};
  // Holds back one character of the zeroed buffer, so the text stays terminated even if the stored
  // data has no null: 2046 of 2048 bytes are offered.
  DWORD size = sizeof(buffer) - 2;
  LSTATUS status = RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? std::u16string(buffer) : u"<missing>";
}

TEST(ModuleTest, ClassObjectCreatesObjectsAndLocksTheModule) {
  EXPECT_TRUE(IsEqualGUID(ATL::CAtlModule::m_libid, LIBID_GadgetLib));
  ASSERT_EQ(g_module.DllMain(1, nullptr), TRUE);
  EXPECT_EQ(g_objectMainStarts, 1);
  EXPECT_EQ(g_module.DllCanUnloadNow(), S_OK);

  // Starts as a non-null pointer so that the check below proves the failed lookup cleared it.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(g_module.DllGetClassObject(CLSID_Unknown, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(none, nullptr);

  IClassFactory* factory = nullptr;
  ASSERT_EQ(g_module.DllGetClassObject(CLSID_Gadget, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
  EXPECT_EQ(g_module.DllCanUnloadNow(), S_FALSE);  // a handed-out class object holds the module
  IGadget* gadget = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, KtwUuidOf<IGadget>(), reinterpret_cast<void**>(&gadget)), S_OK);
  IDispatch* aggregated = nullptr;
  // Passing gadget as the outer object asks for aggregation, which the class factory must refuse.
  EXPECT_EQ(factory->CreateInstance(gadget, IID_IDispatch, reinterpret_cast<void**>(&aggregated)),
            CLASS_E_NOAGGREGATION);
  // The factory goes first while gadget stays alive, so the next S_FALSE can come only from the
  // object.
  factory->Release();
  EXPECT_EQ(g_module.DllCanUnloadNow(), S_FALSE);  // the object holds it
  LONG turns = 0;
  EXPECT_EQ(gadget->Spin(&turns), S_OK);
  EXPECT_EQ(turns, 3);

  // The host's way in: the class table of the COM library, which (as Windows') answers only on a
  // thread that initialised COM.
  IDispatch* created = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_Gadget, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&created)),
            CO_E_NOTINITIALIZED);
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  // CoInitialize has made this a single-threaded apartment, so a request for the multithreaded
  // model fails. A failed call needs no CoUninitialize, which is why one is enough below.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  DWORD cookie = 0;
  IUnknown* classObject = nullptr;
  ASSERT_EQ(g_module.DllGetClassObject(CLSID_Gadget, IID_IUnknown, reinterpret_cast<void**>(&classObject)),
            S_OK);
  ASSERT_EQ(
      CoRegisterClassObject(CLSID_Gadget, classObject, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
      S_OK);
  // The class table keeps its own reference, so the class can still be created after this release.
  classObject->Release();
  ASSERT_EQ(CoCreateInstance(CLSID_Gadget, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&created)),
            S_OK);
  EXPECT_EQ(
      CoCreateInstance(CLSID_Unknown, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&none)),
      REGDB_E_CLASSNOTREG);
  created->Release();
  // Revoking drops the table's reference to the class object. Left registered, it would go on
  // holding the module and DllCanUnloadNow below could not return S_OK.
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  CoUninitialize();

  gadget->Release();
  EXPECT_EQ(g_module.DllCanUnloadNow(), S_OK);
  g_module.DllMain(0, nullptr);
  EXPECT_EQ(g_objectMainStops, 1);
}

TEST(ModuleTest, RegisterServerRunsTheScriptAndTypeLibraryAndUnregisterUndoesThem) {
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char pattern[] = "/tmp/ktw_com_module_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string folder = pattern;
  // Has to be set before the first registry call, so that the keys go to the temporary file.
  setenv("KTW_REGISTRY_FILE", (folder + "/registry.txt").c_str(), 1);
  HKEY classes = nullptr;
  RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &classes,
                  nullptr);
  RegCloseKey(classes);

  ASSERT_EQ(g_module.DllRegisterServer(), S_OK);
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, u"Gadget.Gadget.1\\CLSID"), u"{7E8F9001-A2B3-44C5-96D7-E8F90A1B2C3D}");
  std::u16string server =
      Text(HKEY_CLASSES_ROOT, u"CLSID\\{7E8F9001-A2B3-44C5-96D7-E8F90A1B2C3D}\\InprocServer32");
  // The script's %MODULE% became the path of the binary that contains the module, here the test
  // program. COM loads servers by this path, so it must be absolute: a drive letter, colon and
  // backslash on Windows, a leading slash elsewhere.
  EXPECT_NE(server.find(u"platform_com_tests"), std::u16string::npos);
#ifdef _WIN32
  ASSERT_GT(server.size(), 2u);
  EXPECT_EQ(server.substr(1, 2), u":\\");
#else
  EXPECT_EQ(server[0], u'/');
#endif
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, u"TypeLib\\{0D1E2F30-4152-4363-8475-869708A9BACB}\\1.0"), u"GadgetLib");
  // The type library is a resource of the same binary, so its path must equal the server path. The
  // 0 in the key is the neutral language.
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, u"TypeLib\\{0D1E2F30-4152-4363-8475-869708A9BACB}\\1.0\\0\\win64"),
            server);
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, u"Interface\\{5A6B7C8D-1E2F-4031-8425-36475869A0B1}\\TypeLib"),
            u"{0D1E2F30-4152-4363-8475-869708A9BACB}");

  ASSERT_EQ(g_module.DllUnregisterServer(), S_OK);
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, u"CLSID\\{7E8F9001-A2B3-44C5-96D7-E8F90A1B2C3D}"), u"<missing>");
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, u"Gadget.Gadget.1"), u"<missing>");
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, u"TypeLib\\{0D1E2F30-4152-4363-8475-869708A9BACB}\\1.0"), u"<missing>");
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, u"Interface\\{5A6B7C8D-1E2F-4031-8425-36475869A0B1}"), u"<missing>");
  // CLSID is marked NoRemove in the script, so it must outlive the class key below it.
  HKEY clsid = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID", 0, KEY_READ, &clsid),
            static_cast<LSTATUS>(ERROR_SUCCESS));
  RegCloseKey(clsid);

  // No script carries the number 816, and the Win32 error must arrive wrapped as an HRESULT.
  EXPECT_EQ(g_module.UpdateRegistryFromResource(816, TRUE),
            HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND));
  unsetenv("KTW_REGISTRY_FILE");
  std::string command = "rm -rf '" + folder + "'";
  EXPECT_EQ(system(command.c_str()), 0);
}

}  // namespace
