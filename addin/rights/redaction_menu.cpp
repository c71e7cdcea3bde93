#include "addin/rights/redaction_menu.h"

#include "addin/rights/rms_library.h"
#include "addin/rights/rms_template_menu.h"
#include "platform/win32/debug_output.h"
#include "platform/win32/headless_windows.h"
#include "services/localization/addin_localization.h"
#include "services/util/feature_switches.h"
#include "services/util/product_identity.h"
#include "services/util/text_functions.h"

namespace {

constexpr int32_t kStandardLabel = 260;
constexpr int32_t kStandardTip = 300;
constexpr int32_t kProtectedLabel = 261;
constexpr int32_t kProtectedTip = 301;

// A localized text as an attribute value: cut to the 259 units the menu's text buffers hold,
// then escaped, so that a language file cannot break the menu.
std::u16string Attribute(int32_t stringId) {
  std::u16string text = LanguageText(stringId);
  if (text.size() > 259) text.resize(259);
  CQV_WideString escaped;
  XmlEscape(text.c_str(), static_cast<int32_t>(text.size()), escaped);
  return std::u16string(escaped.c_str(), static_cast<size_t>(escaped.GetLength()));
}

// The texts of an item: label and screen tip the same text, the super tip another.
std::u16string Texts(int32_t label, int32_t tip) {
  const std::u16string text = Attribute(label);
  return u" label=\"" + text + u"\" screentip=\"" + text + u"\" supertip=\"" + Attribute(tip) + u"\"";
}

std::u16string ProtectedButton() {
  return u"<button id=\"VarneRedactRMSButton\" onAction=\"OnClickVarneRedacted\"" +
         Texts(kProtectedLabel, kProtectedTip) + u"/>";
}

}  // namespace

std::u16string BuildRedactionMenuContent(ICommonInterface& base) {
  std::u16string menu = u"<menu xmlns=\"http://schemas.microsoft.com/office/2006/01/customui\">";
  menu += u"<button id=\"VarneRedactStandardButton\" onAction=\"OnClickVarneRedacted\"" +
          Texts(kStandardLabel, kStandardTip) + u"/>";
  int32_t appType = AddinAppType;
  if (IsFIPSMode(1) || !AreRmsLibrariesPresent(&appType) || !LoadRmsHelper(base) ||
      !base.m_pfnCheckRMSIsAvailable)
    return menu + u"</menu>";
  OutputDebugStringW(u"Check rms");
  if (!base.m_pfnCheckRMSIsAvailable(RmsClientPath().c_str(), AddinAppType, GetActiveWindow(), 1)) {
    base.m_bRMSSignInClient = 0;
    return menu + ProtectedButton() + u"</menu>";
  }
  base.m_bRMSSignInClient = 1;
  int32_t issuers = 0;
  const bool counted =
      base.m_pfnGetIssuerCount && (base.m_pfnGetIssuerCount(1, GetActiveWindow(), &issuers) & 0xFF);
  base.m_bSilentRMS = counted && issuers >= 1 ? 1 : 0;
  if (!base.m_bSilentRMS) {
    OutputDebugStringW(u"!pCommenInterfaceImp->m_bSilentRMS");
    return menu + ProtectedButton() + u"</menu>";
  }
  OutputDebugStringW(u"pCommenInterfaceImp->m_bSilentRMS");
  menu += u"<menu id=\"VarneRedactMenu\"" + Texts(kProtectedLabel, kProtectedTip) + u">";
  RefreshRmsTemplates(base, &menu);
  return menu + u"</menu></menu>";
}
