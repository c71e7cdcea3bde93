// Walks the laid-out text of a RIRE_VariableText by places and reads characters, lines and
// sections in page coordinates. The engine owns its one iterator.
#pragma once

#include "core/pdf/text/variable_text.h"
#include "core/runtime/engine_object.h"

// Holds no text of its own, only a place and a pointer to the engine, so an edit can leave the
// place pointing at something that is gone.
class RIRE_VariableText_Iterator : public IPDF_VariableText_Iterator, public CQV_Object {
 public:
  explicit RIRE_VariableText_Iterator(RIRE_VariableText* engine) : m_pVT(engine) {}
  ~RIRE_VariableText_Iterator() override = default;
  RIRE_VariableText_Iterator(const RIRE_VariableText_Iterator&) = delete;
  RIRE_VariableText_Iterator& operator=(const RIRE_VariableText_Iterator&) = delete;

  bool NextWord() override;
  bool PrevWord() override;
  bool NextLine() override;
  bool PrevLine() override;
  bool NextSection() override;
  bool PrevSection() override;
  bool GetWord(CPVT_WordRecord& word) const override;
  bool SetWord(const CPVT_WordRecord& word) override;
  bool GetLine(CPVT_LineRecord& line) const override;
  bool GetSection(CPVT_SectionRecord& section) const override;
  bool SetSection(const CPVT_SectionRecord& section) override;
  // Stores the place unchecked; the reading methods return false when no section is found for it.
  void SetAt(const CPVT_Place& place) override { m_CurPos = place; }
  void SetAtIndex(int32_t index) override { m_CurPos = m_pVT->IndexToPlace(index); }
  const CPVT_Place& GetAt() const override { return m_CurPos; }

 private:
  // Starts as no place, so set it or step to a section before reading.
  CPVT_Place m_CurPos;
  // Not owned and used without a null test, so the engine must outlive every call made here.
  RIRE_VariableText* m_pVT;
};
