#include "ui/dialog.h"

#include <functional>
#include <vector>

#include "platform/com/shell_folders.h"
#include "platform/win32/common_dialogs.h"
#include "platform/win32/property_sheets.h"
#include "platform/win32/system_parameters.h"
#include "tests/ui/ui_test_support.h"
#include "ui/hint.h"
#include "ui/window_maps.h"

namespace {

// The add-in's sign-in tip dialog in small: its buttons end it with 0 and 1, the check box is
// remembered, and every other id goes to the base class.
class TipDialog : public CBL_Dialog {
 public:
  TipDialog(HWND owner) : CBL_Dialog(nullptr, owner, kTipTemplate) {}
  BOOL OnInitDialog() override {
    ++inits;
    initHadWindow = m_hWnd != nullptr && IsWindow(m_hWnd);
    return CBL_Dialog::OnInitDialog();
  }
  BOOL OnCommand(HWND control, int id) override {
    commands.push_back(id);
    if (id == kTipDontShow) dontShowAgain = IsItemChecked(kTipDontShow);
    if (id == kTipSignIn) EndDialogWith(0);
    if (id == kTipOk) EndDialogWith(1);
    return CBL_Dialog::OnCommand(control, id);
  }
  int inits = 0;
  bool initHadWindow = false;
  bool dontShowAgain = false;
  std::vector<int> commands;
};

class Dialogs : public UiTest {};

TEST_F(Dialogs, ModalDialogGetsInitAndCommandsAndEndsWithTheValueItsButtonGives) {
  const size_t mappedBefore = CBL_WindowMaps::Windows().size();
  const struct {
    const char* name;
    std::function<void(HWND)> act;
    INT_PTR result;
  } cases[] = {
      {"OK button", [](HWND d) { SendDlgItemMessageW(d, kTipOk, BM_CLICK, 0, 0); }, 1},
      {"Sign In button", [](HWND d) { SendDlgItemMessageW(d, kTipSignIn, BM_CLICK, 0, 0); }, 0},
      {"Enter", [](HWND d) { PostMessageW(d, WM_KEYDOWN, VK_RETURN, 0); }, 1},
      {"Escape without a Cancel button", [](HWND d) { PostMessageW(d, WM_KEYDOWN, VK_ESCAPE, 0); }, 2},
      {"close box", [](HWND d) { SendMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0); }, 2},
  };
  for (const auto& c : cases) {
    TipDialog dialog(HostFrame());
    bool ticked = false;
    KtwSetModalDriver([&](HWND window) {
      if (!ticked) {
        SendDlgItemMessageW(window, kTipDontShow, BM_CLICK, 0, 0);
        ticked = true;
      } else {
        c.act(window);
      }
      return true;
    });
    EXPECT_EQ(c.result, dialog.DoModal()) << c.name;
    EXPECT_EQ(1, dialog.inits) << c.name;
    EXPECT_TRUE(dialog.initHadWindow) << c.name;
    ASSERT_FALSE(dialog.commands.empty()) << c.name;
    EXPECT_EQ(kTipDontShow, dialog.commands.front()) << c.name;
    EXPECT_TRUE(dialog.dontShowAgain) << c.name;
    EXPECT_EQ(nullptr, dialog.m_hWnd) << c.name;
    EXPECT_EQ(mappedBefore, CBL_WindowMaps::Windows().size()) << c.name;
  }
  TipDialog missing(nullptr);
  missing.m_nTemplateId = 4711;
  EXPECT_EQ(-1, missing.DoModal());
}

TEST_F(Dialogs, DestroyingAParentlessWindowPostsNoQuitMessage) {
  TipDialog dialog(nullptr);
  KtwSetModalDriver([](HWND window) { return SendDlgItemMessageW(window, kTipOk, BM_CLICK, 0, 0), true; });
  EXPECT_EQ(1, dialog.DoModal());
  CBL_Hint hint(nullptr, nullptr, 0, 0);
  ASSERT_TRUE(hint.Create());
  DestroyWindow(hint.m_hWnd);
  EXPECT_FALSE(QuitPosted());
}

TEST_F(Dialogs, MessageForAWindowWhoseObjectWasRemovedGoesUnhandled) {
  TipDialog dialog(nullptr);
  HWND window = dialog.Create();
  ASSERT_NE(nullptr, window);
  CBL_WindowMaps::Windows().erase(window);
  EXPECT_EQ(0, SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));  // not even the default handling
  DestroyWindow(window);
}

// A page of a property sheet, made as a child of a window that holds the sheet's Apply button.
class FormPage : public CBL_Dialog {
 public:
  FormPage(HWND parent) : CBL_Dialog(nullptr, parent, kFormTemplate) {}
  BOOL OnCommand(HWND control, int id) override {
    HWND apply = GetDlgItem(GetParent(m_hWnd), ID_APPLY_NOW);
    applyEnabledAtCommand.push_back(IsWindowEnabled(apply) != FALSE);
    return CBL_Dialog::OnCommand(control, id);
  }
  BOOL OnApply(NMHDR*) override { return applyAnswer; }
  BOOL OnNotify(int, NMHDR*) override {
    ++notifies;
    return 0;
  }
  std::vector<bool> applyEnabledAtCommand;
  BOOL applyAnswer = 0;
  int notifies = 0;
};

class SheetFrame {
 public:
  SheetFrame() {
    frame_ =
        CreateWindowExW(0, u"#32770", u"Sheet", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    apply_ = CreateWindowExW(0, u"Button", u"Apply", WS_CHILD | WS_DISABLED, 300, 250, 75, 23, frame_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(ID_APPLY_NOW)), nullptr, nullptr);
  }
  ~SheetFrame() { DestroyWindow(frame_); }
  HWND frame_;
  HWND apply_;
};

TEST_F(Dialogs, CheckBoxClickEnablesTheSheetsApplyButtonBeforeThePageHearsOfIt) {
  SheetFrame sheet;
  FormPage page(sheet.frame_);
  ASSERT_NE(nullptr, page.Create());
  SendDlgItemMessageW(page.m_hWnd, kFormPush, BM_CLICK, 0, 0);
  SendDlgItemMessageW(page.m_hWnd, kFormCheck, BM_CLICK, 0, 0);
  EXPECT_EQ((std::vector<bool>{false, true}), page.applyEnabledAtCommand);
}

TEST_F(Dialogs, ApplyNotificationAcceptedByThePageLeavesNoError) {
  SheetFrame sheet;
  FormPage page(sheet.frame_);
  ASSERT_NE(nullptr, page.Create());
  PSHNOTIFY notify = {{sheet.frame_, 0, PSN_APPLY}, TRUE};
  for (BOOL answer : {TRUE, FALSE}) {
    page.applyAnswer = answer;
    SetWindowLongPtrW(page.m_hWnd, DWLP_MSGRESULT, PSNRET_INVALID);
    const LRESULT result = SendMessageW(page.m_hWnd, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
    EXPECT_EQ(PSNRET_NOERROR, result);
    EXPECT_EQ(answer ? PSNRET_NOERROR : PSNRET_INVALID, GetWindowLongPtrW(page.m_hWnd, DWLP_MSGRESULT));
    EXPECT_EQ(answer ? 0 : 1, page.notifies);  // a refused apply goes on to OnNotify
  }
}

TEST_F(Dialogs, ControlColoursFollowHighContrastOnlyWithAllItsFlags) {
#ifdef _WIN32
  GTEST_SKIP()
      << "it sets the system colours and high contrast, which on Windows changes them for the whole session";
#else
  const int indexes[] = {COLOR_WINDOW, COLOR_WINDOWTEXT};
  const COLORREF colours[] = {RGB(1, 2, 3), RGB(4, 5, 6)};
  const COLORREF defaults[] = {GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT)};
  SetSysColors(2, indexes, colours);
  TipDialog dialog(nullptr);
  ASSERT_NE(nullptr, dialog.Create());
  HWND edit = GetDlgItem(dialog.m_hWnd, kTipText);
  for (DWORD flags : {DWORD{127}, DWORD{HCF_HIGHCONTRASTON}}) {
    HIGHCONTRASTW contrast = {sizeof contrast, flags, nullptr};
    SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof contrast, &contrast, 0);
    HDC dc = GetDC(edit);
    HBRUSH previous = dialog.m_hBrush;
    auto brush = reinterpret_cast<HBRUSH>(SendMessageW(
        dialog.m_hWnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(edit)));
    LOGBRUSH made = {};
    ASSERT_EQ(static_cast<int>(sizeof made), GetObjectW(brush, sizeof made, &made));
    EXPECT_EQ(RGB(1, 2, 3), made.lbColor);
    EXPECT_EQ(brush, dialog.m_hBrush);
    if (previous) {
      EXPECT_EQ(0u, GetObjectType(previous));  // the window's previous brush is gone
    }
    EXPECT_EQ(flags == 127 ? RGB(1, 2, 3) : RGB(255, 255, 255), GetBkColor(dc)) << flags;
    EXPECT_EQ(flags == 127 ? RGB(4, 5, 6) : RGB(0, 0, 0), GetTextColor(dc)) << flags;
    ReleaseDC(edit, dc);
  }
  HIGHCONTRASTW off = {sizeof off, HCF_AVAILABLE | HCF_HOTKEYAVAILABLE, nullptr};
  SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof off, &off, 0);
  SetSysColors(2, indexes, defaults);
#endif
}

TEST_F(Dialogs, ComboSelectionFieldFollowsTheScreenScalingOnceAndListsFitTheirItems) {
#ifdef _WIN32
  GTEST_SKIP() << "it sets the screen scaling the stand-in keeps and counts its font figures (Tahoma 8 at 6 "
                  "pixels a character)";
#else
  const struct {
    int dpi;
    int change;  // round(0.1 * (round(100 s) - 100) - 5), halves away from zero
  } cases[] = {{96, -5}, {120, -3}, {144, 0}, {192, 5}};
  for (const auto& c : cases) {
    KtwSetScreenDpi(c.dpi);
    SheetFrame sheet;
    FormPage page(sheet.frame_);
    ASSERT_NE(nullptr, page.Create());
    HWND combo = GetDlgItem(page.m_hWnd, kFormCombo);
    RECT rect = {};
    GetWindowRect(combo, &rect);
    EXPECT_EQ(rect.bottom - rect.top + c.change,
              SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0))
        << c.dpi;
    SendMessageW(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), 40);
    page.OnInitControls(nullptr, 0, 3);  // adjusted once: a second run keeps the field
    EXPECT_EQ(40, SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0)) << c.dpi;
  }
  KtwSetScreenDpi(96);
  SheetFrame sheet;
  FormPage page(sheet.frame_);
  ASSERT_NE(nullptr, page.Create());
  HWND combo = GetDlgItem(page.m_hWnd, kFormCombo);
  for (const char16_t* item : {u"Letter", u"A4 (210 x 297 mm)", u"B5"})
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  // The template's Tahoma 8 is 6 pixels a character here: 17 characters, the scroll bar, one more.
  EXPECT_EQ(17 * 6 + 17 + 6, CBL_Window::FitComboDroppedWidth(combo, nullptr));
  EXPECT_EQ(17 * 6 + 17 + 6, SendMessageW(combo, CB_GETDROPPEDWIDTH, 0, 0));
  EXPECT_EQ(2, CBL_Window::ComboFindItem(combo, u"B5"));
  EXPECT_EQ(-1, CBL_Window::ComboFindItem(combo, u"b5"));  // unlike CB_FINDSTRINGEXACT
  EXPECT_EQ(
      2, SendMessageW(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(u"b5")));
#endif
}

TEST_F(Dialogs, ListViewOperationsKeepTextsParamsAndCheckBoxes) {
  SheetFrame sheet;
  HWND list = CreateWindowExW(0, u"SysListView32", u"", WS_CHILD | LVS_REPORT, 0, 0, 250, 100, sheet.frame_,
                              nullptr, nullptr, nullptr);
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, LVS_EX_CHECKBOXES);
  EXPECT_EQ(0, CBL_Window::ListViewInsertColumn(list, 0, u"Name", 0));
  EXPECT_EQ(100, SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));  // 2/5 of the control
#ifdef _WIN32
  // The common controls keep sub-item texts only for columns the list has.
  CBL_Window::ListViewInsertColumn(list, 1, u"Value", 0);
#endif
  for (int i = 0; i < 3; ++i)
    CBL_Window::ListViewInsertItem(list, i, i == 1 ? u"b" : i ? u"c" : u"a", 30 - i * 10);
  CBL_Window::ListViewSetItemText(list, 1, 1, u"second column");
  EXPECT_EQ(u"second column", CBL_Window::ListViewGetItemText(list, 1, 1));
  EXPECT_EQ(0, CBL_Window::ListViewGetCheck(list, 2));
  CBL_Window::ListViewSetCheck(list, 2, true);
  EXPECT_EQ(1, CBL_Window::ListViewGetCheck(list, 2));
  ASSERT_TRUE(CBL_Window::ListViewSort(
      list, [](LPARAM a, LPARAM b, LPARAM) { return static_cast<int>(a - b); }, 0));
  EXPECT_EQ(u"c", CBL_Window::ListViewGetItemText(list, 0, 0));
  EXPECT_EQ(10, CBL_Window::ListViewGetItemParam(list, 0));
  EXPECT_EQ(1, CBL_Window::ListViewGetCheck(list, 0));
#ifdef _WIN32
  // The common controls take the owner-data style only when the list is made.
  DestroyWindow(list);
  list = CreateWindowExW(0, u"SysListView32", u"", WS_CHILD | LVS_REPORT | LVS_OWNERDATA, 0, 0, 250, 100,
                         sheet.frame_, nullptr, nullptr, nullptr);
#else
  SetWindowLongW(list, GWL_STYLE, GetWindowLongW(list, GWL_STYLE) | LVS_OWNERDATA);
#endif
  EXPECT_FALSE(CBL_Window::ListViewSort(
      list, [](LPARAM, LPARAM, LPARAM) { return 0; }, 0));
}

TEST_F(Dialogs, MirroredLayoutLaysOutNewWindowsRightToLeftUntilRemoved) {
  ASSERT_TRUE(CBL_Window::EnableMirroredLayout());
  HWND mirrored =
      CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(CBL_Window::DisableMirroredLayout());
  HWND plain = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(GetWindowLongW(mirrored, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
  EXPECT_FALSE(GetWindowLongW(plain, GWL_EXSTYLE) & WS_EX_LAYOUTRTL);
  DestroyWindow(mirrored);
  DestroyWindow(plain);
}

TEST_F(Dialogs, BrowseForFolderGivesTheChosenFolderOrNothing) {
#ifdef _WIN32
  GTEST_SKIP() << "the stand-in answers the folder dialog from its preset reply and journal; Windows' own "
                  "waits for its user";
#else
  WCHAR path[8] = {};
  KtwSetFileDialogReply(u"C:\\Users\\Public\\Documents");
  EXPECT_EQ(1, CBL_Window::BrowseForFolder(nullptr, u"Choose", path, 8));
  EXPECT_EQ(std::u16string(u"C:\\User"), path);  // cut to the capacity
  KtwSetFileDialogReply(u"");
  EXPECT_EQ(0, CBL_Window::BrowseForFolder(nullptr, u"Choose", path, 8));
  KtwSetFileDialogReply(nullptr);
  const auto journal = KtwFileDialogJournal();
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(u"SHBrowseForFolderW", journal.back().call);
  EXPECT_EQ(BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_EDITBOX | BIF_NEWDIALOGSTYLE,
            journal.back().flags);
#endif
}

}  // namespace
