// Winsock and the TCP connection table over the real API (ws2_32, iphlpapi), as the layer's
// Windows side calls them (see sdk.h for why these are KtwSdk functions over plain types).
// Sockets pass as uintptr_t, addresses as the SDK's sockaddr_in records; results and error codes
// are Winsock's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace KtwSdk {

// Winsock's values the layer's header gives too; both sides check theirs against these.
namespace Winsock {
constexpr int kAfInet = 2;
constexpr int kSockStream = 1;
constexpr int kSolSocket = 0xFFFF;
constexpr int kSoReuseAddr = 0x0004;
constexpr int kSoSndBuf = 0x1001;
constexpr int kSoRcvBuf = 0x1002;
constexpr int kSoSndTimeo = 0x1005;
constexpr int kSoRcvTimeo = 0x1006;
constexpr int kSoError = 0x1007;
constexpr int kMsgPeek = 0x2;
constexpr long kFionbio = 0x8004667E;
constexpr short kPollRdNorm = 0x0100;
constexpr short kPollRdBand = 0x0200;
constexpr short kPollWrNorm = 0x0010;
constexpr short kPollErr = 0x0001;
constexpr short kPollHup = 0x0002;
constexpr short kPollNval = 0x0004;
constexpr int kWouldBlock = 10035;
constexpr int kInProgress = 10036;
constexpr int kTimedOut = 10060;
constexpr int kConnRefused = 10061;
constexpr int kConnReset = 10054;
constexpr int kNotSock = 10038;
constexpr int kInval = 10022;
constexpr int kIntr = 10004;
constexpr std::size_t kSockAddrInSize = 16;
constexpr std::size_t kPollFdSize = 16;
}  // namespace Winsock

// Checks the values a file sees under Winsock's names (the SDK's in sdk_winsock.cpp, the layer's
// in winsock.cpp) against those above; fionbio is that file's FIONBIO.
#define KTW_CHECK_WINSOCK_VALUES(fionbio)                                                                   \
  static_assert(AF_INET == KtwSdk::Winsock::kAfInet && SOCK_STREAM == KtwSdk::Winsock::kSockStream);        \
  static_assert(SOL_SOCKET == KtwSdk::Winsock::kSolSocket &&                                                \
                SO_REUSEADDR == KtwSdk::Winsock::kSoReuseAddr && SO_SNDBUF == KtwSdk::Winsock::kSoSndBuf && \
                SO_RCVBUF == KtwSdk::Winsock::kSoRcvBuf && SO_SNDTIMEO == KtwSdk::Winsock::kSoSndTimeo &&   \
                SO_RCVTIMEO == KtwSdk::Winsock::kSoRcvTimeo && SO_ERROR == KtwSdk::Winsock::kSoError &&     \
                MSG_PEEK == KtwSdk::Winsock::kMsgPeek);                                                     \
  static_assert((fionbio) == KtwSdk::Winsock::kFionbio);                                                    \
  static_assert(POLLRDNORM == KtwSdk::Winsock::kPollRdNorm && POLLRDBAND == KtwSdk::Winsock::kPollRdBand && \
                POLLWRNORM == KtwSdk::Winsock::kPollWrNorm && POLLERR == KtwSdk::Winsock::kPollErr &&       \
                POLLHUP == KtwSdk::Winsock::kPollHup && POLLNVAL == KtwSdk::Winsock::kPollNval);            \
  static_assert(                                                                                            \
      WSAEWOULDBLOCK == KtwSdk::Winsock::kWouldBlock && WSAEINPROGRESS == KtwSdk::Winsock::kInProgress &&   \
      WSAETIMEDOUT == KtwSdk::Winsock::kTimedOut && WSAECONNREFUSED == KtwSdk::Winsock::kConnRefused &&     \
      WSAECONNRESET == KtwSdk::Winsock::kConnReset && WSAENOTSOCK == KtwSdk::Winsock::kNotSock &&           \
      WSAEINVAL == KtwSdk::Winsock::kInval && WSAEINTR == KtwSdk::Winsock::kIntr);                          \
  static_assert(sizeof(sockaddr_in) == KtwSdk::Winsock::kSockAddrInSize &&                                  \
                sizeof(WSAPOLLFD) == KtwSdk::Winsock::kPollFdSize)

// WSAStartup's answer: 0 or the error code; the version agreed and the texts of WSADATA.
int WsaStartup(uint16_t version, uint16_t* agreed, uint16_t* highest, char description[257],
               char status[129]);
int WsaCleanup();
int WsaGetLastError();
// A socket (of WSASocketW) that started programs do not inherit when noInherit.
uintptr_t Socket(int family, int type, int protocol, bool noInherit);
int CloseSocket(uintptr_t socket);
int Connect(uintptr_t socket, const void* address, int length);
int Bind(uintptr_t socket, const void* address, int length);
int Listen(uintptr_t socket, int backlog);
uintptr_t Accept(uintptr_t socket, void* address, int* length, bool noInherit);
int Send(uintptr_t socket, const char* data, int length, int flags);
int Recv(uintptr_t socket, char* data, int length, int flags);
int SetSockOpt(uintptr_t socket, int level, int option, const char* value, int length);
int GetSockOpt(uintptr_t socket, int level, int option, char* value, int* length);
int GetSockName(uintptr_t socket, void* address, int* length);
int GetPeerName(uintptr_t socket, void* address, int* length);
int ParseAddress(int family, const char* text, void* address);
int IoctlSocket(uintptr_t socket, long command, unsigned long* argument);
// The records are the SDK's WSAPOLLFD.
int WsaPoll(void* sockets, unsigned long count, int timeoutMs);
// SO_EXCLUSIVEADDRUSE on.
int SetExclusiveAddressUse(uintptr_t socket);

// One row of the system's IPv4 TCP table: addresses in network byte order, ports in host order,
// the owning process.
struct TcpRow {
  uint32_t state;
  uint32_t localAddress;
  uint16_t localPort;
  uint32_t remoteAddress;
  uint16_t remotePort;
  uint32_t processId;
};
constexpr uint32_t kTcpStateListen = 2;
constexpr uint32_t kTcpStateEstablished = 5;
// Every row with its owner (GetExtendedTcpTable); false when the table cannot be read.
bool TcpTable(std::vector<TcpRow>& rows);
// The process holding the socket bound to localAddress:localPort, listening (remotePort 0) or
// connected to remoteAddress:remotePort, found among the socket handles of the processes this
// one may open (each duplicated and asked its addresses); 0 when none is found. For where the
// TCP table names no owner: Wine keeps every socket in its server process, and its table says 0.
uint32_t FindSocketHolder(uint32_t localAddress, uint16_t localPort, uint32_t remoteAddress,
                          uint16_t remotePort);

}  // namespace KtwSdk
