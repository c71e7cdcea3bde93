#include "platform/win32/winsock.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {
std::atomic<int> g_Starts{0};
}

int WSAStartup(WORD version, WSADATA* data) {
  if (data) {
    std::memset(data, 0, sizeof *data);
    data->wVersion = version;
    data->wHighVersion = MAKEWORD(2, 2);
    std::strcpy(data->szDescription, "WinSock 2.0");
    std::strcpy(data->szSystemStatus, "Running");
  }
  ++g_Starts;
  return 0;
}

int WSACleanup() {
  return g_Starts.fetch_sub(1) > 0 ? 0 : SOCKET_ERROR;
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

int WSAGetLastError() {
  return errno;
}

int KtwSetSocketTimeout(SOCKET socket, int option, DWORD milliseconds) {
  timeval timeout;
  timeout.tv_sec = static_cast<time_t>(milliseconds / 1000);
  timeout.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
  return ::setsockopt(socket, SOL_SOCKET, option, &timeout, sizeof timeout) == 0 ? 0 : SOCKET_ERROR;
}

BOOL KtwSocketReadEnded(SOCKET socket) {
  pollfd check = {socket, POLLIN, 0};
  if (::poll(&check, 1, 0) <= 0) return FALSE;
  if (check.revents & (POLLHUP | POLLERR | POLLNVAL)) return TRUE;
  char byte = 0;
  return ::recv(socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0 ? TRUE : FALSE;
}
