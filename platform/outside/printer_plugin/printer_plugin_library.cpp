// The stand-in printer plug-in VarnePrinterPlugin_x64.dll: its manager protects a created PDF
// when the plug-in's protection setting is on.
//
// The setting is the line "Protect=1" in VarnePrinterPlugin.ini beside the library (what the
// real plug-in's rights-management page would store). With it on, the
// process step writes "<path without its last four characters>.ppdf": the line
// "%VarnePPDF mode=<mode>" followed by the PDF's bytes, removes the PDF and reports bit 0. With it
// off, or for a file it cannot read, the PDF stays as it was and the result stays 0.
//
// Every call is appended to the text file named by KTW_PRINTER_PLUGIN_LOG, when that is set, so
// tests can check the order of the calls.
//
// The library keeps no process-wide state of its own and links no platform layer: it is loaded
// and unloaded for every conversion, and whatever such a layer kept would be left behind. Its
// paths go through the platform's header-only UTF-16 conversion, so it names the very file the
// converter wrote.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include "platform/outside/printer_plugin_interface.h"
#include "platform/outside/stand_in_system.h"
#include "platform/win32/utf16.h"

namespace {

void Note(const std::string& line) {
  const std::string log = KtwStandInSetting("KTW_PRINTER_PLUGIN_LOG");
  if (log.empty()) return;
  std::ofstream out(KtwStandInPath(log), std::ios::app);
  out << line << "\n";
}

std::string SettingsPath() {
  const std::string folder = KtwStandInModuleFolder(reinterpret_cast<const void*>(&SettingsPath));
  return folder.empty() ? std::string() : folder + "VarnePrinterPlugin.ini";
}

bool ProtectionOn() {
  std::ifstream in(KtwStandInPath(SettingsPath()));
  std::string line;
  while (std::getline(in, line))
    if (line == "Protect=1" || line == "Protect=1\r") return true;
  return false;
}

// The messages and values of the sheet that the page answers (the plug-in links no platform
// layer, so it states the few it needs).
constexpr UINT kInitDialog = 0x0110;
constexpr UINT kNotify = 0x004E;
constexpr UINT kGetCheck = 0x00F0;
constexpr UINT kSetCheck = 0x00F1;
constexpr UINT kApply = static_cast<UINT>(-202);
constexpr int kProtectBox = 1001;

struct NotifyHeader {
  HWND from;
  UINT_PTR id;
  UINT code;
};

// The rights-management page: one check box for the protection setting, stored on Apply.
INT_PTR ProtectionPage(void* context, HWND page, UINT message, WPARAM, LPARAM lParam) {
  auto* sheet = static_cast<IPrinterPluginSheet*>(context);
  if (message == kInitDialog) {
    Note("Page shown protect=" + std::string(ProtectionOn() ? "1" : "0"));
    sheet->SendItemMessage(page, kProtectBox, kSetCheck, ProtectionOn() ? 1 : 0, 0);
  } else if (message == kNotify && lParam && reinterpret_cast<const NotifyHeader*>(lParam)->code == kApply) {
    const bool on = sheet->SendItemMessage(page, kProtectBox, kGetCheck, 0, 0) == 1;
    std::ofstream(KtwStandInPath(SettingsPath()), std::ios::trunc) << "Protect=" << (on ? 1 : 0) << "\n";
    Note(std::string("Page applied protect=") + (on ? "1" : "0"));
  }
  return 0;
}

KtwDialogTemplate ProtectionTemplate() {
  KtwDialogTemplate page;
  page.style = WS_CHILD | DS_SETFONT;
  page.cx = 220;
  page.cy = 80;
  page.caption = u"Rights Management";
  page.fontFace = u"MS Shell Dlg";
  KtwDialogItem box;
  box.className = u"Button";
  box.text = u"Protect new PDF files with Microsoft Rights Management";
  box.style = 0x00000003 /* an automatic check box */ | WS_TABSTOP;
  box.x = 10;
  box.y = 10;
  box.cx = 200;
  box.cy = 12;
  box.id = kProtectBox;
  page.items.push_back(box);
  return page;
}

class CPluginManager final : public IPrinterPluginManager {
 public:
  void ProcessFile(const WCHAR* path, int32_t* mode, int32_t* result) override {
    const int32_t kind = mode ? *mode : 0;
    Note("ProcessFile mode=" + std::to_string(kind));
    if (!path || !result || !m_prepared || !ProtectionOn()) return;
    std::u16string source = path;
    if (source.size() < 4) return;
    const std::string native = KtwNativePath(source);
    std::ifstream in(KtwStandInPath(native), std::ios::binary);
    if (!in) return;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::string target = KtwNativePath(source.substr(0, source.size() - 4) + u".ppdf");
    std::ofstream out(KtwStandInPath(target), std::ios::binary | std::ios::trunc);
    out << "%VarnePPDF mode=" << kind << "\n" << bytes;
    out.close();
    if (!out) return;
    std::error_code ignored;
    std::filesystem::remove(KtwStandInPath(native), ignored);
    *result |= 1;
  }
  void AddPages(IPrinterPluginSheet* sheet) override {
    Note("AddPages");
    if (sheet) sheet->AddPluginPage(ProtectionTemplate(), u"Rights Management", &ProtectionPage, sheet);
  }
  void Prepare() override {
    Note("Prepare");
    m_prepared = m_initialized;
  }
  void FinishSheet() override { Note("FinishSheet"); }
  void Reserved4() override {}
  void Initialize(HMODULE module, CBL_DataExchange* store, CQV_WideString* exchangePath,
                  int32_t flag) override {
    Note(std::string("Initialize module=") + (module ? "yes" : "no") + " store=" + (store ? "yes" : "no") +
         " exchange=" + (exchangePath ? "yes" : "no") + " flag=" + std::to_string(flag));
    m_initialized = true;
  }

  virtual ~CPluginManager() = default;

 private:
  bool m_initialized = false;
  bool m_prepared = false;
};

}  // namespace

KTW_STAND_IN_EXPORT IPrinterPluginManager* CreatePluginMgr(int32_t) {
  Note("CreatePluginMgr");
  return new (std::nothrow) CPluginManager;
}

KTW_STAND_IN_EXPORT void DestoryPluginMgr(IPrinterPluginManager* manager) {
  Note(std::string("DestoryPluginMgr ") + (manager ? "manager" : "null"));
  delete static_cast<CPluginManager*>(manager);
}
