/*
 * Drives the open and save file dialogs with a proposed name or scripted answers instead of a
 * user, then checks the returned path, the extended error and the journal. The fixture empties the
 * journal before a test and takes the scripted reply back after it, so that neither leaks into the
 * next one. Record builds the dialog structure over a buffer that the test owns, and the dialog
 * call writes its answer there.
 */
#include "platform/win32/common_dialogs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/ui_journal.h"
#include "tests/platform/win32/win32_test_env.h"

namespace {

class CommonDialogs : public ::testing::Test {
 protected:
  void SetUp() override { KtwClearFileDialogJournal(); }
  void TearDown() override { KtwSetFileDialogReply(nullptr); }
  // The caller's vector must be zero-filled and longer than the proposal, since no terminator is
  // copied, and it must outlive the returned structure, which keeps a pointer into it.
  OPENFILENAMEW Record(std::vector<WCHAR>& file, const std::u16string& proposal) {
    std::copy(proposal.begin(), proposal.end(), file.begin());
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    return dialog;
  }
  Win32TestFolder folder_;
};

TEST_F(CommonDialogs, OpenDialogsDefaultButtonNeedsAnExistingFileWhenAsked) {
  const std::u16string existing = KtwUtf8ToUtf16(folder_.path()) + u"/Book.xlsx";
  std::ofstream(KtwNativePath(existing)) << "x";
  const struct {
    std::u16string proposal;
    DWORD flags;
    BOOL confirmed;
  } cases[] = {
      {existing, OFN_FILEMUSTEXIST, TRUE},
      {existing + u".missing", OFN_FILEMUSTEXIST, FALSE},
      {existing + u".missing", 0, TRUE},
      {u"", 0, FALSE},
  };
  for (const auto& c : cases) {
    std::vector<WCHAR> file(260, 0);
    OPENFILENAMEW dialog = Record(file, c.proposal);
    dialog.Flags = c.flags;
    EXPECT_EQ(c.confirmed, GetOpenFileNameW(&dialog)) << KtwTestNarrow(c.proposal);
    EXPECT_EQ(0u, CommDlgExtendedError());
    if (c.confirmed) {
      EXPECT_EQ(c.proposal, std::u16string(file.data()));
      // Nine characters are Book.xlsx, so the check also fits the proposal ending in
      // Book.xlsx.missing.
      EXPECT_EQ(u"Book.xlsx", std::u16string(file.data() + dialog.nFileOffset).substr(0, 9));
    }
  }
}

TEST_F(CommonDialogs, AnswerLongerThanTheBufferFailsWithItsSize) {
  KtwSetFileDialogReply(u"C:\\a\\rather\\long\\path.pdf");
  std::vector<WCHAR> file(8, 0);
  OPENFILENAMEW dialog = Record(file, u"");
  EXPECT_FALSE(GetSaveFileNameW(&dialog));
  EXPECT_EQ(FNERR_BUFFERTOOSMALL, CommDlgExtendedError());
  // The path has 25 units, so 25 + 1 = 26 does not fit in 8.
  EXPECT_EQ(26, file[0]);   // the units needed, terminator included
  dialog.lStructSize = 76;  // an old record size
  EXPECT_FALSE(GetSaveFileNameW(&dialog));
  EXPECT_EQ(CDERR_STRUCTSIZE, CommDlgExtendedError());
}

}  // namespace

namespace {

TEST_F(CommonDialogs, ScriptedRepliesAnswerInTurnAndTheLastRepeats) {
  setenv("KTW_FILEDIALOG_REPLY", "/books/a.pdf||/books/b.pdf", 1);
  // The bars split the value into three replies; the empty middle one cancels, and the fourth call
  // gets the third reply again.
  const std::u16string expected[] = {u"/books/a.pdf", u"", u"/books/b.pdf", u"/books/b.pdf"};
  for (const std::u16string& answer : expected) {
    std::vector<WCHAR> file(260, 0);
    OPENFILENAMEW dialog = Record(file, u"Book.pdf");
    EXPECT_EQ(!answer.empty(), GetSaveFileNameW(&dialog) != FALSE);
    EXPECT_EQ(answer, KtwFileDialogJournal().back().reply);
  }
  unsetenv("KTW_FILEDIALOG_REPLY");
}

TEST_F(CommonDialogs, SameDialogShownTooOftenInOneCommandIsCancelled) {
  KtwSetFileDialogReply(u"/books/blocked.pdf");
  auto show = [&](const std::u16string& proposal) {
    std::vector<WCHAR> file(260, 0);
    OPENFILENAMEW dialog = Record(file, proposal);
    return GetSaveFileNameW(&dialog) != FALSE;
  };
  for (int i = 0; i < kKtwMaxRepeatsPerCommand; ++i) ASSERT_TRUE(show(u"Book.pdf"));
  EXPECT_FALSE(show(u"Book.pdf"));
  EXPECT_EQ(0u, CommDlgExtendedError());
  EXPECT_TRUE(KtwFileDialogJournal().back().bounded);
  // The limit counts equal proposals, so another name still passes, and a new command starts the
  // count for Book.pdf afresh.
  EXPECT_TRUE(show(u"Other.pdf"));
  KtwBeginUiCommand();
  EXPECT_TRUE(show(u"Book.pdf"));
}

}  // namespace
