/*
 * Exercises message boxes, hooks and windows that work without a screen. A box is answered from a
 * preset reply, from a reply script in an environment variable or by its default button, and is
 * then recorded in a journal that the tests read back. Hooks run while the box is up, and what
 * they change ends up in its record. Preset, journal, environment and hooks outlive a single call,
 * so the tests reset or remove what they set.
 */
#include "platform/win32/headless_windows.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/win32/thread_api.h"
#include "platform/win32/ui_journal.h"
#include "tests/platform/win32/win32_test_env.h"

namespace {

class MessageBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests index the journal from 0, so records left by an earlier test would shift their
    // positions.
    KtwClearMessageBoxJournal();
    // Zero means no preset, which leaves the answer to the environment variable or the default
    // button.
    KtwSetMessageBoxReply(0);
  }
  void TearDown() override { KtwSetMessageBoxReply(0); }
  Win32TestFolder folder_;
};

TEST_F(MessageBoxes, JournalKeepsWhatWasShownAndTheDefaultButtonAnswers) {
  // Each row pairs a style with the button expected to answer when no reply is set. MB_DEFBUTTON2
  // on a Yes/No box, for example, gives No.
  const struct {
    UINT style;
    int reply;
  } cases[] = {
      {MB_OK | MB_ICONERROR, IDOK},        {MB_YESNO, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},    {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_OKCANCEL | MB_DEFBUTTON4, IDOK},  // no fourth button: the first answers
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.reply, MessageBoxW(nullptr, u"convert fail!", u"Varne Reader Add-in", c.style));
  EXPECT_EQ(0, MessageBoxW(nullptr, u"x", u"y", 0xF));  // no such button set
  const auto journal = KtwMessageBoxJournal();
  // Five rows were shown. The refused style 0xF returned 0 and left no record, so the size is 5
  // and not 6.
  ASSERT_EQ(5u, journal.size());
  EXPECT_EQ(u"convert fail!", journal[0].text);
  EXPECT_EQ(u"Varne Reader Add-in", journal[0].caption);
  EXPECT_EQ(MB_OK | MB_ICONERROR, journal[0].style);
  // Record 3 is the Yes/No/Cancel row. Its buttons are pairs of id and caption in display order,
  // so Cancel is at index 2.
  ASSERT_EQ(3u, journal[3].buttons.size());
  EXPECT_EQ(IDYES, journal[3].buttons[0].first);
  EXPECT_EQ(IDCANCEL, journal[3].buttons[2].first);
}

TEST_F(MessageBoxes, PresetReplyAnswersWhenTheBoxHasThatButton) {
  KtwSetMessageBoxReply(IDNO);
  EXPECT_EQ(IDNO, MessageBoxW(nullptr, u"Save?", nullptr, MB_YESNO));
  EXPECT_EQ(IDOK, MessageBoxW(nullptr, u"Done", nullptr, MB_OK));  // No cannot be pressed here
  // With the preset cleared, the answers below can come only from the environment variable.
  KtwSetMessageBoxReply(0);
  setenv("KTW_MESSAGEBOX_REPLY", "IDCANCEL", 1);
  EXPECT_EQ(IDCANCEL, MessageBoxW(nullptr, u"Go on?", nullptr, MB_OKCANCEL));
  // The variable takes a button's number as well as its name: 7 is IDNO.
  setenv("KTW_MESSAGEBOX_REPLY", "7", 1);
  EXPECT_EQ(IDNO, MessageBoxW(nullptr, u"Go on?", nullptr, MB_YESNO));
  unsetenv("KTW_MESSAGEBOX_REPLY");
  EXPECT_EQ(u"Error", KtwMessageBoxJournal()[0].caption);  // a null caption, as Windows shows it
}

// The hooks below do what the add-in's localization does: rename buttons when the box
// activates, and lay out new windows right to left.
HHOOK g_cbtHook = nullptr;
// The active window as the hook saw it during activation, kept so that the test can compare it
// with the main window afterwards.
HWND g_activated = nullptr;

// Changes the captions through the box's own window handle, which a CBT hook gets in wParam on
// activation. It then removes itself, so it acts on one box.
LRESULT RenameButtons(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE) {
    HWND box = reinterpret_cast<HWND>(wParam);
    g_activated = GetActiveWindow();
    SetDlgItemTextW(box, IDOK, u"Ja");
    SetDlgItemTextW(box, IDCANCEL, u"Abbrechen");
    UnhookWindowsHookEx(g_cbtHook);
    // The null handle is what tells the test that the activation branch has run.
    g_cbtHook = nullptr;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

int g_laterHookCalls = 0;
LRESULT CountCalls(int code, WPARAM wParam, LPARAM lParam) {
  ++g_laterHookCalls;
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A WH_CALLWNDPROC hook gets the message in a CWPSTRUCT behind lParam. WM_NCCREATE comes while the
// window is being created, early enough for the style to count for its layout.
LRESULT LayoutRtl(int code, WPARAM wParam, LPARAM lParam) {
  const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
  // A negative code must be passed on without being handled, so the structure is read only after
  // that test.
  if (code >= 0 && message->message == WM_NCCREATE) {
    const LONG style = GetWindowLongW(message->hwnd, GWL_EXSTYLE);
    if (!(style & WS_EX_LAYOUTRTL)) SetWindowLongW(message->hwnd, GWL_EXSTYLE, style | WS_EX_LAYOUTRTL);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(MessageBoxes, HooksSeeTheBoxAndTheirChangesAreRecorded) {
  g_laterHookCalls = 0;
  // The hook installed last is called first. The counter goes in before RenameButtons and
  // therefore runs after it, and counts a call only when RenameButtons passes it on.
  HHOOK counter = SetWindowsHookExW(WH_CBT, CountCalls, nullptr, GetCurrentThreadId());
  g_cbtHook = SetWindowsHookExW(WH_CBT, RenameButtons, nullptr, GetCurrentThreadId());
  HHOOK rtl = SetWindowsHookExW(WH_CALLWNDPROC, LayoutRtl, nullptr, GetCurrentThreadId());
  ASSERT_TRUE(counter && g_cbtHook && rtl);
  EXPECT_EQ(IDOK, MessageBoxW(KtwMainWindow(), u"Text", u"Caption", MB_OKCANCEL | MB_RIGHT | MB_RTLREADING));
  EXPECT_EQ(nullptr, g_cbtHook);  // removed itself, yet the call went on down the chain
  EXPECT_EQ(1, g_laterHookCalls);
  EXPECT_NE(KtwMainWindow(), g_activated);  // the box was the active window meanwhile
  EXPECT_EQ(KtwMainWindow(), GetActiveWindow());
  const KtwMessageBoxRecord record = KtwMessageBoxJournal().at(0);
  ASSERT_EQ(2u, record.buttons.size());
  EXPECT_EQ(u"Ja", record.buttons[0].second);
  EXPECT_EQ(u"Abbrechen", record.buttons[1].second);
  EXPECT_TRUE(record.exStyle & WS_EX_LAYOUTRTL);
  EXPECT_EQ(MB_OKCANCEL | MB_RIGHT | MB_RTLREADING, record.style);
  EXPECT_EQ(KtwMainWindow(), record.owner);
  // A second box without the renaming hook keeps the standard captions.
  UnhookWindowsHookEx(rtl);
  // Both the renaming and the layout hook are gone by now, so the record shows the standard
  // caption and an extended style of 0.
  MessageBoxW(nullptr, u"Text", u"Caption", MB_YESNO);
  EXPECT_EQ(u"&Yes", KtwMessageBoxJournal().at(1).buttons[0].second);
  EXPECT_EQ(0, KtwMessageBoxJournal().at(1).exStyle);
  EXPECT_TRUE(UnhookWindowsHookEx(counter));
  EXPECT_FALSE(UnhookWindowsHookEx(counter));
}

TEST_F(MessageBoxes, FileJournalHoldsOneJsonLinePerBox) {
  // The line break in the text has to be escaped in the JSON. A raw one would split the record,
  // and the script, which reads one line, would fail to parse it.
  const std::string path = folder_.path() + "/journal.jsonl";
  setenv("KTW_UI_JOURNAL", path.c_str(), 1);
  MessageBoxW(nullptr, u"Line one\nZ\u00FCrich \"quoted\"", u"Caption", MB_OK);
  unsetenv("KTW_UI_JOURNAL");
  const std::string check =
      "/usr/bin/python3 -c \"import json,sys; r=json.loads(open(sys.argv[1]).readline()); "
      "sys.exit(0 if r['text']=='Line one\\nZ\\u00fcrich \\\"quoted\\\"' and r['reply']==1 and "
      "r['buttons'][0]['text']=='OK' else 1)\" " +
      path;
  // Checked first, so that a machine without Python is not mistaken for a broken journal.
  ASSERT_EQ(0, system("test -x /usr/bin/python3")) << "install python3 to check the journal";
  EXPECT_EQ(0, system(check.c_str()));
}

TEST(HeadlessWindows, WindowsKeepTextStylesAndChildren) {
  HWND dialog = KtwCreateWindow(u"#32770", u"Settings", 0, 0, nullptr, 0);
  // The last argument is the control id, by which GetDlgItem finds the button and which GWL_ID
  // returns.
  HWND button = KtwCreateWindow(u"Button", u"OK", 0, 0, dialog, IDOK);
  EXPECT_EQ(button, GetDlgItem(dialog, IDOK));
  EXPECT_EQ(nullptr, GetDlgItem(dialog, 99));
  WCHAR text[4];
  // Four units hold three characters and the terminator. The window keeps its full text, so its
  // length is still 8.
  EXPECT_EQ(3, GetWindowTextW(dialog, text, 4));  // cut to fit
  EXPECT_EQ(std::u16string(u"Set"), text);
  EXPECT_EQ(8, GetWindowTextLengthW(dialog));
  EXPECT_EQ(IDOK, GetWindowLongW(button, GWL_ID));
  // Destroying the dialog takes its child button along, whose handle is then refused.
  KtwDestroyWindow(dialog);
  EXPECT_FALSE(IsWindow(button));
  EXPECT_FALSE(SetWindowTextW(button, u"x"));
  EXPECT_EQ(ERROR_INVALID_WINDOW_HANDLE, GetLastError());
  EXPECT_TRUE(IsWindow(GetForegroundWindow()));
}

}  // namespace

namespace {

TEST_F(MessageBoxes, ScriptedRepliesAnswerInTurnAndTheLastRepeats) {
  setenv("KTW_MESSAGEBOX_REPLY", "IDNO|IDCANCEL||7", 1);
  // The fourth answer, 7, is No. It is the last in the script and so answers the fifth box too.
  const int expected[] = {IDNO, IDCANCEL, IDYES, IDNO, IDNO};  // an empty answer: the default button
  for (int reply : expected) EXPECT_EQ(reply, MessageBoxW(nullptr, u"Replace?", nullptr, MB_YESNOCANCEL));
  // A new script starts from its first answer.
  setenv("KTW_MESSAGEBOX_REPLY", "IDNO|IDYES", 1);
  EXPECT_EQ(IDNO, MessageBoxW(nullptr, u"Replace?", nullptr, MB_YESNO));
  EXPECT_EQ(IDYES, MessageBoxW(nullptr, u"Replace?", nullptr, MB_YESNO));
  unsetenv("KTW_MESSAGEBOX_REPLY");
}

TEST_F(MessageBoxes, SameBoxAskedTooOftenInOneCommandIsAnsweredCancel) {
  KtwSetMessageBoxReply(IDYES);
  // givenUp is the answer once the limit is passed: Cancel where the box has it, otherwise No, or
  // OK when that is the only button.
  const struct {
    UINT style;
    int givenUp;
  } cases[] = {{MB_YESNO, IDNO}, {MB_YESNOCANCEL, IDCANCEL}, {MB_OK, IDOK}};
  for (const auto& c : cases) {
    // A new command starts the repeat counts again, so each row begins with its full allowance.
    KtwBeginUiCommand();
    for (int i = 0; i < kKtwMaxRepeatsPerCommand; ++i)
      ASSERT_EQ(c.style == MB_OK ? IDOK : IDYES,
                MessageBoxW(nullptr, u"Try another file?", nullptr, c.style));
    // One call past the limit: the preset Yes no longer answers, and the record is marked as
    // bounded.
    EXPECT_EQ(c.givenUp, MessageBoxW(nullptr, u"Try another file?", nullptr, c.style));
    EXPECT_TRUE(KtwMessageBoxJournal().back().bounded);
    // Another box is counted apart.
    EXPECT_EQ(c.style == MB_OK ? IDOK : IDYES, MessageBoxW(nullptr, u"Other", nullptr, c.style));
  }
  // The same box gets the preset reply again, because the count belongs to the command.
  KtwBeginUiCommand();
  EXPECT_EQ(IDYES, MessageBoxW(nullptr, u"Try another file?", nullptr, MB_YESNO));
}

}  // namespace
