// The cloud identity of a workbook through the command base's part operations, over the Excel
// stand-in's custom XML parts, saved into a real .xlsx and read back (unzip as the oracle of
// what the package holds).
#include <gtest/gtest.h>

#include "addin/command/common_interface.h"
#include "platform/com/com_runtime.h"
#include "platform/office/excel_application.h"
#include "tests/platform/office/office_test_support.h"

namespace {

class PartsBase final : public ICommonInterface {
 public:
  int GetVbaVersion() override { return 16; }
  std::u16string GetDocumentFullName() override { return std::u16string(); }
  bool SaveDocument(int) override { return false; }
  bool DocumentNeedsSaving(const std::u16string&) override { return false; }
  CQV_WideString ReadDocId() override { return CQV_WideString(); }
  CQV_WideString ReadVersionId() override { return CQV_WideString(); }
  bool StoreDocId(const CQV_WideString&) override { return false; }
  bool StoreVersionId(const CQV_WideString&) override { return false; }
};

std::string Text(const CQV_WideString& text) {
  return CQV_ByteString(text.UTF8Encode()).c_str();
}

class CloudIdentity : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitialize(nullptr);
    ASSERT_HRESULT_SUCCEEDED(CExcelApplication::Create(app));
  }
  void TearDown() override {
    app.Release();
    CoUninitialize();
  }
  ATL::CComPtr<CExcelApplication> app;
};

TEST_F(CloudIdentity, IdsRoundTripThroughTheSavedWorkbook) {
  std::string path = OfficeTestFolder("cloud_ids") + "/book.xlsx";
  MakeWorkbook(path, {"Data"},
               {"<Other/>", "<DocID Value=\"first\"/>", "<DocID Value=\"second\"/>", "<DocID/>"});
  _WorkbookPtr book(static_cast<_Workbook*>(app->OpenWorkbook(path, nullptr)));
  ASSERT_TRUE(book);
  PartsBase base;
  _CustomXMLPartsPtr parts = book->GetCustomXMLParts();
  // The first part of the kind wins; writing replaces it and leaves the second.
  EXPECT_EQ(Text(base.ReadDocIdPart(parts)), "first");
  EXPECT_TRUE(base.WriteDocIdPart(parts, CQV_WideString(u"doc-1")));
  EXPECT_EQ(Text(base.ReadDocIdPart(parts)), "second");
  EXPECT_TRUE(base.WriteDocIdPart(parts, CQV_WideString()));  // removes "second", adds nothing
  // The part without a value is now the first of its kind.
  EXPECT_EQ(Text(base.ReadDocIdPart(parts)), "");
  EXPECT_TRUE(base.WriteDocIdPart(parts, CQV_WideString()));
  EXPECT_EQ(Text(base.ReadDocIdPart(parts)), "doc-1");
  // An identifier with markup characters is escaped on the way in and read back unchanged.
  EXPECT_TRUE(base.WriteVersionIdPart(parts, CQV_WideString(u"v\"1<&>")));
  EXPECT_EQ(Text(base.ReadVersionIdPart(parts)), "v\"1<&>");
  EXPECT_FALSE(base.WriteDocIdPart(nullptr, CQV_WideString(u"x")));
  EXPECT_EQ(Text(base.ReadDocIdPart(nullptr)), "");
  ASSERT_HRESULT_SUCCEEDED(book->Save(0));

  std::string listing = RunCommand("unzip -p '" + path + "' 'customXml/item*.xml'");
  EXPECT_NE(listing.find("<DocID Value=\"doc-1\"/>"), std::string::npos) << listing;
  EXPECT_NE(listing.find("<VersionID Value=\"v&quot;1&lt;&amp;&gt;\"/>"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("second"), std::string::npos) << listing;

  ATL::CComPtr<CExcelApplication> other;
  ASSERT_HRESULT_SUCCEEDED(CExcelApplication::Create(other));
  _WorkbookPtr reopened(static_cast<_Workbook*>(other->OpenWorkbook(path, nullptr)));
  ASSERT_TRUE(reopened);
  _CustomXMLPartsPtr again = reopened->GetCustomXMLParts();
  EXPECT_EQ(Text(base.ReadDocIdPart(again)), "doc-1");
  EXPECT_EQ(Text(base.ReadVersionIdPart(again)), "v\"1<&>");
}

}  // namespace
