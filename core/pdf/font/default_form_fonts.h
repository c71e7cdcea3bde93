// The default fonts of form-field text: the font of the user's ANSI code page, or one that
// covers a given Windows character set, chosen among the installed TrueType fonts and added to
// the document through the font services below. Character set 0 (ANSI) always gives Helvetica.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"
#include "platform/fonts/font_enumeration.h"

class RIRE_Dictionary;
class RIRE_Document;

// How a form font reaches the document: adds a standard font (codes: 256 code points, or null
// for the font's own encoding), adds an installed Windows font, fills the WinAnsiEncoding code
// table. Each answers the font dictionary, null when it cannot. RegisterFontBuilders installs
// the font layer's own; until then the defaults add no font and answer null (the code table
// stays zero).
struct RIRE_FormFontServices {
  RIRE_Dictionary* (*addStandardFont)(RIRE_Document* document, const CQV_ByteStringView& fontName,
                                      const uint16_t* codes);
  RIRE_Dictionary* (*addWindowsFont)(RIRE_Document* document, const LOGFONTA* logFont, int32_t vertical,
                                     int32_t translateFaceName);
  void (*winAnsiEncodingTable)(uint16_t* codes);
};
extern const RIRE_FormFontServices kNoFormFontServices;
// Installed once, at engine start-up before any form font is asked for; the table must outlive
// its use. A second table is refused (false) while one is installed; null puts the defaults
// back, at shutdown.
bool InstallFormFontServices(const RIRE_FormFontServices* services);
const RIRE_FormFontServices& GetFormFontServices();

// Character set of the system ANSI code page (GetACP), and of a given code page.
uint8_t CharSetFromCodePage();
uint8_t CharSetFromCodePage(uint32_t codePage);

// The first installed TrueType font, not a vertical ("@") face, of that character set and face
// (null or empty: any face); on success its LOGFONTA replaces logFont.
bool FindTrueTypeLogFont(LOGFONTA& logFont, uint8_t charSet, const char* faceName);

// The face name of the form font for the character set (empty when none is installed); out,
// when given, receives the found font's LOGFONTA (left alone for Helvetica).
CQV_ByteString FindFormFontForCharSet(uint8_t charSet, LOGFONTA* out);
RIRE_Dictionary* AddFormFontForCharSet(uint8_t charSet, RIRE_Document* document);
RIRE_Dictionary* AddDefaultFormFont(RIRE_Document* document);
RIRE_Dictionary* AddStandardFormFont(RIRE_Document* document, const CQV_ByteStringView& fontName);
