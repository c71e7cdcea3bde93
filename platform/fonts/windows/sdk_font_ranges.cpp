// The one file of the font coverage call that includes the SDK's headers (see sdk_font_ranges.h).
#include <windows.h>

#include <cwchar>

#include "platform/fonts/windows/sdk_font_ranges.h"

static_assert(sizeof(GLYPHSET) == KtwSdk::kGlyphSetSize);

namespace KtwSdk {

uint32_t GetFaceUnicodeRanges(const wchar_t* faceName, int32_t weight, void* glyphSet,
                              uint32_t glyphSetSize) {
  LOGFONTW logFont = {};
  logFont.lfWeight = weight > 0 ? weight : FW_NORMAL;
  logFont.lfCharSet = DEFAULT_CHARSET;
  std::wcsncpy(logFont.lfFaceName, faceName, LF_FACESIZE - 1);
  HFONT font = ::CreateFontIndirectW(&logFont);
  if (!font) return 0;
  HDC dc = ::CreateCompatibleDC(nullptr);
  if (!dc) {
    ::DeleteObject(font);
    return 0;
  }
  HGDIOBJ previous = ::SelectObject(dc, font);
  uint32_t size = 0;
  // GDI maps an unknown name to some other face; the coverage asked for is the named face's.
  wchar_t selected[LF_FACESIZE] = {};
  if (::GetTextFaceW(dc, LF_FACESIZE, selected) > 0 && _wcsicmp(selected, logFont.lfFaceName) == 0) {
    size = ::GetFontUnicodeRanges(dc, nullptr);
    if (size && glyphSet && glyphSetSize >= size &&
        !::GetFontUnicodeRanges(dc, static_cast<GLYPHSET*>(glyphSet)))
      size = 0;
  }
  ::SelectObject(dc, previous);
  ::DeleteDC(dc);
  ::DeleteObject(font);
  return size;
}

}  // namespace KtwSdk
