// The stand-in rights-management library RMSEncryption.dll. It answers from a script, a JSON
// file named by KTW_RMS_SCRIPT and read again at every call (so a test can change the answers
// between calls):
//
//   {"available": 1,            CheckRMSIsAvailable's answer (default 1)
//    "silentSignIn": 1,         0: GetIssuerCount fails when asked silently (default 1)
//    "issuers": [{"name": "Contoso", "templates": ["Confidential", "Internal"]}],
//    "failTemplates": "Contoso", GetTemplateCount fails for that issuer
//    "custom": [{"name": "Mine", "value": 5, "text": "my own"}, {"value": 6}],  (no name: unusable)
//    "keyFile": "/path/key",    the key material RMSEncrypt seals with; without it nothing is protected
//    "refuse": 0}               1: RMSEncrypt refuses, as when the user is not allowed
//
// Without a script the client is available but knows no issuers, and nothing can be protected.
// Every call is appended to the file named by KTW_RMS_LOG, when set, so that tests can check the
// arguments. The protected document is protected_document.h's; rms-open opens it again.
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/outside/rms/protected_document.h"
#include "platform/outside/rms/rms_script.h"
#include "platform/outside/rms_encryption_interface.h"
#include "platform/outside/stand_in_system.h"
#include "platform/win32/utf16.h"

namespace {

int ScriptInt(const Json::Value& script, const char* name, int fallback) {
  return script[name].isInt() ? script[name].asInt() : fallback;
}

void Note(const std::string& line) {
  const std::string log = KtwStandInSetting("KTW_RMS_LOG");
  if (log.empty()) return;
  std::ofstream(KtwStandInPath(log), std::ios::app | std::ios::binary) << line << "\n";
}

std::string Narrow(const WCHAR* text) {
  return text ? KtwUtf16ToUtf8(text) : std::string("(null)");
}

// The texts handed out stay valid until the same kind of text is asked for again (the issuer
// names until the next count of issuers), as the add-in relies on.
struct HandedOut {
  std::mutex lock;
  std::vector<std::u16string> issuers;
  std::deque<std::u16string> templates;
  std::deque<std::u16string> custom;
  int32_t mode = 0;
  std::u16string wrapperPath;
};

HandedOut& State() {
  static HandedOut state;  // goes with the library when it is unloaded
  return state;
}

const Json::Value* FindIssuer(const Json::Value& script, const WCHAR* name, int32_t number) {
  const Json::Value& issuers = script["issuers"];
  if (!name || !issuers.isArray() || number < 0 || number >= static_cast<int32_t>(issuers.size()))
    return nullptr;
  const Json::Value& issuer = issuers[number];
  return issuer["name"].asString() == KtwUtf16ToUtf8(name) ? &issuer : nullptr;
}

}  // namespace

KTW_STAND_IN_EXPORT int32_t CheckRMSIsAvailable(const WCHAR* vpdfRmsPath, int32_t appType, HWND,
                                                int32_t flag) {
  Note("CheckRMSIsAvailable path=" + Narrow(vpdfRmsPath) + " appType=" + std::to_string(appType) +
       " flag=" + std::to_string(flag));
  return vpdfRmsPath && ScriptInt(ReadRmsScript(), "available", 1) ? 1 : 0;
}

KTW_STAND_IN_EXPORT int32_t GetIssuerCount(int32_t silent, HWND, int32_t* count) {
  Note("GetIssuerCount silent=" + std::to_string(silent));
  const Json::Value script = ReadRmsScript();
  if (!count || (silent && !ScriptInt(script, "silentSignIn", 1))) return 0;
  HandedOut& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.issuers.clear();
  for (const Json::Value& issuer : script["issuers"])
    state.issuers.push_back(KtwUtf8ToUtf16(issuer["name"].asString()));
  *count = static_cast<int32_t>(state.issuers.size());
  return 1;
}

KTW_STAND_IN_EXPORT int32_t GetIssuer(int32_t number, HWND, const WCHAR** name) {
  Note("GetIssuer " + std::to_string(number));
  HandedOut& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  if (!name || number < 0 || number >= static_cast<int32_t>(state.issuers.size())) return 0;
  *name = state.issuers[number].c_str();
  return 1;
}

KTW_STAND_IN_EXPORT int32_t GetTemplateCount(int32_t useCache, const WCHAR* issuerName, int32_t issuer,
                                             int32_t refresh, HWND, int32_t* count) {
  Note("GetTemplateCount cache=" + std::to_string(useCache) + " issuer=" + Narrow(issuerName) +
       " number=" + std::to_string(issuer) + " refresh=" + std::to_string(refresh));
  const Json::Value script = ReadRmsScript();
  const Json::Value* found = FindIssuer(script, issuerName, issuer);
  if (!found || !count || script["failTemplates"].asString() == Narrow(issuerName)) return 0;
  *count = static_cast<int32_t>((*found)["templates"].size());
  return 1;
}

KTW_STAND_IN_EXPORT int32_t GetTemplateName(int32_t number, const WCHAR* issuerName, int32_t issuer, HWND,
                                            const WCHAR** name) {
  const Json::Value script = ReadRmsScript();
  const Json::Value* found = FindIssuer(script, issuerName, issuer);
  if (!found || !name || number < 0 || number >= static_cast<int32_t>((*found)["templates"].size())) return 0;
  HandedOut& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.templates.push_back(KtwUtf8ToUtf16((*found)["templates"][number].asString()));
  if (state.templates.size() > 4096) state.templates.pop_front();
  *name = state.templates.back().c_str();
  return 1;
}

KTW_STAND_IN_EXPORT void GetCustomTemplateCount(int32_t* count) {
  Note("GetCustomTemplateCount");
  if (count) *count = static_cast<int32_t>(ReadRmsScript()["custom"].size());
}

KTW_STAND_IN_EXPORT void GetCustomTemplateInfo(int32_t number, int32_t* value, const WCHAR** name,
                                               const WCHAR** text, HWND) {
  const Json::Value custom = ReadRmsScript()["custom"];
  if (name) *name = nullptr;
  if (text) *text = nullptr;
  if (!custom.isArray() || number < 0 || number >= static_cast<int32_t>(custom.size())) return;
  const Json::Value& entry = custom[number];
  if (value) *value = entry["value"].isInt() ? entry["value"].asInt() : 0;
  HandedOut& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  if (state.custom.size() > 4096) state.custom.clear();
  if (name && entry["name"].isString()) {
    state.custom.push_back(KtwUtf8ToUtf16(entry["name"].asString()));
    *name = state.custom.back().c_str();
  }
  if (text && entry["text"].isString()) {
    state.custom.push_back(KtwUtf8ToUtf16(entry["text"].asString()));
    *text = state.custom.back().c_str();
  }
}

KTW_STAND_IN_EXPORT void SetProtectionMode(int32_t mode) {
  Note("SetProtectionMode " + std::to_string(mode));
  HandedOut& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.mode = mode;
}

KTW_STAND_IN_EXPORT void SetWrapperPath(const WCHAR* wrapperPath) {
  Note("SetWrapperPath " + Narrow(wrapperPath));
  HandedOut& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.wrapperPath = wrapperPath ? wrapperPath : u"";
}

KTW_STAND_IN_EXPORT int32_t RMSEncrypt(const WCHAR* issuerName, int32_t issuer, const WCHAR* templateName,
                                       int32_t templateIndex, int32_t custom, WCHAR* outputPath, HWND) {
  Note("RMSEncrypt issuer=" + Narrow(issuerName) + " number=" + std::to_string(issuer) +
       " template=" + Narrow(templateName) + " index=" + std::to_string(templateIndex) +
       " custom=" + std::to_string(custom) + " output=" + Narrow(outputPath));
  const Json::Value script = ReadRmsScript();
  std::u16string wrapper;
  int32_t mode = 0;
  {
    HandedOut& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    wrapper = state.wrapperPath;
    mode = state.mode;
  }
  if (!issuerName || !templateName || !outputPath || ScriptInt(script, "refuse", 0)) return 0;
  // The output path buffer is the caller's fixed array: never read past it.
  size_t length = 0;
  while (length < kRmsOutputPathLength && outputPath[length]) ++length;
  if (length == 0 || length == kRmsOutputPathLength || mode != 1 || wrapper.empty()) return 0;
  const std::string output = KtwNativePath(std::u16string_view(outputPath, length));
  RmsSeal seal{RmsScriptKeyFile(), KtwUtf16ToUtf8(issuerName), KtwUtf16ToUtf8(templateName)};
  std::string why;
  if (!WriteProtectedDocument(KtwNativePath(wrapper), output, output, seal, why)) {
    Note("RMSEncrypt refused: " + why);
    return 0;
  }
  return 1;
}
