// Winsock and the TCP connection table over the SDK (see sdk_winsock.h).
#include <winsock2.h>
#include <ws2tcpip.h>
// After <winsock2.h>, which these need.
#include <iphlpapi.h>
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/win32/windows/sdk_winsock.h"

KTW_CHECK_WINSOCK_VALUES(static_cast<long>(FIONBIO));
static_assert(MIB_TCP_STATE_LISTEN == KtwSdk::kTcpStateListen &&
              MIB_TCP_STATE_ESTAB == KtwSdk::kTcpStateEstablished);

namespace {

// One entry of the system's handle list (NtQuerySystemInformation, SystemExtendedHandleInformation).
struct HandleEntry {
  void* object;
  ULONG_PTR processId;
  ULONG_PTR handle;
  ULONG access;
  USHORT creatorBackTraceIndex;
  USHORT objectTypeIndex;
  ULONG attributes;
  ULONG reserved;
};
struct HandleList {
  ULONG_PTR count;
  ULONG_PTR reserved;
  HandleEntry handles[1];
};
constexpr ULONG kSystemExtendedHandleInformation = 64;
constexpr LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);
using QuerySystemInformation = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);

// The system's handle list, or an empty buffer.
std::vector<unsigned char> SystemHandles() {
  std::vector<unsigned char> buffer;
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  auto query = ntdll ? reinterpret_cast<QuerySystemInformation>(
                           reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtQuerySystemInformation")))
                     : nullptr;
  if (!query) return buffer;
  buffer.resize(1 << 20);
  for (int attempt = 0; attempt < 8; ++attempt) {
    ULONG needed = 0;
    const LONG status =
        query(kSystemExtendedHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status == 0) return buffer;
    if (status != kStatusInfoLengthMismatch) break;
    buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 65536));
  }
  buffer.clear();
  return buffer;
}

// Not inherited by the programs this process starts (older systems lack the WSASocketW flag).
void KeepFromChildren(SOCKET socket) {
  ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
}

}  // namespace

namespace KtwSdk {

int WsaStartup(uint16_t version, uint16_t* agreed, uint16_t* highest, char description[257],
               char status[129]) {
  WSADATA data = {};
  const int result = ::WSAStartup(version, &data);
  if (result == 0) {
    *agreed = data.wVersion;
    *highest = data.wHighVersion;
    std::memcpy(description, data.szDescription, 257);
    std::memcpy(status, data.szSystemStatus, 129);
  }
  return result;
}
int WsaCleanup() {
  return ::WSACleanup();
}
int WsaGetLastError() {
  return ::WSAGetLastError();
}
uintptr_t Socket(int family, int type, int protocol, bool noInherit) {
  SOCKET socket = ::WSASocketW(family, type, protocol, nullptr, 0,
                               WSA_FLAG_OVERLAPPED | (noInherit ? WSA_FLAG_NO_HANDLE_INHERIT : 0));
  if (socket == INVALID_SOCKET && noInherit && ::WSAGetLastError() == WSAEINVAL) {
    socket = ::WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED);
    if (socket != INVALID_SOCKET) KeepFromChildren(socket);
  }
  return socket;
}
int CloseSocket(uintptr_t socket) {
  return ::closesocket(socket);
}
int Connect(uintptr_t socket, const void* address, int length) {
  return ::connect(socket, static_cast<const sockaddr*>(address), length);
}
int Bind(uintptr_t socket, const void* address, int length) {
  return ::bind(socket, static_cast<const sockaddr*>(address), length);
}
int Listen(uintptr_t socket, int backlog) {
  return ::listen(socket, backlog);
}
uintptr_t Accept(uintptr_t socket, void* address, int* length, bool noInherit) {
  const SOCKET accepted = ::accept(socket, static_cast<sockaddr*>(address), length);
  if (accepted != INVALID_SOCKET && noInherit) KeepFromChildren(accepted);
  return accepted;
}
int Send(uintptr_t socket, const char* data, int length, int flags) {
  return ::send(socket, data, length, flags);
}
int Recv(uintptr_t socket, char* data, int length, int flags) {
  return ::recv(socket, data, length, flags);
}
int SetSockOpt(uintptr_t socket, int level, int option, const char* value, int length) {
  return ::setsockopt(socket, level, option, value, length);
}
int GetSockOpt(uintptr_t socket, int level, int option, char* value, int* length) {
  return ::getsockopt(socket, level, option, value, length);
}
int GetSockName(uintptr_t socket, void* address, int* length) {
  return ::getsockname(socket, static_cast<sockaddr*>(address), length);
}
int GetPeerName(uintptr_t socket, void* address, int* length) {
  return ::getpeername(socket, static_cast<sockaddr*>(address), length);
}
int ParseAddress(int family, const char* text, void* address) {
  return ::inet_pton(family, text, address);
}
int IoctlSocket(uintptr_t socket, long command, unsigned long* argument) {
  u_long value = argument ? *argument : 0;
  const int result = ::ioctlsocket(socket, command, argument ? &value : nullptr);
  if (argument) *argument = value;
  return result;
}
int WsaPoll(void* sockets, unsigned long count, int timeoutMs) {
  return ::WSAPoll(static_cast<WSAPOLLFD*>(sockets), count, timeoutMs);
}
int SetExclusiveAddressUse(uintptr_t socket) {
  BOOL on = TRUE;
  return ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
}

uint32_t FindSocketHolder(uint32_t localAddress, uint16_t localPort, uint32_t remoteAddress,
                          uint16_t remotePort) {
  // Only handles of a socket's object type are asked: the type of a socket of our own, open
  // while the list is taken.
  const SOCKET probe = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (probe == INVALID_SOCKET) return 0;
  const std::vector<unsigned char> buffer = SystemHandles();
  if (buffer.empty()) {
    ::closesocket(probe);
    return 0;
  }
  const auto* list = reinterpret_cast<const HandleList*>(buffer.data());
  const ULONG_PTR self = ::GetCurrentProcessId();
  int socketType = -1;
  for (ULONG_PTR i = 0; i < list->count && socketType < 0; ++i)
    if (list->handles[i].processId == self && list->handles[i].handle == probe)
      socketType = list->handles[i].objectTypeIndex;
  ::closesocket(probe);
  if (socketType < 0) return 0;
  uint32_t holder = 0;
  ULONG_PTR openId = 0;
  HANDLE open = nullptr;
  for (ULONG_PTR i = 0; i < list->count && holder == 0; ++i) {
    const HandleEntry& entry = list->handles[i];
    if (entry.objectTypeIndex != socketType || entry.processId == 0) continue;
    if (entry.processId != openId) {
      if (open) ::CloseHandle(open);
      openId = entry.processId;
      open = entry.processId == self
                 ? nullptr
                 : ::OpenProcess(PROCESS_DUP_HANDLE, FALSE, static_cast<DWORD>(entry.processId));
    }
    HANDLE copy = nullptr;
    if (entry.processId == self) {
      copy = reinterpret_cast<HANDLE>(entry.handle);
    } else if (!open || !::DuplicateHandle(open, reinterpret_cast<HANDLE>(entry.handle),
                                           ::GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
      continue;
    }
    const SOCKET socket = reinterpret_cast<SOCKET>(copy);
    sockaddr_in local = {};
    sockaddr_in remote = {};
    int localLength = sizeof local;
    int remoteLength = sizeof remote;
    const bool bound = ::getsockname(socket, reinterpret_cast<sockaddr*>(&local), &localLength) == 0 &&
                       local.sin_family == AF_INET && local.sin_addr.s_addr == localAddress &&
                       ::ntohs(local.sin_port) == localPort;
    // Wine answers getpeername for some connected sockets only. Then the local address alone
    // names the socket: a connection's local port is its own, and a listener's is shared only by
    // the connections it accepted, which its process holds.
    const bool connected = ::getpeername(socket, reinterpret_cast<sockaddr*>(&remote), &remoteLength) == 0;
    const bool match = bound && (!connected || (remotePort != 0 && remote.sin_addr.s_addr == remoteAddress &&
                                                ::ntohs(remote.sin_port) == remotePort));
    // The copy only drops its handle: the holder's socket stays as it is.
    if (entry.processId != self) ::CloseHandle(copy);
    if (match) holder = static_cast<uint32_t>(entry.processId);
  }
  if (open) ::CloseHandle(open);
  return holder;
}

bool TcpTable(std::vector<TcpRow>& rows) {
  rows.clear();
  std::vector<unsigned char> buffer;
  DWORD size = 0;
  DWORD result = ERROR_INSUFFICIENT_BUFFER;
  // The table may grow between the two calls.
  for (int attempt = 0; attempt < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
    buffer.resize(size ? size : sizeof(MIB_TCPTABLE_OWNER_PID));
    size = static_cast<DWORD>(buffer.size());
    result = ::GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_ALL, 0);
  }
  if (result != NO_ERROR) return false;
  const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_TCPROW_OWNER_PID& row = table->table[i];
    rows.push_back({row.dwState, row.dwLocalAddr, ::ntohs(static_cast<u_short>(row.dwLocalPort)),
                    row.dwRemoteAddr, ::ntohs(static_cast<u_short>(row.dwRemotePort)), row.dwOwningPid});
  }
  return true;
}

}  // namespace KtwSdk
