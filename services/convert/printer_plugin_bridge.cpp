#include "services/convert/printer_plugin_bridge.h"

#include <vector>

#include "services/settings/data_exchange.h"
#include "services/util/product_identity.h"
#include "ui/property_sheet.h"

namespace {

// A page of the plug-in: made by the add-in's dialog library from the plug-in's template, its
// messages handed to the plug-in's procedure before the library's own handling.
class CPluginPage final : public CBL_PropertyPage {
 public:
  CPluginPage(HINSTANCE instance, UINT templateId, PrinterPluginPageProc procedure, void* context)
      : CBL_PropertyPage(instance, templateId), m_procedure(procedure), m_context(context) {}

  BOOL OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    if (message == WM_INITDIALOG) {
      const BOOL handled = CBL_PropertyPage::OnMessage(window, message, wParam, lParam, result);
      m_procedure(m_context, window, message, wParam, lParam);
      return handled;
    }
    if (message == WM_COMMAND || message == WM_NOTIFY) {
      const INT_PTR answer = m_procedure(m_context, window, message, wParam, lParam);
      if (answer) {
        *result = answer;
        if (message == WM_NOTIFY) SetWindowLongPtrW(window, DWLP_MSGRESULT, answer);
        return 1;
      }
    }
    return CBL_PropertyPage::OnMessage(window, message, wParam, lParam, result);
  }

 private:
  PrinterPluginPageProc m_procedure;
  void* m_context;
};

// Plug-in templates are numbered from here within the plug-in module's own templates.
constexpr UINT kFirstPluginTemplate = 0x7000;

}  // namespace

// The sheet as the plug-in sees it: its pages' templates are registered under the plug-in's
// module, the module the sheet takes its pages' resources from.
class CPrinterPluginSheet final : public IPrinterPluginSheet {
 public:
  CPrinterPluginSheet(HMODULE plugin, CBL_PropertySheet* sheet) : m_plugin(plugin), m_sheet(sheet) {}
  ~CPrinterPluginSheet() = default;

  BOOL AddPluginPage(const KtwDialogTemplate& page, const WCHAR* title, PrinterPluginPageProc procedure,
                     void* context) override {
    if (!procedure) return FALSE;
    const UINT id = kFirstPluginTemplate + static_cast<UINT>(m_pages.size());
    if (!KtwRegisterDialogTemplate(m_plugin, id, page)) return FALSE;
    auto made = std::make_unique<CPluginPage>(m_plugin, id, procedure, context);
    if (title) made->m_title = title;
    if (!m_sheet->AddPage(made.get())) return FALSE;
    m_pages.push_back(std::move(made));
    return TRUE;
  }
  LRESULT SendItemMessage(HWND page, int controlId, UINT message, WPARAM wParam, LPARAM lParam) override {
    return SendDlgItemMessageW(page, controlId, message, wParam, lParam);
  }

  std::unique_ptr<CBL_DataExchange> store;
  CQV_WideString exchangePath;  // the manager may keep the address it was given

 private:
  HMODULE m_plugin;
  CBL_PropertySheet* m_sheet;
  std::vector<std::unique_ptr<CPluginPage>> m_pages;
};

PrinterPluginSheetState::PrinterPluginSheetState() = default;
PrinterPluginSheetState::~PrinterPluginSheetState() = default;

HMODULE LoadPrinterPlugin() {
  return LoadPluginLibrary(GetPrinterPluginName().c_str(), 2, AddinAppType);
}

std::unique_ptr<PrinterPluginSheetState> SetUpPluginManager(HMODULE plugin, HWND /*owner*/,
                                                            CBL_PropertySheet* sheet,
                                                            CQV_WideString exchangePath,
                                                            IPrinterPluginManager* manager, int32_t /*flag*/,
                                                            bool /*reserved*/) {
  if (!plugin || !manager || !sheet) return nullptr;
  auto state = std::make_unique<PrinterPluginSheetState>();
  state->sheet = std::make_unique<CPrinterPluginSheet>(plugin, sheet);
  state->sheet->store = std::make_unique<CBL_DataExchange>();
  CQV_WideString path = CBL_DataExchange::GetProfileFolder();
  path += u"\\VarnePrinterProfile.xml";
  state->sheet->store->Load(path.c_str());
  state->sheet->exchangePath = exchangePath;
  manager->Initialize(plugin, state->sheet->store.get(), &state->sheet->exchangePath, 1);
  manager->AddPages(state->sheet.get());
  manager->Prepare();
  return state;
}
