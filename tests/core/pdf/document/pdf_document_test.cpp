// The document's page tree: counting with repair of Count values, page lookup, and walks that
// end on damaged trees; references, shared contents, form tests and file versions.
#include "core/pdf/document/pdf_document.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_object.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"

namespace {

const char* const kPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>";

// Builds a catalog, one Pages node and its pages, where page i is object 10 + i. The count goes in
// as text, so it can be wrong on purpose: three pages with "0" give kids 10, 11 and 12 under a
// Count of 0.
std::string FlatTree(int pages, const std::string& count) {
  std::map<int, std::string> objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  std::string kids;
  for (int i = 0; i < pages; ++i) {
    objects[10 + i] = kPage;
    kids += std::to_string(10 + i) + " 0 R ";
  }
  objects[2] = "<< /Type /Pages /Count " + count + " /Kids [" + kids + "] >>";
  return BuildTestPdf(objects, "/Root 1 0 R");
}

// Gives 0 both when there is no page and when the page has no object number, so it suits only
// trees whose pages are numbered objects.
uint32_t PageNumber(RIRE_Document* document, int32_t index) {
  RIRE_Dictionary* page = document->GetPage(index);
  return page ? page->GetObjNum() : 0;
}

TEST(PdfDocumentTest, CountingRepairsAZeroCount) {
  TestOpenedPdf pdf(FlatTree(3, "0"));
  ASSERT_EQ(pdf.Result(), kParseSuccess);
  RIRE_Document* document = pdf.Document();
  EXPECT_EQ(document->GetPageCount(), 3);
  // The recount is also written back to the Pages dictionary. The page count must be asked for
  // first, as that is what repairs the value.
  EXPECT_EQ(document->GetCatalog()->GetDict("Pages")->GetInteger("Count"), 3);
  EXPECT_EQ(PageNumber(document, 2), 12u);
}

TEST(PdfDocumentTest, OversizedOrNegativeCountIsRecounted) {
  // 1048575 is already refused, so the largest Count taken at its word lies below it.
  for (const char* count : {"-5", "1048575", "99999999"}) {
    TestOpenedPdf pdf(FlatTree(2, count));
    ASSERT_EQ(pdf.Result(), kParseSuccess) << count;
    EXPECT_EQ(pdf.Document()->GetPageCount(), 2) << count;
  }
}

TEST(PdfDocumentTest, KidThatIsThePagesNodeItselfIsSkipped) {
  std::map<int, std::string> objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [2 0 R 10 0 R] >>";
  objects[10] = kPage;
  TestOpenedPdf pdf(BuildTestPdf(objects, "/Root 1 0 R"));
  ASSERT_EQ(pdf.Result(), kParseSuccess);
  // The node's reference to itself adds nothing to the count and takes no slot, so object 10 is
  // page 0.
  EXPECT_EQ(pdf.Document()->GetPageCount(), 1);
  EXPECT_EQ(PageNumber(pdf.Document(), 0), 10u);
}

TEST(PdfDocumentTest, NonDictionaryKidTakesAPageSlot) {
  std::map<int, std::string> objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [7 10 0 R 11 0 R] >>";
  objects[10] = kPage;
  objects[11] = kPage;
  TestOpenedPdf pdf(BuildTestPdf(objects, "/Root 1 0 R"));
  ASSERT_EQ(pdf.Result(), kParseSuccess);
  // The count covers the two dictionaries only, while the lookup gives the integer 7 slot 0. Index
  // 1 is therefore object 10, and object 11 falls beyond the count.
  EXPECT_EQ(pdf.Document()->GetPageCount(), 2);
  EXPECT_EQ(pdf.Document()->GetPage(0), nullptr);
  EXPECT_EQ(PageNumber(pdf.Document(), 1), 10u);
}

// The first lookup indexes the whole tree in one walk, so reaching every page of a flat tree
// costs one pass, not one pass per page.
TEST(PdfDocumentTest, LookupFillsThePageListForTheWholeTree) {
  TestOpenedPdf pdf(FlatTree(8, "8"));
  ASSERT_EQ(pdf.Result(), kParseSuccess);
  RIRE_Document* document = pdf.Document();
  // This single lookup has to come before the loop, which reads the stored list directly and does
  // no lookup of its own. Index 5 is object 10 + 5 = 15.
  EXPECT_EQ(PageNumber(document, 5), 15u);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(document->m_PageList.GetAt(i), 10u + i) << i;
}

// Each index answers what a walk of the tree for that index alone finds, also where the Count
// values lie: a node counted short hides its last pages, one counted long leaves empty slots,
// a negative count moves the later kids back, a chain deeper than the descent bound is found
// by the stack walk, and a page dictionary without a number is still given.
TEST(PdfDocumentTest, IndexedTreeGivesEachLookupItsOwnAnswer) {
  // Kept in 64 bits so that -1 differs from every 32-bit object number and from the 0 for no page.
  constexpr int64_t kDirect = -1;  // a page dictionary without an object number
  struct Case {
    const char* name;
    std::map<int, std::string> nodes;
    std::vector<int64_t> pages;  // object number per index, 0 for none
  };
  // Node 2 leads to 100, each node to the next, and 1199 to page 10, which makes 1100 nodes
  // between the root and the only page.
  std::map<int, std::string> chain;
  chain[2] = "<< /Type /Pages /Kids [100 0 R] >>";
  for (int i = 100; i < 1200; ++i)
    chain[i] = "<< /Type /Pages /Count 1 /Kids [" + std::to_string(i == 1199 ? 10 : i + 1) + " 0 R] >>";
  // In the short case node 3 claims one of its two pages, so 11 is hidden and 12 follows 10. In
  // the long case node 3 claims all three slots but fills one, so 11 is not reached. In the
  // negative case a Count of -1 moves 10 to slot -1 and 11 to slot 0.
  const Case cases[] = {
      {"short count",
       {{2, "<< /Type /Pages /Kids [3 0 R 12 0 R] >>"},
        {3, "<< /Type /Pages /Count 1 /Kids [10 0 R 11 0 R] >>"}},
       {10, 12}},
      {"long count",
       {{2, "<< /Type /Pages /Count 3 /Kids [3 0 R 11 0 R] >>"},
        {3, "<< /Type /Pages /Count 3 /Kids [10 0 R] >>"}},
       {10, 0, 0}},
      {"negative count",
       {{2, "<< /Type /Pages /Count 3 /Kids [3 0 R 10 0 R 11 0 R] >>"},
        {3, "<< /Type /Pages /Count -1 /Kids [12 0 R] >>"}},
       {11, 0, 0}},
      {"deeper than the descent bound", chain, {10}},
      {"direct page",
       {{2, "<< /Type /Pages /Kids [<< /Type /Page /MediaBox [0 0 5 5] >> 10 0 R] >>"}},
       {kDirect, 10}},
  };
  for (const Case& c : cases) {
    std::map<int, std::string> objects = c.nodes;
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    for (int i = 10; i <= 12; ++i) objects[i] = kPage;
    TestOpenedPdf pdf(BuildTestPdf(objects, "/Root 1 0 R"));
    ASSERT_EQ(pdf.Result(), kParseSuccess) << c.name;
    RIRE_Document* document = pdf.Document();
    // Must stop the test on a mismatch, because the loop below uses the page count to index the
    // expected list.
    ASSERT_EQ(document->GetPageCount(), static_cast<int32_t>(c.pages.size())) << c.name;
    // Twice, the second time from the index alone.
    for (int pass = 0; pass < 2; ++pass) {
      for (int32_t i = 0; i < document->GetPageCount(); ++i) {
        RIRE_Dictionary* page = document->GetPage(i);
        // Folds three outcomes into one number: 0 for no page, the object number if there is one,
        // and kDirect for a page written inline.
        const int64_t got = !page ? 0 : page->GetObjNum() ? page->GetObjNum() : kDirect;
        EXPECT_EQ(got, c.pages[i]) << c.name << " index " << i << " pass " << pass;
      }
    }
  }
}

TEST(PdfDocumentTest, NestedTreeGivesPagesInOrder) {
  std::map<int, std::string> objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [3 0 R 10 0 R 4 0 R] >>";
  objects[3] = "<< /Type /Pages /Parent 2 0 R /Kids [11 0 R 12 0 R] >>";
  objects[4] = "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] >>";
  objects[5] = "<< /Type /Pages /Parent 4 0 R /Kids [13 0 R 14 0 R] >>";
  for (int i = 10; i <= 14; ++i) objects[i] = kPage;
  TestOpenedPdf pdf(BuildTestPdf(objects, "/Root 1 0 R"));
  ASSERT_EQ(pdf.Result(), kParseSuccess);
  RIRE_Document* document = pdf.Document();
  ASSERT_EQ(document->GetPageCount(), 5);
  // Node 3 gives 11 and 12, then comes the direct kid 10, then node 4 leads through 5 to 13 and
  // 14.
  const uint32_t expected[] = {11, 12, 10, 13, 14};
  // Runs from the last index down, so the first lookup is for the deepest page and not for the
  // start of the tree.
  for (int32_t i = 4; i >= 0; --i) EXPECT_EQ(PageNumber(document, i), expected[i]) << i;
  EXPECT_EQ(document->GetPage(5), nullptr);
  EXPECT_EQ(document->GetPage(-1), nullptr);
}

TEST(PdfDocumentTest, CyclicPageTreesEndTheWalks) {
  // The root's kid points back to the root; and a loop below the root that never reaches it.
  for (const char* loop :
       {"<< /Type /Pages /Kids [2 0 R 10 0 R] >>", "<< /Type /Pages /Kids [4 0 R 10 0 R] >>"}) {
    std::map<int, std::string> objects;
    objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[2] = "<< /Type /Pages /Kids [3 0 R 3 0 R] >>";
    objects[3] = loop;
    objects[4] = "<< /Type /Pages /Kids [3 0 R] >>";
    objects[10] = kPage;
    TestOpenedPdf pdf(BuildTestPdf(objects, "/Root 1 0 R"));
    ASSERT_EQ(pdf.Result(), kParseSuccess) << loop;
    RIRE_Document* document = pdf.Document();
    // Only a lower bound is checked, since the loops leave no single right total. The lookups
    // after the first page have no expected result; they only have to return.
    ASSERT_GE(document->GetPageCount(), 1) << loop;
    EXPECT_EQ(PageNumber(document, 0), 10u) << loop;
    for (int32_t i = 1; i < document->GetPageCount(); ++i) document->GetPage(i);
  }
}

TEST(PdfDocumentTest, LongCountReferenceChainIsIgnored) {
  std::map<int, std::string> objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Count 100 0 R /Kids [10 0 R 11 0 R] >>";
  // Object 100 points to 101 and so on up to 140, which holds 9. Following all the references
  // would give a count of 9; giving up on them leads to a recount of the two real kids.
  for (int i = 0; i < 40; ++i) objects[100 + i] = std::to_string(101 + i) + " 0 R";
  objects[140] = "9";
  objects[10] = kPage;
  objects[11] = kPage;
  TestOpenedPdf pdf(BuildTestPdf(objects, "/Root 1 0 R"));
  ASSERT_EQ(pdf.Result(), kParseSuccess);
  EXPECT_EQ(pdf.Document()->GetPageCount(), 2);
}

TEST(PdfDocumentTest, PagesWithoutKidsIsOnePage) {
  std::map<int, std::string> objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Page /MediaBox [0 0 10 10] >>";
  TestOpenedPdf pdf(BuildTestPdf(objects, "/Root 1 0 R"));
  ASSERT_EQ(pdf.Result(), kParseSuccess);
  // A root node without Kids is itself taken as the page, so index 0 gives object 2.
  EXPECT_EQ(PageNumber(pdf.Document(), 0), 2u);
}

TEST(PdfDocumentTest, ReferencesContentsAndForms) {
  std::map<int, std::string> objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [10 0 R 11 0 R 12 0 R] >>";
  objects[10] = "<< /Type /Page /Parent 2 0 R /Contents 20 0 R >>";
  objects[11] = "<< /Type /Page /Parent 2 0 R /Contents [21 0 R 20 0 R] >>";
  objects[12] = "<< /Type /Page /Parent 2 0 R /Contents 22 0 R >>";
  objects[20] = "<< /Length 2 >>\nstream\nq\n\nendstream";
  objects[21] = "<< /Length 2 >>\nstream\nQ\n\nendstream";
  objects[22] = "<< /Length 2 >>\nstream\nQ\n\nendstream";
  objects[30] = "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Length 0 >>\nstream\n\nendstream";
  objects[31] = "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /Length 1 >>\nstream\nx\nendstream";
  TestOpenedPdf pdf(BuildTestPdf(objects, "/Root 1 0 R"));
  ASSERT_EQ(pdf.Result(), kParseSuccess);
  RIRE_Document* document = pdf.Document();
  RIRE_Dictionary* first = document->GetPage(0);
  RIRE_Dictionary* third = document->GetPage(2);
  // A stream is shared when a page other than the given one uses it. Stream 20 is also in the
  // second page's array, and 21 is used there although the first page does not use it. Stream 22
  // has the same bytes as 21 but belongs to the third page alone, so sharing goes by object
  // number.
  EXPECT_TRUE(document->IsContentStreamShared(20, first));
  EXPECT_TRUE(document->IsContentStreamShared(21, first));
  EXPECT_FALSE(document->IsContentStreamShared(22, third));

  // The page has no MediaBox in this test, so the lookup finds no dictionary and no reference can
  // be made.
  EXPECT_EQ(document->MakeReference(first->GetDict("MediaBox")), nullptr);
  RIRE_Reference* reference = document->MakeReference(first);
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(reference->GetTargetNumber(), 10u);
  EXPECT_EQ(reference->GetHolder(), static_cast<RIRE_ObjectHolder*>(document));
  RIRE_Object::Release(reference);

  // Not loaded yet: the parser's text search answers; once loaded, the object itself.
  for (uint32_t number : {30u, 31u}) {
    // Set to -1 before each call so that a value left from the previous one cannot pass. The
    // return value says that an answer was found, and isForm holds it.
    int32_t isForm = -1;
    EXPECT_TRUE(document->IsFormXObject(number, isForm));
    EXPECT_EQ(isForm, number == 30u ? 1 : 0);
    ASSERT_NE(document->GetObjectByNumber(number), nullptr);
    isForm = -1;
    EXPECT_TRUE(document->IsFormXObject(number, isForm));
    EXPECT_EQ(isForm, number == 30u ? 1 : 0);
  }
}

TEST(PdfDocumentTest, FileVersionOnlyRisesToKnownVersions) {
  RIRE_Document document(nullptr);
  struct Step {
    uint32_t version;
    bool accepted;
    uint32_t after;
  };
  // The steps share one document, so their order matters. At version 0, 18 is higher but still
  // refused, so a higher number alone is not enough. After 17 is accepted, 16 is refused and
  // leaves 17 in place, and 20 then raises it.
  const Step steps[] = {{18, false, 0},  {21, false, 0},  {9, false, 0}, {17, true, 17},
                        {16, false, 17}, {19, false, 17}, {20, true, 20}};
  for (const Step& step : steps) {
    EXPECT_EQ(document.RaiseFileVersion(step.version), step.accepted) << step.version;
    EXPECT_EQ(document.GetFileVersion(), step.after) << step.version;
  }
}

}  // namespace
