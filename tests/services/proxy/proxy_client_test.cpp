// The proxy client against a python3 server that records what it receives (a copy of the
// interpreter installed as the server program, so it passes the client's peer check) and
// against the stand-in server, which hands the mail to the outbox of the MAPI stand-in.
#include "services/proxy/proxy_client.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/win32/synchronization.h"
#include "tests/services/convert/road/road_support.h"
#include "tests/services/proxy/proxy_wire.h"

namespace {

using road::fs::path;

// Gives each test its own machine folder with a server program in place, and starts or stops the
// recording server on request. The client is a process-wide singleton, so a connection left open
// by one test would reach the next; TearDown closes it for that reason.
class ProxyClient : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Install = m_Machine.root / "install";
    road::fs::create_directories(m_Install / "Plugins" / "Rivider");
    m_Server = m_Install / "Plugins" / "Rivider" / "VarneProxyServer_Socket_ZK";
    // canonical follows the symbolic link that /usr/bin/python3 usually is, so the copy is made
    // from the real interpreter.
    road::fs::copy_file(road::fs::canonical("/usr/bin/python3"), m_Server);
    m_Machine.SetInstallFolder(m_Install);
  }
  // Also called by hand between the rounds of a loop. The server was put in the background by a
  // shell and is not a child of this process, so it cannot be waited for; signal 0 polls until the
  // process is gone, for at most 100 times 20 ms.
  void TearDown() override {
    unsetenv("KTW_MAPI_OUTBOX");
    unsetenv("KTW_PROXY_IDLE_MS");
    DRVProxySocketClient::Instance()->m_pTcp->CloseSocket();
    if (m_Running) CloseHandle(m_Running);
    if (m_Pid > 0) {
      ::kill(m_Pid, SIGKILL);
      for (int i = 0; i < 100 && ::kill(m_Pid, 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  // Starts the recording server with the given program (the server program by default) and
  // answer mode; unless told otherwise the test holds the server's mutex, as a running server
  // does.
  void StartFakeServer(const std::string& mode, const path& program = path(), bool holdMutex = true) {
    // Without the mutex the client takes it that no server runs and tries to start one itself.
    if (holdMutex) m_Running = CreateMutexW(nullptr, FALSE, kProxyRunningMutex);
    m_Capture = m_Machine.root / "capture.jsonl";
    const path ready = m_Machine.root / "ready.txt";
    // A file left from an earlier round would already say "listening" and give the old process
    // number.
    road::fs::remove(ready);
    road::fs::remove(m_Capture);
    const std::string script = (path(KTW_SOURCE_DIR) / "tests/services/proxy/fake_proxy_server.py").string();
    // The inline program prints its own process number first, then shifts sys.argv by one so that
    // the script sees its arguments as if it had been run directly. The ready file therefore holds
    // the number followed by the script's output.
    std::string command = road::Quote(program.empty() ? m_Server : program) + " -c " +
                          road::Quote(
                              "import os,runpy,sys; print(os.getpid(), flush=True); sys.argv=sys.argv[1:]; "
                              "runpy.run_path(sys.argv[0], run_name='__main__')") +
                          " " + road::Quote(script) + " " + mode + " " + road::Quote(m_Capture) + " > " +
                          road::Quote(ready) + " 2>&1 &";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Waits up to 250 times 20 ms, about five seconds. Both words must be there, because the
    // process number appears before the port is open.
    for (int i = 0; i < 250; ++i) {
      std::ifstream in(ready);
      std::string pid, word;
      if (in >> pid >> word && word == "listening") {
        m_Pid = std::stoi(pid);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    FAIL() << "the recording server did not start";
  }

  // The capture's records, each decoded by python3 into "key=value" lines joined by ';'.
  std::vector<std::string> Records() {
    std::vector<std::string> records;
    // Keys are sorted to give a fixed order, and values print the Python way, as in True or
    // {'text': ''}, which is the form the expected strings use.
    road::CommandResult decoded =
        road::Run("/usr/bin/python3 -c " +
                  road::Quote("import json,sys\nfor line in open(sys.argv[1]):\n r=json.loads(line)\n"
                              " print(';'.join('%s=%s'%(k,r[k]) for k in sorted(r)))") +
                  " " + road::Quote(m_Capture));
    std::istringstream lines(decoded.output);
    std::string line;
    while (std::getline(lines, line))
      if (!line.empty()) records.push_back(line);
    return records;
  }

  // Mails a new empty PDF at pdf (made by qpdf) through the stand-in server, which the client
  // starts and which ends itself a second after; the client's reply.
  int32_t MailThroughStandInServer(const path& pdf) {
    m_Machine.SetInstallFolder(KTW_CONVERTER_INSTALL_DIR);
    // Both variables must be set before the send, since the server is started in the course of it.
    setenv("KTW_MAPI_OUTBOX", (m_Machine.root / "outbox").c_str(), 1);
    setenv("KTW_PROXY_IDLE_MS", "1000", 1);
    if (road::Run("qpdf --empty " + road::Quote(pdf)).status != 0) {
      ADD_FAILURE() << "qpdf failed: install qpdf";
      // Differs from the replies 0 and 2, so a missing tool cannot pass for an answer of the
      // server.
      return -1;
    }
    const std::u16string wide = KtwUtf8ToUtf16(pdf.string());
    const int32_t reply = ProxySendFileAsEmail(DRVProxySocketClient::Instance(), 1, wide.c_str(), u"");
    CloseProxyConnection(DRVProxySocketClient::Instance());
    return reply;
  }

  // Waits for the stand-in server to end by itself once idle; its mutex goes with it.
  bool StandInServerEnds() {
    // Looks up to 200 times at 50 ms, about ten seconds. Each handle is closed at once, because a
    // named mutex exists as long as any handle to it is open, and the test would otherwise keep it
    // alive itself.
    for (int i = 0; i < 200; ++i) {
      HANDLE running = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, kProxyRunningMutex);
      if (!running) return true;
      CloseHandle(running);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  road::Machine m_Machine;
  path m_Install;
  path m_Server;
  path m_Capture;
  HANDLE m_Running = nullptr;
  // Zero means there is no server to kill; TearDown must not pass 0 to kill, which would signal
  // the test's own process group.
  int m_Pid = 0;
};

TEST_F(ProxyClient, MailCommandCarriesItsFieldsAtTheProtocolSizes) {
  struct Case {
    std::u16string path;
    bool secondChunkZero;
  };
  // The path travels in chunks of 128 bytes. 1 + 122 + 4 characters and the terminating zero fill
  // the first one exactly, so the second stays zero. 1 + 195 + 4 makes 200, which leaves 72 bytes
  // for the second.
  const Case cases[] = {
      {u"/home/user/Budget \u00e9t\u00e9.pdf", true},
      {u"/" + std::u16string(122, u'a') + u".pdf", true},   // exactly 128 bytes
      {u"/" + std::u16string(195, u'b') + u".pdf", false},  // 200 bytes: both chunks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(KtwUtf16ToUtf8(c.path));
    StartFakeServer("2");
    // The window handle 0x12345678 shows up in the record as 305419896, with four different bytes
    // so that a wrong byte order would be noticed.
    EXPECT_EQ(ProxySendFileAsEmail(DRVProxySocketClient::Instance(), 0x12345678u, c.path.c_str(), u""), 2);
    DRVProxySocketClient::Instance()->m_pTcp->CloseSocket();
    auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    const std::string expected =
        "bytes=644;name=proxySendFileAsEmailAttachment;name_padding_zero=True;other={'text': '', "
        "'second_chunk_zero': True};path={'text': '" +
        KtwUtf16ToUtf8(c.path) + "', 'second_chunk_zero': " + (c.secondChunkZero ? "True" : "False") +
        "};window=305419896";
    EXPECT_EQ(records[0], expected);
    // Ends this round's server so the next can use the port. The two members are then reset,
    // because the framework calls TearDown again at the end and would close the same handle twice
    // and signal an old process number.
    TearDown();
    m_Running = nullptr;
    m_Pid = 0;
  }
}

TEST_F(ProxyClient, AnAnswerOtherThanHandedOverOrNoneIsZero) {
  // In both modes the command arrives and is recorded; only the reply differs. A refusal and a
  // missing answer look the same to the caller.
  for (const char* mode : {"0", "none"}) {
    SCOPED_TRACE(mode);
    StartFakeServer(mode);
    EXPECT_EQ(ProxySendFileAsEmail(DRVProxySocketClient::Instance(), 1, u"/tmp/a.pdf", u""), 0);
    EXPECT_EQ(Records().size(), 1u);
    TearDown();
    m_Running = nullptr;
    m_Pid = 0;
  }
  // No server at all, and none to start: 0 without a long wait.
  road::fs::remove(m_Server);
  // The last TearDown has given up the mutex and the program has been deleted, so the client can
  // neither find a server nor start one. The limit of ten seconds catches a client that goes on
  // retrying.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ProxySendFileAsEmail(DRVProxySocketClient::Instance(), 1, u"/tmp/a.pdf", u""), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(ProxyClient, AListenerThatIsNotTheServerProgramGetsNothing) {
  // The mutex is held and the port answers, so everything looks like a running server except the
  // program behind the port: it is the system's interpreter, not the one in the install folder.
  StartFakeServer("2", road::fs::canonical("/usr/bin/python3"));
  EXPECT_EQ(ProxySendFileAsEmail(DRVProxySocketClient::Instance(), 1, u"/tmp/secret.pdf", u""), 0);
  EXPECT_TRUE(Records().empty());
}

TEST_F(ProxyClient, PathsThatCannotTravelExactlyAreNotSent) {
  StartFakeServer("2");
  // One path has characters outside the range the command can carry. The other has 1 + 251 + 4 =
  // 256 characters, which fills two chunks of 128 bytes and leaves no room for the terminating
  // zero.
  for (const std::u16string& p :
       {std::u16string(u"/tmp/\u6f22\u5b57.pdf"), u"/" + std::u16string(251, u'c') + u".pdf"}) {
    EXPECT_EQ(ProxySendFileAsEmail(DRVProxySocketClient::Instance(), 1, p.c_str(), u""), 0);
  }
  DRVProxySocketClient::Instance()->m_pTcp->CloseSocket();
  // Other records are allowed here; what must not appear is a mail command, not even one with a
  // shortened or altered path.
  for (const std::string& record : Records())
    EXPECT_EQ(record.find("proxySendFile"), std::string::npos) << record;
}

TEST_F(ProxyClient, ReleasingTheLastExecutorClosesTheConnection) {
  // Both executors share the singleton's connection, and the live count decides when it is closed.
  // The first Release leaves the socket open; the second sends the closing command and sets the
  // socket to 0.
  StartFakeServer("2");
  IVarneProxyExecutor* first = GetProxyExecutor(2);
  IVarneProxyExecutor* second = GetProxyExecutor(2);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(GetLiveProxyExecutorCount(), 2);
  EXPECT_EQ(ProxySendFileAsEmail(first->GetConnection(), 7, u"/tmp/x.pdf", u""), 2);
  first->Release();
  EXPECT_GT(DRVProxySocketClient::Instance()->m_pTcp->m_nSocket, 0)
      << "one executor still uses the connection";
  second->Release();
  EXPECT_EQ(GetLiveProxyExecutorCount(), 0);
  EXPECT_EQ(DRVProxySocketClient::Instance()->m_pTcp->m_nSocket, 0);
  auto records = Records();
  ASSERT_FALSE(records.empty());
  EXPECT_NE(records.back().find("name=%CloseTheSocket%"), std::string::npos) << records.back();
}

TEST_F(ProxyClient, TheStandInServerStartsOnDemandAndTheMailReachesTheOutbox) {
  const path outbox = m_Machine.root / "outbox";
  const path pdf = m_Machine.root / "Budget.pdf";
  EXPECT_EQ(MailThroughStandInServer(pdf), 2);

  std::vector<path> messages;
  for (const auto& entry : road::fs::directory_iterator(outbox)) messages.push_back(entry.path());
  // Exactly one message also rules out a mail sent twice by a retry while the server was starting.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].extension(), ".eml");
  // Python's own mail parser reads the message, so its structure is judged by an independent
  // reader. The attachment is decoded and compared byte by byte with the PDF.
  road::CommandResult parsed = road::Run(
      "/usr/bin/python3 -c " +
      road::Quote(
          "import email,sys\nfrom email import policy\n"
          "m=email.message_from_binary_file(open(sys.argv[1],'rb'),policy=policy.default)\n"
          "a=[p for p in m.iter_attachments()]\n"
          "print(len(a), a[0].get_filename(), a[0].get_content_type(), "
          "a[0].get_payload(decode=True)==open(sys.argv[2],'rb').read(), bool(m['Date']), bool(m['From']))") +
      " " + road::Quote(messages[0]) + " " + road::Quote(pdf));
  EXPECT_EQ(parsed.output, "1 Budget.pdf application/pdf True True True\n");

  EXPECT_TRUE(StandInServerEnds());
}

TEST_F(ProxyClient, AForeignListenerIsReportedOnceHoweverOftenTheClientRetries) {
  // No server runs (no mutex), so the client starts one and retries until its wait ends; the
  // port stays with another program all along.
  StartFakeServer("drop", road::fs::canonical("/usr/bin/python3"), false);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(ProxySendFileAsEmail(DRVProxySocketClient::Instance(), 1, u"/tmp/a.pdf", u""), 0);
  // Text still in the stdio buffer would miss the capture, so it is flushed before the capture
  // ends.
  std::fflush(stdout);
  const std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(proxy_wire::ForeignListenerReports(said), 1u) << said;
}

TEST_F(ProxyClient, AnotherUsersProgramNamedLikeTheServerIsNotWaitedFor) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run a program as another user (nobody)";
  // Another user runs a program of the server's name from a folder of their own.
  char pattern[] = "/tmp/ktw-proxy-foreign-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const path folder = pattern;
  // mkdtemp makes the folder with mode 0700, and the other user could not reach the program inside
  // it.
  road::fs::permissions(folder, road::fs::perms(0755));
  const path program = folder / "VarneProxyServer_Socket_ZK";
  road::fs::copy_file(road::fs::canonical("/usr/bin/python3"), program);
  std::fflush(nullptr);
  const pid_t foreign = ::fork();
  if (foreign == 0) {
    // The group is changed first, since after setuid the process no longer has the right to do so.
    if (::setgid(65534) == 0 && ::setuid(65534) == 0)
      ::execl(program.c_str(), program.c_str(), "-c", "import time; time.sleep(60)",
              static_cast<char*>(nullptr));
    // Reached only if the switch of user or the exec fails. _exit keeps the child from running the
    // test program's exit handlers; the loop below then finds nothing and the test reports it.
    _exit(127);
  }
  bool listed = false;
  for (int i = 0; i < 250 && !listed; ++i) {
    // The user filter matters: the command line of the shell that runs pgrep may contain the path
    // as well, but it belongs to root and is not matched.
    listed = road::Run("pgrep -u 65534 -f " + road::Quote(program)).status == 0;
    if (!listed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(listed) << "the other user's program did not start";

  // This user's server is started and takes the mail.
  EXPECT_EQ(MailThroughStandInServer(m_Machine.root / "Budget.pdf"), 2);
  // The other user's program is still running at this point, so the mutex has to vanish with this
  // user's server alone.
  EXPECT_TRUE(StandInServerEnds());

  ::kill(foreign, SIGKILL);
  ::waitpid(foreign, nullptr, 0);
  road::fs::remove_all(folder);
}

}  // namespace
