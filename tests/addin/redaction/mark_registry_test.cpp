// The mark registry over the stand-in's custom XML parts, with a host that records what the
// registry asks of it.
#include "addin/redaction/mark_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/runtime/xml_element.h"
#include "platform/office/custom_xml_parts.h"
#include "platform/office/office_com_util.h"

namespace {

// Wires a registry to a host whose callbacks append to calls_, so tests can check both what the
// registry holds and the order in which it called out.
class MarkRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(KtwCreateObject(parts_), S_OK);
    // The lambda reads key_ and failKey_ when it is called, so a test can change the key or make
    // the lookup throw _com_error after SetUp.
    host_.workbookKey = [this] {
      if (failKey_) _com_issue_error(E_FAIL);
      return key_;
    };
    // Logs the direction and the number of SheetIDMap children of the element passed in.
    // "map:load:1" therefore also shows that the registry handed over the element that directly
    // holds the map.
    host_.serializeSheetIdMap = [this](CXML_Element* parent, bool load) {
      calls_.push_back(std::string("map:") + (load ? "load:" : "save:") +
                       std::to_string(parent->CountNamedChildren("", "SheetIDMap")));
      return true;
    };
    host_.syncMarksWithShapes = [this](DocMarks*) { calls_.push_back("sync"); };
    host_.invalidateControl = [this](const std::u16string& id) {
      calls_.push_back(id == u"VarneSplitMenuRemove" ? "inv:remove" : "inv:menu");
      return S_OK;
    };
  }
  // The caller owns both the string and the returned part reference. Both are released here, and
  // the registry later reaches the part through parts_.
  void AddPart(const std::string& xml) {
    _CustomXMLPart* part = nullptr;
    BSTR text = nullptr;
    KtwReturnText(xml, &text);
    VARIANT none;
    VariantInit(&none);
    ASSERT_EQ(parts_->Add(text, none, &part), S_OK) << xml;
    SysFreeString(text);
    part->Release();
  }

  ATL::CComPtr<CCustomXMLParts> parts_;
  CMarkRegistryHost host_;
  CMarkRegistry registry_;
  uint32_t key_ = 0;
  bool failKey_ = false;
  std::vector<std::string> calls_;
};

TEST_F(MarkRegistry, ReadsBothRootsIgnoresOthersAndKeepsEveryPair) {
  // The mark with the empty name is dropped, so this part yields four of its five. The pairs (12,
  // 3) and (1, 23) would both read "123" if id and sheet were simply joined, so they show that the
  // two numbers are kept apart.
  AddPart(R"(<Redacted><m name="Rectangle 1" id="1025" nExID="1"/><m name="" id="9" nExID="9"/>)"
          R"(<m name="a" id="12" nExID="3"/><m name="b" id="1" nExID="23"/><m name="zero"/></Redacted>)");
  // The root is recognised despite its namespace prefix, and its child is called "mark" instead of
  // "m", yet it counts as the fifth mark.
  AddPart(
      R"(<x:RedactedVADU xmlns:x="urn:x"><mark name="Rectangle 2" id="1026" nExID="2"/>)"
      R"(<ExtraData><SheetIDMap><SheetID name="Sheet1" id="1"/></SheetIDMap></ExtraData></x:RedactedVADU>)");
  AddPart(R"(<redacted><m name="other case" id="5" nExID="5"/></redacted>)");
  AddPart(R"(<Other><m name="x" id="6" nExID="6"/></Other>)");
  ASSERT_TRUE(registry_.LoadDocMarks(parts_, false, host_));

  std::shared_ptr<CShapeInfoCollection> marks = registry_.GetDocMarks(host_);
  ASSERT_TRUE(marks);
  EXPECT_EQ(marks->Count(), 5u);
  EXPECT_TRUE(marks->ContainsMark(1025, 1));
  EXPECT_TRUE(marks->ContainsMark(1026, 2));
  EXPECT_TRUE(marks->ContainsMark(12, 3));
  EXPECT_TRUE(marks->ContainsMark(1, 23));
  EXPECT_TRUE(marks->ContainsMark(0, 0));  // numbers missing: id 0, sheet 0
  EXPECT_FALSE(marks->ContainsMark(5, 5));
  // The first part has no ExtraData and causes just a sync. The second has its sheet map loaded
  // before its sync. The two ignored roots cause no calls.
  EXPECT_EQ(calls_, (std::vector<std::string>{"sync", "map:load:1", "sync"}));
  EXPECT_TRUE(registry_.HasMarkedAreas(host_));

  // Without reload the parts are not read again.
  AddPart(R"(<Redacted><m name="late" id="1" nExID="1"/></Redacted>)");
  calls_.clear();
  EXPECT_TRUE(registry_.LoadDocMarks(parts_, false, host_));
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(registry_.GetDocMarks(host_)->Count(), 5u);
  EXPECT_TRUE(registry_.LoadDocMarks(parts_, true, host_));
  // Six, not 5 + 6 = 11: a reload does not pile the parts' marks on top of those already held.
  EXPECT_EQ(registry_.GetDocMarks(host_)->Count(), 6u);
}

TEST_F(MarkRegistry, AddAndRemoveFileIntoTheActiveWorkbookAndInvalidateBothControls) {
  // A null collection is refused and leaves no entry behind, which the next steps rely on.
  EXPECT_FALSE(registry_.LoadDocMarks(nullptr, false, host_));
  CShapeInfoCollection marks;
  marks.Add(new CShapeInfo(u"Rectangle 1", 1025, 1), true);
  // A workbook without an entry: only the controls are invalidated.
  EXPECT_EQ(registry_.AddMarks(marks, host_), S_OK);
  EXPECT_FALSE(registry_.HasMarkedAreas(host_));
  EXPECT_EQ(calls_, (std::vector<std::string>{"inv:remove", "inv:menu"}));

  // Loading creates the workbook's entry even though parts_ is still empty, so from here on
  // AddMarks has somewhere to file the mark.
  ASSERT_TRUE(registry_.LoadDocMarks(parts_, false, host_));
  registry_.AddMarks(marks, host_);
  EXPECT_TRUE(registry_.HasMarkedAreas(host_));
  EXPECT_EQ(registry_.FindDocMarks(0), registry_.FindDocMarks(key_));
  // Looking up a key that was never loaded gives null.
  EXPECT_EQ(registry_.FindDocMarks(7), nullptr);
  registry_.RemoveMarks(marks, host_);
  EXPECT_FALSE(registry_.HasMarkedAreas(host_));

  failKey_ = true;
  // When the workbook key cannot be obtained, the query answers false and does not let the
  // _com_error escape.
  EXPECT_FALSE(registry_.HasMarkedAreas(host_));
  host_.invalidateControl = nullptr;
  // The key lookup works again before the last call, so the exception expected there comes from
  // the missing invalidateControl callback.
  failKey_ = false;
  EXPECT_THROW(registry_.AddMarks(marks, host_), _com_error);  // no ribbon
}

}  // namespace
