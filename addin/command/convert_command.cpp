// The create-PDF road: from a click on the create (or create-and-e-mail) button to a delivered
// file. The driver saves the settings, checks for the PDF printer, makes sure the workbook is
// saved, chooses the output path, fills the converter's settings record, converts and
// post-processes, then opens or mails the result.
#include "addin/command/common_interface.h"

#include "addin/command/addin_utilities.h"
#include "addin/command/web_requests.h"

#include <stdexcept>

#include "platform/win32/debug_output.h"
#include "platform/win32/headless_windows.h"
#include "platform/win32/utf16.h"
#include "services/convert/delivery.h"
#include "services/convert/output_path.h"
#include "services/localization/addin_localization.h"

namespace {

constexpr UINT kStringPrinterMissing = 396;
constexpr UINT kStringNoFileName = 823;
constexpr UINT kStringReadOnly = 255;
constexpr UINT kStringSaveFirst = 418;
constexpr UINT kStringCsvNotSaved = 277;
constexpr int32_t kRightToLeft = 49002;
// A host that reports every save as done while the workbook still needs saving would keep the
// save question coming for ever; after this many rounds the driver gives up.
constexpr int kMaxSaveRounds = 10;

bool IsCsv(const std::u16string& name) {
  size_t dot = name.find_last_of(u'.');
  return dot != std::u16string::npos && KtwEqualNoCase(std::u16string_view(name).substr(dot), u".csv");
}

bool RightToLeftLanguage() {
  Localization::ILanguage* language = GetAddinLanguage();
  return language && language->GetLanguageId() == kRightToLeft;
}

// The text of string 396 with the printer's display name in place of its "%s".
std::u16string PrinterMissingText() {
  Localization::CLocalization* localization = GetAddinLocalization();
  std::u16string pattern = LanguageText(kStringPrinterMissing);
  std::u16string printer = localization ? localization->GetString1() : std::u16string();
  return FormatDefaultCaption(pattern, printer);
}

void CopyField(WCHAR* field, size_t units, const std::u16string& text) {
  KtwCopyWide(field, units, text);
}

}  // namespace

void ICommonInterface::RunCreateCommand(const std::u16string& controlId) {
  m_dwOptions &= ~kSettingsTransient;
  if (controlId == u"VarneCreateButton") {
    Convert();
  } else if (controlId == u"VarneEmailButton") {
    m_bEmailMode = true;
    if (Convert() == 1) SendMailWithAttachment(m_szOutputPath, true);
    m_bEmailMode = false;
  }
  std::u16string reported = controlId;
  SendUsageStatistics(reported);
  RefreshIdentityButtons();
}

int ICommonInterface::Convert() {
  int stage = 1;
  ConvertEntryList headings;
  try {
    SaveAddinSettings();
    if (!IsPdfPrinterInstalled(m_szPrinterName) && g_nVbaVersion < 13) {
      LocalizedMessageBox(GetActiveWindow(), PrinterMissingText().c_str(), nullptr, MB_ICONINFORMATION);
      return 0;
    }
    if (!CheckAndPopupLoginTipDlg(1, nullptr))
      throw std::runtime_error("before convert, custom action fail!");
    if (!PrepareDocumentForConversion(true)) return 0;
    if (m_dwOptions & kSettingsTransient) {
      PrepareTransientRun(0);
      SaveDocument(0);
    }
    bool hasAreas = HasMarkedAreas();
    if (hasAreas && (m_bRedactionMode || (m_dwOptions & kSettingsTransient))) {
      OutputDebugStringW(u"GetPageAndTagesInfo-begin");
      GetPageAndTagesInfo();
      OutputDebugStringW(u"GetPageAndTagesInfo-end");
    }
    if (!ChooseOutputPath(GetDocumentFullName())) return 0;

    stage = 2;
    if (!PrepareConversion()) return 0;

    stage = 3;
    ConvertSettings settings;
    if (!FillConvertSettings(settings)) throw std::runtime_error("para get fail!");
    Localization::ILanguage* language = GetAddinLanguage();
    if (language) CopyField(settings.szCultureName, 260, language->GetCultureName());
    if ((m_dwOptions & kSettingHeadings) && !m_sHeadingText.empty()) settings.sHeadingLevel = m_sHeadingText;
    if ((m_dwOptions & kSettingHeadings) && (m_dwOptions2 & 0x1)) GetHeadingList(headings);

    WCHAR identity[2 * kIdentityHalfUnits] = {};
    bool redact = hasAreas && m_bRedactionMode;
    ConvertProgress progress = m_fnProgress;
    int32_t result = m_pfnConvert(&settings, progress, m_sTempSettingsFile.c_str(), redact, true,
                                  &m_mapMarkedAreas, m_nRedactionOption, 0, &headings, identity);
    if (result != 0) throw std::runtime_error("convert fail!");

    if ((settings.dwFlags & kSettingViewResult) && !(settings.dwFlags & kSettingsTransient))
      OpenWithReader(settings.szOutputPath);
    m_bRedactionMode = false;
    if (!CheckAndPopupLoginTipDlg(2, identity))
      throw std::runtime_error("after convert, custom action fail!");
    KtwCopyWide(m_szOutputPath, 260, settings.szOutputPath);

    stage = 4;
    return FinishConversion(m_szOutputPath) ? 1 : 0;
  } catch (...) {
    // The converter bridge has told the user already; here the run only ends cleanly.
    m_bRedactionMode = false;
    if (stage == 2 || stage == 3) FinishConversion(m_szOutputPath);
    return 0;
  }
}

bool ICommonInterface::PrepareDocumentForConversion(bool ask) {
  for (int round = 0; round < kMaxSaveRounds; ++round) {
    std::u16string name = GetDocumentFullName();
    if (name.empty()) {
      MessageBoxById(GetActiveWindow(), kStringNoFileName, MB_OK);
      return false;
    }
    if (!DocumentNeedsSaving(name)) return true;
    if (ask) {
      UINT question = IsDocumentReadOnly() ? kStringReadOnly : kStringSaveFirst;
      if (MessageBoxById(GetActiveWindow(), question, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) return false;
    }
    // The host's own save dialog reads right to left in that language.
    if (RightToLeftLanguage()) InstallRtlLayoutHook();
    if (!SaveDocument(0)) return false;
    name = GetDocumentFullName();
    if (name.empty()) return false;
    if (IsCsv(name)) {
      MessageBoxById(GetActiveWindow(), kStringCsvNotSaved, MB_ICONEXCLAMATION);
      return false;
    }
    if (!DocumentNeedsSaving(name)) return true;
  }
  return false;
}

bool ICommonInterface::ChooseOutputPath(const std::u16string& documentName) {
  if (!(m_dwOptions & kSettingPromptName))
    return OutputPathBesideDocument(documentName.c_str(), m_szOutputPath) == 1;
  return PromptForOutputPath(documentName.c_str(), m_szOutputPath, false) == 1;
}
