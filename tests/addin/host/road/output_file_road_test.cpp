// Where the PDF goes when the output cannot simply be written, run through the Excel stand-in
// host: an output that stays unwritable ends the run by itself with its message, scripted
// replies pick another file, the user's old PDF outlives every failure, and a link at the
// output path is replaced without touching the file it names.
#include <algorithm>

#include "tests/addin/host/road/road_test_support.h"

namespace {

using road::kDefaultSettings;
using road::Quote;
using road::ReadFile;
using road::RunShell;
using OutputFileRoad = road::RoadTest;

constexpr uint32_t kPromptName = 0x20, kLinearize = 0x4000000, kKeepTags = 0x20000000;
const char* const kCannotWrite =
    "\"text\":\"Could not write to the file. It might be an invalid path, or the file is in use by another "
    "application.\"";
const char* const kTryAnother = "Do you want to try another file?";
const char* const kCreationFailed = "\"text\":\"An error occurred while creating the PDF file.\"";

size_t Count(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A folder where the PDF should be cannot be written by anyone, root included. The time bound
// only keeps a failing run from holding the test for ever.
TEST_F(OutputFileRoad, UnwritableOutputEndsTheRunByItselfWithItsMessage) {
  const struct {
    const char* name;
    uint32_t settings;
  } cases[] = {{"save dialog", kDefaultSettings}, {"beside the workbook", kDefaultSettings & ~kPromptName}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(journal_);
    WriteSettings(c.settings);
    fs::path book = Workbook(std::string("blocked/") + c.name + "/sample.xlsx");
    fs::create_directories(book.parent_path() / "sample.pdf");
    int status = 0;
    std::string out = RunShell("timeout 120 " + Press(book, "VarneCreateButton"), &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("OnClickVarneCreate returned 0x00000000"), std::string::npos) << out;
    std::string journal = ReadFile(journal_);
    EXPECT_EQ(Count(journal, "\"call\":\"GetSaveFileNameW\""), 10u) << journal;
    EXPECT_EQ(Count(journal, kTryAnother), c.settings & kPromptName ? 9u : 10u) << journal;
    EXPECT_EQ(Count(journal, kCannotWrite), 1u) << journal;
    EXPECT_EQ(journal.find("\"bounded\""), std::string::npos)
        << "the add-in stops before the stand-in has to";
    EXPECT_EQ(FilesIn(book.parent_path()), (std::vector<std::string>{"sample.pdf", "sample.xlsx"}));
  }
}

TEST_F(OutputFileRoad, ScriptedRepliesPickAnotherFileAfterAnUnwritableOne) {
  WriteSettings(kDefaultSettings & ~kPromptName);
  fs::path book = Workbook("scripted/sample.xlsx");
  std::ofstream(book.parent_path() / "sample.pdf") << "old PDF";
  fs::create_directories(root_ / "blocked.pdf");
  const fs::path other = book.parent_path() / "other.pdf";
  // Keep the old file (No), then Yes to trying another file after the first choice failed.
  std::string replies = "KTW_MESSAGEBOX_REPLY='IDNO|IDYES' KTW_FILEDIALOG_REPLY=" +
                        Quote((root_ / "blocked.pdf").string() + "|" + other.string());
  int status = 0;
  std::string out = RunShell("timeout 120 " + Press(book, "VarneCreateButton", replies), &status);
  ASSERT_EQ(status, 0) << out;
  ExpectValidPdf(other);
  EXPECT_EQ(ReadFile(book.parent_path() / "sample.pdf"), "old PDF");
  std::string journal = ReadFile(journal_);
  EXPECT_EQ(Count(journal, "\"call\":\"GetSaveFileNameW\""), 2u) << journal;
  EXPECT_EQ(Count(journal, "\"call\":\"MessageBoxW\""), 2u) << journal;
  EXPECT_EQ(Count(journal, kTryAnother), 1u) << journal;
}

// The save dialog is off, so the add-in means to replace sample.pdf; whatever fails, the old
// file is still there and nothing else is left beside it.
TEST_F(OutputFileRoad, OldPdfOutlivesEveryFailure) {
  fs::path failing = root_ / "failing-soffice";
  std::ofstream(failing) << "#!/bin/sh\nexit 1\n";
  fs::permissions(failing, fs::perms::owner_all);
  const struct {
    const char* name;
    const char* button;
    uint32_t settings;
    bool fullDisk;
    const char* message;
  } cases[] = {
      {"LibreOffice fails", "VarneCreateButton", kDefaultSettings & ~kPromptName, false, kCreationFailed},
      {"LibreOffice fails, e-mail", "VarneEmailButton", kDefaultSettings & ~kPromptName, false,
       kCreationFailed},
      {"full disk while post-processing", "VarneCreateButton",
       (kDefaultSettings | kLinearize) & ~(kPromptName | kKeepTags), true, kCannotWrite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(journal_);
    WriteSettings(c.settings);
    fs::path book = Workbook(std::string("old/") + c.name + "/sample.xlsx");
    const fs::path pdf = book.parent_path() / "sample.pdf";
    std::ofstream(pdf) << "old PDF";
    std::string extra = c.fullDisk ? "KTW_DISK_FULL_FOLDER=" + Quote(book.parent_path().string())
                                   : "KTW_SOFFICE=" + Quote(failing.string());
    extra += " KTW_MAPI_OUTBOX=" + Quote((root_ / "outbox").string());
    int status = 0;
    std::string out = RunShell("timeout 120 " + Press(book, c.button, extra), &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(ReadFile(pdf), "old PDF");
    EXPECT_EQ(FilesIn(book.parent_path()), (std::vector<std::string>{"sample.pdf", "sample.xlsx"}));
    std::string journal = ReadFile(journal_);
    EXPECT_NE(journal.find(c.message), std::string::npos) << journal;
    EXPECT_FALSE(fs::exists(root_ / "outbox")) << "nothing is mailed";
  }
}

TEST_F(OutputFileRoad, LinkAtTheOutputIsReplacedAndTheFileItNamesKept) {
  WriteSettings(kDefaultSettings & ~kPromptName);
  fs::path book = Workbook("linked/sample.xlsx");
  fs::create_directories(root_ / "elsewhere");
  const fs::path precious = root_ / "elsewhere/precious.pdf";
  std::ofstream(precious) << "precious";
  const fs::path pdf = book.parent_path() / "sample.pdf";
  fs::create_symlink(precious, pdf);
  int status = 0;
  std::string out = RunShell("timeout 120 " + Press(book, "VarneCreateButton"), &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(ReadFile(precious), "precious");
  EXPECT_FALSE(fs::is_symlink(pdf));
  ExpectValidPdf(pdf);
  EXPECT_EQ(FilesIn(book.parent_path()), (std::vector<std::string>{"sample.pdf", "sample.xlsx"}));
}

}  // namespace
