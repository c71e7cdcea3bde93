// The add-in's web reports against a loopback server: the statistics request over https with a
// token that openssl computes the same, and the add-on action body of the documented example.
#include "addin/command/web_requests.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "platform/win32/registry.h"
#include "platform/win32/utf16.h"
#include "services/util/network_identity.h"
#include "services/util/registry_access.h"
#include "tests/platform/office/office_test_support.h"
#include "tests/support/local_http_server.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own registry file and web root, so the addresses and keys it sets are the
// ones the reports read.
class WebRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    m_work = fs::temp_directory_path() / ("ktw_web_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_work);
    fs::create_directories(m_work / "www");
    // Must come before any SetUserValue(), which writes through the registry this file stands for.
    setenv("KTW_REGISTRY_FILE", (m_work / "registry.txt").string().c_str(), 1);
  }
  void TearDown() override { fs::remove_all(m_work); }
  void SetUserValue(const WCHAR* name, const std::string& value) {
    std::u16string wide = KtwUtf8ToUtf16(value);
    ASSERT_TRUE(RegWriteValue(HKEY_CURRENT_USER, kWebSettingsKey, name, wide.c_str(), REG_SZ));
  }
  fs::path m_work;
};

TEST_F(WebRequests, StatisticsTokenIsTheHmacOpensslComputes) {
#ifdef _WIN32
  GTEST_SKIP() << "the statistics go over https, to a test server whose certificate the stand-in trusts by "
                  "KTW_HTTP_CA_FILE: Windows trusts its own root store";
#else
  CLocalHttpServer server(CLocalHttpServer::kTls, m_work / "www", m_work);
  ASSERT_TRUE(server.ok()) << server.error();
  SetUserValue(u"StatisticsUrl", server.Base("https") + "/index.php/addin/a/e.php?");
  // The same key is given to openssl below; the two must stay equal for the tokens to match.
  SetUserValue(u"StatisticsKey", "k3y-of-12chr");
  std::u16string zh = u"zh-CN";
  ASSERT_TRUE(RegWriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Varne Software\\Varne Reader", u"packagelang",
                            zh.c_str(), REG_SZ));
  std::u16string button = u"VarneEmailButton";
  SendUsageStatistics(button);
  // Sending empties the caller's string, so a caller that still needs the id must keep a copy.
  EXPECT_TRUE(button.empty());

  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  std::string path = requests[0]["path"].asString();
  ASSERT_EQ(path.rfind("/index.php/addin/a/e.php?id=", 0), 0u) << path;
  EXPECT_NE(path.find("&product=excel&version=2010&os="), std::string::npos) << path;
  EXPECT_NE(path.find("&button=create-and-email&t="), std::string::npos) << path;
  size_t token = path.find("&token=");
  ASSERT_NE(token, std::string::npos);
  // Cuts out the text between '?' and "&token=". For "/e.php?id=1&token=x" the marks are at 6 and
  // 11, so four characters from 7 give "id=1".
  std::string query = path.substr(path.find('?') + 1, token - path.find('?') - 1);
  // The token is computed over plain spaces, while the address carries them as %20, so they are
  // turned back first. The loop ends because a replaced space cannot match again.
  for (size_t at; (at = query.find("%20")) != std::string::npos;) query.replace(at, 3, " ");
  fs::path file = m_work / "query.txt";
  // Binary mode and no added newline: one extra byte would change the digest.
  FILE* out = std::fopen(file.string().c_str(), "wb");
  std::fwrite(query.data(), 1, query.size(), out);
  std::fclose(out);
  // -r prints the digest before the file name, so the first 32 characters are the hex value.
  std::string digest = RunCommand("openssl dgst -md5 -hmac 'k3y-of-12chr' -r '" + file.string() + "'");
  ASSERT_GE(digest.size(), 32u) << "openssl is needed as the oracle";
  // 7 is the length of "&token=".
  EXPECT_EQ(path.substr(token + 7), digest.substr(0, 32));
#endif
}

TEST_F(WebRequests, NothingIsSentOutsideTheChinesePackage) {
  CLocalHttpServer server(CLocalHttpServer::kTls, m_work / "www", m_work);
  ASSERT_TRUE(server.ok()) << server.error();
  // An address is set, so silence can only come from the language check. That check minds case:
  // "zh-cn" is not "zh-CN".
  SetUserValue(u"StatisticsUrl", server.Base("https") + "/s?");
  std::u16string lower = u"zh-cn";
  RegWriteValue(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Varne Software\\Varne Reader", u"packagelang", lower.c_str(),
                REG_SZ);
  std::u16string button = u"VarneCreateButton";
  SendUsageStatistics(button);
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(WebRequests, QueryAndBodyFollowTheirRules) {
  StatisticsQueryInput input;
  input.identity = "UnknownMAC";
  // 13 has no version name here, so the field stays in the query but empty. The unknown control id
  // goes through unchanged, and the time is written as hex without a prefix.
  input.officeMajor = 13;
  input.osName = "Windows 10";
  input.controlId = "OtherButton";
  input.time = 0x5ad4e5a3;
  std::string query = BuildStatisticsQuery(input, "key");
  // printf adds no newline, so openssl hashes exactly the identity text.
  std::string md5 = RunCommand("printf UnknownMAC | openssl dgst -md5 -r").substr(0, 32);
  EXPECT_EQ(query.substr(0, query.find("&token=")),
            "id=" + md5 + "&product=excel&version=&os=Windows 10&platform=x64&button=OtherButton&t=5ad4e5a3");
  // The message comes first and the key second.
  EXPECT_EQ(HmacMd5Hex("what do ya want for nothing?", "Jefe"),
            "750c783e6ab0b503eaa86e310a5db738");  // RFC 2104

  // The expected text shows the replacement in the identifier: '+' becomes "pl_" and '/' becomes
  // "vi_", so "ab+c/d" turns into "abplc" with an underscore after "pl", then "vi_d".
  EXPECT_EQ(BuildAddonActionBody("100040", "2018-04-16 09:05:07", "00-11-22-33-44-55",
                                 MakeUuidUrlSafe("ab+c/d"), "9.1.0.5096"),
            "[\"100040$1$2018-04-16 09:05:07$00-11-22-33-44-55$abpl_cvi_d$$$9.1.0.5096$$1.0.10.822$excel\"]");
  // A quote is escaped for JSON, and empty values still keep their '$' separators, so later fields
  // stay in position.
  EXPECT_EQ(BuildAddonActionBody("1\"2", "t", "", "", ""), "[\"1\\\"2$1$t$$$$$$$1.0.10.822$excel\"]");
}

TEST_F(WebRequests, AddonActionPostsItsJsonBody) {
  CLocalHttpServer server(CLocalHttpServer::kPlain, m_work / "www", m_work);
  ASSERT_TRUE(server.ok()) << server.error();
  SetUserValue(u"AddonActionUrl", server.Base() + "/addon/addonActionid?version=");
  std::string action = "100039";
  PostAddonAction(action);
  EXPECT_TRUE(action.empty());
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"].asString(), "POST");
  EXPECT_EQ(requests[0]["path"].asString(), "/addon/addonActionid?version=");
  EXPECT_EQ(requests[0]["headers"]["Content-Type"].asString(), "application/json");
  std::string body = requests[0]["body"].asString();
  // The middle of the body holds values that vary by time and machine, so only its start and end
  // are compared.
  EXPECT_EQ(body.rfind("[\"100039$1$", 0), 0u) << body;
  EXPECT_NE(body.find("$1.0.10.822$excel\"]"), std::string::npos) << body;
}

TEST_F(WebRequests, SilentServerCostsAtMostTheBoundedWaits) {
  CLocalHttpServer server(CLocalHttpServer::kHang, m_work / "www", m_work);
  ASSERT_TRUE(server.ok()) << server.error();
  SetUserValue(u"AddonActionUrl", server.Base() + "/addon/addonActionid?version=");
  std::string action = "100040";
  // No duration is measured: the test passes by returning at all, and the action is emptied even
  // though no answer came.
  PostAddonAction(action);  // returns once the receive wait has passed
  EXPECT_TRUE(action.empty());
}

}  // namespace
