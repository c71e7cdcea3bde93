/*
 * Writes the text operators of a laid-out field by walking its words with an iterator and turning
 * them into font codes, strings, moves and font changes. BuildEditContent drives the other
 * builders and remembers the position and font index last written, because Td is relative and Tf
 * stays in force until changed. In continuous mode codes gather in pending, go into line as a
 * string and reach the result from there; otherwise each character is written straight to the
 * result.
 */
#include "core/pdf/form/appearance_text.h"

#include "core/pdf/document/pdf_text_string.h"
#include "core/pdf/document/syntax_utilities.h"
#include "core/pdf/font/font.h"
#include "core/pdf/form/appearance_font_map.h"
#include "core/runtime/binary_buffer.h"

namespace {

CQV_ByteString MoveText(float dx, float dy) {
  CQV_ByteTextBuffer out;
  out << dx << CQV_ByteStringView(" ") << dy << CQV_ByteStringView(" Td\n");
  return CQV_ByteString(out.GetByteView());
}

}  // namespace

CQV_ByteString BuildFontSetting(IPVT_FontMap* fontMap, int32_t fontIndex, float fontSize) {
  if (!fontMap || !(fontSize > 0)) return CQV_ByteString();
  const CQV_ByteString alias = fontMap->GetFontAlias(fontIndex);
  if (alias.IsEmpty()) return CQV_ByteString();
  // The name comes from the form's default appearance, outside input: written raw, a name
  // holding a space or a delimiter would end the operand and inject operators of its own.
  CQV_ByteTextBuffer out;
  out << CQV_ByteStringView("/") << EncodeNameEscapes(alias).AsView() << CQV_ByteStringView(" ") << fontSize
      << CQV_ByteStringView(" Tf\n");
  return CQV_ByteString(out.GetByteView());
}

CQV_ByteString BuildWordCodes(IPVT_FontMap* fontMap, int32_t fontIndex, uint16_t word, uint16_t password) {
  CQV_ByteString codes;
  if (password) {
    // The font is not consulted and just the low byte is written: 42 gives one "*" whatever the
    // character was.
    codes += static_cast<char>(password);
    return codes;
  }
  RIRE_Font* font = fontMap ? fontMap->GetFont(fontIndex) : nullptr;
  const int32_t code = CharCodeOfUnicode(font, word);
  if (code < 0) return codes;
  // For these two fonts the code is written as a single byte; for the others the font decides how
  // the code is laid out in bytes.
  if (font->GetBaseFont() == "Symbol" || font->GetBaseFont() == "ZapfDingbats")
    codes += static_cast<char>(code);
  else
    font->AppendCodeToString(codes, static_cast<uint32_t>(code));
  return codes;
}

CQV_ByteString BuildShowText(const CQV_ByteString& codes) {
  if (codes.IsEmpty()) return codes;
  return FormatStringLiteral(codes, 0) + " Tj\n";
}

CQV_ByteString BuildEditContent(IPVT_FontMap* fontMap, IPDF_VariableText_Iterator* iterator,
                                const CQV_FloatPoint& offset, bool continuous, uint16_t password,
                                const CPVT_Range* range) {
  CQV_ByteString result;
  if (!iterator) return result;
  CQV_ByteString line;
  CQV_ByteString pending;
  int32_t shownLength = 0;  // of line, up to the end of its last string
  // BT starts the text position at the origin, so the first move is in effect absolute. After a
  // line at (2, 30), one at (2, 18) is reached with "0 -12 Td".
  CQV_FloatPoint last(0, 0);
  int32_t currentFont = -1;
  CPVT_Place previous(-1, -1, -1);
  if (range)
    iterator->SetAt(range->BeginPos);
  else
    iterator->SetAtIndex(0);
  auto moveTo = [&](const CQV_FloatPoint& point, CQV_ByteString& out) {
    if (point.x == last.x && point.y == last.y) return;
    out += MoveText(point.x - last.x, point.y - last.y);
    last = point;
  };
  while (iterator->NextWord()) {
    const CPVT_Place place = iterator->GetAt();
    // The end is inclusive: a word at EndPos itself is still written.
    if (range && place > range->EndPos) break;
    CPVT_WordRecord word;
    const bool hasWord = iterator->GetWord(word);
    if (continuous) {
      // previous starts with -1 indexes, so the first place counts as a new line. When nothing is
      // pending, line is not flushed but keeps its moves: last has already advanced, and later
      // moves are measured from there.
      if (place.nSecIndex != previous.nSecIndex || place.nLineIndex != previous.nLineIndex) {
        if (!pending.IsEmpty()) {
          line += BuildShowText(pending);
          result += line;
          line = CQV_ByteString();
          pending = CQV_ByteString();
          shownLength = 0;
        }
        CQV_FloatPoint point;
        if (hasWord) {
          point = CQV_FloatPoint(word.ptWord.x + offset.x, word.ptWord.y + offset.y);
        } else {
          CPVT_LineRecord lineRecord;
          iterator->GetLine(lineRecord);
          point = CQV_FloatPoint(lineRecord.ptLine.x + offset.x, lineRecord.ptLine.y + offset.y);
        }
        moveTo(point, line);
      }
      if (hasWord) {
        if (word.nFontIndex != currentFont) {
          // The codes gathered so far belong to the old font, so their string must be written
          // before the new Tf.
          if (!pending.IsEmpty()) {
            line += BuildShowText(pending);
            shownLength = line.GetLength();
            pending = CQV_ByteString();
          }
          line += BuildFontSetting(fontMap, word.nFontIndex, word.fFontSize);
          currentFont = word.nFontIndex;
        }
        pending += BuildWordCodes(fontMap, currentFont, word.Word, password);
      }
      previous = place;
    } else if (hasWord) {
      moveTo(CQV_FloatPoint(word.ptWord.x + offset.x, word.ptWord.y + offset.y), result);
      if (word.nFontIndex != currentFont) {
        result += BuildFontSetting(fontMap, word.nFontIndex, word.fFontSize);
        currentFont = word.nFontIndex;
      }
      result += BuildShowText(BuildWordCodes(fontMap, currentFont, word.Word, password));
    }
  }
  if (continuous) {
    if (!pending.IsEmpty()) {
      line += BuildShowText(pending);
      shownLength = line.GetLength();
    }
    // A line whose last characters have no codes still shows what came before them; only the
    // moves and font settings after its last string are dropped.
    if (shownLength > 0) result += line.Left(shownLength);
  }
  return result;
}
