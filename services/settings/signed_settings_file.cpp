#include "services/settings/signed_settings_file.h"

#include "core/crypto/rsa.h"
#include "core/crypto/signing_key_store.h"
#include "core/runtime/base64.h"
#include "platform/win32/file_api.h"
#include "services/settings/strict_base64.h"
#include "services/util/file_paths.h"

namespace {

constexpr char kSignOpen[] = "<Sign>";
constexpr char kSignClose[] = "</Sign>";

bool AppendToFile(const CQV_WideString& path, const CQV_ByteString& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE || !file) return false;
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  DWORD written = 0;
  const bool ok = SetFilePointerEx(file, zero, nullptr, FILE_END) &&
                  WriteFile(file, bytes.GetPtr(), static_cast<DWORD>(bytes.GetLength()), &written, nullptr) &&
                  written == static_cast<DWORD>(bytes.GetLength()) && FlushFileBuffers(file);
  CloseHandle(file);
  return ok;
}

}  // namespace

CQV_ByteString GetSettingsVerifyKey() {
  CQV_ByteString key;
  CQV_Base64Decoder(u'=').Decode(CQV_ByteStringView(KTW_SETTINGS_VERIFY_KEY), key);
  return key;
}

bool MakeSignatureElement(const CQV_WideString& text, CQV_ByteString& element) {
  element.Empty();
  // Read for each signature rather than kept: a key provisioned or replaced later is used at once.
  CQV_ByteString key;
  if (!LoadSettingsSigningKey(key)) return false;
  CQV_ByteString signature;
  if (!RSASign(text.UTF8Encode(), key, signature)) return false;
  CQV_ByteString encoded;
  CQV_Base64Encoder(u'=').Encode(signature, encoded);
  element = kSignOpen;
  element += encoded;
  element += kSignClose;
  return true;
}

int32_t SignSettingsFile(CQV_WideString path) {
  CQV_WideString text;
  ReadFileToString(path, text);
  CQV_ByteString element;
  if (!MakeSignatureElement(text, element)) return 0;
  return AppendToFile(path, element) ? 1 : 0;
}

SettingsFileCheck ReadVerifiedSettingsText(const CQV_WideString& path, CQV_ByteString& data) {
  data.Empty();
  CQV_WideString text;
  if (!ReadFileToString(path, text)) return SettingsFileCheck::Unreadable;
  const int32_t open = text.Find(u"<Sign>");
  const int32_t close = text.Find(u"</Sign>");
  constexpr int32_t kOpenLength = sizeof(kSignOpen) - 1;
  if (open <= 0 || close < open + kOpenLength) return SettingsFileCheck::Unverified;
  const CQV_ByteString signedData = text.Left(open).UTF8Encode();
  const CQV_ByteString signatureText = text.Mid(open + kOpenLength, close - open - kOpenLength).UTF8Encode();
  CQV_ByteString signature;
  if (signatureText.IsEmpty() || !DecodeStrictBase64(signatureText, signature))
    return SettingsFileCheck::Unverified;
  if (!RSAVerify(signedData, signature, GetSettingsVerifyKey())) return SettingsFileCheck::Unverified;
  data = signedData;
  return SettingsFileCheck::Verified;
}

int32_t VerifySettingsFile(CQV_WideString path) {
  CQV_ByteString data;
  return ReadVerifiedSettingsText(path, data) == SettingsFileCheck::Verified ? 1 : 0;
}
