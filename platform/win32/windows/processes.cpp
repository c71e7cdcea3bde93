// Process lists and the owners of TCP sockets over the real API (sdk_processes.h, sdk_winsock.h).
// The peer and listener checks read the system's TCP table with each row's owning process and
// compare that process's user (and program) with the caller's, as the Linux side reads its
// socket table and /proc.
#include <string>
#include <vector>

#include "platform/win32/process_api.h"
#include "platform/win32/windows/sdk_processes.h"
#include "platform/win32/windows/sdk_winsock.h"

static_assert(sizeof(PROCESSENTRY32W) == KtwSdk::kProcessEntry32WSize);

namespace {

constexpr uint32_t kLoopback = 0x0100007F;  // 127.0.0.1 in network byte order

// The owner of the first row that matches: as the table names it, or where it names none (under
// Wine), the process found holding that socket.
template <typename Match>
bool FindOwner(Match match, uint32_t& processId) {
  std::vector<KtwSdk::TcpRow> rows;
  if (!KtwSdk::TcpTable(rows)) return false;
  for (const KtwSdk::TcpRow& row : rows) {
    if (!match(row)) continue;
    processId = row.processId != 0
                    ? row.processId
                    : KtwSdk::FindSocketHolder(row.localAddress, row.localPort, row.remoteAddress,
                                               row.state == KtwSdk::kTcpStateListen ? 0 : row.remotePort);
    return true;
  }
  return false;
}

}  // namespace

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId) {
  return KtwSdk::CreateToolhelp32Snapshot(flags, processId);
}
BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry) {
  return KtwSdk::Process32FirstW(snapshot, entry);
}
BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry) {
  return KtwSdk::Process32NextW(snapshot, entry);
}

// The program file is the ".exe" itself here.
std::u16string KtwProgramFile(LPCWSTR programPath) {
  return programPath ? std::u16string(programPath) : std::u16string();
}

BOOL KtwIsTcpListenerProgram(USHORT port, LPCWSTR programPath) {
  if (!programPath) return FALSE;
  uint32_t owner = 0;
  const bool found = FindOwner(
      [&](const KtwSdk::TcpRow& row) {
        return row.state == KtwSdk::kTcpStateListen && row.localPort == port &&
               (row.localAddress == kLoopback || row.localAddress == 0);
      },
      owner);
  if (!found || owner == 0 || !KtwSdk::IsProcessOfCallingUser(owner)) return FALSE;
  wchar_t image[32768];
  return KtwSdk::ProcessImagePath(owner, image, sizeof image / sizeof image[0]) &&
                 KtwSdk::IsSameFile(image, reinterpret_cast<const wchar_t*>(programPath))
             ? TRUE
             : FALSE;
}

BOOL KtwIsTcpPeerOfCallingUser(SOCKET connection) {
  sockaddr_in self = {};
  sockaddr_in peer = {};
  int selfLength = sizeof self;
  int peerLength = sizeof peer;
  if (getsockname(connection, reinterpret_cast<sockaddr*>(&self), &selfLength) != 0 ||
      getpeername(connection, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
      self.sin_family != AF_INET || peer.sin_family != AF_INET)
    return FALSE;
  // The peer's end is the established row whose local address is our peer and whose remote one
  // is us.
  uint32_t owner = 0;
  const bool found = FindOwner(
      [&](const KtwSdk::TcpRow& row) {
        return row.state == KtwSdk::kTcpStateEstablished && row.localAddress == peer.sin_addr.s_addr &&
               row.localPort == ntohs(peer.sin_port) && row.remoteAddress == self.sin_addr.s_addr &&
               row.remotePort == ntohs(self.sin_port);
      },
      owner);
  return found && owner != 0 && KtwSdk::IsProcessOfCallingUser(owner) ? TRUE : FALSE;
}

BOOL KtwIsProcessOfCallingUser(DWORD processId) {
  return KtwSdk::IsProcessOfCallingUser(processId) ? TRUE : FALSE;
}
