#include "cloud/service_addresses.h"

#include <gtest/gtest.h>

#include "cloud/service_state.h"
#include "cloud_test_support.h"

using namespace OstrelPDF;
using cloud_test::Utf8;

namespace {

class ServiceAddressesTest : public cloud_test::CloudTest {};

// prefix followed by "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper-case hexadecimal.
bool IsPrefixAndGuid(const std::string& text, const std::string& prefix) {
  if (text.rfind(prefix, 0) != 0 || text.size() != prefix.size() + 38) return false;
  const std::string guid = text.substr(prefix.size());
  for (size_t i = 0; i < guid.size(); ++i) {
    const char c = guid[i];
    if (i == 0) {
      if (c != '{') return false;
    } else if (i == 37) {
      if (c != '}') return false;
    } else if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

LoginUserInfo UserWithToken(const char16_t* token) {
  LoginUserInfo user;
  user.wsUserid = u"u1";
  user.wsUserToken = token;
  return user;
}

}  // namespace

TEST_F(ServiceAddressesTest, IdentifiersAreDomainPathAndBracedGuid) {
  // Without a service library there is no domain.
  EXPECT_TRUE(IsPrefixAndGuid(Utf8(GenerateDocID()), "/cDocID/"));
  StartGlue(false);
  ASSERT_EQ(WaitServiceStarted(5000), 1);
  const std::string doc = Utf8(GenerateDocID());
  const std::string version = Utf8(GenerateVersionID());
  EXPECT_TRUE(IsPrefixAndGuid(doc, "https://docs.ostrel.test/cDocID/")) << doc;
  EXPECT_TRUE(IsPrefixAndGuid(version, "https://docs.ostrel.test/cVersionID/")) << version;
  EXPECT_NE(doc, Utf8(GenerateDocID()));
  EXPECT_EQ(std::string(GetDocUserData().c_str()), "https://docs.ostrel.test/cDocID/");
  EXPECT_TRUE(m_log.Contains("GenerateVersionID s_VersionUserData: https://docs.ostrel.test/cVersionID/"));
  EXPECT_TRUE(
      m_log.Contains("s_pOPDFSDK->GetWebServiceURL hResult: 0 \nlpsServiceName: qnr_domain\nlpwsURL: "));
}

TEST_F(ServiceAddressesTest, AddressesCarryTheTokenOnlyWhenThereIsOne) {
  StartGlue(false);
  ASSERT_EQ(WaitServiceStarted(5000), 1);
  struct Case {
    const char16_t* token;
    const WCHAR* doc;
    int withToken;
    const char* home;
    const char* messages;
  } cases[] = {
      {u"undefined", u"D1", 1, "https://docs.ostrel.test/home?doc=D1",
       "https://docs.ostrel.test/messages?view=all"},
      {u"", u"D1", 1, "https://docs.ostrel.test/home?doc=D1", "https://docs.ostrel.test/messages?view=all"},
      {u"tk9", u"D1", 1, "https://docs.ostrel.test/home?doc=D1&access-token=tk9",
       "https://docs.ostrel.test/messages?view=all&access-token=tk9"},
      {u"tk9", u"D2", 0, "https://docs.ostrel.test/home?doc=D2",
       "https://docs.ostrel.test/messages?view=all&access-token=tk9"},
      {u"tk9", u"", 1, "", "https://docs.ostrel.test/messages?view=all&access-token=tk9"},
  };
  for (const Case& c : cases) {
    SetUserInfo(UserWithToken(c.token));
    EXPECT_EQ(Utf8(OstrelPDFService::GetDocHomePageUrl(c.doc, c.withToken)), c.home)
        << Utf8(std::u16string(c.token));
    EXPECT_EQ(Utf8(OstrelPDFService::GetMessageCenterUrl()), c.messages) << Utf8(std::u16string(c.token));
  }
  SetUserInfo(UserWithToken(u"undefined"));
  OstrelPDFService::GetMessageCenterUrl();
  EXPECT_TRUE(GetUserInfo().wsUserToken.empty());
}

TEST_F(ServiceAddressesTest, ServiceTemplatesAreNeverUsedAsFormats) {
  cloud_test::WriteScript(
      R"({"urls":{"qnr_access_homepage":"https://x.test/%n%d%x%S/?doc=%s&access-token=%s&z=%s%%"}})");
  StartGlue(false);
  ASSERT_EQ(WaitServiceStarted(5000), 1);
  SetUserInfo(UserWithToken(u"tk"));
  EXPECT_EQ(Utf8(HomePageUrl(CQV_WideString(u"%s%n"), true)),
            "https://x.test/%n%d%x%S/?doc=%s%n&access-token=tk&z=%%");
  EXPECT_EQ(Utf8(HomePageUrl(CQV_WideString(u"D"), false)), "https://x.test/%n%d%x%S/?doc=D&z=%%");
}

TEST_F(ServiceAddressesTest, UnknownServiceNameGivesEmptyAddress) {
  StartGlue(false);
  ASSERT_EQ(WaitServiceStarted(5000), 1);
  CQV_WideString out(u"unchanged");
  EXPECT_NE(QueryServiceUrl("qnr_unknown", out), 0);
  EXPECT_EQ(Utf8(out), "unchanged");
  StopCloudServiceGlue();
  EXPECT_EQ(QueryServiceUrl("qnr_domain", out), -2);
  EXPECT_TRUE(GetServiceDomain().IsEmpty());
}
