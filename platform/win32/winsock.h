// Winsock of the platform layer: the part of Winsock 2 the proxy client and the proxy server
// stand-in call, with Winsock's names, types, flags and error codes on both sides.
//
// The BSD calls Winsock is made of (socket, connect, bind, listen, accept, send, recv, setsockopt,
// getsockopt, getsockname, getpeername, htons, inet_pton) keep their Winsock signatures on
// Windows, where this header declares them over its own records, and come from the system's
// headers on Linux; code that passes char buffers, int lengths and socklen_t sizes compiles
// against both. What only Winsock has (WSAStartup, closesocket, ioctlsocket, WSAGetLastError,
// WSAPoll) the layer implements on both sides alike, and the Ktw helpers below cover what the two
// systems spell differently.
#pragma once

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#endif

#include <cstdint>

#include "platform/win32/types.h"

#ifdef _WIN32
using SOCKET = UINT_PTR;
constexpr SOCKET INVALID_SOCKET = ~SOCKET{0};
using socklen_t = int;

// Windows' values, checked against the SDK's in sdk_winsock.cpp.
constexpr int AF_INET = 2;
constexpr int SOCK_STREAM = 1;
constexpr int IPPROTO_TCP = 6;
constexpr int SOL_SOCKET = 0xFFFF;
constexpr int SO_REUSEADDR = 0x0004;
constexpr int SO_SNDBUF = 0x1001;
constexpr int SO_RCVBUF = 0x1002;
constexpr int SO_SNDTIMEO = 0x1005;
constexpr int SO_RCVTIMEO = 0x1006;
constexpr int SO_ERROR = 0x1007;
constexpr int MSG_PEEK = 0x2;
constexpr short POLLRDNORM = 0x0100;
constexpr short POLLRDBAND = 0x0200;
constexpr short POLLIN = POLLRDNORM | POLLRDBAND;
constexpr short POLLWRNORM = 0x0010;
constexpr short POLLOUT = POLLWRNORM;
constexpr short POLLERR = 0x0001;
constexpr short POLLHUP = 0x0002;
constexpr short POLLNVAL = 0x0004;

struct in_addr {
  uint32_t s_addr;  // network byte order
};
struct sockaddr {
  USHORT sa_family;
  char sa_data[14];
};
struct sockaddr_in {
  USHORT sin_family;
  USHORT sin_port;  // network byte order
  in_addr sin_addr;
  char sin_zero[8];
};
struct WSAPOLLFD {
  SOCKET fd;
  short events;
  short revents;
};

inline constexpr USHORT htons(USHORT value) {
  return static_cast<USHORT>((value << 8) | (value >> 8));
}
inline constexpr USHORT ntohs(USHORT value) {
  return htons(value);
}

SOCKET socket(int family, int type, int protocol);
int connect(SOCKET socket, const sockaddr* address, int length);
int bind(SOCKET socket, const sockaddr* address, int length);
int listen(SOCKET socket, int backlog);
SOCKET accept(SOCKET socket, sockaddr* address, int* length);
int send(SOCKET socket, const char* data, int length, int flags);
int recv(SOCKET socket, char* data, int length, int flags);
int setsockopt(SOCKET socket, int level, int option, const char* value, int length);
int getsockopt(SOCKET socket, int level, int option, char* value, int* length);
int getsockname(SOCKET socket, sockaddr* address, int* length);
int getpeername(SOCKET socket, sockaddr* address, int* length);
// 1 for a dotted IPv4 address, 0 for a malformed one.
int inet_pton(int family, const char* text, void* address);
#else
using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
using WSAPOLLFD = pollfd;
#endif
constexpr int SOCKET_ERROR = -1;
constexpr long FIONBIO_MODE = 0x8004667E;  // FIONBIO of ioctlsocket

// Winsock's error codes, which WSAGetLastError gives on both sides.
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSANOTINITIALISED = 10093;

struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[257];
  char szSystemStatus[129];
};

inline constexpr WORD MAKEWORD(int low, int high) {
  return static_cast<WORD>((low & 0xFF) | ((high & 0xFF) << 8));
}

// 0 when Winsock is started (each start wants its WSACleanup), else the error code.
int WSAStartup(WORD version, WSADATA* data);
int WSACleanup();
int closesocket(SOCKET socket);
// FIONBIO_MODE with *argument non-zero: non-blocking; zero: blocking.
int ioctlsocket(SOCKET socket, long command, unsigned long* argument);
// The Winsock error code (WSAE...) of the calling thread's last failed socket call.
int WSAGetLastError();
// Waits at most timeoutMs (negative: without end) until one of the sockets can take what its
// events ask (POLLIN, POLLOUT); the number of sockets with revents set, 0 on the time-out,
// SOCKET_ERROR on failure. POLLERR, POLLHUP and POLLNVAL come back without being asked for (and
// must not be asked for, as Winsock refuses them). A signal does not cut the wait short.
int WSAPoll(WSAPOLLFD* sockets, ULONG count, int timeoutMs);

// Flags every send of the stand-in passes: a peer that has gone gives an error, not a signal.
#ifdef _WIN32
constexpr int KTW_SEND_FLAGS = 0;
#else
constexpr int KTW_SEND_FLAGS = MSG_NOSIGNAL;
#endif
// Flags of a receive that must not wait, made after WSAPoll found the socket readable (on
// Windows a readable stream socket's recv returns at once without one).
#ifdef _WIN32
constexpr int KTW_RECV_NOWAIT = 0;
#else
constexpr int KTW_RECV_NOWAIT = MSG_DONTWAIT;
#endif
// A new IPv4 TCP socket that programs this process starts do not inherit; INVALID_SOCKET on
// failure.
SOCKET KtwTcpSocket();
// The next connection waiting on the listener, not inherited either; INVALID_SOCKET on failure.
SOCKET KtwAccept(SOCKET listener);
// Before bind: the listener may take its port over connections of an earlier run that are still
// closing, and no other socket may take the port from it while it listens (SO_REUSEADDR on
// Linux; on Windows SO_EXCLUSIVEADDRUSE, since Windows' SO_REUSEADDR would let another socket bind
// the port in use).
int KtwPrepareListener(SOCKET listener);
// SO_RCVTIMEO or SO_SNDTIMEO in milliseconds, as Winsock takes them.
int KtwSetSocketTimeout(SOCKET socket, int option, DWORD milliseconds);
// The error a non-blocking connect ended with (SO_ERROR, as a Winsock code); 0 when it connected.
int KtwSocketPendingError(SOCKET socket);
// TRUE when the peer has closed the connection or it failed (without waiting or reading data).
BOOL KtwSocketReadEnded(SOCKET socket);
// The system's text for a Winsock error code, for messages.
const char* KtwSocketErrorText(int error);
