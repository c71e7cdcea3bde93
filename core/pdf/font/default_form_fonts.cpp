/*
 * Finds an installed TrueType font for a Windows character set and passes it to a table of
 * function pointers that builds the font dictionary. AddDefaultFormFont turns the ANSI code page
 * into a character set, FindFormFontForCharSet tries face names through GDI, and
 * AddFormFontForCharSet sends the result either to the standard-font service or to the
 * Windows-font one. The table sits behind one atomic pointer that starts at the do-nothing table
 * and is never null, so readers need no check of the pointer itself.
 */
#include "core/pdf/font/default_form_fonts.h"

#include <atomic>

#include "core/runtime/memory_manager.h"
#include "platform/win32/code_page_api.h"

namespace {

RIRE_Dictionary* NoStandardFont(RIRE_Document* document, const CQV_ByteStringView& fontName,
                                const uint16_t* codes) {
  (void)document;
  (void)fontName;
  (void)codes;
  return nullptr;
}

RIRE_Dictionary* NoWindowsFont(RIRE_Document* document, const LOGFONTA* logFont, int32_t vertical,
                               int32_t translateFaceName) {
  (void)document;
  (void)logFont;
  (void)vertical;
  (void)translateFaceName;
  return nullptr;
}

void NoEncodingTable(uint16_t* codes) {
  (void)codes;
}

// Carries the result out of the GDI enumeration through its LPARAM; found tells a match from a
// zeroed structure.
struct FoundFont {
  LOGFONTA logFont;
  bool found;
};

// Returning 1 lets GDI go on to the next font and 0 ends the enumeration, so the first acceptable
// face wins.
int FirstTrueTypeFont(const LOGFONTA* logFont, const TEXTMETRICA* metrics, DWORD fontType, LPARAM data) {
  (void)metrics;
  if (!(fontType & TRUETYPE_FONTTYPE)) return 1;
  for (int32_t i = 0; i < LF_FACESIZE && logFont->lfFaceName[i]; ++i) {
    if (logFont->lfFaceName[i] == '@') return 1;  // vertical faces
  }
  FoundFont* result = reinterpret_cast<FoundFont*>(data);
  CoreMemCopy(&result->logFont, logFont, sizeof(LOGFONTA));
  result->found = true;
  return 0;
}

struct PreferredFace {
  uint8_t charSet;
  const char* face;
};
// Keyed by lfCharSet values. A character set appears at most once here, so a later row cannot undo
// an earlier hit in FindFormFontForCharSet.
constexpr PreferredFace kPreferredFaces[] = {
    {128, "MS Mincho"},
    {134, "SimSun"},
    {136, "MingLiU"},
    {129, "Batang"},
};
// The closing null is a real entry: it searches for any face of the character set, so it has to
// stay last.
constexpr const char* kFallbackFaces[] = {"Arial Unicode MS", "Microsoft Sans Serif", nullptr};

}  // namespace

const RIRE_FormFontServices kNoFormFontServices = {&NoStandardFont, &NoWindowsFont, &NoEncodingTable};

namespace {

// Atomic, so a caller on any thread reads a whole pointer.
std::atomic<const RIRE_FormFontServices*> g_pFormFontServices{&kNoFormFontServices};

}  // namespace

bool InstallFormFontServices(const RIRE_FormFontServices* services) {
  if (!services) {
    g_pFormFontServices.store(&kNoFormFontServices);
    return true;
  }
  const RIRE_FormFontServices* expected = &kNoFormFontServices;
  // A failed exchange writes the current pointer into expected, so installing the table that is
  // already in place also answers true.
  return g_pFormFontServices.compare_exchange_strong(expected, services) || expected == services;
}

const RIRE_FormFontServices& GetFormFontServices() {
  return *g_pFormFontServices.load();
}

uint8_t CharSetFromCodePage(uint32_t codePage) {
  switch (codePage) {
    case 874:
      return 222;
    case 932:
      return 128;
    case 936:
      return 134;
    case 949:
      return 129;
    case 950:
      return 136;
    case 1250:
      return 238;
    case 1251:
      return 204;
    case 1253:
      return 161;
    case 1254:
      return 162;
    case 1255:
      return 177;
    case 1256:
      return 178;
    case 1257:
      return 186;
    case 1258:
      return 163;
    case 1361:
      return 130;
    default:
      // Code page 1252 and those not listed end here as ANSI, which later selects Helvetica.
      return 0;
  }
}

uint8_t CharSetFromCodePage() {
  return CharSetFromCodePage(GetACP());
}

bool FindTrueTypeLogFont(LOGFONTA& logFont, uint8_t charSet, const char* faceName) {
  CoreMemSet(&logFont, 0, sizeof(LOGFONTA));
  logFont.lfCharSet = charSet;
  logFont.lfPitchAndFamily = 0;
  if (faceName) {
    // Stops one short of the array, so the zero from the memset stays as terminator; a longer name
    // is cut to 31 characters.
    for (int32_t i = 0; i < LF_FACESIZE - 1 && faceName[i]; ++i) logFont.lfFaceName[i] = faceName[i];
  }
  HDC dc = GetDC(nullptr);
  if (!dc) return false;
  FoundFont result;
  CoreMemSet(&result, 0, sizeof(result));
  EnumFontFamiliesExA(dc, &logFont, &FirstTrueTypeFont, reinterpret_cast<LPARAM>(&result), 0);
  ReleaseDC(nullptr, dc);
  if (!result.found) return false;
  // Reached only on a match. After a failure logFont still holds the search request, not a font.
  CoreMemCopy(&logFont, &result.logFont, sizeof(LOGFONTA));
  return true;
}

CQV_ByteString FindFormFontForCharSet(uint8_t charSet, LOGFONTA* out) {
  if (charSet == 0) return CQV_ByteString("Helvetica");
  LOGFONTA logFont;
  bool found = false;
  for (const PreferredFace& preferred : kPreferredFaces) {
    if (preferred.charSet == charSet) found = FindTrueTypeLogFont(logFont, charSet, preferred.face);
  }
  // For character set 134 the order is SimSun, Arial Unicode MS, Microsoft Sans Serif, then any
  // face. A set without a preferred face starts at Arial Unicode MS.
  for (const char* face : kFallbackFaces) {
    if (found) break;
    found = FindTrueTypeLogFont(logFont, charSet, face);
  }
  if (!found) return CQV_ByteString();
  if (out) CoreMemCopy(out, &logFont, sizeof(LOGFONTA));
  int32_t length = 0;
  while (length < LF_FACESIZE && logFont.lfFaceName[length]) ++length;
  return CQV_ByteString(reinterpret_cast<const uint8_t*>(logFont.lfFaceName), length);
}

RIRE_Dictionary* AddFormFontForCharSet(uint8_t charSet, RIRE_Document* document) {
  if (!document) return nullptr;
  LOGFONTA logFont;
  const CQV_ByteString face = FindFormFontForCharSet(charSet, &logFont);
  if (face.IsEmpty()) return nullptr;
  // For character set 0 logFont was never filled, so this branch must come before it is used.
  if (face == "Helvetica") return AddStandardFormFont(document, "Helvetica");
  const RIRE_FormFontServices& services = GetFormFontServices();
  return services.addWindowsFont ? services.addWindowsFont(document, &logFont, 0, 1) : nullptr;
}

RIRE_Dictionary* AddDefaultFormFont(RIRE_Document* document) {
  return AddFormFontForCharSet(CharSetFromCodePage(), document);
}

RIRE_Dictionary* AddStandardFormFont(RIRE_Document* document, const CQV_ByteStringView& fontName) {
  const RIRE_FormFontServices& services = GetFormFontServices();
  if (!document || fontName.IsEmpty() || !services.addStandardFont) return nullptr;
  if (CQV_ByteString(fontName) == "ZapfDingbats")
    return services.addStandardFont(document, fontName, nullptr);
  // Stays all zero when the service table has no encoding function or has the do-nothing one.
  uint16_t codes[256] = {};
  if (services.winAnsiEncodingTable) services.winAnsiEncodingTable(codes);
  return services.addStandardFont(document, fontName, codes);
}
