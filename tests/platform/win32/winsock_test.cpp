// The layer's Winsock answers alike on Linux and on Windows: Winsock's error codes, a
// non-blocking connect that WSAPoll and the pending error settle, and a closed peer seen without
// reading.
#include "platform/win32/winsock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Drives real sockets on loopback, with Winsock started before each test and released after it.
// Sockets passed through Keep are closed at the end, even when an ASSERT leaves the test early.
// Listen supplies a target that accepts and ClosedPort one that refuses, and the tests compare
// what connect, poll and the pending error say about them.
class Winsock : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  }
  void TearDown() override {
    // Sockets are closed while Winsock is still started; WSACleanup comes last.
    for (SOCKET socket : m_Sockets) closesocket(socket);
    WSACleanup();
  }

  SOCKET Keep(SOCKET socket) {
    if (socket != INVALID_SOCKET) m_Sockets.push_back(socket);
    return socket;
  }

  // A listener on 127.0.0.1 at a port the system picked; its address into *address.
  SOCKET Listen(sockaddr_in* address) {
    const SOCKET listener = Keep(KtwTcpSocket());
    *address = {};
    // The port is still 0 from the reset above, so bind picks a free one and getsockname writes it
    // back into *address.
    address->sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.0.1", &address->sin_addr);
    socklen_t length = sizeof *address;
    if (listener == INVALID_SOCKET ||
        ::bind(listener, reinterpret_cast<sockaddr*>(address), sizeof *address) != 0 ||
        ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(address), &length) != 0)
      return INVALID_SOCKET;
    return listener;
  }

  // The address of a port nobody listens on (one a listener had a moment ago).
  sockaddr_in ClosedPort() {
    sockaddr_in address;
    const SOCKET listener = Listen(&address);
    closesocket(listener);
    // Taken off the list, or TearDown would close the handle a second time, when its value may
    // already belong to another socket.
    m_Sockets.erase(std::find(m_Sockets.begin(), m_Sockets.end(), listener));
    return address;
  }

  std::vector<SOCKET> m_Sockets;
};

TEST_F(Winsock, FailuresGiveWinsocksErrorCodes) {
  const sockaddr_in closed = ClosedPort();
  const SOCKET socket = Keep(KtwTcpSocket());
  ASSERT_NE(socket, INVALID_SOCKET);
  EXPECT_EQ(::connect(socket, reinterpret_cast<const sockaddr*>(&closed), sizeof closed), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
  char byte = 0;
  EXPECT_EQ(::recv(INVALID_SOCKET, &byte, 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  EXPECT_STRNE(KtwSocketErrorText(WSAECONNREFUSED), "");
}

TEST_F(Winsock, ANonBlockingConnectWouldBlockAndThePendingErrorSettlesIt) {
  sockaddr_in open;
  ASSERT_NE(Listen(&open), INVALID_SOCKET);
  const sockaddr_in closed = ClosedPort();
  struct Case {
    const sockaddr_in* target;
    int pending;
  };
  for (const Case& c : {Case{&open, 0}, Case{&closed, WSAECONNREFUSED}}) {
    SCOPED_TRACE(c.pending);
    const SOCKET socket = Keep(KtwTcpSocket());
    unsigned long nonBlocking = 1;
    ASSERT_EQ(ioctlsocket(socket, FIONBIO_MODE, &nonBlocking), 0);
    const int result = ::connect(socket, reinterpret_cast<const sockaddr*>(c.target), sizeof *c.target);
    // A loopback connect may finish at once, so success is accepted; only a failure has to be
    // "would block".
    if (result != 0) {
      EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    }
    WSAPOLLFD wait = {};
    wait.fd = socket;
    wait.events = POLLOUT;
    // The refused connect must wake the poll too. A result of 1 says only that the attempt is
    // over, and the pending error says how it ended.
    EXPECT_EQ(WSAPoll(&wait, 1, 10000), 1);
    EXPECT_EQ(KtwSocketPendingError(socket), c.pending);
  }
}

TEST_F(Winsock, APeerThatClosedIsSeenWithoutReading) {
  sockaddr_in address;
  const SOCKET listener = Listen(&address);
  ASSERT_NE(listener, INVALID_SOCKET);
  const SOCKET client = Keep(KtwTcpSocket());
  ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // Not passed to Keep, because the test closes this end itself below.
  const SOCKET served = KtwAccept(listener);
  ASSERT_NE(served, INVALID_SOCKET);
  // The connection is open but idle: having nothing to read must not count as the end.
  EXPECT_FALSE(KtwSocketReadEnded(client));
  const char hello[] = "hi";
  ASSERT_EQ(::send(served, hello, 2, KTW_SEND_FLAGS), 2);
  closesocket(served);
  WSAPOLLFD wait = {};
  wait.fd = client;
  wait.events = POLLIN;
  ASSERT_EQ(WSAPoll(&wait, 1, 10000), 1);
  // Unread data first, then the end.
  EXPECT_FALSE(KtwSocketReadEnded(client));
  char buffer[2];
  // Both bytes have to be taken out, since the end shows only once no data lies before it.
  EXPECT_EQ(::recv(client, buffer, 2, 0), 2);
  EXPECT_TRUE(KtwSocketReadEnded(client));
}

}  // namespace
