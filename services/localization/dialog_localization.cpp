// The window side of the language library: the language's font for dialogs and their
// controls, translated texts, positions and sizes, the one-time enlargement at fractional
// scalings, and the font face chosen for a language.
//
// Fonts made for a window are destroyed with it: the window is subclassed, and its fonts go
// when it receives WM_NCDESTROY (after its children, which use the same fonts, are gone).
// A new Load therefore leaves the fonts of open windows alone; they still die with their windows.
#include <cmath>
#include <map>
#include <vector>

#include "core/runtime/xml_element.h"
#include "platform/fonts/font_enumeration.h"
#include "platform/win32/format.h"
#include "platform/win32/system_info.h"
#include "platform/win32/system_parameters.h"
#include "platform/win32/ui_language.h"
#include "platform/win32/utf16.h"
#include "platform/win32/window_system.h"
#include "services/localization/language.h"

namespace Localization {
namespace {

constexpr int32_t kLanguageKorean = 49019;
constexpr int32_t kLanguageJapanese = 49033;
constexpr UINT_PTR kFontOwnerSubclass = 0x4C46;  // one subclass per window, whatever its fonts

// One font for the whole process: LoadPreferredFont replaces it and AdjustFont reads it, whichever
// CLanguage object makes the call.
PreferredFont& Preferred() {
  static PreferredFont preferred;
  return preferred;
}

// The fonts made for each window, destroyed with it.
std::map<HWND, std::vector<HFONT>>& WindowFonts() {
  static std::map<HWND, std::vector<HFONT>> fonts;
  return fonts;
}

// Windows language identifier -> language id, for the user-interface check of AdjustFont.
std::map<WORD, int32_t>& UiLanguageTable() {
  static std::map<WORD, int32_t> table;
  return table;
}

// Lets the default handling of WM_NCDESTROY finish first, then removes the subclass, deletes the
// window's fonts and drops its map entry, so a handle value that Windows reuses for a new window
// starts with no fonts.
LRESULT FontOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
  if (message != WM_NCDESTROY) return DefSubclassProc(window, message, wParam, lParam);
  const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
  RemoveWindowSubclass(window, &FontOwnerProc, id);
  auto it = WindowFonts().find(window);
  if (it != WindowFonts().end()) {
    for (HFONT font : it->second) DeleteObject(font);
    WindowFonts().erase(it);
  }
  return result;
}

// A font that cannot be tied to its window stays set on it, untracked.
void KeepForWindow(HWND window, HFONT font) {
  // Setting the same procedure and id again on a window only updates the existing subclass, so a
  // second font joins the list without FontOwnerProc running twice at the end.
  if (!SetWindowSubclass(window, &FontOwnerProc, kFontOwnerSubclass, 0)) return;
  WindowFonts()[window].push_back(font);
}

// Accepts a null parent, so lookups can be nested: a missing "Font" element makes the search for
// "PreFont" return null too.
CXML_Element* Child(const CXML_Element* parent, const char* tag) {
  if (!parent) return nullptr;
  const int32_t count = parent->ChildCount();
  for (int32_t i = 0; i < count; ++i) {
    CXML_Element* child = parent->GetChildElement(i);
    if (child && child->GetTag(true) == CQV_ByteString(tag)) return child;
  }
  return nullptr;
}

std::u16string Attribute(const CXML_Element* element, const char* name) {
  CQV_WideString value;
  if (!element || !element->GetAttribute(CQV_ByteStringView(name), value)) return std::u16string();
  return std::u16string(value.c_str(), static_cast<size_t>(value.GetLength()));
}

struct FontSearch {
  LOGFONTW* target;
  bool found;
};

int TakeFirstTrueTypeFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM data) {
  auto* search = reinterpret_cast<FontSearch*>(data);
  if (!(type & TRUETYPE_FONTTYPE) || font->lfFaceName[0] == u'@') return 1;  // '@': vertical variants
  *search->target = *font;
  search->found = true;
  return 0;
}

bool IsWindows7() {
  OSVERSIONINFOEXW version = {};
  version.dwOSVersionInfoSize = sizeof version;
  return GetVersionExW(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT &&
         version.dwMajorVersion == 6 && version.dwMinorVersion == 1;
}

std::u16string FaceOf(const LOGFONTW& font) {
  // Bounded by the array size because a face name that fills the array has no terminator.
  size_t length = 0;
  while (length < LF_FACESIZE && font.lfFaceName[length]) ++length;
  return std::u16string(font.lfFaceName, length);
}

void SetFace(LOGFONTW& font, std::u16string_view face) {
  std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), u'\0');
  KtwCopyWide(font.lfFaceName, LF_FACESIZE, face);
}

// The horizontal pixels per logical inch of the window's device context over 96, in single
// precision; anything from 0.999999 to 1.050001 counts as 1.
float ScaleFactor(HWND window) {
  HDC dc = GetDC(window);
  if (!dc) return 1.0f;
  float scale = static_cast<float>(GetDeviceCaps(dc, LOGPIXELSX)) / 96.0f;
  ReleaseDC(window, dc);
  // For example, 100 pixels per inch give about 1.042 and count as 1, while 120 give 1.25 and
  // stay.
  if (scale >= 0.999999f && scale <= 1.050001f) scale = 1.0f;
  return scale;
}

std::u16string ClassOf(HWND window) {
  WCHAR name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

void SendFontToTree(HWND window, HFONT font) {
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  SendMessageW(window, WM_FONTCHANGE, 0, 0);
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    SendFontToTree(child, font);
}

BOOL CollectWindow(HWND window, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
  return TRUE;
}

}  // namespace

const PreferredFont& GetPreferredFont() {
  return Preferred();
}

size_t LiveWindowFontCount() {
  size_t count = 0;
  for (const auto& entry : WindowFonts()) count += entry.second.size();
  return count;
}

void PrepareDialogLocalization() {
  auto& table = UiLanguageTable();
  // Each language is listed under its neutral identifier and its regional one, 0x0012 and 0x0412
  // for Korean. Until this has run the table is empty and AdjustFont skips the system font.
  table.emplace(0x0012, kLanguageKorean);
  table.emplace(0x0412, kLanguageKorean);
  table.emplace(0x0011, kLanguageJapanese);
  table.emplace(0x0411, kLanguageJapanese);
}

// Reads text, left, top, width and height, each closed by "|||". "OK|||10|||20|||50|||14|||" gives
// the text "OK", position 10, 20 and size 50 by 14. Without the last separator the height is not
// read and hasHeight keeps its default; a string with no separator at all is taken as text only.
DialogAttributes SplitAllAttrib(const std::u16string& composite) {
  DialogAttributes out;
  if (composite.empty()) return out;
  static const std::u16string kEnd = u"|||";
  if (composite.find(kEnd) == std::u16string::npos) {
    out.text = composite;
    return out;
  }
  size_t start = 0;
  for (int field = 0; field < 5; ++field) {
    const size_t end = composite.find(kEnd, start);
    if (end == std::u16string::npos) break;
    const std::u16string part = composite.substr(start, end - start);
    start = end + kEnd.size();
    const int32_t value = TextToInt(part.c_str());
    switch (field) {
      case 0:
        out.text = part;
        break;
      case 1:
        // Zero is accepted as a position but not as a size, hence the different tests for the two
        // kinds of field.
        out.hasLeft = value >= 0;
        out.left = value;
        break;
      case 2:
        out.hasTop = value >= 0;
        out.top = value;
        break;
      case 3:
        out.hasWidth = value > 0;
        out.width = value;
        break;
      default:
        out.hasHeight = value > 0;
        out.height = value;
        break;
    }
  }
  return out;
}

void CLanguage::LoadPreferredFont() {
  PreferredFont& preferred = Preferred();
  // Reset first, so a language without a "PreFont" element does not inherit the font of the
  // language loaded before.
  preferred = PreferredFont{};
  CXML_Element* preFont = Child(Child(GetLanguageDocument(), "Font"), "PreFont");
  if (!preFont) return;
  const std::u16string face = Attribute(preFont, "FaceName").substr(0, LF_FACESIZE - 1);
  const std::u16string charSet = Attribute(preFont, "Charset");
  SetFace(preferred.font, face);
  preferred.font.lfCharSet = static_cast<BYTE>(charSet.empty() ? 1 : TextToInt(charSet.c_str()));
  LOGFONTW wanted = preferred.font;
  FontSearch search = {&preferred.font, false};
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExW(screen, &wanted, &TakeFirstTrueTypeFace, reinterpret_cast<LPARAM>(&search), 0);
  ReleaseDC(nullptr, screen);
  // When nothing matched, the wanted face stays in the record but found is false, and AdjustFont
  // then ignores it.
  preferred.found = search.found;
}

// Changes only face and character set; height, weight and the rest stay the caller's. The
// preferred font comes first, then the system's icon title font when the Windows user-interface
// language maps to this language in the table, and otherwise Tahoma.
void CLanguage::AdjustFont(LOGFONTW& font) {
  const PreferredFont& preferred = Preferred();
  if (preferred.found) {
    SetFace(font, FaceOf(preferred.font));
    font.lfCharSet = 1;
    return;
  }
  auto it = UiLanguageTable().find(GetUserDefaultUILanguage());
  if (it != UiLanguageTable().end() && it->second == m_nLanguageId) {
    LOGFONTW taken = {};
    SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof taken, &taken, 0);
    if (m_nLanguageId == kLanguageJapanese && FaceOf(taken) == u"\u30E1\u30A4\u30EA\u30AA") {  // Meiryo
      if (IsWindows7()) {
        SetFace(taken, u"Meiryo UI");
        taken.lfCharSet = 1;
      } else {
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof taken, &taken);
      }
    }
    SetFace(font, FaceOf(taken));
    font.lfCharSet = taken.lfCharSet;
    return;
  }
  SetFace(font, u"Tahoma");
  font.lfCharSet = 1;
}

// With a null font, one is derived from the window's current font, or from the stock GUI font if
// it reports none, so size and weight survive while AdjustFont picks the face.
bool CLanguage::SetWindowFont(HWND window, HFONT font) {
  if (!window) return false;
  if (!font) {
    HGDIOBJ current = reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0));
    LOGFONTW record = {};
    GetObjectW(current ? current : GetStockObject(DEFAULT_GUI_FONT), sizeof record, &record);
    AdjustFont(record);
    font = CreateFontIndirectW(&record);
    if (font) KeepForWindow(window, font);  // only fonts made here are this library's to destroy
  }
  SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  return true;
}

// Gives the window and its descendants a new font first, then applies the language's entry for
// each control id. A font that cannot be created does not stop the texts and positions from being
// applied.
bool CLanguage::LocalizeWindow(HWND window, uint32_t& dialogId) {
  if (!GetLanguageDocument() || !window || !IsWindow(window)) return false;

  HGDIOBJ current = reinterpret_cast<HGDIOBJ>(SendMessageW(window, WM_GETFONT, 0, 0));
  LOGFONTW record = {};
  GetObjectW(current ? current : GetStockObject(DEFAULT_GUI_FONT), sizeof record, &record);
  AdjustFont(record);
  if (HFONT font = CreateFontIndirectW(&record)) {
    KeepForWindow(window, font);
    SendFontToTree(window, font);
  }

  const float scale = ScaleFactor(window);
  WCHAR dialogText[16] = {};
  FormatCounted(dialogText, 16, u"%u", dialogId);
  // The window itself is first in the list, so the entry for id 0 can set a dialog's own title and
  // size. Handles are gathered before any text or position changes, and one destroyed meanwhile is
  // skipped by the IsWindow test.
  std::vector<HWND> windows{window};
  EnumChildWindows(window, &CollectWindow, reinterpret_cast<LPARAM>(&windows));
  for (HWND control : windows) {
    if (!IsWindow(control)) continue;
    HWND parent = GetParent(control);
    // The header belongs to its list view, which creates and places it, so no entry may move or
    // rename it.
    if (parent && KtwEqualNoCase(ClassOf(parent), u"SysListView32") &&
        KtwEqualNoCase(ClassOf(control), u"SysHeader32"))
      continue;
    WCHAR controlText[16] = {};
    FormatCounted(controlText, 16, u"%d", GetDlgCtrlID(control));  // a dialog itself reports 0
    const DialogAttributes entry = SplitAllAttrib(GetDialogAttribute(dialogText, controlText, u"All Attrib"));
    if (!entry.text.empty()) SetWindowTextW(control, entry.text.c_str());
    // Position and size are applied only as a complete set. At a scale of 1.25, left 10 becomes 12
    // because 12.5 is cut to a whole number.
    if (entry.hasLeft && entry.hasTop && entry.hasWidth && entry.hasHeight) {
      const int x = static_cast<int>(static_cast<float>(entry.left) * scale);
      const int y = static_cast<int>(static_cast<float>(entry.top) * scale);
      const int width = static_cast<int>(static_cast<float>(entry.width) * scale);
      const int height = static_cast<int>(static_cast<float>(entry.height) * scale);
      UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
      // An entry at 0, 0 changes only the size and leaves the control where it is.
      if (x == 0 && y == 0) flags |= SWP_NOMOVE;
      SetWindowPos(control, nullptr, x, y, width, height, flags);
    }
  }
  return true;
}

void CLanguage::ScaleDialog(HWND dialog) {
  if (m_nLanguageId == kLanguageEnglish || !dialog || GetWindowLongPtrW(dialog, GWLP_USERDATA) == 1) return;
  // The mark is set before the scale is checked, so a dialog is considered once even when it needs
  // no change; while the mark stands, a second call returns at the test above instead of enlarging
  // it again.
  SetWindowLongPtrW(dialog, GWLP_USERDATA, 1);
  const float scale = ScaleFactor(dialog);
  if (scale == 1.0f) return;
  const float fraction = scale - static_cast<float>(static_cast<int>(scale));
  // Whole and half scales are left alone: 1.5 and 2.0 return here, while 1.25 and 1.75 go on to
  // the enlargement by 7.5 percent.
  if (std::fabs(fraction) <= 0.000001f || (fraction >= 0.499999f && fraction <= 0.500001f)) return;

  const double k = 1.075;
  RECT frame = {};
  GetWindowRect(dialog, &frame);
  const LONG L = frame.left;
  const LONG T = frame.top;
  SetWindowPos(dialog, nullptr, static_cast<int>(L * k), static_cast<int>(T * k),
               static_cast<int>((frame.right - L) * k), static_cast<int>((frame.bottom - T) * k),
               SWP_NOZORDER | SWP_NOACTIVATE);
  const int shiftX = static_cast<int>(L * k - L);
  const int shiftY = static_cast<int>(T * k - T);
  // Only direct children are resized; windows inside a child control are not visited.
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT rect = {};
    GetWindowRect(child, &rect);
    POINT corner = {static_cast<LONG>(rect.left * k), static_cast<LONG>(rect.top * k)};
    ScreenToClient(dialog, &corner);
    const int width = static_cast<int>((rect.right - rect.left) * k);
    const int height = static_cast<int>((rect.bottom - rect.top) * k);
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    // A tab control grows in place; its position is kept.
    if (KtwEqualNoCase(ClassOf(child), u"SysTabControl32")) flags |= SWP_NOMOVE;
    SetWindowPos(child, nullptr, corner.x - shiftX, corner.y - shiftY, width, height, flags);
  }
}

}  // namespace Localization
