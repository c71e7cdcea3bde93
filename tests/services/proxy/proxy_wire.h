// The proxy protocol spoken on raw sockets through the platform layer's Winsock, for the tests
// that talk to the stand-in server directly (on Linux and under Wine alike).
#pragma once

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/winsock.h"

namespace proxy_wire {

constexpr uint16_t kPort = 5288;

// A connection to 127.0.0.1:5288, or INVALID_SOCKET.
inline SOCKET Connect() {
  const SOCKET socket = KtwTcpSocket();
  if (socket == INVALID_SOCKET) return socket;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(kPort);
  ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return socket;
  closesocket(socket);
  return INVALID_SOCKET;
}

inline bool SendBytes(SOCKET socket, const void* data, size_t size) {
  return ::send(socket, static_cast<const char*>(data), static_cast<int>(size), KTW_SEND_FLAGS) ==
         static_cast<int>(size);
}

// The mail command for the file, as the client sends it.
inline bool SendMailCommand(SOCKET socket, const std::string& file) {
  std::vector<char> command(128 + 4 + 256 + 256, 0);
  std::strcpy(command.data(), "proxySendFileAsEmailAttachment");
  std::memcpy(command.data() + 132, file.data(), std::min<size_t>(file.size(), 255));
  return SendBytes(socket, command.data(), command.size());
}

// True when a byte or the end can be read within timeoutMs.
inline bool Readable(SOCKET socket, int timeoutMs) {
  WSAPOLLFD wait = {};
  wait.fd = socket;
  wait.events = POLLIN;
  return WSAPoll(&wait, 1, timeoutMs) > 0;
}

// The server's 4-byte reply, or none when the connection ends (or nothing comes in 30 s).
inline std::optional<int32_t> ReadReply(SOCKET socket) {
  unsigned char bytes[4];
  size_t got = 0;
  while (got < 4) {
    if (!Readable(socket, 30000)) return std::nullopt;
    const auto n = ::recv(socket, reinterpret_cast<char*>(bytes) + got, static_cast<int>(4 - got), 0);
    if (n <= 0) return std::nullopt;
    got += static_cast<size_t>(n);
  }
  return static_cast<int32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                              (static_cast<uint32_t>(bytes[3]) << 24));
}

// True when the server closes the connection within 10 s (without sending anything).
inline bool ClosedByServer(SOCKET socket) {
  if (!Readable(socket, 10000)) return false;
  char byte;
  return ::recv(socket, &byte, 1, 0) <= 0;
}

// The mail command for the file on a new connection: the reply, or none.
inline std::optional<int32_t> Mail(const std::string& file) {
  const SOCKET socket = Connect();
  if (socket == INVALID_SOCKET) return std::nullopt;
  std::optional<int32_t> reply = SendMailCommand(socket, file) ? ReadReply(socket) : std::nullopt;
  closesocket(socket);
  return reply;
}

// How often the client's output says it refused a listener that is not the server.
inline size_t ForeignListenerReports(const std::string& said) {
  size_t reports = 0;
  for (size_t at = said.find("refused: the listener is not the proxy server of this user");
       at != std::string::npos; at = said.find("refused: the listener", at + 1))
    ++reports;
  return reports;
}

}  // namespace proxy_wire
