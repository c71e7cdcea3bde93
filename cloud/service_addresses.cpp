#include "cloud/service_addresses.h"

#include <cassert>

#include "cloud/device_info.h"
#include "cloud/glue_log.h"
#include "cloud/service_state.h"
#include "core/crypto/identifier_generator.h"
#include "core/pdf/document/ostrel_info.h"
#include "platform/com/guid.h"
#include "platform/win32/file_api.h"
#include "platform/win32/handle.h"

namespace OstrelPDF {

namespace {

const WCHAR kTokenPart[] = u"&access-token=%s";

CQV_WideString GuidText(const GUID& guid) {
  CQV_WideString text;
  text.Format(u"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(guid.Data1),
              static_cast<unsigned>(guid.Data2), static_cast<unsigned>(guid.Data3), guid.Data4[0],
              guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6],
              guid.Data4[7]);
  return text;
}

CQV_WideString GenerateIdentifier(const char* path, bool document) {
  GUID guid = {};
  if (FAILED(CoCreateGuid(&guid))) return CQV_WideString();
  const CQV_ByteString prefix = BuildServiceUrl(CQV_ByteStringView(path));
  const CQV_WideString prefixText = CQV_WideString::UTF8Decode(prefix);
  if (document) {
    SetDocUserData(prefix);
    GlueLog(u"GenerateDocID s_DocUserData: %s", prefixText.c_str());
  } else {
    SetVersionUserData(prefix);
    GlueLog(u"GenerateVersionID s_VersionUserData: %s", prefixText.c_str());
  }
  CQV_WideString id = prefixText;
  id += GuidText(guid);
  return id;
}

CQV_WideString AddressWithToken(const char* serviceName, const CQV_WideString* param, bool withToken) {
  CQV_WideString addressTemplate;
  QueryServiceUrl(serviceName, addressTemplate);
  const std::u16string token = TakeUserTokenForAddress();
  CQV_WideString arguments[2];
  int32_t count = 0;
  if (param) arguments[count++] = *param;
  if (!withToken || token.empty()) {
    addressTemplate.Replace(kTokenPart, u"");
  } else {
    arguments[count++] = CQV_WideString(token.c_str(), static_cast<int32_t>(token.size()));
  }
  return FillAddressTemplate(addressTemplate, arguments, count);
}

// The state file of the identifier generator, made empty when missing; empty text on failure.
CQV_ByteString IdentifierStatePath() {
  const ProductEnv env = GetProductEnv();
  const CQV_WideString path = ServiceFolderFile(env.productName, CQV_WideString(u"cDocID.host"));
  if (path.IsEmpty()) return CQV_ByteString();
  if (!PathExists(path)) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || !file) return CQV_ByteString();
    CloseHandle(file);
  }
  // The generator opens the file with the C library, which takes '/' on every platform.
  CQV_ByteString utf8 = path.UTF8Encode();
  for (int32_t i = 0; i < utf8.GetLength(); ++i)
    if (utf8[i] == '\\') utf8.SetAt(i, '/');
  return utf8;
}

bool GenerateTimeId(const CQV_ByteStringView* prefix, CQV_ByteString& identifier) {
  identifier.Empty();
  const CQV_ByteString statePath = IdentifierStatePath();
  if (statePath.IsEmpty()) return false;
  bool ok = false;
  for (int attempt = 0; attempt < 2 && !ok; ++attempt) {
    // The second attempt starts the generator afresh from the same state file.
    if (attempt == 1 || !GetIdentifierGenerator()) {
      if (!CreateIdentifierGenerator()) break;
    }
    CQV_IdentifierGenerator* generator = GetIdentifierGenerator();
    SetStatePath(generator, statePath.AsView());
    if (prefix) SetPrefix(generator, *prefix);
    CQV_ByteString state;
    ok = Generate(generator, 0, identifier, state, prefix ? 0 : 1) >= 0 && !identifier.IsEmpty();
  }
  DestroyIdentifierGenerator();
  if (!ok) identifier.Empty();
  return ok;
}

}  // namespace

int32_t QueryServiceUrl(const char* serviceName, CQV_WideString& out) {
  return QueryServiceUrl(GetServiceLibrary(), serviceName, out);
}

int32_t QueryServiceUrl(OstrelPDFSDK* library, const char* serviceName, CQV_WideString& out) {
  WCHAR* text = nullptr;
  const int32_t result = library ? library->GetWebServiceURL(serviceName, &text) : kQNRUnavailable;
  const CQV_WideString name = CQV_WideString::FromUTF8(serviceName ? serviceName : "");
  GlueLog(u"s_pOPDFSDK->GetWebServiceURL hResult: %d \nlpsServiceName: %s\nlpwsURL: %s",
          static_cast<int>(result), name.c_str(), result == 0 && text ? text : u"");
  if (result == 0 && text) out = CQV_WideString(text);
  if (text && library) library->ReleaseBuffer2(text);
  return result;
}

CQV_WideString GetServiceDomain() {
  return GetServiceDomain(GetServiceLibrary());
}

CQV_WideString GetServiceDomain(OstrelPDFSDK* library) {
  CQV_WideString domain;
  if (QueryServiceUrl(library, "qnr_domain", domain) != 0) domain.Empty();
  return domain;
}

CQV_ByteString BuildServiceUrl(const CQV_ByteStringView& path) {
  CQV_ByteString url = GetServiceDomain().UTF8Encode();
  url += "/";
  url += path;
  return url;
}

CQV_WideString GenerateDocID() {
  return GenerateIdentifier("cDocID/", true);
}

CQV_WideString GenerateVersionID() {
  return GenerateIdentifier("cVersionID/", false);
}

CQV_WideString FillAddressTemplate(const CQV_WideString& addressTemplate, const CQV_WideString* arguments,
                                   int32_t count) {
  CQV_WideString result;
  int32_t used = 0;
  const int32_t length = addressTemplate.GetLength();
  for (int32_t i = 0; i < length; ++i) {
    if (addressTemplate[i] == u'%' && i + 1 < length && addressTemplate[i + 1] == u's') {
      if (used < count) result += arguments[used];
      ++used;
      ++i;
      continue;
    }
    result += addressTemplate[i];
  }
  return result;
}

CQV_WideString HomePageUrl(const CQV_WideString& param, bool withToken) {
  if (param.IsEmpty()) return CQV_WideString();
  return AddressWithToken("qnr_access_homepage", &param, withToken);
}

CQV_WideString MessageCenterUrl() {
  return AddressWithToken("qnr_message_center", nullptr, true);
}

void GetZavuvizuvIds(RIRE_Document* document, CQV_ByteString* docId, CQV_ByteString* versionId) {
  assert(document && "document");
  if (!document || (!docId && !versionId)) return;
  RIRE_OstrelInfo* identity = new RIRE_OstrelInfo(document);
  if (!identity) return;
  if (identity->HasIdentity()) {
    CQV_ByteString value;
    if (docId && identity->GetID(kOstrelDocID, value)) *docId = value;
    value.Empty();
    if (versionId && identity->GetID(kOstrelVersionID, value)) *versionId = value;
  }
  delete identity;
}

void SetZavuvizuvIds(RIRE_Document* document, const CQV_WideString* docId, const CQV_WideString* versionId) {
  assert(document && "document");
  if (!document || (!docId && !versionId)) return;
  RIRE_OstrelInfo* identity = new RIRE_OstrelInfo(document);
  if (!identity) return;
  identity->HasIdentity();
  if (docId) identity->SetID(kOstrelDocID, docId->UTF8Encode());
  if (versionId) identity->SetID(kOstrelVersionID, versionId->UTF8Encode());
  identity->WriteToDocument(0);
  delete identity;
}

CQV_ByteString NewTimeId() {
  CQV_ByteString identifier;
  GenerateTimeId(nullptr, identifier);
  return identifier;
}

bool NewTimeId(const CQV_ByteStringView& text, CQV_WideString& identifier) {
  CQV_ByteString bytes;
  if (!GenerateTimeId(&text, bytes)) return false;
  identifier = CQV_WideString::UTF8Decode(bytes);
  return true;
}

CQV_WideString NewTimeBasedIdentifier(bool version) {
  const CQV_ByteString id = NewTimeId();
  if (id.IsEmpty()) return CQV_WideString();
  CQV_ByteString text =
      BuildServiceUrl(CQV_ByteStringView(version ? "generateTime/cVersionID/" : "generateTime/cDocID/"));
  text += id;
  return CQV_WideString::UTF8Decode(text);
}

}  // namespace OstrelPDF

void ReadCloudIds(RIRE_Document* document, CQV_ByteString& docId, CQV_ByteString& versionId) {
  OstrelPDF::GetZavuvizuvIds(document, &docId, &versionId);
}
