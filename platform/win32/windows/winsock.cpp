// The layer's Winsock over the real one (sdk_winsock.h).
#include "platform/win32/winsock.h"

#include <cstring>
#include <string>

#include "platform/win32/windows/sdk.h"
#include "platform/win32/windows/sdk_winsock.h"

KTW_CHECK_WINSOCK_VALUES(FIONBIO_MODE);

int WSAStartup(WORD version, WSADATA* data) {
  if (!data) return WSAEFAULT;
  std::memset(data, 0, sizeof *data);
  return KtwSdk::WsaStartup(version, &data->wVersion, &data->wHighVersion, data->szDescription,
                            data->szSystemStatus);
}
int WSACleanup() {
  return KtwSdk::WsaCleanup();
}
int WSAGetLastError() {
  return KtwSdk::WsaGetLastError();
}
int closesocket(SOCKET socket) {
  return KtwSdk::CloseSocket(socket);
}
int ioctlsocket(SOCKET socket, long command, unsigned long* argument) {
  return KtwSdk::IoctlSocket(socket, command, argument);
}
// Winsock refuses a wait that asks for what only comes back (errors, hang-ups).
int WSAPoll(WSAPOLLFD* sockets, ULONG count, int timeoutMs) {
  for (ULONG i = 0; i < count; ++i) sockets[i].events &= POLLRDNORM | POLLRDBAND | POLLWRNORM;
  return KtwSdk::WsaPoll(sockets, count, timeoutMs);
}

SOCKET socket(int family, int type, int protocol) {
  return KtwSdk::Socket(family, type, protocol, false);
}
int connect(SOCKET socket, const sockaddr* address, int length) {
  return KtwSdk::Connect(socket, address, length);
}
int bind(SOCKET socket, const sockaddr* address, int length) {
  return KtwSdk::Bind(socket, address, length);
}
int listen(SOCKET socket, int backlog) {
  return KtwSdk::Listen(socket, backlog);
}
SOCKET accept(SOCKET socket, sockaddr* address, int* length) {
  return KtwSdk::Accept(socket, address, length, false);
}
int send(SOCKET socket, const char* data, int length, int flags) {
  return KtwSdk::Send(socket, data, length, flags);
}
int recv(SOCKET socket, char* data, int length, int flags) {
  return KtwSdk::Recv(socket, data, length, flags);
}
int setsockopt(SOCKET socket, int level, int option, const char* value, int length) {
  return KtwSdk::SetSockOpt(socket, level, option, value, length);
}
int getsockopt(SOCKET socket, int level, int option, char* value, int* length) {
  return KtwSdk::GetSockOpt(socket, level, option, value, length);
}
int getsockname(SOCKET socket, sockaddr* address, int* length) {
  return KtwSdk::GetSockName(socket, address, length);
}
int getpeername(SOCKET socket, sockaddr* address, int* length) {
  return KtwSdk::GetPeerName(socket, address, length);
}
int inet_pton(int family, const char* text, void* address) {
  return KtwSdk::ParseAddress(family, text, address);
}

SOCKET KtwTcpSocket() {
  return KtwSdk::Socket(AF_INET, SOCK_STREAM, IPPROTO_TCP, true);
}
SOCKET KtwAccept(SOCKET listener) {
  return KtwSdk::Accept(listener, nullptr, nullptr, true);
}
int KtwPrepareListener(SOCKET listener) {
  return KtwSdk::SetExclusiveAddressUse(listener);
}
int KtwSetSocketTimeout(SOCKET socket, int option, DWORD milliseconds) {
  return setsockopt(socket, SOL_SOCKET, option, reinterpret_cast<const char*>(&milliseconds),
                    sizeof milliseconds);
}
int KtwSocketPendingError(SOCKET socket) {
  int error = 0;
  int length = sizeof error;
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
    return WSAGetLastError();
  return error;
}
BOOL KtwSocketReadEnded(SOCKET socket) {
  WSAPOLLFD check = {socket, POLLIN, 0};
  if (WSAPoll(&check, 1, 0) <= 0) return FALSE;
  if (check.revents & (POLLHUP | POLLERR | POLLNVAL)) return TRUE;
  // Readable: the peek returns at once, 0 when the peer has closed.
  char byte = 0;
  return recv(socket, &byte, 1, MSG_PEEK) == 0 ? TRUE : FALSE;
}
const char* KtwSocketErrorText(int error) {
  thread_local char text[256];
  if (KtwSdk::FormatMessageA(static_cast<uint32_t>(error), text, sizeof text) == 0)
    std::strcpy(text, ("Winsock error " + std::to_string(error)).c_str());
  return text;
}
