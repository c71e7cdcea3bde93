// Registering objects in a page's Resources under unique names.
#include "core/pdf/page/resource_naming.h"

#include <gtest/gtest.h>

#include <string>

#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/page/content_owner.h"
#include "core/pdf/page/page_objects.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"

namespace {

// A page (object 3) with the given resources entry, a font (5), an ICC-based image (6) with its
// profile inline in its colour space, and a second font (8).
std::string NamingPdf(const std::string& resources) {
  // The resources text is spliced into the page dictionary as it stands, so it must bring its own
  // /Resources key; an empty string leaves the page with no such entry.
  return BuildTestPdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                       {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] " + resources + " >>"},
                       {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
                       {6,
                        "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                        "/ColorSpace [/ICCBased 7 0 R] /Length 1 >>\nstream\n\x80\nendstream"},
                       {7, "<< /N 1 /Length 1 >>\nstream\n\x00\nendstream"},
                       {8, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}},
                      "/Root 1 0 R");
}

struct NamingPage {
  explicit NamingPage(const std::string& resources) : pdf(NamingPdf(resources)) {
    // A constructor cannot use ASSERT_EQ, which returns on failure, so a bad parse is only
    // recorded and loading goes on.
    EXPECT_EQ(pdf.Result(), 0);
    page.Load(pdf.Document(), pdf.Document()->GetPage(0), 0);
  }
  RIRE_Object* Object(uint32_t number) { return pdf.Document()->GetObjectByNumber(number); }
  // Declared before the page so that it is destroyed after it: the page refers to objects of this
  // document.
  TestOpenedPdf pdf;
  RIRE_Page page;
};

}  // namespace

TEST(ResourceNaming, APageWithoutResourcesGetsANumberedDictionary) {
  NamingPage page("");
  ASSERT_EQ(page.page.m_pResources, nullptr);
  EXPECT_EQ(RealizeResource(&page.page, page.Object(5), "Font", nullptr, 0), "QVF1");
  RIRE_Object* entry = page.page.m_pDict->GetItem("Resources");
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->GetType(), kPDFObjReference);
  // The reference on the page must resolve to the very dictionary the page now holds, or later
  // names would go where a saved page does not look.
  EXPECT_EQ(entry->GetDict(), page.page.m_pResources);
  EXPECT_EQ(page.page.m_pResources->GetDict("Font")->GetItem("QVF1")->GetType(), kPDFObjReference);
}

TEST(ResourceNaming, ExistingEntriesAreReusedAndNewNamesFillGaps) {
  // Object 5 holds QVF1 and an inline font holds QVF3, which leaves 2 as the lowest free number
  // for object 8.
  NamingPage page(
      "/Resources << /Font << /QVF1 5 0 R /QVF3 << /Type /Font >> >> "
      "/ColorSpace << /CS0 [/CalRGB << /WhitePoint [1 1 1] >>] >> >>");
  EXPECT_EQ(RealizeResource(&page.page, page.Object(5), "Font", nullptr, 0), "QVF1");
  EXPECT_EQ(RealizeResource(&page.page, page.Object(8), "Font", nullptr, 0), "QVF2");
  EXPECT_EQ(RealizeResource(&page.page, page.Object(8), "Font", nullptr, 0), "QVF2");
  // A clone has equal content at another address, so getting CS0 back shows that direct objects
  // are matched by value, whatever the style of the existing name.
  RIRE_Object* copy = page.page.m_pResources->GetDict("ColorSpace")->GetItem("CS0")->Clone();
  EXPECT_EQ(RealizeResource(&page.page, copy, "ColorSpace", nullptr, 0), "CS0");
  // The existing entry was reused and nothing took the clone over, so the test still has to free
  // it.
  copy->Destroy();
  // Pattern and Properties names share a letter but not a dictionary.
  RIRE_Dictionary* properties = RIRE_Dictionary::Create();
  properties->SetName("Name", "x");
  EXPECT_EQ(RealizeResource(&page.page, properties, "Properties", nullptr, 0), "QVP1");
  RIRE_Dictionary* pattern = RIRE_Dictionary::Create();
  pattern->SetInteger("PatternType", 2);
  // QVP1 is already taken under Properties, but only names in the Pattern dictionary count here.
  EXPECT_EQ(RealizeResource(&page.page, pattern, "Pattern", nullptr, 0), "QVP1");
}

TEST(ResourceNaming, LargeHoldersTakeNamesFromOnePrefix) {
  NamingPage page("/Resources << /XObject << /QVX0 6 0 R /Im1 6 0 R >> >>");
  // The loop runs to the constant inclusive, putting one object more than kNamesMapObjectCount on
  // the page.
  for (int i = 0; i <= kNamesMapObjectCount; ++i) page.page.InsertObject(nullptr, new RIRE_EmptyObject);
  // Once QVX1 is taken it serves as the prefix, and digits are appended to it: QVX11 and QVX12
  // follow, not QVX2 and QVX3.
  const char* expected[] = {"QVX1", "QVX11", "QVX12"};
  for (const char* name : expected) {
    RIRE_Stream* stream = RIRE_Stream::Create(nullptr, 0, RIRE_Dictionary::Create());
    stream->GetDict()->SetName("Subtype", "Form");
    // Serial keeps the streams unequal so that none is reused for another: index 4 is the
    // terminator of "QVX1" (0), then '1' (49) and '2' (50).
    stream->GetDict()->SetInteger("Serial", name[4]);
    EXPECT_EQ(RealizeResource(&page.page, stream, "XObject", nullptr, 0), name);
  }
}

TEST(ResourceNaming, AnImageBringsItsColourSpaceAndProfile) {
  NamingPage page("/Resources << >>");
  RIRE_Stream* image = static_cast<RIRE_Stream*>(page.Object(6));
  // As new content would hold it: a direct image whose colour space holds its profile inline.
  RIRE_Stream* copy = static_cast<RIRE_Stream*>(image->Clone());
  RIRE_Array* space = copy->GetDict()->GetArray("ColorSpace");
  // Element 1 was the reference 7 0 R; the clone puts the profile stream itself into the array.
  space->SetAt(1, page.Object(7)->Clone());
  EXPECT_EQ(RealizeResource(&page.page, copy, "XObject", nullptr, 0), "QVX1");
  RIRE_Object* entry = copy->GetDict()->GetItem("ColorSpace");
  // Registering the image also rewrites the image's own dictionary: the inline array has given way
  // to a reference.
  ASSERT_EQ(entry->GetType(), kPDFObjReference);
  RIRE_Dictionary* spaces = page.page.m_pResources->GetDict("ColorSpace");
  ASSERT_NE(spaces, nullptr);
  EXPECT_EQ(spaces->GetItem("QVC1")->GetDict(), nullptr);  // a reference to the array
  RIRE_Array* registered = spaces->GetArray("QVC1");
  ASSERT_NE(registered, nullptr);
  // The nested profile was moved out too, as PDF requires every stream to be an indirect object.
  EXPECT_EQ(registered->GetItem(1)->GetType(), kPDFObjReference);
}
