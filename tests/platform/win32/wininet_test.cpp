// The Internet client stand-in against a python3 server on loopback (tests/support): bodies
// byte for byte, headers and POST bodies as sent, https only with a trusted certificate, and a
// server that accepts and never answers ends at the time-out.
#include "platform/win32/wininet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/win32/handle.h"
#include "platform/win32/utf16.h"
#include "tests/platform/win32/url_form_checks.h"
#include "tests/support/local_http_server.h"

namespace {

namespace fs = std::filesystem;

// Runs the client calls against a local server, with a work directory for each test and the served
// files in www below it. Open builds the chain of session, connection and request into a Handles;
// the test then sets options, sends and queries the request, and ReadAll drains the body. Handles
// closes that chain when it leaves scope. The URL cracking and canonical form tests need no server
// and run tables of cases through shared checks instead.
struct Handles {
  HINTERNET root = nullptr, connection = nullptr, request = nullptr;
  ~Handles() {
    // Children go before their parents, and a null member is skipped, so a chain that Open built
    // only in part is closed as far as it got.
    if (request) InternetCloseHandle(request);
    if (connection) InternetCloseHandle(connection);
    if (root) InternetCloseHandle(root);
  }
};

class InternetClient : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep test processes that run at the same time out of each
    // other's files.
    m_work = fs::temp_directory_path() / ("ktw_http_" + std::to_string(::getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A process id can come round again, so leftovers under the same name are dropped before the
    // directories are made.
    fs::remove_all(m_work);
    m_root = m_work / "www";
    fs::create_directories(m_root);
  }
  void TearDown() override { fs::remove_all(m_work); }

  // Opens a request on the server's port; flags as HttpOpenRequestW takes them.
  void Open(Handles& h, int port, const WCHAR* verb, const WCHAR* path, DWORD flags) {
    h.root = InternetOpenW(u"", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    // A failed ASSERT returns from Open only; the calling test goes on with the handles stored so
    // far.
    ASSERT_NE(h.root, nullptr);
    h.connection = InternetConnectW(h.root, u"127.0.0.1", static_cast<INTERNET_PORT>(port), u"", u"",
                                    INTERNET_SERVICE_HTTP, 0, 0);
    ASSERT_NE(h.connection, nullptr);
    h.request = HttpOpenRequestW(h.connection, verb, path, u"HTTP/1.0", nullptr, nullptr, flags, 1);
    ASSERT_NE(h.request, nullptr);
  }

  static std::string ReadAll(HINTERNET request) {
    std::string body;
    char chunk[1024];
    // The loop stops on a failed read as well as on zero bytes at the end, so a request that
    // failed gives an empty string. A 5000-byte body takes at least five filled reads: four of
    // 1024 make 4096, and 904 remain.
    DWORD got = 0;
    while (InternetReadFile(request, chunk, sizeof chunk, &got) && got) body.append(chunk, got);
    return body;
  }

  fs::path m_work, m_root;
};

std::string RandomBytes(size_t size) {
  // The fixed seed gives the same bytes on every run, so a mismatch can be reproduced. Values over
  // the whole byte range show up any text conversion on the way.
  std::mt19937 generator(7);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

TEST_F(InternetClient, GetReturnsTheServedBytesAndTheStatus) {
  const std::string served = RandomBytes(5000);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // server can be asked for it.
  std::ofstream(m_root / "avatar.png", std::ios::binary) << served;
  CLocalHttpServer server(CLocalHttpServer::kPlain, m_root, m_work);
  ASSERT_TRUE(server.ok()) << server.error();

  Handles h;
  Open(h, server.port(), u"GET", u"/avatar.png", INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI);
  ASSERT_TRUE(HttpSendRequestW(h.request, nullptr, 0, nullptr, 0));
  // size goes in as the room in status; the number flag asks for a DWORD there instead of digits
  // as text.
  DWORD status = 0, size = sizeof status;
  ASSERT_TRUE(
      HttpQueryInfoW(h.request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr));
  EXPECT_EQ(status, 200u);
  EXPECT_EQ(ReadAll(h.request), served);

  Handles missing;
  Open(missing, server.port(), u"GET", u"/none", 0);
  // An answer of 404 is still an answer: the send succeeds and only the status tells that the file
  // is missing.
  ASSERT_TRUE(HttpSendRequestW(missing.request, nullptr, 0, nullptr, 0));
  ASSERT_TRUE(HttpQueryInfoW(missing.request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                             nullptr));
  EXPECT_EQ(status, 404u);
}

TEST_F(InternetClient, PostCarriesTheHeaderAndTheBodyAsSent) {
  CLocalHttpServer server(CLocalHttpServer::kPlain, m_root, m_work);
  ASSERT_TRUE(server.ok()) << server.error();
  Handles h;
  Open(h, server.port(), u"POST", u"/addon/addonActionid?version=9.1", INTERNET_FLAG_KEEP_CONNECTION);
  std::string body = "[\"a$b\"]";
  // A header length of -1 lets the call measure the zero-terminated text itself, while the body
  // goes by its exact byte count.
  ASSERT_TRUE(HttpSendRequestW(h.request, u"Content-Type: application/json", static_cast<DWORD>(-1),
                               body.data(), static_cast<DWORD>(body.size())));
  auto requests = server.Requests();
  // Exactly one request may arrive, so a silent second send would fail here.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"].asString(), "POST");
  EXPECT_EQ(requests[0]["path"].asString(), "/addon/addonActionid?version=9.1");
  EXPECT_EQ(requests[0]["version"].asString(), "HTTP/1.0");
  EXPECT_EQ(requests[0]["headers"]["Content-Type"].asString(), "application/json");
  EXPECT_EQ(requests[0]["body"].asString(), body);
}

TEST_F(InternetClient, HttpsNeedsACertificateFromTheStore) {
  std::ofstream(m_root / "x.txt") << "secure";
  CLocalHttpServer server(CLocalHttpServer::kTls, m_root, m_work);
  ASSERT_TRUE(server.ok()) << server.error();
  {
    Handles h;
    // The connection was opened for plain HTTP; the secure flag on the request is what asks for
    // TLS.
    Open(h, server.port(), u"GET", u"/x.txt", INTERNET_FLAG_SECURE);
    ASSERT_TRUE(HttpSendRequestW(h.request, nullptr, 0, nullptr, 0)) << GetLastError();
    EXPECT_EQ(ReadAll(h.request), "secure");
  }
  // Without the certificate in the store the peer is refused, whatever the flags ask.
  std::string store = std::getenv("KTW_HTTP_CA_FILE");
  // The value was copied into a string first, because a pointer from getenv need not outlive a
  // change to the environment.
  unsetenv("KTW_HTTP_CA_FILE");
  Handles h;
  Open(h, server.port(), u"GET", u"/x.txt",
       INTERNET_FLAG_SECURE | INTERNET_FLAG_IGNORE_CERT_CN_INVALID | INTERNET_FLAG_IGNORE_CERT_DATE_INVALID);
  EXPECT_FALSE(HttpSendRequestW(h.request, nullptr, 0, nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_SEC_CERT_ERRORS);
  EXPECT_EQ(ReadAll(h.request), "");
  // The checks since the variable was removed are EXPECTs, and Open's ASSERTs leave only Open, so
  // a failed check cannot skip this restore.
  setenv("KTW_HTTP_CA_FILE", store.c_str(), 1);
}

TEST_F(InternetClient, ServerThatNeverAnswersEndsAtTheTimeOut) {
  CLocalHttpServer server(CLocalHttpServer::kHang, m_root, m_work);
  ASSERT_TRUE(server.ok()) << server.error();
  Handles h;
  Open(h, server.port(), u"GET", u"/", 0);
  // In milliseconds. Both limits are set on the request after Open and before the send that they
  // have to bound.
  DWORD timeout = 300;
  ASSERT_TRUE(InternetSetOptionW(h.request, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout));
  ASSERT_TRUE(InternetSetOptionW(h.request, INTERNET_OPTION_RECEIVE_TIMEOUT, &timeout, sizeof timeout));
  EXPECT_FALSE(HttpSendRequestW(h.request, nullptr, 0, nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_TIMEOUT);
}

TEST_F(InternetClient, DownloadWritesTheFileOnlyOnSuccess) {
  std::ofstream(m_root / "PDF2Word.zip", std::ios::binary) << RandomBytes(3000);
  CLocalHttpServer server(CLocalHttpServer::kTls, m_root, m_work);
  ASSERT_TRUE(server.ok()) << server.error();
  // Both targets lie outside the www root, so a file found there came from the download and not
  // from the served files.
  fs::path target = m_work / "got.zip";
  std::u16string url = KtwUtf8ToUtf16(server.Base("https") + "/PDF2Word.zip");
  EXPECT_EQ(URLDownloadToFileW(nullptr, url.c_str(), KtwUtf8ToUtf16(target.string()).c_str(), 0, nullptr),
            S_OK);
  EXPECT_EQ(fs::file_size(target), 3000u);
  // Nothing creates this name beforehand. The missing page must give E_FAIL, and no error page may
  // be saved under it.
  fs::path none = m_work / "none.zip";
  url = KtwUtf8ToUtf16(server.Base("https") + "/missing.zip");
  EXPECT_EQ(URLDownloadToFileW(nullptr, url.c_str(), KtwUtf8ToUtf16(none.string()).c_str(), 0, nullptr),
            E_FAIL);
  EXPECT_FALSE(fs::exists(none));
}

TEST_F(InternetClient, CrackUrlSplitsHostPortAndPath) {
  // The stand-in's own rules beside the shared cases: it cracks http and https only (Windows
  // takes other schemes too), and ports that fit.
  const KtwCrackCase cases[] = {
      {u"ftp://host/x", false, "", 0, ""},
      {u"http://host:99999/", false, "", 0, ""},
  };
  // Port 99999 is refused because a port has 16 bits and ends at 65535.
  for (const KtwCrackCase& c : kKtwSharedCrackCases) ExpectCracked(c);
  for (const KtwCrackCase& c : cases) ExpectCracked(c);
}

TEST_F(InternetClient, CanonicalFormFollowsItsFlags) {
  // The stand-in's own rules beside the shared cases, where Wine's forms differ.
  const KtwCanonicalCase cases[] = {
      {u"http://h/a/./b/../c d/\u00e9?q=\u00e9 ./..", 0, u"http://h/a/c%20d/%C3%A9?q=%C3%A9%20./.."},
      {u"http://h/a/./b/../c d/\u00e9?q=\u00e9 ./..", ICU_BROWSER_MODE,
       u"http://h/a/c%20d/%C3%A9?q=\u00e9 ./.."},
      {u"http://h/x{y}|\u00e9 ", ICU_ENCODE_SPACES_ONLY, u"http://h/x{y}|\u00e9"},
      {u"http://h/a b?c ", ICU_BROWSER_MODE, u"http://h/a%20b?c "},
      {u"http://h/..", 0, u"http://h/"},
      {u"http://h/%41%20b?%41", ICU_DECODE | ICU_BROWSER_MODE, u"http://h/A%20b?%41"},
      {u"no scheme", 0, nullptr},
  };
  for (const KtwCanonicalCase& c : kKtwSharedCanonicalCases) ExpectCanonical(c);
  for (const KtwCanonicalCase& c : cases) ExpectCanonical(c);
  ExpectBufferRulesAndUnescaping();
}

}  // namespace
