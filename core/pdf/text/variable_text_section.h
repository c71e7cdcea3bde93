// The lines and paragraphs of variable text. A section owns its characters and its line
// records; the engine owns the sections. Pointers into them do not survive an edit or a layout.
#pragma once

#include <cstdint>

#include "core/pdf/text/variable_text_records.h"
#include "core/runtime/array.h"
#include "core/runtime/engine_object.h"

class RIRE_VariableText;

// One laid-out line: its place (section, line, -1) and its metrics.
class CLine : public CQV_Object {
 public:
  CPVT_Place GetBeginPlace() const { return CPVT_Place(LinePlace.nSecIndex, LinePlace.nLineIndex, -1); }
  CPVT_Place GetEndPlace() const {
    return CPVT_Place(LinePlace.nSecIndex, LinePlace.nLineIndex, m_LineInfo.nEndWordIndex);
  }
  CPVT_Place GetPrevPlace(const CPVT_Place& place) const;
  CPVT_Place GetNextPlace(const CPVT_Place& place) const;

  CPVT_Place LinePlace;
  CPVT_LineInfo m_LineInfo;
};

// The lines of a section. Entries past the count in use are kept for the next layout to
// overwrite and are deleted once a layout is done.
class CLines {
 public:
  CLines() = default;
  ~CLines();
  CLines(const CLines&) = delete;
  CLines& operator=(const CLines&) = delete;

  int32_t GetSize() const { return m_Lines.GetSize(); }
  CLine* GetAt(int32_t index) const {
    return index >= 0 && index < m_Lines.GetSize() ? m_Lines[index] : nullptr;
  }
  // Reuses the entry at the count in use when there is one, else appends a line; returns the
  // line's index, or -1 when no line could be made.
  int32_t Add(const CPVT_LineInfo& info);
  void Empty() { m_nTotal = 0; }
  void RemoveAll();
  void Clear();  // deletes the entries from the count in use to the end

 private:
  CQV_TypedArray<CLine*> m_Lines;
  int32_t m_nTotal = 0;
};

// One paragraph.
class CSection : public CQV_Object {
 public:
  explicit CSection(RIRE_VariableText* engine) : m_pVT(engine) {}
  virtual ~CSection();
  CSection(const CSection&) = delete;
  CSection& operator=(const CSection&) = delete;

  int32_t GetWordCount() const { return m_WordArray.GetSize(); }
  CPVT_WordInfo* GetWord(int32_t index) const {
    return index >= 0 && index < m_WordArray.GetSize() ? m_WordArray[index] : nullptr;
  }

  // Gives the section and each of its lines the section index.
  void ResetLinePlace();
  void SetSectionIndex(int32_t index);
  // Inserts a copy of the word at place.nWordIndex clamped to the words; false when no copy
  // could be made.
  bool AddWord(const CPVT_Place& place, const CPVT_WordInfo& word);
  CPVT_Place AddLine(const CPVT_LineInfo& info);
  void ResetWordArray();

  void ClearWordsInRange(const CPVT_Range& range);
  void ClearLeftWords(int32_t index);
  void ClearRightWords(int32_t index);
  void ClearMidWords(int32_t first, int32_t last);
  void ClearWord(const CPVT_Place& place);

  CQV_FloatRect Rearrange();
  CQV_FloatPoint GetSectionSize(float fontSize);

  CPVT_Place GetBeginPlace() const;
  CPVT_Place GetEndPlace() const;
  CPVT_Place GetPrevPlace(const CPVT_Place& place) const;
  CPVT_Place GetNextPlace(const CPVT_Place& place) const;
  void UpdatePlace(CPVT_Place& place) const;
  CPVT_Place PlaceFromX(float x, const CPVT_Place& lineBegin, const CPVT_Place& lineEnd) const;
  CPVT_Place PlaceFromPoint(const CQV_FloatPoint& point) const;
  CPVT_Place PlaceOnLine(float x, int32_t line) const;

  CPVT_Place SecPlace;
  CPVT_SectionInfo m_SecInfo;
  CLines m_LineArray;
  CQV_TypedArray<CPVT_WordInfo*> m_WordArray;
  RIRE_VariableText* m_pVT;

 private:
  void DeleteWord(int32_t index);
};
