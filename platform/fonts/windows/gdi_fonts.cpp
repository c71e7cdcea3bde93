// The system's fonts through GDI (platform/win32/windows/sdk.h): the faces Windows has, their
// metrics and their font programs, in place of the stand-in's fontconfig.
#include <cstring>

#include "platform/fonts/font_data.h"
#include "platform/fonts/font_enumeration.h"
#include "platform/win32/windows/logical_font.h"
#include "platform/win32/windows/sdk.h"

// These structures go to KtwSdk as bare pointers, so their sizes must match the SDK's; a changed
// field size stops the build here instead of shifting what GDI reads or writes.
static_assert(sizeof(LOGFONTA) == KtwSdk::kLogFontASize);
static_assert(sizeof(TEXTMETRICA) == KtwSdk::kTextMetricASize);
static_assert(sizeof(OUTLINETEXTMETRICA) == KtwSdk::kOutlineTextMetricASize);

HFONT CreateFontIndirectA(const LOGFONTA* logFont) {
  return static_cast<HFONT>(KtwSdk::CreateFontIndirectA(logFont));
}
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR faceName) {
  LOGFONTA logFont =
      KtwLogicalFont<LOGFONTA>(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                               charSet, outPrecision, clipPrecision, quality, pitchAndFamily);
  // The name is cut at LF_FACESIZE - 1 characters, leaving the field's last character as
  // KtwLogicalFont made it. A null name leaves the whole field that way.
  if (faceName) std::strncpy(logFont.lfFaceName, faceName, LF_FACESIZE - 1);
  return CreateFontIndirectA(&logFont);
}
int GetTextFaceA(HDC dc, int count, LPSTR faceName) {
  return KtwSdk::GetTextFaceA(dc, count, faceName);
}
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) {
  return KtwSdk::GetTextMetricsA(dc, metrics);
}
DWORD GetFontData(HDC dc, DWORD table, DWORD offset, LPVOID buffer, DWORD size) {
  return KtwSdk::GetFontData(dc, table, offset, buffer, size);
}
UINT GetOutlineTextMetricsA(HDC dc, UINT size, OUTLINETEXTMETRICA* metrics) {
  return KtwSdk::GetOutlineTextMetricsA(dc, size, metrics);
}
BOOL GetCharWidthA(HDC dc, UINT first, UINT last, int* widths) {
  return KtwSdk::GetCharWidthA(dc, first, last, widths);
}
// GDI hands out font programs, not their files.
bool KtwGetSelectedFontFile(HDC, char*, int, int*) {
  return false;
}

namespace {

// Carries a typed callback through an enumeration that knows only untyped pointers. The types are
// parameters so that the ANSI and wide enumerations share one Forward.
template <typename Callback, typename LogFont, typename Metrics>
struct EnumCall {
  Callback callback;
  LPARAM data;
  // Static, so that it can be passed as a plain function pointer; the state comes back through
  // context, which must point to the same EnumCall instantiation.
  static int Forward(const void* logFont, const void* metrics, uint32_t fontType, void* context) {
    const auto* call = static_cast<const EnumCall*>(context);
    // The callback's result goes back unchanged, so a callback that returns 0 still ends GDI's
    // enumeration.
    return call->callback(static_cast<const LogFont*>(logFont), static_cast<const Metrics*>(metrics),
                          fontType, call->data);
  }
};

}  // namespace

int EnumFontFamiliesExA(HDC dc, LOGFONTA* logFont, FONTENUMPROCA callback, LPARAM data, DWORD flags) {
  using Call = EnumCall<FONTENUMPROCA, LOGFONTA, TEXTMETRICA>;
  // Lives on this stack frame, which is enough because GDI makes its callbacks before the
  // enumeration returns. The caller's data travels inside it, as the context slot is taken by its
  // address.
  Call call{callback, data};
  return KtwSdk::EnumFontFamiliesExA(dc, logFont, &Call::Forward, &call, flags);
}
int EnumFontFamiliesExW(HDC dc, LOGFONTW* logFont, FONTENUMPROCW callback, LPARAM data, DWORD flags) {
  using Call = EnumCall<FONTENUMPROCW, LOGFONTW, TEXTMETRICW>;
  // The wide counterpart: Call is another type here, so its own Forward must go with it.
  Call call{callback, data};
  return KtwSdk::EnumFontFamiliesExW(dc, logFont, &Call::Forward, &call, flags);
}
// The system's font set is the system's: there is no configuration of this process to reload.
bool KtwReloadFontConfiguration() {
  return false;
}
