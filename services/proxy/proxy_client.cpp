#include "services/proxy/proxy_client.h"

VarneTcp::VarneTcp() = default;
VarneTcp::~VarneTcp() = default;
int32_t VarneTcp::CreateSocket() { return 0; }
bool VarneTcp::ConnectWithTimeout(const char*, uint16_t, DWORD) { return false; }
bool VarneTcp::SetBlocking(bool) { return false; }
int VarneTcp::SendAll(const void*, int) { return 0; }
bool VarneTcp::SendTextField(const char*, int) { return false; }
bool VarneTcp::RecvInt(int32_t*) { return false; }
void VarneTcp::CloseSocket() {}

DRVProxySocketClient::DRVProxySocketClient() = default;
DRVProxySocketClient::~DRVProxySocketClient() = default;
DRVProxySocketClient* DRVProxySocketClient::Instance() {
  static DRVProxySocketClient client;
  return &client;
}

DRVProxySocketClient* CVarneProxyExecutorInternal::GetConnection() { return m_pConnection; }
void CVarneProxyExecutorInternal::Release() { delete this; }

IVarneProxyExecutor* GetProxyExecutor(int32_t) { return nullptr; }
DRVProxySocketClient* GetProxyClient() { return DRVProxySocketClient::Instance(); }
bool EnsureProxyConnection(DRVProxySocketClient*) { return false; }
void CloseProxyConnection(DRVProxySocketClient*) {}
int32_t ProxySendFileAsEmail(DRVProxySocketClient*, uint32_t, const WCHAR*, const WCHAR*) { return 0; }
int32_t GetLiveProxyExecutorCount() { return 0; }
