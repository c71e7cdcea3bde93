/*
 * Turns a file, a memory block or the font mapper's choice into one FreeType face, and answers
 * questions about its style, widths and characters. A font takes a face once: the loaders refuse
 * when m_Face is set, and the way the face came in decides how the destructor gives it back.
 * Encodings reach the face through a bare font pointer, so the font has to outlive them. The
 * charmap selected on the face is state they share, which is why lookups that switch it select
 * their own again before returning.
 */
#include "core/graphics/font/font.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include FT_MULTIPLE_MASTERS_H
#include FT_TRUETYPE_TABLES_H
#include FT_MODULE_H
#include FT_FONT_FORMATS_H

#include "core/graphics/font/engine_font_lock.h"
#include "core/graphics/font/font_cache.h"
#include "core/graphics/font/font_manager.h"
#include "core/graphics/font/font_mapper.h"
#include "core/graphics/font/substitute_font.h"
#include "core/graphics/graphics_root.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/stream.h"
#include "platform/win32/code_page_api.h"

namespace {

// Null when there is no graphics root, so each caller tests the result before using it.
CQV_FontManager* Manager() {
  CQV_GraphicsRoot* root = GetGraphicsRoot();
  return root ? root->m_pFontManager : nullptr;
}

unsigned long ReadFromFile(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                           unsigned long count) {
  // FreeType calls with count 0 to seek and takes a nonzero answer as an error, so 0 means success
  // here. With a larger count the answer is the number of bytes read, and 0 reports a failed read.
  if (count == 0) return 0;
  auto* file = static_cast<IQV_FileRead*>(stream->descriptor.pointer);
  return file->ReadBlockAt(buffer, static_cast<int64_t>(offset), count) ? count : 0;
}

// FreeType calls this when it closes the face. The file belongs to the caller, so it is left
// alone.
void CloseNothing(FT_Stream) {}

// The order is the preference: with tag 0, CreateFontEncodingEx takes the first of these the face
// can select, so Unicode wins over symbol and both win over the rest.
constexpr uint32_t kKnownTags[] = {
    FontTag('u', 'n', 'i', 'c'), FontTag('s', 'y', 'm', 'b'), FontTag('s', 'j', 'i', 's'),
    FontTag('g', 'b', ' ', ' '), FontTag('b', 'i', 'g', '5'), FontTag('w', 'a', 'n', 's'),
    FontTag('j', 'o', 'h', 'a'), FontTag('A', 'D', 'O', 'B'), FontTag('A', 'D', 'B', 'E'),
    FontTag('A', 'D', 'B', 'C'), FontTag('l', 'a', 't', '1'), FontTag('l', 'a', 't', '2'),
    FontTag('a', 'r', 'm', 'n'),
};

// On success the charmap stays selected on the face; on failure the previous one is still current.
bool SelectTag(FT_Face face, uint32_t tag) {
  return FT_Select_Charmap(face, static_cast<FT_Encoding>(tag)) == 0;
}

}  // namespace

CQV_Font::CQV_Font() = default;

// With m_bShareData set, neither the bytes nor the face is released. Otherwise a face opened by
// this font is closed with FT_Done_Face, while a substitute goes back to the manager, which shares
// it.
CQV_Font::~CQV_Font() {
  delete m_pSubstFont;
  if (!m_bShareData) {
    if (m_pOwnedData) CoreMemFree(m_pOwnedData);
    if (m_Face) {
      CQV_GraphicsRoot* root = GetGraphicsRoot();
      if (m_bEmbedded) {
        // The cache is told while the face still exists, before FT_Done_Face destroys it.
        if (root && root->m_pFontCache) root->m_pFontCache->ReleaseCachedFace(this);
        CQV_EngineFontLock lock;
        FT_Done_Face(m_Face);
      } else if (CQV_FontManager* manager = Manager()) {
        manager->ReleaseFace(m_Face);
      }
    }
  }
  // FT_Done_Face still calls close through this record, so it is freed last.
  if (m_pOwnedStream) CoreMemFree(m_pOwnedStream);
}

FT_Face OpenStreamFace(IQV_FileRead* file, int faceIndex, FT_Stream* wrapper) {
  *wrapper = nullptr;
  CQV_FontManager* manager = Manager();
  if (!file || !manager) return nullptr;
  const int64_t size = file->GetSize();
  // stream->size is an unsigned long, 32 bits wide on Windows, so a larger size would be cut to a
  // wrong length.
  if (size <= 0 || size > 0xFFFFFFFFll) return nullptr;
  auto* stream = static_cast<FT_Stream>(CoreMemAlloc(sizeof(FT_StreamRec)));
  if (!stream) return nullptr;
  std::memset(stream, 0, sizeof(FT_StreamRec));
  stream->size = static_cast<unsigned long>(size);
  stream->descriptor.pointer = file;
  stream->read = &ReadFromFile;
  stream->close = &CloseNothing;
  FT_Open_Args args = {};
  args.flags = FT_OPEN_STREAM;
  args.stream = stream;
  FT_Face face = nullptr;
  {
    CQV_EngineFontLock lock;
    manager->InitFreeType();
    if (FT_Open_Face(manager->m_Library, &args, faceIndex, &face) != 0) face = nullptr;
    // A width of 0 means the same as the height, so this asks for 64 by 64 pixels.
    if (face) FT_Set_Pixel_Sizes(face, 0, 64);
  }
  if (!face) {
    CoreMemFree(stream);
    return nullptr;
  }
  *wrapper = stream;
  return face;
}

bool CQV_Font::LoadFile(IQV_FileRead* file, int faceIndex, int* faceCount) {
  if (m_Face) return false;
  FT_Stream stream = nullptr;
  FT_Face face = OpenStreamFace(file, faceIndex, &stream);
  if (!face) return false;
  if (faceCount) *faceCount = static_cast<int>(face->num_faces);
  m_Face = face;
  m_bEmbedded = true;
  m_pOwnedStream = stream;
  return true;
}

bool CQV_Font::LoadEmbedded(const uint8_t* data, uint32_t size) {
  CQV_FontManager* manager = Manager();
  if (!data || size == 0 || !manager || m_Face) return false;
  FT_Face face = nullptr;
  {
    CQV_EngineFontLock lock;
    manager->InitFreeType();
    if (FT_New_Memory_Face(manager->m_Library, data, static_cast<FT_Long>(size), 0, &face) != 0)
      face = nullptr;
    if (face) FT_Set_Pixel_Sizes(face, 64, 64);
  }
  // Only a face loaded here is this font's to free: after a failed load the font takes a
  // substitute, which the font manager shares.
  if (!face) return false;
  m_pFontData = data;
  m_dwSize = size;
  m_bEmbedded = true;
  m_Face = face;
  return true;
}

// Code pages 936 and 950 always go on to the classification bytes. Others do so only with
// kFontFlagUseWeight, and without it get the caller and serif flags at once. With fewer than 7
// bytes, the only further change is that a fixed-pitch request also gets kFontFlagCaller.
uint32_t CQV_Font::AdjustFlagsForCodePage(uint32_t flags, int codePage) const {
  if (codePage == 936 || codePage == 950) {
    flags |= kFontFlagCaller;
  } else if (!(flags & kFontFlagUseWeight)) {
    return flags | kFontFlagCaller | kFontFlagSerif;
  }
  const uint8_t* b = m_Classification.GetPtr();
  if (m_Classification.GetLength() >= 7) {
    if (b[5] != 1) flags |= kFontFlagCaller;
    // A zero in either byte leaves the serif flag as it came. Values 2, 4 and 11 in bytes 0, 2 and
    // 3 clear it; 2, 4 and 10 set it.
    if (b[0] && b[2]) {
      const bool sans =
          b[0] == 8 || (b[0] == 10 && b[3] == 15) || (b[0] > 1 && b[2] == 4 && (b[3] == 11 || b[3] == 15));
      if (sans) {
        flags &= ~kFontFlagSerif;
      } else {
        flags |= kFontFlagSerif;
      }
      if (b[5] != 1) flags |= kFontFlagFixedPitch;
    }
  } else if (flags & kFontFlagFixedPitch) {
    flags |= kFontFlagCaller;
  }
  return flags;
}

bool CQV_Font::LoadSubstFont(const CQV_ByteString& familyName, bool trueType, uint32_t flags, int weight,
                             int italicAngle, int codePage, bool vertical) {
  (void)vertical;
  CQV_FontManager* manager = Manager();
  if (!manager || m_Face) return false;
  // Bit 0x100000 only asks for the adjustment, so it is stripped before the flags go on.
  if (flags & 0x100000) flags = AdjustFlagsForCodePage(flags & ~0x100000u, codePage);
  m_pSubstFont = new CQV_SubstituteFont;
  if (!m_pSubstFont) return false;
  return TakeSubstituteFace(
      manager->FindSubstituteFace(familyName, trueType, flags, weight, italicAngle, codePage, m_pSubstFont));
}

bool CQV_Font::LoadSubstFontByCharset(int charset, int codePage, int weight) {
  CQV_FontManager* manager = Manager();
  if (!manager || m_Face) return false;
  m_pSubstFont = new CQV_SubstituteFont;
  if (!m_pSubstFont) return false;
  return TakeSubstituteFace(manager->FindSubstituteFaceByCharset(charset, codePage, weight, m_pSubstFont));
}

bool CQV_Font::LoadMultipleMasterSubstitute(uint32_t flags, int weight, int italicAngle) {
  CQV_FontManager* manager = Manager();
  if (!manager || m_Face) return false;
  m_pSubstFont = new CQV_SubstituteFont;
  if (!m_pSubstFont) return false;
  return TakeSubstituteFace(manager->GetMultipleMasterSubstitute(flags, weight, italicAngle, m_pSubstFont));
}

// m_pSubstFont is kept even when the face is null, so IsBold, IsItalic and GetFamilyName can still
// answer from it after a failed load. The bytes come from the face's own stream, whose base is the
// memory block for a face opened from memory and null for one read through callbacks.
bool CQV_Font::TakeSubstituteFace(FT_Face face) {
  m_Face = face;
  if (m_Face) {
    m_pFontData = static_cast<const uint8_t*>(m_Face->stream->base);
    m_dwSize = static_cast<uint32_t>(m_Face->stream->size);
  }
  m_bSubstituted = true;
  return m_Face != nullptr;
}

bool CQV_Font::IsSfntFace() const {
  return m_Face && FT_IS_SFNT(m_Face);
}

bool CQV_Font::IsCffFace() const {
  if (!m_Face) return false;
  CQV_EngineFontLock lock;
  // FreeType reports "CFF" for bare CFF fonts and for OpenType fonts with CFF outlines alike.
  const char* driver = FT_Get_Font_Format(m_Face);
  return driver && std::strcmp(driver, "CFF") == 0;
}

bool CQV_Font::IsFixedWidth() const {
  return m_Face && FT_IS_FIXED_WIDTH(m_Face);
}

// The face's own style flag decides; the substitute's weight counts only when there is no face.
bool CQV_Font::IsBold() const {
  if (m_Face) return (m_Face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  return m_pSubstFont && m_pSubstFont->m_Weight >= 700;
}

bool CQV_Font::IsItalic() const {
  if (m_Face) {
    if (m_Face->style_flags & FT_STYLE_FLAG_ITALIC) return true;
    // A style name such as "Bold Italic" is enough when the face does not set the flag, in
    // whatever letter case.
    CQV_ByteString style(m_Face->style_name ? m_Face->style_name : "");
    style.MakeLower();
    return style.Find("italic") >= 0;
  }
  return m_pSubstFont && m_pSubstFont->m_ItalicAngle != 0;
}

CQV_ByteString CQV_Font::GetFamilyName() const {
  if (m_Face && m_Face->family_name) return CQV_ByteString(m_Face->family_name);
  if (m_pSubstFont) return m_pSubstFont->m_Family;
  return CQV_ByteString();
}

CQV_ByteString CQV_Font::GetPostScriptName() const {
  if (!m_Face) return CQV_ByteString();
  CQV_EngineFontLock lock;
  const char* name = FT_Get_Postscript_Name(m_Face);
  return CQV_ByteString(name ? name : "Untitled");
}

// The glyph is loaded unscaled, so the advance is in font units and is then brought to
// thousandths: 1229 units at 2048 per em give 600. A positive m_WidthScale is applied afterwards
// and rounded, so 0.8 turns 600 into 480. A face with units_per_EM 0 gives its raw advance.
int CQV_Font::GetGlyphAdvance(uint32_t glyphIndex) const {
  if (!m_Face) return 0;
  CQV_EngineFontLock lock;
  // The fitting call has to stay ahead of FT_Load_Glyph, so that the advance is read after it.
  if (m_pSubstFont && (m_pSubstFont->m_Flags & kSubstMultipleMaster)) {
    if (CQV_FontManager* manager = Manager())
      manager->FitMultipleMasterWidth(const_cast<CQV_Font*>(this), glyphIndex, 0, 0);
  }
  if (FT_Load_Glyph(m_Face, glyphIndex, FT_LOAD_NO_SCALE | FT_LOAD_IGNORE_GLOBAL_ADVANCE_WIDTH) != 0)
    return 0;
  const FT_Pos advance = m_Face->glyph->metrics.horiAdvance;
  int width = m_Face->units_per_EM ? static_cast<int>(advance * 1000 / m_Face->units_per_EM)
                                   : static_cast<int>(advance);
  if (m_pSubstFont && m_pSubstFont->m_WidthScale > 0)
    width = static_cast<int>(std::lround(width * m_pSubstFont->m_WidthScale));
  return width;
}

CQV_FontEncodingEX::CQV_FontEncodingEX(CQV_Font* font, uint32_t encodingTag)
    : m_pFont(font), m_EncodingTag(encodingTag) {}

// The first lookup uses the charmap that is current on the face, as CreateFontEncodingEx left it.
// Only a miss (glyph 0) goes on to the face's other charmaps, with the same unconverted code,
// until one of them has a glyph.
uint32_t CQV_FontEncodingEX::GlyphFromCharCode(uint32_t charCode) {
  FT_Face face = m_pFont->m_Face;
  CQV_EngineFontLock lock;
  uint32_t glyph = FT_Get_Char_Index(face, charCode);
  if (glyph) return glyph;
  for (int i = 0; i < face->num_charmaps; ++i) {
    FT_CharMap charmap = face->charmaps[i];
    if (static_cast<uint32_t>(charmap->encoding) == m_EncodingTag) continue;
    // FreeType refuses some charmaps, such as format 14 variation-selector tables; those are
    // passed over.
    if (FT_Set_Charmap(face, charmap) != 0) continue;
    glyph = FT_Get_Char_Index(face, charCode);
    if (glyph) break;
  }
  // The loop may leave another charmap current, so this encoding's own is selected again for the
  // next call.
  SelectTag(face, m_EncodingTag);
  return glyph;
}

CQV_WideString CQV_FontEncodingEX::UnicodeFromCharCode(uint32_t charCode) const {
  if (m_EncodingTag == FontTag('u', 'n', 'i', 'c') || m_EncodingTag == FontTag('s', 'y', 'm', 'b'))
    return CQV_WideString(static_cast<WCHAR>(charCode));
  return CQV_WideString();
}

// For other encodings the face's charmaps are taken in order, and the first that yields a code
// decides. A Unicode or symbol charmap returns the character itself; a Shift-JIS or GB one
// converts it through code page 932 or 936. 0xFFFFFFFF means that none gave a code.
uint32_t CQV_FontEncodingEX::CharCodeFromUnicode(WCHAR unicode) const {
  if (m_EncodingTag == FontTag('u', 'n', 'i', 'c') || m_EncodingTag == FontTag('s', 'y', 'm', 'b'))
    return unicode;
  FT_Face face = m_pFont->m_Face;
  for (int i = 0; i < face->num_charmaps; ++i) {
    const uint32_t tag = static_cast<uint32_t>(face->charmaps[i]->encoding);
    if (tag == FontTag('u', 'n', 'i', 'c') || tag == FontTag('s', 'y', 'm', 'b')) return unicode;
    if (tag == FontTag('s', 'j', 'i', 's') || tag == FontTag('g', 'b', ' ', ' ')) {
      char bytes[4] = {};
      const int count = WideCharToMultiByte(tag == FontTag('s', 'j', 'i', 's') ? 932 : 936, 0, &unicode, 1,
                                            bytes, sizeof bytes, nullptr, nullptr);
      if (count == 1) return static_cast<uint8_t>(bytes[0]);
      // The lead byte goes high: U+3042 converts to 0x82 0xA0 in code page 932 and gives 0x82A0.
      // The casts to uint8_t keep bytes above 0x7F from turning negative where char is signed.
      if (count >= 2)
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[0])) * 256 + static_cast<uint8_t>(bytes[1]);
    }
  }
  return 0xFFFFFFFF;
}

bool CQV_FontEncodingEX::IsUnicodeCompatible() const {
  return m_EncodingTag == FontTag('u', 'n', 'i', 'c');
}

uint32_t CQV_FontEncodingEX::GlyphFromCharCodeEx(uint32_t charCode) {
  return GlyphFromCharCode(charCode);
}

uint32_t CQV_FontEncodingEX::GlyphIndexFromName(const char* name) {
  CQV_EngineFontLock lock;
  return FT_Get_Name_Index(m_pFont->m_Face, name);
}

CQV_ByteString CQV_FontEncodingEX::GlyphName(uint32_t glyphIndex) {
  // The 16 blanks are what callers have always seen for a face without glyph names; a name is
  // given whole, however long (PostScript allows 127 bytes, FreeType's own limit is higher).
  CQV_ByteString name("                ");
  FT_Face face = m_pFont->m_Face;
  CQV_EngineFontLock lock;
  if (!FT_HAS_GLYPH_NAMES(face)) return name;
  char buffer[256];
  // A failed lookup gives an empty name, unlike the blanks for a face without names.
  if (FT_Get_Glyph_Name(face, glyphIndex, buffer, sizeof buffer) != 0) return CQV_ByteString();
  buffer[sizeof buffer - 1] = '\0';
  return CQV_ByteString(buffer);
}

// Walks the current charmap in ascending code order, so when several codes share the glyph the
// lowest is returned. FreeType sets glyph to 0 at the end of the charmap, so asking for glyph 0
// gives 0xFFFFFFFF. The cost grows with the size of the charmap.
uint32_t CQV_FontEncodingEX::CharCodeFromGlyphIndex(uint32_t glyphIndex) {
  CQV_EngineFontLock lock;
  FT_UInt glyph = 0;
  FT_ULong code = FT_Get_First_Char(m_pFont->m_Face, &glyph);
  while (glyph != 0) {
    if (glyph == glyphIndex) return static_cast<uint32_t>(code);
    code = FT_Get_Next_Char(m_pFont->m_Face, code, &glyph);
  }
  return 0xFFFFFFFF;
}

uint32_t CQV_FontEncodingEX::GlyphFromUnicode(uint32_t unicode) {
  CQV_SubstituteFont* subst = m_pFont->m_pSubstFont;
  if (!subst || subst->m_Charset != 2) return GlyphFromCharCode(unicode);
  FT_Face face = m_pFont->m_Face;
  CQV_EngineFontLock lock;
  uint32_t found = 0;
  // Tag 0 stands for the charmap current on entry, so nothing is selected for it.
  const uint32_t tags[] = {0, FontTag('s', 'y', 'm', 'b'), FontTag('a', 'r', 'm', 'n')};
  for (uint32_t tag : tags) {
    if (tag && !SelectTag(face, tag)) continue;
    // Symbol fonts often keep their characters in the private use area, so 0x41 is tried as 0x41,
    // 0xF041, 0xF141 and 0xF241 in each charmap.
    for (uint32_t base : {0u, 0xF000u, 0xF100u, 0xF200u}) {
      const uint32_t glyph = FT_Get_Char_Index(face, base + unicode);
      if (glyph != 0 && glyph != 0xFFFFFFFF) {
        found = glyph;
        break;
      }
    }
    if (found) break;
  }
  SelectTag(face, m_EncodingTag);
  return found;
}

// The charmap chosen here stays selected on the face, and GlyphFromCharCode counts on that for its
// first lookup. The caller owns the returned object.
CQV_FontEncodingEX* CreateFontEncodingEx(CQV_Font* font, uint32_t encodingTag) {
  if (!font || !font->m_Face) return nullptr;
  CQV_EngineFontLock lock;
  if (encodingTag == 0) {
    for (uint32_t tag : kKnownTags) {
      if (SelectTag(font->m_Face, tag)) return new CQV_FontEncodingEX(font, tag);
    }
    return nullptr;
  }
  if (!SelectTag(font->m_Face, encodingTag)) return nullptr;
  return new CQV_FontEncodingEX(font, encodingTag);
}
