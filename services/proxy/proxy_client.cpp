/*
 * Keeps one TCP connection to a local server process and sends it commands. EnsureProxyConnection
 * is the gate before a command: it probes the present socket, reconnects when the server's mutex
 * exists, and otherwise waits for an ending server process before it launches a new one.
 * ProxySendFileAsEmail then writes the command name, the window number and two text fields in that
 * order and reads one integer back. Executors share the connection object and are counted under
 * g_ExecutorLock; the release that brings the count below one closes the connection. That lock
 * covers the count alone, not the socket.
 */
#include "services/proxy/proxy_client.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/code_page_api.h"
#include "platform/win32/process_api.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/synchronization.h"
#include "platform/win32/thread_api.h"
#include "platform/win32/winsock.h"
#include "services/util/product_identity.h"

namespace {

// Bounds of the waits for the server: a server process that is still ending, and a started
// server that is not yet listening.
constexpr DWORD kServerExitWaitMs = 5000;
constexpr DWORD kServerStartWaitMs = 5000;

std::mutex g_ExecutorLock;
int32_t g_nLiveExecutors = 0;

// An empty result means the install folder is unknown. Both callers take it as a refusal, so no
// server is launched or accepted without a full path to go by.
std::u16string ServerProgramPath() {
  std::u16string path = GetInstallPath(AddinAppType).c_str();
  if (path.empty()) return path;
  path += u"\\Plugins\\Rivider\\";
  path += kProxyServerProgram;
  return path;
}

// Read from the steady clock, so a change of the system time neither shortens nor stretches the
// deadlines built on it.
uint64_t Milliseconds() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Undoes the narrowing in CreateSocket. It is exact because only handles up to INT32_MAX are
// stored, and callers have checked for a value above 0 before they come here.
SOCKET Handle(int32_t socket) {
  return static_cast<SOCKET>(socket);
}

// The full 128 bytes go out however short the name is: "%CloseTheSocket%" has 16 characters and is
// followed by 112 zeros. Copying at most 127 bytes keeps the last one zero.
bool SendCommandName(VarneTcp* tcp, const char* name) {
  char buffer[kProxyCommandNameSize] = {};
  std::strncpy(buffer, name, sizeof buffer - 1);
  return tcp->SendAll(buffer, sizeof buffer) == static_cast<int>(sizeof buffer);
}

// The text in the ANSI code page when it converts there exactly and fits a field; a text that
// would be narrowed or cut is refused, so the server never acts on another file than the one
// named.
bool ToFieldText(const WCHAR* text, char field[kProxyTextFieldSize]) {
  // Cleared first, so that a null or empty text gives an all-zero field and the bytes behind a
  // short text are zeros too.
  std::memset(field, 0, kProxyTextFieldSize);
  if (!text || !*text) return true;
  BOOL usedDefault = FALSE;
  // Without an output buffer the call only measures, and its count includes the closing zero: a
  // text of 255 bytes gives 256, which is why bytes - 1 is held against the limit.
  int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, &usedDefault);
  if (bytes <= 0 || usedDefault || bytes - 1 > kProxyTextMaxBytes) return false;
  WideCharToMultiByte(CP_ACP, 0, text, -1, field, kProxyTextFieldSize, nullptr, &usedDefault);
  // The way back must give the same text (a best-fit mapping would name another file).
  std::vector<WCHAR> back(static_cast<size_t>(bytes) + 1, 0);
  MultiByteToWideChar(CP_ACP, 0, field, -1, back.data(), static_cast<int>(back.size()));
  return std::u16string(back.data()) == std::u16string(text) && !usedDefault;
}

// The probe is a real command on the wire, with no fields after it and no reply read. Success
// means that the local socket took bytes, not that the server has handled them.
bool TestProxyConnection(DRVProxySocketClient* client) {
  VarneTcp* tcp = client ? client->m_pTcp : nullptr;
  if (!tcp || tcp->m_nSocket <= 0) return false;
  // A connection the server has closed reads as ended; sending into it would look fine.
  if (KtwSocketReadEnded(Handle(tcp->m_nSocket))) return false;
  char buffer[kProxyCommandNameSize] = {};
  std::strncpy(buffer, "VarneTestConnect", sizeof buffer - 1);
  return tcp->SendAll(buffer, sizeof buffer) > 0;
}

// kForeignListener means that a connection was made but the listener did not pass as the expected
// program, or that the program's path is unknown. EnsureProxyConnection reports this case and
// otherwise treats it like kFailed.
enum class Reconnect { kConnected, kFailed, kForeignListener };

// One connection attempt to the server; it must be the expected program of this user.
Reconnect ReconnectProxy(DRVProxySocketClient* client) {
  VarneTcp* tcp = client->m_pTcp;
  tcp->CloseSocket();
  if (tcp->CreateSocket() <= 0) return Reconnect::kFailed;
  tcp->SetBlocking(false);
  if (!tcp->ConnectWithTimeout(kProxyAddress, kProxyPort, kProxyConnectTimeoutMs)) return Reconnect::kFailed;
  Sleep(20);
  const std::u16string server = ServerProgramPath();
  // Checked after the connect but before anything is sent, so an unexpected listener sees a
  // connection that closes again and no command or file path.
  if (server.empty() || !KtwIsTcpListenerProgram(kProxyPort, server.c_str())) {
    tcp->CloseSocket();
    return Reconnect::kForeignListener;
  }
  return Reconnect::kConnected;
}

// Said once per attempt to reach the server, however often it retries.
void ReportForeignListener() {
  std::printf("connect %s:%d refused: the listener is not the proxy server of this user\n", kProxyAddress,
              kProxyPort);
}

// Only this user's server counts: a program of another user by the same name is not the server
// this user's client starts or talks to.
bool ServerProcessRuns() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  // Without a snapshot the answer is "not running", and EnsureProxyConnection goes on to launch a
  // server.
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  bool running = false;
  PROCESSENTRY32W entry;
  // Process32FirstW fails unless dwSize holds the size of the structure.
  entry.dwSize = sizeof entry;
  // The name is compared first, case included, so the owner is looked up only for processes of
  // that name; the first match ends the walk.
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !running;
       more = Process32NextW(snapshot, &entry))
    running = std::u16string(entry.szExeFile) == kProxyServerProgram &&
              KtwIsProcessOfCallingUser(entry.th32ProcessID);
  CloseHandle(snapshot);
  return running;
}

// True means only that the process was created. Whether it listens yet is found out by the retries
// in EnsureProxyConnection.
bool LaunchProxyServer() {
  const std::u16string server = ServerProgramPath();
  if (server.empty() || !PathFileExistsW(KtwProgramFile(server.c_str()).c_str())) return false;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(server.c_str(), nullptr, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &process))
    return false;
  // Closing the handles does not end the server; it runs on independently of this process.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace

VarneTcp::VarneTcp() = default;

VarneTcp::~VarneTcp() {
  CloseSocket();
}

int32_t VarneTcp::CreateSocket() {
  CloseSocket();
  SOCKET handle = KtwTcpSocket();
  if (handle == INVALID_SOCKET) return 0;
  // The handle is kept in 32 bits; a Windows socket handle fits them.
  if (handle > static_cast<SOCKET>(INT32_MAX)) {
    closesocket(handle);
    return 0;
  }
  int size = 131072;
  ::setsockopt(handle, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
  ::setsockopt(handle, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&size), sizeof size);
  // Bounds the recv in RecvInt: a server that stays silent makes it fail after a minute instead of
  // holding the caller for good.
  KtwSetSocketTimeout(handle, SO_RCVTIMEO, 60000);
  m_nSocket = static_cast<int32_t>(handle);
  return m_nSocket;
}

bool VarneTcp::SetBlocking(bool blocking) {
  if (m_nSocket <= 0) return false;
  // FIONBIO takes the opposite sense: 1 switches to non-blocking, so blocking = true is passed on
  // as 0.
  unsigned long nonBlocking = blocking ? 0 : 1;
  return ioctlsocket(Handle(m_nSocket), FIONBIO_MODE, &nonBlocking) == 0;
}

// Connects in non-blocking mode so that WSAPoll bounds the wait by timeoutMs, then goes back to
// blocking mode, which SendAll and RecvInt count on. After a failure the socket is left open;
// ReconnectProxy closes it at its next attempt.
bool VarneTcp::ConnectWithTimeout(const char* address, uint16_t port, DWORD timeoutMs) {
  if (m_nSocket <= 0 && CreateSocket() <= 0) return false;
  SetBlocking(false);
  sockaddr_in target = {};
  target.sin_family = AF_INET;
  target.sin_port = htons(port);
  ::inet_pton(AF_INET, address, &target.sin_addr);
  const SOCKET handle = Handle(m_nSocket);
  int result = ::connect(handle, reinterpret_cast<sockaddr*>(&target), sizeof target);
  if (result != 0) {
    int error = WSAGetLastError();
    bool connected = false;
    // These two codes mean that the connect is under way and will show its outcome by the socket
    // becoming writable. Any other error is final and skips the wait.
    if (error == WSAEWOULDBLOCK || error == WSAEINPROGRESS) {
      WSAPOLLFD writable = {};
      writable.fd = handle;
      writable.events = POLLOUT;
      if (WSAPoll(&writable, 1, static_cast<int>(timeoutMs)) > 0) {
        // A refused connection also ends the wait: its pending error tells.
        error = KtwSocketPendingError(handle);
        connected = error == 0;
      } else {
        error = WSAETIMEDOUT;
      }
    }
    if (!connected) {
      std::printf("connect %s:%d failed!:%s\n", address, port, KtwSocketErrorText(error));
      std::printf("connect timeout or error!\n");
      return false;
    }
  }
  SetBlocking(true);
  return true;
}

// send may take fewer bytes than offered, so the loop goes on from the first unsent one. Callers
// that need the whole block compare the result with the length they passed.
int VarneTcp::SendAll(const void* data, int length) {
  if (m_nSocket <= 0 || !data) return 0;
  const char* bytes = static_cast<const char*>(data);
  int sent = 0;
  while (sent < length) {
    const auto put = ::send(Handle(m_nSocket), bytes + sent, length - sent, KTW_SEND_FLAGS);
    if (put < 1) break;
    sent += static_cast<int>(put);
  }
  return sent;
}

bool VarneTcp::SendTextField(const char* buffer, int declaredLength) {
  if (!buffer || declaredLength < 0) return false;
  const int chunkSize = 128;
  // Rounded up to whole chunks: 255 gives (255 + 127) / 128 = 2, so 256 bytes travel however short
  // the text is. A text of 130 bytes fills the first chunk and puts 2 bytes and 126 zeros into the
  // second.
  const int chunks = (declaredLength + chunkSize - 1) / chunkSize;
  const size_t textLength = strnlen(buffer, static_cast<size_t>(declaredLength));
  for (int i = 0; i < chunks; ++i) {
    char chunk[chunkSize + 1] = {};
    const size_t start = static_cast<size_t>(i) * chunkSize;
    if (start < textLength)
      std::memcpy(chunk, buffer + start, std::min<size_t>(chunkSize, textLength - start));
    if (SendAll(chunk, chunkSize) != chunkSize) return false;
  }
  return true;
}

bool VarneTcp::RecvInt(int32_t* value) {
  if (m_nSocket <= 0 || !value) return false;
  char received[4] = {};
  if (::recv(Handle(m_nSocket), received, sizeof received, 0) != 4) return false;
  // Unsigned, so that a byte such as 0x80 is not sign-extended into the higher bits. The lowest
  // byte comes first: 02 00 00 00 gives 2.
  const auto* bytes = reinterpret_cast<const unsigned char*>(received);
  *value =
      static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24));
  return true;
}

void VarneTcp::CloseSocket() {
  if (m_nSocket > 0) closesocket(Handle(m_nSocket));
  // The reset makes a second call do nothing, which matters because CreateSocket, ReconnectProxy
  // and the destructor call this without looking first.
  m_nSocket = 0;
}

DRVProxySocketClient::DRVProxySocketClient() {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  m_pTcp = new VarneTcp;
}

DRVProxySocketClient::~DRVProxySocketClient() {
  // The close command needs both the VarneTcp object and Winsock, so they go after it, in this
  // order. The delete also closes a socket that failed the probe and was left open by
  // CloseProxyConnection.
  CloseProxyConnection(this);
  delete m_pTcp;
  m_pTcp = nullptr;
  WSACleanup();
}

DRVProxySocketClient* DRVProxySocketClient::Instance() {
  static DRVProxySocketClient client;
  return &client;
}

DRVProxySocketClient* CVarneProxyExecutorInternal::GetConnection() {
  // An executor from GetProxyExecutor has its client already and gets it back without a new test
  // of the socket.
  if (!m_pConnection) m_pConnection = GetProxyClient();
  return m_pConnection;
}

void CVarneProxyExecutorInternal::Release() {
  bool last = false;
  {
    std::lock_guard<std::mutex> guard(g_ExecutorLock);
    last = --g_nLiveExecutors < 1;
  }
  // Done outside the lock, because closing sends data and sleeps, which would hold up other
  // threads that create or release executors. The client object itself stays, so a later executor
  // can connect it again.
  if (last && m_pConnection) CloseProxyConnection(m_pConnection);
  delete this;
}

IVarneProxyExecutor* GetProxyExecutor(int32_t appType) {
  auto* executor = new (std::nothrow) CVarneProxyExecutorInternal(appType);
  if (!executor) return nullptr;
  // Comes before the lock because connecting can take several seconds. The executor is returned
  // even when the connection failed; ProxySendFileAsEmail tries again.
  executor->m_pConnection = GetProxyClient();
  std::lock_guard<std::mutex> guard(g_ExecutorLock);
  ++g_nLiveExecutors;
  return executor;
}

DRVProxySocketClient* GetProxyClient() {
  DRVProxySocketClient* client = DRVProxySocketClient::Instance();
  EnsureProxyConnection(client);
  return client;
}

bool EnsureProxyConnection(DRVProxySocketClient* client) {
  if (!client || !client->m_pTcp) return false;
  if (TestProxyConnection(client)) return true;
  // Opened only to see whether it exists. The handle is closed at once, since holding it would
  // keep the mutex alive after the server has ended and make it seem to run. When the mutex
  // exists, one attempt is made and no program is launched.
  if (HANDLE running = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, kProxyRunningMutex)) {
    CloseHandle(running);
    const Reconnect result = ReconnectProxy(client);
    if (result == Reconnect::kForeignListener) ReportForeignListener();
    return result == Reconnect::kConnected;
  }
  // A server that is still ending would refuse the new connection: wait for it, not forever.
  const uint64_t exitDeadline = Milliseconds() + kServerExitWaitMs;
  while (ServerProcessRuns()) {
    if (Milliseconds() >= exitDeadline) return false;
    Sleep(1);
  }
  if (!LaunchProxyServer()) return false;
  // The started server needs a moment before it listens.
  const uint64_t startDeadline = Milliseconds() + kServerStartWaitMs;
  bool foreign = false;
  // The deadline is tested after an attempt, so there is at least one, and the last may end later
  // than 5000 ms. A foreign listener is retried like any other failure.
  for (;;) {
    const Reconnect result = ReconnectProxy(client);
    if (result == Reconnect::kConnected) return true;
    if (result == Reconnect::kForeignListener && !foreign) {
      foreign = true;
      ReportForeignListener();
    }
    if (Milliseconds() >= startDeadline) return false;
    Sleep(100);
  }
}

void CloseProxyConnection(DRVProxySocketClient* client) {
  // A socket that fails the probe is not closed here; the next reconnect or the destructor does
  // that.
  if (!TestProxyConnection(client)) return;
  SendCommandName(client->m_pTcp, "%CloseTheSocket%");
  Sleep(50);
  client->m_pTcp->CloseSocket();
}

int32_t ProxySendFileAsEmail(DRVProxySocketClient* client, uint32_t ownerWindow, const WCHAR* path,
                             const WCHAR* secondText) {
  char pathField[kProxyTextFieldSize];
  char secondField[kProxyTextFieldSize];
  // Both texts are converted before the connection is touched, so a refused text neither starts
  // the server nor leaves a command half sent.
  if (!ToFieldText(path, pathField) || !ToFieldText(secondText, secondField)) return 0;
  if (!EnsureProxyConnection(client)) return 0;
  VarneTcp* tcp = client->m_pTcp;
  // Split by shifts, lowest byte first on any host: 0x00012345 travels as 45 23 01 00.
  unsigned char window[4] = {
      static_cast<unsigned char>(ownerWindow & 0xFF), static_cast<unsigned char>((ownerWindow >> 8) & 0xFF),
      static_cast<unsigned char>((ownerWindow >> 16) & 0xFF), static_cast<unsigned char>(ownerWindow >> 24)};
  // The fields have no tags, so their order is what gives them meaning: 128 + 4 + 256 + 256 = 644
  // bytes. The first failure ends the sequence.
  if (!SendCommandName(tcp, "proxySendFileAsEmailAttachment") || tcp->SendAll(window, 4) != 4 ||
      !tcp->SendTextField(pathField, kProxyTextMaxBytes) ||
      !tcp->SendTextField(secondField, kProxyTextMaxBytes))
    return 0;
  int32_t reply = 0;
  // A reply that does not arrive also gives 0, so 0 does not tell whether the command reached the
  // server.
  return tcp->RecvInt(&reply) ? reply : 0;
}

int32_t GetLiveProxyExecutorCount() {
  std::lock_guard<std::mutex> guard(g_ExecutorLock);
  return g_nLiveExecutors;
}
