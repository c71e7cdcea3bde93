// Post-processing of a real LibreOffice export (tagged, as the stand-in converter writes it),
// held against qpdf, pdfinfo and pdftotext.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_loader.h"
#include "core/pdf/page/content_owner.h"
#include "core/pdf/page/page_objects.h"
#include "core/pdf/writer/pdf_creator.h"
#include "services/convert/content_marks.h"
#include "services/convert/converter_bridge.h"
#include "services/convert/post_process.h"
#include "services/localization/addin_localization.h"
#include "services/util/product_identity.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"
#include "tests/services/convert/road/road_support.h"

namespace {

using road::fs::path;

std::string StreamText(const RIRE_Object* object) {
  RIRE_StreamLoader loader;
  if (!object || !loader.Load(object)) return "<no stream>";
  return std::string(reinterpret_cast<const char*>(loader.GetData()), loader.GetSize());
}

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

  // The page's pixels, as pdftoppm draws them at 72 dpi.
  std::string Render(const path& pdf, int page) {
    const road::CommandResult result = road::Run("pdftoppm -r 72 -f " + std::to_string(page) + " -l " +
                                                 std::to_string(page) + " " + road::Quote(pdf));
    EXPECT_EQ(result.status, 0) << "pdftoppm failed (it comes with poppler-utils)";
    return result.output;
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
  // Every page was written anew from its objects and draws what it drew.
  for (int page = 1; page <= 3; ++page) EXPECT_EQ(Render(m_Pdf, page), Render(s_Export, page)) << page;
  const std::string objects =
      road::Run("qpdf --qdf --object-streams=disable " + road::Quote(m_Pdf) + " -").output;
  for (const char* gone : {"/StructTreeRoot", "/StructParents", "/MCID", "/Artifact"})
    EXPECT_EQ(objects.find(gone), std::string::npos) << gone;
  EXPECT_EQ(std::distance(road::fs::directory_iterator(m_Folder), {}), 1) << "a temporary file was left";
}

// LibreOffice's Calc export marks no content, though it is tagged: here every text block of the
// export is marked by turns as a paragraph, an artifact and a span, as a tagged page would be.
// Stripping writes every page anew; the pages read and draw as the export does, and only the
// spans are left.
TEST_F(PostProcessing, MarkedPagesAreWrittenAnewAndDrawWhatTheExportDraws) {
  ASSERT_TRUE(InitPdfEngine());
  {
    RIRE_Parser parser;
    const std::u16string wide = KtwUtf8ToUtf16(m_Pdf.string());
    ASSERT_EQ(parser.StartParse(wide.c_str()), kParseSuccess);
    RIRE_Document* document = parser.GetDocument();
    int32_t block = 0;
    for (int32_t index = 0; index < document->GetPageCount(); ++index) {
      RIRE_Object* contents = document->GetPage(index)->GetResolvedItem("Contents");
      ASSERT_TRUE(contents && contents->GetType() == kPDFObjStream) << index;
      std::string text = StreamText(contents), marked;
      for (size_t at = 0, begin; (begin = text.find("BT\n", at)) != std::string::npos;) {
        const size_t end = text.find("ET\n", begin);
        ASSERT_NE(end, std::string::npos);
        const char* const marks[] = {"/P <</MCID 0>> BDC ", "/Artifact BMC ", "/Span BMC "};
        marked +=
            text.substr(at, begin - at) + marks[block++ % 3] + text.substr(begin, end + 3 - begin) + "EMC\n";
        at = end + 3;
        if (text.find("BT\n", at) == std::string::npos) marked += text.substr(at);
      }
      ASSERT_GE(block, 3) << "the export holds fewer text blocks than the test needs";
      static_cast<RIRE_Stream*>(contents)->SetMemoryData(reinterpret_cast<uint8_t*>(marked.data()),
                                                         marked.size(), 0, 0);
    }
    RIRE_Creator creator(document);
    const std::u16string marked = KtwUtf8ToUtf16((m_Folder / "marked.pdf").string());
    ASSERT_EQ(creator.Create(marked.c_str(), 0), 1);
    parser.CloseParser();
  }
  road::fs::rename(m_Folder / "marked.pdf", m_Pdf);
  const std::string marked =
      road::Run("qpdf --qdf --object-streams=disable " + road::Quote(m_Pdf) + " -").output;
  ASSERT_NE(marked.find("/Artifact BMC"), std::string::npos);
  PostProcess(0);
  std::string check;
  EXPECT_TRUE(road::QpdfCheckClean(m_Pdf, &check)) << check;
  EXPECT_EQ(Text(m_Pdf), Text(s_Export));
  for (int page = 1; page <= 3; ++page) EXPECT_EQ(Render(m_Pdf, page), Render(s_Export, page)) << page;
  const std::string objects =
      road::Run("qpdf --qdf --object-streams=disable " + road::Quote(m_Pdf) + " -").output;
  EXPECT_EQ(objects.find("/Artifact"), std::string::npos);
  EXPECT_EQ(objects.find("/MCID"), std::string::npos);
  EXPECT_NE(objects.find("/Span BMC"), std::string::npos);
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

std::string StreamObject(const std::string& content) {
  return "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

const char kFont[] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// The kinds of a holder's objects in order, and the tags of each object's marks ("|" between
// objects, "," between the marks of one).
struct Objects {
  std::string kinds;
  std::string tags;
};

Objects ObjectsOf(const RIRE_ContentOwner& holder) {
  Objects objects;
  for (CQV_ListPosition pos = holder.GetFirstObjectPosition(); pos;) {
    const RIRE_PageObject* object = holder.GetNextObject(pos);
    if (!object) continue;
    if (!objects.kinds.empty()) {
      objects.kinds += " ";
      objects.tags += "|";
    }
    objects.kinds += std::to_string(object->m_Type);
    for (int32_t i = 0; i < object->m_ContentMark.CountItems(); ++i) {
      const CQV_ByteString& tag = object->m_ContentMark.GetItem(i)->m_Tag;
      objects.tags +=
          (i ? "," : "") + std::string(reinterpret_cast<const char*>(tag.GetPtr()), tag.GetLength());
    }
  }
  return objects;
}

Objects PageObjects(RIRE_Document* document, int32_t index) {
  RIRE_Page page;
  page.Load(document, document->GetPage(index), 0);
  page.ParseContent(nullptr, 0);
  EXPECT_EQ(page.GetParseState(), kParseStateParsed);
  return ObjectsOf(page);
}

// The content is parsed, the marks come off the objects and the content is written anew: the
// listed marks go, every object stays, and the other marks stay around the same objects.
TEST(ContentMarks, ListedMarksGoAndTheRestOfTheContentStays) {
  struct Case {
    const char* content;
    const char* kinds;  // of the objects, before and after
    const char* tags;   // of the objects' marks after
  };
  const Case cases[] = {
      {"/P <</MCID 0>> BDC BT /F1 9 Tf (a) Tj ET EMC", "1", ""},
      {"/Artifact BMC 0 0 m 1 1 l S EMC q Q", "2", ""},
      {"/Span <</ActualText (x)>> BDC BT /F1 9 Tf (y) Tj ET EMC", "1", "Span"},
      // A kept mark around a removed one keeps its own EMC.
      {"/Span BMC /P BMC BT /F1 9 Tf (t) Tj ET EMC 0 0 m 1 1 l S EMC", "1 2", "Span|Span"},
      // Both listed marks of one object go; the one between them stays.
      {"/Artifact BMC /Span BMC /P BMC 0 0 m 1 1 l S EMC EMC EMC", "2", "Span"},
      // Operator words inside strings, dictionaries and inline images are not operators.
      {"/P <</Alt (EMC) /Nested <</K [1 2] >> >> BDC BT /F1 9 Tf (BDC EMC) Tj ET EMC", "1", ""},
      {"/P BMC BI /W 1 /H 1 /BPC 8 /CS /G ID EMC\nEI EMC", "3", ""},
      // An EMC without its BMC changes nothing; comments are not content.
      {"EMC % /P BMC\nBT /F1 9 Tf (k) Tj ET", "1", ""},
  };
  ASSERT_TRUE(InitPdfEngine());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    TestOpenedPdf pdf(BuildTestPdf(
        {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
         {3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>"},
         {4, StreamObject(c.content)},
         {5, kFont}},
        "/Root 1 0 R"));
    ASSERT_EQ(pdf.Result(), 0);
    RIRE_Document* document = pdf.Document();
    EXPECT_EQ(PageObjects(document, 0).kinds, c.kinds);
    RemoveContentMarks(document);
    const Objects after = PageObjects(document, 0);
    EXPECT_EQ(after.kinds, c.kinds);
    EXPECT_EQ(after.tags, c.tags);
  }
}

// A page whose content is an array of streams gets its marks taken out into a stream of its own:
// written into its first stream, which another page shows alone, the joined content would show
// on that page too.
TEST(ContentMarks, AStreamAnotherPageShowsKeepsWhatThatPageShows) {
  ASSERT_TRUE(InitPdfEngine());
  TestOpenedPdf pdf(BuildTestPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                  {2,
                                   "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 "
                                   "/Resources << /Font << /F1 5 0 R >> >> >>"},
                                  {3, "<< /Type /Page /Parent 2 0 R /Contents [10 0 R 11 0 R] >>"},
                                  {4, "<< /Type /Page /Parent 2 0 R /Contents 10 0 R >>"},
                                  {5, kFont},
                                  {10, StreamObject("/P BMC BT /F1 9 Tf (a) Tj ET EMC")},
                                  {11, StreamObject("BT /F1 9 Tf (b) Tj ET")}},
                                 "/Root 1 0 R"));
  ASSERT_EQ(pdf.Result(), 0);
  RIRE_Document* document = pdf.Document();
  EXPECT_EQ(RemoveContentMarks(document), 2);
  auto shown = [&](int32_t index) {
    RIRE_Object* contents = document->GetPage(index)->GetResolvedItem("Contents");
    if (!contents || contents->GetType() != kPDFObjStream) return std::string("<not one stream>");
    return StreamText(contents);
  };
  const std::string first = shown(0), second = shown(1);
  EXPECT_NE(first.find("(a)"), std::string::npos) << first;
  EXPECT_NE(first.find("(b)"), std::string::npos) << first;
  EXPECT_NE(second.find("(a)"), std::string::npos) << second;
  EXPECT_EQ(second.find("(b)"), std::string::npos) << second;
  for (const std::string& content : {first, second})
    EXPECT_EQ(content.find("BMC"), std::string::npos) << content;
  EXPECT_EQ(PageObjects(document, 0).kinds, "1 1");
  EXPECT_EQ(PageObjects(document, 1).kinds, "1");
}

// A form two pages draw, itself marked inside and drawn inside marks: the form is written anew
// once, in place, without its listed marks and without taking on the colour the pages draw it
// in; the pages go on drawing that one form, the colour still set around it.
TEST(ContentMarks, AFormSeveralPagesDrawIsChangedOnceAndKeepsWhatItInherits) {
  ASSERT_TRUE(InitPdfEngine());
  TestOpenedPdf pdf(BuildTestPdf(
      {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
       {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Resources << /XObject << /Fm 6 0 R >> >> >>"},
       {3, "<< /Type /Page /Parent 2 0 R /Contents 10 0 R >>"},
       {4, "<< /Type /Page /Parent 2 0 R /Contents 11 0 R >>"},
       {6,
        "<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Length 48 >>\nstream\n"
        "/Artifact BMC 0 0 m 50 50 l S EMC 0 0 10 10 re f\nendstream"},
       {10, StreamObject("1 0 0 RG 1 0 0 rg /P BMC /Fm Do EMC")},
       {11, StreamObject("0 0 1 RG 0 0 1 rg /Fm Do")}},
      "/Root 1 0 R"));
  ASSERT_EQ(pdf.Result(), 0);
  RIRE_Document* document = pdf.Document();
  RIRE_Object* form = document->GetObjectByNumber(6);
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(RemoveContentMarks(document), 1);
  EXPECT_EQ(document->GetObjectByNumber(6), form);
  const std::string written = StreamText(form);
  EXPECT_EQ(written.find("BMC"), std::string::npos) << written;
  for (const char* colour : {" rg", " RG", " g ", " G ", " k ", " K ", " sc", " SC", " cs", " CS"})
    EXPECT_EQ(written.find(colour), std::string::npos) << colour << " in " << written;
  EXPECT_EQ(PageObjects(document, 0).tags, "");
  for (int32_t index = 0; index < 2; ++index) {
    const std::string content = StreamText(document->GetPage(index)->GetResolvedItem("Contents"));
    EXPECT_NE(content.find(" Do"), std::string::npos) << content;
    EXPECT_NE(content.find(index ? "0 0 1 rg" : "1 0 0 rg"), std::string::npos) << content;
  }
}

}  // namespace
