// The process-wide cloud service of the add-in: it loads the service and sign-in libraries from
// the product's install folder, initialises them on a thread of its own, runs the background
// sign-in, keeps the signed-in user, and answers with bounded waits whether the service is up and
// whether the user is signed in. Two critical sections guard the service state and the sign-in
// state (with the user record and the application identifier); they are never held together.
#pragma once

#include <cstdint>

#include "cloud/service_library.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/wide_string.h"
#include "platform/outside/service_exports.h"
#include "platform/win32/types.h"
#include "platform/win32/window_types.h"

enum ServiceState : int32_t { notStarted = 0, starting = 1, startFailed = 2, running = 3 };
enum LoginState : int32_t { notLogin = 0, loggingIn = 1, alreadyLogin = 2 };

// Application types: 2 the reader product, 3 Lumaro, any other the CorvanePDF product.
struct ProductEnv {
  CQV_WideString productName;
  CQV_WideString language;
  CQV_WideString version;
  int32_t appType = 0;
};

class OstrelPDFService {
 public:
  // Loads the libraries when needed and starts the service thread (not while starting or
  // running). The libraries are taken only from the install folder the registry names.
  static void StartService();
  // The service thread; its parameter is the run StartService made for it.
  static DWORD ServiceThreadProc(LPVOID parameter);
  // The sign-in library's report (on its thread): fills or resets the user and sets the event.
  static void FuncOnFinishLogin(const LoginUserInfo* user, const char* error, intptr_t reserved1,
                                intptr_t reserved2);
  // 1 signed in (or no sign-in needed), 0 not signed in, -1 still signing in after the time-out.
  static int WaitLoginFinish(DWORD timeoutMs);
  // 0 when the dialog was accepted (or no sign-in library is loaded), 1 when it was refused.
  static int ShowLoginDialog(OpenInBrowserFunc openUrl, HWND parent);
  // Uploads a new document with its first version (cloud/document_upload.cpp): 1 when the
  // service accepted it, 0 otherwise (also when path or an identifier is empty).
  static int UpLoadOPDF(const CQV_WideString& path, const CQV_WideString& docId,
                        const CQV_WideString& versionId, int32_t pageCount, const CQV_WideString* callerText,
                        const CQV_WideString* parentVersionId);

  // The entry points of the add-in's command layer.
  static void Prepare(bool needLogin);
  static void SetEnvironment(const WCHAR* productName, const WCHAR* language, const WCHAR* version,
                             const int32_t* appKind);
  static int WaitServiceStart(const int* waitMs);
  static int WaitLoginFinish(const int* timeoutMs);
  static void InitLoginSDK();
  static void Logout();
  static CQV_WideString GetDocHomePageUrl(const WCHAR* docId, int withToken);
  static CQV_WideString GetMessageCenterUrl();
};

void InitServiceGlobals(bool needLogin);
// Deletes the two locks, unless a service thread left running by a stop may still take them.
void ReleaseServiceLocks();
void SetProductEnv(const CQV_WideString& productName, const CQV_WideString& language,
                   const CQV_WideString& version, int32_t appType);
ProductEnv GetProductEnv();
// Starts the background sign-in. 1 when it runs (or already ran), 0 when the sign-in library is
// unusable; a failure leaves the sign-in state notLogin so that it can be tried again.
int InitLogin();
// 1 running, 0 start failed, -2 not started, -1 still starting when the time-out passed.
int WaitServiceStarted(DWORD timeoutMs);
void SignOut();
// Stops the service: waits up to a second for the service thread, signs out a sign-in still under
// way, releases both libraries and resets both states. A thread still running then is never
// killed: it is left to end by itself and keeps the libraries until it does.
void StopService();

// A copy of the signed-in user (written and copied under the sign-in lock).
LoginUserInfo GetUserInfo();
void SetUserInfo(const LoginUserInfo& user);
// The token, with "undefined" cleared (in the record too).
std::u16string TakeUserTokenForAddress();

int32_t GetServiceState();
void SetServiceState(int32_t state);
int32_t GetLoginState();
void SetLoginState(int32_t state);
bool IsServiceStarted();
bool IsServiceRunning();

// The service library object of the process (null when not loaded).
OstrelPDF::OstrelPDFSDK* GetServiceLibrary();
// The same, kept alive until DropServiceLibrary even when the service stops meanwhile (for
// calls of other threads that may outlast a stop). Null when not loaded.
OstrelPDF::OstrelPDFSDK* HoldServiceLibrary();
void DropServiceLibrary(OstrelPDF::OstrelPDFSDK* service);
// The login event's name of this process.
CQV_WideString GetLoginEventName();

// The application identifier of the process, replaced and copied under the sign-in lock.
CQV_WideString GetAppIDText();
void SetAppIDText(const CQV_WideString& appId);

// The identifier prefixes "<domain>/cDocID/" and "<domain>/cVersionID/", under the service lock.
CQV_ByteString GetDocUserData();
CQV_ByteString GetVersionUserData();
void SetDocUserData(const CQV_ByteString& prefix);
void SetVersionUserData(const CQV_ByteString& prefix);

// The add-in's names for the glue.
LoginUserInfo GetLoginUserInfo();
void StopCloudServiceGlue();
void DeleteCloudServiceLocks();
