// The client of the product's local proxy server, a separate program that listens on TCP
// 127.0.0.1:5288. One process-wide connection object owns the socket; callers work through
// reference-counted executors, and the last one released closes the connection. The client
// starts the server program when none runs, and talks only to a server that is the expected
// program of the same user.
//
// Wire format (integers little-endian, texts in the ANSI code page): a 128-byte NUL-padded
// command name, then per command an integer of 4 bytes and text fields of 256 bytes sent as two
// zero-padded 128-byte chunks holding at most 255 bytes; the reply is a 4-byte integer.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/types.h"

constexpr const char kProxyAddress[] = "127.0.0.1";
constexpr uint16_t kProxyPort = 5288;
constexpr DWORD kProxyConnectTimeoutMs = 1000;
constexpr int kProxyCommandNameSize = 128;
constexpr int kProxyTextFieldSize = 256;
constexpr int kProxyTextMaxBytes = 255;
// The reply of "proxySendFileAsEmailAttachment" when the mail client took the file.
constexpr int32_t kProxyMailHandedOver = 2;

// The mutex that exists while a server runs, and the server program (in the install folder of
// the product + "\Plugins\Rivider\").
constexpr const WCHAR kProxyRunningMutex[] = u"IsRuning_ZK";
constexpr const WCHAR kProxyServerProgram[] = u"VarneProxyServer_Socket_ZK.exe";

class VarneTcp {
 public:
  VarneTcp();
  virtual ~VarneTcp();
  VarneTcp(const VarneTcp&) = delete;
  VarneTcp& operator=(const VarneTcp&) = delete;

  // A new IPv4 stream socket with 128 KiB buffers and a 60 s receive time-out (an open one is
  // closed first); the handle, or 0 on failure.
  int32_t CreateSocket();
  bool ConnectWithTimeout(const char* address, uint16_t port, DWORD timeoutMs);
  bool SetBlocking(bool blocking);
  // Bytes sent before the first failure.
  int SendAll(const void* data, int length);
  // One text field: the buffer's first 255 bytes in two zero-padded 128-byte chunks.
  bool SendTextField(const char* buffer, int declaredLength);
  // One receive of 4 bytes; false when fewer came.
  bool RecvInt(int32_t* value);
  void CloseSocket();

  int32_t m_nSocket = 0;  // 0 or negative: none
  int32_t m_nReserved1 = 0;
  int32_t m_nReserved2 = 0;
};

class DRVProxySocketClient {
 public:
  DRVProxySocketClient();
  virtual ~DRVProxySocketClient();
  DRVProxySocketClient(const DRVProxySocketClient&) = delete;
  DRVProxySocketClient& operator=(const DRVProxySocketClient&) = delete;

  // The process's instance, made on first use (Winsock started then).
  static DRVProxySocketClient* Instance();

  VarneTcp* m_pTcp = nullptr;
};

class IVarneProxyExecutor {
 public:
  virtual DRVProxySocketClient* GetConnection() = 0;
  virtual void Release() = 0;
  virtual int32_t GetAppType() = 0;

 protected:
  ~IVarneProxyExecutor() = default;
};

class CVarneProxyExecutorInternal final : public IVarneProxyExecutor {
 public:
  explicit CVarneProxyExecutorInternal(int32_t appType) : m_nAppType(appType) {}
  DRVProxySocketClient* GetConnection() override;
  void Release() override;
  int32_t GetAppType() override { return m_nAppType; }

  DRVProxySocketClient* m_pConnection = nullptr;
  int32_t m_nAppType;

 private:
  ~CVarneProxyExecutorInternal() = default;
};

// A new executor for the application type (null when it cannot be made); release it with its
// Release.
IVarneProxyExecutor* GetProxyExecutor(int32_t appType);
// The process's client after an attempt to make its connection usable.
DRVProxySocketClient* GetProxyClient();
// True when the socket is usable: tested, reconnected to a running server, or the server
// started (each wait bounded) and connected; the server reached must be the expected program.
bool EnsureProxyConnection(DRVProxySocketClient* client);
// Sends "%CloseTheSocket%" and closes the socket when the connection works.
void CloseProxyConnection(DRVProxySocketClient* client);
// Hands the PDF at path to the server's mail step; the server's reply (2: handed over), or 0
// when no connection could be made or a text cannot travel exactly in the ANSI code page
// within 255 bytes (nothing is sent then).
int32_t ProxySendFileAsEmail(DRVProxySocketClient* client, uint32_t ownerWindow, const WCHAR* path,
                             const WCHAR* secondText);

// The number of live executors (for tests).
int32_t GetLiveProxyExecutorCount();
