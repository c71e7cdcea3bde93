#include "cloud/service_state.h"

#include <atomic>
#include <cassert>
#include <ctime>
#include <utility>

#include "cloud/app_identity.h"
#include "cloud/glue_log.h"
#include "cloud/service_addresses.h"
#include "core/runtime/random.h"
#include "platform/win32/critical_section.h"
#include "platform/win32/library_loader.h"
#include "platform/win32/synchronization.h"
#include "platform/win32/system_time.h"
#include "platform/win32/thread_api.h"
#include "services/util/product_identity.h"

namespace OstrelPDF {
OstrelPDFSDK* ServiceObjectForExports();
}

namespace {

using OstrelPDF::GlueLog;
using OstrelPDF::LoginSDK;
using OstrelPDF::OstrelPDFSDK;

std::atomic<OstrelPDFSDK*> s_pOPDFSDK{nullptr};
std::atomic<LoginSDK*> s_pLoginSDK{nullptr};
std::atomic<bool> s_bNeedLogin{true};
int32_t serviceState = notStarted;
int32_t loginState = notLogin;
// Set while the critical sections are not initialised: the accessors then use no lock.
std::atomic<bool> s_bLockFlag{true};
CRITICAL_SECTION s_serviceLock;
CRITICAL_SECTION s_loginLock;

ProductEnv s_productEnv;            // service lock
LoginUserInfo UserInfo;             // sign-in lock
CQV_WideString s_AppID;             // sign-in lock
CQV_ByteString s_DocUserData;       // service lock
CQV_ByteString s_VersionUserData;   // service lock
CQV_WideString s_loginEventName;    // service lock
HANDLE s_hServiceThread = nullptr;  // add-in thread only
HANDLE s_hLoginEvent = nullptr;     // sign-in lock

constexpr int kInitTries = 3;
constexpr DWORD kInitRetrySleepMs = 200;
constexpr DWORD kPollMs = 9;
constexpr DWORD kThreadStopWaitMs = 1000;

// One start of the service thread. The add-in thread and the service thread each hold a reference;
// a stop hands the run the loaded libraries, and whoever lets go last releases them. So a thread
// that a stop gave up waiting for keeps what it still uses until it ends by itself.
struct ServiceRun : public CQV_Object {
  std::atomic<int> references{2};
  std::atomic<bool> stopRequested{false};
  bool current = true;              // service lock; once false, the thread's results are dropped
  LoginSDK* login = nullptr;        // handed over by StopService
  OstrelPDFSDK* service = nullptr;  // handed over by StopService
};

ServiceRun* s_pServiceRun = nullptr;  // add-in thread only
// Runs not yet released; while any lives its thread may still take the state locks.
std::atomic<int> s_liveRuns{0};

class StateLock {
 public:
  explicit StateLock(CRITICAL_SECTION* section) : m_section(s_bLockFlag.load() ? nullptr : section) {
    if (m_section) EnterCriticalSection(m_section);
  }
  ~StateLock() {
    if (m_section) LeaveCriticalSection(m_section);
  }
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

 private:
  CRITICAL_SECTION* m_section;
};

// Engine strings share their text through plain reference counts, so a value that another thread
// may copy or free is a whole copy of its own, taken under the lock that guards the original.
CQV_WideString CopyForThread(const CQV_WideString& text) {
  return CQV_WideString(text.AsView());
}

CQV_ByteString CopyForThread(const CQV_ByteString& text) {
  return CQV_ByteString(text.AsView());
}

ProductEnv CopyForThread(const ProductEnv& env) {
  ProductEnv copy;
  copy.productName = CopyForThread(env.productName);
  copy.language = CopyForThread(env.language);
  copy.version = CopyForThread(env.version);
  copy.appType = env.appType;
  return copy;
}

std::u16string Units(const CQV_WideString& text) {
  return std::u16string(text.c_str(), static_cast<size_t>(text.GetLength()));
}

std::string Utf8(const CQV_WideString& text) {
  const CQV_ByteString bytes = text.UTF8Encode();
  return std::string(bytes.c_str(), static_cast<size_t>(bytes.GetLength()));
}

LoginUserInfo AnonymousUser() {
  LoginUserInfo user;
  user.wsUserid = u"anonymous";
  user.wsUserToken = u"undefined";
  return user;
}

// 32 lower-case hexadecimal digits; the event name only has to differ between processes.
CQV_WideString RandomHexText() {
  static std::atomic<uint32_t> counter{0};
  const uint32_t seed = static_cast<uint32_t>(std::time(nullptr)) ^ (GetCurrentProcessId() << 16) ^
                        (counter.fetch_add(1) * 2654435761u);
  CQV_RandomState* state = RandomCreate(seed);
  CQV_WideString text;
  for (int i = 0; i < 32; ++i) {
    const uint32_t value = state ? RandomNext(state) : seed >> (i % 28);
    text += static_cast<WCHAR>(u"0123456789abcdef"[value & 15]);
  }
  if (state) RandomDestroy(state);
  return text;
}

// Libraries are loaded only from an absolute install folder: never from a relative folder (which
// would search the current directory) nor from the root of a drive or file system.
bool IsUsableInstallFolder(const CQV_WideString& folder) {
  const int32_t length = folder.GetLength();
  if (length == 0) return false;
  auto separator = [](WCHAR unit) { return unit == u'\\' || unit == u'/'; };
  int32_t rest = 0;
  if (separator(folder[0])) {
    if (length >= 2 && separator(folder[1])) return false;  // UNC shares are not install folders here
    rest = 1;
  } else if (length >= 3 && folder[1] == u':' && separator(folder[2]) &&
             ((folder[0] >= u'A' && folder[0] <= u'Z') || (folder[0] >= u'a' && folder[0] <= u'z'))) {
    rest = 3;
  } else {
    return false;
  }
  for (int32_t i = rest; i < length; ++i)
    if (!separator(folder[i])) return true;
  return false;
}

void OpenUrlThroughHost(const WCHAR* url, OpenInBrowserFunc function) {
  if (function) function(nullptr, url, 5, 0);
}

// Sleeps up to milliseconds, returning early (false) when the run was asked to stop.
bool SleepUnlessStopped(const ServiceRun* run, DWORD milliseconds) {
  for (DWORD slept = 0; slept < milliseconds; slept += 10) {
    if (run->stopRequested.load()) return false;
    Sleep(10);
  }
  return !run->stopRequested.load();
}

// Upload workers hold the service library while they call it (a busy service keeps them up to
// 50 s), so a stop that takes the library away leaves its deletion to the last holder. The
// lock also covers taking s_pOPDFSDK away, so a holder either counts before the stop or finds
// no library.
struct LibraryHolds {
  CRITICAL_SECTION lock;
  OstrelPDFSDK* held[8] = {};
  int counts[8] = {};
  bool retired[8] = {};
};

LibraryHolds& Holds() {
  static LibraryHolds* const holds = [] {
    auto* made = new LibraryHolds;
    InitializeCriticalSection(&made->lock);
    return made;
  }();
  return *holds;
}

OstrelPDFSDK* TakeServiceLibraryAway() {
  LibraryHolds& holds = Holds();
  EnterCriticalSection(&holds.lock);
  OstrelPDFSDK* service = s_pOPDFSDK.exchange(nullptr);
  LeaveCriticalSection(&holds.lock);
  return service;
}

void KeepModuleLoaded();

// Deletes the library now, or marks it for its last holder (whose thread goes on running this
// module's code).
void RetireServiceLibrary(OstrelPDFSDK* service) {
  if (!service) return;
  LibraryHolds& holds = Holds();
  EnterCriticalSection(&holds.lock);
  for (int i = 0; i < 8; ++i) {
    if (holds.held[i] == service && holds.counts[i] > 0) {
      holds.retired[i] = true;
      LeaveCriticalSection(&holds.lock);
      KeepModuleLoaded();
      return;
    }
  }
  LeaveCriticalSection(&holds.lock);
  delete service;
}

// The sign-in library goes first: its thread may still call back into the service library.
void ReleaseLibraries(LoginSDK* login, OstrelPDFSDK* service) {
  if (login) {
    if (login->SDKIsOK()) login->ReleaseLoginDLL();
    delete login;
  }
  RetireServiceLibrary(service);
}

void ReleaseRun(ServiceRun* run) {
  if (run->references.fetch_sub(1) != 1) return;
  ReleaseLibraries(run->login, run->service);
  delete run;
  s_liveRuns.fetch_sub(1);
}

// Ends a run's say over the service: what its thread reports from now on is dropped.
void RetireRun(ServiceRun* run) {
  run->stopRequested = true;
  StateLock lock(&s_serviceLock);
  run->current = false;
}

bool IsCurrentRun(const ServiceRun* run) {
  StateLock lock(&s_serviceLock);
  return run->current;
}

// The service state as a run reports it (without a run, as the add-in thread sets it).
void SetRunState(ServiceRun* run, int32_t state) {
  StateLock lock(&s_serviceLock);
  if (!run || run->current) serviceState = state;
}

// A thread left running goes on executing this module's code, so the module takes one reference
// on itself that it never gives back: it stays loaded for the life of the process.
void KeepModuleLoaded() {
  static std::atomic<bool> kept{false};
  static const char anchor = 0;
  if (kept.exchange(true)) return;
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&anchor), &module);
}

int InitLoginFor(ServiceRun* run);

}  // namespace

OstrelPDF::OstrelPDFSDK* OstrelPDF::ServiceObjectForExports() {
  return s_pOPDFSDK.load();
}

void InitServiceGlobals(bool needLogin) {
  s_bNeedLogin = needLogin;
  if (s_bLockFlag.load()) {
    InitializeCriticalSection(&s_serviceLock);
    InitializeCriticalSection(&s_loginLock);
    s_bLockFlag = false;
  }
  SetServiceState(notStarted);
  SetLoginState(notLogin);
}

void ReleaseServiceLocks() {
  if (s_bLockFlag.load()) return;
  // A service thread left running by a stop still takes these locks: they then stay.
  if (s_liveRuns.load() > 0) {
    GlueLog(u"ReleaseServiceLocks() kept for a service thread still running");
    return;
  }
  s_bLockFlag = true;
  DeleteCriticalSection(&s_serviceLock);
  DeleteCriticalSection(&s_loginLock);
}

void SetProductEnv(const CQV_WideString& productName, const CQV_WideString& language,
                   const CQV_WideString& version, int32_t appType) {
  StateLock lock(&s_serviceLock);
  s_productEnv.productName = CopyForThread(productName);
  s_productEnv.language = CopyForThread(language);
  s_productEnv.version = CopyForThread(version);
  s_productEnv.appType = appType;
}

ProductEnv GetProductEnv() {
  StateLock lock(&s_serviceLock);
  return CopyForThread(s_productEnv);
}

int32_t GetServiceState() {
  StateLock lock(&s_serviceLock);
  return serviceState;
}

void SetServiceState(int32_t state) {
  StateLock lock(&s_serviceLock);
  serviceState = state;
}

int32_t GetLoginState() {
  StateLock lock(&s_loginLock);
  return loginState;
}

void SetLoginState(int32_t state) {
  StateLock lock(&s_loginLock);
  loginState = state;
}

bool IsServiceStarted() {
  const int32_t state = GetServiceState();
  return state == startFailed || state == running;
}

bool IsServiceRunning() {
  return GetServiceState() == running;
}

OstrelPDF::OstrelPDFSDK* GetServiceLibrary() {
  return s_pOPDFSDK.load();
}

OstrelPDF::OstrelPDFSDK* HoldServiceLibrary() {
  LibraryHolds& holds = Holds();
  EnterCriticalSection(&holds.lock);
  OstrelPDFSDK* service = s_pOPDFSDK.load();
  int slot = -1;
  for (int i = 0; service && i < 8 && slot < 0; ++i)
    if (holds.held[i] == service && holds.counts[i] > 0) slot = i;
  for (int i = 0; service && i < 8 && slot < 0; ++i)
    if (holds.counts[i] == 0) slot = i;
  if (slot >= 0) {
    holds.held[slot] = service;
    holds.retired[slot] = holds.counts[slot] > 0 && holds.retired[slot];
    ++holds.counts[slot];
  } else {
    service = nullptr;  // more libraries of stopped services still held than slots: none for now
  }
  LeaveCriticalSection(&holds.lock);
  return service;
}

void DropServiceLibrary(OstrelPDF::OstrelPDFSDK* service) {
  if (!service) return;
  LibraryHolds& holds = Holds();
  OstrelPDFSDK* last = nullptr;
  EnterCriticalSection(&holds.lock);
  for (int i = 0; i < 8; ++i) {
    if (holds.held[i] != service || holds.counts[i] == 0) continue;
    if (--holds.counts[i] == 0) {
      if (holds.retired[i]) last = service;
      holds.held[i] = nullptr;
      holds.retired[i] = false;
    }
    break;
  }
  LeaveCriticalSection(&holds.lock);
  delete last;
}

CQV_WideString GetLoginEventName() {
  StateLock lock(&s_serviceLock);
  return CopyForThread(s_loginEventName);
}

CQV_WideString GetAppIDText() {
  StateLock lock(&s_loginLock);
  return CopyForThread(s_AppID);
}

void SetAppIDText(const CQV_WideString& appId) {
  StateLock lock(&s_loginLock);
  s_AppID = CopyForThread(appId);
}

CQV_ByteString GetDocUserData() {
  StateLock lock(&s_serviceLock);
  return CopyForThread(s_DocUserData);
}

CQV_ByteString GetVersionUserData() {
  StateLock lock(&s_serviceLock);
  return CopyForThread(s_VersionUserData);
}

void SetDocUserData(const CQV_ByteString& prefix) {
  StateLock lock(&s_serviceLock);
  s_DocUserData = CopyForThread(prefix);
}

void SetVersionUserData(const CQV_ByteString& prefix) {
  StateLock lock(&s_serviceLock);
  s_VersionUserData = CopyForThread(prefix);
}

LoginUserInfo GetUserInfo() {
  StateLock lock(&s_loginLock);
  return UserInfo;
}

void SetUserInfo(const LoginUserInfo& user) {
  {
    StateLock lock(&s_loginLock);
    UserInfo = user;
  }
  if (OstrelPDFSDK* library = s_pOPDFSDK.load()) library->SetUserToken(user.wsUserToken.c_str());
}

std::u16string TakeUserTokenForAddress() {
  StateLock lock(&s_loginLock);
  if (UserInfo.wsUserToken == u"undefined") UserInfo.wsUserToken.clear();
  return UserInfo.wsUserToken;
}

void OstrelPDFService::StartService() {
  GlueLog(u"OstrelPDFService::StartService() -begin");
  const int32_t state = GetServiceState();
  if (state == starting || state == running) return;
  if (state == notStarted) {
    GlueLog(u"OstrelPDFService::StartService() -serviceState == notStarted");
    const ProductEnv env = GetProductEnv();
    {
      StateLock lock(&s_serviceLock);
      if (s_loginEventName.IsEmpty()) {
        CQV_WideString name(u"OPDFLoginFinished");
        CQV_WideString kind;
        kind.Format(u"_%d_", static_cast<int>(env.appType));
        name += kind;
        name += RandomHexText();
        s_loginEventName = std::move(name);
      }
    }
    const CQV_WideString appPath = GetInstallPath(env.appType);
    GlueLog(u"OstrelPDFService::StartService() -wsAppPath: %s", appPath.c_str());
    if (!IsUsableInstallFolder(appPath)) {
      GlueLog(u"OstrelPDFService::StartService() install folder unusable");
      return;
    }
    if (!s_pOPDFSDK.load()) {
      CQV_WideString path = appPath;
      path += u"\\KTWSDK64.dll";
      auto* library = new OstrelPDFSDK(path);
      if (!library) return;
      if (!library->SDKIsOK()) {
        delete library;
        return;
      }
      s_pOPDFSDK = library;
      GlueLog(u"OstrelPDFService::StartService() s_pOPDFSDK ok");
    }
    if (s_bNeedLogin.load() && !s_pLoginSDK.load()) {
      CQV_WideString path = appPath;
      path += u"\\plugins\\OstrelPDFLogin64.dll";
      auto* library = new LoginSDK(path);
      if (!library) return;
      if (!library->SDKIsOK()) {
        delete library;
        return;
      }
      s_pLoginSDK = library;
      GlueLog(u"OstrelPDFService::StartService() s_pLoginSDK ok");
    }
  }
  // The run of an earlier failed start has said its last word (startFailed); its thread, perhaps
  // still on its way out, lets go of the run itself.
  if (s_pServiceRun) {
    RetireRun(s_pServiceRun);
    ReleaseRun(s_pServiceRun);
    s_pServiceRun = nullptr;
  }
  if (s_hServiceThread) {
    CloseHandle(s_hServiceThread);
    s_hServiceThread = nullptr;
  }
  ServiceRun* run = new ServiceRun;
  if (!run) {
    SetServiceState(startFailed);
    return;
  }
  s_liveRuns.fetch_add(1);
  s_pServiceRun = run;
  SetServiceState(starting);
  s_hServiceThread = CreateThread(nullptr, 0, &OstrelPDFService::ServiceThreadProc, run, 0, nullptr);
  if (!s_hServiceThread) {
    ReleaseRun(run);  // the thread's reference
    SetServiceState(startFailed);
  }
}

namespace {

void RunServiceThread(ServiceRun* run) {
  OstrelPDFSDK* library = s_pOPDFSDK.load();
  assert(library && "s_pOPDFSDK");
  GlueLog(u"OstrelPDFService::ServiceThreadProc() begin");
  if (!library || !library->SDKIsOK()) {
    SetRunState(run, startFailed);
    return;
  }
  const ProductEnv env = GetProductEnv();
  const std::string language = env.language.IsEmpty() ? std::string("en-us") : Utf8(env.language);
  const std::string product =
      env.productName.IsEmpty() ? std::string("Varne Corvane") : Utf8(env.productName);
  const std::string version = Utf8(env.version);
  const QNR_InitInfo info = {language.c_str(), "2.0.0.0", product.c_str(), version.c_str()};
  int32_t result = -1;
  for (int tries = 0; tries < kInitTries; ++tries) {
    uint32_t value = 0xFFFFFFFFu;
    char* text = nullptr;
    result = library->InitDLL(&value, &info, &text);
    if (text) library->ReleaseBuffer(text);
    if (result == 0) break;
    if (!SleepUnlessStopped(run, kInitRetrySleepMs)) break;
  }
  // A stop that no longer waited for this thread has reset the service: nothing more to say.
  if (!IsCurrentRun(run)) return;
  // "running" is published only once the service library has initialised, so no other thread
  // reaches it half-ready.
  if (result != 0) {
    GlueLog(u"OstrelPDFService::ServiceThreadProc() InitDLL failed: %d", static_cast<int>(result));
    SetRunState(run, startFailed);
    return;
  }
  const CQV_ByteString domain = OstrelPDF::GetServiceDomain(library).UTF8Encode();
  {
    StateLock lock(&s_serviceLock);
    if (!run->current) return;
    s_DocUserData = domain + "/" + "cDocID/";
    s_VersionUserData = domain + "/" + "cVersionID/";
  }
  if (!s_bNeedLogin.load()) {
    SetRunState(run, running);
    return;
  }
  if (InitLoginFor(run)) SetRunState(run, running);
}

}  // namespace

DWORD OstrelPDFService::ServiceThreadProc(LPVOID parameter) {
  ServiceRun* run = static_cast<ServiceRun*>(parameter);
  RunServiceThread(run);
  ReleaseRun(run);
  return 0;
}

int InitLogin() {
  return InitLoginFor(nullptr);
}

namespace {

// The sign-in start of InitLogin, for the service thread's run or (null) the add-in thread.
int InitLoginFor(ServiceRun* run) {
  {
    StateLock lock(&s_loginLock);
    if (loginState != notLogin) return 1;
    loginState = loggingIn;
  }
  const ProductEnv env = GetProductEnv();
  if (!s_pLoginSDK.load()) {
    CQV_WideString path = GetInstallPath(env.appType);
    if (!IsUsableInstallFolder(path)) {
      SetLoginState(notLogin);
      SetRunState(run, startFailed);
      return 0;
    }
    path += u"\\plugins\\OstrelPDFLogin64.dll";
    auto* library = new LoginSDK(path);
    GlueLog(u"s_pLoginSDK = new LoginSDK(wsLoginSDKPath) s_pLoginSDK: %d", library ? 1 : 0);
    if (!library || !library->SDKIsOK()) {
      delete library;
      SetLoginState(notLogin);
      SetRunState(run, startFailed);
      return 0;
    }
    LoginSDK* expected = nullptr;
    if (!s_pLoginSDK.compare_exchange_strong(expected, library)) delete library;
    GlueLog(u"s_pLoginSDK->SDKIsOK() OK");
  }
  LoginSDK* login = s_pLoginSDK.load();
  auto* pEnv = new QNR_LoginEnv;
  pEnv->wsProductName = Units(env.productName);
  pEnv->sProductVer = Utf8(env.version);
  pEnv->sProductLang = Utf8(env.language);
  const char* key = env.appType == 2   ? "Software\\Varne Software\\Varne Reader 9.0"
                    : env.appType == 3 ? "Software\\Varne Software\\Varne Lumaro 1.0"
                                       : "Software\\Varne Software\\Varne CorvanePDF 9.0";
  pEnv->sProductRegPath = std::string("HKEY_CURRENT_USER\\") + key;
  GlueLog(u"pEnv->wsProductName : %s", pEnv->wsProductName.c_str());
  GlueLog(u"pEnv->sProductLang : %S", pEnv->sProductLang.c_str());
  GlueLog(u"pEnv->sProductVer : %S", pEnv->sProductVer.c_str());
  GlueLog(u"pEnv->sProductRegPath : %S", pEnv->sProductRegPath.c_str());
  const int32_t res = login->InitLoginDLL(pEnv);
  delete pEnv;
  // A stop that no longer waited for the service thread has reset the sign-in already.
  if (run && !IsCurrentRun(run)) return 0;
  GlueLog(u"auto res = s_pLoginSDK->InitLoginDLL(pEnv) res: %d", static_cast<int>(res));
  if (res != 1) {
    // Back to notLogin, so that a later start or InitLoginSDK can try the sign-in again.
    SetLoginState(notLogin);
    SetRunState(run, startFailed);
    return 0;
  }
  GlueLog(u"auto res = s_pLoginSDK->InitLoginDLL(pEnv) OK");
  const CQV_WideString eventName = GetLoginEventName();
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, eventName.c_str());
  {
    StateLock lock(&s_loginLock);
    if (s_hLoginEvent && event) {
      CloseHandle(s_hLoginEvent);
    }
    if (event) s_hLoginEvent = event;
  }
  login->AutoLoginAsync(&OstrelPDFService::FuncOnFinishLogin, event);
  return 1;
}

}  // namespace

void OstrelPDFService::FuncOnFinishLogin(const LoginUserInfo* user, const char* error, intptr_t, intptr_t) {
  GlueLog(u"OstrelPDFService::FuncOnFinishLogin pUserInfo: %d", user ? 1 : 0);
  const CQV_WideString errorText = CQV_WideString::FromUTF8(error ? error : "");
  GlueLog(u"OstrelPDFService::FuncOnFinishLogin lpsError: %s", errorText.c_str());
  OstrelPDFSDK* library = s_pOPDFSDK.load();
  if (!user || user->wsUserid.empty()) {
    {
      StateLock lock(&s_loginLock);
      UserInfo = AnonymousUser();
    }
    if (library) library->SetUserToken(u"undefined");
    GlueLog(u"OstrelPDFService::FuncOnFinishLogin fail");
    SetLoginState(notLogin);
  } else {
    {
      StateLock lock(&s_loginLock);
      UserInfo = *user;
    }
    if (library) {
      library->SetUserToken(user->wsUserToken.c_str());
      OstrelPDF::RefreshAppID();
    }
    GlueLog(u"OstrelPDFService::FuncOnFinishLogin wsUserid: %s",
            OstrelPDF::RedactedForLog(user->wsUserid).c_str());
    GlueLog(u"OstrelPDFService::FuncOnFinishLogin wsAvatarUrl: %s",
            OstrelPDF::RedactedForLog(user->wsAvatarUrl).c_str());
    GlueLog(u"OstrelPDFService::FuncOnFinishLogin wsName: %s",
            OstrelPDF::RedactedForLog(user->wsName).c_str());
    GlueLog(u"OstrelPDFService::FuncOnFinishLogin wsUserEmail: %s",
            OstrelPDF::RedactedForLog(user->wsUserEmail).c_str());
    SetLoginState(alreadyLogin);
  }
  const CQV_WideString eventName = GetLoginEventName();
  if (HANDLE event = OpenEventW(EVENT_ALL_ACCESS, FALSE, eventName.c_str())) {
    SetEvent(event);
    CloseHandle(event);
  }
}

int WaitServiceStarted(DWORD timeoutMs) {
  int32_t state = GetServiceState();
  if (state == notStarted) return -2;
  if (state == startFailed) return 0;
  if (state == running) return 1;
  for (DWORD waited = 0; waited < timeoutMs; waited += kPollMs) {
    Sleep(kPollMs);
    state = GetServiceState();
    if (state == startFailed) return 0;
    if (state == running) return 1;
  }
  state = GetServiceState();
  if (state == startFailed) return 0;
  if (state == running) return 1;
  return -1;
}

int OstrelPDFService::WaitLoginFinish(DWORD timeoutMs) {
  if (!s_bNeedLogin.load()) {
    GlueLog(u"OstrelPDFService::WaitLoginFinish s_bNeedLogin == fasle");
    return 1;
  }
  int32_t state = GetLoginState();
  if (state == notLogin) {
    GlueLog(u"OstrelPDFService::WaitLoginFinish loginState == notLogin");
    return 0;
  }
  if (state == alreadyLogin) {
    GlueLog(u"OstrelPDFService::WaitLoginFinish loginState == alreadyLogin");
    return 1;
  }
  // The sign-in makes its event only once the library has started, which under load can be
  // after this wait begins: until then the state is looked at again, within the same time.
  const CQV_WideString eventName = GetLoginEventName();
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    const ULONGLONG waited = GetTickCount64() - start;
    const DWORD left = waited >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - waited);
    if (HANDLE event =
            eventName.IsEmpty() ? nullptr : OpenEventW(EVENT_ALL_ACCESS, FALSE, eventName.c_str())) {
      WaitForSingleObject(event, left);
      CloseHandle(event);
      break;
    }
    if (left == 0 || GetLoginState() != loggingIn) break;
    Sleep(left < kPollMs ? left : kPollMs);
  }
  state = GetLoginState();
  if (state == notLogin) {
    GlueLog(u"OstrelPDFService::WaitLoginFinish s == notLogin");
    return 0;
  }
  if (state == alreadyLogin) {
    GlueLog(u"OstrelPDFService::WaitLoginFinish s == alreadyLogin");
    return 1;
  }
  GlueLog(u"OstrelPDFService::WaitLoginFinish return -1");
  return -1;
}

int OstrelPDFService::ShowLoginDialog(OpenInBrowserFunc openUrl, HWND parent) {
  LoginSDK* login = s_pLoginSDK.load();
  if (!login) return 0;
  int32_t bOK = 0;
  if (login->SDKIsOK())
    bOK = login->ShowLoginDialog(&OstrelPDFService::FuncOnFinishLogin, &OpenUrlThroughHost, openUrl, parent);
  GlueLog(u"OstrelPDFService::ShowLoginDialog bOK: %d", static_cast<int>(bOK));
  return bOK == 0 ? 1 : 0;
}

void SignOut() {
  LoginSDK* login = s_pLoginSDK.load();
  if (!login) return;
  if (login->SDKIsOK()) login->CancelAutoLogin();
  {
    StateLock lock(&s_loginLock);
    UserInfo = AnonymousUser();
  }
  SetLoginState(notLogin);
}

void StopService() {
  ServiceRun* run = s_pServiceRun;
  s_pServiceRun = nullptr;
  if (run) RetireRun(run);
  // The thread gets a bounded wait. One that has not ended by then (a hung outside library) is
  // never killed, which could leave the library or the locks broken: it is left to end by itself,
  // and the libraries go to its run, so nothing it still uses is freed under it.
  if (s_hServiceThread) {
    if (WaitForSingleObject(s_hServiceThread, kThreadStopWaitMs) != WAIT_OBJECT_0) {
      GlueLog(u"OstrelPDFService::StopService() the service thread is left to end by itself");
      KeepModuleLoaded();
    }
    CloseHandle(s_hServiceThread);
    s_hServiceThread = nullptr;
  }
  SetServiceState(notStarted);
  if (OstrelPDFService::WaitLoginFinish(100) == -1) SignOut();
  LoginSDK* login = s_pLoginSDK.exchange(nullptr);
  OstrelPDFSDK* service = TakeServiceLibraryAway();
  if (run) {
    run->login = login;
    run->service = service;
    ReleaseRun(run);
  } else {
    ReleaseLibraries(login, service);
  }
  SetLoginState(notLogin);
  HANDLE event = nullptr;
  {
    StateLock lock(&s_loginLock);
    event = s_hLoginEvent;
    s_hLoginEvent = nullptr;
  }
  if (event) CloseHandle(event);
}

void OstrelPDFService::Prepare(bool needLogin) {
  InitServiceGlobals(needLogin);
}

void OstrelPDFService::SetEnvironment(const WCHAR* productName, const WCHAR* language, const WCHAR* version,
                                      const int32_t* appKind) {
  SetProductEnv(CQV_WideString(productName), CQV_WideString(language), CQV_WideString(version),
                appKind ? *appKind : 0);
}

int OstrelPDFService::WaitServiceStart(const int* waitMs) {
  return WaitServiceStarted(waitMs && *waitMs > 0 ? static_cast<DWORD>(*waitMs) : 0);
}

int OstrelPDFService::WaitLoginFinish(const int* timeoutMs) {
  return WaitLoginFinish(timeoutMs && *timeoutMs > 0 ? static_cast<DWORD>(*timeoutMs) : DWORD(0));
}

void OstrelPDFService::InitLoginSDK() {
  InitLogin();
}

void OstrelPDFService::Logout() {
  SignOut();
  // Without a sign-in library the record is reset all the same.
  {
    StateLock lock(&s_loginLock);
    UserInfo = AnonymousUser();
  }
  SetLoginState(notLogin);
}

CQV_WideString OstrelPDFService::GetDocHomePageUrl(const WCHAR* docId, int withToken) {
  return OstrelPDF::HomePageUrl(CQV_WideString(docId), withToken == 1);
}

CQV_WideString OstrelPDFService::GetMessageCenterUrl() {
  return OstrelPDF::MessageCenterUrl();
}

LoginUserInfo GetLoginUserInfo() {
  return GetUserInfo();
}

void StopCloudServiceGlue() {
  StopService();
}

void DeleteCloudServiceLocks() {
  ReleaseServiceLocks();
}
