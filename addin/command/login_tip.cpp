// The cloud step around a conversion: before it, the sign-in tip for users who want their PDFs to
// become cloud documents; after it, the cloud identity the converter gave the PDF is stored in
// the document.
#include "addin/command/common_interface.h"

#include "addin/command/login_tip_dialog.h"
#include "platform/win32/headless_windows.h"

#include "services/localization/addin_localization.h"
#include "services/settings/policy_switches.h"
#include "services/util/feature_switches.h"
#include "services/util/product_identity.h"

namespace {

constexpr DWORD kSettingCloudDocument = 0x02000000;  // bit 25: the output becomes a cloud document
constexpr DWORD kSettingCloudChecked = 0x10000000;   // bit 28

CQV_WideString HalfOf(const WCHAR* identity, size_t half) {
  const WCHAR* text = identity + half * kIdentityHalfUnits;
  size_t length = 0;
  while (length < kIdentityHalfUnits && text[length]) ++length;
  return CQV_WideString(text, static_cast<int32_t>(length));
}

}  // namespace

bool ICommonInterface::CheckAndPopupLoginTipDlg(int stage, WCHAR* identity) {
  try {
    if (stage == 1) {
      Localization::CLocalization* localization = GetAddinLocalization();
      bool coreLanguage = localization && !localization->IsNonCoreLanguage();
      if (IsAutoConvertOPDF(AddinAppType) != 0 && coreLanguage) {
        m_dwOptions |= kSettingCloudDocument;
        int answer = ShowLoginTipDlg();
        TraceCommand(u"CheckAndPopupLoginTipDlg: %d", answer);
        if (answer == 1) m_dwOptions &= ~kSettingCloudDocument;
      } else {
        m_dwOptions &= ~kSettingCloudDocument;
      }
      m_dwOptions |= kSettingCloudChecked;
      return true;
    }
    if (stage == 2 && identity && IsOfficeAutoConvertOPDF(AddinAppType) != 0) {
      CQV_WideString docId = HalfOf(identity, 0);
      CQV_WideString versionId = HalfOf(identity, 1);
      if (ReadDocId().IsEmpty() && !docId.IsEmpty()) StoreDocId(docId);
      if (!versionId.IsEmpty()) StoreVersionId(versionId);
    }
    return true;
  } catch (...) {
    return false;
  }
}

int ICommonInterface::ShowLoginTipDlg() {
  TraceCommand(u"CheckAndPopupLoginTipDlg-m_nSignInStatus: %d", static_cast<int>(m_nSignInStatus));
  if (m_nSignInStatus != 0) return 2;
  if (GetHasShowOPDFLoginTipDlg(AddinAppType) != 0) return 2;
  int result = 2;
  bool dontShowAgain = false;
  {
    // The dialog is gone before the answer goes back.
    COPDFLoginTipDlg dialog(nullptr, GetActiveWindow());
    result = static_cast<int>(dialog.DoModal());
    dontShowAgain = dialog.IsDontShowAgainChecked();
  }
  if (result == 1) {
    if (dontShowAgain) SetHasShowOPDFLoginTipDlg(AddinAppType, 1);
    return 1;
  }
  if (result == 0) {
    if (m_nSignInStatus == 0) InteractiveSignIn();
    if (dontShowAgain) SetHasShowOPDFLoginTipDlg(AddinAppType, 1);
    return 0;
  }
  return 2;
}
