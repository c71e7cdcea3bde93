#include "addin/command/rms_protection_command.h"

#include <memory>
#include <string>

#include "addin/command/addin_utilities.h"
#include "platform/outside/printer_plugin_interface.h"
#include "platform/win32/headless_windows.h"
#include "platform/win32/library_loader.h"
#include "services/convert/printer_plugin_bridge.h"
#include "services/localization/addin_localization.h"
#include "services/util/feature_switches.h"
#include "services/util/product_identity.h"
#include "ui/property_sheet.h"

namespace {

constexpr int32_t kStringMissing = 473;     // "Missing %s."
constexpr int32_t kStringAddinTitle = 256;  // "%s Add-in"

CBL_PropertySheet* g_pCurrentSheet = nullptr;

}  // namespace

CBL_PropertySheet* CurrentRmsSettingsSheet() {
  return g_pCurrentSheet;
}

int ShowRmsProtectionSettings(CQV_WideString exchangePath) {
  HMODULE rms = LoadPluginLibrary(u"RMSEncryption.dll", 2, AddinAppType);
  if (!rms) return 0;
  if (!CheckRmsAvailable(AddinAppType, rms)) {
    FreeLibrary(rms);
    return 0;
  }
  HMODULE plugin = LoadPrinterPlugin();
  if (!plugin) {
    const std::u16string text = FormatDefaultCaption(LanguageText(kStringMissing), GetPrinterPluginName());
    LocalizedMessageBox(GetActiveWindow(), text.c_str(), nullptr, MB_ICONERROR);
    FreeLibrary(rms);
    return 0;
  }
  {
    CBL_PropertySheet sheet(plugin, GetActiveWindow());
    g_pCurrentSheet = &sheet;
    auto create = reinterpret_cast<CreatePluginMgrFn>(GetProcAddress(plugin, "CreatePluginMgr"));
    auto destroy = reinterpret_cast<DestoryPluginMgrFn>(GetProcAddress(plugin, "DestoryPluginMgr"));
    IPrinterPluginManager* manager = create ? create(0) : nullptr;
    std::unique_ptr<PrinterPluginSheetState> pages =
        SetUpPluginManager(plugin, GetActiveWindow(), &sheet, exchangePath, manager, 0, false);
    Localization::ILanguage* language = GetAddinLanguage();
    const bool rightToLeft = language && language->GetLanguageId() == kRightToLeftLanguageId;
    Localization::CLocalization* localization = GetAddinLocalization();
    const std::u16string title = FormatDefaultCaption(
        LanguageText(kStringAddinTitle), localization ? localization->GetString0() : std::u16string());
    sheet.DoModal(title.c_str(), rightToLeft);
    if (manager) manager->FinishSheet();
    if (destroy) destroy(manager);
    // The pages and the store outlive the manager, which may use them until it is destroyed.
    pages.reset();
    g_pCurrentSheet = nullptr;
  }
  FreeLibrary(plugin);
  FreeLibrary(rms);
  return 0;
}
