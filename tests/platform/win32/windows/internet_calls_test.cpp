// WinINet and the shell's unescaping through the Windows side: requests against a loopback
// server on the Linux host (tests/support/http_test_server.py, which records what it got), and
// the address forms on which the stand-in and Windows agree (url_form_checks.h).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/win32/handle.h"
#include "platform/win32/wininet.h"
#include "tests/platform/win32/url_form_checks.h"
#include "tests/support/local_http_server.h"

namespace {

namespace fs = std::filesystem;

class InternetCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    m_work = fs::temp_directory_path() / ("ktw_internet_" + std::to_string(GetCurrentProcessId()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(m_work);
    fs::create_directories(m_work / "www");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(m_work, ignored);
  }

  // One request on a fresh session: the status (0 when the exchange failed) and the body.
  static DWORD Fetch(int port, const char16_t* verb, const char16_t* path, const std::string& body,
                     std::string* answer, DWORD* sendError = nullptr) {
    HINTERNET root = InternetOpenW(u"ktw-test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    EXPECT_NE(root, nullptr);
    DWORD timeout = 10000;
    EXPECT_TRUE(InternetSetOptionW(root, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout));
    EXPECT_TRUE(InternetSetOptionW(root, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout));
    HINTERNET connection = InternetConnectW(root, u"127.0.0.1", static_cast<INTERNET_PORT>(port), nullptr,
                                            nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    EXPECT_NE(connection, nullptr);
    HINTERNET request =
        HttpOpenRequestW(connection, verb, path, u"HTTP/1.0", nullptr, nullptr,
                         INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI, 1);
    EXPECT_NE(request, nullptr);
    const char16_t headers[] = u"Content-Type: text/plain\r\nX-Ktw-Test: 1\r\n";
    DWORD status = 0;
    if (!HttpSendRequestW(
            request, body.empty() ? nullptr : headers, body.empty() ? 0 : static_cast<DWORD>(-1),
            body.empty() ? nullptr : const_cast<char*>(body.data()), static_cast<DWORD>(body.size()))) {
      if (sendError) *sendError = GetLastError();
    } else {
      DWORD size = sizeof status;
      EXPECT_TRUE(
          HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr));
      EXPECT_EQ(size, sizeof status);
      answer->clear();
      char block[4096];
      DWORD got = 0;
      while (InternetReadFile(request, block, sizeof block, &got) && got > 0) answer->append(block, got);
    }
    EXPECT_TRUE(InternetCloseHandle(request));
    EXPECT_TRUE(InternetCloseHandle(connection));
    EXPECT_TRUE(InternetCloseHandle(root));
    return status;
  }

  fs::path m_work;
};

TEST_F(InternetCalls, RequestsReachTheServerAndAnswersAreReadWhole) {
  std::string picture(200000, '\0');
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>((i * 131) >> 3);
  std::ofstream(m_work / "www" / "p.bin", std::ios::binary) << picture;
  CLocalHttpServer server(CLocalHttpServer::kPlain, m_work / "www", m_work / "server");
  ASSERT_TRUE(server.ok()) << server.error();

  std::string answer;
  EXPECT_EQ(Fetch(server.port(), u"GET", u"/p.bin", "", &answer), 200u);
  EXPECT_EQ(answer, picture);
  EXPECT_EQ(Fetch(server.port(), u"GET", u"/none.bin", "", &answer), 404u);
  const std::string form = "name=a%20b&x=\x01\x02";
  EXPECT_EQ(Fetch(server.port(), u"POST", u"/report?id=7", form, &answer), 200u);
  EXPECT_EQ(answer, "ok");

  const std::vector<Json::Value> requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0]["method"].asString(), "GET");
  EXPECT_EQ(requests[0]["path"].asString(), "/p.bin");
  EXPECT_EQ(requests[2]["method"].asString(), "POST");
  EXPECT_EQ(requests[2]["path"].asString(), "/report?id=7");
  EXPECT_EQ(requests[2]["headers"]["X-Ktw-Test"].asString(), "1");
  EXPECT_EQ(requests[2]["body"].asString(), form);
}

TEST_F(InternetCalls, SendToAPortNobodyListensOnFails) {
  int port = 0;
  {
    CLocalHttpServer server(CLocalHttpServer::kPlain, m_work / "www", m_work / "server");
    ASSERT_TRUE(server.ok()) << server.error();
    port = server.port();
  }
  std::string answer;
  DWORD error = 0;
  EXPECT_EQ(Fetch(port, u"GET", u"/", "", &answer, &error), 0u);
  EXPECT_EQ(error, ERROR_INTERNET_CANNOT_CONNECT);
}

TEST(InternetAddresses, CrackingGivesHostPortAndPath) {
  for (const KtwCrackCase& c : kKtwSharedCrackCases) ExpectCracked(c);
}

TEST(InternetAddresses, CanonicalFormUnescapingAndTheirBuffers) {
  for (const KtwCanonicalCase& c : kKtwSharedCanonicalCases) ExpectCanonical(c);
  ExpectBufferRulesAndUnescaping();
}

}  // namespace
