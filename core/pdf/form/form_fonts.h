// The fonts an interactive form registers in its default resources (DR /Font), so that widget
// appearances can name them: the form's default font and default appearance, lookups by font
// object, charset or face name, new registrations under short resource names (the standard 14
// fonts get fixed abbreviations), and a system font for a charset when a field's own font cannot
// show a character.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"

struct CQV_CodePage;
class RIRE_Dictionary;
class RIRE_Document;
class RIRE_Font;

// The document's cached font of a font dictionary; null when none can be built.
RIRE_Font* LoadDocumentFont(RIRE_Document* document, RIRE_Dictionary* fontDict);

// Creates the form (catalog /AcroForm) when form is null, and its DR and DA when it has no DR.
void InitFormDictionary(RIRE_Dictionary*& form, RIRE_Document* document);
// Registers the font under a resource name (name is the wish on entry, the name used on return).
void AddFontToFormResources(RIRE_Dictionary*& form, RIRE_Document* document, RIRE_Font* font,
                            CQV_ByteString& name);
bool FindFormFontAlias(RIRE_Dictionary* form, RIRE_Font* font, CQV_ByteString& name);
RIRE_Font* FindFormFontByCharset(RIRE_Dictionary* form, RIRE_Document* document, uint8_t charset,
                                 CQV_ByteString& name);
// On no match font holds the last font looked at.
bool FindFormFontByName(RIRE_Dictionary* form, RIRE_Document* document, const CQV_ByteString& faceName,
                        RIRE_Font*& font, CQV_ByteString& name);
RIRE_Font* AddNativeFormFontForCharset(RIRE_Dictionary*& form, RIRE_Document* document, uint8_t charset,
                                       CQV_ByteString& name);
RIRE_Font* AddNativeFormFont(RIRE_Dictionary*& form, RIRE_Document* document, CQV_ByteString& name);
// The abbreviation of a standard font name ("Helvetica" gives "Helv"), else the fallback.
CQV_ByteString StandardFontShortName(const CQV_ByteString& baseFont, const CQV_ByteString& fallback);
// The code-page converter of the CJK string encodings 3 to 6 (BigFive, GBK, Shift-JIS, UHC).
CQV_CodePage* CodePageOfEncodingKind(int32_t kind);
