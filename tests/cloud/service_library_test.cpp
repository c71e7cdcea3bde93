#include "cloud/service_library.h"

#include <gtest/gtest.h>

#include "cloud/service_state.h"
#include "cloud_test_support.h"

using namespace OstrelPDF;
using cloud_test::CloudCalls;
using cloud_test::Wide;

namespace {

class ServiceLibraryTest : public cloud_test::CloudTest {
 protected:
  CQV_WideString LibraryPath(const std::string& folder) {
    return CQV_WideString::FromUTF8((folder + "\\KTWSDK64.dll").c_str());
  }
};

}  // namespace

TEST_F(ServiceLibraryTest, LibraryWithoutAnExportIsUnusable) {
  OstrelPDFSDK* library = new OstrelPDFSDK(LibraryPath(KTW_CLOUD_INCOMPLETE_DIR));
  ASSERT_NE(library->GetModule(), nullptr);
  EXPECT_FALSE(library->SDKIsOK());
  EXPECT_TRUE(m_log.Contains("OstrelPDFSDK::SDKIsOK() qnrsdk API is NULL!"));
  WCHAR* text = nullptr;
  char* answer = nullptr;
  EXPECT_EQ(library->GetWebServiceURL("qnr_domain", &text), -2);
  EXPECT_EQ(library->InitDLL(nullptr, nullptr, nullptr), -2);
  EXPECT_EQ(library->UpLoadOPDF(nullptr), -2);
  EXPECT_EQ(static_cast<int32_t>(library->AddDrmPermission("{}", &answer)), -2);
  EXPECT_EQ(text, nullptr);
  EXPECT_TRUE(m_log.Contains("OstrelPDFSDK::UpLoadOPDF SDKIsOK() == false"));
  delete library;
}

TEST_F(ServiceLibraryTest, MissingLibraryLeavesObjectWithoutModule) {
  OstrelPDFSDK* library = new OstrelPDFSDK(LibraryPath(cloud_test::TestRoot() + "/nowhere"));
  EXPECT_EQ(library->GetModule(), nullptr);
  EXPECT_FALSE(library->SDKIsOK());
  EXPECT_TRUE(m_log.Contains("OstrelPDFSDK::SDKIsOK() ImportSDKDLL::SDKIsOK() false"));
  EXPECT_TRUE(m_log.Contains("ImportSDKDLL::ImportSDKDLL dwErrorCode: 126"));
  EXPECT_EQ(library->SetUserToken(u"t"), -2);
  delete library;
  LoginSDK* login = new LoginSDK(CQV_WideString::FromUTF8((cloud_test::TestRoot() + "\\x.dll").c_str()));
  EXPECT_FALSE(login->SDKIsOK());
  EXPECT_EQ(login->ShowLoginDialog(nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(login->IsLogin(), 0);
  EXPECT_EQ(login->InitLoginDLL(nullptr), -2);
  delete login;
}

TEST_F(ServiceLibraryTest, BusyUploadIsTriedAtMostFiveTimes) {
  const DWORD saved = OstrelPDFSDK::SetBusyRetrySleep(1);
  OstrelPDFSDK* library = new OstrelPDFSDK(LibraryPath(cloud_test::InstallDir()));
  ASSERT_TRUE(library->SDKIsOK());
  struct Case {
    const char* script;
    int32_t result;
    int calls;
  } cases[] = {
      {R"({"uploadResults":[3,3,3,3,3,3,3]})", 3, 5},
      {R"({"uploadResults":[3,0]})", 0, 2},
      {R"({"uploadResults":[7]})", 7, 1},
  };
  for (const Case& c : cases) {
    cloud_test::WriteScript(c.script);
    cloud_test::ResetStandIns();
    EXPECT_EQ(library->UpLoadOPDF(nullptr), c.result) << c.script;
    EXPECT_EQ(CloudCalls("QNR_UpLoadOPDF"), c.calls) << c.script;
    cloud_test::ResetStandIns();
    EXPECT_EQ(library->UpLoadDocID(nullptr), c.result) << c.script;
    EXPECT_EQ(CloudCalls("QNR_UpLoadDocID"), c.calls) << c.script;
  }
  EXPECT_TRUE(m_log.Contains("OstrelPDFSDK::UpLoadOPDF ret: 3"));
  delete library;
  OstrelPDFSDK::SetBusyRetrySleep(saved);
}

TEST_F(ServiceLibraryTest, ExportedMembersNeedTheRunningServiceObject) {
  char* answer = nullptr;
  EXPECT_EQ(static_cast<int32_t>(OstrelPDFSDK::QNR_AddDrmPermission("{}", &answer)), -2);
  EXPECT_EQ(static_cast<int32_t>(OstrelPDFSDK::QNR_SendEmailNotification("a", u"b", u"c", u"d", u"e")), -2);
  StartGlue(false);
  EXPECT_EQ(OstrelPDFSDK::QNR_AddDrmPermission("{}", &answer), 0u);
  ASSERT_NE(answer, nullptr);
  EXPECT_STREQ(answer, "{\"granted\":true}");
  GetServiceLibrary()->ReleaseBuffer(answer);
  EXPECT_EQ(OstrelPDFSDK::QNR_SendEmailNotification("a", u"b", u"c", u"d", u"e"), 0u);
}
