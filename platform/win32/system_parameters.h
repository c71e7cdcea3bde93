// System colours and the system parameters the dialogs read, as values a test can set with the
// Windows calls that change them (SetSysColors, SystemParametersInfoW with the SPI_SET actions).
// The defaults are those of a standard Windows 10 desktop.
#pragma once

#include "platform/win32/gdi.h"
#include "platform/win32/types.h"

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

// 0 for an index outside the table.
DWORD GetSysColor(int index);
BOOL SetSysColors(int count, const int* indexes, const COLORREF* colors);
// A stock brush of the colour (one per index, never deleted); null outside the table.
HBRUSH GetSysColorBrush(int index);

constexpr UINT SPI_GETICONTITLELOGFONT = 0x001F;
constexpr UINT SPI_SETICONTITLELOGFONT = 0x0022;
constexpr UINT SPI_GETHIGHCONTRAST = 0x0042;
constexpr UINT SPI_SETHIGHCONTRAST = 0x0043;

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

// SPI_GETICONTITLELOGFONT / SPI_SETICONTITLELOGFONT: a LOGFONTW (uiParam its size; default
// "Segoe UI", height -12, weight 400, DEFAULT_CHARSET). SPI_GETHIGHCONTRAST /
// SPI_SETHIGHCONTRAST: a HIGHCONTRASTW (its cbSize set; the default flags are HCF_AVAILABLE |
// HCF_HOTKEYAVAILABLE, high contrast off; the scheme name is not kept). FALSE with
// ERROR_INVALID_PARAMETER for other actions or wrong sizes.
BOOL SystemParametersInfoW(UINT action, UINT uiParam, LPVOID pvParam, UINT winIni);

// Stand-in only: make SPI_GETHIGHCONTRAST fail as it does for a process without access, and go
// back to the initial colours and parameters.
void KtwSetHighContrastReadable(bool readable);
void KtwResetSystemParameters();
