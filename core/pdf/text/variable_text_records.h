// The records of variable text: places in the laid-out text, the attribute records of rich text,
// and the per-character and per-line metrics the typesetter fills in. Coordinates inside the
// engine are top-down: x to the right from a section's left edge, y downward from the top.
#pragma once

#include <cstdint>

#include "core/runtime/engine_object.h"
#include "core/runtime/geometry.h"

// A caret position: just after the word with the word index; word -1 is before the line's
// first word. (-1, -1, -1) is no place.
struct CPVT_Place {
  int32_t nSecIndex = -1;
  int32_t nLineIndex = -1;
  int32_t nWordIndex = -1;

  CPVT_Place() = default;
  CPVT_Place(int32_t section, int32_t line, int32_t word)
      : nSecIndex(section), nLineIndex(line), nWordIndex(word) {}

  void Default() { nSecIndex = nLineIndex = nWordIndex = -1; }
  bool operator==(const CPVT_Place& other) const {
    return nSecIndex == other.nSecIndex && nLineIndex == other.nLineIndex && nWordIndex == other.nWordIndex;
  }
  bool operator!=(const CPVT_Place& other) const { return !(*this == other); }
  // Section first, then line, then word.
  bool operator<(const CPVT_Place& other) const {
    if (nSecIndex != other.nSecIndex) return nSecIndex < other.nSecIndex;
    if (nLineIndex != other.nLineIndex) return nLineIndex < other.nLineIndex;
    return nWordIndex < other.nWordIndex;
  }
  bool operator>(const CPVT_Place& other) const { return other < *this; }
  bool operator<=(const CPVT_Place& other) const { return !(other < *this); }
  bool operator>=(const CPVT_Place& other) const { return !(*this < other); }
};

// Begin never exceeds end: Set swaps places given the wrong way round.
struct CPVT_Range {
  CPVT_Place BeginPos;
  CPVT_Place EndPos;

  CPVT_Range() = default;
  CPVT_Range(const CPVT_Place& begin, const CPVT_Place& end) { Set(begin, end); }
  void Set(const CPVT_Place& begin, const CPVT_Place& end) {
    if (begin > end) {
      BeginPos = end;
      EndPos = begin;
    } else {
      BeginPos = begin;
      EndPos = end;
    }
  }
};

enum : int32_t { kPVTScriptNormal = 0, kPVTScriptSuper = 1, kPVTScriptSub = 2 };
enum : int32_t { kPVTAlignLeft = 0, kPVTAlignCenter = 1, kPVTAlignRight = 2 };

// The attributes of one character of rich text. A record made without a source has font index
// -1 and every other field 0.
struct CPVT_WordAttrs : public CQV_Object {
  int32_t nFontIndex = -1;
  float fFontSize = 0;
  uint32_t dwOpaque = 0;  // kept for the caller, never read here
  int32_t nScriptType = kPVTScriptNormal;
  int32_t nWordStyle = 0;
  float fCharSpace = 0;
  int32_t nHorzScale = 0;
};

// The attributes of one paragraph of rich text.
struct CPVT_SectionAttrs : public CQV_Object {
  float fLineLeading = 0;
  float fLineIndent = 0;
  int32_t nAlignment = kPVTAlignLeft;
};

// One character with its position relative to its section.
class CPVT_WordInfo : public CQV_Object {
 public:
  CPVT_WordInfo() = default;
  CPVT_WordInfo(uint16_t word, int32_t charset, int32_t fontIndex, CPVT_WordAttrs* attrs)
      : Word(word), nCharset(charset), nFontIndex(fontIndex), pWordProps(attrs) {}
  virtual ~CPVT_WordInfo();
  CPVT_WordInfo(const CPVT_WordInfo&) = delete;
  CPVT_WordInfo& operator=(const CPVT_WordInfo&) = delete;

  // Copies every scalar; the attributes are copied into this word's own record (made when it
  // has none) when the source has some, and kept as they are when it has none. False only when
  // a needed record could not be made.
  bool CopyFrom(const CPVT_WordInfo& source);

  uint16_t Word = 0;
  int32_t nCharset = 0;
  float fWordX = 0;
  float fWordY = 0;
  float fWordTail = 0;  // extra advance after the character, used by comb layout
  int32_t nFontIndex = -1;
  CPVT_WordAttrs* pWordProps = nullptr;  // owned; null unless the text is rich
};

struct CPVT_LineInfo {
  int32_t nTotalWord = 0;
  int32_t nBeginWordIndex = -1;
  int32_t nEndWordIndex = -1;
  float fLineX = 0;
  float fLineY = 0;  // the baseline
  float fLineWidth = 0;
  float fLineAscent = 0;
  float fLineDescent = 0;  // negative or zero
};

// A section's rectangle (top-down, relative to the content origin), its line count and the
// attribute records that the section and its new words take.
class CPVT_SectionInfo : public CQV_Object {
 public:
  CPVT_SectionInfo() = default;
  virtual ~CPVT_SectionInfo();
  CPVT_SectionInfo(const CPVT_SectionInfo&) = delete;

  // Copies the rectangle and line count and deep-copies each record the source has; a record
  // the source lacks stays as it is here.
  CPVT_SectionInfo& operator=(const CPVT_SectionInfo& source);

  CQV_FloatRect rcSection;
  int32_t nTotalLine = 0;
  CPVT_SectionAttrs* pSecProps = nullptr;  // owned
  CPVT_WordAttrs* pWordProps = nullptr;    // owned
};

// Copies an attribute record into *target, making the target record when there is none.
template <typename Attrs>
bool CopyAttrsInto(Attrs*& target, const Attrs& source) {
  if (!target) {
    target = new Attrs;
    if (!target) return false;
  }
  *target = source;
  return true;
}

// What the iterator hands out, in page coordinates (y upward).
struct CPVT_WordRecord {
  uint16_t Word = 0;
  int32_t nCharset = 0;
  CPVT_Place WordPlace;
  CQV_FloatPoint ptWord;  // the origin, on the baseline
  float fAscent = 0;
  float fDescent = 0;
  float fWidth = 0;
  int32_t nFontIndex = -1;
  float fFontSize = 0;
  CPVT_WordAttrs WordProps;
};

struct CPVT_LineRecord {
  CPVT_Place lineplace;
  CPVT_Place lineEnd;
  CQV_FloatPoint ptLine;  // the line's left end on its baseline
  float fLineWidth = 0;
  float fLineAscent = 0;
  float fLineDescent = 0;
};

struct CPVT_SectionRecord {
  CPVT_Place secplace;
  CQV_FloatRect rcSection;
  CPVT_SectionAttrs SecProps;
  CPVT_WordAttrs WordProps;
};
