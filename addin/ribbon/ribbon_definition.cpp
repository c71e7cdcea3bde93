#include "addin/ribbon/ribbon_definition.h"

#include <utility>

#include "addin/ribbon/ribbon_builder.h"
#include "platform/win32/registry.h"
#include "platform/win32/special_folders.h"
#include "platform/win32/utf16.h"
#include "services/localization/addin_localization.h"
#include "services/settings/data_exchange.h"
#include "services/util/feature_switches.h"
#include "services/util/product_identity.h"
#include "services/util/registry_access.h"

namespace {

const char16_t kButtonEnable[] = u"OnVarneButtonEnable";
const char16_t kSettingAction[] = u"OnClickVarneSetting";
const char16_t kSettingState[] = u"OnVarneSettingGetState";
const char16_t kCtrlVisible[] = u"OnVarneCtrlVisible";
const char16_t kRedactAction[] = u"OnClickVarneRedacted";

RibbonControlDesc Row(int32_t kind, const char16_t* id, const char16_t* parent, int32_t size, uint32_t image,
                      uint32_t label, uint32_t screentip, uint32_t supertip) {
  RibbonControlDesc row;
  row.kind = kind;
  row.id = id;
  row.parentId = parent;
  row.size = size;
  row.imageId = image;
  row.labelId = label;
  row.screentipId = screentip;
  row.supertipId = supertip;
  return row;
}

RibbonControlDesc Group(const std::u16string& tab, const char16_t* id, uint32_t label) {
  RibbonControlDesc row = Row(kRibbonGroup, id, u"", -1, 0, label, 0, 0);
  row.parentId = tab;
  return row;
}

RibbonControlDesc Button(const char16_t* id, const char16_t* parent, uint32_t image, uint32_t label,
                         uint32_t supertip, const char16_t* action) {
  RibbonControlDesc row = Row(kRibbonButton, id, parent, 1, image, label, label, supertip);
  row.onAction = action;
  row.getEnabled = kButtonEnable;
  return row;
}

RibbonControlDesc OptionBox(const char16_t* id, uint32_t label, uint32_t supertip) {
  RibbonControlDesc row =
      Row(kRibbonCheckBox, id, u"VarneGeneralSettingGroup", -1, 0, label, label, supertip);
  row.onAction = kSettingAction;
  row.getPressed = kSettingState;
  row.getEnabled = kButtonEnable;
  return row;
}

// A language file's text is outside input: only a text whose one conversion is "%s" is filled
// in; any other stays as it stands.
std::u16string FillProductName(const std::u16string& pattern, const std::u16string& productName) {
  size_t at = pattern.find(u'%');
  if (at == std::u16string::npos || at + 1 >= pattern.size() || pattern[at + 1] != u's' ||
      pattern.find(u'%', at + 2) != std::u16string::npos)
    return pattern;
  return pattern.substr(0, at) + productName + pattern.substr(at + 2);
}

bool FileExists(const std::u16string& path) {
  return PathFileExistsW(path.c_str()) != FALSE;
}

std::u16string MachineReaderValue(const char16_t* name) {
  CQV_WideString value;
  if (!RegReadString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Varne Software\\Varne Reader", name, value))
    return std::u16string();
  return std::u16string(value.c_str(), static_cast<size_t>(value.GetLength()));
}

bool ProfileSwitchesCloudOff() {
  CQV_WideString folder = CBL_DataExchange::GetProfileFolder();
  if (folder.IsEmpty()) return false;
  CQV_WideString path = folder;
  path += u"\\";
  path += CBL_DataExchange::GetProfileFileName();
  CBL_DataExchange profile;
  profile.Load(path.c_str());
  CQV_WideString mode = profile.GetString("disableOstrelPDF", "Mode", u"");
  return mode == u"1";
}

}  // namespace

RibbonConditions ReadRibbonConditions() {
  RibbonConditions conditions;
  std::u16string install = GetInstallPath(AddinAppType).c_str();
  Localization::CLocalization* localization = GetAddinLocalization();
  bool coreLanguage = localization && !localization->IsNonCoreLanguage();
  conditions.cloudGroups = !install.empty() && FileExists(install + u"\\KTWSDK.dll") &&
                           !IsOPDFDisabled(AddinAppType) && coreLanguage && !ProfileSwitchesCloudOff();
  int32_t appType = AddinAppType;
  conditions.rmsButton = !IsFIPSMode(1) && AreRmsLibrariesPresent(&appType);
  Localization::ILanguage* language = GetAddinLanguage();
  bool chinese =
      MachineReaderValue(u"packagelang") == u"zh-CN" || (language && language->GetLanguageId() == 49007);
  conditions.specialFeatures = chinese && MachineReaderValue(u"Edition") != u"Enterprise";
  if (localization) conditions.productName = localization->GetString0();
  return conditions;
}

std::u16string BuildRibbonXml(int32_t hostVersion, const RibbonConditions& conditions) {
  RibbonXmlBuilder builder(hostVersion);
  builder.AddTab();
  const std::u16string tab = builder.CurrentTabId();

  builder.AddControl(Group(tab, u"VarneCreatePDFGroup", 331));
  builder.AddControl(
      Button(u"VarneCreateButton", u"VarneCreatePDFGroup", 636, 331, 351, u"OnClickVarneCreate"));
  builder.AddControl(
      Button(u"VarneEmailButton", u"VarneCreatePDFGroup", 637, 333, 353, u"OnClickVarneCreate"));

  builder.AddControl(Group(tab, u"VarneGeneralSettingGroup", 385));
  builder.AddControl(OptionBox(u"VarneViewResult", 383, 384));
  builder.AddControl(OptionBox(u"VarnePromptName", 379, 380));
  builder.AddControl(OptionBox(u"VarneDocInfo", 374, 375));
  builder.AddControl(OptionBox(u"VarnePDFA_1b", 381, 382));

  if (conditions.rmsButton) {
    RibbonControlDesc rms =
        Button(u"VarneRMSProtect", u"VarneGeneralSettingGroup", 284, 214, 214, u"OnClickRMSProtect");
    builder.AddControl(rms);
  }

  // Marking areas and creating the redacted PDF: the split button repeats the marking the user
  // chose last; the menu's content (standard and rights-protected redaction) is asked for each
  // time it drops, as the rights client's templates may have changed.
  builder.AddControl(Group(tab, u"VarneRedactionGroup", 303));
  builder.AddControl(Row(kRibbonSplitButton, u"VarneSplitMark", u"VarneRedactionGroup", 1, 0, 0, 0, 0));
  // Buttons inside a split button or a menu take the size of their container.
  auto redactionButton = [](const char16_t* id, const char16_t* parent, uint32_t label) {
    RibbonControlDesc row = Button(id, parent, 0, label, 0, kRedactAction);
    row.size = -1;
    return row;
  };
  builder.AddControl(redactionButton(u"SplitMarkButton", u"VarneSplitMark", 304));
  builder.AddControl(Row(kRibbonMenu, u"VarneSplitMenu", u"VarneSplitMark", -1, 0, 0, 0, 0));
  for (const auto& [id, label] :
       {std::pair{u"VarneSplitMenuMark", 305}, std::pair{u"VarneSplitMenuSelect", 306},
        std::pair{u"VarneSplitMenuRemove", 307}})
    builder.AddControl(redactionButton(id, u"VarneSplitMenu", label));
  RibbonControlDesc redact =
      Row(kRibbonDynamicMenu, u"VarneRedactDynamicMenu", u"VarneRedactionGroup", 1, 0, 308, 308, 0);
  redact.getEnabled = kButtonEnable;
  redact.getContent = u"RedactedMenuContent";
  if (CXML_Element* menu = builder.AddControl(redact))
    menu->SetAttribute(CQV_ByteStringView("invalidateContentOnDrop"), CQV_WideStringView(u"true"));

  if (conditions.cloudGroups) {
    builder.AddControl(Group(tab, u"VarneHomePageGroup", 309));
    builder.AddControl(
        Button(u"VarneOPDFHomePageButton", u"VarneHomePageGroup", 920, 310, 312, u"OnClickHomePage"));
    builder.AddControl(
        Button(u"VarneOPDFRemoveOPDFButton", u"VarneHomePageGroup", 937, 390, 391, u"OnClickRemoveOPDF"));

    builder.AddControl(Group(tab, u"VarneSignInGroup", 361));
    RibbonControlDesc signIn =
        Button(u"VarneSignInButton", u"VarneSignInGroup", 926, 360, 0, u"OnClickVarneSignIn");
    signIn.getVisible = kCtrlVisible;
    // The supertip names the product: string 362 with its "%s" filled in.
    std::u16string supertip = FillProductName(LanguageText(362), conditions.productName);
    builder.AddControl(signIn, nullptr, std::u16string(), std::u16string(), supertip);
    RibbonControlDesc gallery =
        Row(kRibbonGallery, u"VarneSignInGallery", u"VarneSignInGroup", 1, 0, 0, 377, 363);
    gallery.onAction = u"OnClickGalleryItem";
    gallery.getLabel = u"GetUserName";
    gallery.getVisible = kCtrlVisible;
    builder.AddControl(gallery);
    builder.AddControl(
        Row(kRibbonItem, u"VarnePersonalHomePageItem", u"VarneSignInGallery", -1, 929, 364, 0, 0));
    builder.AddControl(Row(kRibbonItem, u"VarneSignOutItem", u"VarneSignInGallery", -1, 927, 365, 0, 0));
  }

  if (conditions.specialFeatures) {
    builder.AddControl(Group(tab, u"VarneSpecialFeaturesGroup", 930));
    builder.AddControl(Button(u"VarnePDFToWordButton", u"VarneSpecialFeaturesGroup", 935, 931, 932,
                              u"OnClickVarnePDFToWord"));
    builder.AddControl(Button(u"VarneTranslateButton", u"VarneSpecialFeaturesGroup", 936, 933, 934,
                              u"OnClickVarneTranslate"));
  }

  CQV_ByteString utf8 = builder.Serialize();
  return KtwUtf8ToUtf16(
      std::string_view(reinterpret_cast<const char*>(utf8.c_str()), static_cast<size_t>(utf8.GetLength())));
}
