// The identity inside existing XMP packets: PDF/A identification, older namespace versions,
// incomplete extension schemas, escaped text, unreadable streams, and the dates of new packets.
#include "core/pdf/document/xmp_metadata.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "core/pdf/document/ostrel_info.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_loader.h"
#include "core/runtime/xml_element.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"
#include "tests/core/pdf/document/security_test_support.h"

namespace {

const std::string kRdfOpen =
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";
const std::string kRdfClose = "</rdf:RDF></x:xmpmeta>";
const std::string kNamespace = "http://ns.ostrelpdf.com/identity/1.0/";

// Builds a one-page file whose catalogue points at the packet as object 4. /Length counts only the
// packet's own bytes; the line break before endstream is left out, so MetadataText can return
// exactly what went in.
std::string PdfWithMetadata(const std::string& packet) {
  return BuildTestPdf({{1, "<< /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >>"},
                       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                       {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
                       {4, "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(packet.size()) +
                               " >>\nstream\n" + packet + "\nendstream"}},
                      "/Root 1 0 R");
}

// A missing stream and a failed load both give an empty string, so a test that requires some text
// to be found in the result fails in either case.
std::string MetadataText(RIRE_Document* document) {
  RIRE_Stream* stream = document->GetCatalog()->GetStream("Metadata");
  if (!stream) return std::string();
  RIRE_StreamLoader loader;
  if (!loader.Load(stream)) return std::string();
  return std::string(reinterpret_cast<const char*>(loader.GetData()), loader.GetSize());
}

// Stamps the identifiers into the packet and gives the packet written back.
std::string Stamp(TestOpenedPdf& opened, const char* docId, const char* versionId = nullptr) {
  // An identifier passed as null is not set at all, which lets a test stamp the document
  // identifier alone. The result is read back from the document's own stream, so the tests see
  // what was really stored there.
  RIRE_OstrelInfo info(opened.Document());
  if (docId) info.SetID(kOstrelDocID, docId);
  if (versionId) info.SetID(kOstrelVersionID, versionId);
  info.WriteToDocument(0);
  return MetadataText(opened.Document());
}

// Matches are plain text and may overlap, since the search resumes one character after each hit.
// Searching for "<rdf:Description" without its closing bracket counts the element whatever
// attributes it carries.
size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Parses the packet with a separate XML parser, so a mistake shared by this library's own reader
// and writer would still show up.
void ExpectWellFormed(const std::string& packet) {
  REQUIRE_TEST_TOOL("xmllint", "libxml2-utils");
  TestTempFolder folder;
  WriteTestFile(folder.File("packet.xml"), packet);
  EXPECT_EQ(RunProgram({"xmllint", "--noout", folder.File("packet.xml")}), 0) << packet;
}

TEST(XmpIdentity, PdfaIdentificationDescriptionReceivesTheExtensionSchema) {
  const std::string packet =
      kRdfOpen +
      "<rdf:Description rdf:about=\"uuid:1\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">"
      "<pdfaid:part>1</pdfaid:part></rdf:Description>" +
      kRdfClose;
  TestOpenedPdf opened(PdfWithMetadata(packet));
  ASSERT_EQ(opened.Result(), kParseSuccess);
  const std::string xmp = Stamp(opened, "d1");
  ExpectWellFormed(xmp);
  // The offsets prove placement by their order. The extension namespace must be declared after
  // xmlns:pdfaid and before the first child, that is, inside the start tag of the description
  // already there. The schemas element belongs after the existing part element.
  const size_t pdfaid = xmp.find("xmlns:pdfaid=");
  const size_t declared = xmp.find("xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\"");
  const size_t schemas = xmp.find("<pdfaExtension:schemas>");
  const size_t part = xmp.find("<pdfaid:part>");
  ASSERT_NE(declared, std::string::npos) << xmp;
  EXPECT_LT(pdfaid, declared);
  EXPECT_LT(declared, part);
  EXPECT_LT(part, schemas);
  // Two descriptions are the original and one added for the identity. The added one repeats
  // rdf:about="uuid:1", because descriptions of the same resource must name the same subject.
  EXPECT_EQ(Count(xmp, "<rdf:Description"), 2u) << xmp;
  EXPECT_NE(xmp.find("<rdf:Description rdf:about=\"uuid:1\" xmlns:oPDF=\"" + kNamespace + "\">"),
            std::string::npos)
      << xmp;
}

// An identifier already stored under the 0.9 namespace is changed where it stands, so there is
// still one cDocID and the old value is gone. The version identifier has no such element, so it
// goes into a description that declares the current namespace. That declaration is therefore the
// dividing point: cDocID lies before it and cVersionID after it.
TEST(XmpIdentity, OlderNamespaceVersionIsUpdatedAndMissingIdentifierGoesToExactNamespace) {
  const std::string packet =
      kRdfOpen +
      "<rdf:Description rdf:about=\"\" xmlns:oPDF=\"http://ns.ostrelpdf.com/identity/0.9/\">"
      "<oPDF:cDocID>/cDocID/old</oPDF:cDocID></rdf:Description>" +
      kRdfClose;
  TestOpenedPdf opened(PdfWithMetadata(packet));
  ASSERT_EQ(opened.Result(), kParseSuccess);
  const std::string xmp = Stamp(opened, "new", "v2");
  ExpectWellFormed(xmp);
  EXPECT_EQ(xmp.find("/cDocID/old"), std::string::npos);
  EXPECT_EQ(Count(xmp, "<oPDF:cDocID>"), 1u);
  const size_t exact = xmp.find("xmlns:oPDF=\"" + kNamespace + "\"");
  ASSERT_NE(exact, std::string::npos) << xmp;
  EXPECT_GT(xmp.find("<oPDF:cVersionID>/cVersionID/v2</oPDF:cVersionID>"), exact);
  EXPECT_LT(xmp.find("<oPDF:cDocID>/cDocID/new"), exact);
}

// The packet already describes this namespace but lists only cDocID and cVersionID. The missing
// cReviewID must join that list even though only a document identifier is stamped, and neither a
// second schemas element nor a second cDocID entry may appear.
TEST(XmpIdentity, ExtensionSchemaLackingPropertyGetsItAppended) {
  const std::string packet =
      kRdfOpen +
      "<rdf:Description rdf:about=\"\" xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
      "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" "
      "xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">\n"
      "<pdfaExtension:schemas><rdf:Bag>\n <rdf:li rdf:parseType=\"Resource\">\n"
      "  <pdfaSchema:namespaceURI>" +
      kNamespace +
      "</pdfaSchema:namespaceURI>\n  <pdfaSchema:property><rdf:Seq>\n"
      "   <rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>cDocID</pdfaProperty:name></rdf:li>\n"
      "   <rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>cVersionID</pdfaProperty:name></rdf:li>\n"
      "  </rdf:Seq></pdfaSchema:property>\n </rdf:li>\n</rdf:Bag></pdfaExtension:schemas></rdf:Description>" +
      kRdfClose;
  TestOpenedPdf opened(PdfWithMetadata(packet));
  ASSERT_EQ(opened.Result(), kParseSuccess);
  const std::string xmp = Stamp(opened, "d");
  ExpectWellFormed(xmp);
  EXPECT_EQ(Count(xmp, "<pdfaExtension:schemas>"), 1u);
  EXPECT_EQ(Count(xmp, "<pdfaProperty:name>cDocID</pdfaProperty:name>"), 1u);
  EXPECT_EQ(Count(xmp, "<pdfaProperty:name>cReviewID</pdfaProperty:name>"), 1u);
  EXPECT_NE(xmp.find("<pdfaProperty:description>The cReviewID</pdfaProperty:description>"),
            std::string::npos);
}

TEST(XmpIdentity, EscapedTextSurvivesRewrite) {
  const std::string packet = kRdfOpen +
                             "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                             "<dc:title>R&amp;D &lt;draft&gt; two  spaces</dc:title></rdf:Description>" +
                             kRdfClose;
  TestOpenedPdf opened(PdfWithMetadata(packet));
  ASSERT_EQ(opened.Result(), kParseSuccess);
  const std::string xmp = Stamp(opened, "a&b<c");
  ExpectWellFormed(xmp);
  // The writer escapes & and < but puts > out as it is, so &gt; comes back as a bare bracket,
  // which XML allows in text. The two spaces must not be collapsed into one.
  EXPECT_NE(xmp.find("R&amp;D &lt;draft> two  spaces"), std::string::npos) << xmp;
  RIRE_OstrelInfo reader(opened.Document());
  CQV_ByteString text;
  // Reading undoes the escaping, and the stored value carries the key in front: "a&b<c" becomes
  // "/cDocID/a&b<c".
  ASSERT_EQ(reader.ReadIDFromMetadata(kOstrelDocID, text), 1);
  EXPECT_EQ(text, "/cDocID/a&b<c");
}

TEST(XmpIdentity, UnreadableStreamIsKeptAndFlaggedWhileCatalogueIsWritten) {
  const std::string packet = "not xml at all";
  TestOpenedPdf opened(PdfWithMetadata(packet));
  ASSERT_EQ(opened.Result(), kParseSuccess);
  // Text that cannot be parsed must stay byte for byte as it was instead of being replaced by a
  // new packet. The flag records this, and the identity still reaches the document through the
  // catalogue's OstrelPDF entry.
  const std::string xmp = Stamp(opened, "d");
  EXPECT_EQ(xmp, packet);
  EXPECT_EQ(opened.Document()->m_bMetadataUnreadable, 1);
  EXPECT_TRUE(opened.Document()->GetCatalog()->HasKey("OstrelPDF"));
}

TEST(XmpIdentity, DeeplyNestedPacketDoesNotCrash) {
  std::string deep;
  // None of these elements is closed, so the packet is malformed as well as 5000 levels deep. That
  // is why the result is not passed to ExpectWellFormed.
  for (int i = 0; i < 5000; ++i) deep += "<a>";
  TestOpenedPdf opened(PdfWithMetadata(kRdfOpen + deep + kRdfClose));
  ASSERT_EQ(opened.Result(), kParseSuccess);
  Stamp(opened, "d");
  RIRE_OstrelInfo reader(opened.Document());
  CQV_ByteString text;
  // The reader stops at its nesting bound; what it read still takes the identity.
  EXPECT_EQ(reader.ReadIDFromMetadata(kOstrelDocID, text), 1);
  EXPECT_EQ(text, "/cDocID/d");
}

// New packets carry the offset in force at the moment; `date` under the same zone is the oracle.
TEST(XmpIdentity, NewPacketDatesCarryTheOffsetInForce) {
#ifdef _WIN32
  GTEST_SKIP() << "sets zones as POSIX TZ rules, which Windows' C run-time does not read";
#endif
  const char* saved = std::getenv("TZ");
  // The value is copied before the first setenv, which may invalidate the pointer getenv returned.
  // Afterwards the pointer only tells whether TZ was set at all.
  const std::string previous = saved ? saved : "";
  // POSIX rules count the offset westwards, so IST-5:30 means +05:30 and NST3:30 means -03:30. The
  // half hours test the minutes and the sign, and the last two zones have summer time in opposite
  // halves of the year.
  for (const char* zone :
       {"UTC0", "IST-5:30", "NST3:30", "EST5EDT,M3.2.0,M11.1.0", "AEST-10AEDT,M10.1.0,M4.1.0/3"}) {
    setenv("TZ", zone, 1);
    tzset();
    const std::string expected = RunTestCommand(std::string("TZ='") + zone + "' date +%:z");
    // Seven characters are a sign, hh:mm and the line break, as in "+05:30\n"; the comparison
    // below drops the break.
    ASSERT_EQ(expected.size(), 7u) << "date +%:z failed: " << expected;
    // The catalogue has no /Metadata, so stamping has to create a packet with its own dates.
    TestOpenedPdf opened(BuildTestPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                       {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] >>"}},
                                      "/Root 1 0 R"));
    ASSERT_EQ(opened.Result(), kParseSuccess);
    const std::string xmp = Stamp(opened, "d");
    const size_t at = xmp.find("<xmp:CreateDate>");
    ASSERT_NE(at, std::string::npos);
    // The opening tag is 16 characters long and the date 25, as in 2000-01-02T03:04:05+05:30. The
    // offset therefore starts at index 19, and UTC must be written as +00:00, not Z.
    const std::string date = xmp.substr(at + 16, 25);
    EXPECT_EQ(date.substr(19), expected.substr(0, 6)) << zone << " " << date;
    EXPECT_EQ(date[4], '-');
    EXPECT_EQ(date[10], 'T');
  }
  // TZ belongs to the whole process, so it is put back for later tests; an unset variable is
  // removed again, not left empty.
  if (saved)
    setenv("TZ", previous.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(XmpIdentity, LoadStreamFindsRdfUnderAnyPrefix) {
  // The RDF element is itself the root here, with no x:xmpmeta around it and the prefix r. It can
  // be recognised only by its namespace, and GetRDF and GetRoot must then give the same element.
  TestOpenedPdf opened(PdfWithMetadata("<r:RDF xmlns:r=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/>"));
  ASSERT_EQ(opened.Result(), kParseSuccess);
  RIRE_XMPMetadata xmp;
  ASSERT_EQ(xmp.LoadDoc(opened.Document(), 1), 1);
  EXPECT_EQ(xmp.GetRDF(), xmp.GetRoot());
  RIRE_XMPMetadata none;
  EXPECT_EQ(none.LoadStream(nullptr, 1), 0);
}

}  // namespace
