#include "services/util/font_charsets.h"

#include <cstring>
#include <new>

#include "platform/win32/code_page_api.h"
#include "services/util/file_paths.h"

namespace {

int CollectCharset(const LOGFONTA* logFont, const TEXTMETRICA*, DWORD, LPARAM data) {
  *reinterpret_cast<int32_t*>(data) = logFont->lfCharSet;
  return 1;
}

bool IsCjk(WCHAR c) {
  return (c >= 0x2E80 && c <= 0x2EFF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0x3200 && c <= 0x33FF) ||
         (c >= 0x3400 && c <= 0x4DB5) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F);
}

struct CharsetRange {
  WCHAR first;
  WCHAR last;
  int32_t charset;
};

// In the order they are tried: the Turkish letters come before the East European block that
// holds them.
constexpr CharsetRange kCharsetRanges[] = {
    {0x4E00, 0x9FA5, 134}, {0xE7C7, 0xE7F3, 134}, {0x3000, 0x303F, 134}, {0x2000, 0x206F, 134},
    {0x3040, 0x309F, 128}, {0x30A0, 0x30FF, 128}, {0x31F0, 0x31FF, 128}, {0xFF00, 0xFFEF, 128},
    {0xAC00, 0xD7AF, 129}, {0x1100, 0x11FF, 129}, {0x3130, 0x318F, 129}, {0x0E00, 0x0E7F, 222},
    {0x0370, 0x03FF, 161}, {0x1F00, 0x1FFF, 161}, {0x0600, 0x06FF, 178}, {0xFB50, 0xFEFC, 178},
    {0x0590, 0x05FF, 177}, {0x0400, 0x04FF, 204}, {0x011E, 0x011F, 162}, {0x0130, 0x0131, 162},
    {0x015E, 0x015F, 162}, {0x0100, 0x024F, 238}, {0x1E00, 0x1EFF, 163},
};

}  // namespace

int32_t GetFontCharset(const WCHAR* faceName) {
  HDC dc = GetDC(nullptr);
  if (!dc) return -1;
  LOGFONTA logFont = {};
  logFont.lfCharSet = DEFAULT_CHARSET;
  const std::string face = WideToAnsi(faceName ? faceName : u"");
  std::strncpy(logFont.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  int32_t charset = -1;
  EnumFontFamiliesExA(dc, &logFont, &CollectCharset, reinterpret_cast<LPARAM>(&charset), 0);
  ReleaseDC(nullptr, dc);
  return charset;
}

const WCHAR* GetDefaultFontForCharset(int32_t charset) {
  switch (charset) {
    case 0:
      return u"Helvetica";
    case 128:
      return u"MS Gothic";
    case 129:
      return u"Batang";
    case 134:
      return u"SimSun";
    case 136:
      return u"MingLiU";
    case 178:
    case 204:
      return u"Arial";
    case 238:
      return u"Tahoma";
    default:
      return u"";
  }
}

int32_t GuessCharsetForChar(WCHAR character) {
  if (character < 127) return 0;
  if (IsCjk(character)) {
    switch (GetACP()) {
      case 932:
        return 128;
      case 936:
        return 134;
      case 949:
        return 129;
      case 950:
        return 136;
      default:
        break;
    }
  }
  for (const CharsetRange& range : kCharsetRanges) {
    if (character >= range.first && character <= range.last) return range.charset;
  }
  return 0;
}

bool IsBaseFontName(const WCHAR* name) {
  if (!name) return false;
  const std::u16string text = name;
  for (const char16_t* base : {u"Courier", u"Helvetica", u"Symbol", u"Times-Roman", u"ZapfDingbats"}) {
    if (text == base) return true;
  }
  return false;
}

void GlyphSetDeleter::operator()(GLYPHSET* glyphSet) const {
  ::operator delete(glyphSet);
}

bool GetFontUnicodeRangesOf(std::u16string faceName, GlyphSetBlock& glyphSet) {
  glyphSet.reset();
  constexpr LONG kNormalWeight = 400;
  const DWORD size = KtwGetFaceUnicodeRanges(faceName.c_str(), kNormalWeight, nullptr, 0);
  if (size < sizeof(GLYPHSET)) return false;
  GlyphSetBlock block(static_cast<GLYPHSET*>(::operator new(size, std::nothrow)));
  if (!block) return false;
  std::memset(block.get(), 0, size);
  block->cbThis = size;
  if (KtwGetFaceUnicodeRanges(faceName.c_str(), kNormalWeight, block.get(), size) != size) return false;
  glyphSet = std::move(block);
  return true;
}

bool IsCharInGlyphSet(const GLYPHSET* glyphSet, WCHAR character) {
  if (!glyphSet) return false;
  const WCRANGE* ranges = glyphSet->ranges;
  for (DWORD i = 0; i < glyphSet->cRanges; ++i) {
    if (character >= ranges[i].wcLow && character - ranges[i].wcLow < ranges[i].cGlyphs) return true;
  }
  return false;
}

bool IsCharInFont(std::u16string faceName, WCHAR character) {
  GlyphSetBlock glyphSet;
  return GetFontUnicodeRangesOf(std::move(faceName), glyphSet) && IsCharInGlyphSet(glyphSet.get(), character);
}
