// Drives the add-in module as Excel does: the object comes from the module's class factory and
// is connected to the stand-in application over small workbooks.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "addin/command/common_interface.h"
#include "addin/host/addin_identities.h"
#include "addin/host/excel_addin.h"
#include "platform/com/atl_wrappers.h"
#include "platform/com/picture.h"
#include "platform/office/excel_application.h"
#include "platform/office/ribbon_ui.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/registry.h"
#include "platform/win32/synchronization.h"
#include "platform/win32/thread_api.h"
#include "platform/win32/utf16.h"
#include "tests/platform/office/office_test_support.h"

namespace fs = std::filesystem;

// Set by tests/addin/host/CMakeLists.txt; a build without it still compiles the test that needs
// it, which then fails saying so.
#ifndef KTW_CLOUD_INSTALL_DIR
#define KTW_CLOUD_INSTALL_DIR ""
#endif

namespace {

using EntryPoint = HRESULT (*)();
using GetClassObjectEntry = HRESULT (*)(REFCLSID, REFIID, LPVOID*);

size_t ThreadCount() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++count;
  return count;
}

bool ModuleMapped(const std::string& path) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(path) != std::string::npos) return true;
  return false;
}

class ExcelAddinModule : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ktw-excel-addin-XXXXXX";
    root_ = mkdtemp(pattern);
    setenv("KTW_REGISTRY_FILE", (root_ / "registry.txt").c_str(), 1);
    setenv("KTW_PROFILE_ROOT", (root_ / "profile").c_str(), 1);
    setenv("KTW_NAMED_OBJECTS_DIR", (root_ / "objects").c_str(), 1);
    fs::create_directories(root_ / "objects");
    module_path_ = fs::canonical(KTW_ADDIN_MODULE);
    log_folder_ =
        root_ / "profile" / "AppData" / "Roaming" / "Varne Software" / "Varne PDF Rivider" / "Rivider-Log";
    MakeWorkbook((root_ / "a.xlsx").string(), {"One"});
    MakeWorkbook((root_ / "b.xlsx").string(), {"Two"});
  }
  void TearDown() override { fs::remove_all(root_); }

  // One host process per test, as each Excel process loads the module once. With `hostExit` the
  // child ends as a host process does, so a module that is still mapped gets its process detach;
  // otherwise it ends with _exit, so the process-wide objects of an unloaded module's platform
  // layer are not reported as leaks.
  void InChild(const std::function<void()>& body, bool hostExit = false) {
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // A forked child has only the forking thread; a sanitizer's runtime starts its own helper
      // thread at the first thread creation. Start and end one thread first, so that helper is
      // already there when a test counts threads before and after loading the module.
      std::thread([] {}).join();
      body();
      fflush(nullptr);
      int code = ::testing::Test::HasFailure() ? 1 : 0;
      if (hostExit) exit(code);
      _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child process failed";
  }

  void EnableLog() {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Varne Software\\Varne PDF Rivider", 0, nullptr,
                              0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    DWORD one = 1;
    RegSetValueExW(key, u"EnableLog", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
    RegCloseKey(key);
  }
  std::string LogText() {
    std::string text;
    if (!fs::exists(log_folder_)) return text;
    for (const auto& entry : fs::directory_iterator(log_folder_)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream all;
      all << in.rdbuf();
      text += all.str();
    }
    return text;
  }

  // Loads the module by its Windows name and makes the add-in object through its class factory.
  void Load() {
    std::u16string name = KtwUtf8ToUtf16((module_path_.parent_path() / "KTW_ExcelAddin_x64.dll").string());
    module_ = LoadLibraryW(name.c_str());
    ASSERT_NE(module_, nullptr) << KtwLastLoadError();
    auto getClassObject = reinterpret_cast<GetClassObjectEntry>(
        reinterpret_cast<void (*)()>(GetProcAddress(module_, "DllGetClassObject")));
    ASSERT_NE(getClassObject, nullptr);
    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject(CLSID_ExcelAddinZK, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
              S_OK);
    ASSERT_EQ(
        factory->CreateInstance(nullptr, KtwUuidOf<_IDTExtensibility2>(), reinterpret_cast<void**>(&addin_)),
        S_OK);
    factory->Release();
  }
  // Releases the object and unloads the module, which must then be gone from the process. With
  // logging on, a trace formatted on this thread keeps the module mapped until the thread ends
  // (the log formatter's per-thread buffer), so only the unload itself is checked then.
  void ReleaseAndUnload(bool expectUnmapped = true) {
    addin_->Release();
    addin_ = nullptr;
    auto canUnloadNow = reinterpret_cast<EntryPoint>(
        reinterpret_cast<void (*)()>(GetProcAddress(module_, "DllCanUnloadNow")));
    EXPECT_EQ(canUnloadNow(), S_OK);
    ASSERT_TRUE(FreeLibrary(module_));
    module_ = nullptr;
    if (expectUnmapped) {
      EXPECT_FALSE(ModuleMapped(module_path_.string()));
    }
  }

  HRESULT Connect() {
    return addin_->OnConnection(static_cast<_Application*>(app_.p), ext_cm_Startup, nullptr, nullptr);
  }
  // Calls a ribbon callback by name through IDispatch, as the ribbon does.
  HRESULT CallByName(const char16_t* method, std::vector<VARIANT> args) {
    std::u16string name = method;
    LPOLESTR names[] = {name.data()};
    DISPID id = 0;
    HRESULT hr = addin_->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(hr)) return hr;
    std::reverse(args.begin(), args.end());
    DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    return addin_->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
  }
  void LoadRibbon() {
    ASSERT_EQ(ATL::CComObject<CRibbonUI>::CreateInstance(&ribbon_), S_OK);
    ribbon_->AddRef();
    VARIANT arg;
    arg.vt = VT_DISPATCH;
    arg.pdispVal = static_cast<IRibbonUI*>(ribbon_);
    ASSERT_EQ(CallByName(u"OnLoadCustomUI", {arg}), S_OK);
  }
  size_t WorkbookSinks(CExcelWorkbook* book) { return book->Connections().size(); }
  size_t AppSinks() { return app_->Connections().size(); }
  size_t CommandBarSinks() { return app_->m_commandBars->SinkCount(); }

  fs::path root_;
  fs::path module_path_;
  fs::path log_folder_;
  HMODULE module_ = nullptr;
  _IDTExtensibility2* addin_ = nullptr;
  ATL::CComPtr<CExcelApplication> app_;
  ATL::CComObject<CRibbonUI>* ribbon_ = nullptr;
};

TEST_F(ExcelAddinModule, InactiveEventKeepsTheAddinPassive) {
  EnableLog();
  InChild(
      [&] {
        HANDLE marker = CreateEventW(nullptr, TRUE, FALSE, u"Varne_CreatorSDKExcel_Event");
        ASSERT_NE(marker, nullptr);
        ASSERT_EQ(CExcelApplication::Create(app_), S_OK);
        CExcelWorkbook* book = app_->OpenWorkbook((root_ / "a.xlsx").string(), nullptr);
        ASSERT_NE(book, nullptr);
        Load();
        EXPECT_EQ(Connect(), S_OK);
        EXPECT_EQ(AppSinks(), 0u);
        EXPECT_EQ(CommandBarSinks(), 0u);
        EXPECT_EQ(WorkbookSinks(book), 0u);
        EXPECT_EQ(addin_->OnDisconnection(ext_dm_HostShutdown, nullptr), S_OK);
        ReleaseAndUnload(false);
        CloseHandle(marker);
      },
      true);
  // Both module entry records (attach and detach) are there, and nothing of the command base.
  std::string log = LogText();
  size_t first = log.find("DllMain");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find("DllMain", first + 1), std::string::npos) << log;
  EXPECT_EQ(log.find("ICommonInterface"), std::string::npos) << log;
}

TEST_F(ExcelAddinModule, HostBelowVersion12IsRefused) {
  InChild([&] {
    ASSERT_EQ(CExcelApplication::Create(app_), S_OK);
    app_->m_version = "11.0";
    Load();
    EXPECT_EQ(Connect(), E_NOTIMPL);
    EXPECT_EQ(AppSinks(), 0u);
    EXPECT_EQ(CommandBarSinks(), 0u);
    EXPECT_EQ(addin_->OnDisconnection(ext_dm_HostShutdown, nullptr), S_OK);
    ReleaseAndUnload();
  });
}

TEST_F(ExcelAddinModule, SinksFollowTheActiveWorkbook) {
  EnableLog();
  InChild([&] {
    ASSERT_EQ(CExcelApplication::Create(app_), S_OK);
    CExcelWorkbook* a = app_->OpenWorkbook((root_ / "a.xlsx").string(), nullptr);
    ASSERT_NE(a, nullptr);
    Load();
    ASSERT_EQ(Connect(), S_OK);
    EXPECT_EQ(AppSinks(), 1u);
    EXPECT_EQ(CommandBarSinks(), 1u);
    EXPECT_EQ(WorkbookSinks(a), 1u);

    LoadRibbon();
    // The mark command left Excel's rectangle tool pressed: deactivation releases it.
    IExcelAddinZK* callbacks = nullptr;
    ASSERT_EQ(addin_->QueryInterface(IID_IExcelAddinZK, reinterpret_cast<void**>(&callbacks)), S_OK);
    ICommonInterface* base = nullptr;
    ASSERT_EQ(callbacks->GetCommenInterfaceImp(&base), S_OK);
    callbacks->Release();
    base->m_bMarkToolActive = 1;
    app_->m_commandBars->SetPressed("ShapeRectangle", true);
    CExcelWorkbook* b = app_->OpenWorkbook((root_ / "b.xlsx").string(), nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(base->m_bMarkToolActive, 0);
    std::vector<std::string> toolCalls;
    for (const auto& call : app_->m_commandBars->Calls()) toolCalls.push_back(call.method + " " + call.idMso);
    EXPECT_EQ(toolCalls,
              (std::vector<std::string>{"GetPressedMso ShapeRectangle", "ExecuteMso ShapeRectangle"}));
    EXPECT_EQ(WorkbookSinks(a), 0u);
    EXPECT_EQ(WorkbookSinks(b), 1u);
    EXPECT_EQ(CommandBarSinks(), 1u);
    app_->ActivateWorkbook(a);
    EXPECT_EQ(WorkbookSinks(a), 1u);
    EXPECT_EQ(WorkbookSinks(b), 0u);
    EXPECT_EQ(CommandBarSinks(), 1u);
    EXPECT_EQ(AppSinks(), 1u);
    EXPECT_EQ(app_->m_commandBars->Calls().size(), 2u);  // the flag is clear: the tool is left alone

    EXPECT_EQ(addin_->OnDisconnection(ext_dm_HostShutdown, nullptr), S_OK);
    // Nothing of the add-in stays with the sources.
    EXPECT_EQ(AppSinks(), 0u);
    EXPECT_EQ(CommandBarSinks(), 0u);
    EXPECT_EQ(WorkbookSinks(a), 0u);
    ReleaseAndUnload(false);
    ribbon_->Release();
    // The logger's worker writes its queue out within a moment.
    std::string log;
    for (int i = 0; i < 500; ++i) {
      log = LogText();
      if (log.find("ICommonInterface::connect appType: 2") != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(log.find("ICommonInterface::connect g_nVbaVersion: 16"), std::string::npos) << log;
    EXPECT_NE(log.find("ICommonInterface::connect wsProductName: Varne Reader"), std::string::npos) << log;
    EXPECT_NE(log.find("ICommonInterface::connect appType: 2"), std::string::npos) << log;
  });
}

TEST_F(ExcelAddinModule, FirstActivationAdvisesTheWorkbookSinkAndSignInSettlesOnTheHostThread) {
  InChild([&] {
    ASSERT_EQ(CExcelApplication::Create(app_), S_OK);
    size_t threadsBefore = ThreadCount();
    Load();
    size_t threadsLoaded = ThreadCount();
    LoadRibbon();
    ASSERT_EQ(Connect(), S_OK);
    EXPECT_EQ(AppSinks(), 1u);
    EXPECT_EQ(CommandBarSinks(), 1u);

    CExcelWorkbook* a = app_->OpenWorkbook((root_ / "a.xlsx").string(), nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(WorkbookSinks(a), 1u);
    EXPECT_EQ(CommandBarSinks(), 1u);

    // Without the cloud service the user ends signed out; the worker hands the refresh of the
    // sign-in controls to this thread, which runs it when it next calls into the add-in.
    auto signInRefreshed = [&] {
      int seen = 0;
      for (const auto& entry : ribbon_->Invalidations()) {
        if (entry.controlId != "VarneSignInButton" && entry.controlId != "VarneSignInGallery") continue;
        EXPECT_EQ(entry.threadId, GetCurrentThreadId());
        ++seen;
      }
      return seen == 2;
    };
    for (int i = 0; i < 2000 && !signInRefreshed(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      addin_->OnStartupComplete(nullptr);
    }
    EXPECT_TRUE(signInRefreshed());

    EXPECT_EQ(addin_->OnDisconnection(ext_dm_HostShutdown, nullptr), S_OK);
    EXPECT_EQ(WorkbookSinks(a), 0u);
    // The deferred step's worker has ended (the kernel may take a moment to reap it).
    for (int i = 0; i < 500 && ThreadCount() > threadsLoaded; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ThreadCount(), threadsLoaded);
    ReleaseAndUnload();
    EXPECT_EQ(ThreadCount(), threadsBefore);
    ribbon_->Release();
  });
}

TEST_F(ExcelAddinModule, ScriptedSignedInUserEndsSignedIn) {
  const fs::path folder = KTW_CLOUD_INSTALL_DIR;
  ASSERT_TRUE(!folder.empty() && fs::is_regular_file(folder / "KTWSDK64.so") &&
              fs::is_regular_file(folder / "plugins" / "OstrelPDFLogin64.so"))
      << "the stand-in cloud install folder (KTW_CLOUD_INSTALL_DIR, targets outside_cloud_sdk_complete and "
         "outside_login_sdk) is missing or incomplete: '"
      << folder.string() << "'";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Varne Software\\Varne Reader", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  std::u16string install = KtwUtf8ToUtf16(KTW_CLOUD_INSTALL_DIR);
  RegSetValueExW(key, u"InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(install.c_str()),
                 static_cast<DWORD>((install.size() + 1) * sizeof(WCHAR)));
  RegCloseKey(key);
  std::string script = (root_ / "cloud.json").string();
  std::ofstream(script)
      << R"({"user": {"id": "u-1", "token": "t-1", "email": "ann@example.com", "name": "Ann"}})";
  setenv("KTW_CLOUD_SCRIPT", script.c_str(), 1);
  InChild([&] {
    ASSERT_EQ(CExcelApplication::Create(app_), S_OK);
    Load();
    size_t threadsLoaded = ThreadCount();
    LoadRibbon();
    ASSERT_EQ(Connect(), S_OK);
    IExcelAddinZK* callbacks = nullptr;
    ASSERT_EQ(addin_->QueryInterface(IID_IExcelAddinZK, reinterpret_cast<void**>(&callbacks)), S_OK);
    ICommonInterface* base = nullptr;
    ASSERT_EQ(callbacks->GetCommenInterfaceImp(&base), S_OK);
    for (int i = 0; i < 2000 && base->m_nSignInStatus == 2; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      callbacks->GetCommenInterfaceImp(&base);  // each call into the add-in runs what was handed over
    }
    EXPECT_EQ(base->m_nSignInStatus, 1);
    EXPECT_EQ(base->m_sUserName, u"Ann");
    EXPECT_EQ(base->m_sUserId, u"u-1");
    std::vector<std::string> refreshed;
    for (const auto& entry : ribbon_->Invalidations()) {
      EXPECT_EQ(entry.threadId, GetCurrentThreadId());
      refreshed.push_back(entry.controlId);
    }
    EXPECT_EQ(refreshed, (std::vector<std::string>{"VarneSignInButton", "VarneSignInGallery"}));
    callbacks->Release();

    EXPECT_EQ(addin_->OnDisconnection(ext_dm_HostShutdown, nullptr), S_OK);
    // The glue's service thread and the deferred step have ended.
    for (int i = 0; i < 500 && ThreadCount() > threadsLoaded; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(ThreadCount(), threadsLoaded);
    ReleaseAndUnload();
    ribbon_->Release();
  });
}

// The gallery's picture is the signed-in user's cached file drawn into 32 by 32 (a 2 by 2 picture
// made by netpbm's pamtopng: one 16 by 16 block a pixel); without a signed-in user, a picture
// path or a file that decodes, the out picture is left as it was.
TEST_F(ExcelAddinModule, GalleryPictureOnlyForASignedInUserWithAPicture) {
  const fs::path png = root_ / "user.png";
  {
    std::ofstream pam(root_ / "user.pam", std::ios::binary);
    pam << "P7\nWIDTH 2\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    const unsigned char rgba[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 200, 100, 50, 0};
    pam.write(reinterpret_cast<const char*>(rgba), sizeof rgba);
  }
  ASSERT_EQ(
      std::system(("pamtopng '" + (root_ / "user.pam").string() + "' > '" + png.string() + "'").c_str()), 0)
      << "pamtopng is missing: apt-get install netpbm";
  std::ofstream(root_ / "broken.png") << "not a picture";
  InChild([&] {
    ASSERT_EQ(CExcelApplication::Create(app_), S_OK);
    Load();
    IExcelAddinZK* callbacks = nullptr;
    ASSERT_EQ(addin_->QueryInterface(IID_IExcelAddinZK, reinterpret_cast<void**>(&callbacks)), S_OK);
    ICommonInterface* base = nullptr;
    ASSERT_EQ(callbacks->GetCommenInterfaceImp(&base), S_OK);
    struct Case {
      int status;
      std::u16string image;
      bool picture;
    } cases[] = {
        {0, KtwUtf8ToUtf16(png.string()), false},
        {2, KtwUtf8ToUtf16(png.string()), false},
        {1, u"", false},
        {1, KtwUtf8ToUtf16((root_ / "broken.png").string()), false},
        {1, KtwUtf8ToUtf16((root_ / "missing.png").string()), false},
        {1, KtwUtf8ToUtf16(png.string()), true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.status);
      base->m_nSignInStatus = c.status;
      base->m_sUserImage = c.image;
      IPictureDisp* const untouched = reinterpret_cast<IPictureDisp*>(0x1);
      IPictureDisp* picture = untouched;
      EXPECT_EQ(callbacks->ChangeUserImage(nullptr, &picture), S_OK);
      if (!c.picture) {
        EXPECT_EQ(picture, untouched);
        continue;
      }
      ASSERT_NE(picture, untouched);
      ASSERT_NE(picture, nullptr);
      IKtwPictureBits* bits = nullptr;
      ASSERT_EQ(picture->QueryInterface(KtwUuidOf<IKtwPictureBits>(), reinterpret_cast<void**>(&bits)), S_OK);
      LONG width = 0, height = 0, stride = 0;
      const BYTE* pixels = nullptr;
      ASSERT_EQ(bits->GetPixels(&width, &height, &stride, &pixels), S_OK);
      EXPECT_EQ(width, 32);
      EXPECT_EQ(height, 32);
      // Blue, green, red, alpha; the transparent pixel's colour is multiplied away.
      const unsigned expected[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x00000000u};
      size_t mismatches = 0;
      for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x) {
          const BYTE* p = pixels + y * stride + 4 * x;
          const unsigned value =
              unsigned(p[0]) | unsigned(p[1]) << 8 | unsigned(p[2]) << 16 | unsigned(p[3]) << 24;
          if (value != expected[(y >= 16 ? 2 : 0) + (x >= 16 ? 1 : 0)]) ++mismatches;
        }
      EXPECT_EQ(mismatches, 0u);
      bits->Release();
      picture->Release();
    }
    base->m_sUserImage.clear();
    base->m_nSignInStatus = 0;
    callbacks->Release();
    ReleaseAndUnload();
  });
}

TEST_F(ExcelAddinModule, GetCustomUIAnswersTheRibbonWithTheModulesTexts) {
  InChild([&] {
    ASSERT_EQ(CExcelApplication::Create(app_), S_OK);
    Load();
    ASSERT_EQ(Connect(), S_OK);
    IRibbonExtensibility* ribbon = nullptr;
    ASSERT_EQ(addin_->QueryInterface(KtwUuidOf<IRibbonExtensibility>(), reinterpret_cast<void**>(&ribbon)),
              S_OK);
    EXPECT_EQ(ribbon->GetCustomUI(nullptr, nullptr), E_POINTER);
    BSTR xml = nullptr;
    ASSERT_EQ(ribbon->GetCustomUI(nullptr, &xml), S_OK);
    std::string text = KtwUtf16ToUtf8(std::u16string_view(xml, SysStringLen(xml)));
    SysFreeString(xml);
    ribbon->Release();
    EXPECT_EQ(text.rfind("<customUI xmlns=\"http://schemas.microsoft.com/office/2009/07/customui\"", 0), 0u)
        << text;
    EXPECT_NE(text.find("<tab id=\"VarneTabReader\" label=\"Varne Reader PDF \">"), std::string::npos)
        << text;
    EXPECT_NE(text.find("<button id=\"VarneCreateButton\" label=\"Create PDF\" size=\"large\" image=\"636\""),
              std::string::npos)
        << text;
    EXPECT_EQ(addin_->OnDisconnection(ext_dm_HostShutdown, nullptr), S_OK);
    ReleaseAndUnload();
  });
}

TEST_F(ExcelAddinModule, ObjectAnswersItsInterfacesOnly) {
  InChild([&] {
    Load();
    void* p = nullptr;
    for (const IID* iid : {&IID_IUnknown, &IID_IDispatch, &IID_IExcelAddinZK,
                           &KtwUuidOf<_IDTExtensibility2>(), &KtwUuidOf<IRibbonExtensibility>()}) {
      ASSERT_EQ(addin_->QueryInterface(*iid, &p), S_OK);
      static_cast<IUnknown*>(p)->Release();
    }
    EXPECT_EQ(addin_->QueryInterface(IID_IMSOfficeAddin, &p), E_NOINTERFACE);
    for (auto call : {&_IDTExtensibility2::OnAddInsUpdate, &_IDTExtensibility2::OnStartupComplete,
                      &_IDTExtensibility2::OnBeginShutdown})
      EXPECT_EQ((addin_->*call)(nullptr), E_NOTIMPL);
    // The ribbon finds every callback by name.
    for (const char16_t* method : kOfficeAddinMethods) {
      if (std::u16string(method) == u"GetCommenInterfaceImp") continue;  // in-process only
      std::u16string name = method;
      LPOLESTR names[] = {name.data()};
      DISPID id = 0;
      EXPECT_EQ(addin_->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << KtwUtf16ToUtf8(method);
    }
    ReleaseAndUnload();
  });
}

// Marking needs Excel's rectangle tool and a worksheet: a chart sheet has no cells to mark.
TEST_F(ExcelAddinModule, RedactionIsSupportedOnWorksheetsWhileTheRectangleToolIsEnabled) {
  InChild([&] {
    MakeWorkbook((root_ / "charts.xlsx").string(), {"One", "chart:Chart1"});
    ASSERT_EQ(CExcelApplication::Create(app_), S_OK);
    CExcelWorkbook* book = app_->OpenWorkbook((root_ / "charts.xlsx").string(), nullptr);
    ASSERT_NE(book, nullptr);
    Load();
    LoadRibbon();
    ASSERT_EQ(Connect(), S_OK);
    IExcelAddinZK* callbacks = nullptr;
    ASSERT_EQ(addin_->QueryInterface(IID_IExcelAddinZK, reinterpret_cast<void**>(&callbacks)), S_OK);
    ICommonInterface* base = nullptr;
    ASSERT_EQ(callbacks->GetCommenInterfaceImp(&base), S_OK);
    callbacks->Release();
    EXPECT_TRUE(base->isSupportRedaction(u"SplitMarkButton"));
    app_->m_commandBars->SetEnabled("ShapeRectangle", false);
    EXPECT_FALSE(base->isSupportRedaction(u"SplitMarkButton"));
    app_->m_commandBars->SetEnabled("ShapeRectangle", true);
    ASSERT_EQ(book->ActivateSheet(1), S_OK);
    EXPECT_FALSE(base->isSupportRedaction(u"SplitMarkButton"));
    EXPECT_EQ(addin_->OnDisconnection(ext_dm_HostShutdown, nullptr), S_OK);
    ReleaseAndUnload(false);
    ribbon_->Release();
  });
}

// The Excel side of the command base as the commands reach it in the loaded module: marking the
// selection, the marks' pages and transient fill, the permission check and its trace lines.
TEST_F(ExcelAddinModule, CommandBaseAnswersMarksPagesAndPermissionsOverTheActiveWorkbook) {
  EnableLog();
  InChild([&] {
    ASSERT_EQ(CExcelApplication::Create(app_), S_OK);
    CExcelWorkbook* a = app_->OpenWorkbook((root_ / "a.xlsx").string(), nullptr);
    ASSERT_NE(a, nullptr);
    Load();
    LoadRibbon();
    ASSERT_EQ(Connect(), S_OK);
    IExcelAddinZK* callbacks = nullptr;
    ASSERT_EQ(addin_->QueryInterface(IID_IExcelAddinZK, reinterpret_cast<void**>(&callbacks)), S_OK);
    ICommonInterface* base = nullptr;
    ASSERT_EQ(callbacks->GetCommenInterfaceImp(&base), S_OK);
    callbacks->Release();

    // Two selected areas become two marks, which the workbook's entry then files.
    ASSERT_TRUE(app_->SelectCells({"A1:B2", "D40"}));
    EXPECT_EQ(base->MarkSelectionForRedaction(), 0);
    EXPECT_EQ(base->m_bMarkToolActive, -1);
    _WorksheetPtr sheet = _WorkbookPtr(a)->GetSheets()->GetItem(_variant_t(1L));
    Shapes* raw = nullptr;
    ASSERT_EQ(sheet->get_Shapes(&raw), S_OK);
    CExcelShapes* shapes = static_cast<CExcelShapes*>(raw);
    ASSERT_EQ(shapes->Items().size(), 2u);
    CShapeInfoCollection marks;
    for (const auto& shape : shapes->Items()) marks.Add(std::make_shared<CShapeInfo>(u"", shape->m_id, 1));
    base->AddMarks(marks);
    EXPECT_TRUE(base->HasMarkedAreas());

    // A break after row 20 puts the second mark on page 2.
    static_cast<CExcelWorksheet*>(sheet.GetInterfacePtr())->MutableData()->rowBreaks = {20};
    ASSERT_TRUE(base->GetPageAndTagesInfo());
    EXPECT_EQ(base->m_mapMarkedAreas,
              (MarkedAreaMap{{1, {CQV_ByteString("Rectangle 1")}}, {2, {CQV_ByteString("Rectangle 2")}}}));
    ASSERT_TRUE(base->PrepareTransientRun(0));
    EXPECT_FLOAT_EQ(shapes->Items()[0]->m_fill->m_transparency, 1.0f);
    ASSERT_TRUE(base->PrepareTransientRun(1));
    EXPECT_FLOAT_EQ(shapes->Items()[0]->m_fill->m_transparency, 0.5f);
    raw->Release();
    EXPECT_EQ(base->GetCommandBars(), static_cast<_CommandBars*>(app_->m_commandBars));
    EXPECT_FALSE(base->isProtectedViewWindow());
    app_->m_protectedViews->m_count = 1;
    EXPECT_TRUE(base->isProtectedDocument());
    app_->m_protectedViews->m_count = 0;

    // Converting into a given file: the path is cut to 259 characters, no marks go along.
    static std::u16string s_output;
    static bool s_redact = true;
    static const MarkedAreaMap* s_areas = nullptr;
    base->m_pfnConvert = [](ConvertSettings* settings, const ConvertProgress&, const WCHAR*, bool redact,
                            bool, const MarkedAreaMap* areas, int32_t, int32_t, ConvertEntryList*,
                            WCHAR*) -> int32_t {
      s_output = settings->szOutputPath;
      s_redact = redact;
      s_areas = areas;
      return 0;
    };
    std::u16string longPath = u"/tmp/" + std::u16string(295, u'x');
    EXPECT_TRUE(base->ConvertToFile(longPath));
    EXPECT_EQ(s_output, longPath.substr(0, 259));
    EXPECT_FALSE(s_redact);
    EXPECT_EQ(s_areas, nullptr);
    std::u16string first, second;
    EXPECT_TRUE(base->GetTempPdfPaths(first, second));
    EXPECT_EQ(second.substr(second.size() - 15), u"a.xlsx_temp.pdf");

    // The permission check: not protected, protected without entries, one entry that prints.
    EXPECT_TRUE(base->updatePermission());
    EXPECT_TRUE(base->m_bPrintAuth);
    a->m_permission->m_enabled = true;
    a->m_permission->m_author = u"ann@x.com";
    EXPECT_TRUE(base->updatePermission());
    EXPECT_FALSE(base->m_bPrintAuth);
    a->m_permission->Grant(u"bob@x.com", 24);
    EXPECT_TRUE(base->updatePermission());
    EXPECT_TRUE(base->m_bPrintAuth);
    app_->CloseWorkbook(a);
    EXPECT_FALSE(base->updatePermission());  // no workbook: the flag keeps its value
    EXPECT_TRUE(base->m_bPrintAuth);

    EXPECT_EQ(addin_->OnDisconnection(ext_dm_HostShutdown, nullptr), S_OK);
    ReleaseAndUnload(false);
    ribbon_->Release();
    // The log is written behind the calls, and the first check already logs its end line: wait
    // for every line looked for, not for one of them.
    const char* expected[] = {"CExcelAddin::updatePermission()-get_Permission-end-bOK: 1",
                              "ICommonInterface::updatePermission rms protected document",
                              "ICommonInterface::updatePermission has print",
                              "ICommonInterface::updatePermission end-m_bPrintAuth: 1"};
    std::string log;
    for (int i = 0; i < 500; ++i) {
      log = LogText();
      if (std::all_of(std::begin(expected), std::end(expected),
                      [&](const char* line) { return log.find(line) != std::string::npos; }))
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (const char* line : expected) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  });
}

}  // namespace
