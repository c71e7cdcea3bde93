/*
 * Checks how the file dialogs are set up, which thread shows them and what comes back. Outside
 * Windows a dialog is answered by a preset reply or a handler and noted in a journal, so each test
 * sets the answer, makes the call and then reads the journal. The spooler-host case depends on the
 * program's own file name, so one test copies this program under that name and runs a disabled
 * test in the copy. On Windows the tests are skipped.
 */
#include "services/util/file_dialogs.h"
#include "services/util/file_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "platform/win32/dialog_templates.h"
#include "platform/win32/thread_api.h"
#include "platform/win32/window_system.h"

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// Every case answers the dialog from the stand-in's preset reply or handler and reads its journal;
// Windows' own dialog waits for its user.
constexpr const char* kStandInDialogs = "needs the file-dialog journal and preset replies on Windows";
#endif

// Journal, reply and handler belong to the whole process. The journal and the environment's reply
// are cleared before each test, because the tests count records from zero; handler and reply are
// taken away afterwards.
class FileDialogs : public ::testing::Test {
#ifndef _WIN32
 protected:
  void SetUp() override {
    KtwClearFileDialogJournal();
    unsetenv("KTW_FILEDIALOG_REPLY");
  }
  void TearDown() override {
    KtwSetFileDialogHandler(nullptr);
    KtwSetFileDialogReply(nullptr);
  }
#endif
};

TEST_F(FileDialogs, SaveDialogIsBuiltFromTheCallersTextsAndAnswersAsTheUserDoes) {
#ifdef _WIN32
  GTEST_SKIP() << kStandInDialogs;
#else
  // A null reply and an empty one differ: null accepts the name the dialog proposes, while the
  // empty text cancels.
  const struct {
    const char* name;
    const char16_t* reply;  // null: the default button
    std::u16string result;
  } cases[] = {
      {"default button", nullptr, u"C:\\Out\\Book 1 .pdf"},
      {"preset path", u"D:\\Elsewhere\\Report.pdf", u"D:\\Elsewhere\\Report.pdf"},
      {"cancel", u"", u""},
  };
  for (const auto& c : cases) {
    KtwSetFileDialogReply(c.reply);
    // The old text shows that a cancelled dialog empties the result and does not merely leave it
    // alone.
    std::u16string result = u"stale";
    // The colon and the question mark of "Book:1?" each become a blank, giving "Book 1 " with a
    // blank at its end. With the folder and the default extension, the accepted path is
    // C:\Out\Book 1 .pdf.
    const std::u16string chosen =
        ShowFileDialog(result, false, nullptr, true, u"C:\\Out", u"Book:1?", u"PDF Files (*.pdf)|*.pdf|",
                       u"Save As", u"pdf", OFN_OVERWRITEPROMPT, nullptr);
    EXPECT_EQ(c.result, chosen) << c.name;
    EXPECT_EQ(c.result, result) << c.name;
  }
  const auto journal = KtwFileDialogJournal();
  ASSERT_EQ(3u, journal.size());
  EXPECT_EQ(u"GetSaveFileNameW", journal[0].call);
  EXPECT_EQ(u"C:\\Out\\Book 1 ", journal[0].file);  // the characters no file name may hold are blanks
  EXPECT_EQ(u"PDF Files (*.pdf)|*.pdf|", journal[0].filter);
  // The caller passed only OFN_OVERWRITEPROMPT; the other three flags are added by ShowFileDialog.
  EXPECT_EQ(OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR | OFN_EXPLORER | OFN_ENABLESIZING, journal[0].flags);
  EXPECT_EQ(GetCurrentThreadId(), journal[0].threadId);  // not in the spooler's host: this thread
  EXPECT_FALSE(IsInSplwow64());
#endif
}

TEST_F(FileDialogs, FilterWithoutItsClosingBarStillEndsAndANameAloneHasNoFolder) {
#ifdef _WIN32
  GTEST_SKIP() << kStandInDialogs;
#else
  KtwSetFileDialogReply(u"");
  std::u16string result;
  ShowFileDialog(result, true, nullptr, false, nullptr, u"Book.xlsx", u"Workbooks|*.xlsx", nullptr, nullptr,
                 0, nullptr);
  const auto journal = KtwFileDialogJournal();
  ASSERT_EQ(1u, journal.size());
  // The bar missing after the last pattern is added. With no folder given, the proposed name stays
  // bare, without a leading backslash.
  EXPECT_EQ(u"Workbooks|*.xlsx|", journal[0].filter);
  EXPECT_EQ(u"Book.xlsx", journal[0].file);
#endif
}

TEST_F(FileDialogs, SimpleDialogsPresetTheirBufferAndFlags) {
#ifdef _WIN32
  GTEST_SKIP() << kStandInDialogs;
#else
  // The buffer starts with old text, so the journal shows what each call puts there: nothing for
  // opening, even though a name is passed, and the proposed name for saving.
  WCHAR buffer[520] = u"left over";
  KtwSetFileDialogReply(u"");
  EXPECT_FALSE(ShowSimpleFileDialog(nullptr, true, u"All\0*.*\0", buffer, u"ignored.pdf", u"pdf"));
  EXPECT_FALSE(ShowSimpleFileDialog(nullptr, false, u"All\0*.*\0", buffer, u"Out.pdf", u"pdf"));
  const auto journal = KtwFileDialogJournal();
  ASSERT_EQ(2u, journal.size());
  EXPECT_EQ(u"", journal[0].file);
  EXPECT_EQ(OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT, journal[0].flags);
  EXPECT_EQ(u"Out.pdf", journal[1].file);
  EXPECT_EQ(OFN_OVERWRITEPROMPT, journal[1].flags);
#endif
}

#ifndef _WIN32
// Counted on the thread that owns the window and read by the handler on the worker thread, hence
// atomic.
std::atomic<int> g_served{0};

LRESULT CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 7) ++g_served;
  return DefWindowProcW(window, message, wParam, lParam);
}
#endif

// The calling thread must keep handling its messages while the worker's dialog is open; otherwise
// its windows would freeze until the user answers.
TEST_F(FileDialogs, WorkerThreadDialogKeepsTheCallingThreadServingItsMessages) {
#ifdef _WIN32
  GTEST_SKIP() << kStandInDialogs;
#else
  WNDCLASSEXW wc = {sizeof wc, 0,       &CountingProc,      0,      0, nullptr, nullptr, nullptr,
                    nullptr,   nullptr, u"KtwDialogCaller", nullptr};
  RegisterClassExW(&wc);
  HWND caller =
      CreateWindowExW(0, u"KtwDialogCaller", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  g_served = 0;
  KtwFileDialogRecord shown;
  bool servedWhileOpen = false;
  // Runs on the thread that shows the dialog, while the dialog counts as open. The locals are
  // captured by reference, which works because RunFileDialogOnThread returns only after the dialog
  // has been answered.
  KtwSetFileDialogHandler([&](const KtwFileDialogRecord& record, std::u16string* answer) {
    shown = record;
    // A posted message is delivered only when the thread that created the window fetches it, so
    // the counter can rise only if the caller is serving its queue.
    PostMessageW(caller, WM_USER + 7, 0, 0);
    // Waits for at least five seconds' worth of one-millisecond sleeps before giving up, so a
    // blocked caller makes the test fail instead of hanging it.
    for (int i = 0; i < 5000 && g_served == 0; ++i) Sleep(1);
    servedWhileOpen = g_served == 1;
    *answer = u"C:\\Chosen.pdf";
    return true;
  });
  std::vector<WCHAR> file(260, 0);
  OPENFILENAMEW dialog = {};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = caller;
  dialog.lpstrFile = file.data();
  // Must match the size of the buffer above, counted in characters and including the terminating
  // zero.
  dialog.nMaxFile = 260;
  EXPECT_TRUE(RunFileDialogOnThread(false, &dialog));
  EXPECT_EQ(std::u16string(u"C:\\Chosen.pdf"), file.data());
  EXPECT_TRUE(servedWhileOpen);
  EXPECT_NE(GetCurrentThreadId(), shown.threadId);
  EXPECT_EQ(nullptr, shown.owner);  // the worker shows it without the caller's window
  EXPECT_TRUE(shown.hooked);
  EXPECT_TRUE(shown.frameVisible);
  EXPECT_TRUE(shown.frameForeground);
  EXPECT_TRUE(shown.frameExStyle & WS_EX_TOPMOST);

  // The handler goes first, so that the empty reply, a cancel, answers the next dialog.
  KtwSetFileDialogHandler(nullptr);
  KtwSetFileDialogReply(u"");
  // An error is set beforehand, so the 0 expected below shows that the call itself cleared it.
  SetLastError(5);
  EXPECT_FALSE(RunFileDialogOnThread(true, &dialog));
  EXPECT_EQ(0u, GetLastError());  // a cancelled dialog leaves no error
  DestroyWindow(caller);
#endif
}

// Runs in a copy of this program named as the spooler's host (see below).
TEST_F(FileDialogs, DISABLED_InsideTheSpoolerHostTheDialogRunsOnAWorker) {
#ifdef _WIN32
  GTEST_SKIP() << kStandInDialogs;
#else
  // Holds only when the program's file is named as the spooler's host, so the test is disabled in
  // a normal run and started by the test below.
  ASSERT_TRUE(IsInSplwow64());
  KtwSetFileDialogReply(u"C:\\Spooled.pdf");
  std::u16string result;
  // The fourth argument asks for the host test. Here it is true, so the dialog moves to a worker
  // thread; the second call passes false and stays on this one.
  ShowFileDialog(result, false, nullptr, true, u"C:\\", u"x", u"", nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(u"C:\\Spooled.pdf", result);
  const auto journal = KtwFileDialogJournal();
  ASSERT_EQ(1u, journal.size());
  EXPECT_NE(GetCurrentThreadId(), journal[0].threadId);
  ShowFileDialog(result, false, nullptr, false, u"C:\\", u"x", u"", nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(GetCurrentThreadId(), KtwFileDialogJournal()[1].threadId);  // without the host test: here
#endif
}

TEST_F(FileDialogs, HostNamedSplwow64InCapitalsCountsAsTheSpoolerHost) {
#ifdef _WIN32
  GTEST_SKIP() << kStandInDialogs;
#else
  // Starts a copy of this program as a process of its own, because the host test goes by the name
  // of the running program, which cannot be changed from within.
  char pattern[] = "/tmp/ktw-spooler-XXXXXX";
  const fs::path folder = mkdtemp(pattern);
  const fs::path copy = folder / "SPLWOW64.EXE";
  // The link is resolved first to get the path of the running program, and the copy is then made
  // executable for its owner.
  fs::copy_file(fs::read_symlink("/proc/self/exe"), copy);
  fs::permissions(copy, fs::perms::owner_all);
  // The filter must spell the name of the disabled test above exactly, and a disabled test runs
  // only with the first option.
  const std::string command =
      copy.string() +
      " --gtest_also_run_disabled_tests"
      " --gtest_filter=FileDialogs.DISABLED_InsideTheSpoolerHostTheDialogRunsOnAWorker"
      " > " +
      (folder / "log").string() + " 2>&1";
  const int status = std::system(command.c_str());
  // std::system returns a wait status and not the exit code, so it has to be taken apart before it
  // is compared with 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "see the child's output in " << folder / "log";
  // The folder is kept when the child fails, because its log is the only record of what went
  // wrong.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) fs::remove_all(folder);
#endif
}

}  // namespace
