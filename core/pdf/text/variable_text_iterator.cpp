/*
 * Keeps one current place in the text, which the stepping methods move and the reading and writing
 * methods use to find a character, line or section. A step that returns false leaves the place
 * where it was. Each read looks the data up in the engine again and converts it from section
 * coordinates to page coordinates, so records show the layout as it is at the time of the call.
 * Writes change attributes only and start no layout.
 */
#include "core/pdf/text/variable_text_iterator.h"

#include "core/pdf/text/variable_text_section.h"

bool RIRE_VariableText_Iterator::NextWord() {
  if (m_CurPos == m_pVT->GetEndPlace()) return false;
  m_CurPos = m_pVT->GetNextPlace(m_CurPos);
  return true;
}

bool RIRE_VariableText_Iterator::PrevWord() {
  if (m_CurPos == m_pVT->GetBeginPlace()) return false;
  m_CurPos = m_pVT->GetPrevPlace(m_CurPos);
  return true;
}

bool RIRE_VariableText_Iterator::NextLine() {
  const CSection* section = m_pVT->GetSection(m_CurPos.nSecIndex);
  if (!section) return false;
  if (m_CurPos.nLineIndex < section->m_LineArray.GetSize() - 1) {
    m_CurPos = CPVT_Place(m_CurPos.nSecIndex, m_CurPos.nLineIndex + 1, -1);
    return true;
  }
  if (m_CurPos.nSecIndex < m_pVT->GetSectionCount() - 1) {
    m_CurPos = CPVT_Place(m_CurPos.nSecIndex + 1, 0, -1);
    return true;
  }
  return false;
}

bool RIRE_VariableText_Iterator::PrevLine() {
  if (!m_pVT->GetSection(m_CurPos.nSecIndex)) return false;
  if (m_CurPos.nLineIndex > 0) {
    m_CurPos = CPVT_Place(m_CurPos.nSecIndex, m_CurPos.nLineIndex - 1, -1);
    return true;
  }
  // A previous section that has no lines yet gives line index -1.
  if (const CSection* previous = m_pVT->GetSection(m_CurPos.nSecIndex - 1)) {
    m_CurPos = CPVT_Place(m_CurPos.nSecIndex - 1, previous->m_LineArray.GetSize() - 1, -1);
    return true;
  }
  return false;
}

bool RIRE_VariableText_Iterator::NextSection() {
  // From the default place, with section index -1, this passes as soon as one section exists and
  // moves to section 0.
  if (m_CurPos.nSecIndex >= m_pVT->GetSectionCount() - 1) return false;
  m_CurPos = CPVT_Place(m_CurPos.nSecIndex + 1, 0, -1);
  return true;
}

bool RIRE_VariableText_Iterator::PrevSection() {
  if (m_CurPos.nSecIndex < 1) return false;
  m_CurPos = CPVT_Place(m_CurPos.nSecIndex - 1, 0, -1);
  return true;
}

// The place is filled in even when false is returned. The line must exist too, although none of
// its data is read.
bool RIRE_VariableText_Iterator::GetWord(CPVT_WordRecord& record) const {
  record.WordPlace = m_CurPos;
  const CSection* section = m_pVT->GetSection(m_CurPos.nSecIndex);
  if (!section || !section->m_LineArray.GetAt(m_CurPos.nLineIndex)) return false;
  const CPVT_WordInfo* word = section->GetWord(m_CurPos.nWordIndex);
  if (!word) return false;
  const CQV_FloatRect& layout = m_pVT->GetLayoutRect();
  const CQV_FloatRect& rect = section->m_SecInfo.rcSection;
  record.Word = word->Word;
  record.nCharset = word->nCharset;
  record.fWidth = m_pVT->GetWordWidth(*word);
  // Section offsets grow downward and page y grows upward, hence the subtraction: with layout.top
  // 700, rect.top 20 and fWordY 12 the baseline is at 668.
  record.ptWord =
      CQV_FloatPoint(word->fWordX + rect.left + layout.left, layout.top - (rect.top + word->fWordY));
  record.fAscent = m_pVT->GetWordAscent(*word);
  record.fDescent = m_pVT->GetWordDescent(*word);
  // Plain text leaves WordProps as the caller passed it, so a reused record still shows the
  // earlier attributes.
  if (word->pWordProps) record.WordProps = *word->pWordProps;
  record.nFontIndex = m_pVT->GetWordFontIndex(*word);
  record.fFontSize = m_pVT->GetWordFontSize(*word);
  return true;
}

// Writes back the attributes only; character, charset, font index and position in the record are
// ignored. A word without attributes is left alone and still gives true.
bool RIRE_VariableText_Iterator::SetWord(const CPVT_WordRecord& record) {
  const CSection* section = m_pVT->GetSection(m_CurPos.nSecIndex);
  if (!section) return false;
  CPVT_WordInfo* word = section->GetWord(m_CurPos.nWordIndex);
  if (!word) return false;
  if (word->pWordProps) *word->pWordProps = record.WordProps;
  return true;
}

bool RIRE_VariableText_Iterator::GetLine(CPVT_LineRecord& record) const {
  record.lineplace = CPVT_Place(m_CurPos.nSecIndex, m_CurPos.nLineIndex, -1);
  const CSection* section = m_pVT->GetSection(m_CurPos.nSecIndex);
  if (!section) return false;
  const CLine* line = section->m_LineArray.GetAt(m_CurPos.nLineIndex);
  if (!line) return false;
  const CQV_FloatRect& layout = m_pVT->GetLayoutRect();
  const CQV_FloatRect& rect = section->m_SecInfo.rcSection;
  record.ptLine = CQV_FloatPoint(line->m_LineInfo.fLineX + rect.left + layout.left,
                                 layout.top - (line->m_LineInfo.fLineY + rect.top));
  record.fLineWidth = line->m_LineInfo.fLineWidth;
  record.fLineAscent = line->m_LineInfo.fLineAscent;
  record.fLineDescent = line->m_LineInfo.fLineDescent;
  record.lineEnd = line->GetEndPlace();
  return true;
}

bool RIRE_VariableText_Iterator::GetSection(CPVT_SectionRecord& record) const {
  record.secplace = CPVT_Place(m_CurPos.nSecIndex, 0, -1);
  const CSection* section = m_pVT->GetSection(m_CurPos.nSecIndex);
  if (!section) return false;
  const CQV_FloatRect& layout = m_pVT->GetLayoutRect();
  const CQV_FloatRect& rect = section->m_SecInfo.rcSection;
  // The flip swaps the order of the edges: with layout.top 700, an inner top of 20 and bottom of
  // 50 become 680 and 650.
  record.rcSection = CQV_FloatRect(layout.left + rect.left, layout.left + rect.right,
                                   layout.top - rect.bottom, layout.top - rect.top);
  if (section->m_SecInfo.pSecProps) record.SecProps = *section->m_SecInfo.pSecProps;
  if (section->m_SecInfo.pWordProps) record.WordProps = *section->m_SecInfo.pWordProps;
  return true;
}

// Only attribute records the section already has are overwritten; none is made, and the rectangle
// in the record is ignored.
bool RIRE_VariableText_Iterator::SetSection(const CPVT_SectionRecord& record) {
  CSection* section = m_pVT->GetSection(m_CurPos.nSecIndex);
  if (!section) return false;
  if (section->m_SecInfo.pSecProps) *section->m_SecInfo.pSecProps = record.SecProps;
  if (section->m_SecInfo.pWordProps) *section->m_SecInfo.pWordProps = record.WordProps;
  return true;
}
