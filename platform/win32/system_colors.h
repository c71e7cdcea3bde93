// System colours and the high-contrast setting of the Windows stand-in. There is no desktop
// theme here: the colours start as the Windows 10 defaults and the high-contrast parameters as
// Windows reports them while high contrast is off; tests set other values.
#pragma once

#include "platform/win32/types.h"

using COLORREF = DWORD;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}

constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
constexpr int COLOR_HOTLIGHT = 26;
constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
constexpr int COLOR_MENUHILIGHT = 29;
constexpr int COLOR_MENUBAR = 30;

// 0 for an index Windows does not define.
COLORREF GetSysColor(int index);

constexpr UINT SPI_GETHIGHCONTRAST = 0x0042;

constexpr DWORD HCF_HIGHCONTRASTON = 0x00000001;
constexpr DWORD HCF_AVAILABLE = 0x00000002;
constexpr DWORD HCF_HOTKEYACTIVE = 0x00000004;
constexpr DWORD HCF_CONFIRMHOTKEY = 0x00000008;
constexpr DWORD HCF_HOTKEYSOUND = 0x00000010;
constexpr DWORD HCF_INDICATOR = 0x00000020;
constexpr DWORD HCF_HOTKEYAVAILABLE = 0x00000040;

struct HIGHCONTRASTW {
  UINT cbSize;
  DWORD dwFlags;
  LPWSTR lpszDefaultScheme;
};

// Only SPI_GETHIGHCONTRAST is answered here: param must point at a HIGHCONTRASTW whose cbSize is
// its size (else FALSE with ERROR_INVALID_PARAMETER). FALSE with ERROR_ACCESS_DENIED while a test
// has made the parameters unreadable; any other action gives FALSE with ERROR_NOT_SUPPORTED.
BOOL SystemParametersInfoW(UINT action, UINT uiParam, void* param, UINT winIni);

// Stand-in only.
void KtwSetSysColor(int index, COLORREF colour);
// The high-contrast flag word answered from now on (initially all the HCF_ bits but
// HCF_HIGHCONTRASTON, as Windows reports while high contrast is off).
void KtwSetHighContrastFlags(DWORD flags);
void KtwSetHighContrastReadable(bool readable);
// Back to the initial colours and high-contrast parameters.
void KtwResetSystemColors();
