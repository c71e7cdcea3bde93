/*
 * Finds or adds fonts in an interactive form's default resources (DR) and hands back the font with
 * the resource name that appearances use for it. AddNativeFormFontForCharset is the main path: it
 * makes sure the form dictionary exists, searches the registered fonts by charset and then by face
 * name, and creates a font as the last resort. AddFontToFormResources gives a font its name and
 * entry, and InitFormDictionary uses it to fill a form that has no DR. Form pointer and name are
 * often passed by reference, so a call can change both for its caller.
 */
#include "core/pdf/form/form_fonts.h"

#include "core/graphics/font/font.h"
#include "core/graphics/font/substitute_font.h"
#include "core/pdf/document/page_caches.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/document/syntax_utilities.h"
#include "core/pdf/font/default_form_fonts.h"
#include "core/pdf/font/font.h"
#include "core/runtime/code_page.h"

namespace {

// The entry's font dictionary when the value resolves to a dictionary of /Type /Font.
RIRE_Dictionary* RegisteredFontDict(RIRE_Object* value) {
  RIRE_Object* resolved = value ? value->Resolve() : nullptr;
  if (!resolved || resolved->GetType() != kPDFObjDictionary) return nullptr;
  RIRE_Dictionary* dict = resolved->GetDict();
  return dict && dict->GetString("Type") == "Font" ? dict : nullptr;
}

RIRE_Dictionary* FormFontDict(RIRE_Dictionary* form) {
  RIRE_Dictionary* resources = form ? form->GetDict("DR") : nullptr;
  return resources ? resources->GetDict("Font") : nullptr;
}

// The dictionary under key, created and stored when missing; null when it cannot be made.
RIRE_Dictionary* EnsureDict(RIRE_Dictionary* parent, const char* key) {
  if (RIRE_Dictionary* dict = parent->GetDict(key)) return dict;
  RIRE_Dictionary* dict = RIRE_Dictionary::Create();
  if (dict) parent->SetAt(key, dict);
  return dict;
}

CQV_ByteString WithoutSpaces(CQV_ByteString text) {
  text.Remove(' ');
  return text;
}

}  // namespace

// A null document or dictionary gives null, so callers can pass the result of a font-creating call
// straight in and test once.
RIRE_Font* LoadDocumentFont(RIRE_Document* document, RIRE_Dictionary* fontDict) {
  RIRE_PageCaches* caches = document && fontDict ? document->GetPageCaches() : nullptr;
  RIRE_Font* font = caches ? static_cast<RIRE_Font*>(caches->AcquireFont(fontDict, 0)) : nullptr;
  // The cache keeps the font for the document's life; the caller holds only the pointer.
  if (font) caches->ReleaseFont(fontDict, 0);
  return font;
}

void InitFormDictionary(RIRE_Dictionary*& form, RIRE_Document* document) {
  if (!document) return;
  if (!form) {
    RIRE_Dictionary* catalog = document->GetCatalog();
    if (!catalog) return;
    form = RIRE_Dictionary::Create();
    if (!form) return;
    catalog->SetReference("AcroForm", document, document->AddNumberedObject(form));
  }
  // An existing DR ends the work here, and then a missing DA is not added either.
  if (form->GetDict("DR")) return;
  const uint8_t charset = CharSetFromCodePage();
  CQV_ByteString defaultName;
  RIRE_Font* font = LoadDocumentFont(document, AddStandardFormFont(document, "Helvetica"));
  // form is set by now, so this call does not come back into InitFormDictionary; it creates DR and
  // its Font dictionary on the way.
  if (font) AddFontToFormResources(form, document, font, defaultName);
  if (charset != 0) {
    const CQV_ByteString face = FindFormFontForCharSet(charset, nullptr);
    if (!font || face != "Helvetica") {
      font = LoadDocumentFont(document, AddDefaultFormFont(document));
      if (font) {
        // AddFontToFormResources takes a non-empty name as the wanted one: left at "Helv", it
        // could put the second font under the first one's key.
        defaultName = CQV_ByteString();
        AddFontToFormResources(form, document, font, defaultName);
      }
    }
  }
  if (!form->HasKey("DA") && font) {
    // With Helvetica alone this gives "/Helv 0 Tf 0 g": size 0 asks for automatic sizing, and 0 g
    // is black.
    const CQV_ByteString da = "/" + EncodeNameEscapes(defaultName) + " 0 Tf 0 g";
    form->SetString("DA", da.AsView());
  }
}

void AddFontToFormResources(RIRE_Dictionary*& form, RIRE_Document* document, RIRE_Font* font,
                            CQV_ByteString& name) {
  if (!font || !font->GetFontDict()) return;
  if (!form) InitFormDictionary(form, document);
  if (!form) return;
  // When the form already lists this font dictionary, name receives its key and nothing is added.
  if (FindFormFontAlias(form, font, name)) return;
  RIRE_Dictionary* resources = EnsureDict(form, "DR");
  RIRE_Dictionary* fonts = resources ? EnsureDict(resources, "Font") : nullptr;
  if (!fonts) return;
  if (name.IsEmpty()) name = font->GetBaseFont();
  name.Remove(' ');
  CQV_ByteString candidate = name;
  CQV_Font* face = font->GetFace();
  // A CFF face goes by its PostScript name unless the table knows the base font. "Arial Black"
  // loses its space, is found as "ArialBlack" and becomes "Arial-Black"; a name without a row
  // falls back to candidate.
  if (face && face->GetFace() && face->IsCffFace()) {
    candidate = face->GetPostScriptName();
    if (candidate.IsEmpty()) candidate = "Untitled";
  }
  name = StandardFontShortName(name, candidate);
  RIRE_Dictionary* fontDict = font->GetFontDict();
  // A font dictionary held directly somewhere has no number to refer to; it gets one here so
  // that every appearance that names the resource shares the one object.
  uint32_t number = fontDict->GetObjNum();
  if (number == 0) {
    // The original stays with whatever holds it, so a copy is numbered instead.
    RIRE_Object* copy = fontDict->Clone();
    number = copy ? document->AddNumberedObject(copy) : 0;
    if (number == 0) return;
  }
  fonts->SetReference(name.AsView(), document, number);
}

bool FindFormFontAlias(RIRE_Dictionary* form, RIRE_Font* font, CQV_ByteString& name) {
  RIRE_Dictionary* fonts = font ? FormFontDict(form) : nullptr;
  if (!fonts) return false;
  void* position = fonts->GetFirstPosition();
  while (position) {
    CQV_ByteString key;
    RIRE_Dictionary* dict = RegisteredFontDict(fonts->GetNextEntry(position, key));
    // Fonts match by identity of the dictionary, not by name, so two entries with equal base fonts
    // stay distinct. name is written only on a match.
    if (dict && dict == font->GetFontDict()) {
      name = key;
      return true;
    }
  }
  return false;
}

RIRE_Font* FindFormFontByCharset(RIRE_Dictionary* form, RIRE_Document* document, uint8_t charset,
                                 CQV_ByteString& name) {
  RIRE_Dictionary* fonts = FormFontDict(form);
  if (!fonts || !document) return nullptr;
  void* position = fonts->GetFirstPosition();
  while (position) {
    CQV_ByteString key;
    RIRE_Dictionary* dict = RegisteredFontDict(fonts->GetNextEntry(position, key));
    RIRE_Font* font = dict ? LoadDocumentFont(document, dict) : nullptr;
    CQV_Font* face = font ? font->GetFace() : nullptr;
    CQV_SubstituteFont* substitute = face ? face->GetSubstFont() : nullptr;
    // The charset is read from the substitute font record, so entries whose face has none are
    // passed over. The first match in the dictionary's order wins.
    if (substitute && substitute->m_Charset == charset) {
      name = key;
      return font;
    }
  }
  return nullptr;
}

bool FindFormFontByName(RIRE_Dictionary* form, RIRE_Document* document, const CQV_ByteString& faceName,
                        RIRE_Font*& font, CQV_ByteString& name) {
  RIRE_Dictionary* fonts = FormFontDict(form);
  if (!fonts || !document) return false;
  const CQV_ByteString wanted = WithoutSpaces(faceName);
  void* position = fonts->GetFirstPosition();
  while (position) {
    CQV_ByteString key;
    RIRE_Dictionary* dict = RegisteredFontDict(fonts->GetNextEntry(position, key));
    if (!dict) continue;
    // Each candidate overwrites font, so after a false return it may hold one that did not match;
    // use it only when the result is true. Spaces are ignored on both sides, so "MS Gothic" equals
    // "MSGothic".
    font = LoadDocumentFont(document, dict);
    if (font && WithoutSpaces(font->GetBaseFont()) == wanted) {
      name = key;
      return true;
    }
  }
  return false;
}

RIRE_Font* AddNativeFormFontForCharset(RIRE_Dictionary*& form, RIRE_Document* document, uint8_t charset,
                                       CQV_ByteString& name) {
  InitFormDictionary(form, document);
  if (!form) return nullptr;
  // Both searches return a font the form already lists, with its key in name; of these three steps
  // only the last adds a font.
  if (RIRE_Font* font = FindFormFontByCharset(form, document, charset, name)) return font;
  const CQV_ByteString face = FindFormFontForCharSet(charset, nullptr);
  RIRE_Font* found = nullptr;
  if (!face.IsEmpty() && FindFormFontByName(form, document, face, found, name)) return found;
  RIRE_Font* font = LoadDocumentFont(document, AddFormFontForCharSet(charset, document));
  if (font) AddFontToFormResources(form, document, font, name);
  return font;
}

RIRE_Font* AddNativeFormFont(RIRE_Dictionary*& form, RIRE_Document* document, CQV_ByteString& name) {
  return AddNativeFormFontForCharset(form, document, CharSetFromCodePage(), name);
}

// The comparison is exact and the table's names carry no spaces, so the caller removes them first.
CQV_ByteString StandardFontShortName(const CQV_ByteString& baseFont, const CQV_ByteString& fallback) {
  static const char* const kShortNames[][2] = {
      {"Courier", "Cour"},
      {"Courier-Oblique", "CoOb"},
      {"Courier-Bold", "CoBo"},
      {"Courier-BoldOblique", "CoBO"},
      {"Helvetica-Oblique", "HeOb"},
      {"Helvetica", "Helv"},
      {"Helvetica-Bold", "HeBo"},
      {"Helvetica-BoldOblique", "HeBO"},
      {"Times-Roman", "TiRo"},
      {"Times-Italic", "TiIt"},
      {"Times-Bold", "TiBo"},
      {"Times-BoldItalic", "TiBI"},
      {"Symbol", "Symb"},
      {"ZapfDingbats", "ZaDb"},
      {"ArialBlack", "Arial-Black"},
  };
  for (const auto& row : kShortNames)
    if (baseFont == row[0]) return CQV_ByteString(row[1]);
  return fallback;
}

CQV_CodePage* CodePageOfEncodingKind(int32_t kind) {
  static const uint32_t kCodePages[] = {950, 936, 932, 949};
  // The check keeps the index inside the four entries: kind 5 gives index 2, code page 932.
  if (kind < 3 || kind > 6) return nullptr;
  return GetCodePageObject(kCodePages[kind - 3]);
}
