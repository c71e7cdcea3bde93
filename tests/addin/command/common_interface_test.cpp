/*
 * Runs the command base through connect, sign-in, home page, document identity and disconnect
 * without a real cloud service. ScriptedGlue, installed through SetCloudServiceGlue, gives
 * prepared answers and logs what it was asked, while TestCommandBase answers the host's side from
 * plain members. Background steps don't touch the ribbon themselves but queue calls for the owner
 * thread. The tests therefore wait for the worker, check that the ribbon is still untouched by it,
 * then call PumpApartmentCalls and look at the recorded invalidations.
 */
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

#include "addin/command/addin_utilities.h"
#include "addin/command/cloud_service_glue.h"
#include "addin/command/common_interface.h"
#include "addin/command/web_links.h"
#include "platform/com/atl_wrappers.h"
#include "platform/office/ribbon_ui.h"
#include "platform/win32/controls.h"
#include "platform/win32/dialog_templates.h"
#include "platform/win32/headless_windows.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/thread_api.h"
#include "platform/win32/utf16.h"
#include "services/util/feature_switches.h"
#include "services/util/product_identity.h"
#include "tests/support/application_data.h"

namespace fs = std::filesystem;

namespace {

// A glue whose sign-in answers are scripted; it records what the command base asked.
class ScriptedGlue final : public ICloudServiceGlue {
 public:
  // Once the list is used up, each further wait answers -1, so an empty list scripts a sign-in
  // that fails on every attempt.
  std::vector<int> loginAnswers;  // one per WaitLoginFinish, in order
  int serviceAnswer = 1;
  LoginUserInfo user;
  // Holds WaitLoginFinish until Release is called. The release is permanent, so later waits go
  // straight through.
  bool blockFirstWait = false;
  int dialogAnswer = 0;
  std::u16string homePageQuery;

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
    // Recorded before the lock is taken: Record locks the same non-recursive mutex and would
    // deadlock if called while it is held.
    Record("WaitLoginFinish " + std::to_string(*timeout));
    std::unique_lock<std::mutex> lock(m_lock);
    if (blockFirstWait) {
      m_waiting = true;
      m_changed.notify_all();
      // The predicate tests a flag that stays set, so a Release that comes before this wait isn't
      // lost.
      m_changed.wait(lock, [&] { return m_released; });
    }
    if (m_next >= loginAnswers.size()) return -1;
    return loginAnswers[m_next++];
  }
  void InitLoginSDK() override { Record("InitLoginSDK"); }
  LoginUserInfo GetLoginUserInfo() override { return user; }
  int ShowLoginDialog(OpenInBrowserFunc, HWND) override {
    Record("ShowLoginDialog");
    return dialogAnswer;
  }
  void Logout() override { Record("Logout"); }
  std::u16string GetDocHomePageUrl(const std::u16string& id, int flag) override {
    return u"https://docs.example/" + id + u"/" + KtwUtf8ToUtf16(std::to_string(flag)) + homePageQuery;
  }
  std::u16string GetMessageCenterUrl() override { return u"https://me.example/"; }
  void StopCloudServiceGlue() override { Record("StopCloudServiceGlue"); }
  void DeleteCloudServiceLocks() override { Record("DeleteCloudServiceLocks"); }

  // Returns once a worker is held inside WaitLoginFinish. It needs blockFirstWait, since m_waiting
  // is set nowhere else and this would otherwise block for good.
  void WaitUntilWaiting() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [&] { return m_waiting; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_released = true;
    m_changed.notify_all();
  }
  // Hands out a copy made under the lock, because a worker may still be adding calls while the
  // test reads them.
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
  // Also stores the version in the global g_nVbaVersion, which the version test reads after
  // connect.
  int GetVbaVersion() override { return g_nVbaVersion = version; }
  std::u16string GetDocumentFullName() override { return std::u16string(); }
  bool SaveDocument(int) override { return false; }
  bool DocumentNeedsSaving(const std::u16string&) override { return true; }
  CQV_WideString ReadDocId() override { return docId; }
  CQV_WideString ReadVersionId() override { return CQV_WideString(); }
  bool StoreDocId(const CQV_WideString& id) override { return docId = id, true; }
  bool StoreVersionId(const CQV_WideString&) override { return true; }
  size_t PendingCalls() { return m_apartmentCalls.Pending(); }
  // Opens the queue on the calling thread without connect, for tests that start a worker without
  // wanting the sign-in that connect begins.
  void OpenQueue() { m_apartmentCalls.Open(); }
};

// Each test gets its own profile folder, registry file, glue and ribbon. The glue is reached
// through a process-wide pointer, so TearDown clears it before glue_ is destroyed.
class CommandBase : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) / ("ktw_command_" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(root_);
    setenv("KTW_PROFILE_ROOT", root_.string().c_str(), 1);
    setenv("KTW_REGISTRY_FILE", (root_ / "registry.txt").string().c_str(), 1);
    SetCloudServiceGlue(&glue_);
    // CreateInstance returns an object with no reference held. Assigning it to ribbon_ takes the
    // first one, which keeps the raw pointer valid for the whole test.
    ASSERT_EQ(ATL::CComObject<CRibbonUI>::CreateInstance(&ribbonObject_), S_OK);
    ribbon_ = ribbonObject_;
  }
  void TearDown() override {
    SetCloudServiceGlue(nullptr);
    fs::remove_all(root_);
  }
  // Lists the refreshed controls in call order, repeats included, and fails the test if any
  // refresh came from a thread other than the caller's. The list builds up until
  // ClearInvalidations.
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

// One scripted sign-in: the answers to the waits, whether a second attempt is expected, and the
// status that must result.
struct SignInCase {
  std::vector<int> answers;
  bool secondWait;
  int status;
};

TEST_F(CommandBase, DeferredSignInSettlesStatusAndRefreshesOnOwnerThread) {
  // Only a first answer of 1 ends the step at once. With {0, 1} the first wait fails, InitLoginSDK
  // runs, and the second wait gives 1, so the status is 1. With {} both waits answer -1 and the
  // status is 0.
  const SignInCase cases[] = {
      {{1}, false, 1}, {{0, 1}, true, 1}, {{-1, 0}, true, 0}, {{0, -1}, true, 0}, {{}, true, 0}};
  for (const SignInCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "first answer " << (c.answers.empty() ? -9 : c.answers[0]));
    ScriptedGlue glue;
    glue.loginAnswers = c.answers;
    glue.user = {u"u-7", u"token-7", u"ann@example.com", u"", u""};
    SetCloudServiceGlue(&glue);
    // The ribbon is shared by all cases, so refreshes left from the previous one have to go.
    ribbonObject_->ClearInvalidations();
    {
      TestCommandBase base;
      base.m_spRibbonUI = static_cast<IRibbonUI*>(ribbonObject_);
      ASSERT_EQ(base.connect(), 0);
      ASSERT_TRUE(base.m_taskGroup.wait(INFINITE));
      // The worker only queued the ribbon refresh; the host's thread runs it when it pumps.
      EXPECT_TRUE(ribbonObject_->Invalidations().empty());
      // Both controls are refreshed by a single queued call.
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
  // With no glue at all, connect must still succeed; only the sign-in ends, moving the status from
  // 2 (still running) to 0.
  SetCloudServiceGlue(nullptr);
  TestCommandBase base;
  ASSERT_EQ(base.connect(), 0);
  ASSERT_TRUE(base.m_taskGroup.wait(INFINITE));
  EXPECT_EQ(base.m_nSignInStatus, 0);
  EXPECT_EQ(base.disconnect(), 0);
}

TEST_F(CommandBase, ConnectChecksTheHostVersion) {
  // 12 is the lowest version accepted, and redaction starts at 13. Version 11 must be refused
  // before the glue is asked anything, so its status stays at the initial 2.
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
    // Waits for refused versions too, so that an empty call list means nothing was started and not
    // that a task was late.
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
  // The first answer of 0 would normally lead to InitLoginSDK and a second wait that succeeds. Any
  // sign of that after disconnect shows that the step was not ended.
  glue_.loginAnswers = {0, 1};
  TestCommandBase base;
  base.m_spRibbonUI = static_cast<IRibbonUI*>(ribbonObject_);
  ASSERT_EQ(base.connect(), 0);

  std::string file = KtwNativePath(base.m_sTempSettingsFile.c_str());
  std::string suffix = "_" + std::to_string(GetCurrentProcessId()) + "_Plugin_varnetemp.xml";
  // Guards the subtraction below, which would wrap round for a name shorter than the suffix.
  ASSERT_GT(file.size(), suffix.size());
  EXPECT_EQ(file.substr(file.size() - suffix.size()), suffix);
  EXPECT_EQ(fs::path(file).parent_path(), ApplicationData(root_) / "Varne Software" / "Varne PDF Rivider");
  // The test writes the exchange file itself, so that its disappearance can only come from
  // disconnect.
  fs::create_directories(fs::path(file).parent_path());
  std::ofstream(file) << "<x/>";

  // Makes sure the worker is inside its first wait; otherwise disconnect could come before the
  // step had asked anything.
  glue_.WaitUntilWaiting();
  // The release has to come from another thread, because this one is busy in disconnect, waiting
  // for the held task.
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
  // Pumping after disconnect would bring out any call that was still queued; the status must stay
  // 2 and the ribbon untouched.
  base.PumpApartmentCalls();
  EXPECT_EQ(base.m_nSignInStatus, 2);
  EXPECT_TRUE(ribbonObject_->Invalidations().empty());
}

TEST_F(CommandBase, DisconnectWaitsForTheHomePageWorker) {
  TestCommandBase base;
  ASSERT_EQ(base.connect(), 0);
  // Static, because the thread function must be a lambda without captures to convert to a plain
  // function pointer. It is set again on the next line so that a repeated run starts from false.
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
  // The member is null after disconnect, so the test closes the handle through its own copy.
  CloseHandle(worker);
}

TEST_F(CommandBase, HomePageAddressesNeedARunningService) {
  TestCommandBase base;
  base.m_sDocID = u"D1";
  glue_.serviceAnswer = 1;
  EXPECT_EQ(base.GetHomePageUrl(), u"https://docs.example/D1/1");
  EXPECT_EQ(base.GetPersonalHomePageUrl(), u"https://me.example/");
  // Every answer other than 1 counts as not running. Each of the two requests then returns an
  // empty address and shows one message box, which makes two boxes per round.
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

// The first call is cancelled and the second confirmed. The journal is not cleared in between, so
// it ends with two boxes.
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
  // 0x21 is OK and Cancel (0x01) with the question icon (0x20).
  EXPECT_EQ(boxes[0].style & 0xFFu, 0x21u);
}

// Covers the answers a host gets for operations it doesn't override. TestCommandBase leaves these
// alone, so the calls reach the base's own versions.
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

namespace {

// An empty name makes the sign-in show the e-mail address instead.
LoginUserInfo SampleUser(const char16_t* name) {
  LoginUserInfo user;
  user.wsUserid = u"u-17";
  user.wsUserToken = u"tok-secret";
  user.wsUserEmail = u"ann@example.test";
  user.wsName = name;
  return user;  // no picture address: the name still comes over
}

}  // namespace

// Here a dialog answer of 0 means go on to the wait, and 1 means the user gave up. Unlike the
// automatic sign-in, the button makes a single wait, with no InitLoginSDK and no second attempt.
TEST_F(CommandBase, SignInButtonFillsTheUserAndRefreshesBothControls) {
  const struct {
    const char* name;
    int dialog;
    std::vector<int> waits;
    const char16_t* userName;
    int status;
    const char16_t* label;
  } cases[] = {
      {"finished", 0, {1}, u"Ann", 1, u"Ann"},
      {"no name: the e-mail shows", 0, {1}, u"", 1, u"ann@example.test"},
      {"dialog refused", 1, {}, u"Ann", 0, u""},
      {"not finished in time", 0, {-1}, u"Ann", 0, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedGlue glue;
    glue.dialogAnswer = c.dialog;
    glue.loginAnswers = c.waits;
    glue.user = SampleUser(c.userName);
    SetCloudServiceGlue(&glue);
    ribbonObject_->ClearInvalidations();
    TestCommandBase base;
    base.m_spRibbonUI = static_cast<IRibbonUI*>(ribbonObject_);
    base.OnSignInButton();
    EXPECT_EQ(base.m_nSignInStatus, c.status);
    EXPECT_EQ(base.m_sUserName, c.label);
    if (c.status == 1) {
      EXPECT_EQ(base.m_sUserId, u"u-17");
      EXPECT_EQ(base.m_sUserToken, u"tok-secret");
      EXPECT_EQ(Invalidated(), (std::vector<std::string>{"VarneSignInButton", "VarneSignInGallery"}));
      EXPECT_EQ(glue.Calls(), (std::vector<std::string>{"ShowLoginDialog", "WaitLoginFinish 120000"}));
    } else {
      // The status was 0 before and still is, so there is nothing to refresh. The automatic
      // sign-in does refresh on failure, because there the status changes from 2 to 0.
      EXPECT_TRUE(Invalidated().empty());
    }
  }
  SetCloudServiceGlue(&glue_);
  // Signed in, or the automatic sign-in still running: the button does nothing.
  for (int status : {1, 2}) {
    TestCommandBase base;
    base.m_nSignInStatus = status;
    base.OnSignInButton();
    EXPECT_EQ(base.m_nSignInStatus, status);
  }
  // glue_ was installed for these two rounds only, so an empty log shows that neither opened the
  // dialog.
  EXPECT_TRUE(glue_.Calls().empty());
}

TEST_F(CommandBase, SignOutNeedsConfirmationAndResetsTheUser) {
  for (int reply : {IDOK, IDCANCEL}) {
    SCOPED_TRACE(reply);
    ScriptedGlue glue;
    SetCloudServiceGlue(&glue);
    TestCommandBase base;
    base.m_nSignInStatus = 1;
    base.m_sUserName = u"Ann";
    base.m_sUserId = u"u-17";
    base.m_sUserToken = u"tok";
    KtwClearMessageBoxJournal();
    KtwSetMessageBoxReply(reply);
    base.OnGalleryItem(u"VarneSignOutItem");
    // The prepared reply outlives this round, so it is put back before the next box can pick it
    // up.
    KtwSetMessageBoxReply(0);
    ASSERT_EQ(KtwMessageBoxJournal().size(), 1u);
    EXPECT_EQ(KtwMessageBoxJournal()[0].style, 0x21u);
    const bool out = reply == IDOK;
    EXPECT_EQ(base.m_nSignInStatus, out ? 0 : 1);
    EXPECT_EQ(base.m_sUserName, out ? u"" : u"Ann");
    // After signing out the id becomes "anonymous", not empty, while the name and the token are
    // emptied.
    EXPECT_EQ(base.m_sUserId, out ? u"anonymous" : u"u-17");
    EXPECT_EQ(base.m_sUserToken, out ? u"" : u"tok");
    EXPECT_EQ(glue.Calls(), out ? std::vector<std::string>{"Logout"} : std::vector<std::string>{});
  }
  SetCloudServiceGlue(&glue_);
}

// The tip answers 1 for OK, 0 for Sign In and 2 for Escape, and also 2 when it isn't shown. The
// tick is remembered only when the dialog is left through one of its buttons, so Escape with the
// box ticked leaves the setting at 0.
TEST_F(CommandBase, LoginTipDialogAnswersAndRemembersDontShowAgain) {
  const struct {
    const char* name;
    int press;  // the button the user presses after ticking the box (0: Escape)
    bool tick;
    int answer;
    bool remembered;
    int status;  // after the tip
  } cases[] = {
      {"OK ticked", 1295, true, 1, true, 0},
      {"OK unticked", 1295, false, 1, false, 0},
      {"Sign In ticked", 1294, true, 0, true, 1},
      {"Escape ticked", 0, true, 2, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A remembered tick from the case before would keep the dialog from opening at all.
    SetHasShowOPDFLoginTipDlg(AddinAppType, 0);
    ScriptedGlue glue;
    // Used by the Sign In case only, where the button goes on to a real sign-in that ends with
    // status 1 and the name "Ann".
    glue.loginAnswers = {1};
    glue.user = SampleUser(u"Ann");
    SetCloudServiceGlue(&glue);
    TestCommandBase base;
    base.m_nSignInStatus = 0;
    int step = 0;
    std::u16string title;
    // Plays the user, one action per call: the first reads the text and ticks the box, the second
    // presses the button or Escape. The step is raised before the test, so the first two calls
    // return true and a third returns false.
    KtwSetModalDriver([&](HWND dialog) {
      if (step == 0) {
        WCHAR text[300] = {};
        GetDlgItemTextW(dialog, 1297, text, 300);
        title = text;
      }
      if (step == 0 && c.tick) SendDlgItemMessageW(dialog, 1296, BM_CLICK, 0, 0);
      if (step == 1) {
        if (c.press) {
          SendDlgItemMessageW(dialog, c.press, BM_CLICK, 0, 0);
        } else {
          // Posted and not sent, so that the key passes through the dialog's message loop, which
          // is where Escape is turned into a cancel.
          PostMessageW(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
        }
      }
      ++step;
      return step <= 2;
    });
    EXPECT_EQ(base.ShowLoginTipDlg(), c.answer);
    // The driver holds references to this round's locals, so it must be removed before they go out
    // of scope.
    KtwSetModalDriver(nullptr);
    EXPECT_NE(title.find(u"OstrelPDF"), std::u16string::npos);
    EXPECT_EQ(GetHasShowOPDFLoginTipDlg(AddinAppType) != 0, c.remembered);
    EXPECT_EQ(base.m_nSignInStatus, c.status);
    if (c.status == 1) {
      EXPECT_EQ(base.m_sUserName, u"Ann");
    }
    // Once remembered, the tip is never offered again.
    if (c.remembered) {
      EXPECT_EQ(base.ShowLoginTipDlg(), 2);
    }
  }
  SetHasShowOPDFLoginTipDlg(AddinAppType, 0);
  SetCloudServiceGlue(&glue_);
}

TEST_F(CommandBase, HomePageWorkerOpensWithoutTokenAndCallsTheRibbonOnlyFromTheOwnerThread) {
#ifdef _WIN32
  GTEST_SKIP()
      << "reads the stand-in's journal of shell requests: Windows' shell would open the page for real";
#else
  // Goes through the same steps with the service running (1) and not running (0). The button must
  // be released in both cases; only the first opens a page, and only the second shows a message.
  for (int service : {1, 0}) {
    SCOPED_TRACE(service);
    glue_.serviceAnswer = service;
    glue_.homePageQuery = u"?doc=D1&access-token=tok-secret&view=1";
    ribbonObject_->ClearInvalidations();
    KtwClearShellRequests();
    KtwClearMessageBoxJournal();
    TestCommandBase base;
    base.OpenQueue();
    base.m_spRibbonUI = static_cast<IRibbonUI*>(ribbonObject_);
    EXPECT_FALSE(base.StartHomePageWorker());  // no cloud document
    base.m_sDocID = u"D1";
    ASSERT_TRUE(base.StartHomePageWorker());
    EXPECT_FALSE(base.StartHomePageWorker());  // one worker at a time
    // Waits on the thread itself and does not pump, so whatever the worker posted is still in the
    // queue for the checks that follow.
    ASSERT_EQ(WaitForSingleObject(base.m_hHomePageWorker.load(), INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(base.m_bOpeningHomePage) << "cleared on the owner thread only";
    // Nothing of the worker's reached the ribbon or a message box before the owner pumped.
    EXPECT_EQ(Invalidated().size(), 1u);
    EXPECT_TRUE(KtwMessageBoxJournal().empty());
    base.PumpApartmentCalls();
    EXPECT_FALSE(base.m_bOpeningHomePage);
    EXPECT_EQ(Invalidated(),
              (std::vector<std::string>{"VarneOPDFHomePageButton", "VarneOPDFHomePageButton"}));
    std::vector<KtwShellRequest> shell = KtwShellRequests();
    if (service == 1) {
      ASSERT_EQ(shell.size(), 1u);
      // The query was "?doc=D1&access-token=tok-secret&view=1"; the token parameter is cut out and
      // its neighbours are joined again.
      EXPECT_EQ(shell[0].file, u"https://docs.example/D1/1?doc=D1&view=1");
      EXPECT_TRUE(KtwMessageBoxJournal().empty());
    } else {
      EXPECT_TRUE(shell.empty());
      EXPECT_EQ(KtwMessageBoxJournal().size(), 1u);
    }
  }
  glue_.homePageQuery.clear();
#endif
}

// The parameter is matched by name, in any case and with "-" or "_". When it was the only one, the
// "?" goes with it. A fragment such as "#top" is kept, and so is a value that merely reads
// "access-token".
TEST(AccessToken, IsTakenOutOfEveryAddressTheBrowserGets) {
  const struct {
    const char16_t* in;
    const char16_t* out;
  } cases[] = {
      {u"https://h/p?a=1&access-token=T&b=2", u"https://h/p?a=1&b=2"},
      {u"https://h/p?access-token=T", u"https://h/p"},
      {u"https://h/p?Access-Token=T&x=1#top", u"https://h/p?x=1#top"},
      {u"https://h/p?access_token=T", u"https://h/p"},
      {u"https://h/p?doc=access-token", u"https://h/p?doc=access-token"},
      {u"https://h/p", u"https://h/p"},
  };
  for (const auto& c : cases) EXPECT_EQ(RemoveAccessToken(c.in), c.out) << KtwUtf16ToUtf8(c.in);
}
