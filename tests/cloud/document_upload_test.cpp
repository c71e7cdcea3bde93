#include "cloud/document_upload.h"

#include <gtest/gtest.h>
#include <json/json.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "cloud/device_info.h"
#include "cloud/service_addresses.h"
#include "cloud/service_state.h"
#include "cloud_test_support.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/engine/engine_startup.h"
#include "platform/win32/handle.h"
#include "platform/win32/system_info.h"

using namespace OstrelPDF;
using cloud_test::CloudCalls;
using cloud_test::Utf8;
using cloud_test::Wide;
using cloud_test::WriteScript;

namespace {

constexpr const char kUser[] =
    R"("user":{"id":"user-4711","token":"tok-secret-99","email":"ann@example.test","name":"Ann Example",)"
    R"("avatar":"https://a.example.test/ann.png"})";

std::string Script(const std::string& more = "") {
  return std::string("{") + kUser + (more.empty() ? "" : "," + more) + "}";
}

// A PDF of pages pages with a correct cross-reference table, written by python3.
std::string MakePdf(const std::string& name, int pages = 1) {
  const std::string path = cloud_test::TestRoot() + "/docs/" + name;
  std::filesystem::create_directories(cloud_test::TestRoot() + "/docs");
  cloud_test::RunPython(R"(
n = )" + std::to_string(pages) +
                        R"(
kids = " ".join("%d 0 R" % (3 + i) for i in range(n))
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", ("<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, n)).encode()]
objs += [b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"] * n
out = bytearray(b"%PDF-1.7\n")
offsets = []
for i, body in enumerate(objs, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % i + body + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
for o in offsets:
    out += b"%010d 00000 n \n" % o
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(")" + path + R"(", "wb").write(out)
)");
  return path;
}

// The journal of the stand-in service: one object per call it received.
std::vector<Json::Value> Journal() {
  std::vector<Json::Value> calls;
  std::istringstream lines(cloud_test::ReadFile(cloud_test::TestRoot() + "/journal.jsonl"));
  std::string line;
  Json::CharReaderBuilder builder;
  while (std::getline(lines, line)) {
    Json::Value value;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    EXPECT_TRUE(reader->parse(line.data(), line.data() + line.size(), &value, &errors)) << line;
    calls.push_back(value);
  }
  return calls;
}

std::vector<Json::Value> CallsOf(const std::string& name) {
  std::vector<Json::Value> found;
  for (const Json::Value& call : Journal())
    if (call["call"].asString() == name) found.push_back(call);
  return found;
}

// Waits (bounded) until the journal holds count calls of name.
bool WaitForCalls(const std::string& name, size_t count) {
  for (int i = 0; i < 2000; ++i) {
    if (CallsOf(name).size() >= count) return true;
    usleep(10000);
  }
  return false;
}

std::pair<std::string, std::string> IdsOfFile(const std::string& path) {
  RIRE_Parser parser;
  EXPECT_EQ(parser.StartParse(Wide(path).c_str()), 0);
  CQV_ByteString docId, versionId;
  if (parser.GetDocument()) GetZavuvizuvIds(parser.GetDocument(), &docId, &versionId);
  parser.CloseParser();
  return {docId.c_str(), versionId.c_str()};
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

size_t SizeOf(const std::string& path) {
  return static_cast<size_t>(std::filesystem::file_size(path));
}

class DocumentUploadTest : public cloud_test::CloudTest {
 protected:
  void SetUp() override {
    CloudTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(StartPdfEngine());
    setenv("KTW_CLOUD_JOURNAL", (cloud_test::TestRoot() + "/journal.jsonl").c_str(), 1);
    m_author = SignedInUserName();
    ASSERT_FALSE(m_author.empty());
    std::remove((cloud_test::TestRoot() + "/journal.jsonl").c_str());
    std::filesystem::remove_all(cloud_test::TestRoot() + "/docs");
    m_previousSleep = OstrelPDFSDK::SetBusyRetrySleep(5);
  }
  void TearDown() override {
    OstrelPDFSDK::SetBusyRetrySleep(m_previousSleep);
    CloudTest::TearDown();
    StopPdfEngine();
  }
  // Starts the service with the script's user signed in (or nobody).
  void SignIn(const std::string& script) {
    WriteScript(script);
    StartGlue(true);
    ASSERT_EQ(WaitServiceStarted(5000), 1);
    OstrelPDFService::WaitLoginFinish(5000);
  }

  // The user the glue names as the documents' author: the stand-in's is a setting, Windows' is
  // the account the program runs as.
  static std::string SignedInUserName() {
#ifdef _WIN32
    WCHAR name[260] = {};
    DWORD size = 260;
    return GetUserNameW(name, &size) ? Utf8(std::u16string(name)) : std::string();
#else
    setenv("KTW_USER_NAME", "ann", 1);
    return "ann";
#endif
  }

  DWORD m_previousSleep = 0;
  std::string m_author;
};

// "YYYY-MM-DD hh:mm:ss"
bool IsTimeText(const std::string& text) {
  const std::string form = "0000-00-00 00:00:00";
  if (text.size() != form.size()) return false;
  for (size_t i = 0; i < form.size(); ++i)
    if (form[i] == '0' ? !isdigit(static_cast<unsigned char>(text[i])) : text[i] != form[i]) return false;
  return true;
}

// prefix followed by a braced upper-case GUID.
bool IsIdentifier(const std::string& text, const std::string& prefix) {
  const std::string form = "{00000000-0000-0000-0000-000000000000}";
  if (text.size() != prefix.size() + form.size() || text.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = 0; i < form.size(); ++i) {
    const char c = text[prefix.size() + i];
    if (form[i] == '0' ? !(isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) : c != form[i])
      return false;
  }
  return true;
}

}  // namespace

TEST_F(DocumentUploadTest, NewDocumentIsUploadedAndCarriesItsIdentifiersAfterwards) {
  SignIn(Script());
  const std::string path = MakePdf("report.pdf", 2);
  const size_t before = SizeOf(path);
  const CQV_WideString callerText(u"from-excel");
  ASSERT_TRUE(ConvertToOstrelPDF(CQV_WideString(Wide(path).c_str()), &callerText, nullptr, nullptr));

  const std::vector<Json::Value> uploads = CallsOf("QNR_UpLoadOPDF");
  ASSERT_EQ(uploads.size(), 1u);
  const Json::Value& record = uploads[0];
  EXPECT_EQ(record["lpwsAppID"].asString(), "app-0001");
  const std::string docId = record["lpwsDocID"].asString();
  const std::string versionId = record["lpwsVersionID"].asString();
  EXPECT_TRUE(IsIdentifier(docId, "https://docs.ostrel.test/cDocID/")) << docId;
  EXPECT_TRUE(IsIdentifier(versionId, "https://docs.ostrel.test/cVersionID/")) << versionId;
  EXPECT_EQ(record["lpwsDocName"].asString(), "report.pdf");
  EXPECT_TRUE(IsTimeText(record["lpwsDocCreateTime"].asString()));
  EXPECT_EQ(record["lpwsDocModifiedTime"], record["lpwsDocCreateTime"]);
  EXPECT_EQ(record["lpwsDocParentID"].asString(), "");
  EXPECT_EQ(record["lpwsUserID"].asString(), "user-4711");
  EXPECT_EQ(record["lpwsOriginalAuthor"].asString(), m_author);
  EXPECT_EQ(record["lpwsCallerText"].asString(), "from-excel");
  EXPECT_EQ(record["lpwsZavuvizuvNotification"].asString(), "Varne");
  EXPECT_EQ(record["lpwsDocPath"].asString(), path);
  EXPECT_EQ(record["lpwsDocURI"].asString(), "");
  EXPECT_EQ(record["lpwsVersionParentID"].asString(), "");
  EXPECT_EQ(record["dwDocSize"].asUInt(), before);
  EXPECT_EQ(record["lDocPageCount"].asInt(), 2);
  EXPECT_EQ(CloudCalls("QNR_UpLoadVersionID"), 0);

  // The file now carries both identifiers, is sound for qpdf, and nothing is left beside it.
  EXPECT_EQ(IdsOfFile(path), std::make_pair(docId, versionId));
  EXPECT_EQ(cloud_test::RunCommand("qpdf --check '" + path + "' >/dev/null 2>&1; echo $?"), "0\n");
  EXPECT_EQ(FilesIn(cloud_test::TestRoot() + "/docs"), std::vector<std::string>{"report.pdf"});

  // The new size went to the service with the user's token, as one line of JSON.
  const std::vector<Json::Value> sizes = CallsOf("QNR_ModifyDocVersion");
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0]["token"].asString(), "tok-secret-99");
  EXPECT_EQ(sizes[0]["json"].asString(), "{\"cVersionID\" : \"" + versionId + "\",\"docSize\" : \"" +
                                             std::to_string(SizeOf(path)) + "\"}");
  for (const std::string& line : m_log.Lines())
    for (const char* secret : {"tok-secret-99", "user-4711", "app-0001"})
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST_F(DocumentUploadTest, KnownDocumentGetsAVersionRegisteredNotANewDocument) {
  SignIn(Script());
  const std::string path = MakePdf("known.pdf");
  const CQV_WideString widePath(Wide(path).c_str());
  ASSERT_TRUE(ConvertToOstrelPDF(widePath, nullptr, nullptr, nullptr));
  const auto [docId, firstVersion] = IdsOfFile(path);

  ASSERT_TRUE(ConvertToOstrelPDF(widePath, nullptr, nullptr, nullptr));
  EXPECT_EQ(CloudCalls("QNR_UpLoadOPDF"), 1);
  const std::vector<Json::Value> versions = CallsOf("QNR_UpLoadVersionID");
  ASSERT_EQ(versions.size(), 1u);
  const Json::Value& record = versions[0];
  EXPECT_EQ(record["lpwsAppID"].asString(), "app-0001");
  EXPECT_EQ(record["lpwsDocID"].asString(), docId);
  EXPECT_EQ(record["lpwsVersionParentID"].asString(), firstVersion);
  EXPECT_NE(record["lpwsVersionID"].asString(), firstVersion);
  EXPECT_EQ(record["lpwsDocName"].asString(), "known.pdf");
  EXPECT_EQ(record["lpwsDocPath"].asString(), path);
  EXPECT_EQ(record["lpwsDocURI"].asString(), "");
  EXPECT_TRUE(IsTimeText(record["lpwsDocCreateTime"].asString()));
  EXPECT_EQ(record["lpwsUserID"].asString(), "user-4711");
  EXPECT_GT(record["dwDocSize"].asUInt(), 0u);
  EXPECT_EQ(record["dwDocPageCount"].asUInt(), 1u);
  // The document keeps its identifier and takes the new version.
  EXPECT_EQ(IdsOfFile(path), std::make_pair(docId, record["lpwsVersionID"].asString()));
  EXPECT_EQ(CallsOf("QNR_ModifyDocVersion").size(), 2u);
}

TEST_F(DocumentUploadTest, FailuresLeaveTheFileAsItWas) {
  struct Case {
    const char* name;
    std::string script;
    bool fileExists;
    bool known;  // the file already carries identifiers
    int uploadCalls;
  };
  const Case cases[] = {
      {"service refuses the upload", Script(R"("uploadResults":[7])"), true, false, 1},
      {"service stays busy", Script(R"("uploadResults":[3])"), true, false, 5},
      {"service refuses the version", Script(R"("uploadResults":[0,7])"), true, true, 1},
      {"nobody signed in", "{}", true, false, 0},
      {"file missing", Script(), false, false, 0},
  };
  int round = 0;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    SignIn(test.script);
    const std::string path = MakePdf("case" + std::to_string(round++) + ".pdf");
    if (test.known) {
      ASSERT_TRUE(ConvertToOstrelPDF(CQV_WideString(Wide(path).c_str()), nullptr, nullptr, nullptr));
    }
    if (!test.fileExists) std::filesystem::remove(path);
    const std::string before = test.fileExists ? cloud_test::ReadFile(path) : "";
    const int callsBefore = CloudCalls("QNR_UpLoadOPDF") + CloudCalls("QNR_UpLoadVersionID");
    const int sizeReportsBefore = CloudCalls("QNR_ModifyDocVersion");
    EXPECT_FALSE(ConvertToOstrelPDF(CQV_WideString(Wide(path).c_str()), nullptr, nullptr, nullptr));
    EXPECT_EQ(CloudCalls("QNR_UpLoadOPDF") + CloudCalls("QNR_UpLoadVersionID") - callsBefore,
              test.uploadCalls);
    EXPECT_EQ(CloudCalls("QNR_ModifyDocVersion"), sizeReportsBefore);
    if (test.fileExists) {
      EXPECT_EQ(cloud_test::ReadFile(path), before);
    }
    EXPECT_EQ(FilesIn(cloud_test::TestRoot() + "/docs").size(),
              test.fileExists ? size_t(round) : size_t(round - 1));
    StopCloudServiceGlue();
    cloud_test::ResetStandIns();
  }
}

TEST_F(DocumentUploadTest, VersionRegistrationThatDoesNotAnswerIsGivenUpAndEndsByItself) {
  SignIn(Script());
  const std::string path = MakePdf("slow.pdf");
  const CQV_WideString widePath(Wide(path).c_str());
  ASSERT_TRUE(ConvertToOstrelPDF(widePath, nullptr, nullptr, nullptr));
  const std::string before = cloud_test::ReadFile(path);
  const int threads = cloud_test::ThreadCount();
  // The service answers only after the caller's wait for the registration is over.
  WriteScript(Script(R"("uploadDelayMs":7000)"));
  EXPECT_FALSE(ConvertToOstrelPDF(widePath, nullptr, nullptr, nullptr));
  EXPECT_TRUE(m_log.Contains("nRet : -1"));
  EXPECT_EQ(cloud_test::ReadFile(path), before);
  // A stop meanwhile does not pull the library from under the worker, which ends by itself.
  StopCloudServiceGlue();
  EXPECT_TRUE(WaitForCalls("QNR_UpLoadVersionID", 1));
  EXPECT_LE(cloud_test::WaitForThreadCount(threads), threads);
}

TEST_F(DocumentUploadTest, RegistrationWorkersSendTheirRecordsAndReportTheOutcome) {
  SignIn(Script());
  const std::string path = MakePdf("registered.pdf", 3);
  const CQV_WideString widePath(Wide(path).c_str());
  EXPECT_EQ(StartDocumentRegistration(CQV_WideString(), CQV_WideString(u"d"), nullptr), nullptr);
  EXPECT_EQ(StartVersionRegistration(widePath, CQV_WideString(u"d"), CQV_WideString(), 1, nullptr), nullptr);
  // No identity in the file yet: nothing to register.
  EXPECT_EQ(RegisterDocument(nullptr, widePath, nullptr), nullptr);
  EXPECT_EQ(RegisterVersion(nullptr, widePath), nullptr);
  EXPECT_EQ(CloudCalls("QNR_UpLoadDocID") + CloudCalls("QNR_UpLoadVersionID"), 0);

  ASSERT_TRUE(ConvertToOstrelPDF(widePath, nullptr, nullptr, nullptr));
  const auto [docId, versionId] = IdsOfFile(path);
  const CQV_WideString note(u"note");
  HANDLE document = RegisterDocument(nullptr, widePath, &note);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(WaitThreadExitCode(document, 10000), 1u);
  CloseHandle(document);
  const std::vector<Json::Value> documents = CallsOf("QNR_UpLoadDocID");
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0]["lpwsDocID"].asString(), docId);
  EXPECT_EQ(documents[0]["lpwsDocName"].asString(), "registered.pdf");
  EXPECT_EQ(documents[0]["lpwsDocModifiedTime"], documents[0]["lpwsDocCreateTime"]);
  EXPECT_EQ(documents[0]["lpwsAppID"].asString(), "app-0001");
  EXPECT_EQ(documents[0]["lpwsUserID"].asString(), "user-4711");
  EXPECT_EQ(documents[0]["lpwsOriginalAuthor"].asString(), m_author);
  EXPECT_EQ(documents[0]["lpwsCallerText"].asString(), "note");
  EXPECT_EQ(documents[0]["lpwsZavuvizuvNotification"].asString(), "Varne");

  WriteScript(Script(R"("uploadResults":[9])"));
  cloud_test::ResetStandIns();
  HANDLE version = RegisterVersion(nullptr, widePath);
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(WaitThreadExitCode(version, 10000), 0u);
  CloseHandle(version);
  const std::vector<Json::Value> versions = CallsOf("QNR_UpLoadVersionID");
  ASSERT_EQ(versions.size(), 1u);
  EXPECT_EQ(versions[0]["lpwsVersionID"].asString(), versionId);
  EXPECT_EQ(versions[0]["dwDocPageCount"].asUInt(), 3u);
  EXPECT_EQ(versions[0]["dwDocSize"].asUInt(), SizeOf(path));
}

TEST_F(DocumentUploadTest, SizeReportEscapesIdentifiersAndNeedsAToken) {
  EXPECT_EQ(std::string(DocumentVersionText(CQV_ByteStringView("abc"), 1234).c_str()).size(), 41u);
  SignIn(Script());
  const std::string path = MakePdf("sized.pdf");
  const CQV_WideString widePath(Wide(path).c_str());
  // An identifier with quotation marks, a backslash and a control character stays one JSON string.
  const CQV_WideString hostile(u"v\"1\\\x01\",\"docSize\" : \"0");
  ASSERT_EQ(PostDocumentVersion(widePath, &hostile), 1);
  const std::vector<Json::Value> sizes = CallsOf("QNR_ModifyDocVersion");
  ASSERT_EQ(sizes.size(), 1u);
  const std::string parsed = cloud_test::RunPython(
      "import json,sys\nd = json.loads(" + Json::valueToQuotedString(sizes[0]["json"].asString().c_str()) +
      ")\nprint(len(d), d['cVersionID'] == 'v\"1\\\\\\x01\",\"docSize\" : \"0', d['docSize'])");
  EXPECT_EQ(parsed, "2 True " + std::to_string(SizeOf(path)) + "\n");

  // The file's own version is taken when none is given; a file without one reports nothing.
  EXPECT_EQ(PostDocumentVersion(widePath, nullptr), 0);
  // Without a usable token nothing is sent.
  LoginUserInfo user = GetUserInfo();
  user.wsUserToken = u"undefined";
  SetUserInfo(user);
  EXPECT_EQ(PostDocumentVersion(widePath, &hostile), 0);
  EXPECT_EQ(CloudCalls("QNR_ModifyDocVersion"), 1);
}

TEST_F(DocumentUploadTest, ConvertedWorkbookIsRegisteredAndUploaded) {
  if (cloud_test::RunCommand("command -v soffice >/dev/null && echo yes") != "yes\n")
    FAIL() << "install libreoffice-calc-nogui (bash scripts/setup.sh)";
  SignIn(Script());
  const std::string folder = cloud_test::TestRoot() + "/docs";
  std::filesystem::create_directories(folder);
  // The real converter's output of a small workbook.
  cloud_test::RunCommand("/usr/bin/python3 '" KTW_SOURCE_DIR "/tests/services/convert/make_workbook.py' '" +
                         folder + "/book.xlsx' 2 'Quarterly figures'");
  cloud_test::RunCommand("cd '" + folder + "' && HOME='" + folder +
                         "' soffice --headless --convert-to pdf book.xlsx >/dev/null 2>&1");
  const std::string path = folder + "/book.pdf";
  ASSERT_TRUE(std::filesystem::exists(path));
  std::filesystem::remove(folder + "/book.xlsx");
  const std::string pages = cloud_test::RunCommand("pdfinfo '" + path + "' | sed -n 's/^Pages: *//p'");

  ASSERT_TRUE(ConvertToOstrelPDF(CQV_WideString(Wide(path).c_str()), nullptr, nullptr, nullptr));
  const std::vector<Json::Value> uploads = CallsOf("QNR_UpLoadOPDF");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(std::to_string(uploads[0]["lDocPageCount"].asInt()) + "\n", pages);
  EXPECT_EQ(IdsOfFile(path).first, uploads[0]["lpwsDocID"].asString());
  EXPECT_EQ(cloud_test::RunCommand("qpdf --check '" + path + "' >/dev/null 2>&1; echo $?"), "0\n");
  EXPECT_EQ(cloud_test::RunCommand("pdfinfo '" + path + "' | sed -n 's/^Pages: *//p'"), pages);

  const CQV_WideString note(u"again");
  HANDLE registration = RegisterDocument(nullptr, CQV_WideString(Wide(path).c_str()), &note);
  ASSERT_NE(registration, nullptr);
  EXPECT_EQ(WaitThreadExitCode(registration, 10000), 1u);
  CloseHandle(registration);
  EXPECT_EQ(CallsOf("QNR_UpLoadDocID").at(0)["lpwsDocID"], uploads[0]["lpwsDocID"]);
}

TEST_F(DocumentUploadTest, RightsRequestsAndNotificationsReachTheService) {
  CQV_ByteString answer;
  EXPECT_EQ(AddDrmPermissionToUsers("{}", answer), 0);  // no service yet
  SignIn("{}");
  EXPECT_EQ(AddDrmPermissionToUsers("{\"users\":[\"bo@example.test\"]}", answer), 0);  // nobody signed in
  EXPECT_TRUE(m_log.Contains("AddDrmPermissionToUsers anonymous"));
  StopCloudServiceGlue();

  SignIn(Script());
  ASSERT_EQ(AddDrmPermissionToUsers("{\"users\":[\"bo@example.test\"]}", answer), 1);
  EXPECT_EQ(std::string(answer.c_str()), "{\"granted\":true}");
  EXPECT_EQ(Utf8(cloud_test::LastToken()), "tok-secret-99");
  ASSERT_EQ(CallsOf("QNR_AddDrmPermission").size(), 1u);
  EXPECT_EQ(CallsOf("QNR_AddDrmPermission")[0]["json"].asString(), "{\"users\":[\"bo@example.test\"]}");

  EXPECT_EQ(NotifyByEmail("doc", u"a", nullptr, u"c", u"d"), 0);
  ASSERT_EQ(NotifyByEmail("doc", u"a", u"b\u00e9", u"c", u"d"), 1);
  const std::vector<Json::Value> mails = CallsOf("QNR_SendEmailNotification");
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0]["text"].asString(), "doc");
  EXPECT_EQ(mails[0]["texts"][1].asString(), "b\xc3\xa9");

  ASSERT_EQ(SendDrmInfo(7, 9), 1);
  const std::vector<Json::Value> rights = CallsOf("QNR_UploadDRMInfo");
  ASSERT_EQ(rights.size(), 1u);
  EXPECT_EQ(rights[0]["appId"].asString(), "app-0001");
  EXPECT_EQ(rights[0]["value1"].asUInt64(), 7u);
  EXPECT_EQ(rights[0]["value2"].asUInt64(), 9u);
}
