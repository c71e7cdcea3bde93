// Dialog templates and a fixture shared by the window library's tests.
#pragma once

#include <gtest/gtest.h>

#include "platform/win32/controls.h"
#include "platform/win32/dialog_templates.h"
#include "platform/win32/gdi.h"
#include "platform/win32/window_system.h"

// The sign-in tip dialog's layout (dialog units, Tahoma 8), as the add-in's resource gives it.
constexpr UINT kTipTemplate = 927;
constexpr int kTipText = 1297;
constexpr int kTipDontShow = 1296;
constexpr int kTipSignIn = 1294;
constexpr int kTipOk = 1295;

inline KtwDialogTemplate TipTemplate() {
  KtwDialogTemplate dialog;
  dialog.caption = u"Varne Reader Add-in";
  dialog.fontFace = u"Tahoma";
  dialog.pointSize = 8;
  dialog.cx = 309;
  dialog.cy = 81;
  dialog.items = {
      {u"Static", u"You have set automatically save PDF file in OstrelPDF format.", WS_VISIBLE, 0, 16, 11,
       271, 38, kTipText},
      {u"Button", u"Don't show this message again", BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0, 16, 56, 156,
       14, kTipDontShow},
      {u"Button", u"Sign In", WS_TABSTOP | WS_VISIBLE, 0, 176, 56, 50, 14, kTipSignIn},
      {u"Button", u"OK", WS_TABSTOP | WS_VISIBLE, 0, 237, 56, 50, 14, kTipOk},
  };
  return dialog;
}

// A property page or child form: a check box, a push button, an edit and a combo box.
constexpr UINT kFormTemplate = 930;
constexpr int kFormCheck = 2001;
constexpr int kFormPush = 2002;
constexpr int kFormEdit = 2003;
constexpr int kFormCombo = 2004;

inline KtwDialogTemplate FormTemplate(LONG style) {
  KtwDialogTemplate dialog;
  dialog.style = style | DS_SETFONT;
  dialog.fontFace = u"Tahoma";
  dialog.cx = 200;
  dialog.cy = 120;
  dialog.items = {
      {u"Button", u"Check", BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0, 10, 10, 80, 12, kFormCheck},
      {u"Button", u"Push", WS_TABSTOP | WS_VISIBLE, 0, 100, 10, 50, 14, kFormPush},
      {u"Edit", u"", WS_TABSTOP | WS_VISIBLE, WS_EX_CLIENTEDGE, 10, 30, 80, 14, kFormEdit},
      {u"ComboBox", u"", CBS_DROPDOWNLIST | WS_TABSTOP | WS_VISIBLE, 0, 10, 50, 80, 12, kFormCombo},
  };
  return dialog;
}

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(KtwRegisterDialogTemplate(nullptr, kTipTemplate, TipTemplate()));
    ASSERT_TRUE(KtwRegisterDialogTemplate(nullptr, kFormTemplate, FormTemplate(WS_CHILD)));
  }
  void TearDown() override {
    KtwSetModalDriver(nullptr);
#ifndef _WIN32
    KtwSetScreenDpi(96);
#endif
    Pump();
  }
  static void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  // The host's frame, which owns the add-in's dialogs: the stand-in's main window, or on Windows a
  // frame of the test's own.
  static HWND HostFrame() {
#ifdef _WIN32
    static HWND frame =
        CreateWindowExW(0, u"#32770", u"Host", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
    return frame;
#else
    return KtwMainWindow();
#endif
  }
  // Whether the thread's queue holds a quit message.
  static bool QuitPosted() {
    MSG message;
    return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
  }
};
