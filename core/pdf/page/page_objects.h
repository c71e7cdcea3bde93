// Page objects: one per drawing operation that survives parsing, each carrying the shared
// graphic state it was drawn in. Text, path, image, shading, form and empty kinds.
#pragma once

#include <cstdint>

#include "core/pdf/page/graphic_states.h"
#include "core/runtime/geometry.h"

class RIRE_FormContent;
class RIRE_Image;
class RIRE_ShadingPattern;

constexpr int32_t kPageObjectText = 1;
constexpr int32_t kPageObjectPath = 2;
constexpr int32_t kPageObjectImage = 3;
constexpr int32_t kPageObjectShading = 4;
constexpr int32_t kPageObjectForm = 5;
constexpr int32_t kPageObjectEmpty = 7;

class RIRE_PageObject : public RIRE_GraphicStates {
 public:
  // Null for a kind that does not exist (0, 6 and anything above 7).
  static RIRE_PageObject* Create(int32_t kind);
  virtual void Transform(const CQV_Matrix& matrix) = 0;
  virtual void CopyData(const RIRE_PageObject* source);
  virtual ~RIRE_PageObject() = default;

  // Objects of another kind are left alone; content marks are not copied.
  void Copy(const RIRE_PageObject* source);
  RIRE_PageObject* Clone() const;
  // The box (transformed when a matrix is given) as the smallest enclosing integer rectangle.
  CQV_Rect GetBBox(const CQV_Matrix* matrix) const;

  int32_t m_Type = 0;
  float m_Left = 0;
  float m_Right = 0;
  float m_Top = 0;
  float m_Bottom = 0;
  RIRE_MarkStack m_ContentMark;
};

class RIRE_PathObject : public RIRE_PageObject {
 public:
  RIRE_PathObject() { m_Type = kPageObjectPath; }
  void Transform(const CQV_Matrix& matrix) override;
  void CopyData(const RIRE_PageObject* source) override;
  void ComputeBounds();

  RIRE_PathHandle m_Path;
  int32_t m_FillType = 0;
  int32_t m_bStroke = 0;
  CQV_Matrix m_Matrix;
};

class RIRE_ShadingObject : public RIRE_PageObject {
 public:
  RIRE_ShadingObject() { m_Type = kPageObjectShading; }
  ~RIRE_ShadingObject() override;
  void Transform(const CQV_Matrix& matrix) override;
  void CopyData(const RIRE_PageObject* source) override;

  RIRE_ShadingPattern* m_pShading = nullptr;  // one counted reference of the pattern cache
  CQV_Matrix m_Matrix;
};

class RIRE_FormObject : public RIRE_PageObject {
 public:
  RIRE_FormObject() { m_Type = kPageObjectForm; }
  ~RIRE_FormObject() override;
  void Transform(const CQV_Matrix& matrix) override;
  void CopyData(const RIRE_PageObject* source) override;
  void ComputeBounds();

  RIRE_FormContent* m_pForm = nullptr;  // owned
  CQV_Matrix m_Matrix;
};

class RIRE_EmptyObject : public RIRE_PageObject {
 public:
  RIRE_EmptyObject() { m_Type = kPageObjectEmpty; }
  void Transform(const CQV_Matrix&) override {}
};

// The kerning marker code among a text object's codes.
constexpr uint32_t kTextKerningMarker = 0xFFFFFFFF;

class RIRE_TextObject : public RIRE_PageObject {
 public:
  RIRE_TextObject() { m_Type = kPageObjectText; }
  ~RIRE_TextObject() override;
  void Transform(const CQV_Matrix& matrix) override;
  void CopyData(const RIRE_PageObject* source) override;

  // Codes of each string as the text state's font splits them, with a kerning marker between
  // two segments (its kerning stored just before it); real glyphs' positions are left zero.
  void SetCodeRuns(const CQV_ByteString* strings, const float* kernings, int32_t count);
  void SetText(const CQV_ByteString& string);
  // count codes (markers included) and count - 1 positions; 0 leaves no codes.
  void SetData(int32_t count, const uint32_t* codes, const float* positions, float x, float y);
  // No codes; the box collapses onto the position.
  void SetEmpty();
  void SetPosition(float x, float y);
  void SetTextState(const RIRE_SharedHandle<RIRE_TextParams>& state);
  // The box of the index-th real glyph in text space (unscaled along the run, from the origin).
  CQV_FloatRect GetCharRect(int32_t index) const;
  // Lays the glyphs out with the font's widths: each glyph's offset along the writing direction,
  // the box, and the advance of the whole run (x for horizontal writing, y for vertical).
  void CalcPositionData(float* advanceX, float* advanceY, float horzScale, int32_t level);
  // Two floats for each real glyph: its offset and its offset plus its advance.
  void CalcCharPos(float* output) const;
  void GetTextMatrix(CQV_Matrix& matrix) const;
  int32_t CountChars() const;
  uint32_t CodeAt(int32_t index) const;

  int32_t m_nChars = 0;
  uint32_t m_SingleCode = 0;
  uint32_t* m_pCodes = nullptr;   // when more than one
  float* m_pPositions = nullptr;  // m_nChars - 1 entries
  float m_PosX = 0;
  float m_PosY = 0;
  int32_t m_TextBlock = 0;

 private:
  void FreeArrays();
  bool AllocArrays(int32_t count);
  float GlyphAdvance(uint32_t code, int32_t level) const;
};

class RIRE_ImageObject : public RIRE_PageObject {
 public:
  RIRE_ImageObject() { m_Type = kPageObjectImage; }
  ~RIRE_ImageObject() override;
  void Transform(const CQV_Matrix& matrix) override;
  void CopyData(const RIRE_PageObject* source) override;
  void ComputeBounds();
  // Takes over image: a counted entry of the document's image cache, or (owned) an image of
  // its own for an inline stream.
  void SetImage(RIRE_Image* image, int32_t owned);
  RIRE_Image* GetImage() const { return m_pImage; }

  CQV_Matrix m_Matrix;

 private:
  void ReleaseImage();
  RIRE_Image* m_pImage = nullptr;
  int32_t m_bOwnsImage = 0;
};
