/*
 * Keeps the text as an array of sections and answers questions about font metrics, layout and
 * places. A layout pass first searches for a font size if that is automatic, then typesets the
 * sections of a range, stacks all sections downward from y = 0 and stores their union as the
 * content rectangle. Lookups by point or line read the rectangles and line records this pass
 * leaves, so a rearrangement has to come before them when text or settings have changed. Stored
 * geometry is top-down and relative to the layout's top-left corner; points and the public content
 * rectangle are in page coordinates.
 */
#include "core/pdf/text/variable_text.h"

#include <algorithm>
#include <cmath>

#include "core/pdf/text/typeset.h"
#include "core/pdf/text/variable_text_iterator.h"
#include "core/pdf/text/variable_text_section.h"

// The iterator holds a pointer to this engine and goes first, while the sections still exist. The
// provider is left alone.
RIRE_VariableText::~RIRE_VariableText() {
  delete m_pVTIterator;
  m_pVTIterator = nullptr;
  ClearAllSections();
}

IPDF_VariableText_Provider* RIRE_VariableText::SetProvider(IPDF_VariableText_Provider* provider) {
  IPDF_VariableText_Provider* previous = m_pVTProvider;
  m_pVTProvider = provider;
  return previous;
}

// Created on first use and then shared: every caller gets the same object, so moving it for one
// moves it for all. The engine deletes it.
IPDF_VariableText_Iterator* RIRE_VariableText::GetIterator() {
  if (!m_pVTIterator) m_pVTIterator = new RIRE_VariableText_Iterator(this);
  return m_pVTIterator;
}

// Flips the stored rectangle into page coordinates, where y grows upward. With the layout's left
// at 50 and top at 700, content 80 wide and 20 high from the origin becomes left 50, right 130,
// bottom 680, top 700.
CQV_FloatRect RIRE_VariableText::GetContentRect() const {
  return CQV_FloatRect(m_rcPlate.left + m_rcContent.left, m_rcPlate.left + m_rcContent.right,
                       m_rcPlate.top - m_rcContent.bottom, m_rcPlate.top - m_rcContent.top);
}

// Each section but the last counts one extra for the break after it, so sections of 3 and 2 words
// give 6. Without sections the result is -1.
int32_t RIRE_VariableText::GetTotalWords() const {
  int64_t total = 0;
  for (int32_t i = 0; i < m_SectionArray.GetSize(); ++i) total += m_SectionArray[i]->GetWordCount() + 1;
  return static_cast<int32_t>(total - 1);
}

// Metrics.

int32_t RIRE_VariableText::GetCharWidth(int32_t fontIndex, uint16_t word, uint16_t subWord,
                                        int32_t wordStyle) const {
  if (!m_pVTProvider) return 0;
  // A non-zero subWord is measured in place of the real character, so masked text is laid out with
  // the width of the mask.
  return m_pVTProvider->GetCharWidth(fontIndex, subWord ? subWord : word, wordStyle);
}

int32_t RIRE_VariableText::GetDefaultFontIndex() const {
  return m_pVTProvider ? m_pVTProvider->GetDefaultFontIndex() : -1;
}

int32_t RIRE_VariableText::GetFontIndexForChar(uint16_t word, int32_t charset, int32_t preferredIndex) const {
  return m_pVTProvider ? m_pVTProvider->GetFontIndexForChar(word, charset, preferredIndex) : -1;
}

// Word attributes count only while rich text is on; turning it off makes the engine-wide values
// apply again without removing the attributes. The size, spacing and scale lookups below follow
// the same rule.
int32_t RIRE_VariableText::GetWordFontIndex(const CPVT_WordInfo& word) const {
  return m_bRichText && word.pWordProps ? word.pWordProps->nFontIndex : word.nFontIndex;
}

// Superscripts and subscripts are half size unless fullSize is set, which line breaking does to
// get line heights that ignore the script.
float RIRE_VariableText::GetWordFontSize(const CPVT_WordInfo& word, bool fullSize) const {
  if (m_bRichText && word.pWordProps) {
    if (word.pWordProps->nScriptType == kPVTScriptNormal || fullSize) return word.pWordProps->fFontSize;
    return word.pWordProps->fFontSize * 0.5f;
  }
  return m_fFontSize;
}

float RIRE_VariableText::GetCharSpace(const CPVT_WordInfo& word) const {
  return m_bRichText && word.pWordProps ? word.pWordProps->fCharSpace : m_fCharSpace;
}

int32_t RIRE_VariableText::GetHorzScale(const CPVT_WordInfo& word) const {
  return m_bRichText && word.pWordProps ? word.pWordProps->nHorzScale : m_nHorzScale;
}

// Unlike the lookups above, this depends only on the attributes being present, not on the rich
// text flag.
int32_t RIRE_VariableText::GetWordStyle(const CPVT_WordInfo& word) const {
  return word.pWordProps ? word.pWordProps->nWordStyle : 0;
}

// Character width is in thousandths of the font size and the scale in percent. A width of 500 at
// size 12 with spacing 1 gives 7 at scale 100 and 3.5 at scale 50. The tail is added last, so the
// scale does not change the gap that comb layout computed.
float RIRE_VariableText::GetWordWidth(int32_t fontIndex, uint16_t word, uint16_t subWord, float charSpace,
                                      int32_t horzScale, float fontSize, float wordTail,
                                      int32_t wordStyle) const {
  const float width = static_cast<float>(GetCharWidth(fontIndex, word, subWord, wordStyle));
  return (width * fontSize * 0.001f + charSpace) * static_cast<float>(horzScale) * 0.01f + wordTail;
}

float RIRE_VariableText::GetWordWidth(const CPVT_WordInfo& word) const {
  return GetWordWidth(GetWordFontIndex(word), word.Word, m_wSubWord, GetCharSpace(word), GetHorzScale(word),
                      GetWordFontSize(word), word.fWordTail, GetWordStyle(word));
}

float RIRE_VariableText::GetFontAscent(int32_t fontIndex, float fontSize) const {
  if (!m_pVTProvider) return 0;
  return static_cast<float>(m_pVTProvider->GetAscent(fontIndex)) * fontSize * 0.001f;
}

// The provider's sign is kept: -250 at size 12 gives -3, which the layout subtracts to gain
// height.
float RIRE_VariableText::GetFontDescent(int32_t fontIndex, float fontSize) const {
  if (!m_pVTProvider) return 0;
  return static_cast<float>(m_pVTProvider->GetDescent(fontIndex)) * fontSize * 0.001f;
}

float RIRE_VariableText::GetWordAscent(const CPVT_WordInfo& word, bool fullSize) const {
  return GetFontAscent(GetWordFontIndex(word), GetWordFontSize(word, fullSize));
}

float RIRE_VariableText::GetWordDescent(const CPVT_WordInfo& word, bool fullSize) const {
  return GetFontDescent(GetWordFontIndex(word), GetWordFontSize(word, fullSize));
}

float RIRE_VariableText::GetLineLeading(const CPVT_SectionInfo& info) const {
  return m_bRichText && info.pSecProps ? info.pSecProps->fLineLeading : m_fLineLeading;
}

// Plain text has no indent, as there is no engine-wide setting for it.
float RIRE_VariableText::GetLineIndent(const CPVT_SectionInfo& info) const {
  return m_bRichText && info.pSecProps ? info.pSecProps->fLineIndent : 0.0f;
}

int32_t RIRE_VariableText::GetSectionAlignment(const CPVT_SectionInfo& info) const {
  return m_bRichText && info.pSecProps ? info.pSecProps->nAlignment : m_nAlignment;
}

float RIRE_VariableText::GetEmptySectionAscent(const CSection& section) const {
  if (m_bRichText && section.m_SecInfo.pWordProps)
    return GetFontAscent(section.m_SecInfo.pWordProps->nFontIndex, section.m_SecInfo.pWordProps->fFontSize);
  return GetFontAscent(GetDefaultFontIndex(), m_fFontSize);
}

float RIRE_VariableText::GetEmptySectionDescent(const CSection& section) const {
  if (m_bRichText && section.m_SecInfo.pWordProps)
    return GetFontDescent(section.m_SecInfo.pWordProps->nFontIndex, section.m_SecInfo.pWordProps->fFontSize);
  return GetFontDescent(GetDefaultFontIndex(), m_fFontSize);
}

// Layout.

CQV_FloatRect RIRE_VariableText::RearrangeAll() {
  return Rearrange(CPVT_Range(GetBeginPlace(), GetEndPlace()));
}

CQV_FloatRect RIRE_VariableText::RearrangeRange(const CPVT_Range& range) {
  return Rearrange(range);
}

// Before initialization nothing is arranged and an empty content rectangle is stored.
CQV_FloatRect RIRE_VariableText::Rearrange(const CPVT_Range& range) {
  CQV_FloatRect rect;
  if (m_bInitial) {
    CPVT_Range arranged = range;
    if (m_bAutoFontSize) {
      // The size found replaces m_fFontSize. Since a new size can change the lines of any section,
      // the requested range is widened to the whole text.
      SetFontSize(FindAutoFontSize());
      arranged = CPVT_Range(GetBeginPlace(), GetEndPlace());
    }
    rect = ArrangeSections(arranged);
  }
  SetContentRect(rect);
  return rect;
}

// Sections before the range keep their rectangles, those in it are typeset again, and those after
// it only move. If the second of three sections 20 high grows to 40, the third goes from 40..60 to
// 60..80 without new line breaks.
CQV_FloatRect RIRE_VariableText::ArrangeSections(const CPVT_Range& range) {
  float y = 0;
  CQV_FloatRect result;
  for (int32_t s = 0; s < m_SectionArray.GetSize(); ++s) {
    CSection* section = m_SectionArray[s];
    // Renumbered for all sections, in range or not, so that the stored index matches the position
    // in the array.
    section->SecPlace = CPVT_Place(s, -1, -1);
    CQV_FloatRect rect = section->m_SecInfo.rcSection;
    if (s >= range.BeginPos.nSecIndex) {
      if (s > range.EndPos.nSecIndex) {
        const float height = rect.bottom - rect.top;
        rect.top = y;
        rect.bottom = y + height;
      } else {
        rect = section->Rearrange();
        // A section is typeset with its top at 0, so it has to be moved down by the height of the
        // sections above it.
        rect.top += y;
        rect.bottom += y;
      }
      section->m_SecInfo.rcSection = rect;
      section->ResetLinePlace();
    }
    if (s == 0) {
      // The first section starts the union; joining it to the default rectangle could stretch the
      // result to include the origin.
      result = rect;
    } else {
      result.left = std::min(result.left, rect.left);
      result.top = std::min(result.top, rect.top);
      result.right = std::max(result.right, rect.right);
      result.bottom = std::max(result.bottom, rect.bottom);
    }
    y += std::fabs(rect.bottom - rect.top);
  }
  return result;
}

// Adds up section heights and stops at the first excess, which saves measuring the rest. The
// tolerance keeps rounding noise from rejecting a size that just fits.
bool RIRE_VariableText::ExceedsLayout(float fontSize) {
  float maxWidth = 0;
  float height = 0;
  const float layoutWidth = GetLayoutWidth();
  const float layoutHeight = GetLayoutHeight();
  for (int32_t s = 0; s < m_SectionArray.GetSize(); ++s) {
    const CQV_FloatPoint size = m_SectionArray[s]->GetSectionSize(fontSize);
    maxWidth = std::max(maxWidth, size.x);
    height += size.y;
    if (IsFloatGreater(maxWidth, layoutWidth) || IsFloatGreater(height, layoutHeight)) return true;
  }
  return false;
}

// Searches the size table by halves and then refines between two neighbouring sizes. This assumes
// that text which overflows at one size also overflows at larger ones. Multi-line text uses only
// the first 6 entries, so it stops at 12.
float RIRE_VariableText::FindAutoFontSize() {
  const int32_t count = m_bMultiLine ? kAutoFontSizeMultiLineCount : kAutoFontSizeCount;
  if (GetLayoutWidth() <= 0) return 0;
  int32_t low = 0;
  int32_t high = count - 1;
  int32_t mid = count / 2;
  while (low <= high) {
    if (ExceedsLayout(kAutoFontSizeTable[mid]))
      high = mid - 1;
    else
      low = mid + 1;
    // When the loop ends, low is high + 1 and mid is the last size that fits. If none fits, high
    // is -1 and the division rounds towards zero, which keeps mid at the valid index 0.
    mid = (low + high) / 2;
  }
  const bool exceeds = ExceedsLayout(kAutoFontSizeTable[mid]);
  if (mid == 0 && exceeds) return kAutoFontSizeTable[0];
  if (mid == count - 1 && !exceeds) return kAutoFontSizeTable[mid];
  float lower = exceeds ? kAutoFontSizeTable[mid - 1] : kAutoFontSizeTable[mid];
  float upper = exceeds ? kAutoFontSizeTable[mid] : kAutoFontSizeTable[mid + 1];
  // Ten halvings shrink the interval by 1024: between 12 and 14 about 0.002 remains, and its
  // middle is returned.
  for (int32_t step = 0; step < 10; ++step) {
    const float probe = (lower + upper) * 0.5f;
    if (ExceedsLayout(probe))
      upper = probe;
    else
      lower = probe;
  }
  return (lower + upper) * 0.5f;
}

// Places.

CPVT_Place RIRE_VariableText::GetBeginPlace() const {
  // Word index -1 stands for the position before the first word.
  return m_bInitial ? CPVT_Place(0, 0, -1) : CPVT_Place();
}

CPVT_Place RIRE_VariableText::GetEndPlace() const {
  // With no sections the index is -1, which GetSection answers with null, so the default place is
  // returned.
  if (const CSection* last = GetSection(m_SectionArray.GetSize() - 1)) return last->GetEndPlace();
  return CPVT_Place();
}

// Steps inside the section while the place lies after its beginning, then crosses to the end of
// the section before. At the start of the text it stays there, so a caller looping backwards has
// to compare places to stop.
CPVT_Place RIRE_VariableText::GetPrevPlace(const CPVT_Place& place) const {
  if (place.nSecIndex < 0) return GetBeginPlace();
  if (place.nSecIndex >= m_SectionArray.GetSize()) return GetEndPlace();
  const CSection* section = m_SectionArray[place.nSecIndex];
  if (place > section->GetBeginPlace()) return section->GetPrevPlace(place);
  if (const CSection* previous = GetSection(place.nSecIndex - 1)) return previous->GetEndPlace();
  return GetBeginPlace();
}

CPVT_Place RIRE_VariableText::GetNextPlace(const CPVT_Place& place) const {
  if (place.nSecIndex < 0) return GetBeginPlace();
  if (place.nSecIndex >= m_SectionArray.GetSize()) return GetEndPlace();
  const CSection* section = m_SectionArray[place.nSecIndex];
  if (place < section->GetEndPlace()) return section->GetNextPlace(place);
  if (const CSection* next = GetSection(place.nSecIndex + 1)) return next->GetBeginPlace();
  return GetEndPlace();
}

// On a later line this gives word index -1, which AdjustLineStart turns into a neighbouring place;
// word indices count from the start of the section, not of the line.
CPVT_Place RIRE_VariableText::GetLineBeginPlace(const CPVT_Place& place) const {
  return CPVT_Place(place.nSecIndex, place.nLineIndex, -1);
}

CPVT_Place RIRE_VariableText::GetLineEndPlace(const CPVT_Place& place) const {
  if (const CSection* section = GetSection(place.nSecIndex)) {
    if (const CLine* line = section->m_LineArray.GetAt(place.nLineIndex)) return line->GetEndPlace();
  }
  return place;
}

CPVT_Place RIRE_VariableText::GetSectionBeginPlace(const CPVT_Place& place) const {
  return CPVT_Place(place.nSecIndex, 0, -1);
}

CPVT_Place RIRE_VariableText::GetSectionEndPlace(const CPVT_Place& place) const {
  if (const CSection* section = GetSection(place.nSecIndex)) return section->GetEndPlace();
  return place;
}

CPVT_Place RIRE_VariableText::AdjustLineStart(const CPVT_Place& place, bool towardsPrevious) const {
  if (place.nWordIndex < 0 && place.nLineIndex >= 1)
    return towardsPrevious ? GetPrevPlace(place) : GetNextPlace(place);
  return place;
}

// Clamps the section index first, because the later steps look the section up by it. The start of
// a later line is then moved to the previous place, and the section adjusts what is left.
void RIRE_VariableText::NormalizePlace(CPVT_Place& place) const {
  if (place.nSecIndex < 0) place = GetBeginPlace();
  if (place.nSecIndex >= m_SectionArray.GetSize()) place = GetEndPlace();
  place = AdjustLineStart(place, true);
  if (const CSection* section = GetSection(place.nSecIndex)) section->UpdatePlace(place);
}

// Counts the words and section breaks before the place, so index 0 is the start of the text. With
// sections of 3 and 2 words, the place after the first word of the second is 3 + 1 + 0 + 1 = 5.
int32_t RIRE_VariableText::PlaceToIndex(const CPVT_Place& place) const {
  CPVT_Place normal = place;
  NormalizePlace(normal);
  int64_t index = 0;
  const int32_t sections = std::min(normal.nSecIndex, m_SectionArray.GetSize());
  for (int32_t s = 0; s < sections; ++s) index += m_SectionArray[s]->GetWordCount() + 1;
  if (GetSection(normal.nSecIndex)) index += static_cast<int64_t>(normal.nWordIndex) + 1;
  return static_cast<int32_t>(index);
}

// Reverses PlaceToIndex. For sections of 3 and 2 words, index 3 is the end of the first, index 4
// the start of the second, and 5 gives word 5 - 4 - 1 = 0 there. An index past the end gives the
// end place.
CPVT_Place RIRE_VariableText::IndexToPlace(int32_t index) const {
  int64_t before = 0;
  const int32_t count = m_SectionArray.GetSize();
  for (int32_t s = 0; s < count; ++s) {
    const CSection* section = m_SectionArray[s];
    int64_t after = before + section->GetWordCount();
    if (after == index) return section->GetEndPlace();
    if (after > index) {
      CPVT_Place place(s, 0, static_cast<int32_t>(index - before - 1));
      section->UpdatePlace(place);
      return place;
    }
    if (s < count - 1) ++after;
    before = after;
  }
  return GetEndPlace();
}

// Searches by halves, which needs sections stacked in order from top to bottom as ArrangeSections
// leaves them. A point above the text gives its beginning and one below it the end; an empty array
// also gives the end.
CPVT_Place RIRE_VariableText::PlaceFromPoint(const CQV_FloatPoint& point) const {
  const float x = point.x - m_rcPlate.left;
  const float y = m_rcPlate.top - point.y;
  bool belowAll = true;
  int32_t low = 0;
  int32_t high = m_SectionArray.GetSize() - 1;
  int32_t mid = m_SectionArray.GetSize() / 2;
  while (low <= high) {
    const CSection* section = m_SectionArray[mid];
    const CQV_FloatRect& rect = section->m_SecInfo.rcSection;
    if (IsFloatGreater(rect.bottom, y)) belowAll = false;
    if (IsFloatGreater(rect.top, y)) {
      high = mid - 1;
    } else if (IsFloatGreater(y, rect.bottom)) {
      low = mid + 1;
    } else {
      CPVT_Place place = section->PlaceFromPoint(CQV_FloatPoint(x - rect.left, y - rect.top));
      // The section index is set here from the search, whatever the section filled in.
      place.nSecIndex = mid;
      return place;
    }
    mid = (low + high) / 2;
  }
  return belowAll ? GetEndPlace() : GetBeginPlace();
}

// Only the x of the point is used, so a caller can keep passing the same point to hold its column
// across short lines. From the first line it goes to the last line of the section before; at the
// top the place is returned unchanged.
CPVT_Place RIRE_VariableText::GetUpPlace(const CPVT_Place& place, const CQV_FloatPoint& point) const {
  const CSection* section = GetSection(place.nSecIndex);
  if (!section) return place;
  int32_t line = place.nLineIndex > 0 ? place.nLineIndex - 1 : -1;
  if (line < 0) {
    section = GetSection(place.nSecIndex - 1);
    if (!section) return place;
    line = section->m_LineArray.GetSize() - 1;
  }
  // Words are stored relative to the left edge of their section's rectangle, so that edge is
  // subtracted as well as the layout's.
  return section->PlaceOnLine(point.x - m_rcPlate.left - section->m_SecInfo.rcSection.left, line);
}

CPVT_Place RIRE_VariableText::GetDownPlace(const CPVT_Place& place, const CQV_FloatPoint& point) const {
  const CSection* section = GetSection(place.nSecIndex);
  if (!section) return place;
  int32_t line = 0;
  if (place.nLineIndex >= section->m_LineArray.GetSize() - 1) {
    section = GetSection(place.nSecIndex + 1);
    if (!section) return place;
  } else {
    line = place.nLineIndex + 1;
  }
  return section->PlaceOnLine(point.x - m_rcPlate.left - section->m_SecInfo.rcSection.left, line);
}
