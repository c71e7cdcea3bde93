/*
 * Turns the words of one section into lines with coordinates, either in two passes or in a single
 * pass over comb cells. The first pass cuts the words into lines and leaves the size of the block
 * in m_rcRet; the second reads that size and the line records to align the lines and place their
 * words, so the order of the passes matters. The breaking pass can also run without recording,
 * which lets a trial font size be measured. Where a line may end is decided by the character
 * tables and the predicates built on them.
 */
#include "core/pdf/text/typeset.h"

#include <algorithm>
#include <cmath>

#include "core/pdf/text/variable_text.h"
#include "core/pdf/text/variable_text_section.h"

namespace {

bool InRange(uint16_t word, uint16_t first, uint16_t last) {
  return word >= first && word <= last;
}

// Each table is a list of inclusive ranges.
struct CharRange {
  uint16_t first;
  uint16_t last;
};

// N is deduced from the array, so a table can grow without any other change. The scan is linear
// and stops at the first hit, so the ranges need not be sorted or disjoint.
template <size_t N>
bool InRanges(uint16_t word, const CharRange (&ranges)[N]) {
  for (const CharRange& range : ranges) {
    if (InRange(word, range.first, range.last)) return true;
  }
  return false;
}

// Holds accented and full-width letters but no digits, which is why CanBreakBetween tests
// IsDigitChar beside it.
constexpr CharRange kLatinRanges[] = {{'A', 'Z'},       {'a', 'z'},       {0x00C0, 0x00FF},
                                      {0x0100, 0x024F}, {0x1E00, 0x1EFF}, {0x2C60, 0x2C7F},
                                      {0xA720, 0xA7FF}, {0xFF21, 0xFF3A}, {0xFF41, 0xFF5A}};

// Covers Hangul as well as ideographs and kana. The last three entries pick up marks just below
// 0x3040, where the large range starts. 0x3005 is also in kTrailingRanges, which CanBreakBetween
// tests earlier, so no break is offered before it.
constexpr CharRange kCJKRanges[] = {{0x1100, 0x11FF}, {0x2E80, 0x2FFF}, {0x3040, 0x9FBF}, {0xAC00, 0xD7AF},
                                    {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF66, 0xFF9D}, {0x3005, 0x3006},
                                    {0x3021, 0x3029}, {0x3031, 0x3035}};

// Every entry also lies in kTrailingRanges, for example '(' (0x0028) within 0x0027 to 0x0029.
// CanBreakBetween alone would refuse a break before an opening bracket and allow one after it;
// BreakLines consults this table first to get the reverse.
constexpr CharRange kOpeningRanges[] = {
    {0x0001, 0x0001}, {0x0003, 0x0003}, {'(', '('},       {'[', '['},       {'{', '{'},
    {0x300A, 0x300A}, {0x300C, 0x300C}, {0x300E, 0x300E}, {0x3010, 0x3010}, {0x3014, 0x3014},
    {0x3016, 0x3016}, {0x3018, 0x3018}, {0x301A, 0x301A}, {0xFF08, 0xFF08}, {0xFF3B, 0xFF3B},
    {0xFF5B, 0xFF5B}, {0xFF62, 0xFF62}};

constexpr CharRange kTrailingRanges[] = {
    {0x0001, 0x0004}, {0x0021, 0x0022}, {0x0027, 0x0029}, {0x002C, 0x002F}, {0x003A, 0x003B},
    {0x003F, 0x003F}, {0x005B, 0x005B}, {0x005D, 0x005D}, {0x007B, 0x007B}, {0x007D, 0x007D},
    {0x0082, 0x0082}, {0x0084, 0x0085}, {0x0091, 0x0094}, {0x0096, 0x0096}, {0x00B4, 0x00B4},
    {0x00B8, 0x00B8}, {0x2010, 0x2013}, {0x2018, 0x201F}, {0x2032, 0x2037}, {0x203C, 0x203E},
    {0x2044, 0x2044}, {0x3001, 0x3003}, {0x3005, 0x3005}, {0x3009, 0x3011}, {0x3014, 0x301B},
    {0x301D, 0x301F}, {0xFE50, 0xFE5E}, {0xFE63, 0xFE63}, {0xFF01, 0xFF02}, {0xFF07, 0xFF09},
    {0xFF0C, 0xFF0C}, {0xFF0E, 0xFF0F}, {0xFF1A, 0xFF1B}, {0xFF1F, 0xFF1F}, {0xFF3B, 0xFF3B},
    {0xFF3D, 0xFF3D}, {0xFF40, 0xFF40}, {0xFF5B, 0xFF5D}, {0xFF61, 0xFF65}, {0xFF9E, 0xFF9F}};

constexpr CharRange kCurrencyRanges[] = {{'$', '$'},       {0x0080, 0x0080}, {0x00A2, 0x00A5},
                                         {0x20A0, 0x20CF}, {0xFE69, 0xFE69}, {0xFF04, 0xFF04},
                                         {0xFFE0, 0xFFE1}, {0xFFE5, 0xFFE6}};

}  // namespace

// A tab and the no-break space 0x00A0 do not count, so neither opens a break before a following
// Latin word.
bool IsSpaceChar(uint16_t word) {
  return word == 0x0020 || word == 0x3000;
}

// ASCII digits only; full-width digits do not count.
bool IsDigitChar(uint16_t word) {
  return InRange(word, '0', '9');
}

bool IsLatinChar(uint16_t word) {
  return InRanges(word, kLatinRanges);
}

bool IsCJKChar(uint16_t word) {
  return InRanges(word, kCJKRanges);
}

bool IsOpeningChar(uint16_t word) {
  return InRanges(word, kOpeningRanges);
}

bool IsTrailingPunct(uint16_t word) {
  return InRanges(word, kTrailingRanges);
}

// Apart from 0x0006 these are trailing punctuation too, so a break before them is refused either
// way. The class matters for the character after them: it keeps "3.5" or "1,234" whole, where
// trailing punctuation alone would allow a break after the mark.
bool IsJoinerChar(uint16_t word) {
  return word == 0x0006 || word == '\'' || word == ',' || word == '-' || word == '.' || word == '/';
}

bool IsCurrencyChar(uint16_t word) {
  return InRanges(word, kCurrencyRanges);
}

bool IsPrefixChar(uint16_t word) {
  return IsCurrencyChar(word) || word == 0x2116;
}

// The order of the tests decides, since the classes overlap: refusals for words and punctuation
// come before the permissions. Pairs that match no rule, such as a letter followed by '%', stay
// together.
bool CanBreakBetween(uint16_t previous, uint16_t current) {
  if ((IsLatinChar(previous) || IsDigitChar(previous)) && (IsLatinChar(current) || IsDigitChar(current)))
    return false;
  // A space stays at the end of the line it follows instead of starting the next one, and its
  // width counts towards that line.
  if (IsSpaceChar(current) || IsTrailingPunct(current) || IsJoinerChar(previous) || IsJoinerChar(current))
    return false;
  if (IsSpaceChar(previous) || IsTrailingPunct(previous)) return true;
  // Keeps a sign with its amount: '$' followed by '5' gives no break, while 'a' followed by '$'
  // passes on to the next test and gives one.
  if (IsPrefixChar(previous)) return false;
  if (IsPrefixChar(current) || IsCJKChar(current)) return true;
  return IsCJKChar(previous);
}

// The subtraction is done in double so that the difference of two close floats is not rounded
// again before it meets the tolerance.
bool IsFloatGreater(float a, float b) {
  return a > b && static_cast<double>(a) - static_cast<double>(b) >= 0.0001;
}

bool IsFloatSmaller(float a, float b) {
  return a < b && static_cast<double>(b) - static_cast<double>(a) >= 0.0001;
}

// The section must not be null, as its engine pointer is read here; both objects have to outlive
// the typesetter.
CTypeset::CTypeset(CSection* section) : m_pVT(section->m_pVT), m_pSection(section) {}

// Comb layout leaves before the line array is emptied, because it rewrites the existing first line
// record instead of adding one. In the other path PositionLines relies on the records and on the
// m_rcRet that BreakLines has just left.
CQV_FloatRect CTypeset::Typeset() {
  if (m_pVT->GetCombCells() >= 1) return LayoutComb();
  m_pSection->m_LineArray.Empty();
  BreakLines(true, 0);
  m_pSection->m_LineArray.Clear();
  return PositionLines();
}

// Adds no line records, but it does overwrite m_rcRet, so it must not run between BreakLines and
// PositionLines.
CQV_FloatPoint CTypeset::MeasureSection(float fontSize) {
  const CQV_FloatRect rect = BreakLines(false, fontSize);
  return CQV_FloatPoint(rect.right - rect.left, std::fabs(rect.bottom - rect.top));
}

// Fills lines greedily and goes back to the last break candidate when a word does not fit. With
// record set, the words' own metrics are used and lines are stored; otherwise fontSize replaces
// the size of all words. For example, "ab cd" with words 10 wide and 35 available overflows at 'd'
// or earlier: at 'c' the width is 30 + 10, so the line ends after the space with width 30 and 'c'
// starts the next.
CQV_FloatRect CTypeset::BreakLines(bool record, float fontSize) {
  const CPVT_SectionInfo& info = m_pSection->m_SecInfo;
  const float leading = m_pVT->GetLineLeading(info);
  // An indent wider than the layout gives 0, which switches wrapping off below and leaves the
  // section on one line.
  const float available = std::max(m_pVT->GetLayoutWidth() - m_pVT->GetLineIndent(info), 0.0f);
  const bool wrap = m_pVT->IsAutoWrap();
  const int32_t total = m_pSection->GetWordCount();
  float totalHeight = 0;
  float maxWidth = 0;

  auto finishLine = [&](int32_t first, int32_t last, float width, float ascent, float descent) {
    if (record) {
      CPVT_LineInfo line;
      line.nTotalWord = last - first + 1;
      line.nBeginWordIndex = first;
      line.nEndWordIndex = last;
      line.fLineWidth = width;
      line.fLineAscent = ascent;
      line.fLineDescent = descent;
      m_pSection->AddLine(line);
    }
    totalHeight += leading + ascent - descent;
    maxWidth = std::max(maxWidth, width);
  };

  if (total > 0) {
    int32_t lineFirst = 0;
    int32_t i = 0;
    float lineWidth = 0;
    float lineAscent = 0;
    float lineDescent = 0;
    int32_t taken = 0;
    int32_t candidates = 0;
    int32_t candidate = 0;
    float candidateWidth = 0;
    float candidateAscent = 0;
    float candidateDescent = 0;
    bool opening = false;
    while (i < total) {
      const CPVT_WordInfo& word = *m_pSection->GetWord(i);
      float ascent;
      float descent;
      float width;
      if (record) {
        // Full size is asked for so that a superscript or subscript does not lower the line; its
        // width below still uses the reduced size.
        ascent = m_pVT->GetWordAscent(word, true);
        descent = m_pVT->GetWordDescent(word, true);
        width = m_pVT->GetWordWidth(word);
      } else {
        const int32_t fontIndex = m_pVT->GetWordFontIndex(word);
        ascent = m_pVT->GetFontAscent(fontIndex, fontSize);
        descent = m_pVT->GetFontDescent(fontIndex, fontSize);
        width =
            m_pVT->GetWordWidth(word.nFontIndex, word.Word, m_pVT->GetPasswordChar(), m_pVT->GetCharSpacing(),
                                m_pVT->GetHorizontalScale(), fontSize, word.fWordTail, 0);
      }
      lineAscent = std::max(lineAscent, ascent);
      lineDescent = std::min(lineDescent, descent);

      // The first word of a section has no predecessor and is compared with itself; a mark there
      // is harmless because taken is still 0.
      const uint16_t previous = i > 0 ? m_pSection->GetWord(i - 1)->Word : word.Word;
      bool mark = false;
      // A break is offered before an opening bracket, then none until a character follows that is
      // neither a space nor another bracket. In "((a" the only candidate is thus the first
      // bracket.
      if (!opening) {
        if (IsOpeningChar(word.Word)) {
          opening = true;
          mark = true;
        } else {
          mark = CanBreakBetween(previous, word.Word);
        }
      } else if (!IsSpaceChar(word.Word) && !IsOpeningChar(word.Word)) {
        opening = false;
      }
      if (mark) {
        // A mark at the first word of a line is not counted. Otherwise an overflow would go back
        // to the line's own start, and the loop would emit empty lines without advancing.
        if (taken > 0) ++candidates;
        candidate = i;
        // Taken before the current word's width is added, since that word will open the next line.
        candidateWidth = lineWidth;
        candidateAscent = lineAscent;
        candidateDescent = lineDescent;
      }
      ++taken;

      if (wrap && available > 0 && lineWidth + width > available) {
        if (candidates > 0) {
          // The words from the candidate on are visited again as part of the next line.
          i = candidate;
          lineWidth = candidateWidth;
          lineAscent = candidateAscent;
          lineDescent = candidateDescent;
        } else if (taken == 1) {
          lineWidth = width;
          ++i;
        }
        finishLine(lineFirst, i - 1, lineWidth, lineAscent, lineDescent);
        lineFirst = i;
        lineWidth = lineAscent = lineDescent = 0;
        taken = candidates = 0;
        continue;
      }
      lineWidth += width;
      ++i;
    }
    if (lineFirst <= total - 1) finishLine(lineFirst, total - 1, lineWidth, lineAscent, lineDescent);
  } else {
    float ascent;
    float descent;
    if (record) {
      ascent = m_pVT->GetEmptySectionAscent(*m_pSection);
      descent = m_pVT->GetEmptySectionDescent(*m_pSection);
      // The word indices keep their defaults, as there is no word to refer to; the record gives an
      // empty section a line with a height.
      CPVT_LineInfo line;
      line.fLineAscent = ascent;
      line.fLineDescent = descent;
      m_pSection->AddLine(line);
    } else {
      const int32_t fontIndex = m_pVT->GetDefaultFontIndex();
      ascent = m_pVT->GetFontAscent(fontIndex, fontSize);
      descent = m_pVT->GetFontDescent(fontIndex, fontSize);
    }
    totalHeight = leading + ascent - descent;
    maxWidth = 0;
  }
  m_rcRet = CQV_FloatRect(0, maxWidth, totalHeight, 0);
  return m_rcRet;
}

// Line and word positions are stored relative to the left edge of the section's rectangle. With
// 100 available, a widest line of 60 and a centred line of 40, offset is 20 and startX is 30, so
// the line is stored at 10 and the rectangle spans 20 to 80.
CQV_FloatRect CTypeset::PositionLines() {
  const CPVT_SectionInfo& info = m_pSection->m_SecInfo;
  const float indent = m_pVT->GetLineIndent(info);
  const float leading = m_pVT->GetLineLeading(info);
  const float available = std::max(m_pVT->GetLayoutWidth() - indent, 0.0f);
  const float width = m_rcRet.right - m_rcRet.left;
  const float height = std::fabs(m_rcRet.bottom - m_rcRet.top);
  const int32_t alignment = m_pVT->GetSectionAlignment(info);
  float offset = 0;
  if (alignment == kPVTAlignCenter)
    offset = (available - width) * 0.5f;
  else if (alignment == kPVTAlignRight)
    offset = available - width;

  CLines& lines = m_pSection->m_LineArray;
  m_pSection->m_SecInfo.nTotalLine = lines.GetSize();
  float y = 0;
  for (int32_t l = 0; l < lines.GetSize(); ++l) {
    CPVT_LineInfo& line = lines.GetAt(l)->m_LineInfo;
    float startX = 0;
    if (alignment == kPVTAlignCenter)
      startX = (available - line.fLineWidth) * 0.5f;
    else if (alignment == kPVTAlignRight)
      startX = available - line.fLineWidth;
    startX += indent;
    // y moves down to the baseline here and past the descent after the words, so consecutive lines
    // stack without overlap.
    y += leading + line.fLineAscent;
    line.fLineX = startX - offset;
    line.fLineY = y;
    float x = startX;
    for (int32_t w = std::max(line.nBeginWordIndex, 0); w <= line.nEndWordIndex; ++w) {
      CPVT_WordInfo* word = m_pSection->GetWord(w);
      if (!word) break;
      word->fWordX = x - offset;
      word->fWordY = y;
      // y grows downward: subtracting the ascent raises a superscript, and subtracting the
      // negative descent lowers a subscript.
      if (word->pWordProps && word->pWordProps->nScriptType == kPVTScriptSuper)
        word->fWordY = y - m_pVT->GetWordAscent(*word);
      else if (word->pWordProps && word->pWordProps->nScriptType == kPVTScriptSub)
        word->fWordY = y - m_pVT->GetWordDescent(*word);
      x += m_pVT->GetWordWidth(*word);
    }
    y -= line.fLineDescent;
  }
  m_rcRet = CQV_FloatRect(offset, width + offset, height, 0);
  return m_rcRet;
}

// Centres one word in each cell and ignores words beyond the last cell. With 5 cells of width 20
// and 3 words aligned right, start is 2, and a first word 10 wide lands at 2.5 * 20 - 5 = 45.
CQV_FloatRect CTypeset::LayoutComb() {
  const float fontSize = m_pVT->GetFontSize();
  const int32_t defaultFont = m_pVT->GetDefaultFontIndex();
  float lineAscent = m_pVT->GetFontAscent(defaultFont, fontSize);
  float lineDescent = m_pVT->GetFontDescent(defaultFont, fontSize);
  const int32_t cells = m_pVT->GetCombCells();
  const float cellWidth = m_pVT->GetLayoutWidth() / static_cast<float>(std::max(cells, 1));
  CLine* line = m_pSection->m_LineArray.GetAt(0);
  if (!line) {
    m_rcRet = CQV_FloatRect();
    return m_rcRet;
  }
  const int32_t total = m_pSection->GetWordCount();
  const float baseline = m_pVT->GetLineLeading(m_pSection->m_SecInfo) + lineAscent;
  const int32_t alignment = m_pVT->GetAlignment();
  int32_t start = 0;
  // This position, the middle of a cell, stays only when the section has no words; otherwise the
  // first word replaces it.
  float lineX = cellWidth * 0.5f;
  if (alignment == kPVTAlignCenter || alignment == kPVTAlignRight) {
    start = alignment == kPVTAlignCenter ? (cells - total) / 2 : cells - total;
    lineX = static_cast<float>(start) * cellWidth - cellWidth * 0.5f;
  }
  float right = 0;
  for (int32_t w = 0; w < total && w < cells; ++w) {
    CPVT_WordInfo& word = *m_pSection->GetWord(w);
    float nextWidth = 0;
    if (CPVT_WordInfo* next = m_pSection->GetWord(w + 1)) {
      // GetWordWidth includes the tail, so a tail from an earlier layout has to be cleared before
      // measuring.
      next->fWordTail = 0;
      nextWidth = m_pVT->GetWordWidth(*next);
    }
    word.fWordTail = 0;
    const float width = m_pVT->GetWordWidth(word);
    const float ascent = m_pVT->GetWordAscent(word);
    const float descent = m_pVT->GetWordDescent(word);
    word.fWordY = baseline;
    word.fWordX = static_cast<float>((static_cast<double>(w) + start + 0.5) * cellWidth - width * 0.5);
    if (w == 0) lineX = word.fWordX;
    // The tail stretches a word up to the start of the next one. For widths 10 and 8 in cells of
    // 20 it is 20 - 9 = 11, so a word at 45 ends at 66, where the next begins. Words too wide for
    // their cells get 0.
    word.fWordTail = w == total - 1 ? 0 : std::max(cellWidth - (width + nextWidth) * 0.5f, 0.0f);
    right = word.fWordX + width;
    lineAscent = std::max(lineAscent, ascent);
    lineDescent = std::min(lineDescent, descent);
  }
  CPVT_LineInfo& info = line->m_LineInfo;
  info.nBeginWordIndex = 0;
  info.nEndWordIndex = total - 1;
  info.fLineX = lineX;
  info.fLineY = baseline;
  info.fLineWidth = right - lineX;
  info.fLineAscent = lineAscent;
  info.fLineDescent = lineDescent;
  m_rcRet = CQV_FloatRect(0, right, baseline - lineDescent, 0);
  return m_rcRet;
}
