// Stand-in of the product's local proxy server. It listens on 127.0.0.1:5288 while it holds
// the mutex "IsRuning_ZK", serves each connection on a thread of its own, and speaks the
// proxy protocol: a 128-byte command name, then the command's integer and 256-byte text fields
// (two 128-byte chunks each, ANSI code page); "proxySendFileAsEmailAttachment" hands the file to
// Simple MAPI and answers 2 when the mail client took it, 0 otherwise. A command it does not
// know ends the connection, since its length is unknown. The server ends itself after
// KTW_PROXY_IDLE_MS (default 60000) without any connection.
//
// It serves only its own user: a connection from another user's socket is closed unread. At
// most kMaxConnections are served at once, and each for at most KTW_PROXY_CONNECTION_LIFE_MS
// (default ten minutes) from its acceptance, however slowly its bytes come; a connection over
// the count, or one no thread can be started for, is closed at once, which the client takes as
// no answer (0). The client reconnects by itself when it finds its connection closed.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "platform/win32/library_loader.h"
#include "platform/win32/process_api.h"
#include "platform/win32/simple_mapi.h"
#include "platform/win32/synchronization.h"
#include "platform/win32/winsock.h"

namespace {

constexpr uint16_t kPort = 5288;
constexpr int kMaxConnections = 16;
constexpr uint64_t kDefaultConnectionLifeMs = 10 * 60 * 1000;
// A reply the peer does not take in this time is dropped with the connection.
constexpr DWORD kSendTimeoutMs = 10000;
std::atomic<int> g_Connections{0};
std::atomic<uint64_t> g_LastActivity{0};

uint64_t NowMs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

uint64_t SettingMs(const char* name, uint64_t fallback) {
  const char* setting = std::getenv(name);
  return setting && std::atoll(setting) > 0 ? std::strtoull(setting, nullptr, 10) : fallback;
}

// False when the connection ends, fails or its life (deadline, in NowMs time) runs
// out before size bytes came.
bool ReadExactly(SOCKET socket, void* buffer, size_t size, uint64_t deadline) {
  char* bytes = static_cast<char*>(buffer);
  size_t got = 0;
  while (got < size) {
    const uint64_t now = NowMs();
    if (now >= deadline) return false;
    WSAPOLLFD wait = {};
    wait.fd = socket;
    wait.events = POLLIN;
    const int ready = WSAPoll(&wait, 1, static_cast<int>(std::min<uint64_t>(deadline - now, 1000)));
    if (ready < 0) return false;
    if (ready == 0) continue;
    const auto n = ::recv(socket, bytes + got, static_cast<int>(size - got), KTW_RECV_NOWAIT);
    if (n < 0 && (WSAGetLastError() == WSAEWOULDBLOCK || WSAGetLastError() == WSAEINTR)) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

bool ReadTextField(SOCKET socket, char text[257], uint64_t deadline) {
  std::memset(text, 0, 257);
  return ReadExactly(socket, text, 256, deadline);
}

int32_t SendAsMail(const char* path) {
  HMODULE mapi = LoadLibraryW(u"MAPI32.DLL");
  if (!mapi) return 0;
  auto send = reinterpret_cast<LPMAPISENDMAIL>(GetProcAddress(mapi, "MAPISendMail"));
  int32_t reply = 0;
  if (send && path[0]) {
    std::string name = path;
    size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    MapiFileDesc file = {};
    file.nPosition = static_cast<ULONG>(-1);
    file.lpszPathName = const_cast<char*>(path);
    file.lpszFileName = name.data();
    MapiMessage message = {};
    message.nFileCount = 1;
    message.lpFiles = &file;
    ULONG result = send(0, 0, &message, MAPI_LOGON_UI | MAPI_DIALOG, 0);
    reply = result == SUCCESS_SUCCESS ? 2 : 0;
  }
  FreeLibrary(mapi);
  return reply;
}

void ServeCommands(SOCKET client, uint64_t deadline) {
  for (;;) {
    char name[129] = {};
    if (!ReadExactly(client, name, 128, deadline)) break;
    g_LastActivity = NowMs();
    if (std::strcmp(name, "VarneTestConnect") == 0) continue;
    if (std::strcmp(name, "%CloseTheSocket%") == 0) break;
    if (std::strcmp(name, "proxySendFileAsEmailAttachment") == 0) {
      unsigned char window[4];
      char path[257];
      char second[257];
      if (!ReadExactly(client, window, 4, deadline) || !ReadTextField(client, path, deadline) ||
          !ReadTextField(client, second, deadline))
        break;
      int32_t reply = SendAsMail(path);
      const uint32_t word = static_cast<uint32_t>(reply);
      const char bytes[4] = {static_cast<char>(word & 0xFF), static_cast<char>((word >> 8) & 0xFF),
                             static_cast<char>((word >> 16) & 0xFF), static_cast<char>(word >> 24)};
      if (::send(client, bytes, 4, KTW_SEND_FLAGS) != 4) break;
      continue;
    }
    break;
  }
}

void Serve(SOCKET client, uint64_t deadline) {
  try {
    ServeCommands(client, deadline);
  } catch (...) {
    // One failed command ends its connection, not the server.
  }
  closesocket(client);
  g_LastActivity = NowMs();
  --g_Connections;
}

// Hands the accepted connection to a thread of its own, or closes it.
void Accept(SOCKET client, uint64_t lifeMs) {
  if (!KtwIsTcpPeerOfCallingUser(client)) {
    closesocket(client);
    return;
  }
  if (g_Connections.load() >= kMaxConnections) {
    closesocket(client);
    return;
  }
  KtwSetSocketTimeout(client, SO_SNDTIMEO, kSendTimeoutMs);
  ++g_Connections;
  try {
    std::thread(Serve, client, NowMs() + lifeMs).detach();
  } catch (const std::system_error&) {
    --g_Connections;
    closesocket(client);
  }
}

}  // namespace

int main() {
  HANDLE running = CreateMutexW(nullptr, FALSE, u"IsRuning_ZK");
  if (!running) return 1;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(running);
    return 0;  // another server runs
  }
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  SOCKET listener = KtwTcpSocket();
  if (listener != INVALID_SOCKET) KtwPrepareListener(listener);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(kPort);
  ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  if (listener == INVALID_SOCKET ||
      ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 8) != 0) {
    std::fprintf(stderr, "proxy server: cannot listen on 127.0.0.1:%d\n", kPort);
    CloseHandle(running);
    return 1;
  }
  const uint64_t idleMs = SettingMs("KTW_PROXY_IDLE_MS", 60000);
  const uint64_t lifeMs = SettingMs("KTW_PROXY_CONNECTION_LIFE_MS", kDefaultConnectionLifeMs);
  g_LastActivity = NowMs();
  for (;;) {
    WSAPOLLFD wait = {};
    wait.fd = listener;
    wait.events = POLLIN;
    if (WSAPoll(&wait, 1, 100) > 0) {
      SOCKET client = KtwAccept(listener);
      if (client != INVALID_SOCKET) {
        g_LastActivity = NowMs();
        Accept(client, lifeMs);
      }
    }
    if (g_Connections.load() == 0 && NowMs() - g_LastActivity.load() >= idleMs) break;
  }
  closesocket(listener);
  CloseHandle(running);
  WSACleanup();
  return 0;
}
