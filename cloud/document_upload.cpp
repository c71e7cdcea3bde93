#include "cloud/document_upload.h"

#include <json/json.h>

#include <atomic>
#include <cassert>
#include <string>

#include "cloud/app_identity.h"
#include "cloud/device_info.h"
#include "cloud/glue_log.h"
#include "cloud/service_addresses.h"
#include "cloud/service_state.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/writer/pdf_creator.h"
#include "platform/win32/file_api.h"
#include "platform/win32/system_info.h"
#include "platform/win32/system_time.h"
#include "platform/win32/thread_api.h"

namespace OstrelPDF {

namespace {

constexpr DWORD kServiceWaitMs = 5000;
constexpr DWORD kVersionRegistrationWaitMs = 5000;
constexpr DWORD kMaxUserName = 259;
const char16_t kZavuvizuvNotification[] = u"Varne";

std::u16string Units(const CQV_WideString& text) {
  return std::u16string(text.c_str(), static_cast<size_t>(text.GetLength()));
}

std::u16string Units(const CQV_WideString* text) {
  return text ? Units(*text) : std::u16string();
}

bool IsEmpty(const CQV_WideString* text) {
  return !text || text->IsEmpty();
}

// The user the records name: empty for nobody signed in.
std::u16string UserIdForService() {
  const LoginUserInfo user = GetUserInfo();
  return user.wsUserid == u"anonymous" ? std::u16string() : user.wsUserid;
}

// A registration request owns copies of its texts; its worker frees it.
struct RegistrationRequest : public CQV_Object {
  bool version = false;
  std::u16string path;
  std::u16string docId;
  std::u16string versionId;
  std::u16string docName;
  std::u16string parentVersionId;
  std::u16string callerText;
  uint32_t size = 0;
  uint32_t pageCount = 0;
};

DWORD RegistrationWorker(LPVOID parameter) {
  RegistrationRequest* request = static_cast<RegistrationRequest*>(parameter);
  OstrelPDFSDK* library = HoldServiceLibrary();
  int32_t result = kQNRUnavailable;
  if (library) {
    const std::u16string appId = Units(GetAppIDText());
    const std::u16string time = Units(CurrentTimeText());
    const std::u16string user = UserIdForService();
    if (request->version) {
      QNR_VersionInfo info{};
      info.lpwsAppID = appId.c_str();
      info.lpwsDocID = request->docId.c_str();
      info.lpwsVersionID = request->versionId.c_str();
      info.lpwsDocName = request->docName.c_str();
      info.lpwsDocPath = request->path.c_str();
      info.lpwsDocURI = u"";
      info.lpwsDocCreateTime = time.c_str();
      info.lpwsVersionParentID = request->parentVersionId.c_str();
      info.lpwsUserID = user.c_str();
      info.dwDocSize = request->size;
      info.dwDocPageCount = request->pageCount;
      result = library->UpLoadVersionID(&info);
    } else {
      const std::u16string author = Units(AuthorText());
      QNR_DocInfo info{};
      info.lpwsAppID = appId.c_str();
      info.lpwsDocID = request->docId.c_str();
      info.lpwsDocName = request->docName.c_str();
      info.lpwsDocCreateTime = time.c_str();
      info.lpwsDocModifiedTime = time.c_str();
      info.lpwsDocParentID = u"";
      info.lpwsUserID = user.c_str();
      info.lpwsOriginalAuthor = author.c_str();
      info.lpwsCallerText = request->callerText.c_str();
      info.lpwsZavuvizuvNotification = kZavuvizuvNotification;
      result = library->UpLoadDocID(&info);
    }
  }
  DropServiceLibrary(library);
  delete request;
  return result == 0 ? 1 : 0;
}

HANDLE StartRegistration(RegistrationRequest* request) {
  if (!request) return nullptr;
  HANDLE thread = CreateThread(nullptr, 0, &RegistrationWorker, request, 0, nullptr);
  if (!thread) delete request;
  return thread;
}

// The identifiers of the open document or of the file; false when the file cannot be opened.
bool ReadIdentifiers(RIRE_Document* document, const CQV_WideString& path, CQV_ByteString& docId,
                     CQV_ByteString& versionId, int32_t* pageCount) {
  if (document) {
    GetZavuvizuvIds(document, &docId, &versionId);
    if (pageCount) *pageCount = document->GetPageCount();
    return true;
  }
  RIRE_Parser parser;
  if (parser.StartParse(path.c_str()) != 0 || !parser.GetDocument()) {
    parser.CloseParser();
    return false;
  }
  GetZavuvizuvIds(parser.GetDocument(), &docId, &versionId);
  if (pageCount) *pageCount = parser.GetDocument()->GetPageCount();
  parser.CloseParser();
  return true;
}

// A name beside target that no other process or call uses (the target's name, the process id
// and a counter), created empty to hold it. Empty when none can be made.
std::u16string ReserveTemporaryBeside(const CQV_WideString& target) {
  static std::atomic<uint32_t> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    CQV_WideString name = target;
    CQV_WideString suffix;
    suffix.Format(u".%u-%u.opdf.tmp", static_cast<unsigned>(GetCurrentProcessId()),
                  static_cast<unsigned>(counter.fetch_add(1)));
    name += suffix;
    HANDLE file =
        CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      return Units(name);
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  return std::u16string();
}

// Writes the parsed document beside path and, once the parser has let go of the file, puts the
// result in its place in one step. On failure the file stays as it was and the temporary goes.
bool WriteDocumentInPlace(RIRE_Parser& parser, const CQV_WideString& path) {
  const std::u16string temporary = ReserveTemporaryBeside(path);
  if (temporary.empty()) {
    parser.CloseParser();
    return false;
  }
  bool written = false;
  {
    RIRE_Creator creator(parser.GetDocument());
    written = creator.Create(temporary.c_str(), 0) == 1;
  }
  parser.CloseParser();
  if (written && MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  DeleteFileW(temporary.c_str());
  return false;
}

// The token as the service's narrow calls take it: the low byte of each unit.
std::string NarrowToken(const std::u16string& token) {
  std::string narrow;
  narrow.reserve(token.size());
  for (char16_t unit : token) narrow.push_back(static_cast<char>(unit & 0xFF));
  return narrow;
}

}  // namespace

CQV_WideString CurrentTimeText() {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  CQV_WideString text;
  text.Format(u"%04d-%02d-%02d %02d:%02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
              now.wSecond);
  return text;
}

CQV_WideString DocumentNameOf(const CQV_WideString& path) {
  int32_t start = 0;
  for (int32_t i = 0; i < path.GetLength(); ++i)
    if (path[i] == u'\\' || path[i] == u'/') start = i + 1;
  return CQV_WideString(path.c_str() + start, path.GetLength() - start);
}

uint32_t FileSizeOf(const CQV_WideString& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  LARGE_INTEGER size{};
  const BOOL known = GetFileSizeEx(file, &size);
  CloseHandle(file);
  return known ? static_cast<uint32_t>(size.QuadPart) : 0;
}

CQV_WideString AuthorText() {
  WCHAR name[kMaxUserName + 1] = {};
  DWORD size = kMaxUserName + 1;
  if (!GetUserNameW(name, &size)) return CQV_WideString();
  return CQV_WideString(name);
}

HANDLE StartDocumentRegistration(const CQV_WideString& path, const CQV_WideString& docId,
                                 const CQV_WideString* callerText) {
  if (path.IsEmpty() || docId.IsEmpty()) return nullptr;
  RegistrationRequest* request = new RegistrationRequest;
  if (!request) return nullptr;
  request->path = Units(path);
  request->docId = Units(docId);
  request->docName = Units(DocumentNameOf(path));
  request->callerText = Units(callerText);
  return StartRegistration(request);
}

HANDLE StartVersionRegistration(const CQV_WideString& path, const CQV_WideString& docId,
                                const CQV_WideString& versionId, int32_t pageCount,
                                const CQV_WideString* parentVersionId) {
  if (path.IsEmpty() || docId.IsEmpty() || versionId.IsEmpty()) return nullptr;
  RegistrationRequest* request = new RegistrationRequest;
  if (!request) return nullptr;
  request->version = true;
  request->path = Units(path);
  request->docId = Units(docId);
  request->versionId = Units(versionId);
  request->docName = Units(DocumentNameOf(path));
  request->parentVersionId = Units(parentVersionId);
  request->size = FileSizeOf(path);
  request->pageCount = pageCount > 0 ? static_cast<uint32_t>(pageCount) : 0;
  return StartRegistration(request);
}

HANDLE RegisterDocument(RIRE_Document* document, const CQV_WideString& path,
                        const CQV_WideString* callerText) {
  assert(!path.IsEmpty() && "lpcwPathName");
  if (path.IsEmpty()) return nullptr;
  CQV_ByteString docId, versionId;
  if (!ReadIdentifiers(document, path, docId, versionId, nullptr) || docId.IsEmpty()) return nullptr;
  return StartDocumentRegistration(path, CQV_WideString::UTF8Decode(docId), callerText);
}

HANDLE RegisterVersion(RIRE_Document* document, const CQV_WideString& path) {
  assert(!path.IsEmpty() && "lpcwPathName");
  if (path.IsEmpty()) return nullptr;
  CQV_ByteString docId, versionId;
  int32_t pageCount = 0;
  if (!ReadIdentifiers(document, path, docId, versionId, &pageCount) || docId.IsEmpty() ||
      versionId.IsEmpty())
    return nullptr;
  return StartVersionRegistration(path, CQV_WideString::UTF8Decode(docId),
                                  CQV_WideString::UTF8Decode(versionId), pageCount, nullptr);
}

bool ConvertToOstrelPDF(const CQV_WideString& path, const CQV_WideString* callerText,
                        const CQV_WideString* givenDocId, const CQV_WideString* givenParentVersionId) {
  GlueLog(u"ConvertToOstrelPDF begin");
  if (WaitServiceStarted(kServiceWaitMs) != 1) return false;
  GlueLog(u"ConvertToOstrelPDF OstrelPDFService OK");
  OstrelPDFService::WaitLoginFinish(kServiceWaitMs);
  const LoginUserInfo user = GetUserInfo();
  GlueLog(u"ConvertToOstrelPDF wsUserid: %s", RedactedForLog(user.wsUserid).c_str());
  GlueLog(u"ConvertToOstrelPDF wsAvatarUrl: %s", RedactedForLog(user.wsAvatarUrl).c_str());
  GlueLog(u"ConvertToOstrelPDF wsName: %s", RedactedForLog(user.wsName).c_str());
  GlueLog(u"ConvertToOstrelPDF wsUserEmail: %s", RedactedForLog(user.wsUserEmail).c_str());
  if (user.wsUserid.empty() || user.wsUserid == u"anonymous") return false;
  GlueLog(u"ConvertToOstrelPDF Login OK");
  if (path.IsEmpty()) return false;

  RIRE_Parser parser;
  if (parser.StartParse(path.c_str()) != 0 || !parser.GetDocument()) {
    parser.CloseParser();
    return false;
  }
  RIRE_Document* document = parser.GetDocument();
  CQV_ByteString ownDocId, ownVersionId;
  GetZavuvizuvIds(document, &ownDocId, &ownVersionId);
  bool isNew = false;
  CQV_WideString docId;
  if (!IsEmpty(givenDocId)) {
    docId = *givenDocId;
  } else if (!ownDocId.IsEmpty()) {
    docId = CQV_WideString::UTF8Decode(ownDocId);
  } else {
    docId = GenerateDocID();
    isNew = true;
  }
  CQV_WideString parentVersionId;
  if (!IsEmpty(givenParentVersionId))
    parentVersionId = *givenParentVersionId;
  else if (!ownVersionId.IsEmpty())
    parentVersionId = CQV_WideString::UTF8Decode(ownVersionId);
  const CQV_WideString versionId = GenerateVersionID();
  const int32_t pageCount = document->GetPageCount();

  int nRet = 0;
  if (docId.IsEmpty() || versionId.IsEmpty()) {
    nRet = 0;  // no identifier could be made
  } else if (isNew) {
    GlueLog(u"OstrelPDFService::UpLoadOPDF wsPDFFilePath : %s", RedactedForLog(Units(path)).c_str());
    nRet = OstrelPDFService::UpLoadOPDF(path, docId, versionId, pageCount, callerText,
                                        parentVersionId.IsEmpty() ? nullptr : &parentVersionId);
    GlueLog(u"OstrelPDFService::UpLoadOPDF nRet : %d", nRet);
  } else {
    HANDLE thread = StartVersionRegistration(path, docId, versionId, pageCount,
                                             parentVersionId.IsEmpty() ? nullptr : &parentVersionId);
    if (thread) {
      // A registration still under way after the wait goes on by itself and frees its request.
      nRet = static_cast<int>(WaitThreadExitCode(thread, kVersionRegistrationWaitMs));
      CloseHandle(thread);
    }
    GlueLog(u"OstrelPDFService::UploadVersionID wsParentVerID_Temp:%s nRet : %d", parentVersionId.c_str(),
            nRet);
  }

  bool done = false;
  if (nRet == 1) {
    GlueLog(u"if (1 == nRet)");
    SetZavuvizuvIds(document, &docId, &versionId);
    if (WriteDocumentInPlace(parser, path)) {
      done = PostDocumentVersion(path, nullptr) == 1;
    } else {
      GlueLog(u"ConvertToOstrelPDF the document could not be written");
    }
  }
  parser.CloseParser();
  GlueLog(u"ConvertToOstrelPDF end nRet: %d", nRet);
  return done;
}

CQV_ByteString DocumentVersionText(const CQV_ByteStringView& versionId, uint64_t size) {
  // The members keep the service's spacing; their values are JSON strings escaped by the JSON
  // library, so an identifier read from a file cannot change the object's structure.
  const std::string version(versionId.GetChars(), static_cast<size_t>(versionId.m_Length));
  std::string text = "{\"cVersionID\" : ";
  text += Json::valueToQuotedString(version.c_str());
  text += ",\"docSize\" : ";
  text += Json::valueToQuotedString(std::to_string(size).c_str());
  text += "}";
  return CQV_ByteString(text.c_str(), static_cast<int32_t>(text.size()));
}

int PostDocumentVersion(const CQV_WideString& path, const CQV_WideString* givenVersionId) {
  const LoginUserInfo user = GetUserInfo();
  if (user.wsUserToken.empty() || user.wsUserToken == u"undefined") return 0;
  CQV_ByteString versionId;
  if (!IsEmpty(givenVersionId)) {
    versionId = givenVersionId->UTF8Encode();
  } else {
    CQV_ByteString docId;
    if (!ReadIdentifiers(nullptr, path, docId, versionId, nullptr)) return 0;
  }
  if (versionId.IsEmpty()) return 0;
  // Identifiers with a zero unit would be cut by the narrow call; such a text is no identifier.
  if (versionId.Find('\0') >= 0) return 0;
  const CQV_ByteString text = DocumentVersionText(versionId.AsView(), FileSizeOf(path));
  const std::string token = NarrowToken(user.wsUserToken);
  OstrelPDFSDK* library = HoldServiceLibrary();
  const int32_t result = library ? library->ModifyDocVersion(token.c_str(), text.c_str()) : kQNRUnavailable;
  DropServiceLibrary(library);
  return result == 0 ? 1 : 0;
}

int AddDrmPermissionToUsers(const char* request, CQV_ByteString& answer) {
  if (!GetServiceLibrary() || !request) return 0;
  if (WaitServiceStarted(kServiceWaitMs) != 1) return 0;
  OstrelPDFService::WaitLoginFinish(kServiceWaitMs);
  const LoginUserInfo user = GetUserInfo();
  if (user.wsUserid.empty() || user.wsUserid == u"anonymous") {
    GlueLog(u"AddDrmPermissionToUsers anonymous");
    return 0;
  }
  OstrelPDFSDK* library = HoldServiceLibrary();
  if (!library) {
    GlueLog(u"AddDrmPermissionToUsers s_pOPDFSDK == NULL");
    return 0;
  }
  library->SetUserToken(user.wsUserToken.c_str());
  char* reply = nullptr;
  const uint32_t result = library->AddDrmPermission(request, &reply);
  if (reply) {
    answer = CQV_ByteString(reply);
    library->ReleaseBuffer(reply);
  }
  DropServiceLibrary(library);
  if (result == 0) {
    GlueLog(u"AddDrmPermissionToUsers if (QNR_HRESULT_OK == nRet)");
    return 1;
  }
  GlueLog(u"AddDrmPermissionToUsers FAIL AND EXIT");
  return 0;
}

int NotifyByEmail(const char* text, const WCHAR* text1, const WCHAR* text2, const WCHAR* text3,
                  const WCHAR* text4) {
  if (!text || !text1 || !text2 || !text3 || !text4) return 0;
  OstrelPDFSDK* library = HoldServiceLibrary();
  if (!library) return 0;
  const uint32_t result = library->SendEmailNotification(text, text1, text2, text3, text4);
  DropServiceLibrary(library);
  return result == 0 ? 1 : 0;
}

int SendDrmInfo(uintptr_t value1, uintptr_t value2) {
  if (!GetServiceLibrary()) return 0;
  RefreshAppID();
  const CQV_WideString appId = GetAppIDText();
  OstrelPDFSDK* library = HoldServiceLibrary();
  if (!library) return 0;
  const int32_t result = library->UploadDRMInfo(appId.c_str(), value1, value2);
  DropServiceLibrary(library);
  return result == 0 ? 1 : 0;
}

}  // namespace OstrelPDF

namespace {
using OstrelPDF::GlueLog;
using OstrelPDF::RedactedForLog;
}  // namespace

int OstrelPDFService::UpLoadOPDF(const CQV_WideString& path, const CQV_WideString& docId,
                                 const CQV_WideString& versionId, int32_t pageCount,
                                 const CQV_WideString* callerText, const CQV_WideString* parentVersionId) {
  if (path.IsEmpty() || docId.IsEmpty() || versionId.IsEmpty()) return 0;
  OstrelPDF::RefreshAppID();
  const std::u16string appId = OstrelPDF::Units(GetAppIDText());
  const std::u16string docIdText = OstrelPDF::Units(docId);
  const std::u16string docName = OstrelPDF::Units(OstrelPDF::DocumentNameOf(path));
  const std::u16string time = OstrelPDF::Units(OstrelPDF::CurrentTimeText());
  const std::u16string user = OstrelPDF::UserIdForService();
  const std::u16string author = OstrelPDF::Units(OstrelPDF::AuthorText());
  const std::u16string caller = OstrelPDF::Units(callerText);
  const std::u16string versionIdText = OstrelPDF::Units(versionId);
  const std::u16string pathText = OstrelPDF::Units(path);
  const std::u16string parent = OstrelPDF::Units(parentVersionId);

  QNR_OPDFInfo oPDFInfo{};
  oPDFInfo.lpwsAppID = appId.c_str();
  oPDFInfo.lpwsDocID = docIdText.c_str();
  oPDFInfo.lpwsDocName = docName.c_str();
  oPDFInfo.lpwsDocCreateTime = time.c_str();
  oPDFInfo.lpwsDocModifiedTime = time.c_str();
  oPDFInfo.lpwsDocParentID = u"";
  oPDFInfo.lpwsUserID = user.c_str();
  oPDFInfo.lpwsOriginalAuthor = author.c_str();
  oPDFInfo.lpwsCallerText = caller.c_str();
  oPDFInfo.lpwsZavuvizuvNotification = OstrelPDF::kZavuvizuvNotification;
  oPDFInfo.lpwsVersionID = versionIdText.c_str();
  oPDFInfo.lpwsDocPath = pathText.c_str();
  oPDFInfo.lpwsDocURI = u"";
  oPDFInfo.lpwsVersionParentID = parent.c_str();
  oPDFInfo.dwDocSize = OstrelPDF::FileSizeOf(path);
  oPDFInfo.lDocPageCount = pageCount;

  // Who and what the user uploads stays out of the log in the clear.
  GlueLog(u"oPDFInfo.lpwsAppID: %s", RedactedForLog(appId).c_str());
  GlueLog(u"oPDFInfo.lpwsDocID: %s", oPDFInfo.lpwsDocID);
  GlueLog(u"oPDFInfo.lpwsDocName: %s", RedactedForLog(docName).c_str());
  GlueLog(u"oPDFInfo.lpwsDocCreateTime: %s", oPDFInfo.lpwsDocCreateTime);
  GlueLog(u"oPDFInfo.lpwsDocModifiedTime: %s", oPDFInfo.lpwsDocModifiedTime);
  GlueLog(u"oPDFInfo.lpwsDocParentID: %s", oPDFInfo.lpwsDocParentID);
  GlueLog(u"oPDFInfo.lpwsUserID: %s", RedactedForLog(user).c_str());
  GlueLog(u"oPDFInfo.lpwsOriginalAuthor: %s", RedactedForLog(author).c_str());
  GlueLog(u"oPDFInfo.lpwsZavuvizuvNotification: %s", oPDFInfo.lpwsZavuvizuvNotification);
  GlueLog(u"oPDFInfo.lpwsVersionID: %s", oPDFInfo.lpwsVersionID);
  GlueLog(u"oPDFInfo.lpwsDocPath: %s", RedactedForLog(pathText).c_str());
  GlueLog(u"oPDFInfo.lpwsDocURI: %s", oPDFInfo.lpwsDocURI);
  GlueLog(u"oPDFInfo.lpwsVersionParentID: %s", oPDFInfo.lpwsVersionParentID);
  GlueLog(u"oPDFInfo.dwDocSize: %d", static_cast<int>(oPDFInfo.dwDocSize));
  GlueLog(u"oPDFInfo.lDocPageCount: %d", static_cast<int>(oPDFInfo.lDocPageCount));

  OstrelPDF::OstrelPDFSDK* library = HoldServiceLibrary();
  const int32_t result = library ? library->UpLoadOPDF(&oPDFInfo) : kQNRUnavailable;
  DropServiceLibrary(library);
  return result == 0 ? 1 : 0;
}
