#include "platform/win32/system_parameters.h"

#include <cstring>
#include <mutex>

#include "platform/win32/handle.h"
#include "platform/win32/utf16.h"

namespace {

constexpr int kColorCount = 31;
constexpr DWORD kHighContrastOffFlags = HCF_AVAILABLE | HCF_HOTKEYACTIVE | HCF_CONFIRMHOTKEY |
                                        HCF_HOTKEYSOUND | HCF_INDICATOR | HCF_HOTKEYAVAILABLE;

struct Parameters {
  std::mutex lock;
  COLORREF colors[kColorCount] = {0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464,
                                  0x000000, 0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xD77800,
                                  0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF,
                                  0x696969, 0xE3E3E3, 0x000000, 0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9,
                                  0xF2E4D7, 0xFF9933, 0xF0F0F0};
  LOGFONTW iconTitleFont = {};
  DWORD highContrastFlags = kHighContrastOffFlags;
  bool highContrastReadable = true;

  Parameters() {
    iconTitleFont.lfHeight = -12;
    iconTitleFont.lfWeight = FW_NORMAL;
    iconTitleFont.lfCharSet = 1;
    KtwCopyWide(iconTitleFont.lfFaceName, LF_FACESIZE, u"Segoe UI");
  }
};

Parameters& Current() {
  static auto* parameters = new Parameters;
  return *parameters;
}

}  // namespace

DWORD GetSysColor(int index) {
  if (index < 0 || index >= kColorCount) return 0;
  Parameters& p = Current();
  std::lock_guard<std::mutex> guard(p.lock);
  return p.colors[index];
}

BOOL SetSysColors(int count, const int* indexes, const COLORREF* colors) {
  if (count < 0 || (count && (!indexes || !colors))) return FALSE;
  Parameters& p = Current();
  std::lock_guard<std::mutex> guard(p.lock);
  for (int i = 0; i < count; ++i)
    if (indexes[i] >= 0 && indexes[i] < kColorCount) p.colors[indexes[i]] = colors[i] & 0xFFFFFF;
  return TRUE;
}

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= kColorCount) return nullptr;
  // The brush has the colour of the moment it was first asked for, as the system brushes are
  // rebuilt only when the colours change; a test that changes colours asks GetSysColor.
  static HBRUSH brushes[kColorCount] = {};
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  if (!brushes[index]) brushes[index] = CreateSolidBrush(GetSysColor(index));
  return brushes[index];
}

BOOL SystemParametersInfoW(UINT action, UINT uiParam, LPVOID pvParam, UINT) {
  Parameters& p = Current();
  std::lock_guard<std::mutex> guard(p.lock);
  switch (action) {
    case SPI_GETICONTITLELOGFONT:
    case SPI_SETICONTITLELOGFONT:
      if (!pvParam || uiParam != sizeof(LOGFONTW)) break;
      if (action == SPI_GETICONTITLELOGFONT)
        std::memcpy(pvParam, &p.iconTitleFont, sizeof(LOGFONTW));
      else
        std::memcpy(&p.iconTitleFont, pvParam, sizeof(LOGFONTW));
      return TRUE;
    case SPI_GETHIGHCONTRAST:
    case SPI_SETHIGHCONTRAST: {
      auto* contrast = static_cast<HIGHCONTRASTW*>(pvParam);
      if (!contrast || contrast->cbSize != sizeof(HIGHCONTRASTW)) break;
      if (action == SPI_GETHIGHCONTRAST) {
        if (!p.highContrastReadable) {
          SetLastError(ERROR_ACCESS_DENIED);
          return FALSE;
        }
        contrast->dwFlags = p.highContrastFlags;
        contrast->lpszDefaultScheme = nullptr;
      } else {
        p.highContrastFlags = contrast->dwFlags;
      }
      return TRUE;
    }
    default:
      break;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

void KtwSetHighContrastReadable(bool readable) {
  Parameters& p = Current();
  std::lock_guard<std::mutex> guard(p.lock);
  p.highContrastReadable = readable;
}

void KtwResetSystemParameters() {
  Parameters& p = Current();
  Parameters initial;
  std::lock_guard<std::mutex> guard(p.lock);
  std::memcpy(p.colors, initial.colors, sizeof p.colors);
  p.iconTitleFont = initial.iconTitleFont;
  p.highContrastFlags = initial.highContrastFlags;
  p.highContrastReadable = true;
}
