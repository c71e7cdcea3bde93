// The layout engine behind the text of a form field. It holds the text as sections
// (paragraphs) of words (one UTF-16 code unit each), breaks sections into lines inside the
// layout rectangle, positions every character, and lets a caller walk, edit and hit-test the
// result by places. It knows no fonts: every metric comes from the provider the caller plugs in.
#pragma once

#include <cstdint>

#include "core/pdf/text/variable_text_records.h"
#include "core/runtime/array.h"
#include "core/runtime/geometry.h"
#include "core/runtime/wide_string.h"

// Sections and the iterator appear here only as pointers and references, so their full definitions
// are not needed.
class CSection;
class RIRE_VariableText_Iterator;

// Answers the engine's font questions. Widths, ascents and descents are in thousandths of the
// font size. The engine never owns its provider.
class IPDF_VariableText_Provider {
 public:
  // The engine passes the password character as word when one is set. Style is 0 while a trial
  // font size is measured.
  virtual int32_t GetCharWidth(int32_t fontIndex, uint16_t word, int32_t wordStyle) = 0;
  virtual int32_t GetAscent(int32_t fontIndex) = 0;
  // Expected to be negative for a font that reaches below the baseline: line height is ascent
  // minus descent, so 750 and -250 give 12 at size 12.
  virtual int32_t GetDescent(int32_t fontIndex) = 0;
  virtual int32_t GetFontIndexForChar(uint16_t word, int32_t charset, int32_t preferredIndex) = 0;
  virtual bool IsLatinLetter(uint16_t word) = 0;
  // Used for the height of sections without words in plain text and for the baseline in comb
  // layout.
  virtual int32_t GetDefaultFontIndex() = 0;
  virtual ~IPDF_VariableText_Provider() = default;
};

// A cursor over the engine's content. The engine hands out one shared instance, so code that needs
// a certain position should set it before stepping or reading.
class IPDF_VariableText_Iterator {
 public:
  virtual bool NextWord() = 0;
  virtual bool PrevWord() = 0;
  virtual bool NextLine() = 0;
  virtual bool PrevLine() = 0;
  virtual bool NextSection() = 0;
  virtual bool PrevSection() = 0;
  virtual bool GetWord(CPVT_WordRecord& word) const = 0;
  virtual bool SetWord(const CPVT_WordRecord& word) = 0;
  virtual bool GetLine(CPVT_LineRecord& line) const = 0;
  virtual bool GetSection(CPVT_SectionRecord& section) const = 0;
  virtual bool SetSection(const CPVT_SectionRecord& section) = 0;
  virtual void SetAt(const CPVT_Place& place) = 0;
  virtual void SetAtIndex(int32_t index) = 0;
  virtual const CPVT_Place& GetAt() const = 0;
  virtual ~IPDF_VariableText_Iterator() = default;
};

// The engine's operations. Setters only store their value; it takes effect at the next
// rearrangement.
class IPDF_VariableText {
 public:
  // Returns the provider used until now, null if there was none, so the caller can restore or
  // release it.
  virtual IPDF_VariableText_Provider* SetProvider(IPDF_VariableText_Provider* provider) = 0;
  virtual IPDF_VariableText_Iterator* GetIterator() = 0;
  virtual void SetLayoutRect(const CQV_FloatRect& rect) = 0;
  virtual void SetAlignment(int32_t format) = 0;
  // 0 turns masking off. The stored words stay as they are; the mask only replaces them when
  // widths are measured.
  virtual void SetPasswordChar(uint16_t word) = 0;
  virtual void SetCharLimit(int32_t limit) = 0;
  // 1 or more switches to comb layout, which neither wraps nor applies section alignment; lower
  // values give ordinary line breaking.
  virtual void SetCombCells(int32_t cells) = 0;
  virtual void SetCharSpacing(float spacing) = 0;
  // In percent: 100 leaves widths unchanged. It applies to the character spacing too.
  virtual void SetHorizontalScale(int32_t scale) = 0;
  virtual void SetMultiLine(bool multiLine) = 0;
  virtual void SetAutoWrap(bool autoWrap) = 0;
  // While this is on, each rearrangement of an initialized engine overwrites the font size, so
  // GetFontSize then returns the computed value.
  virtual void SetAutoFontSize(bool autoSize) = 0;
  virtual void SetFontSize(float fontSize) = 0;
  // Added above each line, including the first one of a section.
  virtual void SetLineLeading(float leading) = 0;
  virtual void SetRichText(bool rich) = 0;
  virtual void Initialize() = 0;
  virtual bool IsInitialized() const = 0;
  virtual bool IsRichText() const = 0;
  // The result is top-down and relative to the layout's top-left corner, unlike GetContentRect,
  // which gives page coordinates.
  virtual CQV_FloatRect RearrangeAll() = 0;
  // Only the section indices of the range matter: a section that it touches is typeset as a whole.
  virtual CQV_FloatRect RearrangeRange(const CPVT_Range& range) = 0;
  virtual void ResetAll() = 0;
  virtual void SetText(const WCHAR* text, int32_t charset, const CPVT_SectionAttrs* secAttrs,
                       const CPVT_WordAttrs* wordAttrs) = 0;
  virtual CPVT_Place InsertWord(const CPVT_Place& place, uint16_t word, int32_t charset,
                                const CPVT_WordAttrs* wordAttrs) = 0;
  virtual CPVT_Place InsertSection(const CPVT_Place& place, const CPVT_SectionAttrs* secAttrs,
                                   const CPVT_WordAttrs* wordAttrs) = 0;
  virtual CPVT_Place InsertText(const CPVT_Place& place, const WCHAR* text, int32_t charset,
                                const CPVT_SectionAttrs* secAttrs, const CPVT_WordAttrs* wordAttrs) = 0;
  virtual CPVT_Place DeleteRange(const CPVT_Range& range) = 0;
  virtual CPVT_Place DeleteNextWord(const CPVT_Place& place) = 0;
  virtual CPVT_Place BackspaceWord(const CPVT_Place& place) = 0;
  virtual const CQV_FloatRect& GetLayoutRect() const = 0;
  virtual CQV_FloatRect GetContentRect() const = 0;
  // Counts the breaks between sections as well as the words, which makes it the largest index that
  // PlaceToIndex can give for text with sections.
  virtual int32_t GetTotalWords() const = 0;
  virtual float GetFontSize() const = 0;
  virtual int32_t GetAlignment() const = 0;
  virtual uint16_t GetPasswordChar() const = 0;
  virtual int32_t GetCombCells() const = 0;
  virtual int32_t GetCharLimit() const = 0;
  virtual bool IsMultiLine() const = 0;
  virtual int32_t GetHorizontalScale() const = 0;
  virtual float GetCharSpacing() const = 0;
  virtual CPVT_Place GetBeginPlace() const = 0;
  virtual CPVT_Place GetEndPlace() const = 0;
  virtual CPVT_Place GetPrevPlace(const CPVT_Place& place) const = 0;
  virtual CPVT_Place GetNextPlace(const CPVT_Place& place) const = 0;
  virtual CPVT_Place PlaceFromPoint(const CQV_FloatPoint& point) const = 0;
  // Looks only at the x of the point; the starting line comes from the place.
  virtual CPVT_Place GetUpPlace(const CPVT_Place& place, const CQV_FloatPoint& point) const = 0;
  virtual CPVT_Place GetDownPlace(const CPVT_Place& place, const CQV_FloatPoint& point) const = 0;
  virtual CPVT_Place GetLineBeginPlace(const CPVT_Place& place) const = 0;
  virtual CPVT_Place GetLineEndPlace(const CPVT_Place& place) const = 0;
  virtual CPVT_Place GetSectionBeginPlace(const CPVT_Place& place) const = 0;
  virtual CPVT_Place GetSectionEndPlace(const CPVT_Place& place) const = 0;
  // Changes the place it is given, bringing it into the range of the existing sections.
  virtual void NormalizePlace(CPVT_Place& place) const = 0;
  // Affects only places with word index -1 on a line after the first; others come back unchanged.
  virtual CPVT_Place AdjustLineStart(const CPVT_Place& place, bool towardsPrevious) const = 0;
  // Normalizes a copy first, so a place that is out of range still gives an index and the caller's
  // place is not changed.
  virtual int32_t PlaceToIndex(const CPVT_Place& place) const = 0;
  virtual CPVT_Place IndexToPlace(int32_t index) const = 0;

 protected:
  // Destroyed directly or through its container base, never through this interface.
  ~IPDF_VariableText() = default;
};

// The layout rectangle (page coordinates) and the content rectangle of an editing surface.
class RIRE_EditContainer {
 public:
  virtual ~RIRE_EditContainer() = default;
  virtual void SetLayoutRect(const CQV_FloatRect& rect) { m_rcPlate = rect; }
  virtual const CQV_FloatRect& GetLayoutRect() const { return m_rcPlate; }
  // Stores the rectangle as given, in whatever coordinates the derived class uses; the text engine
  // stores it top-down.
  virtual void SetContentRect(const CQV_FloatRect& rect) { m_rcContent = rect; }
  virtual CQV_FloatRect GetContentRect() const { return m_rcContent; }

 protected:
  // In page coordinates, where y grows upward, so top is the larger value and height is top minus
  // bottom.
  CQV_FloatRect m_rcPlate;
  CQV_FloatRect m_rcContent;
};

// Implements the interface on top of the container's two rectangles. It owns its sections and
// iterator through raw pointers and borrows the provider. Setting a property does not touch
// existing lines, so geometry stays as it was until the next rearrangement.
class RIRE_VariableText : public IPDF_VariableText, public RIRE_EditContainer, public CQV_Object {
 public:
  RIRE_VariableText() = default;
  ~RIRE_VariableText() override;
  // A copy would share the section and iterator pointers, and both destructors would free them.
  RIRE_VariableText(const RIRE_VariableText&) = delete;
  RIRE_VariableText& operator=(const RIRE_VariableText&) = delete;

  IPDF_VariableText_Provider* SetProvider(IPDF_VariableText_Provider* provider) override;
  IPDF_VariableText_Iterator* GetIterator() override;
  // Overrides the method of the same name in both bases, so a call through either one ends here.
  void SetLayoutRect(const CQV_FloatRect& rect) override { m_rcPlate = rect; }
  void SetAlignment(int32_t format) override { m_nAlignment = format; }
  void SetPasswordChar(uint16_t word) override { m_wSubWord = word; }
  void SetCharLimit(int32_t limit) override { m_nLimitChar = limit; }
  void SetCombCells(int32_t cells) override { m_nCharArray = cells; }
  void SetCharSpacing(float spacing) override { m_fCharSpace = spacing; }
  void SetHorizontalScale(int32_t scale) override { m_nHorzScale = scale; }
  void SetMultiLine(bool multiLine) override { m_bMultiLine = multiLine; }
  void SetAutoWrap(bool autoWrap) override { m_bLimitWidth = autoWrap; }
  void SetAutoFontSize(bool autoSize) override { m_bAutoFontSize = autoSize; }
  // Also called by Rearrange with the size it found, when the font size is automatic.
  void SetFontSize(float fontSize) override { m_fFontSize = fontSize; }
  void SetLineLeading(float leading) override { m_fLineLeading = leading; }
  void SetRichText(bool rich) override { m_bRichText = rich; }
  void Initialize() override;
  bool IsInitialized() const override { return m_bInitial; }
  bool IsRichText() const override { return m_bRichText; }
  CQV_FloatRect RearrangeAll() override;
  CQV_FloatRect RearrangeRange(const CPVT_Range& range) override;
  void ResetAll() override;
  void SetText(const WCHAR* text, int32_t charset, const CPVT_SectionAttrs* secAttrs,
               const CPVT_WordAttrs* wordAttrs) override;
  CPVT_Place InsertWord(const CPVT_Place& place, uint16_t word, int32_t charset,
                        const CPVT_WordAttrs* wordAttrs) override;
  CPVT_Place InsertSection(const CPVT_Place& place, const CPVT_SectionAttrs* secAttrs,
                           const CPVT_WordAttrs* wordAttrs) override;
  CPVT_Place InsertText(const CPVT_Place& place, const WCHAR* text, int32_t charset,
                        const CPVT_SectionAttrs* secAttrs, const CPVT_WordAttrs* wordAttrs) override;
  CPVT_Place DeleteRange(const CPVT_Range& range) override;
  CPVT_Place DeleteNextWord(const CPVT_Place& place) override;
  CPVT_Place BackspaceWord(const CPVT_Place& place) override;
  const CQV_FloatRect& GetLayoutRect() const override { return m_rcPlate; }
  // Hides the container's plain getter behind a converted result; internal code that needs the
  // top-down rectangle uses GetStoredContentRect.
  CQV_FloatRect GetContentRect() const override;
  int32_t GetTotalWords() const override;
  float GetFontSize() const override { return m_fFontSize; }
  int32_t GetAlignment() const override { return m_nAlignment; }
  uint16_t GetPasswordChar() const override { return m_wSubWord; }
  int32_t GetCombCells() const override { return m_nCharArray; }
  int32_t GetCharLimit() const override { return m_nLimitChar; }
  bool IsMultiLine() const override { return m_bMultiLine; }
  int32_t GetHorizontalScale() const override { return m_nHorzScale; }
  float GetCharSpacing() const override { return m_fCharSpace; }
  CPVT_Place GetBeginPlace() const override;
  CPVT_Place GetEndPlace() const override;
  CPVT_Place GetPrevPlace(const CPVT_Place& place) const override;
  CPVT_Place GetNextPlace(const CPVT_Place& place) const override;
  CPVT_Place PlaceFromPoint(const CQV_FloatPoint& point) const override;
  CPVT_Place GetUpPlace(const CPVT_Place& place, const CQV_FloatPoint& point) const override;
  CPVT_Place GetDownPlace(const CPVT_Place& place, const CQV_FloatPoint& point) const override;
  CPVT_Place GetLineBeginPlace(const CPVT_Place& place) const override;
  CPVT_Place GetLineEndPlace(const CPVT_Place& place) const override;
  CPVT_Place GetSectionBeginPlace(const CPVT_Place& place) const override;
  CPVT_Place GetSectionEndPlace(const CPVT_Place& place) const override;
  void NormalizePlace(CPVT_Place& place) const override;
  CPVT_Place AdjustLineStart(const CPVT_Place& place, bool towardsPrevious) const override;
  int32_t PlaceToIndex(const CPVT_Place& place) const override;
  CPVT_Place IndexToPlace(int32_t index) const override;

  // What the typesetter, sections and iterator read.
  int32_t GetSectionCount() const { return m_SectionArray.GetSize(); }
  // Returns null for an index out of range. The place methods rely on this when they ask for the
  // section before the first, after the last, or the last of an empty array.
  CSection* GetSection(int32_t index) const {
    return index >= 0 && index < m_SectionArray.GetSize() ? m_SectionArray[index] : nullptr;
  }
  bool IsAutoWrap() const { return m_bLimitWidth; }
  bool IsAutoFontSize() const { return m_bAutoFontSize; }
  // The width before any indent is taken off; the typesetter subtracts that itself.
  float GetLayoutWidth() const { return m_rcPlate.right - m_rcPlate.left; }
  float GetLayoutHeight() const { return m_rcPlate.top - m_rcPlate.bottom; }
  // The stored content rectangle, top-down and relative to the layout's top-left.
  const CQV_FloatRect& GetStoredContentRect() const { return m_rcContent; }

  int32_t GetWordFontIndex(const CPVT_WordInfo& word) const;
  // With fullSize false, a superscript or subscript gives half its attribute size.
  float GetWordFontSize(const CPVT_WordInfo& word, bool fullSize = false) const;
  float GetCharSpace(const CPVT_WordInfo& word) const;
  int32_t GetHorzScale(const CPVT_WordInfo& word) const;
  int32_t GetWordStyle(const CPVT_WordInfo& word) const;
  // Takes every factor as an argument, so that a trial font size can be measured without changing
  // the engine. The overload below fills them in from the word and the engine.
  float GetWordWidth(int32_t fontIndex, uint16_t word, uint16_t subWord, float charSpace, int32_t horzScale,
                     float fontSize, float wordTail, int32_t wordStyle) const;
  float GetWordWidth(const CPVT_WordInfo& word) const;
  float GetFontAscent(int32_t fontIndex, float fontSize) const;
  float GetFontDescent(int32_t fontIndex, float fontSize) const;
  float GetWordAscent(const CPVT_WordInfo& word, bool fullSize = false) const;
  float GetWordDescent(const CPVT_WordInfo& word, bool fullSize = false) const;
  // Section attributes decide this, the indent and the alignment in rich text; otherwise the
  // engine's values apply, with an indent of 0.
  float GetLineLeading(const CPVT_SectionInfo& info) const;
  float GetLineIndent(const CPVT_SectionInfo& info) const;
  int32_t GetSectionAlignment(const CPVT_SectionInfo& info) const;
  // The metrics of a section without words: its word attributes in rich text, else the default
  // font at the engine's size.
  float GetEmptySectionAscent(const CSection& section) const;
  float GetEmptySectionDescent(const CSection& section) const;
  // Gives -1 without a provider, as does GetFontIndexForChar.
  int32_t GetDefaultFontIndex() const;
  int32_t GetFontIndexForChar(uint16_t word, int32_t charset, int32_t preferredIndex) const;

 private:
  // Gives 0 without a provider, so text can still be laid out, though its characters then have no
  // width of their own.
  int32_t GetCharWidth(int32_t fontIndex, uint16_t word, uint16_t subWord, int32_t wordStyle) const;
  void ShiftSectionsFrom(int32_t index);

  // Content building blocks.
  CPVT_Place AddWordAt(const CPVT_Place& place, const CPVT_WordInfo& word, bool* added = nullptr);
  CPVT_Place AddSection(const CPVT_Place& place, const CPVT_SectionInfo& info);
  CPVT_Place AddLineTo(const CPVT_Place& place, const CPVT_LineInfo& info);
  void ClearWords(const CPVT_Range& range);
  bool ClearEmptySection(const CPVT_Place& place);
  void ClearEmptySections(const CPVT_Range& range);
  void JoinNextSection(const CPVT_Place& place);
  void ClearSectionRightWords(const CPVT_Place& place);
  void ClearAllSections();
  void DeleteSection(int32_t index);
  CPVT_Place DeleteAt(const CPVT_Place& place);
  CPVT_Place BackspaceAt(const CPVT_Place& place);
  bool BuildSectionInfo(CPVT_SectionInfo& info, const CPVT_SectionAttrs* secAttrs,
                        const CPVT_WordAttrs* wordAttrs) const;

  // Layout.
  CQV_FloatRect Rearrange(const CPVT_Range& range);
  // Needs the font size to be final: Rearrange settles an automatic size before calling it.
  CQV_FloatRect ArrangeSections(const CPVT_Range& range);
  // Gives 0 if the layout has no width. Runs the breaking pass over the sections for every size it
  // tries, so its cost grows with the length of the text.
  float FindAutoFontSize();
  bool ExceedsLayout(float fontSize);

  // Kept in text order: the position in the array is the section index of a place, and hit-testing
  // relies on the rectangles going downward in the same order. The pointers are owned.
  CQV_TypedArray<CSection*> m_SectionArray;
  int32_t m_nLimitChar = 0;
  // The number of comb cells; 0 means ordinary line breaking.
  int32_t m_nCharArray = 0;
  // Limits automatic sizes to 4 to 12, where single-line text may reach 144. Wrapping has its own
  // flag and does not follow from this one.
  bool m_bMultiLine = false;
  // Lets lines wrap at the layout width. Without it each section stays on one line, however wide.
  bool m_bLimitWidth = false;
  bool m_bAutoFontSize = false;
  // Applies to plain text, to sections without attributes and to comb layout; a rich text section
  // with attributes uses its own.
  int32_t m_nAlignment = kPVTAlignLeft;
  float m_fLineLeading = 0;
  // Added to each character before the horizontal scale is applied.
  float m_fCharSpace = 0;
  int32_t m_nHorzScale = 100;
  // The mask character, with 0 meaning none.
  uint16_t m_wSubWord = 0;
  // Either the caller's size or, with automatic sizing, the result of the last search. Word
  // attributes take precedence in rich text.
  float m_fFontSize = 0;
  // While false, rearranging gives an empty rectangle and GetBeginPlace a default place.
  bool m_bInitial = false;
  bool m_bRichText = false;
  // Borrowed and may be null: font metrics are then 0 and font indices -1. It has to stay alive
  // while it is set.
  IPDF_VariableText_Provider* m_pVTProvider = nullptr;
  // Null until GetIterator is first called; deleted in the destructor.
  RIRE_VariableText_Iterator* m_pVTIterator = nullptr;
};
