// The window, dialog, property-sheet and common-dialog calls of the Windows side against the real
// window and dialog managers (Wine's, with its null graphics driver). The layer's procedures are
// called by USER32 and COMCTL32 themselves, and registered templates become real dialogs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/common_dialogs.h"
#include "platform/win32/controls.h"
#include "platform/win32/dialog_templates.h"
#include "platform/win32/gdi.h"
#include "platform/win32/handle.h"
#include "platform/win32/property_sheets.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/window_system.h"
#include "tests/platform/win32/windows/window_texts.h"

namespace {

constexpr UINT kAskTemplate = 1501;
constexpr UINT kPageTemplate = 1502;
constexpr int kText = 100;
constexpr int kCheck = 101;
constexpr int kEdit = 102;

KtwDialogTemplate AskTemplate() {
  KtwDialogTemplate dialog;
  dialog.caption = u"Save as PDF";
  dialog.fontFace = u"Tahoma";
  dialog.cx = 200;
  dialog.cy = 80;
  dialog.items = {
      {u"Static", u"Convert the workbook?", WS_VISIBLE, 0, 10, 10, 100, 10, kText},
      {u"Button", u"Open when done", BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0, 10, 30, 100, 12, kCheck},
      {u"Edit", u"Book1.pdf", WS_TABSTOP | WS_VISIBLE | WS_BORDER, 0, 10, 50, 50, 14, kEdit},
      {u"Button", u"OK", WS_TABSTOP | WS_VISIBLE, 0, 140, 60, 50, 14, IDOK},
  };
  return dialog;
}

KtwDialogTemplate PageTemplate() {
  KtwDialogTemplate page;
  page.style = WS_CHILD | DS_SETFONT;
  page.fontFace = u"Tahoma";
  page.cx = 150;
  page.cy = 60;
  page.items = {{u"Button", u"Embed fonts", BS_AUTOCHECKBOX | WS_VISIBLE, 0, 10, 10, 100, 12, kCheck}};
  return page;
}

RECT RectIn(HWND window, HWND in) {
  RECT rect = {};
  GetWindowRect(window, &rect);
  MapWindowPoints(nullptr, in, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

class DialogCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(KtwRegisterDialogTemplate(nullptr, kAskTemplate, AskTemplate()));
    ASSERT_TRUE(KtwRegisterDialogTemplate(nullptr, kPageTemplate, PageTemplate()));
  }
  void TearDown() override { KtwSetModalDriver(nullptr); }
};

// What the dialog procedure saw.
struct AskSeen {
  LPARAM initParam = 0;
  std::u16string caption;
  std::vector<std::u16string> texts;
  std::vector<std::u16string> classes;
  UINT checkedAtOk = 99;
  bool endsOnCancel = false;
  HWND window = nullptr;
};
AskSeen* g_ask = nullptr;

INT_PTR AskProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    g_ask->window = dialog;
    g_ask->initParam = GetWindowLongPtrW(dialog, DWLP_USER);
    g_ask->caption = TextOf(dialog);
    for (int id : {kText, kCheck, kEdit, IDOK}) {
      g_ask->texts.push_back(TextOf(GetDlgItem(dialog, id)));
      g_ask->classes.push_back(ClassOf(GetDlgItem(dialog, id)));
    }
    return TRUE;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
    g_ask->checkedAtOk = IsDlgButtonChecked(dialog, kCheck);
    EndDialog(dialog, 7);
    return TRUE;
  }
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL && g_ask->endsOnCancel) {
    EndDialog(dialog, 5);
    return TRUE;
  }
  return FALSE;
}

// The procedure keeps its init parameter where the test can read it.
INT_PTR AskProcKeepingParam(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, DWLP_USER, lParam);
  return AskProc(dialog, message, wParam, lParam);
}

TEST_F(DialogCalls, RegisteredTemplateRunsModallyWithItsControlsAndEndsWithTheValueOfItsButton) {
  AskSeen seen;
  g_ask = &seen;
  int acts = 0;
  KtwSetModalDriver([&](HWND dialog) {
    EXPECT_EQ(dialog, seen.window);
    SendDlgItemMessageW(dialog, acts++ == 0 ? kCheck : IDOK, BM_CLICK, 0, 0);
    return true;
  });
  const INT_PTR result =
      DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kAskTemplate), nullptr, &AskProcKeepingParam, 42);
  g_ask = nullptr;
  EXPECT_EQ(result, 7);
  EXPECT_EQ(acts, 2);
  EXPECT_EQ(seen.initParam, 42);
  EXPECT_EQ(seen.caption, u"Save as PDF");
  EXPECT_EQ(seen.texts,
            (std::vector<std::u16string>{u"Convert the workbook?", u"Open when done", u"Book1.pdf", u"OK"}));
  EXPECT_EQ(seen.classes, (std::vector<std::u16string>{u"Static", u"Button", u"Edit", u"Button"}));
  EXPECT_EQ(seen.checkedAtOk, BST_CHECKED);
  EXPECT_FALSE(IsWindow(seen.window));
}

TEST_F(DialogCalls, DriverThatDoesNothingLeavesTheCloseBoxThenCancelToEndTheDialog) {
  const struct {
    bool endsOnCancel;
    INT_PTR result;
  } cases[] = {{true, 5}, {false, IDCANCEL}};
  for (const auto& c : cases) {
    AskSeen seen;
    seen.endsOnCancel = c.endsOnCancel;
    g_ask = &seen;
    KtwSetModalDriver([](HWND) { return false; });
    EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(kAskTemplate), nullptr, &AskProc, 0), c.result)
        << c.endsOnCancel;
    g_ask = nullptr;
  }
}

TEST_F(DialogCalls, TemplateNobodyRegisteredNorCompiledInFailsWithResourceNameNotFound) {
  SetLastError(0);
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(4711), nullptr, &AskProc, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  SetLastError(0);
  EXPECT_EQ(CreateDialogParamW(nullptr, MAKEINTRESOURCEW(4711), nullptr, &AskProc, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  KtwDialogTemplate found;
  EXPECT_TRUE(KtwFindDialogTemplate(nullptr, MAKEINTRESOURCEW(kAskTemplate), &found));
  EXPECT_EQ(found.caption, u"Save as PDF");
  EXPECT_FALSE(KtwRegisterDialogTemplate(nullptr, 0, found));
}

TEST_F(DialogCalls, ModelessDialogLaysItsControlsOutInDialogUnitsOfItsFont) {
  AskSeen seen;
  g_ask = &seen;
  HWND dialog = CreateDialogParamW(nullptr, MAKEINTRESOURCEW(kAskTemplate), nullptr, &AskProc, 0);
  g_ask = nullptr;
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(seen.window, dialog);
  EXPECT_FALSE(IsWindowVisible(dialog));  // the template has no WS_VISIBLE
  ShowWindow(dialog, SW_SHOWNA);
  EXPECT_TRUE(IsWindowVisible(dialog));
  UpdateWindow(dialog);
  // The static is 100 units wide, the edit 50 and the client area 200: the same scale for all.
  const RECT text = RectIn(GetDlgItem(dialog, kText), dialog);
  const RECT edit = RectIn(GetDlgItem(dialog, kEdit), dialog);
  RECT client = {};
  ASSERT_TRUE(GetClientRect(dialog, &client));
  EXPECT_NEAR(text.right - text.left, 2 * (edit.right - edit.left), 1);
  EXPECT_NEAR(client.right, 2 * (text.right - text.left), 1);
  EXPECT_EQ(text.left, edit.left);
  POINT origin = {0, 0};
  ASSERT_TRUE(ClientToScreen(dialog, &origin));
  RECT onScreen = {};
  GetWindowRect(GetDlgItem(dialog, kText), &onScreen);
  EXPECT_EQ(onScreen.left - origin.x, text.left);

  HWND check = GetDlgItem(dialog, kCheck);
  EXPECT_FALSE(EnableWindow(check, FALSE));  // it was enabled
  EXPECT_FALSE(IsWindowEnabled(check));
  EXPECT_TRUE(EnableWindow(check, TRUE));
  EXPECT_TRUE(MoveWindow(check, 3, 4, 30, 10, TRUE));
  const RECT moved = RectIn(check, dialog);
  EXPECT_EQ(moved.left, 3);
  EXPECT_EQ(moved.bottom - moved.top, 10);
  EXPECT_EQ(GetWindowTextLengthW(GetDlgItem(dialog, kEdit)), 9);
  EXPECT_TRUE(DestroyWindow(dialog));
}

// ---- property sheets ----

struct PageSeen {
  int inits = 0;
  int applies = 0;
  LPARAM pageParam = 0;
  HWND initialized = nullptr;
  std::u16string checkText;
};
PageSeen* g_page = nullptr;

INT_PTR PageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    ++g_page->inits;
    g_page->pageParam = reinterpret_cast<const PROPSHEETPAGEW*>(lParam)->lParam;
    g_page->checkText = TextOf(GetDlgItem(page, kCheck));
    return TRUE;
  }
  if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == PSN_APPLY) {
    ++g_page->applies;
    SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
    return TRUE;
  }
  return FALSE;
}

int SheetCallback(HWND sheet, UINT message, LPARAM) {
  if (message == PSCB_INITIALIZED) g_page->initialized = sheet;
  return 0;
}

TEST_F(DialogCalls, SheetOfRegisteredPagesAppliesThemOnOkAndCancelsFromTheCloseBox) {
  const struct {
    bool byHandle;
    bool pressOk;
    INT_PTR result;
    int applies;
  } cases[] = {{true, true, 1, 1}, {false, true, 1, 1}, {true, false, 0, 0}};
  for (const auto& c : cases) {
    PageSeen seen;
    g_page = &seen;
    PROPSHEETPAGEW page = {};
    page.dwSize = sizeof page;
    page.pszTemplate = MAKEINTRESOURCEW(kPageTemplate);
    page.pfnDlgProc = &PageProc;
    page.lParam = 77;
    HPROPSHEETPAGE handle = c.byHandle ? CreatePropertySheetPageW(&page) : nullptr;
    if (c.byHandle) {
      ASSERT_NE(handle, nullptr);
    }
    PROPSHEETHEADERW header = {};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_USECALLBACK | PSH_NOAPPLYNOW | (c.byHandle ? 0 : PSH_PROPSHEETPAGE);
    header.pszCaption = u"Printing Preferences";
    header.nPages = 1;
    if (c.byHandle)
      header.phpage = &handle;
    else
      header.ppsp = &page;
    header.pfnCallback = &SheetCallback;
    HWND driven = nullptr;
    KtwSetModalDriver([&](HWND sheet) {
      if (driven) return false;  // then the close box
      driven = sheet;
      if (c.pressOk) SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
      return c.pressOk;
    });
    EXPECT_EQ(PropertySheetW(&header), c.result) << c.byHandle << c.pressOk;
    g_page = nullptr;
    EXPECT_EQ(seen.inits, 1);
    EXPECT_EQ(seen.pageParam, 77);
    EXPECT_EQ(seen.checkText, u"Embed fonts");
    EXPECT_EQ(seen.applies, c.applies);
    EXPECT_NE(seen.initialized, nullptr);  // the caller's callback still hears of the sheet
    EXPECT_EQ(seen.initialized, driven);
  }
}

// ---- window classes, messages and timers ----

int g_timerFired = 0;
void CountTimer(HWND, UINT message, UINT_PTR, DWORD) {
  if (message == WM_TIMER) ++g_timerFired;
}

constexpr UINT kAsk = WM_USER + 5;
LRESULT AnswerAsk(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kAsk) return static_cast<LRESULT>(wParam + lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}
WNDPROC g_previous = nullptr;
LRESULT DoubleAsk(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT answer = CallWindowProcW(g_previous, window, message, wParam, lParam);
  return message == kAsk ? 2 * answer : answer;
}

TEST(WindowCalls, ClassOfTheLayerAnswersSentPostedAndTimerMessagesThroughItsProcedure) {
  WNDCLASSEXW wc = {
      sizeof wc, 0,       &AnswerAsk,           0,      0, nullptr, nullptr, LoadCursorW(nullptr, IDC_ARROW),
      nullptr,   nullptr, u"KtwDialogCallsAsk", nullptr};
  ASSERT_NE(RegisterClassExW(&wc), 0);
  EXPECT_EQ(RegisterClassExW(&wc), 0);  // once only
  HWND window = CreateWindowExW(0, u"KtwDialogCallsAsk", u"ask", WS_POPUP, 0, 0, 100, 50, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(SendMessageW(window, kAsk, 2, 3), 5);
  g_previous = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DoubleAsk)));
  EXPECT_EQ(SendMessageW(window, kAsk, 2, 3), 10);  // through CallWindowProcW to the first procedure
  EXPECT_EQ(CallWindowProcW(nullptr, window, kAsk, 2, 3), 0);
  EXPECT_EQ(GetWindowTextLengthW(window), 3);

  ASSERT_TRUE(PostMessageW(window, kAsk, 1, 1));
  MSG message = {};
  ASSERT_TRUE(PeekMessageW(&message, window, kAsk, kAsk, PM_REMOVE));
  EXPECT_EQ(message.hwnd, window);
  EXPECT_EQ(DispatchMessageW(&message), 4);

  g_timerFired = 0;
  const UINT_PTR timer = SetTimer(window, 9, 10, &CountTimer);
  EXPECT_EQ(timer, 9u);
  while (g_timerFired == 0 && GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  EXPECT_EQ(g_timerFired, 1);
  EXPECT_TRUE(KillTimer(window, timer));
  EXPECT_FALSE(KillTimer(window, timer));
  EXPECT_TRUE(DestroyWindow(window));
}

TEST(WindowCalls, SystemIconsCursorsKeysAndCommonControlsAreTheSystems) {
  HICON warning = LoadIconW(nullptr, IDI_WARNING);
  EXPECT_NE(warning, nullptr);
  EXPECT_EQ(LoadIconW(nullptr, IDI_WARNING), warning);  // shared
  EXPECT_NE(LoadIconW(nullptr, IDI_INFORMATION), warning);
  EXPECT_NE(LoadCursorW(nullptr, IDC_ARROW), nullptr);
  EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(4711)), nullptr);
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
  POINT cursor = {-1, -1};
  EXPECT_TRUE(GetCursorPos(&cursor));
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
  EXPECT_TRUE(InitCommonControlsEx(&controls));
}

// ---- the common file dialog ----

// The explorer dialog's message that sets one of its controls' texts, and its file name box.
constexpr UINT kSetControlText = WM_USER + 104;  // CDM_SETCONTROLTEXT
constexpr WPARAM kFileNameBox = 0x047C;          // cmb13

std::u16string g_saveAs;
UINT_PTR AnswerSaveDialog(HWND child, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    const auto* dialog = reinterpret_cast<const OPENFILENAMEW*>(lParam);
    HWND frame = GetParent(child);
    if (dialog->lCustData == 1) {
      SendMessageW(frame, kSetControlText, kFileNameBox, reinterpret_cast<LPARAM>(g_saveAs.c_str()));
      PostMessageW(frame, WM_COMMAND, IDOK, 0);
    } else {
      PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
    }
  }
  return 0;
}

TEST(FileDialogCalls, SaveDialogCallsTheHookAndGivesThePathItsUserConfirmed) {
  char16_t folder[260] = {};
  ASSERT_GT(GetTempPathW(260, folder), 0u);
  g_saveAs = std::u16string(folder) + u"ktw-dialog-calls.pdf";
  const struct {
    LPARAM answer;  // 1: OK with the path typed in, else Cancel
    BOOL result;
  } cases[] = {{1, TRUE}, {0, FALSE}};
  for (const auto& c : cases) {
    char16_t file[260] = u"Book1";
    OPENFILENAMEW dialog = {};
    dialog.lStructSize = sizeof dialog;
    dialog.lpstrFilter = u"PDF files\0*.pdf\0";
    dialog.lpstrFile = file;
    dialog.nMaxFile = 260;
    dialog.lpstrDefExt = u"pdf";
    dialog.Flags = OFN_ENABLEHOOK | OFN_EXPLORER | OFN_HIDEREADONLY;
    dialog.lCustData = c.answer;
    dialog.lpfnHook = &AnswerSaveDialog;
    EXPECT_EQ(GetSaveFileNameW(&dialog), c.result) << c.answer;
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    if (c.result) {
      EXPECT_EQ(std::u16string(file), g_saveAs);
      EXPECT_EQ(std::u16string(file + dialog.nFileOffset), u"ktw-dialog-calls.pdf");
    }
  }
  OPENFILENAMEW wrong = {};
  wrong.lStructSize = 3;
  EXPECT_FALSE(GetSaveFileNameW(&wrong));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
}

}  // namespace
