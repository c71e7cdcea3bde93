#include "cloud/service_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "cloud_test_support.h"
#include "platform/win32/handle.h"
#include "platform/win32/synchronization.h"

using cloud_test::CloudCalls;
using cloud_test::LoginCalls;
using cloud_test::Utf8;
using cloud_test::WriteScript;

namespace {

constexpr const char kUserScript[] =
    R"({"user":{"id":"user-4711","token":"tok-secret-99","email":"ann@example.test","name":"Ann Example",)"
    R"("avatar":"https://a.example.test/ann.png"}})";

class ServiceStateTest : public cloud_test::CloudTest {};

std::vector<std::pair<HWND, std::u16string>> g_opened;
void RecordOpen(HWND window, const WCHAR* url, int show, int flag) {
  EXPECT_EQ(show, 5);
  EXPECT_EQ(flag, 0);
  g_opened.emplace_back(window, url);
}

}  // namespace

TEST_F(ServiceStateTest, SignInWithScriptedUserGivesUserInfo) {
  WriteScript(kUserScript);
  const int threads = cloud_test::ThreadCount();
  StartGlue(true);
  const int wait = 5000, timeout = 120000;
  EXPECT_EQ(OstrelPDFService::WaitServiceStart(&wait), 1);
  EXPECT_EQ(OstrelPDFService::WaitLoginFinish(&timeout), 1);
  const LoginUserInfo user = GetLoginUserInfo();
  EXPECT_EQ(Utf8(user.wsUserid), "user-4711");
  EXPECT_EQ(Utf8(user.wsUserToken), "tok-secret-99");
  EXPECT_EQ(Utf8(user.wsUserEmail), "ann@example.test");
  EXPECT_EQ(Utf8(user.wsName), "Ann Example");
  EXPECT_EQ(Utf8(user.wsAvatarUrl), "https://a.example.test/ann.png");
  EXPECT_EQ(Utf8(cloud_test::LastToken()), "tok-secret-99");
  EXPECT_EQ(GetLoginState(), alreadyLogin);
  // The sign-in refreshed the application identifier.
  EXPECT_EQ(Utf8(GetAppIDText()), "app-0001");
  EXPECT_EQ(std::string(reinterpret_cast<const char* (*)()>(cloud_test::StandInExport(
                cloud_test::Wide(cloud_test::InstallDir() + "/plugins/OstrelPDFLogin64.dll"),
                "KtwLoginStandInRegPath"))()),
            "HKEY_CURRENT_USER\\Software\\Varne Software\\Varne Reader 9.0");
  // Personal data and the identity reach the log only redacted; the token never.
  for (const std::string& line : m_log.Lines())
    for (const char* secret :
         {"tok-secret-99", "user-4711", "ann@example.test", "Ann Example", "ann.png", "app-0001"})
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
  EXPECT_TRUE(m_log.Contains("OstrelPDFService::FuncOnFinishLogin wsUserid: "));
  EXPECT_TRUE(m_log.Contains("OstrelPDFService::WaitLoginFinish"));

  OstrelPDFService::Logout();
  EXPECT_EQ(Utf8(GetLoginUserInfo().wsUserid), "anonymous");
  EXPECT_EQ(Utf8(GetLoginUserInfo().wsUserToken), "undefined");
  EXPECT_EQ(OstrelPDFService::WaitLoginFinish(&wait), 0);
  StopCloudServiceGlue();
  EXPECT_EQ(GetServiceState(), notStarted);
  EXPECT_EQ(cloud_test::WaitForThreadCount(threads), threads);
}

TEST_F(ServiceStateTest, SignInWithoutUserGivesNone) {
  WriteScript(R"({"loginDelayMs":50})");
  StartGlue(true);
  EXPECT_EQ(WaitServiceStarted(5000), 1);
  EXPECT_EQ(OstrelPDFService::WaitLoginFinish(DWORD(120000)), 0);
  const LoginUserInfo user = GetUserInfo();
  EXPECT_EQ(Utf8(user.wsUserid), "anonymous");
  EXPECT_EQ(Utf8(user.wsUserToken), "undefined");
  EXPECT_TRUE(user.wsName.empty() && user.wsUserEmail.empty() && user.wsAvatarUrl.empty());
  EXPECT_EQ(Utf8(cloud_test::LastToken()), "undefined");
  EXPECT_TRUE(m_log.Contains("OstrelPDFService::FuncOnFinishLogin fail"));
  EXPECT_TRUE(GetAppIDText().IsEmpty());
}

TEST_F(ServiceStateTest, StartingTwiceStartsOneServiceThread) {
  WriteScript(R"({"initDelayMs":100})");
  StartGlue(false);
  OstrelPDFService::StartService();
  EXPECT_EQ(WaitServiceStarted(5000), 1);
  OstrelPDFService::StartService();
  EXPECT_EQ(CloudCalls("QNR_InitDLL"), 1);
  EXPECT_EQ(OstrelPDFService::WaitLoginFinish(DWORD(10)), 1);
  EXPECT_EQ(LoginCalls("QNR_InitLoginDLL"), 0);
  EXPECT_TRUE(IsServiceRunning() && IsServiceStarted());
}

TEST_F(ServiceStateTest, ServiceRunsOnlyAfterLibraryInitialised) {
  WriteScript(R"({"initResult":5})");
  StartGlue(false);
  EXPECT_EQ(WaitServiceStarted(5000), 0);
  EXPECT_EQ(CloudCalls("QNR_InitDLL"), 3);
  EXPECT_EQ(CloudCalls("QNR_ReleaseBuffer"), 3);
  // A failed start is retried with the libraries already loaded.
  WriteScript(R"({"initDelayMs":400})");
  OstrelPDFService::StartService();
  EXPECT_EQ(WaitServiceStarted(20), -1);
  EXPECT_EQ(GetServiceState(), starting);
  EXPECT_EQ(WaitServiceStarted(5000), 1);
  EXPECT_EQ(Utf8(CQV_WideString::UTF8Decode(GetDocUserData())), "https://docs.ostrel.test/cDocID/");
  EXPECT_EQ(Utf8(CQV_WideString::UTF8Decode(GetVersionUserData())), "https://docs.ostrel.test/cVersionID/");
}

TEST_F(ServiceStateTest, FailedSignInSetUpCanBeTriedAgain) {
  WriteScript(R"({"loginInit":0})");
  StartGlue(true);
  EXPECT_EQ(WaitServiceStarted(5000), 0);
  EXPECT_EQ(GetLoginState(), notLogin);
  EXPECT_EQ(OstrelPDFService::WaitLoginFinish(DWORD(100)), 0);
  WriteScript(kUserScript);
  OstrelPDFService::StartService();
  EXPECT_EQ(WaitServiceStarted(5000), 1);
  EXPECT_EQ(OstrelPDFService::WaitLoginFinish(DWORD(120000)), 1);
  EXPECT_EQ(Utf8(GetUserInfo().wsUserid), "user-4711");
  EXPECT_EQ(LoginCalls("QNR_InitLoginDLL"), 2);
}

TEST_F(ServiceStateTest, StopEndsServiceThreadThatIsStillInitialising) {
  WriteScript(R"({"initDelayMs":300,"initResult":1})");
  const int threads = cloud_test::ThreadCount();
  StartGlue(false);
  EXPECT_EQ(GetServiceState(), starting);
  StopCloudServiceGlue();
  EXPECT_EQ(GetServiceState(), notStarted);
  EXPECT_EQ(GetServiceLibrary(), nullptr);
  EXPECT_LE(CloudCalls("QNR_InitDLL"), 1);
  EXPECT_EQ(cloud_test::WaitForThreadCount(threads), threads);
  EXPECT_EQ(WaitServiceStarted(10), -2);
}

TEST_F(ServiceStateTest, StopLeavesHungServiceThreadToEndByItself) {
  WriteScript(R"({"initHang":true,"initResult":1})");
  const int threads = cloud_test::ThreadCount();
  struct HangEnder {
    ~HangEnder() { cloud_test::EndInitHang(); }
  } ender;
  StartGlue(false);
  ASSERT_TRUE(cloud_test::WaitForHangingInitCalls(1));
  StopCloudServiceGlue();
  // The stop came back while the service library still held the thread.
  EXPECT_EQ(cloud_test::HangingInitCalls(), 1);
  EXPECT_EQ(GetServiceState(), notStarted);
  EXPECT_EQ(GetServiceLibrary(), nullptr);
  EXPECT_TRUE(m_log.Contains("left to end by itself"));
  // A new start runs beside the thread that was left.
  WriteScript("{}");
  StartGlue(false);
  ASSERT_EQ(WaitServiceStarted(5000), 1);
  const int releases = CloudCalls("QNR_ReleaseBuffer");
  cloud_test::EndInitHang();
  // The left thread ends by itself: it still releases the library's text through the library
  // object it kept, neither retries nor reports its failed InitDLL, and leaves the new service be.
  EXPECT_EQ(cloud_test::WaitForThreadCount(threads), threads);
  EXPECT_EQ(CloudCalls("QNR_ReleaseBuffer"), releases + 1);
  EXPECT_EQ(CloudCalls("QNR_InitDLL"), 2);
  EXPECT_EQ(GetServiceState(), running);
}

TEST_F(ServiceStateTest, LibrariesAreLoadedOnlyFromAnAbsoluteInstallFolder) {
  for (const char* folder : {"", "relative\\install", "C:\\", "/", "\\\\server\\share"}) {
    cloud_test::SetInstallPath(folder);
    StartGlue(false);
    EXPECT_EQ(WaitServiceStarted(10), -2) << folder;
    EXPECT_EQ(GetServiceLibrary(), nullptr) << folder;
  }
  cloud_test::SetInstallPath(cloud_test::TestRoot() + "/no-such-install");
  StartGlue(false);
  EXPECT_EQ(WaitServiceStarted(10), -2);
}

TEST_F(ServiceStateTest, WaitBegunBeforeTheSignInMadeItsEventStillWaitsForIt) {
  WriteScript(R"({"loginInitDelayMs":300,"user":{"id":"u-1","token":"t-1","name":"Ann"}})");
  StartGlue(true);
  // The service thread has begun the sign-in; its library takes a while to start.
  for (int i = 0; i < 1000 && GetLoginState() != loggingIn; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(GetLoginState(), loggingIn);
  EXPECT_EQ(OstrelPDFService::WaitLoginFinish(DWORD(120000)), 1);
  EXPECT_EQ(Utf8(GetLoginUserInfo().wsUserid), "u-1");
}

TEST_F(ServiceStateTest, FinishWithoutUserResetsRecordAndSetsEvent) {
  WriteScript(R"({"loginDelayMs":60000})");
  StartGlue(true);
  ASSERT_EQ(WaitServiceStarted(5000), 1);
  EXPECT_EQ(GetLoginState(), loggingIn);
  EXPECT_EQ(OstrelPDFService::WaitLoginFinish(DWORD(10)), -1);
  LoginUserInfo empty;
  OstrelPDFService::FuncOnFinishLogin(&empty, "no session", 0, 0);
  EXPECT_EQ(GetLoginState(), notLogin);
  EXPECT_EQ(Utf8(GetUserInfo().wsUserid), "anonymous");
  // The event was set, so the waiter returns at once.
  SetLoginState(loggingIn);
  HANDLE event = OpenEventW(EVENT_ALL_ACCESS, FALSE, GetLoginEventName().c_str());
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  CloseHandle(event);
  SetLoginState(notLogin);
  EXPECT_EQ(Utf8(GetLoginEventName()).rfind("OPDFLoginFinished_2_", 0), 0u);
  EXPECT_EQ(GetLoginEventName().GetLength(), 20 + 32);
}

TEST_F(ServiceStateTest, LoginDialogAnswersAndOpensAddressesThroughHost) {
  EXPECT_EQ(OstrelPDFService::ShowLoginDialog(&RecordOpen, nullptr), 0);  // no sign-in library yet
  WriteScript(R"({"loginDelayMs":60000})");
  StartGlue(true);
  ASSERT_EQ(WaitServiceStarted(5000), 1);
  g_opened.clear();
  WriteScript(std::string(R"({"dialogResult":1,"dialogUrl":"https://login.ostrel.test/register",)") +
              (kUserScript + 1));
  EXPECT_EQ(OstrelPDFService::ShowLoginDialog(&RecordOpen, nullptr), 0);
  ASSERT_EQ(g_opened.size(), 1u);
  EXPECT_EQ(g_opened[0].first, nullptr);
  EXPECT_EQ(Utf8(g_opened[0].second), "https://login.ostrel.test/register");
  EXPECT_EQ(OstrelPDFService::WaitLoginFinish(DWORD(120000)), 1);
  EXPECT_TRUE(m_log.Contains("OstrelPDFService::ShowLoginDialog bOK: 1"));
  WriteScript(R"({"dialogResult":0})");
  EXPECT_EQ(OstrelPDFService::ShowLoginDialog(&RecordOpen, nullptr), 1);
}

TEST_F(ServiceStateTest, LocksAreDeletedOnceAndMadeAgainByPrepare) {
  StartGlue(false);
  ASSERT_EQ(WaitServiceStarted(5000), 1);
  StopCloudServiceGlue();
  DeleteCloudServiceLocks();
  DeleteCloudServiceLocks();
  // Without locks the accessors still answer.
  EXPECT_EQ(GetServiceState(), notStarted);
  StartGlue(false);
  EXPECT_EQ(WaitServiceStarted(5000), 1);
}
