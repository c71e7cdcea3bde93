// Post-processing of a real LibreOffice export (tagged, as the stand-in converter writes it),
// held against qpdf, pdfinfo and pdftotext.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_stream.h"
#include "services/convert/content_marks.h"
#include "services/convert/converter_bridge.h"
#include "services/localization/addin_localization.h"
#include "services/util/product_identity.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"
#include "tests/services/convert/road/road_support.h"

namespace {

using road::fs::path;

class PostProcessing : public ::testing::Test {
 protected:
  // One conversion for the suite; each test works on its own copy of the export.
  static void SetUpTestSuite() {
    InitAddinLocalization(AddinAppType, nullptr);
    s_Machine = new road::Machine;
    ConvertSettings settings;
    KtwCopyWide(settings.szSourcePath, 260, KtwUtf8ToUtf16(s_Machine->Workbook(3).string()));
    s_Export = s_Machine->root / "export.pdf";
    KtwCopyWide(settings.szOutputPath, 260, KtwUtf8ToUtf16(s_Export.string()));
    settings.dwFlags = kSettingsKeepTags | kSettingsSilent;
    s_Result = ConvertWithConverter(&settings, ConvertProgress(), nullptr);
    ReleaseConvertDll();
  }
  static void TearDownTestSuite() {
    delete s_Machine;
    s_Machine = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(road::MissingTools(), "");
    ASSERT_EQ(s_Result, 0) << s_Machine->Journal();
    m_Folder = s_Machine->root / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    road::fs::create_directories(m_Folder);
    m_Pdf = m_Folder / "book.pdf";
    road::fs::copy_file(s_Export, m_Pdf);
  }

  // Runs the post-processing of the driver on the copy with the given settings bits.
  void PostProcess(uint32_t flags, WCHAR* identity = nullptr) {
    ConvertSettings settings;
    KtwCopyWide(settings.szOutputPath, 260, KtwUtf8ToUtf16(m_Pdf.string()));
    settings.dwFlags = flags | kSettingsSkipPlugin;
    PostProcessPdf(&settings, false, true, nullptr, 0, 0, nullptr, identity);
  }

  std::string Text(const path& pdf) {
    return road::Run("pdftotext -layout " + road::Quote(pdf) + " -").output;
  }

  static inline road::Machine* s_Machine = nullptr;
  static inline path s_Export;
  static inline int32_t s_Result = -1;
  path m_Folder;
  path m_Pdf;
};

TEST_F(PostProcessing, TheExportIsTaggedToStartWith) {
  EXPECT_EQ(road::PdfInfo(m_Pdf)["Tagged"], "yes");
}

TEST_F(PostProcessing, LinearizedExportPassesQpdfAndIsOptimized) {
  PostProcess(kSettingsKeepTags | kSettingsLinearize);
  std::string check;
  EXPECT_TRUE(road::QpdfCheckClean(m_Pdf, &check)) << check;
  road::CommandResult linearization = road::Run("qpdf --check-linearization " + road::Quote(m_Pdf));
  EXPECT_EQ(linearization.status, 0) << linearization.output;
  EXPECT_NE(linearization.output.find("no linearization errors"), std::string::npos) << linearization.output;
  auto info = road::PdfInfo(m_Pdf);
  EXPECT_EQ(info["Optimized"], "yes");
  EXPECT_EQ(info["Pages"], "3");
  EXPECT_EQ(info["Tagged"], "yes");
  EXPECT_EQ(Text(m_Pdf), Text(s_Export));
  EXPECT_EQ(std::distance(road::fs::directory_iterator(m_Folder), {}), 1) << "a temporary file was left";
}

TEST_F(PostProcessing, TagStrippingLeavesAnUntaggedFileWithTheSameText) {
  PostProcess(0);
  std::string check;
  EXPECT_TRUE(road::QpdfCheckClean(m_Pdf, &check)) << check;
  auto info = road::PdfInfo(m_Pdf);
  EXPECT_EQ(info["Tagged"], "no");
  EXPECT_EQ(info["Pages"], "3");
  EXPECT_EQ(Text(m_Pdf), Text(s_Export));
  const std::string objects =
      road::Run("qpdf --qdf --object-streams=disable " + road::Quote(m_Pdf) + " -").output;
  for (const char* gone : {"/StructTreeRoot", "/StructParents", "/MCID", "/Artifact"})
    EXPECT_EQ(objects.find(gone), std::string::npos) << gone;
  EXPECT_EQ(std::distance(road::fs::directory_iterator(m_Folder), {}), 1) << "a temporary file was left";
}

TEST_F(PostProcessing, StrippedAndLinearizedTogetherStaysLinearized) {
  PostProcess(kSettingsLinearize);
  road::CommandResult linearization = road::Run("qpdf --check-linearization " + road::Quote(m_Pdf));
  EXPECT_EQ(linearization.status, 0) << linearization.output;
  auto info = road::PdfInfo(m_Pdf);
  EXPECT_EQ(info["Optimized"], "yes");
  EXPECT_EQ(info["Tagged"], "no");
}

TEST_F(PostProcessing, IdentityIsReadBackIntoBothHalvesOfTheBuffer) {
  WCHAR identity[2 * kIdentityHalfUnits] = {};
  PostProcess(kSettingsKeepTags, identity);
  std::string docId = KtwUtf16ToUtf8(identity);
  std::string versionId = KtwUtf16ToUtf8(identity + kIdentityHalfUnits);
  EXPECT_EQ(docId.size(), 32u);
  EXPECT_EQ(versionId.size(), 32u);
  EXPECT_NE(docId, versionId);
  // Both are in the XMP packet the converter wrote.
  const std::string meta = road::Run("pdfinfo -meta " + road::Quote(m_Pdf)).output;
  EXPECT_NE(meta.find(docId), std::string::npos) << meta;
  EXPECT_NE(meta.find(versionId), std::string::npos) << meta;
}

TEST_F(PostProcessing, AFileThatCannotBeReadIsLeftAsItWas) {
  const std::string damaged = "%PDF-1.4\nnot a document\n";
  std::ofstream(m_Pdf, std::ios::trunc | std::ios::binary) << damaged;
  const std::u16string wide = KtwUtf8ToUtf16(m_Pdf.string());
  EXPECT_FALSE(LinearizePdf(wide.c_str()));
  EXPECT_FALSE(RemoveTags(wide.c_str(), wide.c_str()));
  std::ifstream in(m_Pdf, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);
  EXPECT_EQ(std::distance(road::fs::directory_iterator(m_Folder), {}), 1) << "a temporary file was left";
}

TEST_F(PostProcessing, ADocumentWithoutAPageIsNotLinearizedAndStaysAsItWas) {
  // The catalog names itself as its page tree: the file opens, but has no page to lay out.
  const std::string pageless = "%PDF\n1 0 obj<</Pages 1 0 R trailer<</Root 1 0 R>>";
  std::ofstream(m_Pdf, std::ios::trunc | std::ios::binary) << pageless;
  const std::u16string wide = KtwUtf8ToUtf16(m_Pdf.string());
  EXPECT_FALSE(LinearizePdf(wide.c_str()));
  std::ifstream in(m_Pdf, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), pageless);
  EXPECT_EQ(std::distance(road::fs::directory_iterator(m_Folder), {}), 1) << "a temporary file was left";
}

TEST_F(PostProcessing, ATreeThatNamesTheCatalogAndTheInformationDictionaryLeavesBothInPlace) {
  // A damaged structure tree whose kids are the information dictionary and the catalog.
  const std::vector<std::string> objects = {
      "<</Type/Catalog/Pages 2 0 R/StructTreeRoot 4 0 R>>",
      "<</Type/Pages/Kids[3 0 R]/Count 1>>",
      "<</Type/Page/Parent 2 0 R/MediaBox[0 0 200 200]>>",
      "<</Type/StructTreeRoot/K[5 0 R 1 0 R]>>",
      "<</Title(Kept title)>>",
  };
  std::string file = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(file.size());
    file += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = file.size();
  file += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    file += entry;
  }
  file += "trailer<</Size 6/Root 1 0 R/Info 5 0 R>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  std::ofstream(m_Pdf, std::ios::trunc | std::ios::binary) << file;
  const std::u16string wide = KtwUtf8ToUtf16(m_Pdf.string());
  ASSERT_TRUE(RemoveTags(wide.c_str(), wide.c_str()));
  std::string check;
  EXPECT_TRUE(road::QpdfCheckClean(m_Pdf, &check)) << check;
  std::map<std::string, std::string> info = road::PdfInfo(m_Pdf);
  EXPECT_EQ(info["Title"], "Kept title");
  EXPECT_EQ(info["Pages"], "1");
  EXPECT_EQ(info["Tagged"], "no");
}

TEST(ContentMarks, ListedMarksGoAndTheRestOfTheContentStays) {
  struct Case {
    const char* content;
    const char* stripped;
  };
  const Case cases[] = {
      {"/P <</MCID 0>> BDC BT (a) Tj ET EMC", "  BT (a) Tj ET  "},
      {"/Artifact BMC 0 0 m 1 1 l S EMC q Q", "  0 0 m 1 1 l S   q Q"},
      {"/Span <</ActualText (x)>> BDC (y) Tj EMC", "/Span <</ActualText (x)>> BDC (y) Tj EMC"},
      // A kept mark around a removed one keeps its own EMC.
      {"/Span BMC /P BMC (t) Tj EMC EMC", "/Span BMC   (t) Tj   EMC"},
      // Operator words inside strings, dictionaries and inline images are not operators.
      {"/P <</Alt (EMC) /Nested <</K [1 2] >> >> BDC (BDC EMC) Tj EMC", "  (BDC EMC) Tj  "},
      {"/P BMC BI /W 1 /H 1 /BPC 8 /CS /G ID EMC\nEI EMC", "  BI /W 1 /H 1 /BPC 8 /CS /G ID EMC\nEI  "},
      // An EMC without its BMC stays; comments are not content.
      {"EMC % /P BMC\n(k) Tj", "EMC % /P BMC\n(k) Tj"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StripContentMarks(c.content, {"Artifact", "P"}), c.stripped) << c.content;
}

// A page whose content is an array of streams gets its marks taken out into a stream of its own:
// written into its first stream, which another page shows alone, the joined content would show
// on that page too.
TEST(ContentMarks, AStreamAnotherPageShowsKeepsWhatThatPageShows) {
  auto stream = [](const std::string& content) {
    return "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
  };
  TestOpenedPdf pdf(BuildTestPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                  {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
                                  {3, "<< /Type /Page /Parent 2 0 R /Contents [10 0 R 11 0 R] >>"},
                                  {4, "<< /Type /Page /Parent 2 0 R /Contents 10 0 R >>"},
                                  {10, stream("/P BMC (a) Tj EMC")},
                                  {11, stream("(b) Tj")}},
                                 "/Root 1 0 R"));
  ASSERT_EQ(pdf.Result(), 0);
  RIRE_Document* document = pdf.Document();
  EXPECT_EQ(RemoveContentMarks(document), 2);
  auto shown = [&](int32_t index) {
    RIRE_Object* contents = document->GetPage(index)->GetResolvedItem("Contents");
    if (!contents || contents->GetType() != kPDFObjStream) return std::string("<not one stream>");
    const RIRE_Stream* s = static_cast<const RIRE_Stream*>(contents);
    return std::string(reinterpret_cast<const char*>(s->GetMemoryData()), s->GetRawSize());
  };
  EXPECT_EQ(shown(0), "  (a) Tj  \n(b) Tj");
  EXPECT_EQ(shown(1), "  (a) Tj  ");
}

}  // namespace
