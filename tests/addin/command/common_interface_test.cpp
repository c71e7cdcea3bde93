#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "addin/command/cloud_service_glue.h"
#include "addin/command/common_interface.h"
#include "platform/com/atl_wrappers.h"
#include "platform/office/ribbon_ui.h"
#include "platform/win32/headless_windows.h"
#include "platform/win32/thread_api.h"
#include "platform/win32/utf16.h"

namespace fs = std::filesystem;

namespace {

// A glue whose sign-in answers are scripted; it records what the command base asked.
class ScriptedGlue final : public ICloudServiceGlue {
 public:
  std::vector<int> loginAnswers;  // one per WaitLoginFinish, in order
  int serviceAnswer = 1;
  LoginUserInfo user;
  bool blockFirstWait = false;

  void Prepare(bool required) override { Record("Prepare " + std::to_string(required)); }
  void SetEnvironment(const std::u16string& product, const std::u16string& language, const std::u16string&,
                      const int32_t* appType) override {
    Record("SetEnvironment " + KtwUtf16ToUtf8(product) + "|" + KtwUtf16ToUtf8(language) + "|" +
           std::to_string(*appType));
  }
  void StartService() override { Record("StartService"); }
  int WaitServiceStart(const int32_t* wait) override {
    Record("WaitServiceStart " + std::to_string(*wait));
    return serviceAnswer;
  }
  int WaitLoginFinish(const int32_t* timeout) override {
    Record("WaitLoginFinish " + std::to_string(*timeout));
    std::unique_lock<std::mutex> lock(m_lock);
    if (blockFirstWait) {
      m_waiting = true;
      m_changed.notify_all();
      m_changed.wait(lock, [&] { return m_released; });
    }
    if (m_next >= loginAnswers.size()) return -1;
    return loginAnswers[m_next++];
  }
  void InitLoginSDK() override { Record("InitLoginSDK"); }
  LoginUserInfo GetLoginUserInfo() override { return user; }
  std::u16string GetDocHomePageUrl(const std::u16string& id, int flag) override {
    return u"https://docs.example/" + id + u"/" + KtwUtf8ToUtf16(std::to_string(flag));
  }
  std::u16string GetMessageCenterUrl() override { return u"https://me.example/"; }
  void StopCloudServiceGlue() override { Record("StopCloudServiceGlue"); }
  void DeleteCloudServiceLocks() override { Record("DeleteCloudServiceLocks"); }

  void WaitUntilWaiting() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [&] { return m_waiting; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_released = true;
    m_changed.notify_all();
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_calls;
  }

 private:
  void Record(const std::string& call) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_calls.push_back(call);
  }
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::string> m_calls;
  size_t m_next = 0;
  bool m_waiting = false;
  bool m_released = false;
};

// The host side of the command base, as small as the base allows.
class TestCommandBase final : public ICommonInterface {
 public:
  int version = 16;
  CQV_WideString docId;
  int GetVbaVersion() override { return g_nVbaVersion = version; }
  std::u16string GetDocumentFullName() override { return std::u16string(); }
  bool SaveDocument(int) override { return false; }
  bool DocumentNeedsSaving(const std::u16string&) override { return true; }
  CQV_WideString ReadDocId() override { return docId; }
  CQV_WideString ReadVersionId() override { return CQV_WideString(); }
  bool StoreDocId(const CQV_WideString& id) override { return docId = id, true; }
  bool StoreVersionId(const CQV_WideString&) override { return true; }
  size_t PendingCalls() { return m_apartmentCalls.Pending(); }
};

class CommandBase : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) / ("ktw_command_" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(root_);
    setenv("KTW_PROFILE_ROOT", root_.c_str(), 1);
    setenv("KTW_REGISTRY_FILE", (root_ / "registry.txt").c_str(), 1);
    SetCloudServiceGlue(&glue_);
    ASSERT_EQ(ATL::CComObject<CRibbonUI>::CreateInstance(&ribbonObject_), S_OK);
    ribbon_ = ribbonObject_;
  }
  void TearDown() override {
    SetCloudServiceGlue(nullptr);
    fs::remove_all(root_);
  }
  std::vector<std::string> Invalidated() {
    std::vector<std::string> ids;
    for (const auto& entry : ribbonObject_->Invalidations()) {
      ids.push_back(entry.controlId);
      EXPECT_EQ(entry.threadId, GetCurrentThreadId()) << "the ribbon was called off its owner thread";
    }
    return ids;
  }

  fs::path root_;
  ScriptedGlue glue_;
  ATL::CComObject<CRibbonUI>* ribbonObject_ = nullptr;
  ATL::CComPtr<CRibbonUI> ribbon_;
};

struct SignInCase {
  std::vector<int> answers;
  bool secondWait;
  int status;
};

TEST_F(CommandBase, DeferredSignInSettlesStatusAndRefreshesOnOwnerThread) {
  const SignInCase cases[] = {
      {{1}, false, 1}, {{0, 1}, true, 1}, {{-1, 0}, true, 0}, {{0, -1}, true, 0}, {{}, true, 0}};
  for (const SignInCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "first answer " << (c.answers.empty() ? -9 : c.answers[0]));
    ScriptedGlue glue;
    glue.loginAnswers = c.answers;
    glue.user = {u"u-7", u"token-7", u"ann@example.com", u"", u""};
    SetCloudServiceGlue(&glue);
    ribbonObject_->ClearInvalidations();
    {
      TestCommandBase base;
      base.m_spRibbonUI = static_cast<IRibbonUI*>(ribbonObject_);
      ASSERT_EQ(base.connect(), 0);
      ASSERT_TRUE(base.m_taskGroup.wait(INFINITE));
      // The worker only queued the ribbon refresh; the host's thread runs it when it pumps.
      EXPECT_TRUE(ribbonObject_->Invalidations().empty());
      EXPECT_EQ(base.PendingCalls(), 1u);
      base.PumpApartmentCalls();
      EXPECT_EQ(base.m_nSignInStatus, c.status);
      EXPECT_EQ(Invalidated(), (std::vector<std::string>{"VarneSignInButton", "VarneSignInGallery"}));
      std::vector<std::string> expected = {"Prepare 1", "SetEnvironment Varne Reader|en-US|2", "StartService",
                                           "WaitLoginFinish 120000"};
      if (c.secondWait) {
        expected.push_back("InitLoginSDK");
        expected.push_back("WaitLoginFinish 120000");
      }
      EXPECT_EQ(glue.Calls(), expected);
      if (c.status == 1) {
        EXPECT_EQ(base.m_sUserName, u"ann@example.com");  // no name: the e-mail address stands in
        EXPECT_EQ(base.m_sUserId, u"u-7");
        EXPECT_EQ(base.m_sUserToken, u"token-7");
      } else {
        EXPECT_TRUE(base.m_sUserId.empty());
      }
      base.disconnect();
    }
  }
}

TEST_F(CommandBase, WithoutAnInstalledCloudServiceTheUserEndsSignedOut) {
  SetCloudServiceGlue(nullptr);
  TestCommandBase base;
  ASSERT_EQ(base.connect(), 0);
  ASSERT_TRUE(base.m_taskGroup.wait(INFINITE));
  EXPECT_EQ(base.m_nSignInStatus, 0);
  EXPECT_EQ(base.disconnect(), 0);
}

TEST_F(CommandBase, ConnectChecksTheHostVersion) {
  struct {
    int version;
    HRESULT result;
    bool redaction;
  } const cases[] = {{11, E_NOTIMPL, false}, {12, 0, false}, {13, 0, true}, {16, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    ScriptedGlue glue;
    glue.loginAnswers = {1};
    SetCloudServiceGlue(&glue);
    TestCommandBase base;
    base.version = c.version;
    EXPECT_EQ(base.connect(), c.result);
    EXPECT_EQ(g_nVbaVersion, c.version);
    EXPECT_EQ(base.m_bUseRedacted, c.redaction);
    base.m_taskGroup.wait(INFINITE);
    if (c.result != 0) {
      EXPECT_EQ(base.m_nSignInStatus, 2);
      EXPECT_TRUE(glue.Calls().empty());
      EXPECT_TRUE(base.m_sTempSettingsFile.IsEmpty());
    }
  }
}

TEST_F(CommandBase, DisconnectEndsTheDeferredStepAndDeletesTheExchangeFile) {
  glue_.blockFirstWait = true;
  glue_.loginAnswers = {0, 1};
  TestCommandBase base;
  base.m_spRibbonUI = static_cast<IRibbonUI*>(ribbonObject_);
  ASSERT_EQ(base.connect(), 0);

  std::string file = KtwNativePath(base.m_sTempSettingsFile.c_str());
  std::string suffix = "_" + std::to_string(GetCurrentProcessId()) + "_Plugin_varnetemp.xml";
  ASSERT_GT(file.size(), suffix.size());
  EXPECT_EQ(file.substr(file.size() - suffix.size()), suffix);
  EXPECT_EQ(fs::path(file).parent_path(),
            root_ / "AppData" / "Roaming" / "Varne Software" / "Varne PDF Rivider");
  fs::create_directories(fs::path(file).parent_path());
  std::ofstream(file) << "<x/>";

  glue_.WaitUntilWaiting();
  std::thread release([&] {
    // Lets the disconnect below start its wait first; the order does not change the outcome.
    Sleep(50);
    glue_.Release();
  });
  EXPECT_EQ(base.disconnect(), 0);
  release.join();
  EXPECT_FALSE(base.m_taskGroup.is_running());
  EXPECT_FALSE(fs::exists(file));
  // Disconnected during the first wait: no second attempt, no state change, no ribbon call.
  std::vector<std::string> calls = glue_.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "InitLoginSDK"), 0);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "StopCloudServiceGlue"), 1);
  EXPECT_EQ(calls.back(), "DeleteCloudServiceLocks");
  base.PumpApartmentCalls();
  EXPECT_EQ(base.m_nSignInStatus, 2);
  EXPECT_TRUE(ribbonObject_->Invalidations().empty());
}

TEST_F(CommandBase, DisconnectWaitsForTheHomePageWorker) {
  TestCommandBase base;
  ASSERT_EQ(base.connect(), 0);
  static std::atomic<bool> finished{false};
  finished = false;
  HANDLE worker = CreateThread(
      nullptr, 0,
      [](LPVOID) -> DWORD {
        Sleep(50);
        finished = true;
        return 0;
      },
      nullptr, 0, nullptr);
  ASSERT_NE(worker, nullptr);
  base.m_hHomePageWorker = worker;
  base.disconnect();
  EXPECT_TRUE(finished);
  EXPECT_EQ(base.m_hHomePageWorker, nullptr);
  CloseHandle(worker);
}

TEST_F(CommandBase, HomePageAddressesNeedARunningService) {
  TestCommandBase base;
  base.m_sDocID = u"D1";
  glue_.serviceAnswer = 1;
  EXPECT_EQ(base.GetHomePageUrl(), u"https://docs.example/D1/1");
  EXPECT_EQ(base.GetPersonalHomePageUrl(), u"https://me.example/");
  for (int answer : {0, -1, -2}) {
    glue_.serviceAnswer = answer;
    KtwClearMessageBoxJournal();
    EXPECT_EQ(base.GetHomePageUrl(), u"");
    EXPECT_EQ(base.GetPersonalHomePageUrl(), u"");
    std::vector<KtwMessageBoxRecord> boxes = KtwMessageBoxJournal();
    ASSERT_EQ(boxes.size(), 2u);
    // The texts (strings 359 and 369) come from the module's string table.
    EXPECT_EQ(boxes[0].style & 0xFFu, 0x10u);
    EXPECT_EQ(boxes[1].style & 0xFFu, 0x10u);
  }
  EXPECT_EQ(glue_.Calls().front(), "WaitServiceStart 5000");
}

TEST_F(CommandBase, RefreshIdentityButtonsReadsTheIdAndRefreshesBothButtons) {
  TestCommandBase base;
  base.docId = u"DOC-1";
  EXPECT_TRUE(base.RefreshIdentityButtons());  // no ribbon yet: nothing to refresh
  EXPECT_EQ(base.m_sDocID, u"DOC-1");
  base.m_spRibbonUI = static_cast<IRibbonUI*>(ribbonObject_);
  EXPECT_TRUE(base.RefreshIdentityButtons());
  EXPECT_EQ(Invalidated(),
            (std::vector<std::string>{"VarneOPDFHomePageButton", "VarneOPDFRemoveOPDFButton"}));
}

TEST_F(CommandBase, RemoveOPDFChangesNothingWhenCancelled) {
  TestCommandBase base;
  base.docId = u"DOC-1";
  base.m_spRibbonUI = static_cast<IRibbonUI*>(ribbonObject_);
  KtwClearMessageBoxJournal();
  KtwSetMessageBoxReply(IDCANCEL);
  EXPECT_FALSE(base.RemoveOPDF());
  EXPECT_EQ(base.docId, u"DOC-1");
  EXPECT_TRUE(ribbonObject_->Invalidations().empty());
  KtwSetMessageBoxReply(IDOK);
  EXPECT_TRUE(base.RemoveOPDF());
  EXPECT_TRUE(base.docId.IsEmpty());
  EXPECT_TRUE(base.m_sDocID.IsEmpty());
  EXPECT_EQ(Invalidated().size(), 2u);
  std::vector<KtwMessageBoxRecord> boxes = KtwMessageBoxJournal();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].style & 0xFFu, 0x21u);
}

TEST_F(CommandBase, BaseAnswersOfTheHostOperations) {
  TestCommandBase base;
  ICommonInterface& b = base;
  EXPECT_FALSE(b.IsDocumentReadOnly());
  EXPECT_TRUE(b.PrepareConversion());
  EXPECT_EQ(b.GetApplicationName(), "General");
  EXPECT_EQ(b.MarkArea(), 0);
  EXPECT_EQ(b.GetWorkbookKey(), 0xFFFFFFFFu);
  EXPECT_EQ(b.GetCommandBars(), nullptr);
  EXPECT_TRUE(b.ConvertToFile(u"x.pdf"));
  EXPECT_FALSE(b.updatePermission());
  EXPECT_FALSE(b.SerializeSheetIDMap(nullptr, false));
  EXPECT_EQ(base.m_nSaveCheck, 1);
  EXPECT_TRUE(base.m_bPrintAuth);
}

}  // namespace
