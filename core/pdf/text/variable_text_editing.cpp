// Content and editing of variable text. Nothing here lays out: the caller rearranges
// afterwards, and a returned place may carry a line index only the next layout brings up to date.
#include <algorithm>
#include <cstdint>

#include "core/pdf/text/variable_text.h"
#include "core/pdf/text/variable_text_section.h"
#include "core/runtime/wide_string.h"

namespace {

constexpr uint16_t kTab = 0x09;
constexpr uint16_t kLineFeed = 0x0A;
constexpr uint16_t kCarriageReturn = 0x0D;

bool IsLineBreak(uint16_t word) {
  return word == kLineFeed || word == kCarriageReturn;
}

// LF CR and CR LF are one break.
bool IsBreakPartner(uint16_t first, uint16_t second) {
  // Two equal characters are no pair, so LF LF stays two breaks, while CR LF CR LF also gives two
  // because the callers skip one partner and then start afresh.
  return (first == kLineFeed && second == kCarriageReturn) ||
         (first == kCarriageReturn && second == kLineFeed);
}

}  // namespace

// Section indexes are shifted by every insertion and removal; the sections from the index on
// learn theirs at once, so the places they hand out before the next layout name the right
// section.
void RIRE_VariableText::ShiftSectionsFrom(int32_t index) {
  // An index at or past the end does nothing, which is the case after the last section was
  // removed.
  for (int32_t s = std::max(index, 0); s < m_SectionArray.GetSize(); ++s)
    m_SectionArray[s]->SetSectionIndex(s);
}

// Returns the given place whether or not the word was stored; the outcome is told through added
// alone. The section index is clamped, so with three sections an index of 7 adds to section 2,
// while line and word index go on unchanged.
CPVT_Place RIRE_VariableText::AddWordAt(const CPVT_Place& place, const CPVT_WordInfo& word, bool* added) {
  if (added) *added = false;
  if (m_SectionArray.GetSize() == 0) return place;
  CPVT_Place target = place;
  target.nSecIndex = std::clamp(place.nSecIndex, 0, m_SectionArray.GetSize() - 1);
  const bool done = m_SectionArray[target.nSecIndex]->AddWord(target, word);
  if (added) *added = done;
  return place;
}

// Gives back the given place on success and failure alike, so a caller that must know compares the
// section count before and after, as InsertSection does.
CPVT_Place RIRE_VariableText::AddSection(const CPVT_Place& place, const CPVT_SectionInfo& info) {
  // Single-line text gets its one section while m_bInitial is still false, and from then on every
  // further section is refused here.
  if (m_bInitial && !m_bMultiLine) return place;
  CSection* section = new CSection(this);
  if (!section) return place;
  section->m_SecInfo = info;
  // The upper bound is the size itself, so an index one past the last section appends: with three
  // sections, 3 and 9 both insert at 3.
  const int32_t index = std::clamp(place.nSecIndex, 0, m_SectionArray.GetSize());
  section->SecPlace = CPVT_Place(index, -1, -1);
  // Until the insertion succeeds the array does not hold the section, so on failure it has to be
  // deleted here.
  if (!m_SectionArray.InsertAt(index, section)) {
    delete section;
    return place;
  }
  ShiftSectionsFrom(index + 1);
  return place;
}

CPVT_Place RIRE_VariableText::AddLineTo(const CPVT_Place& place, const CPVT_LineInfo& info) {
  if (CSection* section = GetSection(place.nSecIndex)) return section->AddLine(info);
  return place;
}

// Pointers to the section are dead afterwards and each later section moves down by one, which is
// why loops that delete several sections run from the highest index to the lowest.
void RIRE_VariableText::DeleteSection(int32_t index) {
  CSection* section = GetSection(index);
  if (!section) return;
  delete section;
  m_SectionArray.RemoveAt(index);
  ShiftSectionsFrom(index);
}

// Leaves m_bInitial as it is; ResetAll clears the flag as well, so that Initialize can build a new
// first section.
void RIRE_VariableText::ClearAllSections() {
  for (int32_t s = m_SectionArray.GetSize() - 1; s >= 0; --s) delete m_SectionArray[s];
  m_SectionArray.RemoveAll();
}

// Removes words only: a section that becomes empty stays in the array until ClearEmptySections or
// a join takes it away.
void RIRE_VariableText::ClearWords(const CPVT_Range& range) {
  const CPVT_Range adjusted(AdjustLineStart(range.BeginPos, true), AdjustLineStart(range.EndPos, true));
  // Only existing sections are visited, however far outside the text the range reaches.
  const int32_t last = std::min(adjusted.EndPos.nSecIndex, m_SectionArray.GetSize() - 1);
  const int32_t first = std::max(adjusted.BeginPos.nSecIndex, 0);
  for (int32_t s = last; s >= first; --s) m_SectionArray[s]->ClearWordsInRange(adjusted);
}

// Returns true only when a section was removed. The last remaining section is kept even when
// empty, because AddWordAt and SetText need a section to write into.
bool RIRE_VariableText::ClearEmptySection(const CPVT_Place& place) {
  if (place.nSecIndex == 0 && m_SectionArray.GetSize() == 1) return false;
  CSection* section = GetSection(place.nSecIndex);
  if (!section || section->GetWordCount() != 0) return false;
  DeleteSection(place.nSecIndex);
  return true;
}

// The section where the range begins is left out, since the caret stays there: a range from
// section 1 to 3 tests 3 and then 2. A begin index of -1 makes section 0 the first one tested.
void RIRE_VariableText::ClearEmptySections(const CPVT_Range& range) {
  const int32_t last = std::min(range.EndPos.nSecIndex, m_SectionArray.GetSize() - 1);
  const int32_t first = std::max(range.BeginPos.nSecIndex, -1) + 1;
  for (int32_t s = last; s >= first; --s) ClearEmptySection(CPVT_Place(s, -1, -1));
}

// Moves the words of the following section in behind the place and then deletes that section, its
// attributes included. With the place after word 4, the moved words go to 5, 6 and so on.
void RIRE_VariableText::JoinNextSection(const CPVT_Place& place) {
  const CPVT_Place adjusted = AdjustLineStart(place, true);
  CSection* section = GetSection(adjusted.nSecIndex);
  CSection* next = GetSection(adjusted.nSecIndex + 1);
  if (!section || !next) return;
  CPVT_Place target = adjusted;
  target.nWordIndex = std::clamp(adjusted.nWordIndex, -1, section->GetWordCount());
  for (int32_t w = 0; w < next->GetWordCount(); ++w) {
    ++target.nWordIndex;
    section->AddWord(target, *next->GetWord(w));
  }
  // Has to come after the loop, which still reads its words from this section.
  DeleteSection(adjusted.nSecIndex + 1);
}

void RIRE_VariableText::ClearSectionRightWords(const CPVT_Place& place) {
  const CPVT_Place adjusted = AdjustLineStart(place, true);
  if (CSection* section = GetSection(adjusted.nSecIndex)) section->ClearRightWords(adjusted.nWordIndex);
}

// Plain text needs no records and succeeds at once. A null source leaves the matching record in
// info untouched, and false means that a record could not be made.
bool RIRE_VariableText::BuildSectionInfo(CPVT_SectionInfo& info, const CPVT_SectionAttrs* secAttrs,
                                         const CPVT_WordAttrs* wordAttrs) const {
  if (!m_bRichText) return true;
  if (secAttrs && !CopyAttrsInto(info.pSecProps, *secAttrs)) return false;
  if (wordAttrs && !CopyAttrsInto(info.pWordProps, *wordAttrs)) return false;
  return true;
}

// Does its work once until ResetAll clears the flag. Each early return leaves m_bInitial false, so
// a later call tries again.
void RIRE_VariableText::Initialize() {
  if (m_bInitial) return;
  CPVT_SectionInfo info;
  if (m_bRichText) {
    CPVT_SectionAttrs secAttrs;
    CPVT_WordAttrs wordAttrs;
    wordAttrs.nFontIndex = GetDefaultFontIndex();
    wordAttrs.fFontSize = 18.0f;
    wordAttrs.nHorzScale = 100;
    if (!BuildSectionInfo(info, &secAttrs, &wordAttrs)) return;
  }
  AddSection(CPVT_Place(0, -1, -1), info);
  CSection* first = GetSection(0);
  if (!first) return;
  CPVT_LineInfo line;
  // The first line has no words to measure, so its height comes from the default font at
  // m_fFontSize.
  line.fLineAscent = GetFontAscent(GetDefaultFontIndex(), m_fFontSize);
  line.fLineDescent = GetFontDescent(GetDefaultFontIndex(), m_fFontSize);
  AddLineTo(CPVT_Place(0, -1, -1), line);
  first->ResetLinePlace();
  // Set last, because AddSection would otherwise refuse the first section of single-line text.
  m_bInitial = true;
}

void RIRE_VariableText::ResetAll() {
  m_bInitial = false;
  ClearAllSections();
}

// Replaces the whole text but keeps section 0 as an object. The old text is already gone if
// building the section info fails.
void RIRE_VariableText::SetText(const WCHAR* text, int32_t charset, const CPVT_SectionAttrs* secAttrs,
                                const CPVT_WordAttrs* wordAttrs) {
  DeleteRange(CPVT_Range(GetBeginPlace(), GetEndPlace()));
  // A section that has not been laid out yet hands out its own place as its end, which the
  // range above cannot reach into; whatever is left goes here, so the text starts empty.
  for (int32_t s = m_SectionArray.GetSize() - 1; s >= 1; --s) DeleteSection(s);
  if (CSection* first = GetSection(0)) first->ResetWordArray();

  CPVT_SectionInfo info;
  if (!BuildSectionInfo(info, secAttrs, wordAttrs)) return;
  // The assignment skips records that info lacks, so with null attributes section 0 keeps the ones
  // it had.
  if (CSection* first = GetSection(0)) first->m_SecInfo = info;

  const CQV_WideString copy(text);
  const int32_t length = copy.GetLength();
  CPVT_Place place(0, 0, -1);
  int32_t count = 0;
  for (int32_t i = 0; i < length; ++i) {
    // Breaks count toward the limits too: with a limit of 3, multi-line "a", LF, "bc" ends after
    // b.
    if (m_nLimitChar >= 1 && count >= m_nLimitChar) break;
    if (m_nCharArray >= 1 && count >= m_nCharArray) break;
    uint16_t word = copy.GetAt(i);
    if (word == kTab) word = ' ';
    // In single-line text the break is dropped and reading goes on, so "a", LF, "b" becomes "ab";
    // InsertText stops there instead.
    if (IsLineBreak(word)) {
      if (m_bMultiLine) {
        if (i + 1 < length && IsBreakPartner(word, copy.GetAt(i + 1))) ++i;
        place = CPVT_Place(place.nSecIndex + 1, 0, -1);
        AddSection(place, info);
      }
      ++count;
      continue;
    }
    place = InsertWord(place, word, charset, wordAttrs);
    ++count;
  }
}

// The place is a caret, so the new word takes the following index: after word 4 it is stored as
// word 5, and the place returned is just behind it. When the word is refused the given place comes
// back unchanged, which InsertText reads as the sign to stop.
CPVT_Place RIRE_VariableText::InsertWord(const CPVT_Place& place, uint16_t word, int32_t charset,
                                         const CPVT_WordAttrs* wordAttrs) {
  const int32_t total = GetTotalWords();
  if (m_nLimitChar > 0 && total >= m_nLimitChar) return place;
  if (m_nCharArray > 0 && total >= m_nCharArray) return place;
  // The next line adds one to the index, which would overflow at the largest value.
  if (place.nWordIndex == INT32_MAX) return place;
  const CPVT_Place next(place.nSecIndex, place.nLineIndex, place.nWordIndex + 1);
  CPVT_WordInfo info(word, charset, -1, nullptr);
  if (m_bRichText) {
    info.pWordProps = new CPVT_WordAttrs;
    if (!info.pWordProps) return place;
    if (wordAttrs) *info.pWordProps = *wordAttrs;
    // Overwrites the font index just copied, since the font wanted by the caller is only an input
    // to the lookup for this character.
    info.pWordProps->nFontIndex = GetFontIndexForChar(word, charset, wordAttrs ? wordAttrs->nFontIndex : -1);
  } else {
    info.nFontIndex =
        m_wSubWord ? GetDefaultFontIndex() : GetFontIndexForChar(word, charset, GetDefaultFontIndex());
  }
  bool added = false;
  AddWordAt(next, info, &added);
  return added ? next : place;
}

// Splits a section at the caret. With the caret after word 1 of "abcd", c and d become words 0 and
// 1 of a new section and "ab" stays. The new section takes its attributes from the arguments, not
// from the section being split.
CPVT_Place RIRE_VariableText::InsertSection(const CPVT_Place& place, const CPVT_SectionAttrs* secAttrs,
                                            const CPVT_WordAttrs* wordAttrs) {
  const int32_t total = GetTotalWords();
  if (m_nLimitChar > 0 && total >= m_nLimitChar) return place;
  if (m_nCharArray >= 1 && total >= m_nCharArray) return place;
  if (!m_bMultiLine) return place;
  CPVT_Place normal = place;
  NormalizePlace(normal);
  CSection* section = GetSection(normal.nSecIndex);
  if (!section) return place;
  CPVT_SectionInfo info;
  if (!BuildSectionInfo(info, secAttrs, wordAttrs)) return place;
  const CPVT_Place added(normal.nSecIndex + 1, 0, -1);
  // AddSection does not report failure, so an unchanged count is what shows it; going on would
  // copy words into the wrong section.
  const int32_t before = m_SectionArray.GetSize();
  AddSection(added, info);
  if (m_SectionArray.GetSize() == before) return place;
  CSection* created = GetSection(added.nSecIndex);
  CPVT_Place target(added.nSecIndex, 0, -1);
  for (int32_t w = std::clamp(normal.nWordIndex, -1, section->GetWordCount()) + 1;
       w < section->GetWordCount(); ++w) {
    ++target.nWordIndex;
    created->AddWord(target, *section->GetWord(w));
  }
  // Only now may the right part be cleared, as the loop above copied from it.
  ClearSectionRightWords(normal);
  return added;
}

CPVT_Place RIRE_VariableText::InsertText(const CPVT_Place& place, const WCHAR* text, int32_t charset,
                                         const CPVT_SectionAttrs* secAttrs, const CPVT_WordAttrs* wordAttrs) {
  const CQV_WideString copy(text);
  const int32_t length = copy.GetLength();
  CPVT_Place result = place;
  for (int32_t i = 0; i < length; ++i) {
    const CPVT_Place before = result;
    const uint16_t word = copy.GetAt(i);
    if (word == kTab) {
      result = InsertWord(result, ' ', charset, wordAttrs);
    } else if (IsLineBreak(word)) {
      if (!m_bMultiLine) break;
      if (i + 1 < length && IsBreakPartner(word, copy.GetAt(i + 1))) ++i;
      result = InsertSection(result, secAttrs, wordAttrs);
    } else {
      result = InsertWord(result, word, charset, wordAttrs);
    }
    // An unchanged place means that a limit or a failure refused the character, and the rest of
    // the text is dropped with it.
    if (result == before) break;
  }
  return result;
}

CPVT_Place RIRE_VariableText::DeleteRange(const CPVT_Range& range) {
  const CSection* endSection = GetSection(range.EndPos.nSecIndex);
  // Must be found out before ClearWords, which changes where the section ends.
  const bool endsAtSectionEnd = endSection && range.EndPos == endSection->GetEndPlace();
  ClearWords(range);
  if (range.BeginPos.nSecIndex != range.EndPos.nSecIndex) {
    ClearEmptySections(range);
    // With the range ending inside a section, its remaining words are pulled up to the begin
    // place. With the range ending at the section's end, that section is emptied and removed
    // above, and a join would swallow the paragraph after it.
    if (!endsAtSectionEnd) JoinNextSection(range.BeginPos);
  }
  return range.BeginPos;
}

// Deletes what follows the caret, which itself stays put. If the next place lies in another
// section, it is the break that goes and the two sections are joined; if there is no next place,
// nothing happens.
CPVT_Place RIRE_VariableText::DeleteAt(const CPVT_Place& place) {
  if (!GetSection(place.nSecIndex)) return place;
  const CPVT_Place next = AdjustLineStart(GetNextPlace(place), false);
  if (next.nSecIndex == place.nSecIndex) {
    if (next.nLineIndex != place.nLineIndex || next.nWordIndex != place.nWordIndex)
      m_SectionArray[place.nSecIndex]->ClearWord(next);
  } else {
    JoinNextSection(place);
  }
  return place;
}

CPVT_Place RIRE_VariableText::DeleteNextWord(const CPVT_Place& place) {
  return DeleteAt(AdjustLineStart(place, true));
}

// Deletes the word the caret stands behind and returns the place before it. At the start of a
// section the break is removed instead: a section with words is joined to the previous one, an
// empty one is simply deleted.
CPVT_Place RIRE_VariableText::BackspaceAt(const CPVT_Place& place) {
  CSection* section = GetSection(place.nSecIndex);
  if (!section) return place;
  const CPVT_Place previous = GetPrevPlace(place);
  if (previous.nSecIndex == place.nSecIndex) {
    if (previous.nLineIndex != place.nLineIndex || previous.nWordIndex != place.nWordIndex)
      section->ClearWord(place);
  } else if (previous.nSecIndex == place.nSecIndex - 1) {
    if (section->GetWordCount() > 0)
      JoinNextSection(previous);
    else
      ClearEmptySection(place);
  }
  return previous;
}

CPVT_Place RIRE_VariableText::BackspaceWord(const CPVT_Place& place) {
  return BackspaceAt(AdjustLineStart(place, true));
}
