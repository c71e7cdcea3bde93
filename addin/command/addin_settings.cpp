// The add-in's own settings file, VarneAddinSetting.xml in the per-printer profile folder: the
// settings flags, the custom settings and the heading level of this host application.
#include "addin/command/common_interface.h"

#include "platform/win32/utf16.h"
#include "services/settings/data_exchange.h"

namespace {

const char kSettings[] = "Settings";
const char kCustomSettings[] = "CustomSettings";
const char kHeadingLevel[] = "HeadingLevel";

}  // namespace

int ICommonInterface::LoadAddinSettings() {
  if (!m_pPrinterProfile) return 1;
  CQV_WideString path = CBL_DataExchange::GetProfileFolder();
  path += u"\\VarneAddinSetting.xml";
  m_pPrinterProfile->Load(path.c_str());
  std::string section = GetApplicationName();
  m_dwOptions2 = static_cast<DWORD>(m_pPrinterProfile->GetInt(section.c_str(), kCustomSettings, 1));
  m_dwOptions = static_cast<DWORD>(
      m_pPrinterProfile->GetInt(section.c_str(), kSettings, static_cast<int32_t>(kDefaultAddinSettings)));
  CQV_WideString heading = m_pPrinterProfile->GetString(section.c_str(), kHeadingLevel, u"");
  m_sHeadingText.assign(heading.c_str(), static_cast<size_t>(heading.GetLength()));
  return 1;
}

int ICommonInterface::SaveAddinSettings() {
  if (!m_pPrinterProfile) return 1;
  // What another process saved since we loaded stays, apart from our three values.
  m_pPrinterProfile->Reload();
  std::string section = GetApplicationName();
  // The transient bit belongs to the run that set it, never to the file.
  m_pPrinterProfile->SetInt(section.c_str(), kSettings,
                            static_cast<int32_t>(m_dwOptions & ~kSettingsTransient));
  m_pPrinterProfile->SetInt(section.c_str(), kCustomSettings, static_cast<int32_t>(m_dwOptions2));
  m_pPrinterProfile->SetString(section.c_str(), kHeadingLevel, m_sHeadingText.c_str());
  m_pPrinterProfile->Save(nullptr);
  return 1;
}
