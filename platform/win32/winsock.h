// Winsock of the Windows stand-in: the BSD socket calls that Winsock is made of (socket,
// connect, select, send, recv, setsockopt, htons, inet_pton) come from the system headers
// included here; this header adds what only Winsock has. A SOCKET is a descriptor here.
#pragma once

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#endif

#include "platform/win32/types.h"

#ifdef _WIN32
// Only the types so far: the engine uses no sockets, and the add-in's come with its port.
using SOCKET = UINT_PTR;
constexpr SOCKET INVALID_SOCKET = ~SOCKET{0};
#else
using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
#endif
constexpr int SOCKET_ERROR = -1;
constexpr long FIONBIO_MODE = 0x8004667E;  // FIONBIO of ioctlsocket

struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[257];
  char szSystemStatus[129];
};

inline constexpr WORD MAKEWORD(int low, int high) {
  return static_cast<WORD>((low & 0xFF) | ((high & 0xFF) << 8));
}

// Counts the starts; always succeeds (0) for versions up to 2.2.
int WSAStartup(WORD version, WSADATA* data);
int WSACleanup();
int closesocket(SOCKET socket);
// FIONBIO_MODE with *argument non-zero: non-blocking; zero: blocking.
int ioctlsocket(SOCKET socket, long command, unsigned long* argument);
// The errno of the calling thread's last failed socket call.
int WSAGetLastError();

// Flags every send of the stand-in passes: a peer that has gone gives an error, not a signal.
#ifdef _WIN32
constexpr int KTW_SEND_FLAGS = 0;
#else
constexpr int KTW_SEND_FLAGS = MSG_NOSIGNAL;
#endif
// SO_RCVTIMEO or SO_SNDTIMEO in milliseconds, as Winsock takes them.
int KtwSetSocketTimeout(SOCKET socket, int option, DWORD milliseconds);
// TRUE when the peer has closed the connection or it failed (without waiting or reading data).
BOOL KtwSocketReadEnded(SOCKET socket);
