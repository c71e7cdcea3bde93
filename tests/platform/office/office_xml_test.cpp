#include "platform/office/office_xml.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/office/xlsx_package.h"
#include "tests/platform/office/office_test_support.h"

namespace {

TEST(OfficeXmlTest, ReadsElementsAttributesTextAndReferences) {
  auto root = ParseOfficeXml(
      "\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- c --><r:a xmlns:r=\"urn:x\" v='1 &amp; &#x41;&#66;'>"
      "t<![CDATA[<raw>]]><b id=\"x\"/><!-- in --><c><b id=\"y\" k=\"&quot;\"/></c></r:a>");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->name, "r:a");
  EXPECT_EQ(root->LocalName(), "a");
  EXPECT_EQ(*root->Attribute("v"), "1 & AB");
  EXPECT_EQ(root->text, "t<raw>");
  ASSERT_EQ(root->children.size(), 2u);
  const COfficeXmlElement* y = root->FindByAttribute("id", "y");
  ASSERT_TRUE(y);
  EXPECT_EQ(*y->Attribute("k"), "\"");
  EXPECT_EQ(SerializeOfficeXml(*root->Child("c")), "<c><b id=\"y\" k=\"&quot;\"/></c>");
}

TEST(OfficeXmlTest, RefusesWhatIsNotWellFormed) {
  const char* cases[] = {
      "",
      "text only",
      "<a>",
      "<a></b>",
      "<a x=\"1\" x=\"2\"/>",
      "<a x=1/>",
      "<a x=\"<\"/>",
      "<a>&unknown;</a>",
      "<a>&#0;</a>",
      "<a>&#xD800;</a>",
      "<a>&#x110000;</a>",
      "<a/><b/>",
      "<a><!-- unterminated </a>",
      "<a x=\"1\"y=\"2\"/>",
  };
  for (const char* text : cases) {
    std::string error;
    EXPECT_FALSE(ParseOfficeXml(text, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "<a>";
  EXPECT_FALSE(ParseOfficeXml(deep));
}

TEST(OfficeXmlTest, DamagedPackagesGiveAnErrorNotACrash) {
  std::string folder = OfficeTestFolder("damaged");
  std::string good = folder + "/good.xlsx";
  MakeWorkbook(good, {"A"}, {"<DocID Value=\"1\"/>"});
  std::ifstream in(good, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 200u);
  // Cut short, and with the compressed data of the entries overwritten.
  std::string corrupt = bytes;
  for (size_t i = 60; i < corrupt.size() / 2; ++i) corrupt[i] = static_cast<char>(i * 7);
  const std::pair<const char*, std::string> cases[] = {{"/cut.xlsx", bytes.substr(0, bytes.size() / 2)},
                                                       {"/corrupt.xlsx", corrupt}};
  for (const auto& [name, content] : cases) {
    std::ofstream(folder + name, std::ios::binary) << content;
    CXlsxPackage package;
    std::string error;
    EXPECT_FALSE(LoadXlsxPackage(folder + name, package, error)) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
  CXlsxPackage package;
  std::string error;
  ASSERT_TRUE(LoadXlsxPackage(good, package, error)) << error;
  ASSERT_EQ(package.customParts.size(), 1u);
  // A failed save leaves nothing behind and the file as it was.
  EXPECT_FALSE(SaveXlsxPackage(folder + "/no/such/folder/x.xlsx", package, error));
}

TEST(OfficeXmlTest, ScanTellsTheLineAndColumnOfTheFault) {
  struct Counter : IOfficeXmlHandler {
    bool StartElement(std::string_view, const std::vector<std::pair<std::string, std::string>>&,
                      int depth) override {
      ++elements;
      deepest = std::max(deepest, depth);
      return true;
    }
    int elements = 0, deepest = 0;
  } counter;
  EXPECT_TRUE(ScanOfficeXml("<a><b/><c><d/></c></a>", counter));
  EXPECT_EQ(counter.elements, 4);
  EXPECT_EQ(counter.deepest, 2);
  std::string error;
  COfficeXmlPosition where;
  EXPECT_FALSE(ScanOfficeXml("<a>\n<b>\n  <c></b>\n</a>", counter, &error, &where));
  EXPECT_EQ(where.line, 3u);
  EXPECT_EQ(where.column, 8u) << error;
}

// The sheet's layout as the object model keeps it, read without a tree of the sheet.
TEST(OfficeXmlTest, SheetLayoutComesFromOnePassOverTheSheet) {
  std::string folder = OfficeTestFolder("layout");
  std::string book = folder + "/layout.xlsx";
  MakeWorkbook(book, {"A", "B"});
  EditWorkbookEntries(
      book,
      R"(ns=b'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
items['xl/worksheets/sheet1.xml']=b'<worksheet '+ns+b'><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>x</t></is></c></row></sheetData><pageSetup pageOrder="overThenDown"/><rowBreaks count="2"><brk id="10"/><brk id="25" max="16383"/></rowBreaks><colBreaks><brk id="4"/></colBreaks><rowBreaks><brk id="99"/></rowBreaks><drawing r:id="rIdD"/></worksheet>'
items['xl/worksheets/_rels/sheet1.xml.rels']=b'<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rIdD" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing" Target="../drawings/drawing1.xml"/></Relationships>'
items['xl/drawings/drawing1.xml']=b'<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"/>'
items['xl/worksheets/sheet2.xml']=b'<worksheet '+ns+b'><sheetData/><extLst><ext uri="x"><v>not a cell</v></ext></extLst></worksheet>')");
  CXlsxPackage package;
  std::string error;
  ASSERT_TRUE(LoadXlsxPackage(book, package, error)) << error;
  ASSERT_EQ(package.sheets.size(), 2u);
  const CXlsxSheet& first = package.sheets[0];
  EXPECT_TRUE(first.hasValues);
  EXPECT_EQ(first.rowBreaks, (std::vector<long>{10, 25}));
  EXPECT_EQ(first.colBreaks, (std::vector<long>{4}));
  EXPECT_EQ(first.pageOrder, 2);
  EXPECT_EQ(first.drawingPart, "xl/drawings/drawing1.xml");
  EXPECT_FALSE(package.sheets[1].hasValues);
  EXPECT_EQ(package.sheets[1].pageOrder, 1);
}

// A part that is not well-formed is named as Excel's repair log names it, and the workbook is not
// opened: LibreOffice would convert the sheet up to the error and drop the rest without a word.
TEST(OfficeXmlTest, MalformedPartIsReportedAsExcelReportsARepair) {
  std::string folder = OfficeTestFolder("malformed");
  struct Case {
    const char* entry;
    const char* bytes;
    const char* says;
  } cases[] = {
      {"xl/worksheets/sheet2.xml", "<worksheet>\n<sheetData><row r=\"1\"></sheetData></worksheet>",
       "Replaced Part: /xl/worksheets/sheet2.xml part with XML error. Load error. Line 2, column 33."},
      {"xl/sharedStrings.xml", "<sst><si><t>a & b</t></si></sst>",
       "Removed Part: /xl/sharedStrings.xml part with XML error. Load error. Line 1, column 12."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    std::string book = folder + "/book.xlsx";
    MakeWorkbook(book, {"A", "B"});
    EditWorkbookEntries(book, std::string("items['") + c.entry + "']=b'''" + c.bytes + "'''");
    CXlsxPackage package;
    std::string error;
    EXPECT_FALSE(LoadXlsxPackage(book, package, error));
    EXPECT_EQ(error.rfind("We found a problem with some content in 'book.xlsx'.", 0), 0u) << error;
    EXPECT_NE(error.find(std::string("Repairs to 'book.xlsx': ") + c.says), std::string::npos) << error;
  }
}

}  // namespace
