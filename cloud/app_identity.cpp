#include "cloud/app_identity.h"

#include <json/json.h>

#include <memory>
#include <string>
#include <vector>

#include "cloud/device_info.h"
#include "cloud/glue_log.h"
#include "cloud/service_state.h"
#include "platform/win32/file_api.h"
#include "platform/win32/handle.h"

namespace OstrelPDF {

namespace {

constexpr DWORD kMaxIdentityFileSize = 16u << 20;

std::string ToStd(const CQV_ByteStringView& bytes) {
  return std::string(bytes.GetChars(), static_cast<size_t>(bytes.GetLength() > 0 ? bytes.GetLength() : 0));
}

std::string Utf8(const CQV_WideString& text) {
  return ToStd(text.UTF8Encode().AsView());
}

// False when the file is missing or cannot be read whole.
bool ReadWholeFile(const CQV_WideString& path, std::string& content) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE || !file) return false;
  LARGE_INTEGER size = {};
  bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 && size.QuadPart <= kMaxIdentityFileSize;
  if (ok) {
    content.assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    ok = content.empty() ||
         (ReadFile(file, content.data(), static_cast<DWORD>(content.size()), &read, nullptr) &&
          read == content.size());
  }
  CloseHandle(file);
  return ok;
}

bool WriteWholeFile(const CQV_WideString& path, const std::string& content) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE || !file) return false;
  DWORD written = 0;
  const bool ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
                  written == content.size();
  CloseHandle(file);
  return ok;
}

bool ParseJson(const std::string& text, Json::Value& value) {
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), &value, &errors);
}

std::string CompactJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, value);
}

std::string IndentedJson(const Json::Value& value) {
  return Json::StyledWriter().write(value);
}

std::string TextMember(const Json::Value& object, const char* name) {
  const Json::Value& member = object[name];
  return member.isString() ? member.asString() : std::string();
}

}  // namespace

CBL_GetAppID::CBL_GetAppID(OstrelPDFSDK* library, const CQV_WideString& productName,
                           const CQV_WideString& language, const CQV_WideString& version)
    : m_pOPDFSDK(library), m_productName(productName), m_language(language), m_version(version) {}

CBL_GetAppID::~CBL_GetAppID() = default;

int32_t CBL_GetAppID::LoadcAppID(const QNR_AppIDRequest& request, char** outAnswer) {
  if (!m_pOPDFSDK) return kQNRUnavailable;
  return m_pOPDFSDK->LoadcAppID(request, outAnswer);
}

int32_t CBL_GetAppID::ReleaseBuffer(char* text) {
  if (!m_pOPDFSDK) return kQNRUnavailable;
  return m_pOPDFSDK->ReleaseBuffer(text);
}

CQV_WideString CBL_GetAppID::IdentityFilePath() const {
  return ServiceFolderFile(m_productName, CQV_WideString(u"cAppID.host"));
}

CQV_WideString CBL_GetAppID::GetConfigUrl() {
  if (!m_pOPDFSDK) return CQV_WideString();
  WCHAR* text = nullptr;
  CQV_WideString url;
  if (m_pOPDFSDK->getConfigUrl(&text) == 0 && text) {
    url = CQV_WideString(text);
    m_pOPDFSDK->ReleaseBuffer2(text);
  }
  return url;
}

CQV_WideString CBL_GetAppID::GetAppID() {
  const CQV_WideString local = GetLocalAppID();
  if (!local.IsEmpty()) {
    appId = local;
    return appId;
  }
  const CQV_WideString computer = ComputerNameText();
  const CQV_WideString bios = BiosManufacturer();
  const CQV_WideString mac = CQV_WideString::FromUTF8(AdapterAddressesText().c_str());
  const CQV_WideString os = WindowsVersionName();
  const QNR_AppIDRequest request = {u"",
                                    u"",
                                    computer.c_str(),
                                    bios.c_str(),
                                    mac.c_str(),
                                    os.c_str(),
                                    m_productName.c_str(),
                                    u"Varne",
                                    m_version.c_str(),
                                    m_language.c_str()};
  char* answer = nullptr;
  const int32_t result = LoadcAppID(request, &answer);
  if (result == 0 && answer) {
    GlueLog(u"m_pOPDFSDK->LoadcAppID: %s", RedactedForLog(answer).c_str());
    AcceptAppIDAnswer(CQV_ByteStringView(answer));
    if (!appId.IsEmpty()) {
      GlueLog(u"SAVE cAppID");
      SaveAppID(m_answer.AsView());
    }
  }
  if (answer) ReleaseBuffer(answer);
  return appId;
}

CQV_WideString CBL_GetAppID::GetLocalAppID() {
  const CQV_WideString path = IdentityFilePath();
  std::string content;
  if (path.IsEmpty() || !ReadWholeFile(path, content)) return CQV_WideString();
  Json::Value entries;
  if (!ParseJson(content, entries) || !entries.isArray()) return CQV_WideString();
  const CQV_WideString configUrl = GetConfigUrl();
  GlueLog(u"getConfigUrl(): %s", configUrl.c_str());
  const std::string env = Utf8(configUrl);
  const Json::Value* found = nullptr;
  for (const Json::Value& entry : entries) {
    if (!entry.isObject()) continue;
    const std::string entryEnv = TextMember(entry, "env");
    GlueLog(u"wsEnv: %s", CQV_WideString::FromUTF8(entryEnv.c_str()).c_str());
    if (entryEnv == env) {
      found = &entry;
      break;
    }
  }
  if (!found) return CQV_WideString();
  const std::string protectedAnswer = TextMember(*found, "cAppID");
  GlueLog(u"JSON_APPID_HOST_ID: %s", RedactedForLog(protectedAnswer.c_str()).c_str());
  if (protectedAnswer.empty()) return CQV_WideString();
  const CQV_ByteString key = DeviceInfoText();
  const CQV_ByteString plain = DecryptForDevice(
      CQV_ByteStringView(protectedAnswer.data(), static_cast<int32_t>(protectedAnswer.size())), key.AsView());
  // The zero fill of the cipher ends the text.
  const std::string answerText(plain.c_str(), strnlen(plain.c_str(), static_cast<size_t>(plain.GetLength())));
  Json::Value answer;
  if (!ParseJson(answerText, answer) || !answer.isObject()) return CQV_WideString();
  const std::string id = TextMember(answer, "appId");
  const std::string check = TextMember(answer, "appCheck");
  CQV_WideString result;
  if (!id.empty() &&
      VerifyServiceSignature(CQV_ByteStringView(id.data(), static_cast<int32_t>(id.size())),
                             CQV_ByteStringView(check.data(), static_cast<int32_t>(check.size()))))
    result = CQV_WideString::FromUTF8(id.c_str(), static_cast<int32_t>(id.size()));
  GlueLog(u"GetLocalAppID(): %s",
          RedactedForLog(std::u16string_view(result.c_str(), result.GetLength())).c_str());
  return result;
}

void CBL_GetAppID::AcceptAppIDAnswer(const CQV_ByteStringView& answerText) {
  Json::Value answer;
  if (!ParseJson(ToStd(answerText), answer) || !answer.isObject()) return;
  const std::string indented = IndentedJson(answer);
  m_answer = CQV_ByteString(indented.data(), static_cast<int32_t>(indented.size()));
  const std::string id = TextMember(answer, "appId");
  if (answer.isMember("appId")) appId = CQV_WideString::FromUTF8(id.c_str(), static_cast<int32_t>(id.size()));
  const std::string appCheck = TextMember(answer, "appCheck");
  const std::string deviceId = TextMember(answer, "deviceId");
  const std::string deviceCheck = TextMember(answer, "deviceCheck");
  auto view = [](const std::string& s) {
    return CQV_ByteStringView(s.data(), static_cast<int32_t>(s.size()));
  };
  if (!(VerifyServiceSignature(view(id), view(appCheck)) &&
        VerifyServiceSignature(view(deviceId), view(deviceCheck))))
    appId.Empty();
}

void CBL_GetAppID::SaveAppID(const CQV_ByteStringView& answer) {
  const CQV_ByteString key = DeviceInfoText();
  const CQV_ByteString protectedAnswer = EncryptForDevice(answer, key.AsView());
  const std::string env = Utf8(GetConfigUrl());
  const CQV_WideString path = IdentityFilePath();
  if (path.IsEmpty() || protectedAnswer.IsEmpty()) return;
  Json::Value entries(Json::arrayValue);
  std::string content;
  if (PathExists(path)) {
    if (!ReadWholeFile(path, content) || !ParseJson(content, entries) || !entries.isArray()) return;
  }
  bool replaced = false;
  for (Json::Value& entry : entries) {
    if (entry.isObject() && TextMember(entry, "env") == env) {
      entry["cAppID"] = ToStd(protectedAnswer.AsView());
      replaced = true;
      break;
    }
  }
  if (!replaced) {
    Json::Value entry(Json::objectValue);
    entry["env"] = env;
    entry["cAppID"] = ToStd(protectedAnswer.AsView());
    entries.append(entry);
  }
  WriteWholeFile(path, CompactJson(entries));
}

CQV_ByteString RefreshAppID() {
  const ProductEnv env = GetProductEnv();
  CBL_GetAppID* identity = new CBL_GetAppID(GetServiceLibrary(), env.productName, env.language, env.version);
  if (!identity) return CQV_ByteString();
  const CQV_WideString id = identity->GetAppID();
  delete identity;
  SetAppIDText(id);
  return id.UTF8Encode();
}

}  // namespace OstrelPDF
