// The ribbon's sign-in group and the document home page: the interactive sign-in, sign-out, the
// personal home page, and the home-page worker, which hands every ribbon call and message box
// to the host's thread.
#include "addin/command/common_interface.h"

#include "addin/command/addin_utilities.h"
#include "addin/command/cloud_service_glue.h"
#include "addin/command/web_links.h"
#include "platform/com/bstr_t.h"
#include "platform/com/com_error.h"
#include "platform/win32/handle.h"
#include "platform/win32/headless_windows.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/thread_api.h"
#include "services/localization/addin_localization.h"
#include "services/localization/language.h"

namespace {

constexpr int32_t kLoginDialogWaitMs = 120000;
const WCHAR kPersonalHomePageItem[] = u"VarnePersonalHomePageItem";
const WCHAR kHomePageButton[] = u"VarneOPDFHomePageButton";

}  // namespace

bool ICommonInterface::InteractiveSignIn() {
  ICloudServiceGlue* glue = GetCloudServiceGlue();
  if (glue->ShowLoginDialog(&OpenUrlForLogin, GetActiveWindow()) == 0) {
    int32_t wait = kLoginDialogWaitMs;
    if (glue->WaitLoginFinish(&wait) == 1) {
      UpdateUserInfo();
      m_nSignInStatus = 1;
      InvalidateSignInControls();
      return true;
    }
  }
  m_nSignInStatus = 0;
  return false;
}

void ICommonInterface::OnSignInButton() {
  TraceCommand(u"IMSOfficeAddin::OnClickVarneSignIn 2");
  // Signed in, or the automatic sign-in still runs: nothing to do.
  if (m_nSignInStatus == 1 || m_nSignInStatus == 2) return;
  TraceCommand(u"IMSOfficeAddin::OnClickVarneSignIn 3");
  if (InteractiveSignIn()) {
    TraceCommand(u"IMSOfficeAddin::OnClickVarneSignIn OK");
  } else {
    TraceCommand(u"IMSOfficeAddin::OnClickVarneSignIn Fail");
  }
}

void ICommonInterface::OnGalleryItem(const std::u16string& itemId) {
  if (itemId == kPersonalHomePageItem) {
    std::u16string url = GetPersonalHomePageUrl();
    if (!url.empty()) OpenUrl(nullptr, url.c_str(), SW_SHOW, 0);
    return;
  }
  std::u16string text = LanguageText(367);
  std::u16string caption = LanguageText(368);
  if (LocalizedMessageBox(GetActiveWindow(), text.c_str(), caption.c_str(), 0x21) != IDOK) return;
  GetCloudServiceGlue()->Logout();
  m_nSignInStatus = 0;
  m_sUserName.clear();
  m_sUserImage.clear();
  m_sUserToken.clear();
  m_sUserId = u"anonymous";
  InvalidateSignInControls();
}

bool ICommonInterface::StartHomePageWorker() {
  if (m_sDocID.IsEmpty()) return false;
  bool idle = false;
  if (!m_bOpeningHomePage.compare_exchange_strong(idle, true)) return false;
  if (m_spRibbonUI) m_spRibbonUI->InvalidateControl(_bstr_t(kHomePageButton));
  // The last worker has ended (its flag is clear); its handle goes now.
  if (HANDLE old = m_hHomePageWorker.exchange(nullptr)) {
    WaitForSingleObject(old, INFINITE);
    CloseHandle(old);
  }
  HANDLE worker = CreateThread(nullptr, 0, &ICommonInterface::HomePageThreadProc, this, 0, nullptr);
  if (!worker) {
    m_bOpeningHomePage = false;
    return false;
  }
  m_hHomePageWorker = worker;
  return true;
}

DWORD ICommonInterface::HomePageThreadProc(LPVOID parameter) {
  ICommonInterface* base = static_cast<ICommonInterface*>(parameter);
  std::u16string url;
  if (base->BuildHomePageUrl(&url)) {
    if (!url.empty()) OpenUrl(nullptr, url.c_str(), SW_SHOWNORMAL, 0);
  } else {
    // The message is modal to Excel's window: it is shown from Excel's thread.
    base->m_apartmentCalls.Post([] { MessageBoxById(GetActiveWindow(), 359, 0x10); });
  }
  // The busy flag goes with the refresh, on Excel's thread, so the button's state callback never
  // sees the page opened but the flag still set; a closed queue (disconnect) just clears it.
  if (!base->m_apartmentCalls.Post([base] {
        base->m_bOpeningHomePage = false;
        if (base->m_spRibbonUI) base->m_spRibbonUI->InvalidateControl(_bstr_t(kHomePageButton));
      }))
    base->m_bOpeningHomePage = false;
  return 0;
}
