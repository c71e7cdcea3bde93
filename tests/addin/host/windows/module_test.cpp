// The Windows add-in module as a host loads it: its four entry points, its class object, and the
// string table and images windres compiled into it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "addin/host/addin_identities.h"
#include "platform/com/dispatch.h"
#include "platform/com/unknown.h"
#include "platform/office/office_interfaces.h"
#include "platform/win32/gdi.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/module_resources.h"

namespace {

using GetClassObjectEntry = HRESULT(STDMETHODCALLTYPE*)(REFCLSID, REFIID, LPVOID*);
using PlainEntry = HRESULT(STDMETHODCALLTYPE*)();

// Loads the module afresh for each test and frees it afterwards. When the load fails, the ASSERT
// in SetUp keeps the test body from running, but TearDown still runs, hence its null check.
class AddinModule : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryW(u"KTW_ExcelAddin_x64.dll");
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  // The cast is unchecked: T must match the export's signature and calling convention. A missing
  // export comes back as null, so callers assert on the result before calling through it.
  template <class T>
  T Entry(const char* name) {
    return reinterpret_cast<T>(GetProcAddress(module_, name));
  }
  HMODULE module_ = nullptr;
};

TEST_F(AddinModule, ExportsTheFourEntryPoints) {
  for (const char* name :
       {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"})
    EXPECT_NE(GetProcAddress(module_, name), nullptr) << name;
  // The loader reaches DllMain through the image's entry point, not by name, so it does not belong
  // among the exports.
  EXPECT_EQ(GetProcAddress(module_, "DllMain"), nullptr);
}

TEST_F(AddinModule, ClassObjectCreatesTheAddinWithTheInterfacesOfficeAsksFor) {
  auto getClassObject = Entry<GetClassObjectEntry>("DllGetClassObject");
  auto canUnloadNow = Entry<PlainEntry>("DllCanUnloadNow");
  ASSERT_NE(getClassObject, nullptr);
  ASSERT_NE(canUnloadNow, nullptr);
  // Starts non-null so that the null check after the refused call proves the module cleared the
  // out pointer itself.
  void* other = reinterpret_cast<void*>(1);
  // An interface id stands in for a class id here, which gives a well-formed GUID that names no
  // class of the module.
  EXPECT_EQ(getClassObject(IID_IMSOfficeAddin, IID_IClassFactory, &other), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(other, nullptr);

  IClassFactory* factory = nullptr;
  ASSERT_EQ(getClassObject(CLSID_ExcelAddinZK, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  ASSERT_NE(factory, nullptr);
  IUnknown* addin = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&addin)), S_OK);
  ASSERT_NE(addin, nullptr);
  // Office connects through the extensibility interface and asks for the ribbon through its own.
  for (const IID& iid : {KtwUuidOf<_IDTExtensibility2>(), KtwUuidOf<IRibbonExtensibility>(), IID_IDispatch}) {
    void* face = nullptr;
    EXPECT_EQ(addin->QueryInterface(iid, &face), S_OK);
    ASSERT_NE(face, nullptr);
    // Each successful QueryInterface added a reference. It is given back at once, otherwise the
    // add-in would outlive its Release below and the final unload check would fail.
    static_cast<IUnknown*>(face)->Release();
  }
  // A live object keeps the module loaded.
  EXPECT_EQ(canUnloadNow(), S_FALSE);
  addin->Release();
  // A locked server stays loaded.
  EXPECT_EQ(factory->LockServer(TRUE), S_OK);
  EXPECT_EQ(canUnloadNow(), S_FALSE);
  EXPECT_EQ(factory->LockServer(FALSE), S_OK);
  // The factory goes last because both LockServer calls need it. With the add-in, the lock and the
  // factory all gone, the module must report that it can be unloaded.
  factory->Release();
  EXPECT_EQ(canUnloadNow(), S_OK);
}

TEST_F(AddinModule, StringTableHoldsTheModuleTextsWithTheirLineBreaks) {
  char16_t buffer[256] = {};
  // LoadStringW returns the number of characters copied, and 0 when the id has no string, so a
  // positive result shows that the buffer was filled by this call.
  EXPECT_GT(LoadStringW(module_, 331, buffer, 256), 0);
  EXPECT_EQ(std::u16string(buffer), u"Create PDF");
  EXPECT_GT(LoadStringW(module_, 256, buffer, 256), 0);
  EXPECT_EQ(std::u16string(buffer), u"%s Add-in");
  EXPECT_GT(LoadStringW(module_, 418, buffer, 256), 0);
  EXPECT_EQ(
      std::u16string(buffer),
      u"Your document needs to be saved before converting.\nDo you wish to save the document and continue?");
  EXPECT_EQ(LoadStringW(module_, 999, buffer, 256), 0);
}

TEST_F(AddinModule, RibbonImagesAreTheDrawnPngFiles) {
  for (unsigned id : {284u, 636u, 920u, 929u, 937u}) {
    // Binary mode matters on Windows: the PNG signature itself contains CR LF and 0x1A, which text
    // mode would translate or take as the end of the file.
    std::ifstream file(KTW_RIBBON_IMAGE_DIR "/" + std::to_string(id) + ".png", std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that cannot be opened also reads as empty, so a wrong image directory stops the test
    // here.
    ASSERT_FALSE(expected.empty()) << id;
    HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(id), u"PNG");
    ASSERT_NE(found, nullptr) << id;
    // The sizes must agree before the contents are compared, because the comparison reads
    // expected.size() bytes from the resource.
    ASSERT_EQ(SizeofResource(module_, found), expected.size()) << id;
    // The pointer refers to the loaded module's own data: nothing is freed, and it is valid only
    // until TearDown unloads the module.
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(module_, found)));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(bytes, expected.size()), expected) << id;
  }
}

}  // namespace
