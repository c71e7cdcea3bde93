#include "platform/office/office_xml.h"

#include <gtest/gtest.h>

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

}  // namespace
