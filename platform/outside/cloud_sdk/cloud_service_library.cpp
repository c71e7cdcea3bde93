// Stand-in for the cloud service library: answers from the script (cloud_script.h), signs the
// application and device identifiers it issues with its own key (stand_in_crypto.h) (or, with the
// script's "foreignSigner", with a key of some other service), and counts the calls it received
// for the tests.
//
// Script members: "initResult", "initDelayMs", "initHang" (QNR_InitDLL holds its caller until
// the test ends the hang, at most a minute), "urls" {service name: address}, "configUrl",
// "appIdResult", "appId", "deviceId", "badDeviceSignature", "foreignSigner", "uploadResults"
// [status, ...] (one per upload call of any kind, the last one repeated), "uploadDelayMs" (each
// upload call answers after that long, at most a minute), "modifyResult".
//
// With the environment setting KTW_CLOUD_JOURNAL, every upload, version change, rights and
// notification call appends one line to that file: a compact JSON object with "call" and the
// fields of the record it received (texts as UTF-8), so a test, in this process or another, sees
// what reached the service.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/outside/cloud_script.h"
#include "platform/outside/cloud_sdk/signing_key.h"  // written by the build into its folder
#include "platform/outside/service_exports.h"
#include "platform/outside/stand_in_crypto.h"
#include "platform/win32/utf16.h"

namespace {

std::mutex g_lock;
std::map<std::string, int> g_calls;
std::u16string g_lastToken;
std::u16string g_lastRequest[10];
size_t g_uploadIndex = 0;

std::mutex g_hangLock;
std::condition_variable g_hangEnded;
bool g_hangOver = false;  // g_hangLock
int g_hanging = 0;        // g_hangLock

void HangUntilReleased() {
  std::unique_lock<std::mutex> lock(g_hangLock);
  ++g_hanging;
  g_hangEnded.wait_for(lock, std::chrono::minutes(1), [] { return g_hangOver; });
  --g_hanging;
}

void Count(const char* name) {
  std::lock_guard<std::mutex> guard(g_lock);
  ++g_calls[name];
}

char* NarrowCopy(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

WCHAR* WideCopy(const std::u16string& text) {
  WCHAR* copy = static_cast<WCHAR*>(std::malloc((text.size() + 1) * sizeof(WCHAR)));
  if (copy) {
    std::memcpy(copy, text.data(), text.size() * sizeof(WCHAR));
    copy[text.size()] = 0;
  }
  return copy;
}

// The keys live until the library is unloaded: the glue unloads it when the service stops, and
// a key left behind then would be lost.
const KtwStandInRsaKey* OwnKey() {
  static const std::unique_ptr<KtwStandInRsaKey> key = KtwStandInRsaKey::FromPem(kStandInSigningKeyPem);
  return key.get();
}

// The key of a service the glue does not know.
const KtwStandInRsaKey* ForeignKey() {
  static const std::unique_ptr<KtwStandInRsaKey> key = KtwStandInRsaKey::Generate(1024);
  return key.get();
}

// The service's signature: the SHA-1 digest of the message raised to the private exponent as it
// is (no padding, no digest identifier), minimal big-endian bytes, base64. Empty on failure.
std::string Signature(const std::string& message, const KtwStandInRsaKey* key) {
  unsigned char digest[20];
  if (!key || !KtwStandInSha1(message.data(), message.size(), digest)) return std::string();
  const size_t size = key->Size();
  if (size < sizeof digest) return std::string();
  std::vector<unsigned char> block(size, 0), signature;
  std::memcpy(block.data() + size - sizeof digest, digest, sizeof digest);
  if (!key->Raw(block, signature) || signature.empty()) return std::string();
  size_t first = 0;
  while (first + 1 < signature.size() && signature[first] == 0) ++first;
  return KtwStandInBase64(signature.data() + first, signature.size() - first);
}

std::u16string Text(const WCHAR* text) {
  return text ? std::u16string(text) : std::u16string();
}

// One line of the journal; calls of several threads never mix their lines.
void Journal(const char* call, Json::Value fields) {
  const std::string path = KtwStandInSetting("KTW_CLOUD_JOURNAL");
  if (path.empty()) return;
  fields["call"] = call;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  const std::string line = Json::writeString(writer, fields) + "\n";
  std::lock_guard<std::mutex> guard(g_lock);
  std::ofstream out(KtwStandInPath(path), std::ios::binary | std::ios::app);
  out << line;
}

int UploadResult(const char* name) {
  Count(name);
  const Json::Value script = KtwReadCloudScript();
  const int delay = std::min(KtwScriptInt(script, "uploadDelayMs", 0), 60000);
  if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  const Json::Value& results = script["uploadResults"];
  std::lock_guard<std::mutex> guard(g_lock);
  if (!results.isArray() || results.empty()) return 0;
  const Json::Value& value =
      results[static_cast<Json::ArrayIndex>(std::min<size_t>(g_uploadIndex, results.size() - 1))];
  ++g_uploadIndex;
  return value.isInt() ? value.asInt() : 0;
}

}  // namespace

KTW_STAND_IN_EXPORT int32_t QNR_InitDLL(uint32_t* value, const QNR_InitInfo* info, char** outText) {
  Count("QNR_InitDLL");
  const Json::Value script = KtwReadCloudScript();
  const int delay = KtwScriptInt(script, "initDelayMs", 0);
  if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
  if (script["initHang"].isBool() && script["initHang"].asBool()) HangUntilReleased();
  if (value) *value = 0;
  if (outText) *outText = NarrowCopy(info && info->sProductName ? info->sProductName : "");
  return KtwScriptInt(script, "initResult", 0);
}

KTW_STAND_IN_EXPORT int32_t QNR_GetWebServiceURL(const char* serviceName, WCHAR** outUrl) {
  Count("QNR_GetWebServiceURL");
  if (!serviceName || !outUrl) return 1;
  const Json::Value script = KtwReadCloudScript();
  const Json::Value& urls = script["urls"];
  std::string url;
  if (urls.isObject() && urls[serviceName].isString()) {
    url = urls[serviceName].asString();
  } else if (!std::strcmp(serviceName, "qnr_domain")) {
    url = "https://docs.ostrel.test";
  } else if (!std::strcmp(serviceName, "qnr_access_homepage")) {
    url = "https://docs.ostrel.test/home?doc=%s&access-token=%s";
  } else if (!std::strcmp(serviceName, "qnr_message_center")) {
    url = "https://docs.ostrel.test/messages?view=all&access-token=%s";
  } else {
    return 4;
  }
  *outUrl = WideCopy(KtwWidenUtf8(url));
  return 0;
}

KTW_STAND_IN_EXPORT int32_t QNR_getConfigUrl(WCHAR** outUrl) {
  Count("QNR_getConfigUrl");
  if (!outUrl) return 1;
  *outUrl = WideCopy(
      KtwWidenUtf8(KtwScriptText(KtwReadCloudScript(), "configUrl", "https://config.ostrel.test/v1")));
  return 0;
}

KTW_STAND_IN_EXPORT void QNR_ReleaseBuffer2(WCHAR* text) {
  Count("QNR_ReleaseBuffer2");
  std::free(text);
}

KTW_STAND_IN_EXPORT void QNR_ReleaseBuffer(char* text) {
  Count("QNR_ReleaseBuffer");
  std::free(text);
}

KTW_STAND_IN_EXPORT int32_t QNR_SetUserToken(const WCHAR* token) {
  Count("QNR_SetUserToken");
  std::lock_guard<std::mutex> guard(g_lock);
  g_lastToken = Text(token);
  return 0;
}

KTW_STAND_IN_EXPORT int32_t QNR_LoadcAppID(QNR_AppIDRequest request, char** outAnswer) {
  Count("QNR_LoadcAppID");
  {
    std::lock_guard<std::mutex> guard(g_lock);
    const WCHAR* fields[10] = {request.wsReserved1,   request.wsReserved2, request.wsDeviceName,
                               request.wsDeviceModel, request.wsMac,       request.wsOS,
                               request.wsProductName, request.wsCompany,   request.wsProductVersion,
                               request.wsLanguage};
    for (int i = 0; i < 10; ++i) g_lastRequest[i] = Text(fields[i]);
  }
  const Json::Value script = KtwReadCloudScript();
  const int result = KtwScriptInt(script, "appIdResult", 0);
  if (result != 0 || !outAnswer) return result;
  const KtwStandInRsaKey* key =
      script["foreignSigner"].isBool() && script["foreignSigner"].asBool() ? ForeignKey() : OwnKey();
  const std::string appId = KtwScriptText(script, "appId", "app-0001");
  const std::string deviceId = KtwScriptText(script, "deviceId", "dev-0001");
  Json::Value answer(Json::objectValue);
  answer["appId"] = appId;
  answer["appCheck"] = Signature(appId, key);
  answer["deviceId"] = deviceId;
  const bool badDevice = script["badDeviceSignature"].isBool() && script["badDeviceSignature"].asBool();
  answer["deviceCheck"] = Signature(badDevice ? deviceId + "x" : deviceId, key);
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  *outAnswer = NarrowCopy(Json::writeString(writer, answer));
  return 0;
}

KTW_STAND_IN_EXPORT int32_t QNR_UpLoadDocID(const QNR_DocInfo* document) {
  Json::Value fields(Json::objectValue);
  if (document) {
    fields["lpwsAppID"] = KtwUtf16ToUtf8(document->lpwsAppID);
    fields["lpwsDocID"] = KtwUtf16ToUtf8(document->lpwsDocID);
    fields["lpwsDocName"] = KtwUtf16ToUtf8(document->lpwsDocName);
    fields["lpwsDocCreateTime"] = KtwUtf16ToUtf8(document->lpwsDocCreateTime);
    fields["lpwsDocModifiedTime"] = KtwUtf16ToUtf8(document->lpwsDocModifiedTime);
    fields["lpwsDocParentID"] = KtwUtf16ToUtf8(document->lpwsDocParentID);
    fields["lpwsUserID"] = KtwUtf16ToUtf8(document->lpwsUserID);
    fields["lpwsOriginalAuthor"] = KtwUtf16ToUtf8(document->lpwsOriginalAuthor);
    fields["lpwsCallerText"] = KtwUtf16ToUtf8(document->lpwsCallerText);
    fields["lpwsZavuvizuvNotification"] = KtwUtf16ToUtf8(document->lpwsZavuvizuvNotification);
  }
  const int result = UploadResult("QNR_UpLoadDocID");
  fields["result"] = result;
  Journal("QNR_UpLoadDocID", fields);
  return result;
}

KTW_STAND_IN_EXPORT int32_t QNR_UpLoadVersionID(const QNR_VersionInfo* version) {
  Json::Value fields(Json::objectValue);
  if (version) {
    fields["lpwsAppID"] = KtwUtf16ToUtf8(version->lpwsAppID);
    fields["lpwsDocID"] = KtwUtf16ToUtf8(version->lpwsDocID);
    fields["lpwsVersionID"] = KtwUtf16ToUtf8(version->lpwsVersionID);
    fields["lpwsDocName"] = KtwUtf16ToUtf8(version->lpwsDocName);
    fields["lpwsDocPath"] = KtwUtf16ToUtf8(version->lpwsDocPath);
    fields["lpwsDocURI"] = KtwUtf16ToUtf8(version->lpwsDocURI);
    fields["lpwsDocCreateTime"] = KtwUtf16ToUtf8(version->lpwsDocCreateTime);
    fields["lpwsVersionParentID"] = KtwUtf16ToUtf8(version->lpwsVersionParentID);
    fields["lpwsUserID"] = KtwUtf16ToUtf8(version->lpwsUserID);
    fields["dwDocSize"] = version->dwDocSize;
    fields["dwDocPageCount"] = version->dwDocPageCount;
  }
  const int result = UploadResult("QNR_UpLoadVersionID");
  fields["result"] = result;
  Journal("QNR_UpLoadVersionID", fields);
  return result;
}

KTW_STAND_IN_EXPORT int32_t QNR_UpLoadOPDF(const QNR_OPDFInfo* upload) {
  Json::Value fields(Json::objectValue);
  if (upload) {
    fields["lpwsAppID"] = KtwUtf16ToUtf8(upload->lpwsAppID);
    fields["lpwsDocID"] = KtwUtf16ToUtf8(upload->lpwsDocID);
    fields["lpwsDocName"] = KtwUtf16ToUtf8(upload->lpwsDocName);
    fields["lpwsDocCreateTime"] = KtwUtf16ToUtf8(upload->lpwsDocCreateTime);
    fields["lpwsDocModifiedTime"] = KtwUtf16ToUtf8(upload->lpwsDocModifiedTime);
    fields["lpwsDocParentID"] = KtwUtf16ToUtf8(upload->lpwsDocParentID);
    fields["lpwsUserID"] = KtwUtf16ToUtf8(upload->lpwsUserID);
    fields["lpwsOriginalAuthor"] = KtwUtf16ToUtf8(upload->lpwsOriginalAuthor);
    fields["lpwsCallerText"] = KtwUtf16ToUtf8(upload->lpwsCallerText);
    fields["lpwsZavuvizuvNotification"] = KtwUtf16ToUtf8(upload->lpwsZavuvizuvNotification);
    fields["lpwsVersionID"] = KtwUtf16ToUtf8(upload->lpwsVersionID);
    fields["lpwsDocPath"] = KtwUtf16ToUtf8(upload->lpwsDocPath);
    fields["lpwsDocURI"] = KtwUtf16ToUtf8(upload->lpwsDocURI);
    fields["lpwsVersionParentID"] = KtwUtf16ToUtf8(upload->lpwsVersionParentID);
    fields["dwDocSize"] = upload->dwDocSize;
    fields["lDocPageCount"] = upload->lDocPageCount;
  }
  const int result = UploadResult("QNR_UpLoadOPDF");
  fields["result"] = result;
  Journal("QNR_UpLoadOPDF", fields);
  return result;
}

KTW_STAND_IN_EXPORT int32_t QNR_ModifyDocVersion(const char* token, const char* json) {
  Count("QNR_ModifyDocVersion");
  const int result = KtwScriptInt(KtwReadCloudScript(), "modifyResult", 0);
  Json::Value fields(Json::objectValue);
  fields["token"] = token ? token : "";
  fields["json"] = json ? json : "";
  fields["result"] = result;
  Journal("QNR_ModifyDocVersion", fields);
  return result;
}

KTW_STAND_IN_EXPORT int32_t QNR_UploadDRMInfo(const WCHAR* appId, uintptr_t value1, uintptr_t value2) {
  Count("QNR_UploadDRMInfo");
  Json::Value fields(Json::objectValue);
  fields["appId"] = KtwUtf16ToUtf8(appId);
  fields["value1"] = static_cast<Json::UInt64>(value1);
  fields["value2"] = static_cast<Json::UInt64>(value2);
  Journal("QNR_UploadDRMInfo", fields);
  return 0;
}

KTW_STAND_IN_EXPORT uint32_t QNR_AddDrmPermission(const char* json, char** outAnswer) {
  Count("QNR_AddDrmPermission");
  Json::Value fields(Json::objectValue);
  fields["json"] = json ? json : "";
  Journal("QNR_AddDrmPermission", fields);
  if (outAnswer) *outAnswer = NarrowCopy("{\"granted\":true}");
  return 0;
}

#ifndef KTW_STANDIN_WITHOUT_EMAIL_EXPORT
KTW_STAND_IN_EXPORT uint32_t QNR_SendEmailNotification(const char* text, const WCHAR* text1,
                                                       const WCHAR* text2, const WCHAR* text3,
                                                       const WCHAR* text4) {
  Count("QNR_SendEmailNotification");
  Json::Value fields(Json::objectValue);
  fields["text"] = text ? text : "";
  Json::Value texts(Json::arrayValue);
  for (const WCHAR* each : {text1, text2, text3, text4}) texts.append(KtwUtf16ToUtf8(each));
  fields["texts"] = texts;
  Journal("QNR_SendEmailNotification", fields);
  return 0;
}
#endif

// For the tests: how often an export was called, the last token and identity request, and a
// reset of all of it.
KTW_STAND_IN_EXPORT int KtwCloudStandInCalls(const char* name) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto it = g_calls.find(name ? name : "");
  return it == g_calls.end() ? 0 : it->second;
}

KTW_STAND_IN_EXPORT const WCHAR* KtwCloudStandInLastToken() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_lastToken.c_str();
}

KTW_STAND_IN_EXPORT const WCHAR* KtwCloudStandInLastRequest(int index) {
  std::lock_guard<std::mutex> guard(g_lock);
  return index >= 0 && index < 10 ? g_lastRequest[index].c_str() : nullptr;
}

// Calls held by "initHang" right now, and the end of the hang for all of them.
KTW_STAND_IN_EXPORT int KtwCloudStandInHanging() {
  std::lock_guard<std::mutex> guard(g_hangLock);
  return g_hanging;
}

KTW_STAND_IN_EXPORT void KtwCloudStandInEndHang() {
  {
    std::lock_guard<std::mutex> guard(g_hangLock);
    g_hangOver = true;
  }
  g_hangEnded.notify_all();
}

KTW_STAND_IN_EXPORT void KtwCloudStandInReset() {
  {
    std::lock_guard<std::mutex> guard(g_hangLock);
    g_hangOver = false;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  g_calls.clear();
  g_lastToken.clear();
  for (auto& field : g_lastRequest) field.clear();
  g_uploadIndex = 0;
}
