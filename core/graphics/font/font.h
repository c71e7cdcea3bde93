// The engine's font object: one FreeType face, loaded from a file, from memory, or chosen as a
// substitute by the font mapper; and the font encodings that map one of the face's charmaps to
// glyphs, Unicode and glyph names. Every FreeType call on a face holds the engine font lock.
#pragma once

#include <cstdint>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/runtime/byte_string.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/wide_string.h"

class IQV_FileRead;
class CQV_SubstituteFont;

class CQV_Font : public CQV_Object {
 public:
  CQV_Font();
  ~CQV_Font();
  CQV_Font(const CQV_Font&) = delete;
  CQV_Font& operator=(const CQV_Font&) = delete;

  // Opens face faceIndex of file through a FreeType stream over the file's reads; faceCount
  // (when given) receives the number of faces the file holds.
  bool LoadFile(IQV_FileRead* file, int faceIndex = 0, int* faceCount = nullptr);
  // Face 0 of the bytes, which must outlive the font (they are not copied).
  bool LoadEmbedded(const uint8_t* data, uint32_t size);
  // A face chosen by the font mapper for a font that is not embedded.
  bool LoadSubstFont(const CQV_ByteString& familyName, bool trueType, uint32_t flags, int weight,
                     int italicAngle, int codePage, bool vertical = false);
  // A face the font mapper chooses for text of a Windows charset (1: the code page's charset).
  bool LoadSubstFontByCharset(int charset, int codePage, int weight);
  // The built-in multiple-master face standing in for a font (serif by the flags' serif bit).
  bool LoadMultipleMasterSubstitute(uint32_t flags, int weight, int italicAngle);

  bool IsSfntFace() const;
  bool IsCffFace() const;
  bool IsFixedWidth() const;
  bool IsBold() const;
  bool IsItalic() const;
  CQV_ByteString GetFamilyName() const;
  CQV_ByteString GetPostScriptName() const;
  // In thousandths of an em; 0 when the glyph cannot be loaded.
  int GetGlyphAdvance(uint32_t glyphIndex) const;

  FT_Face GetFace() const { return m_Face; }
  CQV_SubstituteFont* GetSubstFont() const { return m_pSubstFont; }
  const uint8_t* GetFontData() const { return m_pFontData; }
  uint32_t GetFontSize() const { return m_dwSize; }

  // The flag rule applied to substitutes asked for with bit 0x100000 (the code page decides).
  uint32_t AdjustFlagsForCodePage(uint32_t flags, int codePage) const;

  // Keeps a face the mapper gave (none: failure) and its bytes; the font is a substitute either way.
  bool TakeSubstituteFace(FT_Face face);

  FT_Face m_Face = nullptr;
  CQV_SubstituteFont* m_pSubstFont = nullptr;
  const uint8_t* m_pFontData = nullptr;
  uint32_t m_dwSize = 0;
  bool m_bEmbedded = false;   // the face came from a file or memory, not from the mapper
  bool m_bShareData = false;  // the bytes are shared: release leaves the face alone
  uint8_t* m_pOwnedData = nullptr;
  FT_Stream m_pOwnedStream = nullptr;
  bool m_bSubstituted = false;
  CQV_ByteString m_Classification;  // the font's classification bytes, filled by its owner
};

// Opens face faceIndex of file through a FreeType stream over the file's reads, under the engine
// font lock, at pixel sizes 0 x 64. The stream record (engine allocator) comes back in *wrapper
// and must be freed after FT_Done_Face; the file must outlive the face. Null on failure.
FT_Face OpenStreamFace(IQV_FileRead* file, int faceIndex, FT_Stream* wrapper);

// Packed FreeType encoding tags.
constexpr uint32_t FontTag(char a, char b, char c, char d) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(d));
}

class IQV_FontEncoding {
 public:
  virtual ~IQV_FontEncoding() = default;
  virtual uint32_t GlyphFromCharCode(uint32_t charCode) = 0;
  virtual CQV_WideString UnicodeFromCharCode(uint32_t charCode) const = 0;
  virtual uint32_t CharCodeFromUnicode(WCHAR unicode) const = 0;
  virtual bool IsUnicodeCompatible() const = 0;
};

class IQV_FontEncodingEx : public IQV_FontEncoding {
 public:
  virtual uint32_t GlyphFromCharCodeEx(uint32_t charCode) = 0;
  virtual uint32_t GlyphIndexFromName(const char* name) = 0;
  virtual CQV_ByteString GlyphName(uint32_t glyphIndex) = 0;
  virtual uint32_t CharCodeFromGlyphIndex(uint32_t glyphIndex) = 0;
  virtual uint32_t GlyphFromUnicode(uint32_t unicode) = 0;
};

class CQV_FontEncodingEX : public IQV_FontEncodingEx, public CQV_Object {
 public:
  CQV_FontEncodingEX(CQV_Font* font, uint32_t encodingTag);

  uint32_t GlyphFromCharCode(uint32_t charCode) override;
  CQV_WideString UnicodeFromCharCode(uint32_t charCode) const override;
  uint32_t CharCodeFromUnicode(WCHAR unicode) const override;
  bool IsUnicodeCompatible() const override;
  uint32_t GlyphFromCharCodeEx(uint32_t charCode) override;
  uint32_t GlyphIndexFromName(const char* name) override;
  // The face's name of the glyph, as long as FreeType gives it; blanks without glyph names.
  CQV_ByteString GlyphName(uint32_t glyphIndex) override;
  uint32_t CharCodeFromGlyphIndex(uint32_t glyphIndex) override;
  uint32_t GlyphFromUnicode(uint32_t unicode) override;

  CQV_Font* m_pFont;  // not owned
  uint32_t m_EncodingTag;
};

// The encoding of the face's charmap with that tag (0: the first of the known tags the face
// can select), or null.
CQV_FontEncodingEX* CreateFontEncodingEx(CQV_Font* font, uint32_t encodingTag = 0);
