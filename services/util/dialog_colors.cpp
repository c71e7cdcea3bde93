#include "services/util/dialog_colors.h"

#include "platform/win32/controls.h"
#include "platform/win32/gdi.h"
#include "platform/win32/system_info.h"
#include "platform/win32/window_system.h"

namespace {

COLORREF Store(COLORREF* output, int index) {
  const COLORREF colour = GetSysColor(index);
  if (output) *output = colour;
  return colour;
}

}  // namespace

COLORREF GetWindowTextColor(COLORREF* text) {
  return Store(text, COLOR_WINDOWTEXT);
}

COLORREF GetGrayTextColor(COLORREF* text) {
  return Store(text, COLOR_GRAYTEXT);
}

COLORREF GetHotLightColor(COLORREF* text) {
  return Store(text, COLOR_HOTLIGHT);
}

COLORREF GetWindowColor(COLORREF* background) {
  return Store(background, COLOR_WINDOW);
}

COLORREF GetHighlightColors(COLORREF* text, COLORREF* background) {
  Store(text, COLOR_HIGHLIGHTTEXT);
  return Store(background, COLOR_HIGHLIGHT);
}

COLORREF GetButtonColors(COLORREF* text, COLORREF* face) {
  Store(text, COLOR_BTNTEXT);
  return Store(face, COLOR_BTNFACE);
}

COLORREF GetTooltipColors(COLORREF* text, COLORREF* background) {
  Store(text, COLOR_INFOTEXT);
  return Store(background, COLOR_INFOBK);
}

bool IsHighContrastOn() {
  HIGHCONTRASTW parameters = {};
  parameters.cbSize = sizeof(parameters);
  if (!SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof(parameters), &parameters, 0)) return false;
  // The on bit alone decides: the other bits say which hot keys and indicators are offered.
  return (parameters.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

BOOL FitComboDropHeight(HWND combo, int count) {
  RECT client = {};
  if (!GetClientRect(combo, &client)) return FALSE;
  const LRESULT itemHeight = SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0);
  if (itemHeight == CB_ERR) return FALSE;
  const int height =
      static_cast<int>(itemHeight) * count + (client.bottom - client.top) + 4 * GetSystemMetrics(SM_CYEDGE);
  return SetWindowPos(combo, nullptr, 0, 0, client.right - client.left, height, SWP_NOMOVE | SWP_NOZORDER);
}
