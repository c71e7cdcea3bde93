// The stand-in proxy server against clients that misbehave: another user's, a slow one, too
// many at once, and attachments that are not small regular files. Each test starts the server
// program itself and talks the protocol on raw sockets.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "tests/services/convert/road/road_support.h"
#include "tests/services/proxy/proxy_wire.h"

extern char** environ;

namespace {

using namespace proxy_wire;
using road::fs::path;

constexpr uid_t kNobody = 65534;

// The mail command for file sent as another user from a child process: 0 when the server
// closed the connection without an answer, 1 when it answered, 2 without a connection.
int MailAs(uid_t user, const std::string& file) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(user) != 0 || ::setuid(user) != 0) _exit(3);
    const int fd = Connect();
    if (fd < 0) _exit(2);
    _exit(SendMailCommand(fd, file) && ReadReply(fd) ? 1 : 0);
  }
  int status = -1;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class ProxyServer : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Outbox = m_Machine.root / "outbox";
    m_Pdf = m_Machine.root / "Budget.pdf";
    ASSERT_EQ(road::Run("qpdf --empty " + road::Quote(m_Pdf)).status, 0) << "install qpdf";
  }
  void TearDown() override {
    if (m_Server > 0) {
      ::kill(m_Server, SIGKILL);
      ::waitpid(m_Server, nullptr, 0);
    }
    unsetenv("KTW_MAPI_OUTBOX");
    unsetenv("KTW_PROXY_CONNECTION_LIFE_MS");
  }

  // Starts the server program with the given connection life (its default when 0), as the
  // given user and then with at most threads processes and threads of that user, and waits
  // until it takes connections.
  void StartServer(int lifeMs = 0, uid_t user = ::geteuid(), rlim_t threads = RLIM_INFINITY) {
    setenv("KTW_MAPI_OUTBOX", m_Outbox.c_str(), 1);
    if (lifeMs > 0) setenv("KTW_PROXY_CONNECTION_LIFE_MS", std::to_string(lifeMs).c_str(), 1);
    const std::string program =
        std::string(KTW_CONVERTER_INSTALL_DIR) + "/Plugins/Rivider/VarneProxyServer_Socket_ZK";
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    if (user == ::geteuid()) {
      ASSERT_EQ(::posix_spawn(&m_Server, program.c_str(), nullptr, nullptr, argv, environ), 0);
    } else {
      std::fflush(nullptr);
      m_Server = ::fork();
      if (m_Server == 0) {
        const rlimit limit = {threads, threads};
        if (::setrlimit(RLIMIT_NPROC, &limit) == 0 && ::setgid(user) == 0 && ::setuid(user) == 0)
          ::execve(program.c_str(), argv, environ);
        _exit(127);
      }
    }
    for (int i = 0; i < 500; ++i) {
      if (const int fd = Connect(); fd >= 0) {
        ::close(fd);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    FAIL() << "the server did not start listening";
  }

  bool ServerRuns() { return m_Server > 0 && ::waitpid(m_Server, nullptr, WNOHANG) == 0; }

  std::optional<int32_t> Mail(const path& file) { return proxy_wire::Mail(file.string()); }

  size_t MessagesInOutbox() {
    size_t count = 0;
    std::error_code ignored;
    for (const auto& entry : road::fs::directory_iterator(m_Outbox, ignored))
      count += entry.path().extension() == ".eml" ? 1 : 0;
    return count;
  }

  road::Machine m_Machine;
  path m_Outbox;
  path m_Pdf;
  pid_t m_Server = 0;
};

TEST_F(ProxyServer, AttachmentsThatAreNotSmallRegularFilesAreRefusedAndTheServerGoesOn) {
  const path folder = m_Machine.root / "folder.pdf";
  road::fs::create_directory(folder);
  const path pipe = m_Machine.root / "pipe.pdf";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // One byte over the limit, without taking the space.
  const path huge = m_Machine.root / "huge.pdf";
  std::ofstream(huge).close();
  road::fs::resize_file(huge, (64u << 20) + 1);
  StartServer();
  for (const path& file : {folder, path("/dev/zero"), pipe, huge, m_Machine.root / "missing.pdf"}) {
    SCOPED_TRACE(file.string());
    EXPECT_EQ(Mail(file), std::optional<int32_t>(0));
    ASSERT_TRUE(ServerRuns());
  }
  EXPECT_EQ(MessagesInOutbox(), 0u);
  EXPECT_EQ(Mail(m_Pdf), std::optional<int32_t>(2));
  EXPECT_EQ(MessagesInOutbox(), 1u);
}

TEST_F(ProxyServer, AnotherUsersConnectionIsClosedUnread) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to connect as another user (nobody)";
  // The user's private file, which another user must not get mailed.
  const path secret = m_Machine.root / "secret.pdf";
  road::fs::copy_file(m_Pdf, secret);
  road::fs::permissions(secret, road::fs::perms(0600));
  StartServer();
  EXPECT_EQ(MailAs(kNobody, secret.string()), 0) << "1: the server answered another user; 2: no connection";
  EXPECT_EQ(MessagesInOutbox(), 0u);
  // The user is still served.
  EXPECT_EQ(Mail(m_Pdf), std::optional<int32_t>(2));
}

TEST_F(ProxyServer, ASlowClientIsCutOffAtTheEndOfItsLifeNotServedForever) {
  StartServer(1000);
  const int fd = Connect();
  ASSERT_GE(fd, 0);
  // A valid command name, one byte at a time, each well within any per-byte time-out.
  char name[128] = "VarneTestConnect";
  bool cut = false;
  for (size_t i = 0; i < sizeof name && !cut; ++i) {
    pollfd wait = {fd, POLLIN, 0};
    char byte;
    cut =
        (::poll(&wait, 1, 50) > 0 && ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0) || !SendBytes(fd, name + i, 1);
  }
  EXPECT_TRUE(cut || ClosedByServer(fd)) << "the connection outlived its life";
  ::close(fd);
  EXPECT_TRUE(ServerRuns());
}

TEST_F(ProxyServer, ConnectionsOverTheCapAreTurnedAwayAndServedAgainWhenOneEnds) {
  StartServer();
  std::vector<int> held;
  for (int i = 0; i < 16; ++i) {
    held.push_back(Connect());
    ASSERT_GE(held.back(), 0);
  }
  const int over = Connect();
  ASSERT_GE(over, 0);
  EXPECT_TRUE(ClosedByServer(over));
  ::close(over);
  // The held ones are served.
  ASSERT_TRUE(SendMailCommand(held[0], m_Pdf.string()));
  EXPECT_EQ(ReadReply(held[0]), std::optional<int32_t>(2));
  // Once one ends, a new connection is served again (its thread may take a moment to go).
  ::close(held.back());
  held.pop_back();
  std::optional<int32_t> reply;
  for (int attempt = 0; attempt < 50 && !reply; ++attempt) {
    reply = Mail(m_Pdf);
    if (!reply) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(reply, std::optional<int32_t>(2));
  for (int fd : held) ::close(fd);
}

TEST_F(ProxyServer, AConnectionNoThreadCanBeStartedForIsTurnedAwayAndTheServerGoesOn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the server as another user held to one thread";
  // The server runs as a user of its own (so that no other process counts against its limit),
  // in that user's object folder, and may start no thread.
  const uid_t user = 200000 + static_cast<uid_t>(::getpid() % 100000);
  char pattern[] = "/tmp/ktw-proxy-user-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const path objects = pattern;
  ASSERT_EQ(::chown(objects.c_str(), user, user), 0);
  setenv("KTW_NAMED_OBJECTS_DIR", objects.c_str(), 1);
  StartServer(0, user, 1);
  setenv("KTW_NAMED_OBJECTS_DIR", (m_Machine.root / "objects").c_str(), 1);
  EXPECT_EQ(MailAs(user, "/nonexistent.pdf"), 0);
  EXPECT_TRUE(ServerRuns());
  road::fs::remove_all(objects);
}

}  // namespace
