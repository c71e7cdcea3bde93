#include "platform/win32/system_colors.h"

#include <atomic>

#include "platform/win32/handle.h"
#include "platform/win32/win32_errors.h"

namespace {

constexpr int kColorCount = 31;

// Windows 10 defaults; index 25 is not defined.
constexpr COLORREF kDefaultColors[kColorCount] = {
    RGB(200, 200, 200), RGB(0, 0, 0),
    RGB(153, 180, 209), RGB(191, 205, 219),
    RGB(240, 240, 240), RGB(255, 255, 255),
    RGB(100, 100, 100), RGB(0, 0, 0),
    RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(180, 180, 180), RGB(244, 247, 252),
    RGB(171, 171, 171), RGB(0, 120, 215),
    RGB(255, 255, 255), RGB(240, 240, 240),
    RGB(160, 160, 160), RGB(109, 109, 109),
    RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(255, 255, 255), RGB(105, 105, 105),
    RGB(227, 227, 227), RGB(0, 0, 0),
    RGB(255, 255, 225), 0,
    RGB(0, 102, 204),   RGB(185, 209, 234),
    RGB(215, 228, 242), RGB(0, 120, 215),
    RGB(240, 240, 240),
};

constexpr DWORD kHighContrastOffFlags = HCF_AVAILABLE | HCF_HOTKEYACTIVE | HCF_CONFIRMHOTKEY |
                                        HCF_HOTKEYSOUND | HCF_INDICATOR | HCF_HOTKEYAVAILABLE;

struct State {
  std::atomic<COLORREF> colors[kColorCount];
  std::atomic<DWORD> highContrastFlags{kHighContrastOffFlags};
  std::atomic<bool> highContrastReadable{true};
  State() {
    for (int i = 0; i < kColorCount; ++i) colors[i] = kDefaultColors[i];
  }
};

State& TheState() {
  static State state;
  return state;
}

WCHAR g_NoScheme[1] = {0};

}  // namespace

COLORREF GetSysColor(int index) {
  if (index < 0 || index >= kColorCount) return 0;
  return TheState().colors[index].load();
}

BOOL SystemParametersInfoW(UINT action, UINT, void* param, UINT) {
  if (action != SPI_GETHIGHCONTRAST) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  auto* info = static_cast<HIGHCONTRASTW*>(param);
  if (!info || info->cbSize != sizeof(HIGHCONTRASTW)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!TheState().highContrastReadable.load()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  info->dwFlags = TheState().highContrastFlags.load();
  info->lpszDefaultScheme = g_NoScheme;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

void KtwSetSysColor(int index, COLORREF colour) {
  if (index >= 0 && index < kColorCount) TheState().colors[index] = colour;
}

void KtwSetHighContrastFlags(DWORD flags) {
  TheState().highContrastFlags = flags;
}

void KtwSetHighContrastReadable(bool readable) {
  TheState().highContrastReadable = readable;
}

void KtwResetSystemColors() {
  State& state = TheState();
  for (int i = 0; i < kColorCount; ++i) state.colors[i] = kDefaultColors[i];
  state.highContrastFlags = kHighContrastOffFlags;
  state.highContrastReadable = true;
}
