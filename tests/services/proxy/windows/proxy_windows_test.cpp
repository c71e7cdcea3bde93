// The proxy client and the stand-in server built for Windows (run under Wine): the client starts
// the server program on demand and talks only to that program of this user, and the server
// serves this user's connections, each for a bounded life and at most 16 at once. The protocol's
// bytes are held to their sizes by the Linux suite against a recording server; here the Windows
// sockets, process list and TCP table carry the same behaviour.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/win32/registry.h"
#include "platform/win32/synchronization.h"
#include "platform/win32/utf16.h"
#include "services/proxy/proxy_client.h"
#include "tests/services/proxy/proxy_wire.h"

namespace {

namespace fs = std::filesystem;
using namespace proxy_wire;

// A Unix path as Wine names it on drive Z:.
std::u16string DosPath(const std::string& unixPath) {
  std::u16string path = u"Z:" + KtwUtf8ToUtf16(unixPath);
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  return path;
}

const std::u16string kInstall = DosPath(KTW_CONVERTER_INSTALL_DIR);
const std::u16string kServer = kInstall + u"\\Plugins\\Rivider\\VarneProxyServer_Socket_ZK.exe";

std::u16string Wide(const fs::path& path) {
  return KtwUtf8ToUtf16(path.string());
}

bool ServerRuns() {
  HANDLE running = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, kProxyRunningMutex);
  if (running) CloseHandle(running);
  return running != nullptr;
}

class ProxyWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    m_Root = fs::temp_directory_path() / ("ktw-proxy-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(m_Root);
    setenv("KTW_REGISTRY_FILE", (m_Root / "registry.txt").string().c_str(), 1);
    // The server ends soon after its last connection, so each test leaves the port free.
    setenv("KTW_PROXY_IDLE_MS", "1000", 1);
    SetInstallFolder(kInstall);
    ASSERT_TRUE(WaitForServerEnd()) << "a proxy server of an earlier run still holds the port";
  }
  void TearDown() override {
    DRVProxySocketClient::Instance()->m_pTcp->CloseSocket();
    for (SOCKET socket : m_Held) closesocket(socket);
    EXPECT_TRUE(WaitForServerEnd()) << "the server did not end once idle";
    unsetenv("KTW_PROXY_IDLE_MS");
    unsetenv("KTW_PROXY_CONNECTION_LIFE_MS");
    unsetenv("KTW_MAPI_OUTBOX");
    unsetenv("KTW_REGISTRY_FILE");
    std::error_code ignored;
    fs::remove_all(m_Root, ignored);
    WSACleanup();
  }

  void SetInstallFolder(const std::u16string& install) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Varne Software\\Varne Reader", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string& path = install;
    RegSetValueExW(key, u"InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>((path.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
  }

  // Starts the server program itself and waits until it takes connections.
  void StartServer() {
    const std::u16string& program = kServer;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessW(program.c_str(), nullptr, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &startup, &process));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    for (int i = 0; i < 500; ++i) {
      if (const SOCKET socket = Connect(); socket != INVALID_SOCKET) {
        closesocket(socket);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    FAIL() << "the server did not start listening";
  }

  static bool WaitForServerEnd() {
    for (int i = 0; i < 300 && ServerRuns(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return !ServerRuns();
  }

  // The Windows build of the MAPI stand-in, which the server loads from its own folder.
  static bool MapiStandInBuilt() {
    return fs::exists(fs::path(kInstall + u"\\Plugins\\Rivider\\MAPI32.dll"));
  }

  size_t MessagesInOutbox() {
    size_t count = 0;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(m_Root / "outbox", ignored))
      count += entry.path().extension() == ".eml" ? 1 : 0;
    return count;
  }

  fs::path SmallPdf() {
    const fs::path pdf = m_Root / "Budget.pdf";
    std::ofstream(pdf, std::ios::binary)
        << "%PDF-1.4\n1 0 obj<</Type/Catalog>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";
    return pdf;
  }

  fs::path m_Root;
  std::vector<SOCKET> m_Held;
};

TEST_F(ProxyWindows, TheClientStartsTheServerProgramAndIsServedByIt) {
  ASSERT_TRUE(fs::exists(fs::path(kServer))) << "the server program is not built";
  ASSERT_FALSE(ServerRuns());
  DRVProxySocketClient* client = DRVProxySocketClient::Instance();
  ASSERT_TRUE(EnsureProxyConnection(client));
  EXPECT_TRUE(ServerRuns());
  // The listener is known as the program it runs, and as no other.
  EXPECT_TRUE(KtwIsTcpListenerProgram(kProxyPort, kServer.c_str()));
  const std::u16string self = u"Z:\\bin\\sh";
  EXPECT_FALSE(KtwIsTcpListenerProgram(kProxyPort, self.c_str()));
  // This user's connection is served: a command with no file is answered, not cut off.
  EXPECT_EQ(Mail(""), std::optional<int32_t>(0));
  IVarneProxyExecutor* executor = GetProxyExecutor(2);
  ASSERT_NE(executor, nullptr);
  EXPECT_GT(client->m_pTcp->m_nSocket, 0);
  executor->Release();
  EXPECT_EQ(GetLiveProxyExecutorCount(), 0);
  EXPECT_EQ(client->m_pTcp->m_nSocket, 0) << "releasing the last executor closes the connection";
}

TEST_F(ProxyWindows, TheMailReachesTheOutboxThroughTheServer) {
  if (!MapiStandInBuilt())
    GTEST_SKIP() << "the MAPI stand-in MAPI32.dll is not built for Windows beside the server";
  setenv("KTW_MAPI_OUTBOX", (m_Root / "outbox").string().c_str(), 1);
  const std::u16string pdf = Wide(SmallPdf());
  EXPECT_EQ(ProxySendFileAsEmail(DRVProxySocketClient::Instance(), 1, pdf.c_str(), u""),
            kProxyMailHandedOver);
  CloseProxyConnection(DRVProxySocketClient::Instance());
  EXPECT_EQ(MessagesInOutbox(), 1u);
}

TEST_F(ProxyWindows, TextsThatCannotTravelExactlyAreNotSentAndNoServerIsStarted) {
  for (const std::u16string& path :
       {std::u16string(u"C:\\tmp\\\u6f22\u5b57.pdf"), u"C:\\" + std::u16string(252, u'c') + u".pdf"}) {
    EXPECT_EQ(ProxySendFileAsEmail(DRVProxySocketClient::Instance(), 1, path.c_str(), u""), 0);
  }
  EXPECT_FALSE(ServerRuns());
}

TEST_F(ProxyWindows, WithoutAServerProgramTheClientAnswersZero) {
  fs::create_directories(m_Root / "empty" / "Plugins" / "Rivider");
  SetInstallFolder(Wide(m_Root / "empty"));
  EXPECT_EQ(ProxySendFileAsEmail(DRVProxySocketClient::Instance(), 1, u"C:\\a.pdf", u""), 0);
  EXPECT_FALSE(ServerRuns());
}

TEST_F(ProxyWindows, AForeignListenerIsReportedOnceAndGetsNothing) {
  // A Linux program holds the port and drops every connection; the server the client starts
  // cannot listen, and the listener is not that program.
  const fs::path ready = m_Root / "ready.txt";
  const std::string script = std::string(KTW_SOURCE_DIR) + "/tests/services/proxy/fake_proxy_server.py";
  ASSERT_EQ(std::system(("/usr/bin/python3 -c 'import os,runpy,sys; print(os.getpid(), flush=True); "
                         "sys.argv=sys.argv[1:]; runpy.run_path(sys.argv[0], run_name=\"__main__\")' '" +
                         script + "' drop /dev/null > '" + ready.string() + "' 2>&1 &")
                            .c_str()),
            0);
  std::string pid;
  for (int i = 0; i < 250; ++i) {
    std::ifstream in(ready);
    std::string word;
    if (in >> pid >> word && word == "listening") break;
    pid.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(pid.empty()) << "the foreign listener did not start (python3 on the host)";
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(ProxySendFileAsEmail(DRVProxySocketClient::Instance(), 1, u"C:\\secret.pdf", u""), 0);
  std::fflush(stdout);
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(proxy_wire::ForeignListenerReports(said), 1u) << said;
  std::system(("kill " + pid).c_str());
  for (int i = 0; i < 250; ++i) {
    const SOCKET socket = Connect();
    if (socket == INVALID_SOCKET) break;
    closesocket(socket);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

TEST_F(ProxyWindows, ASlowClientIsCutOffAtTheEndOfItsLife) {
  setenv("KTW_PROXY_CONNECTION_LIFE_MS", "1000", 1);
  StartServer();
  const SOCKET socket = Connect();
  ASSERT_NE(socket, INVALID_SOCKET);
  m_Held.push_back(socket);
  // A valid command name, one byte at a time, each well within any per-byte time-out.
  char name[128] = "VarneTestConnect";
  bool cut = false;
  for (size_t i = 0; i < sizeof name && !cut; ++i) {
    char byte;
    cut = (Readable(socket, 50) && ::recv(socket, &byte, 1, 0) <= 0) || !SendBytes(socket, name + i, 1);
  }
  EXPECT_TRUE(cut || ClosedByServer(socket)) << "the connection outlived its life";
}

TEST_F(ProxyWindows, ConnectionsOverTheCapAreTurnedAwayAndServedAgainWhenOneEnds) {
  StartServer();
  for (int i = 0; i < 16; ++i) {
    m_Held.push_back(Connect());
    ASSERT_NE(m_Held.back(), INVALID_SOCKET);
  }
  const SOCKET over = Connect();
  ASSERT_NE(over, INVALID_SOCKET);
  EXPECT_TRUE(ClosedByServer(over));
  closesocket(over);
  // The held ones are served.
  ASSERT_TRUE(SendMailCommand(m_Held[0], ""));
  EXPECT_EQ(ReadReply(m_Held[0]), std::optional<int32_t>(0));
  closesocket(m_Held.back());
  m_Held.pop_back();
  std::optional<int32_t> reply;
  for (int attempt = 0; attempt < 50 && !reply; ++attempt) {
    reply = Mail("");
    if (!reply) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(reply, std::optional<int32_t>(0));
}

TEST_F(ProxyWindows, AttachmentsThatAreNotSmallRegularFilesAreRefusedAndTheServerGoesOn) {
  if (!MapiStandInBuilt())
    GTEST_SKIP() << "the MAPI stand-in MAPI32.dll is not built for Windows beside the server";
  setenv("KTW_MAPI_OUTBOX", (m_Root / "outbox").string().c_str(), 1);
  const fs::path folder = m_Root / "folder.pdf";
  fs::create_directory(folder);
  const fs::path huge = m_Root / "huge.pdf";
  std::ofstream(huge).close();
  fs::resize_file(huge, (64u << 20) + 1);
  StartServer();
  for (const fs::path& file : {folder, huge, m_Root / "missing.pdf"}) {
    SCOPED_TRACE(file.string());
    EXPECT_EQ(Mail(file.string()), std::optional<int32_t>(0));
  }
  EXPECT_EQ(MessagesInOutbox(), 0u);
  EXPECT_EQ(Mail(SmallPdf().string()), std::optional<int32_t>(2));
  EXPECT_EQ(MessagesInOutbox(), 1u);
}

}  // namespace
