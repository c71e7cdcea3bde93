// The OstrelPDF identity written into an opened document and read back from the catalogue, the
// encryption dictionary's copy and the XMP metadata; saved files are checked with qpdf, pdfinfo
// and xmllint.
#include "core/pdf/document/ostrel_info.h"

#include <gtest/gtest.h>

#include <string>

#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/standard_security_handler.h"
#include "core/pdf/document/stream_loader.h"
#include "core/pdf/writer/pdf_creator.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"
#include "tests/core/pdf/document/security_test_support.h"

namespace {

std::string PlainPdf(const std::string& catalogExtra = "") {
  return BuildTestPdf({{1, "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>"},
                       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                       {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"}},
                      "/Root 1 0 R");
}

std::string MetadataText(RIRE_Document* document) {
  RIRE_Stream* stream = document->GetCatalog()->GetStream("Metadata");
  if (!stream) return std::string();
  RIRE_StreamLoader loader;
  if (!loader.Load(stream)) return std::string();
  return std::string(reinterpret_cast<const char*>(loader.GetData()), loader.GetSize());
}

std::string GetIdText(RIRE_Document* document, int32_t kind, int32_t* found = nullptr) {
  RIRE_OstrelInfo info(document);
  CQV_ByteString id("unchanged");
  const int32_t result = info.GetID(kind, id);
  if (found) *found = result;
  return std::string(id.c_str(), id.GetLength());
}

TEST(OstrelInfo, WrittenIdentityReadsBackFromCatalogueXmpAndSavedFile) {
  TestOpenedPdf opened(PlainPdf());
  ASSERT_EQ(opened.Result(), kParseSuccess);
  RIRE_Document* document = opened.Document();
  {
    RIRE_OstrelInfo info(document);
    EXPECT_EQ(info.HasIdentity(), 0);
    info.SetID(kOstrelDocID, "doc-42");
    info.SetID(kOstrelVersionID, "ver-7");
    info.SetID(3, "ignored");
    info.WriteToDocument(0);
  }
  RIRE_Dictionary* ostrel = document->GetCatalog()->GetDict("OstrelPDF");
  ASSERT_NE(ostrel, nullptr);
  EXPECT_EQ(ostrel->GetString("Type"), "OstrelPDF");
  EXPECT_EQ(ostrel->GetDict("cDocID")->GetString("URI"), "/cDocID/doc-42");
  EXPECT_EQ(ostrel->GetDict("cVersionID")->GetString("Type"), "cVersionID");
  EXPECT_FALSE(ostrel->HasKey("cReviewID"));
  EXPECT_NE(document->m_IdentityFlags & kDocIdentityWritten, 0);

  EXPECT_EQ(GetIdText(document, kOstrelDocID), "doc-42");
  EXPECT_EQ(GetIdText(document, kOstrelVersionID), "ver-7");
  int32_t found = 1;
  EXPECT_EQ(GetIdText(document, kOstrelReviewID, &found), "unchanged");
  EXPECT_EQ(found, 0);
  EXPECT_EQ(GetIdText(document, 8, &found), "unchanged");
  EXPECT_EQ(found, 0);

  RIRE_OstrelInfo reader(document);
  CQV_ByteString fromXmp;
  ASSERT_EQ(reader.ReadIDFromMetadata(kOstrelVersionID, fromXmp), 1);
  EXPECT_EQ(fromXmp, "/cVersionID/ver-7");
  EXPECT_EQ(reader.HasIdentity(), 1);

  // Three descriptions: the dates, the extension schema, the identity.
  const std::string xmp = MetadataText(document);
  const size_t dates = xmp.find("<xmp:CreateDate>");
  const size_t schema = xmp.find("<pdfaExtension:schemas>");
  const size_t identity = xmp.find("<oPDF:cDocID>/cDocID/doc-42</oPDF:cDocID>");
  ASSERT_NE(dates, std::string::npos);
  ASSERT_NE(schema, std::string::npos);
  ASSERT_NE(identity, std::string::npos);
  EXPECT_LT(dates, schema);
  EXPECT_LT(schema, identity);
  EXPECT_EQ(xmp.rfind("<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n", 0), 0u);
  EXPECT_EQ(xmp.substr(xmp.size() - 20), "\n<?xpacket end=\"w\"?>");

  REQUIRE_TEST_TOOL("xmllint", "libxml2-utils");
  REQUIRE_TEST_TOOL("pdfinfo", "poppler-utils");
  REQUIRE_QPDF();
  TestTempFolder folder;
  WriteTestFile(folder.File("packet.xml"), xmp);
  EXPECT_EQ(RunProgram({"xmllint", "--noout", folder.File("packet.xml")}), 0) << xmp;

  const std::string saved = folder.File("stamped.pdf");
  RIRE_Creator creator(document);
  ASSERT_EQ(creator.Create(TestWidePath(saved).c_str(), 0), 1);
  EXPECT_EQ(RunProgram({"qpdf", "--check", saved}, "/dev/null"), 0);
  const std::string meta = RunTestCommand("pdfinfo -meta '" + saved + "'");
  EXPECT_NE(meta.find("<oPDF:cVersionID>/cVersionID/ver-7</oPDF:cVersionID>"), std::string::npos) << meta;

  TestOpenedPdf reopened(ReadTestFile(saved));
  ASSERT_EQ(reopened.Result(), kParseSuccess);
  EXPECT_EQ(GetIdText(reopened.Document(), kOstrelDocID), "doc-42");
  RIRE_OstrelInfo again(reopened.Document());
  EXPECT_EQ(again.HasIdentity(), 1);
}

TEST(OstrelInfo, UriBaseFromReadIsWrittenInFrontOfNewUris) {
  struct Case {
    const char* uri;
    const char* identifier;
    const char* base;
  };
  const Case cases[] = {
      {"x/cDocID/", "", "x"},
      {"plain-id", "plain-id", ""},
      {"https://host/a/cDocID/abc", "abc", "https://host/a"},
      {"/cDocID/abc", "abc", ""},
  };
  for (const Case& c : cases) {
    TestOpenedPdf opened(PlainPdf(std::string("/OstrelPDF << /cDocID << /URI (") + c.uri + ") >> >>"));
    ASSERT_EQ(opened.Result(), kParseSuccess);
    RIRE_OstrelInfo info(opened.Document());
    CQV_ByteString id;
    ASSERT_EQ(info.GetID(kOstrelDocID, id), 1) << c.uri;
    EXPECT_EQ(id, c.identifier) << c.uri;
    EXPECT_EQ(info.GetURIBase(), c.base) << c.uri;
    // Without the Type entries HasIdentity answers from the XMP only, which has none.
    EXPECT_EQ(info.HasIdentity(), 0) << c.uri;
    info.SetID(kOstrelDocID, "new");
    info.WriteToDocument(0);
    EXPECT_EQ(opened.Document()->GetCatalog()->GetDict("OstrelPDF")->GetDict("cDocID")->GetString("URI"),
              (std::string(c.base) + "/cDocID/new").c_str());
  }
}

TEST(OstrelInfo, WritingTwiceReusesDictionariesAndXmpElements) {
  TestOpenedPdf opened(PlainPdf());
  ASSERT_EQ(opened.Result(), kParseSuccess);
  for (const char* id : {"first", "second"}) {
    RIRE_OstrelInfo info(opened.Document());
    info.SetID(kOstrelDocID, id);
    info.WriteToDocument(0);
  }
  EXPECT_EQ(GetIdText(opened.Document(), kOstrelDocID), "second");
  const std::string xmp = MetadataText(opened.Document());
  EXPECT_EQ(xmp.find("first"), std::string::npos);
  EXPECT_EQ(xmp.find("<oPDF:cDocID>"), xmp.rfind("<oPDF:cDocID>"));
  EXPECT_EQ(xmp.find("<pdfaExtension:schemas>"), xmp.rfind("<pdfaExtension:schemas>"));
}

TEST(OstrelInfo, RemovingVersionKeepsDocumentAndRemovingDocumentRemovesAll) {
  TestOpenedPdf opened(PlainPdf());
  ASSERT_EQ(opened.Result(), kParseSuccess);
  RIRE_Document* document = opened.Document();
  RIRE_OstrelInfo info(document);
  info.SetID(kOstrelDocID, "d");
  info.SetID(kOstrelVersionID, "v");
  info.SetID(kOstrelReviewID, "r");
  info.WriteToDocument(0);

  RIRE_OstrelInfo remover(document);
  remover.RemoveFromDocument(kOstrelVersionID);
  RIRE_Dictionary* ostrel = document->GetCatalog()->GetDict("OstrelPDF");
  ASSERT_NE(ostrel, nullptr);
  EXPECT_TRUE(ostrel->HasKey("cDocID"));
  EXPECT_FALSE(ostrel->HasKey("cVersionID"));
  EXPECT_TRUE(ostrel->HasKey("cReviewID"));
  std::string xmp = MetadataText(document);
  EXPECT_EQ(xmp.find("<oPDF:cVersionID>"), std::string::npos);
  EXPECT_NE(xmp.find("<oPDF:cReviewID>"), std::string::npos);

  remover.RemoveFromDocument(kOstrelDocID);
  EXPECT_FALSE(document->GetCatalog()->HasKey("OstrelPDF"));
  xmp = MetadataText(document);
  EXPECT_EQ(xmp.find("<oPDF:"), std::string::npos);
  EXPECT_NE(xmp.find("<pdfaExtension:schemas>"), std::string::npos);
  EXPECT_NE(xmp.find("<xmp:ModifyDate>"), std::string::npos);
  int32_t found = 1;
  GetIdText(document, kOstrelDocID, &found);
  EXPECT_EQ(found, 0);
}

// A packet whose identity description holds a document identifier.
std::string XmpWithDocId(const std::string& id) {
  return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
         "<rdf:Description rdf:about=\"\" xmlns:oPDF=\"http://ns.ostrelpdf.com/identity/1.0/\">"
         "<oPDF:cDocID>/cDocID/" +
         id + "</oPDF:cDocID></rdf:Description></rdf:RDF></x:xmpmeta>";
}

// An R3 file whose Encrypt dictionary carries an older copy of the identity.
std::string EncryptedPdfWithCopy(bool withCopy) {
  RIRE_Dictionary* encrypt = RIRE_Dictionary::Create();
  encrypt->SetName("Filter", "Standard");
  encrypt->SetInteger("V", 2);
  encrypt->SetInteger("R", 3);
  encrypt->SetInteger("P", -4);
  encrypt->SetInteger("Length", 128);
  if (!withCopy) encrypt->SetBoolean("EncryptMetadata", 0);
  RIRE_Array* ids = RIRE_Array::Create();
  ids->Append(RIRE_String::Create(CQV_ByteStringView("\x00\x11\x22\x33", 4)));
  RIRE_StandardSecurityHandler handler;
  handler.PrepareEncryption(encrypt, ids, "", "owner", true, false);
  RIRE_Object::Release(ids);
  std::string entries = "/Filter /Standard /V 2 /R 3 /P -4 /Length 128";
  if (!withCopy) entries += " /EncryptMetadata false";
  for (const char* key : {"O", "U"}) {
    const CQV_ByteString value = encrypt->GetString(key);
    std::string hex;
    for (int32_t i = 0; i < value.GetLength(); ++i) {
      char digits[3];
      std::snprintf(digits, sizeof(digits), "%02X", value[i]);
      hex += digits;
    }
    entries += std::string(" /") + key + " <" + hex + ">";
  }
  RIRE_Object::Release(encrypt);
  if (withCopy)
    entries += " /OstrelPDF << /Type /OstrelPDF /cDocID << /Type /cDocID /URI (/cDocID/old) >> >>";
  const std::string xmp = XmpWithDocId("in-file");
  return BuildTestPdf({{1, withCopy ? "<< /Type /Catalog /Pages 2 0 R >>"
                                    : "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>"},
                       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                       {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
                       {4, "<< " + entries + " >>"},
                       {5, "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(xmp.size()) +
                               " >>\nstream\n" + xmp + "\nendstream"}},
                      "/Root 1 0 R /Encrypt 4 0 R /ID [<00112233> <00112233>]");
}

TEST(OstrelInfo, EncryptionDictionaryCopyIsReadUntilIdentityIsWritten) {
  TestOpenedPdf opened(EncryptedPdfWithCopy(true));
  ASSERT_EQ(opened.Result(), kParseSuccess);
  RIRE_Document* document = opened.Document();
  EXPECT_EQ(GetIdText(document, kOstrelDocID), "old");
  int32_t found = 1;
  GetIdText(document, kOstrelVersionID, &found);
  EXPECT_EQ(found, 0);
  RIRE_OstrelInfo checker(document);
  EXPECT_EQ(checker.HasIdentity(), 1);

  RIRE_OstrelInfo writer(document);
  writer.SetID(kOstrelDocID, "new");
  writer.WriteToDocument(0);
  EXPECT_EQ(GetIdText(document, kOstrelDocID), "new");

  RIRE_OstrelInfo remover(document);
  remover.RemoveFromDocument(kOstrelDocID);
  EXPECT_FALSE(opened.Parser().GetEncryptionDict()->HasKey("OstrelPDF"));
  EXPECT_FALSE(document->GetCatalog()->HasKey("OstrelPDF"));
}

TEST(OstrelInfo, UnencryptedMetadataWithoutCopyIsReadFromXmpOnly) {
  TestOpenedPdf opened(EncryptedPdfWithCopy(false));
  ASSERT_EQ(opened.Result(), kParseSuccess);
  RIRE_Document* document = opened.Document();
  RIRE_Dictionary* root = document->GetCatalog();
  // The packet as it reads once decrypted.
  RIRE_Stream* metadata = root->GetStream("Metadata");
  ASSERT_NE(metadata, nullptr);
  const std::string xmp = XmpWithDocId("from-xmp");
  metadata->SetMemoryData(reinterpret_cast<uint8_t*>(const_cast<char*>(xmp.data())), xmp.size(), 0, 0);
  // Before the identity is written, only the XMP is read: not the catalogue.
  RIRE_Dictionary* ostrel = RIRE_Dictionary::Create();
  RIRE_Dictionary* entry = RIRE_Dictionary::Create();
  entry->SetString("URI", "/cDocID/root-only");
  ostrel->SetAt("cDocID", entry);
  root->SetAt("OstrelPDF", ostrel);
  EXPECT_EQ(GetIdText(document, kOstrelDocID), "from-xmp");
  RIRE_OstrelInfo checker(document);
  EXPECT_EQ(checker.HasIdentity(), 1);
}

}  // namespace

namespace {

TEST(OstrelInfo, DocumentWithoutCatalogueGetsOneForTheIdentity) {
  RIRE_Document document(nullptr);
  ASSERT_EQ(document.GetCatalog(), nullptr);
  RIRE_OstrelInfo info(&document);
  info.SetID(kOstrelReviewID, "r1");
  info.WriteToDocument(0);
  RIRE_Dictionary* root = document.GetCatalog();
  ASSERT_NE(root, nullptr);
  EXPECT_NE(root->GetObjNum(), 0u);
  EXPECT_EQ(root->GetDict("OstrelPDF")->GetDict("cReviewID")->GetString("URI"), "/cReviewID/r1");
  EXPECT_NE(MetadataText(&document).find("<oPDF:cReviewID>/cReviewID/r1</oPDF:cReviewID>"),
            std::string::npos);
  RIRE_OstrelInfo reader(&document);
  CQV_ByteString id;
  EXPECT_EQ(reader.GetID(kOstrelReviewID, id), 1);
  EXPECT_EQ(id, "r1");
  EXPECT_EQ(reader.HasIdentity(), 0);

  RIRE_OstrelInfo detached(nullptr);
  detached.SetID(kOstrelDocID, "x");
  detached.WriteToDocument(1);
  detached.RemoveFromDocument(kOstrelDocID);
  EXPECT_EQ(detached.GetID(kOstrelVersionID, id), 0);
}

}  // namespace
