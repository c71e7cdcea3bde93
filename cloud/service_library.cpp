#include "cloud/service_library.h"

#include <atomic>
#include <cassert>

#include "cloud/glue_log.h"
#include "platform/win32/handle.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/thread_api.h"

namespace OstrelPDF {

namespace {

std::atomic<DWORD> g_busyRetrySleepMs{OstrelPDFSDK::kBusyRetrySleepMs};

template <typename Pointer>
void Resolve(HMODULE module, const char* name, Pointer& pointer) {
  pointer = module ? reinterpret_cast<Pointer>(GetProcAddress(module, name)) : nullptr;
}

}  // namespace

// The process's service object, for the exported members (set by the service start-up).
OstrelPDFSDK* ServiceObjectForExports();

ImportSDKDLL::ImportSDKDLL(const CQV_WideString& path) : wsSDKPath(path) {
  assert(wsSDKPath.IsEmpty() == false && "wsSDKPath.IsEmpty() == FALSE");
  GlueLog(u"ImportSDKDLL::ImportSDKDLL wsSDKPath: %s", wsSDKPath.c_str());
  if (wsSDKPath.IsEmpty()) return;
  m_hSDKModule = LoadLibraryW(wsSDKPath.c_str());
  const DWORD error = GetLastError();
  GlueLog(u"ImportSDKDLL::ImportSDKDLL m_hSDKModule: %d",
          static_cast<int>(reinterpret_cast<intptr_t>(m_hSDKModule)));
  GlueLog(u"ImportSDKDLL::ImportSDKDLL dwErrorCode: %d", static_cast<int>(error));
}

ImportSDKDLL::~ImportSDKDLL() {
  if (m_hSDKModule) {
    FreeLibrary(m_hSDKModule);
    m_hSDKModule = nullptr;
    wsSDKPath.Empty();
  }
}

bool ImportSDKDLL::SDKIsOK() {
  return m_hSDKModule != nullptr;
}

OstrelPDFSDK::OstrelPDFSDK(const CQV_WideString& path) : ImportSDKDLL(path) {
  Resolve(m_hSDKModule, "QNR_InitDLL", m_InitDLL);
  Resolve(m_hSDKModule, "QNR_GetWebServiceURL", m_GetWebServiceURL);
  Resolve(m_hSDKModule, "QNR_SetUserToken", m_SetUserToken);
  Resolve(m_hSDKModule, "QNR_ReleaseBuffer2", m_ReleaseBuffer2);
  Resolve(m_hSDKModule, "QNR_getConfigUrl", m_getConfigUrl);
  Resolve(m_hSDKModule, "QNR_LoadcAppID", m_LoadcAppID);
  Resolve(m_hSDKModule, "QNR_ReleaseBuffer", m_ReleaseBuffer);
  Resolve(m_hSDKModule, "QNR_UpLoadDocID", m_UpLoadDocID);
  Resolve(m_hSDKModule, "QNR_UpLoadVersionID", m_UpLoadVersionID);
  Resolve(m_hSDKModule, "QNR_UpLoadOPDF", m_UpLoadOPDF);
  Resolve(m_hSDKModule, "QNR_ModifyDocVersion", m_ModifyDocVersion);
  Resolve(m_hSDKModule, "QNR_UploadDRMInfo", m_UploadDRMInfo);
  Resolve(m_hSDKModule, "QNR_AddDrmPermission", m_AddDrmPermission);
  Resolve(m_hSDKModule, "QNR_SendEmailNotification", m_SendEmailNotification);
}

OstrelPDFSDK::~OstrelPDFSDK() {
  m_GetWebServiceURL = nullptr;
  m_SetUserToken = nullptr;
  m_ReleaseBuffer2 = nullptr;
  m_getConfigUrl = nullptr;
  m_LoadcAppID = nullptr;
  m_ReleaseBuffer = nullptr;
  m_UpLoadDocID = nullptr;
  m_UpLoadVersionID = nullptr;
  m_UpLoadOPDF = nullptr;
  m_InitDLL = nullptr;
  m_ModifyDocVersion = nullptr;
  m_UploadDRMInfo = nullptr;
  m_AddDrmPermission = nullptr;
  m_SendEmailNotification = nullptr;
}

bool OstrelPDFSDK::SDKIsOK() {
  if (!ImportSDKDLL::SDKIsOK()) {
    GlueLog(u"OstrelPDFSDK::SDKIsOK() ImportSDKDLL::SDKIsOK() false");
    return false;
  }
  if (m_GetWebServiceURL && m_SetUserToken && m_ReleaseBuffer2 && m_getConfigUrl && m_LoadcAppID &&
      m_ReleaseBuffer && m_UpLoadDocID && m_UpLoadVersionID && m_UpLoadOPDF && m_InitDLL &&
      m_ModifyDocVersion && m_UploadDRMInfo && m_AddDrmPermission && m_SendEmailNotification)
    return true;
  GlueLog(u"OstrelPDFSDK::SDKIsOK() qnrsdk API is NULL!");
  return false;
}

DWORD OstrelPDFSDK::SetBusyRetrySleep(DWORD milliseconds) {
  return g_busyRetrySleepMs.exchange(milliseconds);
}

int32_t OstrelPDFSDK::InitDLL(uint32_t* value, const QNR_InitInfo* info, char** outText) {
  if (!SDKIsOK() || !m_InitDLL) return kQNRUnavailable;
  return m_InitDLL(value, info, outText);
}

int32_t OstrelPDFSDK::GetWebServiceURL(const char* serviceName, WCHAR** outUrl) {
  if (!SDKIsOK() || !m_GetWebServiceURL) return kQNRUnavailable;
  return m_GetWebServiceURL(serviceName, outUrl);
}

int32_t OstrelPDFSDK::getConfigUrl(WCHAR** outUrl) {
  if (!SDKIsOK() || !m_getConfigUrl) return kQNRUnavailable;
  return m_getConfigUrl(outUrl);
}

int32_t OstrelPDFSDK::ReleaseBuffer2(WCHAR* text) {
  if (!SDKIsOK() || !m_ReleaseBuffer2) return kQNRUnavailable;
  m_ReleaseBuffer2(text);
  return 0;
}

int32_t OstrelPDFSDK::ReleaseBuffer(char* text) {
  if (!SDKIsOK() || !m_ReleaseBuffer) return kQNRUnavailable;
  m_ReleaseBuffer(text);
  return 0;
}

int32_t OstrelPDFSDK::SetUserToken(const WCHAR* token) {
  if (!SDKIsOK() || !m_SetUserToken) return kQNRUnavailable;
  return m_SetUserToken(token);
}

int32_t OstrelPDFSDK::LoadcAppID(const QNR_AppIDRequest& request, char** outAnswer) {
  if (!SDKIsOK() || !m_LoadcAppID) return kQNRUnavailable;
  const QNR_AppIDRequest copy = request;
  return m_LoadcAppID(copy, outAnswer);
}

template <typename Call>
int32_t OstrelPDFSDK::CallWhileBusy(Call call) {
  int32_t result = kQNRBusy;
  for (int tries = 0; tries < kBusyRetryCalls; ++tries) {
    result = call();
    if (result != kQNRBusy) return result;
    Sleep(g_busyRetrySleepMs.load());
  }
  return result;
}

int32_t OstrelPDFSDK::UpLoadDocID(const QNR_DocInfo* document) {
  if (!SDKIsOK() || !m_UpLoadDocID) return kQNRUnavailable;
  return CallWhileBusy([&] { return m_UpLoadDocID(document); });
}

int32_t OstrelPDFSDK::UpLoadVersionID(const QNR_VersionInfo* version) {
  if (!SDKIsOK() || !m_UpLoadVersionID) return kQNRUnavailable;
  return CallWhileBusy([&] { return m_UpLoadVersionID(version); });
}

int32_t OstrelPDFSDK::UpLoadOPDF(const QNR_OPDFInfo* upload) {
  if (!SDKIsOK() || !m_UpLoadOPDF) {
    GlueLog(u"OstrelPDFSDK::UpLoadOPDF SDKIsOK() == false");
    return kQNRUnavailable;
  }
  return CallWhileBusy([&] {
    const int32_t result = m_UpLoadOPDF(upload);
    GlueLog(u"OstrelPDFSDK::UpLoadOPDF ret: %d", static_cast<int>(result));
    return result;
  });
}

int32_t OstrelPDFSDK::ModifyDocVersion(const char* token, const char* json) {
  if (!SDKIsOK() || !m_ModifyDocVersion) return kQNRUnavailable;
  return m_ModifyDocVersion(token, json);
}

int32_t OstrelPDFSDK::UploadDRMInfo(const WCHAR* appId, uintptr_t value1, uintptr_t value2) {
  if (!SDKIsOK() || !m_UploadDRMInfo) return kQNRUnavailable;
  return m_UploadDRMInfo(appId, value1, value2);
}

uint32_t OstrelPDFSDK::AddDrmPermission(const char* json, char** outAnswer) {
  if (!SDKIsOK() || !m_AddDrmPermission) return static_cast<uint32_t>(kQNRUnavailable);
  return m_AddDrmPermission(json, outAnswer);
}

uint32_t OstrelPDFSDK::SendEmailNotification(const char* text, const WCHAR* text1, const WCHAR* text2,
                                             const WCHAR* text3, const WCHAR* text4) {
  if (!SDKIsOK() || !m_SendEmailNotification) return static_cast<uint32_t>(kQNRUnavailable);
  return m_SendEmailNotification(text, text1, text2, text3, text4);
}

uint32_t OstrelPDFSDK::QNR_AddDrmPermission(const char* json, char** outAnswer) {
  OstrelPDFSDK* service = ServiceObjectForExports();
  if (!service) return static_cast<uint32_t>(kQNRUnavailable);
  return service->AddDrmPermission(json, outAnswer);
}

uint32_t OstrelPDFSDK::QNR_SendEmailNotification(const char* text, const WCHAR* text1, const WCHAR* text2,
                                                 const WCHAR* text3, const WCHAR* text4) {
  OstrelPDFSDK* service = ServiceObjectForExports();
  if (!service) return static_cast<uint32_t>(kQNRUnavailable);
  return service->SendEmailNotification(text, text1, text2, text3, text4);
}

LoginSDK::LoginSDK(const CQV_WideString& path) : ImportSDKDLL(path) {
  Resolve(m_hSDKModule, "QNR_InitLoginDLL", m_InitLoginDLL);
  Resolve(m_hSDKModule, "QNR_ReleaseLoginDLL", m_ReleaseLoginDLL);
  Resolve(m_hSDKModule, "QNR_CancelAutoLogin", m_CancelAutoLogin);
  Resolve(m_hSDKModule, "QNR_AutoLoginAsync", m_AutoLoginAsync);
  Resolve(m_hSDKModule, "QNR_IsLogin", m_IsLogin);
  Resolve(m_hSDKModule, "QNR_ShowLoginDialog", m_ShowLoginDialog);
}

LoginSDK::~LoginSDK() {
  m_InitLoginDLL = nullptr;
  m_ReleaseLoginDLL = nullptr;
  m_CancelAutoLogin = nullptr;
  m_AutoLoginAsync = nullptr;
  m_IsLogin = nullptr;
  m_ShowLoginDialog = nullptr;
}

bool LoginSDK::SDKIsOK() {
  return ImportSDKDLL::SDKIsOK() && m_InitLoginDLL && m_ReleaseLoginDLL && m_CancelAutoLogin &&
         m_AutoLoginAsync && m_IsLogin && m_ShowLoginDialog;
}

int32_t LoginSDK::InitLoginDLL(const QNR_LoginEnv* env) {
  if (!SDKIsOK() || !m_InitLoginDLL) return kQNRUnavailable;
  return m_InitLoginDLL(env);
}

int32_t LoginSDK::ReleaseLoginDLL() {
  if (!SDKIsOK() || !m_ReleaseLoginDLL) return kQNRUnavailable;
  m_ReleaseLoginDLL();
  return 0;
}

int32_t LoginSDK::CancelAutoLogin() {
  if (!SDKIsOK() || !m_CancelAutoLogin) return kQNRUnavailable;
  m_CancelAutoLogin();
  return 0;
}

int32_t LoginSDK::AutoLoginAsync(QNR_FinishLoginFunc onFinish, HANDLE finishedEvent) {
  if (!SDKIsOK() || !m_AutoLoginAsync) return kQNRUnavailable;
  return m_AutoLoginAsync(onFinish, finishedEvent);
}

int32_t LoginSDK::IsLogin() {
  if (!SDKIsOK() || !m_IsLogin) return 0;
  return m_IsLogin();
}

int32_t LoginSDK::ShowLoginDialog(QNR_FinishLoginFunc onFinish, QNR_OpenUrlFunc openUrl,
                                  OpenInBrowserFunc function, HWND parent) {
  if (!SDKIsOK() || !m_ShowLoginDialog) return 0;
  GlueLog(u"LoginSDK::ShowLoginDialog hParentWnd: %d", static_cast<int>(reinterpret_cast<intptr_t>(parent)));
  return m_ShowLoginDialog(onFinish, openUrl, function, parent);
}

}  // namespace OstrelPDF
