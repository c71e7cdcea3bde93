/*
 * Chooses a replacement face for a font that a document names but does not supply.
 * FindSubstituteFace takes the name apart into family and style, then tries scanned files, the
 * installed fonts and the system's own matching, and falls back on the built-in faces. A system
 * font is read and opened by FaceFromSystemHandle through the font manager's record cache. The
 * CQV_SubstituteFont passed along collects what was chosen and which weight and slant are still to
 * be imitated. Searches by installed name rely on lists that LoadInstalledFontList fills once.
 */
#include "core/graphics/font/font_mapper.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "core/graphics/font/engine_font_lock.h"
#include "core/graphics/font/font_manager.h"
#include "core/graphics/font/scanned_face.h"
#include "core/graphics/font/substitute_font.h"
#include "core/graphics/font/system_font_info.h"
#include "core/runtime/code_page.h"
#include "core/runtime/memory_manager.h"

namespace {

// Reads a big-endian value, so bytes 01 02 give 258. The caller must make sure that two bytes are
// there.
uint32_t BE16(const uint8_t* p) {
  return (uint32_t{p[0]} << 8) | p[1];
}

bool Contains(const CQV_ByteString& text, const char* part) {
  return text.Find(CQV_ByteStringView(part)) >= 0;
}

CQV_ByteString WithoutBlanks(const CQV_ByteString& text, bool dashes) {
  CQV_ByteString out;
  for (int32_t i = 0; i < text.GetLength(); ++i) {
    const char c = text.c_str()[i];
    if (c == ' ' || (dashes && c == '-')) continue;
    out += c;
  }
  return out;
}

// The positions are used as numbers in FindSubstituteFace and in its kBits table, so a change of
// order must be made there too.
const char* const kStyleWords[] = {"Bold", "Italic", "BoldItalic", "Reg", "Regular", "ExtraBold"};

int MatchStyleSuffix(const CQV_ByteString& text, bool fromEnd) {
  // Runs backwards so that a longer word is tried before one it contains: "ExtraBold" before
  // "Bold" at the end of a name, "BoldItalic" before "Bold" and "Regular" before "Reg" at the
  // start.
  for (int i = 5; i >= 0; --i) {
    const int32_t length = static_cast<int32_t>(std::strlen(kStyleWords[i]));
    if (length > text.GetLength()) continue;
    const char* start = text.c_str() + (fromEnd ? text.GetLength() - length : 0);
    if (std::memcmp(start, kStyleWords[i], length) == 0) return i;
  }
  return -1;
}

// Returns style bits: 8 falls under the mask 12 that FindSubstituteFace turns into weight 900, and
// 2 is the italic bit.
int LookupHeavyStyleName(const CQV_ByteString& family) {
  for (const char* name : {"ArialBlack", "Arial Black", "Arial-Black"})
    if (family == name) return 8;
  for (const char* name :
       {"ArialBlack,Italic", "ArialBlack-Italic", "Arial Black,Italic", "Arial Black-Italic"})
    if (family == name) return 2;
  return 0;
}

// Returns 0 for names other than these two. With rename false it is a pure test; with rename true
// both names become the same family, and only the returned weight still tells them apart.
int FrutigerWeight(CQV_ByteString* family, bool rename) {
  int weight = 0;
  if (strcasecmp(family->c_str(), "Frutiger-LightCn") == 0) weight = 400;
  if (strcasecmp(family->c_str(), "Frutiger-BoldCn") == 0) weight = 700;
  if (weight && rename) *family = "Frutiger 47LightCn";
  return weight;
}

bool IsMyriadPro(const CQV_ByteString& family, int* pitch) {
  if (std::strncmp(family.c_str(), "MyriadPro", 9) != 0) return false;
  *pitch &= ~0x12;
  return true;
}

void ApplyNameRenames(CQV_ByteString* family, int style) {
  // Script names are settled here and never reach the table below. The bold bit wins over the
  // name, so a bold "FrenchScript" becomes "ScriptMTBold" while a regular one becomes
  // "FrenchScriptMT".
  if (Contains(*family, "Script")) {
    if (style & 1) {
      *family = "ScriptMTBold";
    } else if (Contains(*family, "Palace")) {
      *family = "PalaceScriptMT";
    } else if (Contains(*family, "French")) {
      *family = "FrenchScriptMT";
    } else if (Contains(*family, "FreeStyle")) {
      *family = "FreeStyleScript";
    }
    return;
  }
  static const char* const kRenames[3][2] = {{"AGaramondPro", "Adobe Garamond Pro"},
                                             {"BankGothicBT-Medium", "BankGothic Md BT"},
                                             {"ForteMT", "Forte"}};
  // One halving step over three sorted rows: the middle row is tested first, then the row on the
  // side where the name sorts. "ForteMT" sorts after the middle row, so row 2 makes it "Forte".
  int row = 1;
  if (!Contains(*family, kRenames[1][0])) {
    row = strcasecmp(family->c_str(), kRenames[1][0]) < 0 ? 0 : 2;
    if (!Contains(*family, kRenames[row][0])) return;
  }
  *family = kRenames[row][1];
}

// The italic simulation rule.
void SimulateItalic(CQV_SubstituteFont* subst, FT_Face face, bool italic, int angle) {
  // A face that is italic already needs no slant. Otherwise an angle of 0 becomes -12, angles
  // smaller than 5 either way are dropped, and others are kept: -3 gives 0 and -15 stays -15.
  if (!italic || (face && (face->style_flags & FT_STYLE_FLAG_ITALIC))) return;
  if (angle == 0) {
    subst->m_ItalicAngle = -12;
  } else if (std::abs(angle) < 5) {
    subst->m_ItalicAngle = 0;
  } else {
    subst->m_ItalicAngle = angle;
  }
}

bool IsCJKCharset(int charset) {
  // These are the charsets that CodePageToCharset gives for code pages 932, 949, 936 and 950.
  return charset == 128 || charset == 129 || charset == 134 || charset == 136;
}

}  // namespace

// An unlisted code page gives 1, which the callers treat as undecided: FaceFromSystemHandle then
// asks the system for the real charset.
int CodePageToCharset(int codePage) {
  static const int kTable[][2] = {
      {0, 1},      {42, 2},     {437, 254},  {850, 255},  {874, 222},  {932, 128},  {936, 134},  {949, 129},
      {950, 136},  {1250, 238}, {1251, 204}, {1252, 0},   {1253, 161}, {1254, 162}, {1255, 177}, {1256, 178},
      {1257, 186}, {1258, 163}, {1361, 130}, {10000, 77}, {10001, 78}, {10002, 81}, {10003, 79}, {10004, 84},
      {10005, 83}, {10006, 85}, {10007, 89}, {10008, 80}, {10021, 87}, {10029, 88}, {10081, 86},
  };
  for (const auto& row : kTable)
    if (row[0] == codePage) return row[1];
  return 1;
}

uint32_t CharsetToCodePageBit(int charset) {
  switch (charset) {
    case 238:
      return 0x2;
    case 161:
      return 0x8;
    case 162:
      return 0x10;
    case 177:
      return 0x20;
    case 178:
      return 0x40;
    case 186:
      return 0x80;
    case 222:
      return 0x10000;
    case 128:
      return 0x20000;
    case 134:
      return 0x40000;
    case 129:
      return 0x80000;
    case 136:
      return 0x100000;
    case 2:
      return 0x80000000u;
    default:
      return 0x200000;
  }
}

// Returns the first string with this name id stored for platform 1, encoding 0, as raw bytes.
// Records of 12 bytes start at byte 6 and have to end before the string storage, so a storage
// offset of 30 leaves room for two of them whatever count says.
CQV_ByteString GetNameTableString(const uint8_t* table, uint32_t size, int nameId) {
  if (!table || size < 6) return CQV_ByteString();
  const uint32_t storage = BE16(table + 4);
  if (storage > size) return CQV_ByteString();
  const uint32_t count = BE16(table + 2);
  for (uint32_t i = 0, at = 6; i < count && at + 12 <= storage; ++i, at += 12) {
    const uint8_t* record = table + at;
    if (BE16(record) != 1 || BE16(record + 2) != 0 || BE16(record + 6) != static_cast<uint32_t>(nameId))
      continue;
    const uint32_t length = BE16(record + 8);
    const uint32_t offset = storage + BE16(record + 10);
    // A string reaching beyond the table ends the search with an empty result; later records are
    // not tried.
    if (offset + length > size) return CQV_ByteString();
    return CQV_ByteString(table + offset, static_cast<int32_t>(length));
  }
  return CQV_ByteString();
}

CQV_FontMapper::CQV_FontMapper(CQV_FontManager* manager) : m_pManager(manager) {}

CQV_FontMapper::~CQV_FontMapper() {
  {
    // These faces belong to the manager's FreeType library, so the mapper has to be destroyed
    // before that library is closed.
    CQV_EngineFontLock lock;
    for (FT_Face& face : m_BuiltinFaces)
      if (face) FT_Done_Face(face);
    if (m_SansMMFace) FT_Done_Face(m_SansMMFace);
    if (m_SerifMMFace) FT_Done_Face(m_SerifMMFace);
    if (m_pSystemFontInfo) m_pSystemFontInfo->Release();
    DestroyScannedFaces();
  }
}

// Takes over info without adding a reference and releases it when it is replaced or the mapper is
// destroyed. Null is ignored, so an installed object cannot be removed this way.
void CQV_FontMapper::SetSystemFontInfo(IQV_SystemFontInfo* info) {
  if (!info) return;
  if (m_pSystemFontInfo) m_pSystemFontInfo->Release();
  m_pSystemFontInfo = info;
}

void CQV_FontMapper::LoadInstalledFontList() {
  if (!m_pSystemFontInfo || m_bListLoaded) return;
  CQV_LockScope scope(&m_Lock);
  // Tested again because another thread may have filled the lists while this one waited for the
  // lock; a second run would add the fonts twice.
  if (m_bListLoaded) return;
  m_pSystemFontInfo->EnumerateInstalledFonts(this);
  m_bListLoaded = true;
}

// Records a charset with the first family reported for it, then adds two neighbouring entries for
// the family: its aliases, and after them the plain name. FindInstalledFont depends on that order.
// For Arial the pair can be " :ArialMT::Arial:" and "Arial".
void CQV_FontMapper::AddInstalledFont(const CQV_ByteString& family, int charset) {
  if (!m_pSystemFontInfo) return;
  bool known = false;
  for (int32_t i = 0; i < m_Charsets.GetSize() && !known; ++i)
    known = m_Charsets[i] == static_cast<uint32_t>(charset);
  // The two lists are read side by side, so a charset is kept only with its face.
  if (!known && m_Charsets.Add(static_cast<uint32_t>(charset)) && !m_CharsetFaces.Add(family))
    m_Charsets.SetSize(m_Charsets.GetSize() - 1);
  // A family reported several times in a row, for instance once per charset, is entered only once.
  if (family == m_LastFamily) return;
  void* handle = m_pSystemFontInfo->FindFontByName(family.c_str());
  if (!handle) {
    bool exact = false;
    handle = m_pSystemFontInfo->MatchFont(0, false, 1, 0, family.c_str(), &exact);
  }
  if (!handle) return;
  CQV_ByteString name = GetPostScriptName(handle);
  if (name.IsEmpty()) name = family;
  // The leading blank marks an alias entry in the raw list, and the colons around each name let a
  // search match whole names only.
  CQV_ByteString entry(" :");
  entry += name;
  entry += ":";
  CQV_ByteStringList names;
  CollectFontNames(handle, &names);
  for (int32_t i = 0; i < names.GetSize(); ++i) {
    CQV_ByteString item(":");
    item += WithoutBlanks(names.GetAt(i), false);
    item += ":";
    if (entry.Find(item.AsView()) < 0) entry += item;
  }
  m_InstalledFonts.Add(entry);
  m_pSystemFontInfo->ReleaseFontHandle(handle);
  m_InstalledFonts.Add(family);
  m_LastFamily = family;
}

// Brings names to one comparable form: blanks, dashes and commas go, a plus sign that is not in
// first place cuts off the rest, and letters become lower case. "Times New-Roman" becomes
// "timesnewroman".
CQV_ByteString CQV_FontMapper::NormalizeFontName(const CQV_ByteString& name) {
  CQV_ByteString out;
  for (int32_t i = 0; i < name.GetLength(); ++i) {
    const char c = name.c_str()[i];
    if (c != ' ' && c != '-' && c != ',') out += c;
  }
  const int32_t plus = out.Find('+');
  if (plus > 0) out = CQV_ByteString(out.c_str(), plus);
  out.MakeLower();
  return out;
}

// Expects a name that has already been through NormalizeFontName and returns the installed family
// name in its original spelling, or an empty string. The list is searched from the end, so the
// font added last wins.
CQV_ByteString CQV_FontMapper::FindInstalledFont(const CQV_ByteString& normalizedName) {
  LoadInstalledFontList();
  const int32_t count = m_InstalledFonts.GetSize();
  if (normalizedName.IsEmpty() || count == 0) return CQV_ByteString();
  CQV_ByteString wanted(":");
  wanted += normalizedName;
  wanted += ":";
  for (int32_t i = count - 1; i >= 0; --i) {
    const CQV_ByteString entry = NormalizeFontName(m_InstalledFonts.GetAt(i));
    // Normalizing removes the marker blank, so an alias entry now starts with its colon. It is
    // searched for ":name:", while a plain entry must be equal as a whole.
    const bool alias = entry.GetLength() > 0 && entry.c_str()[0] == ':';
    if (alias ? entry.Find(wanted.AsView()) >= 0 : entry == normalizedName) {
      const CQV_ByteString& raw = m_InstalledFonts.GetAt(i);
      // An alias hit is answered with the next entry, the family name that AddInstalledFont put
      // behind it.
      if (raw.GetLength() > 0 && raw.c_str()[0] == ' ' && i + 1 < count) return m_InstalledFonts.GetAt(i + 1);
      return raw;
    }
  }
  return CQV_ByteString();
}

CQV_ByteString CQV_FontMapper::GetPostScriptName(void* handle) {
  if (!m_pSystemFontInfo) return CQV_ByteString();
  const uint32_t tag = 0x6E616D65;  // 'name'
  // The first read, without a buffer, only asks for the size. The second must deliver exactly that
  // many bytes, or the table is not parsed.
  const uint32_t size = m_pSystemFontInfo->ReadFontTable(handle, tag, nullptr, 0);
  if (size == 0) return CQV_ByteString();
  auto* table = static_cast<uint8_t*>(CoreMemAlloc(size));
  if (!table) return CQV_ByteString();
  CQV_ByteString name;
  if (m_pSystemFontInfo->ReadFontTable(handle, tag, table, size) == size)
    name = GetNameTableString(table, size, 6);
  CoreMemFree(table);
  return name;
}

void CQV_FontMapper::CollectFontNames(void* handle, CQV_ByteStringList* names) {
  if (!m_pSystemFontInfo) return;
  const uint32_t tag = 0x6E616D65;
  const uint32_t size = m_pSystemFontInfo->ReadFontTable(handle, tag, nullptr, 0);
  if (size == 0) return;
  auto* table = static_cast<uint8_t*>(CoreMemAlloc(size));
  if (!table) return;
  CQV_WideStringList wide;
  if (m_pSystemFontInfo->ReadFontTable(handle, tag, table, size) == size)
    CollectNameTableNames(table, size, &wide);
  CoreMemFree(table);
  CQV_CodePage* system = GetCodePageObject(0);
  for (int32_t i = 0; i < wide.GetSize(); ++i) {
    // Names are passed on in the system code page; one that converts to nothing is dropped.
    const CQV_ByteString bytes = system->FromUnicode(wide.GetAt(i));
    if (!bytes.IsEmpty()) names->Add(bytes);
  }
}

// Opens built-in face 0 to 15 on first use and keeps it until the mapper is destroyed. A failed
// load leaves the slot null and is tried again on the next call.
FT_Face CQV_FontMapper::BuiltinFace(int index) {
  FT_Face* slot = index == 14 ? &m_SerifMMFace : index == 15 ? &m_SansMMFace : &m_BuiltinFaces[index];
  if (!*slot) {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    if (m_pManager->GetBuiltinFontData(index, &data, &size)) *slot = m_pManager->LoadFixedFace(data, size, 0);
  }
  return *slot;
}

// Indexes 0 to 11 return the fixed text face and leave subst untouched. Other indexes give a
// multiple-master face, whose weight and angle are written to subst, and pitch bit 0x10 decides
// between serif and sans.
FT_Face CQV_FontMapper::UseBuiltinSubstitute(CQV_SubstituteFont* subst, int baseIndex, int italicAngle,
                                             int weight, int pitchFamily) {
  if (baseIndex >= 0 && baseIndex < 12) return BuiltinFace(baseIndex);
  subst->m_Flags |= kSubstMultipleMaster;
  subst->m_ItalicAngle = italicAngle;
  if (weight) subst->m_Weight = weight;
  if (pitchFamily & 0x10) {
    // The serif face gets four fifths of the weight, so 400 becomes 320 and 700 becomes 560.
    subst->m_Weight = subst->m_Weight * 4 / 5;
    subst->m_Family = "Varne Serif";
    return BuiltinFace(14);
  }
  subst->m_Family = "Varne Sans";
  return BuiltinFace(15);
}

// Works in numbered steps that share a few locals: b holds style bits (1 bold, 2 italic, 4 and 8
// heavier), p the pitch and family bits, w, i and c the weight, italic and charset to ask for, and
// baseIndex the standard text font, with 12 meaning none of them. A return from any step ends the
// search. The returned face belongs to the mapper or to the manager's records, not to the caller.
FT_Face CQV_FontMapper::FindSubstituteFace(const CQV_ByteString& name, bool trueType, uint32_t flags,
                                           int weight, int italicAngle, int codePage,
                                           CQV_SubstituteFont* subst) {
  if (!subst) return nullptr;
  // 1-3: the weight, the name without blanks, standard aliases.
  if (flags & kFontFlagCaller) subst->m_Flags |= kSubstCallerFlag;
  // Unless the caller says its weight counts, weight and angle are replaced by 400 and 0.
  if (!(flags & kFontFlagUseWeight)) {
    weight = 400;
    italicAngle = 0;
  }
  CQV_ByteString substName;
  // A leading @ on a TrueType name is cut off, and such a name keeps its blanks.
  if (trueType && name.GetLength() > 0 && name.c_str()[0] == '@') {
    substName = CQV_ByteString(name.c_str() + 1, name.GetLength() - 1);
  } else {
    substName = WithoutBlanks(name, false);
  }
  const CQV_ByteString before = substName;
  const int standard = CQV_FontManager::LookupStandardFontName(&substName);
  // Set only when the lookup changed the name: "ArialMT" turns into "Helvetica" and gets the flag,
  // while "Helvetica" itself does not.
  if (standard >= 0 && substName != before) subst->m_Flags |= kSubstStandardAlias;
  // 4: the built-in symbol faces.
  if (!trueType && substName == "Symbol") {
    subst->m_Family = "Varne Symbol";
    subst->m_Charset = 2;
    subst->m_Flags |= kSubstStandard;
    return BuiltinFace(12);
  }
  // Unlike Symbol above, this name leads to the built-in face for TrueType fonts as well.
  if (substName == "ZapfDingbats") {
    subst->m_Family = "Varne Dingbats";
    subst->m_Charset = 2;
    subst->m_Flags |= kSubstStandard;
    return BuiltinFace(13);
  }
  // 5-9: family, style and style bits.
  CQV_ByteString family;
  CQV_ByteString style;
  // Combinations in the alias table, such as "Arial,Bold", have lost their comma by now. One is
  // left only in other names, where the family part is looked up by itself.
  const int32_t comma = substName.Find(',');
  const bool hadComma = comma >= 0;
  if (hadComma) {
    family = CQV_ByteString(substName.c_str(), comma);
    CQV_FontManager::LookupStandardFontName(&family);
    style = CQV_ByteString(substName.c_str() + comma + 1, substName.GetLength() - comma - 1);
  } else {
    family = substName;
  }
  int baseIndex = 12;
  for (int i = 0; i < 12; ++i)
    if (family == kStandardFontNames[i]) baseIndex = i;
  int b = 0;
  int p = 0;
  if (baseIndex < 12) {
    // The place within the group of four gives the style: 1 and 2 are bold, 2 and 3 are italic.
    const int r = baseIndex % 4;
    if (r == 1 || r == 2) b |= 1;
    if (r == 2 || r == 3) b |= 2;
    p = baseIndex < 4 ? 1 : baseIndex >= 8 ? 0x10 : 0;
  } else {
    const int32_t dash = family.ReverseFind('-');
    // The last dash separates the style, except in the two Frutiger names, where it belongs to the
    // family. Without such a split, a style word at the end is cut off, so "VerdanaBold" becomes
    // "Verdana" with the bold bit.
    if (!hadComma && FrutigerWeight(&family, false) == 0 && dash >= 0) {
      style = CQV_ByteString(family.c_str() + dash + 1, family.GetLength() - dash - 1);
      family = CQV_ByteString(family.c_str(), dash);
    } else {
      const int word = MatchStyleSuffix(family, true);
      if (word >= 0) {
        family = CQV_ByteString(family.c_str(),
                                family.GetLength() - static_cast<int32_t>(std::strlen(kStyleWords[word])));
        static const int kBits[] = {1, 2, 3, 0, 0, 4};
        b = kBits[word];
      }
    }
    if (flags & kFontFlagSerif) p |= 0x10;
    if (flags & kFontFlagScript) p |= 0x40;
    if (flags & kFontFlagFixedPitch) p |= 1;
    b |= LookupHeavyStyleName(family);
  }
  if (!style.IsEmpty()) {
    bool rejected = false;
    bool sawBold = false;
    int32_t start = 0;
    bool first = true;
    // Walks the comma-separated words of the style. An unknown first word rejects the whole split,
    // while an unknown later word is skipped.
    while (start <= style.GetLength()) {
      int32_t end = style.Find(',', start);
      if (end < 0) end = style.GetLength();
      const CQV_ByteString token(style.c_str() + start, end - start);
      start = end + 1;
      const int word = MatchStyleSuffix(token, false);
      if (word < 0) {
        if (first) {
          rejected = true;
          break;
        }
        if (start > style.GetLength()) break;
        continue;
      }
      first = false;
      if (word == 0) {
        // Bold on top of bold counts as heavy: "Helvetica-Bold,Bold" starts with bit 1, reaches 5,
        // and so asks for weight 900.
        b += (b & 1) ? 4 : 1;
        sawBold = true;
      } else if (word == 2) {
        b += 2;
        b += (b & 1) ? 4 : 1;
        sawBold = true;
      } else if (word == 5) {
        b += 4;
      } else if (word == 1) {
        if (sawBold)
          rejected = true;
        else
          b += 2;
        break;
      }
      if (start > style.GetLength()) break;
    }
    if (rejected) {
      // The split was wrong, so the whole name is the family again and no standard font is
      // assumed.
      family = substName;
      baseIndex = 12;
    }
  }
  // 10-11: weight, italic, charset.
  const int weight0 = weight ? weight : 400;
  // Style bits from the name outrank the caller's weight; an italic bit alone gives 400.
  int w = b ? ((b & 12) ? 900 : (b & 1) ? 700 : 400) : weight0;
  bool i = (b & 2) != 0;
  // A code page decides the charset. Without one, the symbolic flag gives charset 2, but not for
  // the twelve standard text fonts.
  int c = codePage ? CodePageToCharset(codePage) : (baseIndex == 12 && (flags & kFontFlagSymbolic)) ? 2 : 0;
  const bool cjk = IsCJKCharset(c);
  // 12: scanned font files.
  if (CQV_ScannedFace* scanned = MatchScannedFace(w, i, c, p, family)) {
    subst->m_Family = scanned->m_Family;
    subst->m_Charset = c;
    if (c != 2) subst->m_Flags |= kSubstNonSymbol;
    SimulateItalic(subst, scanned->m_Face, i, italicAngle);
    subst->m_Weight = w;
    return scanned->m_Face;
  }
  // 13: no system fonts.
  if (!m_pSystemFontInfo) {
    subst->m_Flags |= kSubstStandard;
    return UseBuiltinSubstitute(subst, baseIndex, italicAngle, weight0, p);
  }
  // 14: installed families.
  ApplyNameRenames(&family, b);
  // Rewrites the family, so it has to run before the name search; the weight it returns is used
  // when the system is asked.
  const int frutW = FrutigerWeight(&family, true);
  CQV_ByteString match = FindInstalledFont(NormalizeFontName(family));
  // Symbol is accepted only when it was asked for by that name, so text does not end up in symbol
  // glyphs.
  if (match == "Symbol" && family != "Symbol") match.Empty();
  if (match.IsEmpty() && family != substName && !hadComma)
    match = FindInstalledFont(NormalizeFontName(substName));
  int angle = italicAngle;
  if (match.IsEmpty() && baseIndex == 12) {
    // 15
    if (!cjk) {
      // The family is not installed, so the style read from its name is dropped in favour of the
      // caller's weight and angle. MyriadPro names keep theirs.
      if (!IsMyriadPro(family, &p)) {
        i = angle != 0;
        w = weight0;
      }
    } else {
      // For these charsets the wanted style is also noted in fields of its own, with 400 when the
      // name gave no style.
      subst->m_bSubstCJK = 1;
      subst->m_WeightCJK = b ? w : 400;
      subst->m_bItalicCJK = (b & 2) ? 1 : 0;
    }
    if ((flags & kFontFlagItalic) || std::abs(angle) >= 5) i = true;
  } else {
    // 16
    angle = 0;
    // For a known family the caller's weight no longer counts: only the name's style bits do, and
    // without any the weight is 400.
    w = b ? ((b & 12) ? 900 : (b & 1) ? 700 : 400) : 400;
    if (!(subst->m_Flags & kSubstStandardAlias)) subst->m_Flags |= kSubstExact;
    if (!match.IsEmpty()) family = match;
    if (baseIndex < 12) {
      // Moves from the regular member of a group to the styled one. "CourierStd,BoldItalic" has
      // index 0 and bits 3, so it moves by 2 to Courier-BoldOblique.
      if (b && baseIndex % 4 == 0) baseIndex += (b & 3) == 1 ? 1 : (b & 3) == 2 ? 3 : (b & 3) == 3 ? 2 : 0;
      family = kStandardFontNames[baseIndex];
      // A replaced built-in program is preferred to the system's font; if it cannot be opened, the
      // search goes on.
      if (m_pManager->m_BuiltinOverrides[baseIndex].data) {
        if (FT_Face face = BuiltinFace(baseIndex)) return face;
      }
      subst->m_Flags |= kSubstStandard;
    }
  }
  // 17: ask the system.
  const bool hadMatch = !match.IsEmpty();
  bool exact = hadMatch;
  void* handle =
      m_pSystemFontInfo->MatchFont((frutW && hadMatch) ? frutW : w, i, c, p, family.c_str(), &exact);
  if (exact) subst->m_Flags |= kSubstExact;
  // 18
  if (!handle) {
    if (cjk) {
      i = angle != 0;
      w = weight0;
    }
    if (!hadMatch) {
      if (c == 2) {
        subst->m_Flags |= kSubstNonSymbol;
        // The repeat cannot recurse again, because without the symbolic flag and the code page its
        // charset is 0.
        return FindSubstituteFace(family, trueType, flags & ~kFontFlagSymbolic, w, angle, 0, subst);
      }
      if (c == 0) {
        subst->m_Flags |= kSubstStandard;
        return UseBuiltinSubstitute(subst, baseIndex, angle, weight0, p);
      }
      // Falls back on the last listed family that was recorded for this charset; without one, the
      // built-in faces answer.
      int32_t known = -1;
      for (int32_t k = 0; k < m_Charsets.GetSize(); ++k)
        if (m_Charsets[k] == static_cast<uint32_t>(c)) known = k;
      if (known < 0) return UseBuiltinSubstitute(subst, baseIndex, angle, weight0, p);
      handle = m_pSystemFontInfo->FindFontByName(m_CharsetFaces.GetAt(known).c_str());
    } else {
      handle = m_pSystemFontInfo->FindFontByName(match.c_str());
    }
    if (!handle) return UseBuiltinSubstitute(subst, baseIndex, angle, weight0, p);
  }
  return FaceFromSystemHandle(handle, substName, w, i, angle, c, subst);
}

// 19-21: the face of a font the system chose, loaded through the manager's cache; the handle is
// released in every case.
FT_Face CQV_FontMapper::FaceFromSystemHandle(void* handle, CQV_ByteString substName, int w, bool i, int angle,
                                             int c, CQV_SubstituteFont* subst) {
  // 19
  subst->m_hHandle = m_pSystemFontInfo->RetainFontHandle(handle);
  CQV_ByteString chosen;
  // The system may have picked another font than the one asked for, and its real name is used for
  // the cache key and for subst.
  if (m_pSystemFontInfo->QueryFaceName(handle, &chosen)) substName = chosen;
  if (c == 1) m_pSystemFontInfo->QueryCharset(handle, &c);
  // The tag is 'ttcf', which asks for a whole collection; tag 0 asks for the single font. A zero
  // size means there is no such data, and two zeros leave nothing to load.
  const uint32_t ttcSize = m_pSystemFontInfo->ReadFontTable(handle, 0x74746366, nullptr, 0);
  const uint32_t size = m_pSystemFontInfo->ReadFontTable(handle, 0, nullptr, 0);
  if (ttcSize == 0 && size == 0) {
    m_pSystemFontInfo->ReleaseFontHandle(handle);
    return nullptr;
  }
  // 20
  FT_Face face = nullptr;
  if (ttcSize) {
    uint8_t head[1024] = {};
    m_pSystemFontInfo->ReadFontTable(handle, 0x74746366, head, ttcSize < 1024 ? ttcSize : 1024);
    // The sum of the first 1024 bytes as 256 little-endian words, wrapping at 32 bits. Together
    // with the size it identifies the collection without reading all of it; a shorter file is
    // padded by the zeroed buffer.
    uint32_t checksum = 0;
    for (int k = 0; k < 256; ++k)
      checksum += uint32_t{head[4 * k]} | (uint32_t{head[4 * k + 1]} << 8) |
                  (uint32_t{head[4 * k + 2]} << 16) | (uint32_t{head[4 * k + 3]} << 24);
    // The single-font read is taken to run from the font's start to the end of the file, so the
    // difference is its offset: 9000 - 8900 puts it at byte 100.
    const uint32_t offset = ttcSize - size;
    face = m_pManager->GetCachedCollectionFace(ttcSize, checksum, offset, nullptr);
    if (!face) {
      auto* block = static_cast<uint8_t*>(CoreMemAlloc(ttcSize));
      if (block && m_pSystemFontInfo->ReadFontTable(handle, 0x74746366, block, ttcSize) == ttcSize) {
        // From here on the manager owns block even if the load fails, so it is freed below only
        // when it was not handed over.
        face = m_pManager->AddCachedCollectionFace(ttcSize, checksum, block, ttcSize, offset);
      } else {
        CoreMemFree(block);
      }
    }
  } else {
    // The key holds the requested weight and slant, so a bold and a regular request for the same
    // font get separate records.
    face = m_pManager->GetCachedFace(substName, w, i, nullptr);
    if (!face) {
      auto* block = static_cast<uint8_t*>(CoreMemAlloc(size));
      if (block && m_pSystemFontInfo->ReadFontTable(handle, 0, block, size) == size) {
        face = m_pManager->AddCachedFace(substName, w, i, block, size,
                                         m_pSystemFontInfo->QueryFaceIndex(handle));
      } else {
        CoreMemFree(block);
      }
    }
  }
  if (!face) {
    m_pSystemFontInfo->ReleaseFontHandle(handle);
    return nullptr;
  }
  // 21
  subst->m_Family = substName;
  subst->m_Charset = c;
  const bool bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  // The weight is noted only when the face does not already have it: a regular face asked for at
  // 700 gets 700, a bold one leaves the field as it was.
  if (!((bold && w == 700) || (!bold && w == 400))) subst->m_Weight = w;
  SimulateItalic(subst, face, i, angle);
  m_pSystemFontInfo->ReleaseFontHandle(handle);
  return face;
}

// Used when only a charset is known and no name. Charset 1 is resolved through the code page
// first, and a null result means that no font covers the charset.
FT_Face CQV_FontMapper::FindSubstituteFaceByCharset(int charset, int codePage, int weight,
                                                    CQV_SubstituteFont* subst) {
  int c = charset;
  if (c == 1 && codePage) c = CodePageToCharset(codePage);
  const int w = weight ? weight : 400;
  if (!m_pSystemFontInfo) {
    // The built-in faces are Latin: they answer for the Latin charset only.
    if (c != 0) return nullptr;
    subst->m_Flags |= kSubstStandard;
    return UseBuiltinSubstitute(subst, 4, 0, w, 0);  // Helvetica
  }
  bool exact = false;
  void* handle = m_pSystemFontInfo->MatchFont(w, false, c, 0, nullptr, &exact);
  // If the system finds nothing by charset alone, the families recorded for that charset are
  // offered to it by name until one is accepted.
  if (!handle) {
    LoadInstalledFontList();
    for (int32_t k = 0; k < m_Charsets.GetSize() && !handle; ++k)
      if (m_Charsets[k] == static_cast<uint32_t>(c))
        handle = m_pSystemFontInfo->MatchFont(w, false, c, 0, m_CharsetFaces.GetAt(k).c_str(), &exact);
  }
  if (!handle) return nullptr;
  return FaceFromSystemHandle(handle, CQV_ByteString(), w, false, 0, c, subst);
}
