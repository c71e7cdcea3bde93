#include <gtest/gtest.h>

#include "cloud/service_addresses.h"
#include "cloud/service_state.h"
#include "cloud_test_support.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/engine/engine_startup.h"

using namespace OstrelPDF;
using cloud_test::Utf8;

namespace {

// A one-page PDF with a correct cross-reference table, written by python3.
std::string MakePdf(const std::string& name) {
  const std::string path = cloud_test::TestRoot() + "/" + name;
  cloud_test::RunPython(R"(
objs = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"]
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

class DocumentIdentityTest : public cloud_test::CloudTest {
 protected:
  void SetUp() override {
    CloudTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(StartPdfEngine());
  }
  void TearDown() override {
    StopPdfEngine();
    CloudTest::TearDown();
  }
};

}  // namespace

TEST_F(DocumentIdentityTest, IdentifiersWrittenIntoDocumentAreReadBack) {
  RIRE_Parser parser;
  ASSERT_EQ(parser.StartParse(cloud_test::Wide(MakePdf("plain.pdf")).c_str()), 0);
  RIRE_Document* document = parser.GetDocument();
  CQV_ByteString docId("unchanged"), versionId("unchanged");
  ReadCloudIds(document, docId, versionId);
  EXPECT_EQ(std::string(docId.c_str()), "unchanged");
  EXPECT_EQ(std::string(versionId.c_str()), "unchanged");

  const CQV_WideString newDoc(u"{11111111-2222-3333-4444-555555555555}");
  const CQV_WideString newVersion(u"{AAAAAAAA-2222-3333-4444-555555555555}");
  SetZavuvizuvIds(document, &newDoc, &newVersion);
  ReadCloudIds(document, docId, versionId);
  EXPECT_EQ(std::string(docId.c_str()), Utf8(newDoc));
  EXPECT_EQ(std::string(versionId.c_str()), Utf8(newVersion));
  // Only what is asked for is read; nothing given, nothing written.
  CQV_ByteString onlyVersion;
  GetZavuvizuvIds(document, nullptr, &onlyVersion);
  EXPECT_EQ(std::string(onlyVersion.c_str()), Utf8(newVersion));
  SetZavuvizuvIds(document, nullptr, nullptr);
  parser.CloseParser();
}

TEST_F(DocumentIdentityTest, TimeBasedIdentifiersAreUniqueAndKeepTheirState) {
  StartGlue(false);
  ASSERT_EQ(WaitServiceStarted(5000), 1);
  const CQV_ByteString first = NewTimeId();
  const CQV_ByteString second = NewTimeId();
  ASSERT_FALSE(first.IsEmpty());
  EXPECT_NE(std::string(first.c_str()), std::string(second.c_str()));
  EXPECT_TRUE(cloud_test::ReadFile(cloud_test::ServiceFolder() + "/cDocID.host").size() > 0);
  const std::string formed = Utf8(NewTimeBasedIdentifier(false));
  EXPECT_EQ(formed.rfind("https://docs.ostrel.test/generateTime/cDocID/", 0), 0u) << formed;
  CQV_WideString withText;
  ASSERT_TRUE(NewTimeId(CQV_ByteStringView("pre-"), withText));
  EXPECT_FALSE(withText.IsEmpty());
}
