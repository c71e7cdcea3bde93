#include "platform/win32/winsock.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>

namespace {

std::atomic<int> g_Starts{0};

// The errno values a socket call gives and the Winsock code Windows gives for the same fault.
struct ErrorPair {
  int posix;
  int winsock;
};
constexpr ErrorPair kErrors[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAENOTSOCK},
    {ENOTSOCK, WSAENOTSOCK},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EAGAIN, WSAEWOULDBLOCK},
    // Winsock's non-blocking connect answers "would block" where POSIX says "in progress".
    {EINPROGRESS, WSAEWOULDBLOCK},
    {EALREADY, WSAEALREADY},
    {EMSGSIZE, WSAEMSGSIZE},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
};

}  // namespace

int WSAStartup(WORD version, WSADATA* data) {
  if (!data) return WSAEFAULT;
  std::memset(data, 0, sizeof *data);
  data->wVersion = version;
  data->wHighVersion = MAKEWORD(2, 2);
  std::strcpy(data->szDescription, "WinSock 2.0");
  std::strcpy(data->szSystemStatus, "Running");
  ++g_Starts;
  return 0;
}

int WSACleanup() {
  int starts = g_Starts.load();
  while (starts > 0 && !g_Starts.compare_exchange_weak(starts, starts - 1)) {
  }
  if (starts > 0) return 0;
  errno = EINVAL;
  return SOCKET_ERROR;
}

int closesocket(SOCKET socket) {
  return ::close(socket) == 0 ? 0 : SOCKET_ERROR;
}

int ioctlsocket(SOCKET socket, long command, unsigned long* argument) {
  if (command != FIONBIO_MODE || !argument) {
    errno = EINVAL;
    return SOCKET_ERROR;
  }
  int flags = ::fcntl(socket, F_GETFL, 0);
  if (flags < 0) return SOCKET_ERROR;
  flags = *argument ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return ::fcntl(socket, F_SETFL, flags) == 0 ? 0 : SOCKET_ERROR;
}

namespace {

int WinsockError(int error) {
  if (error == 0) return 0;
  for (const ErrorPair& pair : kErrors)
    if (pair.posix == error) return pair.winsock;
  return WSAEINVAL;
}

}  // namespace

int WSAGetLastError() {
  return WinsockError(errno);
}

int WSAPoll(WSAPOLLFD* sockets, ULONG count, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    const int ready = ::poll(sockets, count, timeoutMs);
    if (ready >= 0 || errno != EINTR) return ready < 0 ? SOCKET_ERROR : ready;
    if (timeoutMs >= 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      timeoutMs = left > 0 ? static_cast<int>(left) : 0;
    }
  }
}

SOCKET KtwTcpSocket() {
  return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

SOCKET KtwAccept(SOCKET listener) {
  return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

int KtwPrepareListener(SOCKET listener) {
  int reuse = 1;
  return ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) == 0 ? 0 : SOCKET_ERROR;
}

int KtwSetSocketTimeout(SOCKET socket, int option, DWORD milliseconds) {
  timeval timeout;
  timeout.tv_sec = static_cast<time_t>(milliseconds / 1000);
  timeout.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
  return ::setsockopt(socket, SOL_SOCKET, option, &timeout, sizeof timeout) == 0 ? 0 : SOCKET_ERROR;
}

int KtwSocketPendingError(SOCKET socket) {
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return WSAGetLastError();
  return WinsockError(error);
}

BOOL KtwSocketReadEnded(SOCKET socket) {
  pollfd check = {socket, POLLIN, 0};
  if (::poll(&check, 1, 0) <= 0) return FALSE;
  if (check.revents & (POLLHUP | POLLERR | POLLNVAL)) return TRUE;
  char byte = 0;
  return ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0 ? TRUE : FALSE;
}

const char* KtwSocketErrorText(int error) {
  for (const ErrorPair& pair : kErrors)
    if (pair.winsock == error) return std::strerror(pair.posix);
  return "Unknown error";
}
