// Which template a rights-protected redaction's control id names, and what a run that cannot
// convert leaves behind. The command base here has no document, so a run that reaches the
// conversion says so in a message box and converts nothing.
#include "addin/rights/rms_redaction.h"

#include "platform/win32/utf16.h"
#include "services/convert/post_process.h"
#include "tests/addin/rights/rms_test_support.h"

namespace {

class RmsRedaction : public RmsMachine {
 protected:
  void SetUp() override {
    RmsMachine::SetUp();
    setenv("KTW_UI_JOURNAL", (root_ / "journal.jsonl").string().c_str(), 1);
    base_.m_vecRmsIssuers = {u"Contoso", u"Fabrikam"};
    base_.m_mapRmsTemplates[u"Contoso"] = {{u"Confidential", 1}, {u"Internal", 0}};
    base_.m_vecCustomRmsTemplates = {{u"Mine", 0}, {u"Ours", 1}};
  }
  void TearDown() override {
    unsetenv("KTW_UI_JOURNAL");
    RmsMachine::TearDown();
  }
  // Whether the run went as far as the conversion.
  bool Converted() const {
    return ReadText(root_ / "journal.jsonl").find("MessageBoxW") != std::string::npos;
  }

  RmsTestBase base_;
};

TEST_F(RmsRedaction, OnlyIdsOfKnownTemplatesStartARun) {
  struct {
    const char16_t* id;
    bool runs;
  } cases[] = {
      {u"Menu0Button1", true},
      {u"CustomMenu1Button1", true},
      {u"CustomMenu0Button2", false},
      {u"Menu1Button0", false},  // Fabrikam's list was never stored
      {u"Menu2Button0", false},
      {u"Menu0Button9", false},
      {u"", false},
      {u"Menu0Button99999999999", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KtwUtf16ToUtf8(c.id));
    fs::remove(root_ / "journal.jsonl");
    EXPECT_EQ(RunRmsRedaction(base_, c.id), 1);
    EXPECT_EQ(Converted(), c.runs);
    EXPECT_EQ(base_.m_dwOptions & kSettingsTransient, 0u);
  }
}

TEST_F(RmsRedaction, AConversionThatFailsLeavesTheFileAtTheOutputPathAlone) {
  // The converter replaces the output only with a finished PDF: what is there is the user's.
  const fs::path earlier = root_ / "earlier.pdf";
  std::ofstream(earlier) << "the user's earlier PDF";
  const std::u16string path = KtwUtf8ToUtf16(earlier.string());
  std::copy(path.begin(), path.end(), base_.m_szOutputPath);
  EXPECT_EQ(RunRmsRedaction(base_, u"Menu0Button0"), 1);
  EXPECT_TRUE(Converted());
  EXPECT_EQ(ReadText(earlier), "the user's earlier PDF");
  EXPECT_EQ(base_.m_dwOptions & kSettingsTransient, 0u);
}

}  // namespace
