#include "addin/command/login_tip_dialog.h"

#include "platform/win32/controls.h"
#include "platform/win32/dialog_templates.h"
#include "platform/win32/gdi.h"
#include "platform/win32/headless_windows.h"
#include "platform/win32/system_info.h"
#include "platform/win32/window_system.h"
#include "services/localization/addin_localization.h"
#include "services/localization/language.h"

namespace {

KtwDialogTemplate LoginTipTemplate() {
  KtwDialogTemplate dialog;
  dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  dialog.cx = 309;
  dialog.cy = 81;
  dialog.fontFace = u"Tahoma";
  dialog.pointSize = 8;
  dialog.items = {
      {u"Static",
       u"You have set automatically save PDF file in OstrelPDF format, including those created from plugins. "
       u"However, if you're not signed in, you won't be able to take advantage of OstrelPDF. Sign in to "
       u"continue "
       u"converting this file to a OstrelPDF.",
       WS_VISIBLE, 0, 16, 11, 271, 38, kLoginTipText},
      {u"Button", u"Don't show this message again", BS_AUTOCHECKBOX | WS_TABSTOP | WS_VISIBLE, 0, 16, 56, 156,
       14, kLoginTipDontShow},
      {u"Button", u"Sign In", WS_TABSTOP | WS_VISIBLE, 0, 176, 56, 50, 14, kLoginTipSignIn},
      {u"Button", u"OK", WS_TABSTOP | WS_VISIBLE, 0, 237, 56, 50, 14, kLoginTipOk},
  };
  return dialog;
}

HINSTANCE Registered(HINSTANCE instance) {
  KtwDialogTemplate existing;
  if (!KtwFindDialogTemplate(instance, MAKEINTRESOURCEW(kLoginTipTemplate), &existing))
    KtwRegisterDialogTemplate(instance, kLoginTipTemplate, LoginTipTemplate());
  return instance;
}

}  // namespace

COPDFLoginTipDlg::COPDFLoginTipDlg(HINSTANCE instance, HWND owner)
    : CBL_Dialog(Registered(instance), owner, kLoginTipTemplate) {}

COPDFLoginTipDlg::~COPDFLoginTipDlg() = default;

BOOL COPDFLoginTipDlg::OnInitDialog() {
  CBL_Dialog::OnInitDialog();
  Localization::ILanguage* language = GetAddinLanguage();
  if (language) {
    uint32_t templateId = kLoginTipTemplate;
    language->LocalizeWindow(m_hWnd, templateId);
    int32_t titleId = 256;
    std::u16string pattern = language->GetString(titleId);
    Localization::CLocalization* localization = GetAddinLocalization();
    std::u16string product = localization ? localization->GetString0() : std::u16string();
    if (!pattern.empty()) SetWindowTextW(m_hWnd, FormatDefaultCaption(pattern, product).c_str());
  }
  RECT client = {};
  ::GetClientRect(m_hWnd, &client);
  const int x = GetSystemMetrics(SM_CXSCREEN) / 2 - (client.right - client.left) / 2;
  const int y = GetSystemMetrics(SM_CYSCREEN) / 2 - (client.bottom - client.top) / 2;
  ::SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE);
  return TRUE;
}

BOOL COPDFLoginTipDlg::OnCommand(HWND control, int id) {
  if (id == kLoginTipDontShow)
    m_bDontShowAgain = IsDlgButtonChecked(m_hWnd, kLoginTipDontShow) == BST_CHECKED;
  if (id == kLoginTipSignIn) EndDialogWith(0);
  if (id == kLoginTipOk) EndDialogWith(1);
  return CBL_Dialog::OnCommand(control, id);
}
