/*
 * Keeps the process-wide localization service and its current language, loads the product strings,
 * caption and button texts into the service, and sends the add-in's message boxes through it.
 * InitAddinLocalization sets both pointers and then calls SetProductTexts, which needs them.
 * Before that, a message box asks the service directly for its language, while lookups by string
 * id give empty text. Apart from this, a thread hook turns newly created windows right to left and
 * later removes itself.
 */
#include "services/localization/addin_localization.h"

#include <vector>

#include "platform/win32/format.h"
#include "platform/win32/headless_windows.h"
#include "platform/win32/thread_api.h"
#include "services/localization/positional_format.h"
#include "services/settings/data_exchange.h"
#include "services/util/product_identity.h"

namespace {

Localization::CLocalization* g_pLocalization = nullptr;
Localization::ILanguage* g_pLanguage = nullptr;

// Only touched on the thread that installed the hook.
HHOOK g_hRtlHook = nullptr;
int g_nRtlHookStop = 0;

constexpr size_t kCaptionUnits = 200;
constexpr int32_t kMessageTextUnits = 1000;

std::u16string LanguageString(int32_t id) {
  return g_pLanguage ? g_pLanguage->GetString(id) : std::u16string();
}

}  // namespace

Localization::CLocalization* GetAddinLocalization() {
  return g_pLocalization;
}
Localization::ILanguage* GetAddinLanguage() {
  return g_pLanguage;
}

std::u16string LanguageText(int32_t id) {
  Localization::ILanguage* language = GetAddinLanguage();
  return language ? language->GetString(id) : std::u16string();
}

std::u16string FormatDefaultCaption(const std::u16string& pattern, const std::u16string& productName) {
  Localization::PositionalFormat parsed = Localization::ParsePositionalFormat(pattern.c_str());
  bool safe = parsed.markers.size() <= 1;
  if (parsed.markers.size() == 1) {
    // The formatter is handed exactly one wide string, so the conversion has to end in "s" and
    // carry no star, "h" or "S". "%s" passes; "%d", "%hs" and "%*s" do not, because each would
    // make the formatter misread the argument or fetch one that was not passed.
    std::u16string conversion = parsed.stripped.substr(parsed.starts[0], parsed.ends[0] - parsed.starts[0]);
    safe = conversion.back() == u's' && conversion.find_first_of(u"*hS") == std::u16string::npos;
  }
  // Cut to 199 units, the same limit the filled caption has through its buffer of 200 with the
  // terminator.
  if (!safe) return pattern.substr(0, kCaptionUnits - 1);
  WCHAR caption[kCaptionUnits] = {};
  FormatCounted(caption, kCaptionUnits, parsed.stripped.c_str(), productName.c_str());
  return caption;
}

int InitAddinLocalization(int32_t appType, HINSTANCE module) {
  g_pLocalization = &Localization::GetLocalization();
  CQV_WideString folder = GetInstallPath(appType);
  g_pLocalization->Initialize(appType, folder, module);
  g_pLanguage = g_pLocalization->GetLanguage();
  SetProductTexts(appType);
  // Chooses the per-printer profile folder before anything asks for it.
  CBL_DataExchange::SetPrinterName(u"Varne Reader PDF Printer");
  return 1;
}

bool SetProductTexts(int32_t /*appType*/) {
  if (!g_pLocalization) return false;
  // A language that was null at start-up is asked for once more, so a later call can still fill
  // the texts.
  if (!g_pLanguage) g_pLanguage = g_pLocalization->GetLanguage();
  if (!g_pLanguage) return false;
  const struct {
    int32_t entry;
    int32_t stringId;
  } entries[] = {{0, 227}, {1, 258}, {2, 229}, {3, 237}};
  for (const auto& e : entries) {
    int32_t entry = e.entry;
    g_pLocalization->SetString(entry, LanguageString(e.stringId));
  }
  int32_t literal = 4;
  g_pLocalization->SetString(literal, u"Varne Reader");
  g_pLocalization->SetDefaultCaption(
      FormatDefaultCaption(LanguageString(256), g_pLocalization->GetString0()));
  const struct {
    int32_t button;
    int32_t stringId;
  } buttons[] = {{IDOK, 600}, {IDCANCEL, 601}, {IDYES, 602}, {IDNO, 603}};
  for (const auto& b : buttons) {
    int32_t button = b.button;
    g_pLocalization->SetButtonText(button, LanguageString(b.stringId));
  }
  return true;
}

int LocalizedMessageBox(HWND owner, const WCHAR* text, const WCHAR* caption, UINT flags) {
  Localization::CLocalization& service = g_pLocalization ? *g_pLocalization : Localization::GetLocalization();
  Localization::ILanguage* language = g_pLanguage ? g_pLanguage : service.GetLanguage();
  if (language && language->GetLanguageId() == kRightToLeftLanguageId) flags |= MB_RIGHT | MB_RTLREADING;
  return service.MessageBox(owner, text ? text : u"", flags, caption ? caption : u"", false);
}

int MessageBoxById(HWND owner, UINT stringId, UINT flags) {
  // Zero-filled, so a null language gives an empty message rather than stray characters.
  std::vector<WCHAR> text(kMessageTextUnits, 0);
  if (g_pLanguage) {
    int32_t id = static_cast<int32_t>(stringId);
    int32_t size = kMessageTextUnits;
    g_pLanguage->LoadString(id, text.data(), size);
  }
  return LocalizedMessageBox(owner, text.data(), nullptr, flags);
}

LRESULT RtlLayoutHook(int code, WPARAM wParam, LPARAM lParam) {
  // Win32 requires a hook to pass negative codes on without looking at the message.
  if (code < 0) return CallNextHookEx(g_hRtlHook, code, wParam, lParam);
  const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
  // Copied because the branch below may clear the global handle before the call to the next hook.
  HHOOK hook = g_hRtlHook;
  if (message) {
    if (message->message == WM_NCCREATE) {
      // The hook runs before the window procedure gets WM_NCCREATE, so the mirrored style is in
      // place while the window is still being created.
      LONG exStyle = GetWindowLongW(message->hwnd, GWL_EXSTYLE);
      if (!(exStyle & WS_EX_LAYOUTRTL)) SetWindowLongW(message->hwnd, GWL_EXSTYLE, exStyle | WS_EX_LAYOUTRTL);
    } else if (message->message == WM_NOTIFY && message->hwnd == GetActiveWindow() && !g_nRtlHookStop) {
      if (g_hRtlHook) UnhookWindowsHookEx(g_hRtlHook);
      g_hRtlHook = nullptr;
    }
  }
  return CallNextHookEx(hook, code, wParam, lParam);
}

int InstallRtlLayoutHook() {
  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &RtlLayoutHook, nullptr, GetCurrentThreadId());
  if (!hook) return 0;
  g_hRtlHook = hook;
  g_nRtlHookStop = 0;
  return 1;
}
