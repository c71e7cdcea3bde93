/*
 * Converts between character codes, Unicode and glyph names by way of 256-entry tables, and
 * translates a PDF Encoding entry to and from that form. ReadFontEncoding turns the entry into a
 * base encoding id plus optional Differences names, and CharNameOf later combines the two for a
 * single code. RIRE_EncodingTable holds a font's own code-to-Unicode table, and ToEncodingObject
 * writes it back as the shortest entry that fits. The free functions keep no state, so a caller
 * must carry the base id and the names from one call to the next.
 */
#include "core/pdf/font/font_encoding.h"

#include "core/graphics/font/glyph_names.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_object.h"

namespace {

// Lengths are compared first, so the memory compare never runs past the shorter text and a mere
// prefix does not match.
bool ViewEquals(const CQV_ByteStringView& view, const char* text) {
  const CQV_ByteStringView other(text);
  return view.GetLength() == other.GetLength() &&
         CoreMemCompare(view.GetPtr(), other.GetPtr(), static_cast<size_t>(view.GetLength())) == 0;
}

// The table a tag reads codes through (code to Unicode); null for tags without one.
const uint16_t* TableOfTagToUnicode(uint32_t tag) {
  switch (tag) {
    case kCharsetTagAdobeStandard:
      return kPredefinedEncodingUnicode[kEncodingStandard];
    case kCharsetTagAdobeExpert:
      return kPredefinedEncodingUnicode[kEncodingMacExpert];
    case kCharsetTagAppleRoman:
      return kPredefinedEncodingUnicode[kEncodingMacRoman];
    case kCharsetTagLatin1:
      return kPredefinedEncodingUnicode[kEncodingWinAnsi];
    // An encoding id, not a four-letter tag; it can share the switch because a tag has letters in
    // its high bytes and cannot equal so small a number.
    case kEncodingPdfDoc:
      return kPredefinedEncodingUnicode[kEncodingPdfDoc];
    default:
      return nullptr;
  }
}

// The two directions differ: the Adobe custom and Microsoft symbol tags have a table only here,
// and the PDFDoc id only in the other direction. The PDFDoc test must come before the last line,
// which would otherwise return its table.
const uint16_t* TableOfTagFromUnicode(uint32_t tag) {
  if (tag == kCharsetTagAdobeCustom) return kPredefinedEncodingUnicode[kEncodingPdfDoc];
  if (tag == kCharsetTagMsSymbol) return kPredefinedEncodingUnicode[kEncodingMsSymbol];
  if (tag == kEncodingPdfDoc) return nullptr;
  return TableOfTagToUnicode(tag);
}

// A BaseEncoding or Encoding name; MacExpertEncoding is read as WinAnsiEncoding for TrueType.
void ApplyEncodingName(const CQV_ByteString& name, bool trueType, int32_t& baseId) {
  if (trueType && name.Equal("MacExpertEncoding")) {
    EncodingIdFromName("WinAnsiEncoding", baseId);
    return;
  }
  // A name outside the known list, StandardEncoding included, leaves baseId as the caller set it.
  EncodingIdFromName(name.AsView(), baseId);
}

}  // namespace

bool EncodingIdFromName(const CQV_ByteStringView& name, int32_t& id) {
  static const struct {
    const char* name;
    int32_t id;
  } kNames[] = {{"WinAnsiEncoding", kEncodingWinAnsi},
                {"MacRomanEncoding", kEncodingMacRoman},
                {"MacExpertEncoding", kEncodingMacExpert},
                {"PDFDocEncoding", kEncodingPdfDoc}};
  for (const auto& entry : kNames) {
    if (ViewEquals(name, entry.name)) {
      id = entry.id;
      return true;
    }
  }
  return false;
}

const uint16_t* PredefinedEncodingTable(int32_t id) {
  // Id 0, the built-in encoding, gives null instead of its all-zero row, so a caller can tell that
  // there is no predefined table.
  return id >= 1 && id <= 8 ? kPredefinedEncodingUnicode[id] : nullptr;
}

const char* GlyphNameInEncoding(int32_t id, uint32_t code) {
  // Stops at 7, one short of the Unicode tables: the Microsoft symbol encoding has no glyph names.
  if (id < 1 || id > 7 || code > 255) return nullptr;
  return kPredefinedEncodingNames[id][code];
}

uint32_t UnicodeInCharset(uint32_t tag, uint32_t code) {
  if (tag == kCharsetTagUnicode) return code;
  const uint16_t* table = TableOfTagToUnicode(tag);
  // Only the low byte counts: code 0x141 reads entry 0x41. The result 0 stands both for a tag
  // without a table and for an unmapped code.
  return table ? table[code & 0xFF] : 0;
}

uint32_t CodeInCharset(uint32_t tag, uint32_t unicode) {
  if (tag == kCharsetTagUnicode) return unicode;
  const uint16_t* table = TableOfTagFromUnicode(tag);
  if (!table) return 0;
  // The lowest matching code wins when several share a value. A result of 0 can mean code 0 or not
  // found, unlike CodeOf, which has a separate value for a miss.
  for (uint32_t code = 0; code < 256; ++code)
    if (table[code] == unicode) return code;
  return 0;
}

const char* CharNameOf(int32_t baseId, const CQV_ByteString* names, uint32_t code) {
  if (code > 255) return nullptr;
  // An empty string means that Differences did not name this code. The pointer returned belongs to
  // the names array and lasts only as long as that string is unchanged.
  if (names && !names[code].IsEmpty()) return names[code].c_str();
  const char* name = GlyphNameInEncoding(baseId, code);
  return name && name[0] ? name : nullptr;
}

RIRE_EncodingTable::RIRE_EncodingTable() {
  CoreMemSet(m_Unicodes, 0, sizeof(m_Unicodes));
}

RIRE_EncodingTable::RIRE_EncodingTable(int32_t predefinedId) {
  const uint16_t* table = PredefinedEncodingTable(predefinedId);
  if (table)
    CoreMemCopy(m_Unicodes, table, sizeof(m_Unicodes));
  else
    CoreMemSet(m_Unicodes, 0, sizeof(m_Unicodes));
}

uint32_t RIRE_EncodingTable::CodeOf(uint16_t unicode) const {
  for (uint32_t code = 0; code < 256; ++code)
    if (m_Unicodes[code] == unicode) return code;
  return 0xFFFFFFFFu;
}

bool RIRE_EncodingTable::IsIdentical(const RIRE_EncodingTable& other) const {
  return CoreMemCompare(m_Unicodes, other.m_Unicodes, sizeof(m_Unicodes)) == 0;
}

// baseId must be set before the call, because several branches keep it. The names are touched only
// when a Differences array is read, so look at hasNames before using them.
void ReadFontEncoding(const RIRE_Object* encoding, const RIRE_FontEncodingRequest& request, int32_t& baseId,
                      CQV_ByteString* names, bool& hasNames) {
  hasNames = false;
  const bool isSymbol = ViewEquals(request.baseFontName, "Symbol");
  // Without an Encoding entry, an embedded font other than Symbol keeps its base encoding, and one
  // that is not embedded moves from built-in to WinAnsi.
  if (!encoding) {
    if (isSymbol)
      baseId = request.trueType ? kEncodingMsSymbol : kEncodingAdobeSymbol;
    else if (!request.embedded && baseId == kEncodingBuiltin)
      baseId = kEncodingWinAnsi;
    return;
  }
  if (encoding->GetType() == kPDFObjName) {
    // A loader that has already chosen one of the two symbol sets keeps it; an encoding name
    // cannot replace it.
    if (baseId == kEncodingAdobeSymbol || baseId == kEncodingZapfDingbats) return;
    // For a symbolic Symbol font the name is ignored. A TrueType one keeps the base it came with.
    if ((request.flags & kFontFlagSymbolic) && isSymbol) {
      if (!request.trueType) baseId = kEncodingAdobeSymbol;
      return;
    }
    if (ViewEquals(request.baseFontName, "ZapfDingbats") && !request.trueType) {
      baseId = kEncodingZapfDingbats;
      return;
    }
    ApplyEncodingName(encoding->GetString(), request.trueType, baseId);
    return;
  }
  if (encoding->GetType() != kPDFObjDictionary) return;
  RIRE_Dictionary* dictionary = encoding->GetDict();
  if (baseId != kEncodingAdobeSymbol && baseId != kEncodingZapfDingbats)
    ApplyEncodingName(dictionary->GetString("BaseEncoding"), request.trueType, baseId);
  // If still built-in after BaseEncoding, only an embedded font that is not TrueType stays so; the
  // others build on StandardEncoding, not on WinAnsi as with a missing entry.
  if ((!request.embedded || request.trueType) && baseId == kEncodingBuiltin) baseId = kEncodingStandard;
  RIRE_Array* differences = dictionary->GetArray("Differences");
  if (!differences || !names) return;
  for (int32_t i = 0; i < 256; ++i) names[i].Empty();
  hasNames = true;
  // A number sets the current code and each name takes it and moves on by one: [65 /A /B 97 /a]
  // names 65 "A", 66 "B" and 97 "a".
  uint32_t code = 0;
  for (int32_t i = 0; i < differences->GetCount(); ++i) {
    RIRE_Object* item = differences->GetResolvedItem(i);
    if (!item) continue;
    if (item->GetType() == kPDFObjName) {
      // A name at code 256 or above is dropped, but the count still advances.
      if (code < 256) names[code] = item->GetString();
      ++code;
    } else {
      code = static_cast<uint32_t>(item->GetInteger());
    }
  }
}

RIRE_Object* RIRE_EncodingTable::ToEncodingObject() const {
  static const char* const kNames[] = {"WinAnsiEncoding", "MacRomanEncoding", "MacExpertEncoding"};
  // Only ids 1 to 5 are compared: a table equal to id 2 yields kNames[1], MacRomanEncoding, while
  // 4 and 5 yield null. The other predefined sets are written out as Differences. Null can also
  // mean that memory ran out.
  for (int32_t id = kEncodingWinAnsi; id <= kEncodingAdobeSymbol; ++id) {
    if (CoreMemCompare(m_Unicodes, kPredefinedEncodingUnicode[id], sizeof(m_Unicodes)) != 0) continue;
    if (id <= kEncodingMacExpert) return RIRE_Name::Create(kNames[id - 1]);
    return nullptr;
  }
  RIRE_Dictionary* dict = RIRE_Dictionary::Create();
  if (!dict) return nullptr;
  dict->SetName("BaseEncoding", "WinAnsiEncoding");
  RIRE_Array* differences = RIRE_Array::Create();
  if (!differences) {
    RIRE_Object::Release(dict);
    return nullptr;
  }
  const uint16_t* winAnsi = kPredefinedEncodingUnicode[kEncodingWinAnsi];
  for (int32_t code = 0; code < 256; ++code) {
    if (m_Unicodes[code] == winAnsi[code]) continue;
    char name[kGlyphNameBufferSize];
    GlyphNameFromUnicode(name, m_Unicodes[code]);
    // Each code gets its own number, even next to another: changes at 65 and 66 give [65 /x 66
    // /y], which ReadFontEncoding reads back the same way.
    differences->AppendInteger(code);
    // A code without a glyph name must still be written, or the WinAnsi base would show through at
    // that place.
    differences->AppendName(name[0] ? name : ".notdef");
  }
  dict->SetAt("Differences", differences);
  return dict;
}
