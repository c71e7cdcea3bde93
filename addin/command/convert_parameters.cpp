// The part of the converter's settings record that every Office host fills alike: the
// document's name and paths, the settings flags, the signed-in user and the producer texts.
#include "addin/command/common_interface.h"

#include "addin/command/addin_utilities.h"

#include "platform/win32/utf16.h"
#include "services/localization/addin_localization.h"
#include "services/util/product_identity.h"

namespace {

constexpr int32_t kStringProducerCompany = 231;
constexpr int32_t kStringCreator = 484;

// Every text field of the record is cut to its width, always leaving its terminator inside.
template <size_t N>
void Put(WCHAR (&field)[N], std::u16string_view text) {
  KtwCopyWide(field, N, text);
}

}  // namespace

bool ICommonInterface::FillConvertSettings(ConvertSettings& settings) {
  settings.dwFlags = m_dwOptions;
  settings.nSourceKind = 0;
  Put(settings.szSourcePath, GetDocumentFullName());
  Put(settings.szOutputPath, m_szOutputPath);
  Put(settings.szPluginExchangePath,
      std::u16string_view(m_sTempSettingsFile.c_str(), static_cast<size_t>(m_sTempSettingsFile.GetLength())));
  std::u16string driverVersion;
  if (!GetPrinterDriverVersion(AddinAppType, driverVersion)) driverVersion.clear();
  Put(settings.docInfo.szCreator, FormatDefaultCaption(LanguageText(kStringCreator), driverVersion));
  Put(settings.docInfo.szCompanyText, LanguageText(kStringProducerCompany));
  settings.sUserId = m_sUserId;
  Put(settings.szAccessToken, m_sUserToken);
  return true;
}
