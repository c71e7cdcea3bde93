// The cloud step around a conversion: before it, the sign-in tip for users who want their PDFs to
// become cloud documents; after it, the cloud identity the converter gave the PDF is stored in
// the document.
#include "addin/command/common_interface.h"

#include "services/convert/addin_localization.h"
#include "services/settings/policy_switches.h"
#include "services/util/feature_switches.h"
#include "services/util/product_identity.h"

namespace {

constexpr DWORD kSettingCloudDocument = 0x02000000;  // bit 25: the output becomes a cloud document
constexpr DWORD kSettingCloudChecked = 0x10000000;   // bit 28

// The tip dialog belongs to the dialog library, which is not part of this build yet: until it
// is, the tip answers as a user who presses OK and leaves "Don't show again" unticked.
int RunLoginTipDialog(bool* dontShowAgain) {
  *dontShowAgain = false;
  return 1;
}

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
  bool dontShowAgain = false;
  int result = RunLoginTipDialog(&dontShowAgain);
  if (result == 1) {
    if (dontShowAgain) SetHasShowOPDFLoginTipDlg(AddinAppType, 1);
    return 1;
  }
  if (result == 0) {
    // The interactive sign-in belongs to the sign-in commands, which are not part of this
    // add-in yet: the user stays signed out and the conversion goes on.
    if (dontShowAgain) SetHasShowOPDFLoginTipDlg(AddinAppType, 1);
    return 0;
  }
  return 2;
}
