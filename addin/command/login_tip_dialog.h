// The sign-in tip: a small dialog that tells a user who wants cloud documents but is signed out
// what is lost, with Sign In, OK and "Don't show this message again".
#pragma once

#include "ui/dialog.h"

constexpr UINT kLoginTipTemplate = 927;
constexpr int kLoginTipText = 1297;
constexpr int kLoginTipDontShow = 1296;
constexpr int kLoginTipSignIn = 1294;
constexpr int kLoginTipOk = 1295;

class COPDFLoginTipDlg : public CBL_Dialog {
 public:
  // Registers the dialog's template for the module once, then constructs the dialog on it.
  COPDFLoginTipDlg(HINSTANCE instance, HWND owner);
  ~COPDFLoginTipDlg() override;

  BOOL OnInitDialog() override;
  // Sign In ends with 0, OK with 1; the check box is remembered; the rest is the base's
  // (Enter: 1, Escape and the close box: 2).
  BOOL OnCommand(HWND control, int id) override;

  bool IsDontShowAgainChecked() const { return m_bDontShowAgain; }

 private:
  bool m_bDontShowAgain = false;
};
