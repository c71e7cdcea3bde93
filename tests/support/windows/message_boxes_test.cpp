// The Windows test programs' message-box journal over Wine's real message boxes: the same
// replies and records as the stand-in's journal gives on Linux.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32/handle.h"
#include "platform/win32/headless_windows.h"
#include "platform/win32/synchronization.h"
#include "platform/win32/thread_api.h"
#include "platform/win32/ui_journal.h"
#include "platform/win32/window_system.h"

namespace {

// Shows real message boxes and checks both the button each call returns and the record it leaves.
// A MessageBoxW call here returns without a user, because the hooks set at thread start in
// message_boxes.cpp record the box and press a button while it activates. The preset reply, the
// KTW_MESSAGEBOX_REPLY list, the journal and the repeat counts are shared by the whole process, so
// the fixture resets them around each test. Some tests add hooks of their own, which run ahead of
// those, or show a box from a second thread.
class WindowsMessageBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("KTW_MESSAGEBOX_REPLY");
    // Clearing also begins a new UI command, so boxes repeated in an earlier test do not count
    // towards the repeat bound of this one.
    KtwClearMessageBoxJournal();
    // Zero stands for no preset, which leaves the answer to the environment list or the default
    // button.
    KtwSetMessageBoxReply(0);
  }
  void TearDown() override {
    unsetenv("KTW_MESSAGEBOX_REPLY");
    KtwSetMessageBoxReply(0);
  }
};

using Buttons = std::vector<std::pair<int, std::u16string>>;

TEST_F(WindowsMessageBoxes, EveryButtonStyleIsRecordedAndAnsweredByThePreset) {
  const struct {
    UINT style;
    int preset;
    Buttons buttons;
  } cases[] = {
      {MB_OK | MB_ICONERROR, IDOK, {{IDOK, u"OK"}}},
      {MB_OKCANCEL, IDCANCEL, {{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}}},
      {MB_ABORTRETRYIGNORE, IDIGNORE, {{IDABORT, u"&Abort"}, {IDRETRY, u"&Retry"}, {IDIGNORE, u"&Ignore"}}},
      {MB_YESNOCANCEL | MB_ICONQUESTION, IDNO, {{IDYES, u"&Yes"}, {IDNO, u"&No"}, {IDCANCEL, u"Cancel"}}},
      {MB_YESNO, IDNO, {{IDYES, u"&Yes"}, {IDNO, u"&No"}}},
      {MB_RETRYCANCEL, IDRETRY, {{IDRETRY, u"&Retry"}, {IDCANCEL, u"Cancel"}}},
      {MB_CANCELTRYCONTINUE,
       IDCONTINUE,
       {{IDCANCEL, u"Cancel"}, {IDTRYAGAIN, u"&Try Again"}, {IDCONTINUE, u"&Continue"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    // Emptied for each case, so that the journal holds one record and index 0 is the box of this
    // case.
    KtwClearMessageBoxJournal();
    KtwSetMessageBoxReply(c.preset);
    // The button is pressed inside the activation hook on this same thread, so the result and the
    // record are both ready when the call returns.
    EXPECT_EQ(c.preset, MessageBoxW(nullptr, u"convert fail!\nSecond line", u"Varne Reader Add-in", c.style));
    const std::vector<KtwMessageBoxRecord> journal = KtwMessageBoxJournal();
    ASSERT_EQ(1u, journal.size());
    EXPECT_EQ(u"convert fail!\nSecond line", journal[0].text);
    EXPECT_EQ(u"Varne Reader Add-in", journal[0].caption);
    EXPECT_EQ(c.style, journal[0].style);
    EXPECT_EQ(c.buttons, journal[0].buttons);  // in the order they stand in the box
    EXPECT_EQ(c.preset, journal[0].reply);
    EXPECT_EQ(GetCurrentThreadId(), journal[0].threadId);
    EXPECT_EQ(nullptr, journal[0].owner);
    EXPECT_FALSE(journal[0].bounded);
  }
}

TEST_F(WindowsMessageBoxes, WithoutAPressablePresetTheDefaultButtonAnswers) {
  const struct {
    UINT style;
    int preset;
    int reply;
  } cases[] = {
      {MB_YESNO, 0, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, 0, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, 0, IDCANCEL},
      {MB_OKCANCEL | MB_DEFBUTTON4, 0, IDOK},  // no fourth button: the first answers
      {MB_OK, IDNO, IDOK},                     // No cannot be pressed here
      {MB_OKCANCEL | MB_DEFBUTTON2, IDYES, IDCANCEL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    KtwSetMessageBoxReply(c.preset);
    EXPECT_EQ(c.reply, MessageBoxW(nullptr, u"Go on?", nullptr, c.style));
  }
  // The loop does not clear the journal, so its six boxes add up here; the check also guards the
  // index below.
  ASSERT_EQ(std::size(cases), KtwMessageBoxJournal().size());
  EXPECT_EQ(u"Error", KtwMessageBoxJournal()[0].caption);  // a null caption, as Windows shows it
}

TEST_F(WindowsMessageBoxes, EnvironmentRepliesAnswerInTurnAndTheLastRepeats) {
  // Traced against Yes/No/Cancel boxes: IDNO gives No, the bare lower-case name gives Cancel, the
  // empty entry gives Yes, the number 7 is IDNO, and the fifth box repeats that last entry.
  setenv("KTW_MESSAGEBOX_REPLY", "IDNO|cancel||7", 1);
  const int expected[] = {IDNO, IDCANCEL, IDYES, IDNO, IDNO};  // an empty answer: the default button
  for (int reply : expected) EXPECT_EQ(reply, MessageBoxW(nullptr, u"Replace?", nullptr, MB_YESNOCANCEL));
  // A new list starts from its first answer; a preset goes before it.
  setenv("KTW_MESSAGEBOX_REPLY", "IDNO|IDYES", 1);
  KtwSetMessageBoxReply(IDCANCEL);
  // The preset answers without using up a list entry: the next box, with the preset gone, still
  // gets the list's first answer, No.
  EXPECT_EQ(IDCANCEL, MessageBoxW(nullptr, u"Replace?", nullptr, MB_YESNOCANCEL));
  KtwSetMessageBoxReply(0);
  EXPECT_EQ(IDNO, MessageBoxW(nullptr, u"Replace?", nullptr, MB_YESNO));
  EXPECT_EQ(IDYES, MessageBoxW(nullptr, u"Replace?", nullptr, MB_YESNO));
}

TEST_F(WindowsMessageBoxes, SameBoxAskedTooOftenInOneCommandIsAnsweredCancel) {
  KtwSetMessageBoxReply(IDYES);
  // Uses up exactly the number of repeats allowed, so the next identical box is the first one over
  // the bound.
  for (int i = 0; i < kKtwMaxRepeatsPerCommand; ++i)
    ASSERT_EQ(IDYES, MessageBoxW(nullptr, u"Try another file?", nullptr, MB_YESNOCANCEL));
  // Over the bound, Cancel wins over the preset Yes that still stands.
  EXPECT_EQ(IDCANCEL, MessageBoxW(nullptr, u"Try another file?", nullptr, MB_YESNOCANCEL));
  EXPECT_TRUE(KtwMessageBoxJournal().back().bounded);
  EXPECT_EQ(IDYES, MessageBoxW(nullptr, u"Other", nullptr, MB_YESNOCANCEL));  // counted apart
  KtwClearMessageBoxJournal();                                                // a new command
  EXPECT_EQ(IDYES, MessageBoxW(nullptr, u"Try another file?", nullptr, MB_YESNOCANCEL));
}

// What the add-in's localization does to a box: a CBT hook set just before the box renames its
// buttons when it activates and removes itself; a window-procedure hook lays new windows out
// right to left.
HHOOK g_renameHook = nullptr;
// Runs before the recording hook, as the hook set last is called first. The new captions must be
// in place before CallNextHookEx, since the box is recorded and answered within that call.
LRESULT RenameButtons(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    HWND box = reinterpret_cast<HWND>(wParam);
    SetWindowTextW(GetDlgItem(box, IDOK), u"Ja");
    SetWindowTextW(GetDlgItem(box, IDCANCEL), u"Abbrechen");
    UnhookWindowsHookEx(g_renameHook);
  }
  return CallNextHookEx(g_renameHook, code, wParam, lParam);
}

HHOOK g_layoutHook = nullptr;
// WM_NCCREATE comes before a window is laid out, so the mirrored style is there in time. It is set
// on every window this thread creates while the hook stands, the box's buttons included.
LRESULT LayoutRightToLeft(int code, WPARAM wParam, LPARAM lParam) {
  const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code >= 0 && message && message->message == WM_NCCREATE)
    SetWindowLongW(message->hwnd, GWL_EXSTYLE, GetWindowLongW(message->hwnd, GWL_EXSTYLE) | WS_EX_LAYOUTRTL);
  return CallNextHookEx(g_layoutHook, code, wParam, lParam);
}

TEST_F(WindowsMessageBoxes, TheProductsHooksChangeTheBoxBeforeItIsRecorded) {
  g_layoutHook = SetWindowsHookExW(WH_CALLWNDPROC, &LayoutRightToLeft, nullptr, GetCurrentThreadId());
  g_renameHook = SetWindowsHookExW(WH_CBT, &RenameButtons, nullptr, GetCurrentThreadId());
  ASSERT_TRUE(g_layoutHook && g_renameHook);
  KtwSetMessageBoxReply(IDCANCEL);
  EXPECT_EQ(IDCANCEL, MessageBoxW(nullptr, u"Text", u"Caption", MB_OKCANCEL | MB_RIGHT | MB_RTLREADING));
  // The rename hook has already removed itself, so with this one gone the second box meets only
  // the hooks set at thread start.
  EXPECT_TRUE(UnhookWindowsHookEx(g_layoutHook));
  // Without the hooks a box keeps the standard captions and layout.
  EXPECT_EQ(IDCANCEL, MessageBoxW(nullptr, u"Text", u"Caption", MB_OKCANCEL));
  const std::vector<KtwMessageBoxRecord> journal = KtwMessageBoxJournal();
  ASSERT_EQ(2u, journal.size());
  // OK still comes first although it stands rightmost in a mirrored box: the sort then uses the
  // negated right edge, so right edges of 300 and 200 would give -300 before -200.
  EXPECT_EQ((Buttons{{IDOK, u"Ja"}, {IDCANCEL, u"Abbrechen"}}), journal[0].buttons);
  EXPECT_NE(0, journal[0].exStyle & WS_EX_LAYOUTRTL);
  EXPECT_EQ(MB_OKCANCEL | MB_RIGHT | MB_RTLREADING, journal[0].style);
  EXPECT_EQ((Buttons{{IDOK, u"OK"}, {IDCANCEL, u"Cancel"}}), journal[1].buttons);
  EXPECT_EQ(0, journal[1].exStyle & WS_EX_LAYOUTRTL);
}

TEST_F(WindowsMessageBoxes, FileJournalHoldsOneJsonLinePerBox) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "ktw_message_box_journal.jsonl";
  // The whole file is compared below, so nothing from an earlier run may remain in it.
  std::filesystem::remove(path);
  setenv("KTW_UI_JOURNAL", path.string().c_str(), 1);
  MessageBoxW(nullptr, u"Z\u00FCrich \"quoted\"", u"Caption", MB_OK);
  unsetenv("KTW_UI_JOURNAL");
  // Binary mode keeps a carriage return visible; text mode would turn CR LF into a line feed and
  // hide the difference.
  std::ifstream file(path, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Closed first because Windows would refuse to delete the file while this stream holds it open.
  file.close();
  std::filesystem::remove(path);
  // The extended style is taken from the in-memory record, as the window system decides its value;
  // the rest is fixed text, with ü written as an escape.
  EXPECT_EQ(
      "{\"call\":\"MessageBoxW\",\"caption\":\"Caption\",\"text\":\"Z\\u00fcrich "
      "\\\"quoted\\\"\",\"style\":0,"
      "\"exStyle\":" +
          std::to_string(KtwMessageBoxJournal().at(0).exStyle) +
          ",\"buttons\":[{\"id\":1,\"text\":\"OK\"}],\"reply\":1}\n",
      written);  // a line feed alone: the file is written as bytes
}

int g_notificationsToTheActiveWindow = 0;
HHOOK g_notificationHook = nullptr;
LRESULT CountNotifications(int code, WPARAM wParam, LPARAM lParam) {
  const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code >= 0 && message->message == WM_NOTIFY && message->hwnd == GetActiveWindow())
    ++g_notificationsToTheActiveWindow;
  return CallNextHookEx(g_notificationHook, code, wParam, lParam);
}

TEST_F(WindowsMessageBoxes, TheHostFrameOwnsBoxesAndItsMessagesPassTheHooks) {
  const HWND frame = KtwMainWindow();
  ASSERT_TRUE(IsWindow(frame));
  EXPECT_EQ(frame, KtwMainWindow());
  EXPECT_EQ(frame, GetActiveWindow());
  EXPECT_EQ(IDOK, MessageBoxW(frame, u"Owned", u"Caption", MB_OK));
  EXPECT_EQ(frame, KtwMessageBoxJournal().at(0).owner);
  EXPECT_EQ(frame, GetActiveWindow());  // the frame is active again once the box is gone

  g_notificationsToTheActiveWindow = 0;
  // Set only after the box has closed, so that none of the box's messages can be counted.
  g_notificationHook = SetWindowsHookExW(WH_CALLWNDPROC, &CountNotifications, nullptr, GetCurrentThreadId());
  ASSERT_NE(nullptr, g_notificationHook);
  // The members of CWPSTRUCT run lParam, wParam, message, hwnd, the reverse of SendMessageW's
  // arguments.
  CWPSTRUCT notify{0, 0, WM_NOTIFY, GetActiveWindow()};
  // The message goes to a window of this thread through SendMessageW, so the counting hook has run
  // by the time the call returns.
  KtwCallHooks(WH_CALLWNDPROC, 0, 0, reinterpret_cast<LPARAM>(&notify));
  EXPECT_TRUE(UnhookWindowsHookEx(g_notificationHook));
  EXPECT_EQ(1, g_notificationsToTheActiveWindow);
  // Windows runs its CBT hooks only for its own events.
  EXPECT_EQ(0, KtwCallHooks(WH_CBT, HCBT_ACTIVATE, 0, 0));
  EXPECT_EQ(ERROR_NOT_SUPPORTED, GetLastError());
}

// No preset is set, so the second button, No, answers. The result goes into the caller's local
// variable, which the caller reads after waiting for the thread.
DWORD ShowBoxOnThisThread(LPVOID result) {
  *static_cast<int*>(result) = MessageBoxW(nullptr, u"From a worker", u"Worker", MB_YESNO | MB_DEFBUTTON2);
  return 0;
}

TEST_F(WindowsMessageBoxes, BoxesOfOtherThreadsAreAnsweredToo) {
  int result = 0;
  HANDLE thread = CreateThread(nullptr, 0, &ShowBoxOnThisThread, &result, 0, nullptr);
  ASSERT_NE(nullptr, thread);
  // The wait is bounded to a minute, so a box left unanswered on the worker fails the test instead
  // of hanging it.
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, 60000));
  CloseHandle(thread);
  EXPECT_EQ(IDNO, result);
  const std::vector<KtwMessageBoxRecord> journal = KtwMessageBoxJournal();
  ASSERT_EQ(1u, journal.size());
  EXPECT_EQ(u"From a worker", journal[0].text);
  EXPECT_NE(GetCurrentThreadId(), journal[0].threadId);
}

}  // namespace
