#include "core/pdf/document/annotation_list.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/writer/pdf_creator.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"

namespace {

// Global because the generator is a plain function pointer and has nowhere to carry state. The
// dictionaries belong to the document, so the pointers are good just as long as it is.
std::vector<RIRE_Dictionary*> g_Regenerated;

int32_t RecordWidget(RIRE_Document* document, RIRE_Dictionary* widget) {
  (void)document;
  // The widget is recorded and left unchanged, so a test sees how often and for what the generator
  // was called.
  g_Regenerated.push_back(widget);
  return 1;
}

class AnnotationListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Regenerated.clear();
    // Installing is refused while a different generator is in place, so one left behind by another
    // test is caught here.
    ASSERT_TRUE(InstallWidgetAppearanceGenerator(&RecordWidget));
  }
  void TearDown() override { InstallWidgetAppearanceGenerator(nullptr); }

  // A one-page document whose page has the given Annots value; form is the AcroForm entry.
  RIRE_Document* Open(const std::string& annots, const std::string& form = "") {
    // Objects 4 and 5 are the ready-made indirect annotations. They are also the highest numbers
    // in the file, so an object made later is recognised by a number above 5.
    std::map<int, std::string> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R " + form + " >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + annots + " >>"},
        {4, "<< /Subtype /Widget /Rect [10 10 50 30] /FT /Tx >>"},
        {5, "<< /Subtype /Text /Rect [0 0 5 5] >>"},
    };
    const std::string path = m_Folder.File("annots.pdf");
    // Repeated calls overwrite the same file and reuse the same parser, so a test with several
    // cases must be done with one document and its lists before opening the next.
    WriteTestFile(path, BuildTestPdf(objects, "/Root 1 0 R"));
    if (m_Parser.StartParse(TestWidePath(path).c_str()) != kParseSuccess) return nullptr;
    return m_Parser.GetDocument();
  }

  TestTempFolder m_Folder;
  RIRE_Parser m_Parser;
};

std::vector<std::string> Subtypes(const RIRE_PageAnnotList& list) {
  std::vector<std::string> result;
  for (int32_t i = 0; i < list.GetCount(); ++i) result.push_back(list.GetAt(i)->GetSubtype().c_str());
  return result;
}

}  // namespace

TEST_F(AnnotationListTest, ListsAnnotationsWithSubtypeAndMakesDirectOnesIndirect) {
  // The array has five entries: a direct Link, the widget 4 0 R, the number 7, a dictionary
  // without Subtype and the text note 5 0 R. The number and the dictionary without Subtype are
  // left out of the list, which leaves three.
  RIRE_Document* document = Open(
      "/Annots [<< /Subtype /Link /Rect [90 80 20 10] /Border [0 0 1] >> 4 0 R 7 << /Rect [1 1 2 2] >> 5 0 "
      "R]");
  ASSERT_NE(document, nullptr);
  RIRE_Dictionary* page = document->GetPage(0);
  RIRE_PageAnnotList list(document, page);
  EXPECT_EQ(Subtypes(list), (std::vector<std::string>{"Link", "Widget", "Text"}));
  EXPECT_EQ(list.GetAt(3), nullptr);
  EXPECT_EQ(list.GetAt(-1), nullptr);

  RIRE_Array* annots = page->GetArray("Annots");
  ASSERT_EQ(annots->GetCount(), 5);
  // Both direct dictionaries, the one without Subtype too, are now references at their places.
  for (int32_t index : {0, 3}) {
    RIRE_Object* item = annots->GetItem(index);
    ASSERT_EQ(item->GetType(), kPDFObjReference) << index;
    const uint32_t number = static_cast<RIRE_Reference*>(item)->GetTargetNumber();
    EXPECT_GT(number, 5u);
    // Looking the number up and following the array entry must end at the very same object, which
    // shows that the dictionary was registered and not duplicated.
    EXPECT_EQ(document->GetObjectByNumber(number), annots->GetResolvedItem(index));
  }
  EXPECT_EQ(annots->GetItem(2)->GetType(), kPDFObjNumber);
  RIRE_Dictionary* link = list.GetAt(0)->GetAnnotDict();
  // The list and the page share one dictionary, so a change made through the annotation is a
  // change to the page. The Border array shows that the contents survived the move.
  EXPECT_EQ(annots->GetDict(0), link);
  EXPECT_EQ(link->GetArray("Border")->GetCount(), 3);
  EXPECT_EQ(list.GetAt(0)->GetList(), &list);
  // There is a widget on this page but no AcroForm, so the generator is not called.
  EXPECT_TRUE(g_Regenerated.empty());
}

TEST_F(AnnotationListTest, RectIsNormalisedWhicheverCornersComeFirst) {
  // One rectangle written three ways, starting from its top right, bottom left and top left
  // corner.
  RIRE_Document* document = Open(
      "/Annots [<< /Subtype /Link /Rect [90 80 20 10] >> << /Subtype /Link /Rect [20 10 90 80] >>"
      " << /Subtype /Link /Rect [20 80 90 10] >>]");
  ASSERT_NE(document, nullptr);
  RIRE_PageAnnotList list(document, document->GetPage(0));
  ASSERT_EQ(list.GetCount(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    CQV_FloatRect rect;
    list.GetAt(i)->GetRect(rect);
    EXPECT_EQ(rect.left, 20.0f) << i;
    EXPECT_EQ(rect.bottom, 10.0f) << i;
    EXPECT_EQ(rect.right, 90.0f) << i;
    EXPECT_EQ(rect.top, 80.0f) << i;
  }
  // Without a dictionary the rectangle stays as it was.
  RIRE_PageAnnot empty(nullptr, &list);
  // GetRect leaves its argument alone when there is no dictionary, so a caller has to set a value
  // beforehand. The 7 would be lost if the rectangle were reset.
  CQV_FloatRect untouched;
  untouched.left = 7.0f;
  empty.GetRect(untouched);
  EXPECT_EQ(untouched.left, 7.0f);
  EXPECT_TRUE(empty.GetSubtype().IsEmpty());
}

TEST_F(AnnotationListTest, WidgetsAreRegeneratedOnlyWhenTheFormNeedsAppearances) {
  // perBuild is the number of generator calls expected from building one list.
  struct Case {
    const char* form;
    size_t perBuild;
  };
  // Two of the four entries below are widgets, object 4 and the direct button. The text note does
  // not count, nor does the dictionary that has a field type but no Subtype. A missing
  // NeedAppearances reads as false.
  const Case cases[] = {
      {"/AcroForm << /NeedAppearances true >>", 2},
      {"/AcroForm << /NeedAppearances false >>", 0},
      {"/AcroForm << >>", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    g_Regenerated.clear();
    RIRE_Document* document =
        Open("/Annots [4 0 R 5 0 R << /Subtype /Widget /FT /Btn >> << /FT /Tx >>]", c.form);
    ASSERT_NE(document, nullptr);
    RIRE_Dictionary* page = document->GetPage(0);
    {
      RIRE_PageAnnotList first(document, page);
      EXPECT_EQ(first.GetCount(), 3);
    }
    RIRE_PageAnnotList second(document, page);
    // Both lists ask for both widgets, so 2 * 2 = 4 calls. The second build does not skip widgets
    // that the first one had handled.
    ASSERT_EQ(g_Regenerated.size(), 2 * c.perBuild);
    for (RIRE_Dictionary* widget : g_Regenerated) EXPECT_EQ(widget->GetString("Subtype"), "Widget");
  }
}

TEST_F(AnnotationListTest, PagesWithoutAnAnnotsArrayGiveAnEmptyList) {
  // In turn no entry at all, a reference to a dictionary, and a name. None of them is an array.
  for (const char* annots : {"", "/Annots 5 0 R", "/Annots /None"}) {
    RIRE_Document* document = Open(annots);
    ASSERT_NE(document, nullptr) << annots;
    RIRE_PageAnnotList list(document, document->GetPage(0));
    EXPECT_EQ(list.GetCount(), 0) << annots;
  }
  RIRE_PageAnnotList none(nullptr, nullptr);
  EXPECT_EQ(none.GetCount(), 0);
}

TEST_F(AnnotationListTest, SavedFileKeepsTheNewIndirectAnnotations) {
  if (std::system("qpdf --version > /dev/null 2>&1") != 0)
    GTEST_FAIL() << "qpdf is missing: apt-get install qpdf";
  RIRE_Document* document =
      Open("/Annots [<< /Subtype /Link /Rect [0 0 9 9] >> 5 0 R << /Subtype /Square >>]");
  ASSERT_NE(document, nullptr);
  { RIRE_PageAnnotList list(document, document->GetPage(0)); }
  // The list is already gone at this point, so the objects it made must belong to the document to
  // reach the saved file.
  const std::string saved = m_Folder.File("saved.pdf");
  RIRE_Creator creator(document);
  ASSERT_EQ(creator.Create(TestWidePath(saved).c_str(), 0), 1);
  int code = 0;
  const std::string check = RunTestCommand("qpdf --check '" + saved + "' 2>&1", &code);
  EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
  // qpdf reads every entry of the page's Annots as a reference to a dictionary with the content.
  const std::string annots = RunTestCommand(
      "qpdf --json=1 --json-key=objects '" + saved +
      "' | /usr/bin/python3 -c \"import json,sys; o=json.load(sys.stdin)['objects']; "
      "p=[v for v in o.values() if isinstance(v,dict) and v.get('/Type')=='/Page'][0]; "
      "print(' '.join(o[r]['/Subtype'] if isinstance(r,str) else 'direct' for r in p['/Annots']))\"");
  // An entry still written in place would print as direct. The order is that of the original
  // array, and the line end comes from print.
  EXPECT_EQ(annots, "/Link /Text /Square\n");
}

TEST(AnnotationListHook, StandInRegeneratesNothing) {
  EXPECT_EQ(GetWidgetAppearanceGenerator(), &GenerateNoWidgetAppearance);
  EXPECT_EQ(GenerateNoWidgetAppearance(nullptr, nullptr), 0);
}

TEST(AnnotationListHook, IsInstalledOnceUntilPutBack) {
  ASSERT_TRUE(InstallWidgetAppearanceGenerator(&RecordWidget));
  EXPECT_TRUE(InstallWidgetAppearanceGenerator(&RecordWidget)) << "the same generator again";
  EXPECT_FALSE(InstallWidgetAppearanceGenerator(&GenerateNoWidgetAppearance));
  EXPECT_EQ(GetWidgetAppearanceGenerator(), &RecordWidget);
  EXPECT_TRUE(InstallWidgetAppearanceGenerator(nullptr));
  EXPECT_EQ(GetWidgetAppearanceGenerator(), &GenerateNoWidgetAppearance);
}
