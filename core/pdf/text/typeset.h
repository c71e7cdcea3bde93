// Line breaking, alignment and comb layout of one section of variable text, and the character
// classes the break rules rest on. Every coordinate is top-down (see variable_text_records.h).
#pragma once

#include <cstdint>

#include "core/runtime/geometry.h"

class CSection;
class RIRE_VariableText;

bool IsSpaceChar(uint16_t word);
bool IsDigitChar(uint16_t word);
bool IsLatinChar(uint16_t word);
bool IsCJKChar(uint16_t word);
bool IsOpeningChar(uint16_t word);
bool IsTrailingPunct(uint16_t word);
bool IsJoinerChar(uint16_t word);
bool IsCurrencyChar(uint16_t word);
bool IsPrefixChar(uint16_t word);
// May a line end between the two characters?
bool CanBreakBetween(uint16_t previous, uint16_t current);

// a exceeds b by at least 0.0001: closer values count as equal.
bool IsFloatGreater(float a, float b);
bool IsFloatSmaller(float a, float b);

// The automatic font sizes, smallest first.
inline constexpr float kAutoFontSizeTable[] = {4,  6,  8,  9,  10, 12, 14, 18,  20,  25,  30,  35, 40,
                                               45, 50, 55, 60, 70, 80, 90, 100, 110, 120, 130, 144};
inline constexpr int32_t kAutoFontSizeCount = 25;
inline constexpr int32_t kAutoFontSizeMultiLineCount = 6;

class CTypeset {
 public:
  explicit CTypeset(CSection* section);
  virtual ~CTypeset() = default;

  // Breaks, aligns and positions the section (or lays it out in comb cells); returns its
  // rectangle.
  CQV_FloatRect Typeset();
  // The size the section would take at the font size, without touching its line records.
  CQV_FloatPoint MeasureSection(float fontSize);

 private:
  CQV_FloatRect BreakLines(bool record, float fontSize);
  CQV_FloatRect PositionLines();
  CQV_FloatRect LayoutComb();

  RIRE_VariableText* m_pVT;
  CSection* m_pSection;
  CQV_FloatRect m_rcRet;
};
