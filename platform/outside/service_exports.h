// The calling interface of the two outside libraries of the cloud service: the service library
// "KTWSDK64.dll" and the sign-in library "OstrelPDFLogin64.dll". It belongs to those libraries
// (their stand-ins build against it) and the cloud glue calls them through it. Both are reached
// only through these exports, resolved by name at run time. Status results are 32-bit, 0 for
// success unless noted; texts a library hands out stay its own and go back through its release
// export.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/types.h"
#include "platform/win32/window_types.h"

// Status of a wrapper whose library or export is missing.
constexpr int32_t kQNRUnavailable = -2;
// The service is busy with an earlier upload; try again later.
constexpr int32_t kQNRBusy = 3;

// The record of QNR_InitDLL.
struct QNR_InitInfo {
  const char* sLanguage;
  const char* sInterfaceVersion;
  const char* sProductName;
  const char* sProductVersion;
};

// The identity request of QNR_LoadcAppID, handed over by value.
struct QNR_AppIDRequest {
  const WCHAR* wsReserved1;
  const WCHAR* wsReserved2;
  const WCHAR* wsDeviceName;
  const WCHAR* wsDeviceModel;
  const WCHAR* wsMac;
  const WCHAR* wsOS;
  const WCHAR* wsProductName;
  const WCHAR* wsCompany;
  const WCHAR* wsProductVersion;
  const WCHAR* wsLanguage;
};

// A document registered with the service (QNR_UpLoadDocID). Times are UTC texts
// "YYYY-MM-DD hh:mm:ss"; texts never null (empty when not known).
struct QNR_DocInfo {
  const WCHAR* lpwsAppID;
  const WCHAR* lpwsDocID;
  const WCHAR* lpwsDocName;
  const WCHAR* lpwsDocCreateTime;
  const WCHAR* lpwsDocModifiedTime;
  const WCHAR* lpwsDocParentID;
  const WCHAR* lpwsUserID;
  const WCHAR* lpwsOriginalAuthor;
  const WCHAR* lpwsCallerText;  // the caller's optional text
  const WCHAR* lpwsZavuvizuvNotification;
};

// A new version of a registered document (QNR_UpLoadVersionID).
struct QNR_VersionInfo {
  const WCHAR* lpwsAppID;
  const WCHAR* lpwsDocID;
  const WCHAR* lpwsVersionID;
  const WCHAR* lpwsDocName;
  const WCHAR* lpwsDocPath;
  const WCHAR* lpwsDocURI;
  const WCHAR* lpwsDocCreateTime;
  const WCHAR* lpwsVersionParentID;
  const WCHAR* lpwsUserID;
  uint32_t dwDocSize;
  uint32_t dwDocPageCount;
};

// A document and its first version uploaded in one call (QNR_UpLoadOPDF).
struct QNR_OPDFInfo {
  const WCHAR* lpwsAppID;
  const WCHAR* lpwsDocID;
  const WCHAR* lpwsDocName;
  const WCHAR* lpwsDocCreateTime;
  const WCHAR* lpwsDocModifiedTime;
  const WCHAR* lpwsDocParentID;
  const WCHAR* lpwsUserID;
  const WCHAR* lpwsOriginalAuthor;
  const WCHAR* lpwsCallerText;  // the caller's optional text
  const WCHAR* lpwsZavuvizuvNotification;
  const WCHAR* lpwsVersionID;
  const WCHAR* lpwsDocPath;
  const WCHAR* lpwsDocURI;
  const WCHAR* lpwsVersionParentID;
  uint32_t dwDocSize;
  int32_t lDocPageCount;
};

// The signed-in user, as the sign-in library reports it and as the glue keeps it.
struct LoginUserInfo {
  std::u16string wsUserid;
  std::u16string wsUserToken;
  std::u16string wsUserEmail;
  std::u16string wsName;
  std::u16string wsAvatarUrl;
};

// The sign-in environment of QNR_InitLoginDLL.
struct QNR_LoginEnv {
  std::u16string wsProductName;
  std::string sProductVer;
  std::string sProductLang;
  std::string sProductRegPath;
};

// Called once per background sign-in or dialog, on the sign-in library's thread. user is null
// when nobody signed in; error is UTF-8 (may be null).
using QNR_FinishLoginFunc = void (*)(const LoginUserInfo* user, const char* error, intptr_t reserved1,
                                     intptr_t reserved2);
// The add-in's way to open a web address: (window, address, show command, flag).
using OpenInBrowserFunc = void (*)(HWND window, const WCHAR* url, int showCommand, int flag);
// The sign-in dialog asks its host to open an address through this, with the function it was given.
using QNR_OpenUrlFunc = void (*)(const WCHAR* url, OpenInBrowserFunc function);

extern "C" {
using QNR_InitDLL_Func = int32_t (*)(uint32_t* value, const QNR_InitInfo* info, char** outText);
using QNR_GetWebServiceURL_Func = int32_t (*)(const char* serviceName, WCHAR** outUrl);
using QNR_getConfigUrl_Func = int32_t (*)(WCHAR** outUrl);
using QNR_ReleaseBuffer2_Func = void (*)(WCHAR* text);
using QNR_ReleaseBuffer_Func = void (*)(char* text);
using QNR_SetUserToken_Func = int32_t (*)(const WCHAR* token);
using QNR_LoadcAppID_Func = int32_t (*)(QNR_AppIDRequest request, char** outAnswer);
using QNR_UpLoadDocID_Func = int32_t (*)(const QNR_DocInfo* document);
using QNR_UpLoadVersionID_Func = int32_t (*)(const QNR_VersionInfo* version);
using QNR_UpLoadOPDF_Func = int32_t (*)(const QNR_OPDFInfo* upload);
using QNR_ModifyDocVersion_Func = int32_t (*)(const char* token, const char* json);
using QNR_UploadDRMInfo_Func = int32_t (*)(const WCHAR* appId, uintptr_t value1, uintptr_t value2);
using QNR_AddDrmPermission_Func = uint32_t (*)(const char* json, char** outAnswer);
using QNR_SendEmailNotification_Func = uint32_t (*)(const char* text, const WCHAR* text1, const WCHAR* text2,
                                                    const WCHAR* text3, const WCHAR* text4);

using QNR_InitLoginDLL_Func = int32_t (*)(const QNR_LoginEnv* env);
using QNR_ReleaseLoginDLL_Func = void (*)();
using QNR_AutoLoginAsync_Func = int32_t (*)(QNR_FinishLoginFunc onFinish, HANDLE finishedEvent);
using QNR_CancelAutoLogin_Func = void (*)();
using QNR_ShowLoginDialog_Func = int32_t (*)(QNR_FinishLoginFunc onFinish, QNR_OpenUrlFunc openUrl,
                                             OpenInBrowserFunc openUrlFunction, HWND parent);
using QNR_IsLogin_Func = int32_t (*)();
}
