// The editing operations the content writers stand on, on small PDFs built here.
#include "core/pdf/document/document_editing.h"

#include <gtest/gtest.h>

#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_stream.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"

namespace {

// Three pages (objects 3, 4, 5) whose Contents are given; streams are objects 10 and up.
std::string ThreePages(const std::string& first, const std::string& second, const std::string& third) {
  // Object 8 refers to itself for the cycle test, and 9 is a second catalog that the trailer
  // doesn't name. Objects 10 to 13 are the highest, so a stream numbered above 13 must be one
  // added later.
  std::map<int, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] " + first + " >>"},
      {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] " + second + " >>"},
      {5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] " + third + " >>"},
      {8, "<< /Self 8 0 R /Box << /Inner << /A 1 >> >> >>"},
      {9, "<< /Type /Catalog /Pages 2 0 R /PageMode /UseNone >>"},
  };
  // The length counts "0 0 m" and its newline; the second newline only separates the data from
  // endstream. A raw size of 6 therefore means a stream is untouched.
  for (int i = 10; i < 14; ++i) objects[i] = "<< /Length 6 >>\nstream\n0 0 m\n\nendstream";
  return BuildTestPdf(objects, "/Root 1 0 R");
}

// Gives 0, which no real object has, both when the page has no Contents and when they are direct,
// such as an array.
uint32_t ContentsNumber(RIRE_Dictionary* page) {
  RIRE_Object* contents = page->GetItem("Contents");
  return contents && contents->GetType() == kPDFObjReference
             ? static_cast<RIRE_Reference*>(contents)->GetTargetNumber()
             : 0;
}

}  // namespace

TEST(DocumentEditing, WritableContentStreamNeverChangesAnotherPage) {
  struct Case {
    const char* name;
    std::string first;
    std::string second;
    uint32_t expected;  // the stream handed out; 0: a new one
    // Streams whose data must be gone afterwards. They stay in the document as objects with a raw
    // size of 0.
    std::vector<uint32_t> emptied;
  };
  // The first stream is reused if no other page shows it, and otherwise a new one is made. The
  // page's other streams are emptied unless shared. In the row where 12 is shared, 10 is handed
  // out, 11 is emptied and 12 keeps its bytes for the second page.
  const Case cases[] = {
      {"no contents", "", "", 0, {}},
      {"own stream", "/Contents 10 0 R", "/Contents 11 0 R", 10, {}},
      {"stream shown by another page", "/Contents 10 0 R", "/Contents 10 0 R", 0, {}},
      {"array of unshared streams", "/Contents [10 0 R 11 0 R 12 0 R]", "", 10, {11, 12}},
      {"array whose later stream is shared",
       "/Contents [10 0 R 11 0 R 12 0 R]",
       "/Contents [13 0 R 12 0 R]",
       10,
       {11}},
      {"array whose first stream is shared", "/Contents [10 0 R 11 0 R]", "/Contents 10 0 R", 0, {11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestOpenedPdf pdf(ThreePages(c.first, c.second, ""));
    ASSERT_EQ(pdf.Result(), 0);
    RIRE_Document* document = pdf.Document();
    RIRE_Dictionary* page = document->GetPage(0);
    RIRE_Stream* stream = GetWritableContentStream(document, page);
    ASSERT_NE(stream, nullptr);
    // Whether the page had an array, a shared stream or nothing, its Contents must now be a
    // reference to the stream handed out, or what is written there wouldn't show.
    EXPECT_EQ(ContentsNumber(page), stream->GetObjNum());
    if (c.expected)
      EXPECT_EQ(stream->GetObjNum(), c.expected);
    else
      EXPECT_GT(stream->GetObjNum(), 13u);
    for (uint32_t number = 10; number < 14; ++number) {
      RIRE_Stream* other = static_cast<RIRE_Stream*>(document->GetObjectByNumber(number));
      const bool emptied = std::find(c.emptied.begin(), c.emptied.end(), number) != c.emptied.end();
      // The stream handed out isn't in the emptied lists, so it is expected to keep its old 6
      // bytes.
      EXPECT_EQ(other->GetRawSize(), emptied ? 0u : 6u) << number;
    }
  }
}

// The table of which page shows which stream is made once per document: a page pointed at
// another page's stream after it was made, by a new entry or in place in its array, with the
// page count unchanged, must still be seen.
TEST(DocumentEditing, WritableContentStreamSeesAPagePointedAtItsStreamLater) {
  for (const bool inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "new entry");
    // The second page starts with an array so that one branch can change an element while the
    // Contents entry itself stays the same object.
    TestOpenedPdf pdf(ThreePages("/Contents 10 0 R", "/Contents [11 0 R]", "/Contents 12 0 R"));
    ASSERT_EQ(pdf.Result(), 0);
    RIRE_Document* document = pdf.Document();
    RIRE_Dictionary* first = document->GetPage(0);
    // This first call has to come before the change, since it is what makes the table; without it
    // the test wouldn't meet an outdated one.
    ASSERT_EQ(GetWritableContentStream(document, first)->GetObjNum(), 10u);
    RIRE_Dictionary* second = document->GetPage(1);
    if (inPlace) {
      RIRE_Array* array = second->GetArray("Contents");
      ASSERT_NE(array, nullptr);
      array->RemoveAt(0, 1);
      array->AppendReference(document, 10);
    } else {
      second->SetReference("Contents", document, 10);
    }
    RIRE_Stream* stream = GetWritableContentStream(document, first);
    ASSERT_NE(stream, nullptr);
    // Stream 10 is now shown by two pages, so the first page must move to a new stream even though
    // it was given 10 a moment ago.
    EXPECT_GT(stream->GetObjNum(), 13u);
    EXPECT_EQ(ContentsNumber(first), stream->GetObjNum());
    EXPECT_EQ(static_cast<RIRE_Stream*>(document->GetObjectByNumber(10))->GetRawSize(), 6u);
  }
}

TEST(DocumentEditing, WritableContentStreamRefusesContentsOfAnotherKind) {
  // Object 9 exists but is a dictionary and not a stream. The answer is null, as for a null page,
  // so callers have to check before writing.
  TestOpenedPdf pdf(ThreePages("/Contents 9 0 R", "", ""));
  ASSERT_EQ(pdf.Result(), 0);
  EXPECT_EQ(GetWritableContentStream(pdf.Document(), pdf.Document()->GetPage(0)), nullptr);
  EXPECT_EQ(GetWritableContentStream(pdf.Document(), nullptr), nullptr);
}

TEST(DocumentEditing, MakeObjectsIndirectNumbersWhatTheFlagsAsk) {
  TestOpenedPdf pdf(ThreePages("", "", ""));
  ASSERT_EQ(pdf.Result(), 0);
  RIRE_Document* document = pdf.Document();
  // Runs once with the flag for dictionaries off and once with it on; the flag decides whether
  // they get numbers of their own.
  for (int32_t dictionaries = 0; dictionaries < 2; ++dictionaries) {
    RIRE_Array* array = RIRE_Array::Create();
    RIRE_Dictionary* inner = RIRE_Dictionary::Create();
    RIRE_Dictionary* nested = RIRE_Dictionary::Create();
    inner->SetAt("Nested", nested);
    array->Append(inner);
    MakeObjectsIndirect(document, array, 1, dictionaries, nullptr);
    RIRE_Object* element = array->GetItem(0);
    // The walk reaches the nested dictionary whether or not its container was numbered.
    EXPECT_EQ(element->GetType(), dictionaries ? kPDFObjReference : kPDFObjDictionary);
    // The pointer from before the call is read again: the dictionary must be numbered itself, not
    // replaced by a numbered copy, and its container then holds a reference.
    EXPECT_EQ(nested->GetObjNum() != 0, dictionaries != 0);
    EXPECT_EQ(inner->GetItem("Nested")->GetType(), dictionaries ? kPDFObjReference : kPDFObjDictionary);
    // The array was never added to the document, so it is destroyed by hand.
    array->Destroy();
  }
}

TEST(DocumentEditing, MakeObjectsIndirectStopsAtACycle) {
  TestOpenedPdf pdf(ThreePages("", "", ""));
  ASSERT_EQ(pdf.Result(), 0);
  RIRE_Document* document = pdf.Document();
  RIRE_Dictionary* dict = document->GetObjectByNumber(8)->GetDict();
  // The walk keeps its current path here to notice an object it is already inside. It must take
  // off what it put on, so the path is empty again at the end.
  CQV_TypedArray<RIRE_Object*> path;
  MakeObjectsIndirect(document, dict, 0, 1, &path);
  EXPECT_EQ(path.GetSize(), 0);
  // Meeting the self reference must end only that branch: Box and the dictionary inside it are
  // still numbered.
  EXPECT_EQ(dict->GetItem("Box")->GetType(), kPDFObjReference);
  EXPECT_EQ(dict->GetDict("Box")->GetItem("Inner")->GetType(), kPDFObjReference);
}

TEST(DocumentEditing, RootAndForgottenNumbers) {
  TestOpenedPdf pdf(ThreePages("/Contents 10 0 R", "", ""));
  ASSERT_EQ(pdf.Result(), 0);
  RIRE_Document* document = pdf.Document();
  SetRootObject(document, 9);
  ASSERT_NE(document->GetCatalog(), nullptr);
  EXPECT_EQ(document->GetCatalog()->GetString("PageMode"), "UseNone");
  // The root number is taken even if its object can't serve, and GetCatalog then gives null, so
  // the root is set back to 1 before going on.
  SetRootObject(document, 10);  // a stream is no catalog
  EXPECT_EQ(document->GetCatalog(), nullptr);
  SetRootObject(document, 1);

  RIRE_Object* stream = document->GetObjectByNumber(11);
  ASSERT_NE(stream, nullptr);
  // Forgetting cuts the link from number to object but doesn't free the object: the pointer taken
  // before is still read below and now carries the placeholder number.
  ForgetIndirectObject(document, 11);
  EXPECT_EQ(stream->GetObjNum(), kPlaceholderObjNum);
  EXPECT_EQ(document->GetObjectByNumber(11), nullptr);
}
