// Opening real files made by outside tools: python3 writes a small multi-page PDF, qpdf encrypts
// it at every revision of the password handler, linearizes it or packs it into object streams.
// Our parser must give the right code for right and wrong passwords, count the pages pdfinfo
// counts, read the strings pdfinfo reads and every stream byte for byte as qpdf decrypts it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/stream_loader.h"
#include "core/pdf/engine/engine_startup.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"

namespace {

const std::string kMaker =
    std::string("/usr/bin/python3 ") + KTW_SOURCE_DIR + "/tests/core/pdf/document/open_pdf_make.py";

std::string Quote(const std::string& text) {
  return "'" + text + "'";
}

class OpenPdfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    REQUIRE_TEST_TOOL("qpdf", "qpdf");
    REQUIRE_TEST_TOOL("pdfinfo", "poppler-utils");
    REQUIRE_TEST_TOOL("/usr/bin/python3", "python3");
    ASSERT_TRUE(StartPdfEngine());
  }
  void TearDown() override { StopPdfEngine(); }

  // A PDF of the given number of pages, made by the python helper.
  std::string MakeBase(int pages) {
    const std::string path = m_Folder.File("base" + std::to_string(pages) + ".pdf");
    int code = 0;
    RunTestCommand(kMaker + " pdf " + Quote(path) + " " + std::to_string(pages), &code);
    EXPECT_EQ(code, 0) << "the PDF maker failed";
    return path;
  }

  std::string Qpdf(const std::string& arguments, const std::string& input, const std::string& name) {
    const std::string output = m_Folder.File(name);
    int code = 0;
    const std::string text =
        RunTestCommand("qpdf " + arguments + " " + Quote(input) + " " + Quote(output) + " 2>&1", &code);
    EXPECT_TRUE(code == 0 || code == 3) << "qpdf " << arguments << ": " << text;
    return output;
  }

  // pdfinfo's value of a field ("Pages", "Title"), opened with the password.
  std::string PdfInfo(const std::string& path, const std::string& password, const std::string& field) {
    const std::string option =
        password.empty() ? "" : (password == "owner" ? " -opw " : " -upw ") + Quote(password);
    const std::string text = RunTestCommand("pdfinfo" + option + " " + Quote(path) + " 2>/dev/null");
    const size_t at = text.find("\n" + field + ":");
    const size_t start =
        at == std::string::npos ? (text.rfind(field + ":", 0) == 0 ? 0 : std::string::npos) : at + 1;
    if (start == std::string::npos) return std::string();
    size_t value = start + field.size() + 1;
    while (value < text.size() && text[value] == ' ') ++value;
    return text.substr(value, text.find('\n', value) - value);
  }

  // Every stream qpdf reads from the file (decrypted, still filtered) equals ours.
  void ExpectStreamsEqualQpdf(const std::string& path, const std::string& password, RIRE_Document* document) {
    const std::string folder = m_Folder.File("streams" + std::to_string(++m_Dumps));
    int code = 0;
    RunTestCommand(kMaker + " streams " + Quote(path) + " " + Quote(password) + " " + Quote(folder), &code);
    ASSERT_EQ(code, 0) << "qpdf could not list the streams of " << path;
    const std::string listing = RunTestCommand("ls " + Quote(folder));
    std::set<uint32_t> theirs;
    for (size_t at = 0; at < listing.size();) {
      const size_t end = listing.find('\n', at);
      const std::string name = listing.substr(at, end - at);
      if (!name.empty()) theirs.insert(static_cast<uint32_t>(std::stoul(name)));
      at = end == std::string::npos ? listing.size() : end + 1;
    }
    ASSERT_FALSE(theirs.empty());
    for (uint32_t number : theirs) {
      RIRE_Object* object = document->GetObjectByNumber(number);
      ASSERT_NE(object, nullptr) << number;
      ASSERT_EQ(object->GetType(), kPDFObjStream) << number;
      RIRE_StreamLoader loader;
      ASSERT_TRUE(loader.Load(object, 1)) << number;
      const std::string ours(reinterpret_cast<const char*>(loader.GetData()),
                             static_cast<size_t>(loader.GetSize()));
      EXPECT_EQ(ours, ReadTestFile(folder + "/" + std::to_string(number) + ".bin")) << "stream " << number;
    }
  }

  TestTempFolder m_Folder;
  int m_Dumps = 0;
};

struct EncryptionCase {
  const char* name;
  const char* arguments;  // between the passwords and "--"
  const char* userPassword;
  bool weak;
};

const EncryptionCase kEncryptionCases[] = {
    {"r2_rc4_40", "40", "user", true},
    {"r2_rc4_40_empty_user", "40", "", true},
    {"r3_rc4_128", "128 --use-aes=n", "user", true},
    {"r4_rc4_128", "128 --force-V4 --use-aes=n", "user", true},
    {"r4_aes_128", "128 --use-aes=y", "user", false},
    {"r4_aes_128_clear_metadata", "128 --use-aes=y --cleartext-metadata", "user", false},
    {"r4_aes_128_empty_user", "128 --use-aes=y", "", false},
    {"r5_aes_256", "256 --force-R5", "user", true},
    {"r6_aes_256", "256", "user", false},
    {"r6_aes_256_clear_metadata", "256 --cleartext-metadata", "user", false},
    {"r6_aes_256_empty_user", "256", "", false},
};

TEST_F(OpenPdfTest, EncryptedFilesOpenWithTheRightPasswordOnly) {
  const std::string base = MakeBase(3);
  for (const EncryptionCase& entry : kEncryptionCases) {
    SCOPED_TRACE(entry.name);
    const std::string user = entry.userPassword;
    const std::string arguments = std::string(entry.weak ? "--allow-weak-crypto " : "") + "--encrypt " +
                                  Quote(user) + " owner " + entry.arguments + " --";
    const std::string path = Qpdf(arguments, base, std::string(entry.name) + ".pdf");
    const std::string expectedPages = PdfInfo(path, "owner", "Pages");
    ASSERT_EQ(expectedPages, "3");
    const std::string expectedTitle = PdfInfo(path, "owner", "Title");
    ASSERT_FALSE(expectedTitle.empty());

    const std::string bytes = ReadTestFile(path);
    {
      TestOpenedPdf withoutPassword(bytes);
      EXPECT_EQ(withoutPassword.Result(), user.empty() ? kParseSuccess : kParsePasswordError);
    }
    {
      TestOpenedPdf wrong(bytes, "not the password");
      EXPECT_EQ(wrong.Result(), kParsePasswordError);
    }
    for (const std::string& password : {user, std::string("owner")}) {
      SCOPED_TRACE("password " + password);
      TestOpenedPdf pdf(bytes, password.c_str());
      ASSERT_EQ(pdf.Result(), kParseSuccess);
      RIRE_Document* document = pdf.Document();
      EXPECT_EQ(std::to_string(document->GetPageCount()), expectedPages);
      for (int32_t i = 0; i < document->GetPageCount(); ++i) EXPECT_NE(document->GetPage(i), nullptr) << i;
      ASSERT_NE(document->GetInfo(), nullptr);
      EXPECT_EQ(std::string(document->GetInfo()->GetString("Title").c_str()), expectedTitle);
      EXPECT_EQ(pdf.Parser().IsOwnerAccess(), password == "owner" ? 1 : 0);
      ExpectStreamsEqualQpdf(path, password, document);
    }
  }
}

TEST_F(OpenPdfTest, FileOpenedByPathGivesTheSameDocument) {
  const std::string base = MakeBase(4);
  const std::string path = Qpdf("--encrypt user owner 256 --", base, "by_path.pdf");
  RIRE_Parser parser;
  parser.SetPassword("user");
  ASSERT_EQ(parser.StartParse(TestWidePath(path).c_str()), kParseSuccess);
  EXPECT_EQ(std::to_string(parser.GetDocument()->GetPageCount()), PdfInfo(path, "user", "Pages"));
  ExpectStreamsEqualQpdf(path, "user", parser.GetDocument());
  parser.CloseParser();
  EXPECT_EQ(parser.GetDocument(), nullptr);
}

TEST_F(OpenPdfTest, PermissionsOfRevisionTwoAreMasked) {
  const std::string path = Qpdf("--allow-weak-crypto --encrypt '' owner 40 --", MakeBase(2), "r2_all.pdf");
  TestOpenedPdf pdf(ReadTestFile(path));
  ASSERT_EQ(pdf.Result(), kParseSuccess);
  ASSERT_EQ(pdf.Parser().GetEncryptionDict()->GetInteger("P"), -4);
  EXPECT_EQ(pdf.Parser().GetPermissions(1), 0xFFFFF0FCu);
  EXPECT_EQ(pdf.Parser().GetPermissions(0), 0xFFFFFFFCu);
}

TEST_F(OpenPdfTest, ObjectStreamsAndCrossReferenceStreamsOpen) {
  const std::string path = Qpdf("--object-streams=generate", MakeBase(5), "object_streams.pdf");
  TestOpenedPdf pdf(ReadTestFile(path));
  ASSERT_EQ(pdf.Result(), kParseSuccess);
  EXPECT_GE(pdf.Parser().GetFileVersion(), 15u);
  EXPECT_FALSE(pdf.Parser().IsRebuilt());
  EXPECT_EQ(std::to_string(pdf.Document()->GetPageCount()), PdfInfo(path, "", "Pages"));
  ExpectStreamsEqualQpdf(path, "", pdf.Document());
}

TEST_F(OpenPdfTest, LinearizedFilesAreRecognisedOnlyWithTheirTrueLength) {
  const std::string path = Qpdf("--linearize", MakeBase(12), "linearized.pdf");
  std::string bytes = ReadTestFile(path);
  {
    TestOpenedPdf pdf(bytes);
    ASSERT_EQ(pdf.Result(), kParseSuccess);
    EXPECT_TRUE(pdf.Parser().IsLinearized());
    EXPECT_EQ(pdf.Document()->GetPageCount(), 12);
  }
  // The same file one byte longer: the recorded length no longer matches.
  TestOpenedPdf longer(bytes + "\n");
  ASSERT_EQ(longer.Result(), kParseSuccess);
  EXPECT_FALSE(longer.Parser().IsLinearized());
  EXPECT_EQ(longer.Document()->GetPageCount(), 12);
}

TEST_F(OpenPdfTest, TruncatedFilesFailCleanlyOrOpenWhatRemains) {
  const std::string path = Qpdf("--encrypt user owner 128 --use-aes=y --", MakeBase(3), "truncated.pdf");
  const std::string bytes = ReadTestFile(path);
  for (size_t length : {size_t(0), size_t(3), size_t(5), size_t(9), size_t(20)}) {
    TestOpenedPdf pdf(bytes.substr(0, length), "user");
    EXPECT_EQ(pdf.Result(), kParseFormatError) << length;
  }
  // Every cut gives a code, never a crash or a leak; what the rebuild recovers is read fully.
  for (size_t length = 20; length < bytes.size(); length += 61) {
    TestOpenedPdf pdf(bytes.substr(0, length), "user");
    const int32_t result = pdf.Result();
    EXPECT_TRUE(result == kParseSuccess || result == kParseFormatError || result == kParsePasswordError ||
                result == kParseHandlerError)
        << length << ": " << result;
    if (result == kParseSuccess) {
      for (int32_t i = 0; i < pdf.Document()->GetPageCount(); ++i) pdf.Document()->GetPage(i);
    }
  }
}

TEST_F(OpenPdfTest, MissingAndNonPdfFilesByPath) {
  RIRE_Parser parser;
  EXPECT_EQ(parser.StartParse(TestWidePath(m_Folder.File("absent.pdf")).c_str()), kParseFileError);
  const std::string text = m_Folder.File("text.pdf");
  WriteTestFile(text, "This is plain text, not a PDF.\n");
  EXPECT_EQ(parser.StartParse(TestWidePath(text).c_str()), kParseFormatError);
  const std::string tiny = m_Folder.File("tiny.pdf");
  WriteTestFile(tiny, "%PDF-1");
  EXPECT_EQ(parser.StartParse(TestWidePath(tiny).c_str()), kParseFormatError);
}

}  // namespace
