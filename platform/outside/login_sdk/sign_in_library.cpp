// Stand-in for the sign-in library: the background sign-in and the dialog report the script's
// user (or nobody) from a thread of the library, as the real library does.
//
// Script members: "loginInit" (QNR_InitLoginDLL's answer, default 1), "loginInitDelayMs" (how
// long QNR_InitLoginDLL takes), "loginDelayMs", "user"
// {"id", "token", "email", "name", "avatar"} or absent for nobody, "loginError", "dialogResult"
// (default 1), "dialogUrl" (an address the dialog asks its host to open).
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/outside/cloud_script.h"
#include "platform/outside/service_exports.h"

namespace {

std::mutex g_lock;
std::map<std::string, int> g_calls;
std::thread g_worker;  // g_lock
std::atomic<bool> g_cancel{false};
QNR_LoginEnv g_env;

void Count(const char* name) {
  std::lock_guard<std::mutex> guard(g_lock);
  ++g_calls[name];
}

void JoinWorker() {
  std::thread worker;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    worker = std::move(g_worker);
  }
  if (worker.joinable()) worker.join();
}

void StartReport(QNR_FinishLoginFunc onFinish) {
  // A new report replaces a background sign-in still under way.
  g_cancel = true;
  JoinWorker();
  g_cancel = false;
  const Json::Value script = KtwReadCloudScript();
  const int delay = KtwScriptInt(script, "loginDelayMs", 0);
  std::thread worker([script, delay, onFinish] {
    for (int waited = 0; waited < delay && !g_cancel.load(); waited += 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (g_cancel.load() || !onFinish) return;
    const std::string error = KtwScriptText(script, "loginError", "");
    const Json::Value& user = script["user"];
    if (!user.isObject()) {
      onFinish(nullptr, error.c_str(), 0, 0);
      return;
    }
    LoginUserInfo info;
    info.wsUserid = KtwWidenUtf8(KtwScriptText(user, "id", ""));
    info.wsUserToken = KtwWidenUtf8(KtwScriptText(user, "token", ""));
    info.wsUserEmail = KtwWidenUtf8(KtwScriptText(user, "email", ""));
    info.wsName = KtwWidenUtf8(KtwScriptText(user, "name", ""));
    info.wsAvatarUrl = KtwWidenUtf8(KtwScriptText(user, "avatar", ""));
    onFinish(&info, error.c_str(), 0, 0);
  });
  std::lock_guard<std::mutex> guard(g_lock);
  g_worker = std::move(worker);
}

}  // namespace

KTW_STAND_IN_EXPORT int32_t QNR_InitLoginDLL(const QNR_LoginEnv* env) {
  Count("QNR_InitLoginDLL");
  if (env) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_env = *env;
  }
  const Json::Value script = KtwReadCloudScript();
  std::this_thread::sleep_for(std::chrono::milliseconds(KtwScriptInt(script, "loginInitDelayMs", 0)));
  return KtwScriptInt(script, "loginInit", 1);
}

KTW_STAND_IN_EXPORT void QNR_ReleaseLoginDLL() {
  Count("QNR_ReleaseLoginDLL");
  g_cancel = true;
  JoinWorker();
}

KTW_STAND_IN_EXPORT int32_t QNR_AutoLoginAsync(QNR_FinishLoginFunc onFinish, HANDLE) {
  Count("QNR_AutoLoginAsync");
  StartReport(onFinish);
  return 0;
}

KTW_STAND_IN_EXPORT void QNR_CancelAutoLogin() {
  Count("QNR_CancelAutoLogin");
  g_cancel = true;
  JoinWorker();
}

KTW_STAND_IN_EXPORT int32_t QNR_ShowLoginDialog(QNR_FinishLoginFunc onFinish, QNR_OpenUrlFunc openUrl,
                                                OpenInBrowserFunc function, HWND) {
  Count("QNR_ShowLoginDialog");
  const Json::Value script = KtwReadCloudScript();
  const std::string url = KtwScriptText(script, "dialogUrl", "");
  if (!url.empty() && openUrl) openUrl(KtwWidenUtf8(url).c_str(), function);
  const int result = KtwScriptInt(script, "dialogResult", 1);
  if (result) StartReport(onFinish);
  return result;
}

KTW_STAND_IN_EXPORT int32_t QNR_IsLogin() {
  Count("QNR_IsLogin");
  return 0;
}

KTW_STAND_IN_EXPORT int KtwLoginStandInCalls(const char* name) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_calls.find(name ? name : "");
  return it == g_calls.end() ? 0 : it->second;
}

// The registry path of the last environment, for the tests.
KTW_STAND_IN_EXPORT const char* KtwLoginStandInRegPath() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_env.sProductRegPath.c_str();
}

KTW_STAND_IN_EXPORT void KtwLoginStandInReset() {
  g_cancel = true;
  JoinWorker();
  std::lock_guard<std::mutex> guard(g_lock);
  g_calls.clear();
}
