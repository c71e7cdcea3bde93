// The structure tree of a small tagged PDF: kinds of kids, loops and duplicates, attributes,
// and removal element by element, checked on the objects and, after saving, with pdfinfo and
// qpdf.
#include "core/pdf/document/structure_tree.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/pdf/document/number_tree.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_parser.h"
#include "core/pdf/engine/engine_startup.h"
#include "core/pdf/writer/pdf_creator.h"
#include "tests/core/pdf/document/pdf_document_test_support.h"

namespace {

// Builds the one-page file that the tests of this fixture open. Its Document element (object 6)
// has three kids: a P with marked content 0 and 1, a Link that refers twice to annotation 9, and a
// Div whose kids are 6 and 7 again. In the ParentTree, key 0 is the page's StructParents and gives
// one entry per MCID, while key 1 is the annotation's StructParent and gives the Link.
std::string TaggedPdf() {
  const std::string content =
      "/P <</MCID 0>> BDC BT /F1 12 Tf 10 100 Td (Hello) Tj ET EMC\n"
      "/P <</MCID 1>> BDC BT /F1 12 Tf 10 80 Td (World) Tj ET EMC\n";
  // The tests depend on these object numbers, for example 13 for the role map, so renumbering here
  // means changing them as well.
  return BuildTestPdf(
      {{1, "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /StructTreeRoot 5 0 R >>"},
       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
       {3,
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /StructParents 0"
        " /Resources << /Font << /F1 10 0 R >> >> /Annots [9 0 R] >>"},
       {4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream"},
       {5,
        "<< /Type /StructTreeRoot /K [6 0 R] /ParentTree 8 0 R /ParentTreeNextKey 2 /RoleMap 13 0 R"
        " /ClassMap << /Blue << /O /Layout /Color [0 0 1] >> >> >>"},
       {6,
        "<< /Type /StructElem /S /Document /P 5 0 R /K [7 0 R 11 0 R 12 0 R]"
        " /A << /O /Layout /Placement /Block >> >>"},
       {7,
        "<< /Type /StructElem /S /P /P 6 0 R /Pg 3 0 R /K [0 << /Type /MCR /MCID 1 /Pg 3 0 R >>] /C /Blue "
        ">>"},
       {8, "<< /Nums [0 [7 0 R 7 0 R] 1 11 0 R] >>"},
       {9, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /Border [0 0 0] /StructParent 1 >>"},
       {10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
       {11,
        "<< /Type /StructElem /S /Link /P 6 0 R /Pg 3 0 R"
        " /K [<< /Type /OBJR /Obj 9 0 R >> << /Type /OBJR /Obj 9 0 R >>] >>"},
       {12, "<< /Type /StructElem /S /Div /P 6 0 R /K [6 0 R 7 0 R] >>"},
       {13, "<< /Para /P /Note /Span >>"}},
      "/Root 1 0 R", "%PDF-1.7\n");
}

class StructureTree : public ::testing::Test {
 protected:
  void SetUp() override {
    // gtest runs TearDown even when an assertion in SetUp fails, so the test body is skipped but
    // CloseParser and StopPdfEngine are still called.
    ASSERT_TRUE(StartPdfEngine());
    m_Path = m_Folder.File("tagged.pdf");
    // The stream is a temporary that is flushed and closed at the end of this statement, so the
    // file is complete when StartParse opens it.
    std::ofstream(m_Path, std::ios::binary) << TaggedPdf();
    ASSERT_EQ(m_Parser.StartParse(TestWidePath(m_Path).c_str()), 0);
    m_Document = m_Parser.GetDocument();
  }
  void TearDown() override {
    // The reverse of SetUp: the parser is closed while the engine is still running.
    m_Parser.CloseParser();
    StopPdfEngine();
  }

  // Declared first and therefore destroyed last, after the parser that read a file in it.
  TestTempFolder m_Folder;
  std::string m_Path;
  RIRE_Parser m_Parser;
  RIRE_Document* m_Document = nullptr;
};

// pdfinfo's "Tagged:" value of a file.
std::string TaggedField(const std::string& path) {
  // The quotes keep a path with spaces in one piece for the shell, and stderr is merged so that a
  // tool's error text shows up in the failed comparison.
  const std::string text = RunTestCommand("pdfinfo '" + path + "' 2>&1");
  size_t at = text.find("Tagged:");
  if (at == std::string::npos) return text;
  // Skips the 7 characters of "Tagged:" and then the padding, so "Tagged:   yes" gives "yes".
  // Without a line end, find returns npos and substr runs to the end of the text.
  at += 7;
  while (at < text.size() && text[at] == ' ') ++at;
  return text.substr(at, text.find('\n', at) - at);
}

// A null kid maps to -1, so a comparison fails with a message instead of dereferencing null.
int32_t KindOf(RIRE_StructTreeEntity* entity) {
  return entity ? entity->GetType() : -1;
}

TEST_F(StructureTree, KidsKeepTheirIndexAndMalformedKidsBecomeNull) {
  RIRE_StructTree* tree = GetStructTree(m_Document, 0);
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->CountKids(), 1);
  RIRE_StructElement* document = tree->GetKid(0);
  ASSERT_NE(document, nullptr);
  // The element's /P names the tree root, but the root is not reported as a parent.
  EXPECT_EQ(document->GetParent(), nullptr);
  ASSERT_EQ(document->CountKids(), 3);
  RIRE_StructElement* paragraph = document->GetKid(0)->AsStructElement();
  ASSERT_NE(paragraph, nullptr);
  EXPECT_EQ(paragraph->GetParent(), document);
  ASSERT_EQ(paragraph->CountKids(), 2);
  // A bare number and an MCR dictionary are both reported as marked content.
  EXPECT_EQ(KindOf(paragraph->GetKid(0)), kStructEntityMarkContent);
  EXPECT_EQ(KindOf(paragraph->GetKid(1)), kStructEntityMarkContent);
  EXPECT_EQ(paragraph->GetKid(0)->AsMarkContentReference()->GetMCID(), 0);
  EXPECT_EQ(paragraph->GetKid(1)->AsMarkContentReference()->GetMCID(), 1);
  // A bare number has no /Pg of its own; the page expected here is the one named by the paragraph.
  EXPECT_EQ(paragraph->GetKid(0)->GetPage(), m_Document->GetPage(0));
  EXPECT_EQ(paragraph->GetKid(-1), nullptr);
  EXPECT_EQ(paragraph->GetKid(2), nullptr) << "an index past the kids is a failure, not a stop";

  RIRE_StructElement* link = document->GetKid(1)->AsStructElement();
  // The repeated reference is still counted, so the index of a kid stays its index in /K even when
  // the kid itself is null.
  ASSERT_EQ(link->CountKids(), 2);
  ASSERT_EQ(KindOf(link->GetKid(0)), kStructEntityObjectReference);
  EXPECT_EQ(link->GetKid(0)->AsObjectReference()->GetReferencedObject()->GetString("Subtype"), "Link");
  EXPECT_EQ(link->GetKid(1), nullptr) << "a second reference to the same annotation";

  // The Div names its own ancestor and an element met already: both kids are null, no loop.
  RIRE_StructElement* loop = document->GetKid(2)->AsStructElement();
  ASSERT_EQ(loop->CountKids(), 2);
  EXPECT_EQ(loop->GetKid(0), nullptr);
  EXPECT_EQ(loop->GetKid(1), nullptr);

  EXPECT_EQ(GetStructTree(m_Document, 0)->CountKids(), 1) << "a second tree over the same document";
}

TEST_F(StructureTree, AttributesComeFromClassesAndAncestorsButNeverTheRoot) {
  RIRE_StructTree* tree = GetStructTree(m_Document, 0);
  RIRE_StructElement* document = tree->GetKid(0);
  RIRE_StructElement* paragraph = document->GetKid(0)->AsStructElement();
  // The paragraph has no /A. The color is reached through its class /Blue, which the root's
  // ClassMap defines.
  RIRE_Object* color = paragraph->GetAttribute("Layout", "Color", 0, nullptr);
  ASSERT_NE(color, nullptr);
  ASSERT_NE(color->AsArray(), nullptr);
  EXPECT_EQ(color->AsArray()->GetNumber(2), 1.0f);
  // Placement is set on the Document element only. With 0 as the third argument the lookup stays
  // at the paragraph; with 1 it climbs to the ancestor.
  EXPECT_EQ(paragraph->GetAttribute("Layout", "Placement", 0, nullptr), nullptr);
  RIRE_Object* placement = paragraph->GetAttribute("Layout", "Placement", 1, nullptr);
  ASSERT_NE(placement, nullptr);
  EXPECT_EQ(placement->GetString(), "Block");
  // Owner and key must both match: Placement exists above, but under Layout and not under List.
  EXPECT_EQ(paragraph->GetAttribute("List", "Placement", 1, nullptr), nullptr);

  // A new owner joins the element's A: one dictionary becomes an array of two.
  document->SetAttribute("Table", "Summary", RIRE_String::Create("s"), 0);
  // Fetched after the call because the value of A has changed its type from dictionary to array.
  RIRE_Array* attributes = document->GetDict()->GetArray("A");
  ASSERT_NE(attributes, nullptr);
  EXPECT_EQ(attributes->GetCount(), 2);
  EXPECT_EQ(document->GetAttribute("Table", "Summary", 0, nullptr)->GetString(), "s");
  document->SetAttribute("Layout", "Placement", RIRE_Name::Create("Inline"), 0);
  // The same inherited lookup gave "Block" earlier, so the new value has to be found through the
  // ancestor each time and not kept from the first call.
  EXPECT_EQ(paragraph->GetAttribute("Layout", "Placement", 1, nullptr)->GetString(), "Inline");
}

TEST_F(StructureTree, RemovingABareMcidLeavesAPagedMarkedContentDictionary) {
  RIRE_StructTree* tree = GetStructTree(m_Document, 0);
  RIRE_StructElement* paragraph = tree->GetKid(0)->GetKid(0)->AsStructElement();
  RIRE_MarkContentReference* bare = paragraph->GetKid(0)->AsMarkContentReference();
  EXPECT_EQ(tree->RemoveEntity(bare), 1);
  EXPECT_EQ(paragraph->CountKids(), 1);
  EXPECT_EQ(paragraph->GetDict()->GetArray("K")->GetCount(), 1);
  // The entity outlives its removal. A plain number would lose the page it took from its element,
  // so it now has a dictionary that states page and MCID itself.
  RIRE_Dictionary* replacement = bare->GetDict();
  ASSERT_NE(replacement, nullptr);
  EXPECT_EQ(replacement->GetString("Type"), "MCR");
  EXPECT_EQ(replacement->GetDict("Pg"), m_Document->GetPage(0));
  EXPECT_EQ(replacement->GetInteger("MCID"), 0);
  // Key 0 is the page's StructParents, and the index in the array found there is the MCID. Slot 0
  // is set to null and not taken out, because MCID 1 must stay at index 1.
  RIRE_NumTreeView parentTree(tree->GetRootDict(), "ParentTree");
  RIRE_Array* slots = parentTree.Lookup(0)->AsArray();
  ASSERT_NE(slots, nullptr);
  EXPECT_EQ(slots->GetItem(0)->GetType(), kPDFObjNull);
  EXPECT_NE(slots->GetDict(1), nullptr);
  EXPECT_EQ(tree->RemoveEntity(bare), 0) << "already detached";
}

TEST_F(StructureTree, UntaggedDocumentGetsNoTreeUnlessAsked) {
  m_Document->GetCatalog()->RemoveAt("StructTreeRoot");
  EXPECT_EQ(GetStructTree(m_Document, 0), nullptr);
  // A lookup with 0 must not create the entry as a side effect.
  EXPECT_FALSE(m_Document->GetCatalog()->HasKey("StructTreeRoot"));
  RIRE_StructTree* made = GetStructTree(m_Document, 1);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->CountKids(), 0);
  EXPECT_EQ(made->GetRoleMap(), nullptr);
  EXPECT_EQ(m_Document->GetCatalog()->GetDict("StructTreeRoot")->GetString("Type"), "StructTreeRoot");
}

TEST_F(StructureTree, RemovingTheWholeTreeUntagsTheSavedFile) {
  REQUIRE_TEST_TOOL("pdfinfo", "poppler-utils");
  REQUIRE_TEST_TOOL("qpdf", "qpdf");
  // The starting state, without which the "no" at the end would prove nothing.
  EXPECT_EQ(TaggedField(m_Path), "yes");
  RIRE_StructTree* tree = GetStructTree(m_Document, 0);
  ASSERT_NE(tree, nullptr);
  // Post-order, last kid first, as the post-processing does.
  std::function<void(RIRE_StructElement*)> removeKids = [&](RIRE_StructElement* element) {
    // Each removal shortens the kid list, so counting down leaves the indexes still to be visited
    // unchanged.
    for (int32_t i = element->CountKids() - 1; i >= 0; --i) {
      RIRE_StructTreeEntity* kid = element->GetKid(i);
      // Null kids are the Link's repeated reference and both kids of the Div. They have no entity
      // to remove and go away with their parent.
      if (!kid) continue;
      if (RIRE_StructElement* child = kid->AsStructElement()) removeKids(child);
      tree->RemoveEntity(kid);
    }
  };
  // Starts at the root element, whose kids are removed while it stays in place itself.
  removeKids(tree->m_pRoot);
  EXPECT_EQ(tree->CountKids(), 0);
  ASSERT_NE(tree->GetRootDict()->GetArray("K"), nullptr);
  EXPECT_EQ(tree->GetRootDict()->GetArray("K")->GetCount(), 0);
  // Then the role map and the root, which nothing refers to any more.
  RIRE_Dictionary* roleMap = tree->GetRoleMap();
  ASSERT_NE(roleMap, nullptr);
  EXPECT_EQ(roleMap->GetString("Para"), "P");
  // Deletion goes by object number, so the role map must be the separate object 13.
  ASSERT_EQ(roleMap->GetObjNum(), 13u);
  m_Document->DeleteNumberedObject(roleMap->GetObjNum());
  m_Document->DeleteNumberedObject(tree->GetRootDict()->GetObjNum());
  RIRE_Dictionary* catalog = m_Document->GetCatalog();
  // The catalog would otherwise still refer to the deleted root. MarkInfo carries /Marked true,
  // the document's own claim to be tagged, so it goes too.
  catalog->RemoveAt("StructTreeRoot");
  catalog->RemoveAt("MarkInfo");
  const std::string saved = m_Folder.File("untagged.pdf");
  {
    // The inner scope destroys the creator before the tools open the saved file.
    RIRE_Creator creator(m_Document);
    ASSERT_TRUE(creator.Create(TestWidePath(saved).c_str(), 0));
  }
  int code = 0;
  const std::string check = RunTestCommand("qpdf --check '" + saved + "' 2>&1", &code);
  // qpdf exits with 0 only when it has neither errors nor warnings to report.
  EXPECT_EQ(code, 0) << check;
  EXPECT_EQ(TaggedField(saved), "no");
  // No structure object is left behind: qpdf lists every object of the saved file.
  const std::string objects = RunTestCommand("qpdf --qdf --object-streams=disable '" + saved + "' - 2>&1");
  // QDF mode writes dictionaries as plain text outside object streams, so a name can be found by a
  // simple search. /Para stands for the role map. The page's /StructParents is not among the names
  // searched.
  for (const char* key : {"/StructTreeRoot", "/Para", "/StructElem"})
    EXPECT_EQ(objects.find(key), std::string::npos) << key;
}

}  // namespace
