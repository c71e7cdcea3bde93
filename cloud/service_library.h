// The loaded outside libraries of the cloud service and the guarded calls into them. One object
// of each kind lives for the life of the service; a missing library or export never raises: the
// object reports false from SDKIsOK and every call answers kQNRUnavailable (-2).
#pragma once

#include "core/runtime/engine_object.h"
#include "core/runtime/wide_string.h"
#include "platform/outside/service_exports.h"
#include "platform/win32/types.h"

namespace OstrelPDF {

// A library loaded from a full path.
class ImportSDKDLL : public CQV_Object {
 public:
  explicit ImportSDKDLL(const CQV_WideString& path);
  virtual ~ImportSDKDLL();
  virtual bool SDKIsOK();

  HMODULE GetModule() const { return m_hSDKModule; }
  const CQV_WideString& GetPath() const { return wsSDKPath; }

 protected:
  HMODULE m_hSDKModule = nullptr;
  CQV_WideString wsSDKPath;
};

// The service library "KTWSDK64.dll".
class OstrelPDFSDK : public ImportSDKDLL {
 public:
  // The pause between tries of a busy upload, and the number of tries.
  static constexpr DWORD kBusyRetrySleepMs = 10000;
  static constexpr int kBusyRetryCalls = 5;

  explicit OstrelPDFSDK(const CQV_WideString& path);
  ~OstrelPDFSDK() override;
  bool SDKIsOK() override;

  int32_t InitDLL(uint32_t* value, const QNR_InitInfo* info, char** outText);
  int32_t GetWebServiceURL(const char* serviceName, WCHAR** outUrl);
  int32_t getConfigUrl(WCHAR** outUrl);
  int32_t ReleaseBuffer2(WCHAR* text);
  int32_t ReleaseBuffer(char* text);
  int32_t SetUserToken(const WCHAR* token);
  int32_t LoadcAppID(const QNR_AppIDRequest& request, char** outAnswer);
  int32_t UpLoadDocID(const QNR_DocInfo* document);
  int32_t UpLoadVersionID(const QNR_VersionInfo* version);
  int32_t UpLoadOPDF(const QNR_OPDFInfo* upload);
  int32_t ModifyDocVersion(const char* token, const char* json);
  int32_t UploadDRMInfo(const WCHAR* appId, uintptr_t value1, uintptr_t value2);
  uint32_t AddDrmPermission(const char* json, char** outAnswer);
  uint32_t SendEmailNotification(const char* text, const WCHAR* text1, const WCHAR* text2, const WCHAR* text3,
                                 const WCHAR* text4);

  // The module's exported members (other modules call them on the process's service object).
  static uint32_t QNR_AddDrmPermission(const char* json, char** outAnswer);
  static uint32_t QNR_SendEmailNotification(const char* text, const WCHAR* text1, const WCHAR* text2,
                                            const WCHAR* text3, const WCHAR* text4);

  // The pause of the busy retry; tests shorten it. Returns the previous value.
  static DWORD SetBusyRetrySleep(DWORD milliseconds);

 private:
  template <typename Call>
  int32_t CallWhileBusy(Call call);

  QNR_GetWebServiceURL_Func m_GetWebServiceURL = nullptr;
  QNR_SetUserToken_Func m_SetUserToken = nullptr;
  QNR_ReleaseBuffer2_Func m_ReleaseBuffer2 = nullptr;
  QNR_getConfigUrl_Func m_getConfigUrl = nullptr;
  QNR_LoadcAppID_Func m_LoadcAppID = nullptr;
  QNR_ReleaseBuffer_Func m_ReleaseBuffer = nullptr;
  QNR_UpLoadDocID_Func m_UpLoadDocID = nullptr;
  QNR_UpLoadVersionID_Func m_UpLoadVersionID = nullptr;
  QNR_UpLoadOPDF_Func m_UpLoadOPDF = nullptr;
  QNR_InitDLL_Func m_InitDLL = nullptr;
  QNR_ModifyDocVersion_Func m_ModifyDocVersion = nullptr;
  QNR_UploadDRMInfo_Func m_UploadDRMInfo = nullptr;
  QNR_AddDrmPermission_Func m_AddDrmPermission = nullptr;
  QNR_SendEmailNotification_Func m_SendEmailNotification = nullptr;
};

// The sign-in library "OstrelPDFLogin64.dll".
class LoginSDK : public ImportSDKDLL {
 public:
  explicit LoginSDK(const CQV_WideString& path);
  ~LoginSDK() override;
  bool SDKIsOK() override;

  int32_t InitLoginDLL(const QNR_LoginEnv* env);
  int32_t ReleaseLoginDLL();
  int32_t CancelAutoLogin();
  int32_t AutoLoginAsync(QNR_FinishLoginFunc onFinish, HANDLE finishedEvent);
  // 0 when unavailable.
  int32_t IsLogin();
  // 0 when unavailable.
  int32_t ShowLoginDialog(QNR_FinishLoginFunc onFinish, QNR_OpenUrlFunc openUrl, OpenInBrowserFunc function,
                          HWND parent);

 private:
  QNR_InitLoginDLL_Func m_InitLoginDLL = nullptr;
  QNR_ReleaseLoginDLL_Func m_ReleaseLoginDLL = nullptr;
  QNR_CancelAutoLogin_Func m_CancelAutoLogin = nullptr;
  QNR_AutoLoginAsync_Func m_AutoLoginAsync = nullptr;
  QNR_IsLogin_Func m_IsLogin = nullptr;
  QNR_ShowLoginDialog_Func m_ShowLoginDialog = nullptr;
};

}  // namespace OstrelPDF
