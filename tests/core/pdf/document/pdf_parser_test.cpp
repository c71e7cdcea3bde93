// Opening files: where the header may be, the version it gives, the fallbacks to the rebuild,
// the codes of files that are not PDF and of encryption filters without a handler, and the
// compressed-metadata mark.
#include "core/pdf/document/pdf_parser.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"

namespace {

// The smallest document the tests need: catalog 1, page tree 2, pages 3 and 4. The map is returned
// by value, so a test can replace or add objects before BuildTestPdf computes the offsets; the
// trailer has to name 1 0 R as its root.
std::map<int, std::string> TwoPages() {
  std::map<int, std::string> objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] >>";
  objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>";
  objects[4] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>";
  return objects;
}

TEST(PdfParserTest, HeaderIsFoundWithinTheFirst1024Bytes) {
  const std::string pdf = BuildTestPdf(TwoPages(), "/Root 1 0 R");
  // Offsets of the tables are counted from the header, so junk in front moves nothing.
  TestOpenedPdf at1024(std::string(1024, 'x') + pdf);
  // With 1024 bytes in front, the header starts at offset 1024, the last place where it is
  // accepted.
  EXPECT_EQ(at1024.Result(), kParseSuccess);
  EXPECT_EQ(at1024.Parser().m_Syntax.GetHeaderOffset(), 1024u);
  EXPECT_EQ(at1024.Document()->GetPageCount(), 2);
  TestOpenedPdf at1025(std::string(1025, 'x') + pdf);
  // One byte further the header is no longer found, and there is no document at all.
  EXPECT_EQ(at1025.Result(), kParseFormatError);
  EXPECT_EQ(at1025.Document(), nullptr);
}

TEST(PdfParserTest, FileVersionComesFromTheHeader) {
  // The version is ten times the major number plus the minor, so 1.7 gives 17. Characters that are
  // no digits give 0 but do not keep the file from opening.
  const struct {
    const char* header;
    uint32_t version;
  } cases[] = {{"%PDF-1.4\n", 14}, {"%PDF-1.7\n", 17}, {"%PDF-2.0\n", 20}, {"%PDF-x.y\n", 0}};
  for (const auto& entry : cases) {
    TestOpenedPdf pdf(BuildTestPdf(TwoPages(), "/Root 1 0 R", entry.header));
    ASSERT_EQ(pdf.Result(), kParseSuccess) << entry.header;
    EXPECT_EQ(pdf.Parser().GetFileVersion(), entry.version) << entry.header;
    EXPECT_EQ(pdf.Document()->GetFileVersion(), entry.version) << entry.header;
  }
}

TEST(PdfParserTest, DamagedCrossReferenceIsRebuilt) {
  const std::string pdf = BuildTestPdf(TwoPages(), "/Root 1 0 R");
  const size_t startxref = pdf.rfind("startxref");
  // No startxref at all; and a startxref value pointing into the middle of an object.
  const std::string withoutStartxref =
      pdf.substr(0, pdf.rfind("xref\n0 ")) + "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
  // The header takes 9 bytes and "1 0 obj" with its newline 8 more, so offset 30 is 13 characters
  // into the dictionary of object 1, where no table begins. The real table is still in the file,
  // but nothing points to it.
  const std::string intoObject = pdf.substr(0, startxref) + "startxref\n30\n%%EOF\n";
  for (const std::string& damaged : {withoutStartxref, intoObject}) {
    TestOpenedPdf pdf(damaged);
    ASSERT_EQ(pdf.Result(), kParseSuccess);
    EXPECT_TRUE(pdf.Parser().IsRebuilt());
    EXPECT_EQ(pdf.Document()->GetPageCount(), 2);
  }
  // The undamaged file is the counter-check: a rebuild that ran every time would pass the loop
  // above.
  TestOpenedPdf intact(pdf);
  ASSERT_EQ(intact.Result(), kParseSuccess);
  EXPECT_FALSE(intact.Parser().IsRebuilt());
}

TEST(PdfParserTest, FilesThatAreNotUsablePdfGiveFormatError) {
  std::map<int, std::string> noPages = TwoPages();
  // The page tree is well formed but empty, and a document without pages counts as unusable.
  noPages[2] = "<< /Type /Pages /Count 0 /Kids [] >>";
  // The cases are headers cut short or followed by nothing, text and zero bytes without a header,
  // a root written as a direct dictionary instead of a reference, the empty page tree, and a file
  // cut off within its first object. The zero bytes need the length constructor, as a plain
  // literal would end at the first one.
  const std::string cases[] = {
      "",
      "%PDF",
      "%PDF-1.",
      "%PDF-1.4",
      "not a pdf file at all, just some text\n",
      std::string(4000, '\0'),
      BuildTestPdf(TwoPages(), "/Root << /Type /Catalog /Pages 2 0 R >>"),
      BuildTestPdf(noPages, "/Root 1 0 R"),
      BuildTestPdf(TwoPages(), "/Root 1 0 R").substr(0, 40),
  };
  for (const std::string& bytes : cases) {
    TestOpenedPdf pdf(bytes);
    EXPECT_EQ(pdf.Result(), kParseFormatError) << bytes.substr(0, 40);
  }
}

TEST(PdfParserTest, MissingFileGivesFileError) {
  RIRE_Parser parser;
  const CQV_WideString path = TestWidePath("/nonexistent/folder/missing.pdf");
  // A file that cannot be opened has its own code, apart from the format error for one that opens
  // but is not usable.
  EXPECT_EQ(parser.StartParse(path.c_str()), kParseFileError);
  EXPECT_EQ(parser.GetDocument(), nullptr);
}

TEST(PdfParserTest, EncryptFiltersWithoutAHandlerAreRefused) {
  // A filter without a handler gives the handler error, while the public-key filter is known and
  // fails later, for want of an envelope that can be opened.
  const struct {
    const char* filter;
    int32_t result;
  } cases[] = {{"FOPN_foweb", kParseHandlerError}, {"Adobe.PubSec", kParseCertificateError}};
  for (const auto& entry : cases) {
    std::map<int, std::string> objects = TwoPages();
    // The recipients are plain text and not real envelopes, so no key can come out of them.
    objects[5] = std::string("<< /Filter /") + entry.filter +
                 " /V 4 /StmF /DefaultCryptFilter /StrF /DefaultCryptFilter /CF << /DefaultCryptFilter "
                 "<< /Recipients [(first) (second)] >> >> >>";
    TestOpenedPdf pdf(BuildTestPdf(objects, "/Root 1 0 R /Encrypt 5 0 R"));
    EXPECT_EQ(pdf.Result(), entry.result) << entry.filter;
    if (entry.result == kParseCertificateError) {
      // The list is filled before the opening is refused and stays readable afterwards, in the
      // order of the file.
      const auto& recipients = pdf.Parser().GetRecipients();
      ASSERT_EQ(recipients.GetSize(), 2);
      EXPECT_EQ(std::string(recipients.GetAt(1)->m_Text.c_str()), "second");
    }
  }
}

TEST(PdfParserTest, CompressedMetadataIsMarked) {
  // The mark depends on Flate being among the filters, also as the second entry of an array or
  // under its short name Fl. ASCIIHexDecode only rewrites bytes as text and does not count as
  // compression.
  const struct {
    const char* filter;
    int32_t compressed;
  } cases[] = {{"/Filter [/ASCII85Decode /FlateDecode]", 1},
               {"/Filter /Fl", 1},
               {"/Filter /ASCIIHexDecode", 0},
               {"", 0}};
  for (const auto& entry : cases) {
    std::map<int, std::string> objects = TwoPages();
    objects[1] = "<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R >>";
    // "abc" is not valid Flate data, so the mark has to come from the dictionary and not from a
    // trial decoding.
    objects[6] = std::string("<< /Type /Metadata ") + entry.filter + " /Length 3 >>\nstream\nabc\nendstream";
    TestOpenedPdf pdf(BuildTestPdf(objects, "/Root 1 0 R"));
    ASSERT_EQ(pdf.Result(), kParseSuccess) << entry.filter;
    EXPECT_EQ(pdf.Document()->m_bCompressedMetadata, entry.compressed) << entry.filter;
  }
}

TEST(PdfParserTest, InfoAndIdentifiersAreRead) {
  std::map<int, std::string> objects = TwoPages();
  objects[7] = "<< /Title (Hello) >>";
  // The identifiers are an indirect object here, so the reader has to resolve the trailer's
  // reference before it can take the two strings.
  objects[8] = "[<0102> <0304>]";
  TestOpenedPdf pdf(BuildTestPdf(objects, "/Root 1 0 R /Info 7 0 R /ID 8 0 R"));
  ASSERT_EQ(pdf.Result(), kParseSuccess);
  RIRE_Document* document = pdf.Document();
  ASSERT_NE(document->GetInfo(), nullptr);
  EXPECT_EQ(std::string(document->GetInfo()->GetString("Title").c_str()), "Hello");
  EXPECT_EQ(document->GetFirstIdentifier(), CQV_ByteString("\x01\x02", 2));
  EXPECT_EQ(document->GetSecondIdentifier(), CQV_ByteString("\x03\x04", 2));
  // Without an Encrypt entry nothing is restricted: all permission bits are set and access counts
  // as the owner's.
  EXPECT_EQ(pdf.Parser().GetPermissions(1), 0xFFFFFFFFu);
  EXPECT_EQ(pdf.Parser().IsOwnerAccess(), 1);
}

TEST(PdfParserTest, NewObjectsGetNumbersAboveTheFilesObjects) {
  std::map<int, std::string> objects = TwoPages();
  // Leaves a gap from 5 to 39, which BuildTestPdf writes as free entries. A new object must be
  // numbered after 40, the highest in use, and not fill the gap.
  objects[40] = "<< /Unused true >>";
  TestOpenedPdf pdf(BuildTestPdf(objects, "/Root 1 0 R"));
  ASSERT_EQ(pdf.Result(), kParseSuccess);
  RIRE_Dictionary* added = RIRE_Dictionary::Create();
  ASSERT_NE(added, nullptr);
  EXPECT_GT(pdf.Document()->AddNumberedObject(added), 40u);
}

TEST(PdfParserTest, ParserCanBeStartedAgainAfterClosing) {
  const std::string first = BuildTestPdf(TwoPages(), "/Root 1 0 R");
  std::map<int, std::string> three = TwoPages();
  three[2] = "<< /Type /Pages /Count 3 /Kids [3 0 R 4 0 R 5 0 R] >>";
  three[5] = "<< /Type /Page /Parent 2 0 R >>";
  const std::string second = BuildTestPdf(three, "/Root 1 0 R");
  // Create takes a writable pointer, so the cast drops the const of the string's data.
  CQV_MemoryStream* one = CQV_MemoryStream::Create(
      reinterpret_cast<uint8_t*>(const_cast<char*>(first.data())), first.size(), false, nullptr);
  CQV_MemoryStream* two = CQV_MemoryStream::Create(
      reinterpret_cast<uint8_t*>(const_cast<char*>(second.data())), second.size(), false, nullptr);
  {
    RIRE_Parser parser;
    // The last argument false leaves the stream with the caller, so the parser does not release
    // it.
    ASSERT_EQ(parser.StartParse(one, false, false), kParseSuccess);
    EXPECT_EQ(parser.GetDocument()->GetPageCount(), 2);
    // A second start closes the first document; a parser that owns its file releases it.
    ASSERT_EQ(parser.StartParse(two->Retain(), false, true), kParseSuccess);
    EXPECT_EQ(parser.GetDocument()->GetPageCount(), 3);
    parser.CloseParser();
    EXPECT_EQ(parser.GetDocument(), nullptr);
  }
  // One count is left on each stream: the first was only lent to the parser, and the count added
  // by Retain on the second was used up by it. The releases come after the block, when the parser
  // is gone.
  one->Release();
  two->Release();
}

}  // namespace
