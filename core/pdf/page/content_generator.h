// Writing a page's or form XObject's object list back into its content stream: the generator's
// life cycle, text runs in BT/ET blocks, clips and marked content, balanced q/Q, and the
// operators of each state record and object kind. Records shared between consecutive objects
// are recognised by identity and write nothing.
#pragma once

#include <cstdint>

#include "core/pdf/page/graphic_states.h"
#include "core/runtime/array.h"
#include "core/runtime/binary_buffer.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/geometry.h"
#include "core/runtime/map.h"
#include "core/runtime/pointer_list.h"

class IQV_FileStream;
class IRIRE_PauseHandler;
class RIRE_ColorValue;
class RIRE_ContentOwner;
class RIRE_Dictionary;
class RIRE_FormContent;
class RIRE_FormObject;
class RIRE_ImageObject;
class RIRE_Object;
class RIRE_Page;
class RIRE_PageObject;
class RIRE_PathObject;
class RIRE_ShadingObject;
class RIRE_Stream;
class RIRE_TextObject;

// Results of RIRE_ContentStreamWriter::Continue.
constexpr int32_t kGenerateFailed = 0;  // nothing stored: memory ran out or there is no stream to hold it
constexpr int32_t kGeneratePaused = 1;
constexpr int32_t kGenerateNotStarted = 4;
constexpr int32_t kGenerateDone = 5;

// Content bytes. Unlike the runtime's text buffer it remembers a failed growth, so that a
// truncated content is never taken for a whole one.
class RIRE_ContentBuffer : public CQV_ByteTextBuffer {
 public:
  RIRE_ContentBuffer& operator<<(const CQV_ByteStringView& text);
  RIRE_ContentBuffer& operator<<(const char* text) { return *this << CQV_ByteStringView(text); }
  RIRE_ContentBuffer& operator<<(const CQV_ByteString& text) { return *this << text.AsView(); }
  RIRE_ContentBuffer& operator<<(int32_t value);
  // The shortest plain text that reads back as the same float (FloatToRoundTripText): numbers
  // rounded to six decimals, three above 10, move thin lines across pixel edges and add up
  // along composed matrices, so content written anew would not draw what was read.
  RIRE_ContentBuffer& operator<<(float value);
  RIRE_ContentBuffer& operator<<(const RIRE_ContentBuffer& other);
  void WriteMatrix(const CQV_Matrix& matrix);
  void WriteName(const CQV_ByteStringView& name);
  void MarkFailed() { m_bFailed = 1; }
  int32_t HasFailed() const { return m_bFailed; }

 private:
  int32_t m_bFailed = 0;
};

class RIRE_ContentStreamWriter : public CQV_Object {
 public:
  explicit RIRE_ContentStreamWriter(RIRE_Page* page);
  explicit RIRE_ContentStreamWriter(RIRE_FormContent* form);
  ~RIRE_ContentStreamWriter();
  RIRE_ContentStreamWriter(const RIRE_ContentStreamWriter&) = delete;
  RIRE_ContentStreamWriter& operator=(const RIRE_ContentStreamWriter&) = delete;

  // 1, or 0 without a holder or when the holder's parse stopped early or failed (its objects are
  // then only part of the content, and writing them would lose the rest).
  int32_t Start(IQV_FileStream* output);
  // kGeneratePaused, kGenerateDone once the content is stored, kGenerateNotStarted before
  // Start, kGenerateFailed when it could not be written whole or has nowhere to go (the stream
  // is then left as it was).
  int32_t Continue(IRIRE_PauseHandler* pause);
  // Everything at once; false as Continue's kGenerateFailed.
  bool GenerateContent();
  // The remaining objects into buffer, nothing stored.
  void GenerateAll(RIRE_ContentBuffer& buffer);

  // Colour operators that set the colour (fill, or stroke with stroke set); empty for a colour
  // without space or values.
  CQV_ByteString GetColorOperator(const RIRE_ColorValue& color, int32_t stroke, int32_t fast);

 private:
  struct ExtGStateName : public CQV_Object {
    CQV_ByteString m_Name;
  };

  void Init(RIRE_ContentOwner* holder, int32_t form);
  void ResetStates();
  void ReleaseStates();
  void PushQ();
  void PopQ();
  void WriteFormPrologue(RIRE_ContentBuffer& buffer);
  RIRE_Stream* TargetStream();
  bool StoreFromOutputFile(RIRE_Stream* target);
  void SpillToOutput(RIRE_ContentBuffer& buffer);

  void ProcessPageObjects(RIRE_ContentBuffer& buffer, IRIRE_PauseHandler* pause, int32_t fast);
  void ProcessPageObject(RIRE_ContentBuffer& buffer, RIRE_PageObject* object, int32_t inClipText,
                         int32_t fast);
  void ProcessClipPath(RIRE_ContentBuffer& buffer, const RIRE_ClipPath& clip, int32_t fast);
  void ProcessContentMarks(RIRE_ContentBuffer& buffer, const RIRE_MarkStack& marks, int32_t fast);
  void CloseMarksBeyond(RIRE_ContentBuffer& buffer, const RIRE_MarkStack& marks);
  void CloseTextRun(RIRE_ContentBuffer& buffer, const RIRE_MarkStack& marks);
  void BeginText(RIRE_ContentBuffer& buffer);
  void EndText(RIRE_ContentBuffer& buffer);
  int32_t TextRunHasMixedMarks(const RIRE_TextObject* text) const;

  // State writers.
  void ProcessColorState(RIRE_ContentBuffer& buffer, const RIRE_SharedHandle<RIRE_ColorParams>& state,
                         int32_t fast);
  void ProcessGraphState(RIRE_ContentBuffer& buffer, const RIRE_SharedHandle<CQV_GraphStateData>& state);
  void ProcessTextState(RIRE_ContentBuffer& buffer, const RIRE_TextObject* text, int32_t inClipText);
  void ProcessGeneralState(RIRE_ContentBuffer& buffer, const RIRE_SharedHandle<RIRE_GeneralParams>& state,
                           int32_t fast);
  // The state's soft mask is set again and is written between a cm of its matrix and the inverse.
  bool WritesSoftMaskMatrix(const RIRE_SharedHandle<RIRE_GeneralParams>& state) const;
  CQV_ByteString RealizeExtGState(const RIRE_GeneralParams* base, const RIRE_GeneralParams* current,
                                  int32_t fast);
  CQV_ByteString FindOrMakeExtGState(const RIRE_GeneralParams* base, const RIRE_GeneralParams* current,
                                     int32_t fast);

  // Object writers.
  void ProcessText(RIRE_ContentBuffer& buffer, const RIRE_TextObject* text, int32_t inClipText);
  void ProcessPath(RIRE_ContentBuffer& buffer, const RIRE_PathObject* path);
  // An image writes nothing without area or source.
  static bool ImageDraws(RIRE_ImageObject* image);
  void ProcessImage(RIRE_ContentBuffer& buffer, RIRE_ImageObject* image, int32_t fast);
  void ProcessInlineImage(RIRE_ContentBuffer& buffer, RIRE_ImageObject* image);
  bool WriteInlineData(RIRE_ContentBuffer& out, const RIRE_Stream* stream, RIRE_Dictionary* dict);
  void ProcessShading(RIRE_ContentBuffer& buffer, const RIRE_ShadingObject* shading, int32_t fast);
  void ProcessForm(RIRE_ContentBuffer& buffer, const RIRE_FormObject* form, int32_t fast);
  // "q m cm " (pushed) unless the matrix is the identity and skipIdentity is set.
  bool OpenMatrix(RIRE_ContentBuffer& buffer, const CQV_Matrix& matrix, int32_t skipIdentity);
  void CloseMatrix(RIRE_ContentBuffer& buffer, const char* text);

  RIRE_ContentOwner* m_pHolder = nullptr;
  IQV_FileStream* m_pOutputFile = nullptr;
  int64_t m_OutputStart = 0;
  int32_t m_bForm = 0;
  int32_t m_CurrentKind = 0;
  int32_t m_PreviousKind = 0;
  int32_t m_CurrentTextBlock = -1;
  int32_t m_bMarksInsideText = 0;
  int32_t m_bMarksClosed = 0;
  RIRE_ClipPath m_LastClipPath;
  RIRE_SharedHandle<CQV_GraphStateData> m_LastGraphState;
  RIRE_SharedHandle<RIRE_TextParams> m_LastTextState;
  RIRE_SharedHandle<RIRE_GeneralParams> m_LastGeneralState;
  RIRE_SharedHandle<RIRE_ColorParams> m_LastColorState;
  RIRE_MarkStack m_LastContentMarks;
  float m_TextPosX = 0;
  float m_TextPosY = 0;
  int32_t m_bStarted = 0;
  CQV_ListPosition m_Position = nullptr;
  RIRE_ContentBuffer m_Buffer;
  int32_t m_OpenQ = 0;  // q written and not yet closed
  int32_t m_bFailed = 0;
  // ExtGState names found for general states written in full (after the states were released,
  // which happens at every Q), so that the search runs once per record.
  CQV_PtrMap m_FullExtGStates{16};
};

// Path operators (re for a rectangle, else m, l, c with h where a figure closes), without the
// painting operator.
void WritePathData(RIRE_ContentBuffer& buffer, const CQV_PathData* path);

// Whether a text's stroke matrix (a, c, b, d) stays out of the content: the identity, by its
// diagonal as the generator has always told it, or a matrix without inverse.
bool IdentityStrokeMatrix(const float* ctm);

// The written text of a float, as read back by a content parser.
float WrittenFloat(float value);
