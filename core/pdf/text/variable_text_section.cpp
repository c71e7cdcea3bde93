/*
 * Stores a paragraph's words and the lines laid out over them, and works out caret places from
 * both. A line holds no words itself, just the first and last index of its run in the section's
 * word array. Adding or deleting words leaves those ranges as they were, so Rearrange has to run
 * before the place and hit-test methods match the text again. A place stands after the word it
 * indexes, and index -1 stands before a line's first word.
 */
#include "core/pdf/text/variable_text_section.h"

#include <algorithm>

#include "core/pdf/text/typeset.h"
#include "core/pdf/text/variable_text.h"

CPVT_WordInfo::~CPVT_WordInfo() {
  delete pWordProps;
}

// The plain fields are copied before the attributes, so a false result leaves this word partly
// changed; AddWord deletes such a copy. A source without attributes counts as success.
bool CPVT_WordInfo::CopyFrom(const CPVT_WordInfo& source) {
  if (this == &source) return true;
  Word = source.Word;
  nCharset = source.nCharset;
  fWordX = source.fWordX;
  fWordY = source.fWordY;
  fWordTail = source.fWordTail;
  nFontIndex = source.nFontIndex;
  return !source.pWordProps || CopyAttrsInto(pWordProps, *source.pWordProps);
}

CPVT_SectionInfo::~CPVT_SectionInfo() {
  delete pSecProps;
  delete pWordProps;
}

CPVT_SectionInfo& CPVT_SectionInfo::operator=(const CPVT_SectionInfo& source) {
  if (this == &source) return *this;
  rcSection = source.rcSection;
  nTotalLine = source.nTotalLine;
  // Attributes are copied into this object's own records: both destructors delete theirs, so a
  // shared pointer would be freed twice.
  if (source.pSecProps) CopyAttrsInto(pSecProps, *source.pSecProps);
  if (source.pWordProps) CopyAttrsInto(pWordProps, *source.pWordProps);
  return *this;
}

CPVT_Place CLine::GetPrevPlace(const CPVT_Place& place) const {
  if (place.nWordIndex > m_LineInfo.nEndWordIndex)
    return CPVT_Place(place.nSecIndex, place.nLineIndex, m_LineInfo.nEndWordIndex);
  return CPVT_Place(place.nSecIndex, place.nLineIndex, place.nWordIndex - 1);
}

CPVT_Place CLine::GetNextPlace(const CPVT_Place& place) const {
  if (place.nWordIndex < m_LineInfo.nBeginWordIndex)
    return CPVT_Place(place.nSecIndex, place.nLineIndex, m_LineInfo.nBeginWordIndex);
  return CPVT_Place(place.nSecIndex, place.nLineIndex, place.nWordIndex + 1);
}

CLines::~CLines() {
  RemoveAll();
}

// Line objects are recycled between layouts: Empty sets the count to 0, later calls overwrite
// entries from the front, and Clear deletes the rest. After 5 old lines and 3 new ones, entries 3
// and 4 go. LinePlace is not set here; ResetLinePlace does that.
int32_t CLines::Add(const CPVT_LineInfo& info) {
  if (m_nTotal < m_Lines.GetSize()) {
    m_Lines[m_nTotal]->m_LineInfo = info;
  } else {
    CLine* line = new CLine;
    if (!line) return -1;
    line->m_LineInfo = info;
    if (!m_Lines.Add(line)) {
      delete line;
      return -1;
    }
  }
  return m_nTotal++;
}

void CLines::RemoveAll() {
  for (int32_t i = m_Lines.GetSize() - 1; i >= 0; --i) delete m_Lines[i];
  m_Lines.RemoveAll();
  m_nTotal = 0;
}

void CLines::Clear() {
  for (int32_t i = m_Lines.GetSize() - 1; i >= m_nTotal; --i) {
    delete m_Lines[i];
    m_Lines.RemoveAt(i);
  }
}

CSection::~CSection() {
  ResetWordArray();
  m_LineArray.RemoveAll();
}

void CSection::ResetLinePlace() {
  for (int32_t i = 0; i < m_LineArray.GetSize(); ++i)
    m_LineArray.GetAt(i)->LinePlace = CPVT_Place(SecPlace.nSecIndex, i, -1);
}

void CSection::SetSectionIndex(int32_t index) {
  SecPlace = CPVT_Place(index, -1, -1);
  ResetLinePlace();
}

bool CSection::AddWord(const CPVT_Place& place, const CPVT_WordInfo& word) {
  CPVT_WordInfo* copy = new CPVT_WordInfo;
  if (!copy) return false;
  if (!copy->CopyFrom(word)) {
    delete copy;
    return false;
  }
  // An index equal to the word count appends; larger ones are clamped to it and negative ones to
  // 0.
  const int32_t index = std::clamp(place.nWordIndex, 0, m_WordArray.GetSize());
  if (!m_WordArray.InsertAt(index, copy)) {
    delete copy;
    return false;
  }
  return true;
}

CPVT_Place CSection::AddLine(const CPVT_LineInfo& info) {
  const int32_t index = m_LineArray.Add(info);
  if (index < 0) return SecPlace;
  return CPVT_Place(SecPlace.nSecIndex, index, -1);
}

void CSection::DeleteWord(int32_t index) {
  if (index < 0 || index >= m_WordArray.GetSize()) return;
  delete m_WordArray[index];
  m_WordArray.RemoveAt(index);
}

void CSection::ResetWordArray() {
  for (int32_t i = m_WordArray.GetSize() - 1; i >= 0; --i) delete m_WordArray[i];
  m_WordArray.RemoveAll();
}

// Picks the deletion by which ends of the range fall outside this section: a range starting before
// it takes the front, one running past it takes the tail, and one doing both takes all words.
void CSection::ClearWordsInRange(const CPVT_Range& range) {
  const CPVT_Place begin = GetBeginPlace();
  const CPVT_Place end = GetEndPlace();
  if (range.BeginPos < begin) {
    if (range.EndPos <= end)
      ClearLeftWords(range.EndPos.nWordIndex);
    else
      ResetWordArray();
  } else if (range.EndPos <= end) {
    ClearMidWords(range.BeginPos.nWordIndex, range.EndPos.nWordIndex);
  } else {
    ClearRightWords(range.BeginPos.nWordIndex);
  }
}

// The index is included, as its word lies before the place: index 2 deletes words 2, 1 and 0,
// while -1 deletes none.
void CSection::ClearLeftWords(int32_t index) {
  for (int32_t i = std::min(index, GetWordCount() - 1); i >= 0; --i) DeleteWord(i);
}

void CSection::ClearRightWords(int32_t index) {
  ClearMidWords(index, GetWordCount() - 1);
}

// Deletes the words after first up to and including last, highest index first so that the lower
// indices stay valid. With 6 words, first 1 and last 4, low is 2 and words 4, 3 and 2 go.
void CSection::ClearMidWords(int32_t first, int32_t last) {
  // Places come from callers too, so an index may sit at either end of the integer range.
  const int32_t low = std::clamp(first, -1, GetWordCount()) + 1;
  for (int32_t i = std::min(last, GetWordCount() - 1); i >= low; --i) DeleteWord(i);
}

void CSection::ClearWord(const CPVT_Place& place) {
  DeleteWord(place.nWordIndex);
}

CQV_FloatRect CSection::Rearrange() {
  return CTypeset(this).Typeset();
}

CQV_FloatPoint CSection::GetSectionSize(float fontSize) {
  return CTypeset(this).MeasureSection(fontSize);
}

CPVT_Place CSection::GetBeginPlace() const {
  if (const CLine* line = m_LineArray.GetAt(0)) return line->GetBeginPlace();
  return SecPlace;
}

CPVT_Place CSection::GetEndPlace() const {
  if (const CLine* line = m_LineArray.GetAt(m_LineArray.GetSize() - 1)) return line->GetEndPlace();
  return SecPlace;
}

CPVT_Place CSection::GetPrevPlace(const CPVT_Place& place) const {
  if (place.nLineIndex < 0) return GetBeginPlace();
  if (place.nLineIndex >= m_LineArray.GetSize()) return GetEndPlace();
  const CLine* line = m_LineArray.GetAt(place.nLineIndex);
  if (place.nWordIndex == line->m_LineInfo.nBeginWordIndex)
    return CPVT_Place(place.nSecIndex, place.nLineIndex, -1);
  if (place.nWordIndex < line->m_LineInfo.nBeginWordIndex) {
    if (const CLine* previous = m_LineArray.GetAt(place.nLineIndex - 1)) return previous->GetEndPlace();
    return place;
  }
  return line->GetPrevPlace(place);
}

CPVT_Place CSection::GetNextPlace(const CPVT_Place& place) const {
  if (place.nLineIndex < 0) return GetBeginPlace();
  if (place.nLineIndex >= m_LineArray.GetSize()) return GetEndPlace();
  const CLine* line = m_LineArray.GetAt(place.nLineIndex);
  if (place.nWordIndex < line->m_LineInfo.nEndWordIndex) return line->GetNextPlace(place);
  if (m_LineArray.GetAt(place.nLineIndex + 1)) return CPVT_Place(place.nSecIndex, place.nLineIndex + 1, -1);
  return place;
}

// Finds the line whose word range holds the place's word, by binary search over ranges that must
// ascend. When no line holds it, nLineIndex keeps its value.
void CSection::UpdatePlace(CPVT_Place& place) const {
  int32_t low = 0;
  int32_t high = m_LineArray.GetSize() - 1;
  int32_t mid = (low + high) / 2;
  while (low <= high) {
    const CPVT_LineInfo& line = m_LineArray.GetAt(mid)->m_LineInfo;
    if (place.nWordIndex < line.nBeginWordIndex) {
      high = mid - 1;
    } else if (place.nWordIndex > line.nEndWordIndex) {
      low = mid + 1;
    } else {
      place.nLineIndex = mid;
      return;
    }
    mid = (low + high) / 2;
  }
}

// Finds the last word whose middle lies left of x, or -1 when there is none. For words 0-3 and x
// between the middles of 2 and 3: mid 2 sets low to 2, mid 3 sets high to 3, then mid 2 equals low
// and ends the search.
CPVT_Place CSection::PlaceFromX(float x, const CPVT_Place& lineBegin, const CPVT_Place& lineEnd) const {
  CPVT_Place place = lineBegin;
  place.nWordIndex = -1;
  auto middleOf = [this](int32_t index, float& middle) {
    const CPVT_WordInfo* word = GetWord(index);
    if (!word) return false;
    middle = word->fWordX + m_pVT->GetWordWidth(*word) * 0.5f;
    return true;
  };
  int32_t low = lineBegin.nWordIndex;
  int32_t high = lineEnd.nWordIndex + 1;
  int32_t mid = (low + high) / 2;
  while (low < high) {
    if (mid == low) break;
    // Division truncates toward zero, so low -1 and high 0 give mid 0. Stepping back gives -1, for
    // which GetWord returns null and the place keeps index -1.
    if (mid == high) {
      --mid;
      break;
    }
    float middle = 0;
    if (!middleOf(mid, middle)) break;
    if (x > middle)
      low = mid;
    else
      high = mid;
    mid = (low + high) / 2;
  }
  float middle = 0;
  if (middleOf(mid, middle) && x > middle) place.nWordIndex = mid;
  return place;
}

CPVT_Place CSection::PlaceFromPoint(const CQV_FloatPoint& point) const {
  if (m_LineArray.GetSize() == 0) return GetEndPlace();
  const float leading = m_pVT->GetLineLeading(m_SecInfo);
  bool belowAll = true;
  int32_t low = 0;
  int32_t high = m_LineArray.GetSize() - 1;
  int32_t mid = m_LineArray.GetSize() / 2;
  while (low <= high) {
    const CPVT_LineInfo& line = m_LineArray.GetAt(mid)->m_LineInfo;
    const float top = line.fLineY - line.fLineAscent - leading;
    const float bottom = line.fLineY - line.fLineDescent;
    // Cleared once a probed line's bottom lies below the point, so a miss past the last line gives
    // the section's end and a miss above the first line its beginning.
    if (IsFloatGreater(bottom, point.y)) belowAll = false;
    if (IsFloatGreater(top, point.y)) {
      high = mid - 1;
    } else if (IsFloatGreater(point.y, bottom)) {
      low = mid + 1;
    } else {
      CPVT_Place place = PlaceFromX(point.x, CPVT_Place(SecPlace.nSecIndex, mid, line.nBeginWordIndex),
                                    CPVT_Place(SecPlace.nSecIndex, mid, line.nEndWordIndex));
      place.nLineIndex = mid;
      return place;
    }
    mid = (low + high) / 2;
  }
  return belowAll ? GetEndPlace() : GetBeginPlace();
}

CPVT_Place CSection::PlaceOnLine(float x, int32_t line) const {
  if (const CLine* target = m_LineArray.GetAt(line)) {
    return PlaceFromX(x, CPVT_Place(SecPlace.nSecIndex, line, target->m_LineInfo.nBeginWordIndex),
                      CPVT_Place(SecPlace.nSecIndex, line, target->m_LineInfo.nEndWordIndex));
  }
  return GetBeginPlace();
}
