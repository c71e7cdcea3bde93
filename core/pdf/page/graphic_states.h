// The graphic state a page object was drawn in, as five records shared between objects by
// reference and copied only when a holder changes one (copy on write), plus the interpreter's
// complete current state and the reading of ExtGState dictionaries.
#pragma once

#include <cstdint>

#include "core/graphics/path_data.h"
#include "core/pdf/colour/color_value.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/geometry.h"

class RIRE_ContentInterpreter;
class RIRE_Dictionary;
class RIRE_Array;
class RIRE_Document;
class RIRE_Font;
class RIRE_Object;
class RIRE_Pattern;
class RIRE_TextObject;

// A handle to a record with a share count kept beside it. Copying a handle shares the record;
// MakeWritable gives the holder a private record before it changes anything.
template <class T>
class RIRE_SharedHandle {
 public:
  RIRE_SharedHandle() = default;
  RIRE_SharedHandle(const RIRE_SharedHandle& other) : m_pRecord(other.m_pRecord) {
    if (m_pRecord) ++m_pRecord->m_ShareCount;
  }
  RIRE_SharedHandle& operator=(const RIRE_SharedHandle& other) {
    if (other.m_pRecord) ++other.m_pRecord->m_ShareCount;
    Release();
    m_pRecord = other.m_pRecord;
    return *this;
  }
  ~RIRE_SharedHandle() { Release(); }

  void Release() {
    if (m_pRecord && --m_pRecord->m_ShareCount < 1) delete m_pRecord;
    m_pRecord = nullptr;
  }
  // Null only when memory runs out.
  T* MakeWritable() {
    if (!m_pRecord) {
      m_pRecord = new Shared;
      if (m_pRecord) m_pRecord->m_ShareCount = 1;
      return m_pRecord;
    }
    if (m_pRecord->m_ShareCount >= 2) {
      Shared* copy = new Shared(*m_pRecord);
      if (!copy) return nullptr;
      --m_pRecord->m_ShareCount;
      copy->m_ShareCount = 1;
      m_pRecord = copy;
    }
    return m_pRecord;
  }
  const T* Get() const { return m_pRecord; }
  const T* operator->() const { return m_pRecord; }
  explicit operator bool() const { return m_pRecord != nullptr; }
  bool operator==(const RIRE_SharedHandle& other) const { return m_pRecord == other.m_pRecord; }
  int32_t ShareCount() const { return m_pRecord ? m_pRecord->m_ShareCount : 0; }

 private:
  struct Shared : public T {
    Shared() = default;
    Shared(const Shared& other) : T(other), m_ShareCount(1) {}
    int32_t m_ShareCount = 1;
  };
  Shared* m_pRecord = nullptr;
};

class RIRE_GeneralParams : public CQV_Object {
 public:
  RIRE_GeneralParams();
  RIRE_GeneralParams(const RIRE_GeneralParams& other);
  ~RIRE_GeneralParams();
  RIRE_GeneralParams& operator=(const RIRE_GeneralParams&) = delete;

  // Names of 16 bytes or more leave name and type as they were.
  void SetBlendMode(const CQV_ByteStringView& name);

  char m_BlendMode[16];
  int32_t m_BlendType;
  RIRE_Dictionary* m_pSoftMask;
  CQV_Matrix m_SMaskMatrix;
  float m_StrokeAlpha;
  float m_FillAlpha;
  RIRE_Object* m_pTransferObject;
  void* m_pTransferFunction;  // a counted table of the document's render caches
  RIRE_Document* m_pTransferDocument;
  CQV_Matrix m_Matrix;
  int32_t m_TextKnockout;
  int32_t m_RenderIntent;
  int32_t m_StrokeAdjust;
  int32_t m_AlphaIsShape;
  int32_t m_StrokeOP;
  int32_t m_FillOP;
  int32_t m_OPMode;
  RIRE_Object* m_pBG;
  RIRE_Object* m_pUCR;
  RIRE_Object* m_pHT;
  float m_Flatness;
  float m_Smoothness;
};

class RIRE_ColorParams : public CQV_Object {
 public:
  RIRE_ColorParams() = default;
  RIRE_ColorParams(const RIRE_ColorParams& other);
  RIRE_ColorParams& operator=(const RIRE_ColorParams&) = delete;

  // Takes over one counted reference of space (or none for null).
  void SetFillColor(RIRE_ColorSpace* space, const float* values, int32_t count);
  void SetStrokeColor(RIRE_ColorSpace* space, const float* values, int32_t count);
  void SetFillPattern(RIRE_Pattern* pattern, const float* values, int32_t count);
  void SetStrokePattern(RIRE_Pattern* pattern, const float* values, int32_t count);
  void SetDefault();

  RIRE_ColorValue m_FillColor;
  uint32_t m_FillRGB = 0xFFFFFFFF;
  RIRE_ColorValue m_StrokeColor;
  uint32_t m_StrokeRGB = 0xFFFFFFFF;

 private:
  static void SetColor(RIRE_ColorValue& color, uint32_t& rgb, RIRE_ColorSpace* space, const float* values,
                       int32_t count);
  static void SetPattern(RIRE_ColorValue& color, uint32_t& rgb, RIRE_Pattern* pattern, const float* values,
                         int32_t count);
};

class RIRE_TextParams : public CQV_Object {
 public:
  RIRE_TextParams();
  RIRE_TextParams(const RIRE_TextParams& other);
  ~RIRE_TextParams();
  RIRE_TextParams& operator=(const RIRE_TextParams&) = delete;

  // Takes over one counted reference of font (acquired through the document's font cache for
  // fontDict); the previous font is given back there.
  void SetFont(RIRE_Font* font, RIRE_Document* document, RIRE_Dictionary* fontDict);

  RIRE_Font* m_pFont;
  void* m_pSecond;  // left null
  float m_FontSize;
  float m_CharSpace;
  float m_WordSpace;
  float m_Matrix[4];  // a, c, b, d
  int32_t m_TextMode;
  float m_CTM[4];  // a, c, b, d: the stroke matrix
  RIRE_Document* m_pFontDocument;
  RIRE_Dictionary* m_pFontDict;

 private:
  void ReleaseFont();
};

// Fill types of clip paths.
constexpr uint8_t kClipEvenOdd = 1;
constexpr uint8_t kClipWinding = 2;
// A clip never holds more text entries (objects and run separators) than this.
constexpr int32_t kMaxClipTexts = 1024;

using RIRE_PathHandle = RIRE_SharedHandle<CQV_PathData>;

class RIRE_ClipRecord : public CQV_Object {
 public:
  RIRE_ClipRecord() = default;
  RIRE_ClipRecord(const RIRE_ClipRecord& other);
  ~RIRE_ClipRecord();
  RIRE_ClipRecord& operator=(const RIRE_ClipRecord&) = delete;

  void AppendPath(const RIRE_PathHandle& path, uint8_t type);
  void RemoveLastPath();
  // Takes the objects over; refused (and the objects destroyed) past kMaxClipTexts entries.
  void AppendTexts(RIRE_TextObject** objects, int32_t count);

  int32_t m_PathCount = 0;
  RIRE_PathHandle* m_pPaths = nullptr;
  uint8_t* m_pTypes = nullptr;
  int32_t m_TextCount = 0;
  RIRE_TextObject** m_pTexts = nullptr;
};

class RIRE_ClipPath : public RIRE_SharedHandle<RIRE_ClipRecord> {
 public:
  void AddClipPath(const RIRE_PathHandle& path, uint8_t type, int32_t autoMerge);
  void AppendClipTexts(RIRE_TextObject** objects, int32_t count);
  void Transform(const CQV_Matrix& matrix);
  CQV_FloatRect ComputeClipBox() const;
};

// Kinds of marked-content parameters.
constexpr int32_t kMarkParamNone = 0;
constexpr int32_t kMarkParamPropertiesDict = 1;
constexpr int32_t kMarkParamPropertiesArray = 2;
constexpr int32_t kMarkParamDirectDict = 3;
constexpr int32_t kMarkParamMCID = 4;

class RIRE_MarkEntry : public CQV_Object {
 public:
  RIRE_MarkEntry() = default;
  RIRE_MarkEntry(const RIRE_MarkEntry& other);
  ~RIRE_MarkEntry();
  RIRE_MarkEntry& operator=(const RIRE_MarkEntry&) = delete;

  CQV_ByteString m_Tag;
  int32_t m_ParamKind = kMarkParamNone;
  RIRE_Object* m_pParam = nullptr;
};

using RIRE_MarkHandle = RIRE_SharedHandle<RIRE_MarkEntry>;

class RIRE_MarkRecord : public CQV_Object {
 public:
  RIRE_MarkRecord() = default;
  RIRE_MarkRecord(const RIRE_MarkRecord& other);
  ~RIRE_MarkRecord();
  RIRE_MarkRecord& operator=(const RIRE_MarkRecord&) = delete;

  int32_t m_Count = 0;
  RIRE_MarkHandle* m_pItems = nullptr;
};

class RIRE_MarkStack : public RIRE_SharedHandle<RIRE_MarkRecord> {
 public:
  int32_t CountItems() const { return Get() ? Get()->m_Count : 0; }
  const RIRE_MarkEntry* GetItem(int32_t index) const { return Get()->m_pItems[index].Get(); }
  void PushMark(const CQV_ByteStringView& tag, RIRE_Dictionary* dictionary, int32_t direct);
  void PushMarkArray(const CQV_ByteStringView& tag, RIRE_Array* array);
  void RemoveMarkAt(int32_t index);
  void RemoveMarkByName(const CQV_ByteStringView& tag);
  void PopMark();
  int32_t GetMCID() const;

 private:
  RIRE_MarkEntry* AppendItem(const CQV_ByteStringView& tag);
};

class RIRE_GraphicStates : public CQV_Object {
 public:
  void ShareStatesFrom(const RIRE_GraphicStates& source);

  RIRE_ClipPath m_ClipPath;
  RIRE_SharedHandle<CQV_GraphStateData> m_GraphState;
  RIRE_SharedHandle<RIRE_ColorParams> m_ColorState;
  RIRE_SharedHandle<RIRE_TextParams> m_TextState;
  RIRE_SharedHandle<RIRE_GeneralParams> m_GeneralState;
};

class RIRE_ContentState : public RIRE_GraphicStates {
 public:
  void Copy(const RIRE_ContentState& source);

  // Sets the CTM from its six numbers a b c d e f, kept exactly beside their float copy.
  void SetCTM(const double (&m)[6]);

  CQV_Matrix m_TextMatrix;
  CQV_Matrix m_CTM;
  // The CTM as cm operators and forms compose it, in double precision: composed in floats, pairs
  // of large opposite translations (as graphics packages write them) leave an error of 1e-4 in
  // every object after them; rounded once from this, m_CTM is as near as a float can be.
  double m_ExactCTM[6] = {1, 0, 0, 1, 0, 0};
  CQV_Matrix m_ParentMatrix;
  float m_TextX = 0;
  float m_TextY = 0;
  float m_TextLineX = 0;
  float m_TextLineY = 0;
  float m_TextLeading = 0;
  float m_TextRise = 0;
  float m_TextHorzScale = 1;
};

// product = m1 x m2 (m1 applied first), each as six numbers a b c d e f.
void MultiplyExactMatrices(const double (&m1)[6], const double (&m2)[6], double (&product)[6]);

int32_t BlendTypeFromName(const CQV_ByteStringView& name);
int32_t GetRenderIntent(const CQV_ByteStringView& name);
void ApplyLineDash(RIRE_ContentState* state, RIRE_Array* dashes, float phase, float scale);
void ApplyExtGState(RIRE_ContentState* state, RIRE_Dictionary* dictionary,
                    RIRE_ContentInterpreter* interpreter);
