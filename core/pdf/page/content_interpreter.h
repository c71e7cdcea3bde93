// Reads content streams byte by byte through a state machine that keeps its state between
// blocks, builds operands, and runs the operators: state changes here, page objects and resource
// lookups in content_objects.cpp.
#pragma once

#include <cstdint>

#include "core/pdf/page/graphic_states.h"
#include "core/runtime/array.h"
#include "core/runtime/binary_buffer.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/engine_object.h"
#include "core/runtime/geometry.h"
#include "core/runtime/text_number.h"

class RIRE_ContentOwner;
class RIRE_Dictionary;
class RIRE_Document;
class RIRE_Image;
class RIRE_Object;
class RIRE_Pattern;
class RIRE_Stream;
class RIRE_TextObject;
class RIRE_ImageObject;

struct RIRE_ParseSettings {
  int32_t m_bTextOnly = 0;
  int32_t m_bMarkedContent = 1;
  int32_t m_bSeparateForms = 1;
  int32_t m_bDecodeInlineImages = 0;  // carried to nested parsing unchanged
};

// Nothing is parsed deeper than this: forms, patterns and glyphs nest at most this many levels.
constexpr int32_t kMaxContentLevel = 40;
constexpr uint32_t kContentBlockSize = 20480;
constexpr int32_t kOperandRingSize = 16;
constexpr int32_t kMaxContainerDepth = 512;

struct RIRE_ContentParam {
  int32_t m_Type;  // 0 object, 2 number, 4 short name
  union {
    struct {
      int32_t m_bInteger;
      union {
        int32_t m_Integer;
        double m_Float;  // as the text reads, for matrices composed exactly
      };
    } m_Number;
    struct {
      int32_t m_Length;
      char m_Buffer[32];
    } m_Name;
    RIRE_Object* m_pObject;
  };
};

class RIRE_ContentInterpreter : public CQV_Object {
 public:
  RIRE_ContentInterpreter();
  ~RIRE_ContentInterpreter();
  RIRE_ContentInterpreter(const RIRE_ContentInterpreter&) = delete;
  RIRE_ContentInterpreter& operator=(const RIRE_ContentInterpreter&) = delete;

  // False when memory runs out. Small buffers serve Type 3 glyph content.
  bool AllocBuffers(int32_t small);
  void PrepareParse(RIRE_Document* document, RIRE_Dictionary* pageResources, RIRE_Dictionary* parentResources,
                    const CQV_Matrix* contentMatrix, RIRE_ContentOwner* holder, RIRE_Dictionary* resources,
                    const CQV_FloatRect* clipBox, const RIRE_ParseSettings* options,
                    const RIRE_ContentState* callerState, int32_t level);
  // PrepareParse for a form XObject: its own resources, its Matrix after the caller's CTM, and its
  // BBox as a clip (outerClip stands when it has none). The clip outline also goes through
  // boxMatrix when one is given. False when memory runs out.
  bool PrepareForm(RIRE_Document* document, RIRE_Dictionary* pageResources, RIRE_Dictionary* parentResources,
                   const CQV_Matrix* contentMatrix, RIRE_ContentOwner* holder, RIRE_Dictionary* form,
                   const CQV_FloatRect* outerClip, const RIRE_ParseSettings* options,
                   const RIRE_ContentState* callerState, int32_t level, const CQV_Matrix* boxMatrix);

  // Tokenizer.
  void Parse(const uint8_t* data, uint32_t size, int32_t objectLimit);
  void EndToken();
  uint8_t* GetBlockBuffer() const { return m_pBlockBuffer; }

  // Operands.
  void AddNumberParam(const char* text, int32_t length);
  void AddNameParam(const char* bytes, int32_t length);
  void AddObjectParam(RIRE_Object* object);
  void ClearAllParams();
  int32_t CountParams() const { return m_ParamCount; }
  float GetNumber(int32_t index);
  double GetExactNumber(int32_t index);
  // Saturated: a file's 1e30 is no integer, and converting it as it stands is undefined.
  int32_t GetInteger(int32_t index);
  CQV_ByteString GetString(int32_t index);
  RIRE_Object* GetObject(int32_t index);
  int32_t OnOperator(const char* keyword, int32_t length);

  // Resources and objects (content_objects.cpp).
  RIRE_Object* FindResourceObj(const CQV_ByteStringView& category, const CQV_ByteStringView& name);
  RIRE_Font* FindFont(const CQV_ByteStringView& name, RIRE_Dictionary** fontDict);
  RIRE_ColorSpace* FindColorSpace(const CQV_ByteStringView& name);
  RIRE_Pattern* FindPattern(const CQV_ByteStringView& name, int32_t shading);
  void ApplyCurrentStates(class RIRE_PageObject* object, int32_t colour, int32_t text, int32_t graph);
  void AddPathObject(int32_t fillType, int32_t stroke);
  void AddTextObject(const CQV_ByteString* strings, float initialKerning, const float* kernings,
                     int32_t count);
  RIRE_ImageObject* AddImageObject(RIRE_Stream* stream, RIRE_Image* image, int32_t inlineImage);
  void AddFormObject(RIRE_Stream* form);
  void OnInlineImage(RIRE_Stream* stream);  // takes the stream over
  void CheckObjectLimit();
  void ApplyTJAdjustment(float kerning);
  void OnChangeTextMatrix();

  // State reached by the operators and the holders.
  RIRE_Document* m_pDocument = nullptr;
  RIRE_Dictionary* m_pPageResources = nullptr;
  RIRE_Dictionary* m_pParentResources = nullptr;
  RIRE_ContentOwner* m_pHolder = nullptr;
  RIRE_Dictionary* m_pResources = nullptr;
  int32_t m_Level = 0;
  CQV_Matrix m_ContentMatrix;
  CQV_FloatRect m_ClipBox;
  RIRE_ParseSettings m_Options;
  int32_t m_bStop = 0;
  // Set with the stop flag when an operator had the wrong operand count: the content was not
  // read to its end, and whoever regenerates it from the objects would lose the rest.
  int32_t m_bStoppedByError = 0;
  void StopOnError() {
    m_bStop = 1;
    m_bStoppedByError = 1;
  }
  int32_t m_bResourceMissing = 0;
  int32_t m_ObjectLimit = -1;
  RIRE_ContentState* m_pCurStates = nullptr;
  CQV_TypedArray<RIRE_ContentState*> m_StateStack;
  RIRE_MarkStack m_CurContentMark;
  CQV_TypedArray<RIRE_TextObject*> m_ClipTexts;
  int32_t m_ClipType = 0;
  CQV_PathPoint* m_pPathPoints = nullptr;
  int32_t m_PathPointCount = 0;
  int32_t m_PathAllocSize = 0;
  float m_PathStartX = 0, m_PathStartY = 0, m_PathCurrentX = 0, m_PathCurrentY = 0;
  RIRE_TextObject* m_pLastTextObject = nullptr;
  CQV_ByteString m_LastImageName;
  RIRE_Image* m_pLastImage = nullptr;  // a counted entry of the document's image cache
  RIRE_Stream* m_pLastImageStream = nullptr;
  int32_t m_bColored = 0;
  float m_Type3Data[6] = {0, 0, 0, 0, 0, 0};
  int32_t m_CompatCount = 0;

  void StartInlineImage();

  // Path construction (content_operators.cpp).
  void AddPathPoint(float x, float y, uint32_t flag);
  void AddPathRect(float x, float y, float w, float h);
  void ClosePath();

 private:
  friend struct RIRE_ContentOperators;
  // Tokenizer helpers (content_tokenizer.cpp).
  void InputByte(uint8_t byte);
  void EndName();
  void EndNumber();
  void EndKeyword();
  void EndHexString();
  void EndLiteralString();
  void AddContainer(RIRE_Object* container, int32_t isDict);
  void CloseContainer(int32_t isDict);
  void CloseAllContainers();
  void AddValue(RIRE_Object* value);
  void InlineDictByte(uint8_t byte);
  void ProcessInlineDict();
  void InlineDataByte(uint8_t byte);
  bool CheckInlineEnd();
  void FinishInlineImage();
  void AppendInlineData(uint8_t byte);
  RIRE_ContentParam& ParamAt(int32_t index);
  RIRE_ContentParam* NewParam();

  int32_t m_State = 0;
  char* m_pWord = nullptr;
  int32_t m_WordLength = 0;
  CQV_BinaryBuffer m_StringBuf;
  int32_t m_StringDepth = 0;
  int32_t m_EscapeState = 0;
  int32_t m_EscapeValue = 0;
  char* m_pKey = nullptr;
  int32_t m_bKeyExpected = 0;
  RIRE_Object** m_pContainers = nullptr;
  int32_t* m_pAttached = nullptr;
  int32_t m_ContainerDepth = 0;
  int32_t m_FlattenDepth = 0;  // brackets of arrays flattened into an operand array
  int32_t m_InlineSub = 0;
  uint8_t m_InlineSaved = 0;
  CQV_BinaryBuffer m_InlineData;
  int32_t m_InlineFill = 0;
  int32_t m_InlineSize = 0;
  RIRE_Dictionary* m_pInlineDict = nullptr;
  int32_t m_bInlineDictOwned = 0;
  RIRE_Dictionary* m_pWorkingDict = nullptr;
  CQV_ByteString m_LastInlineText;
  uint8_t* m_pBlockBuffer = nullptr;
  const uint8_t* m_pBlockPos = nullptr;  // the byte being read, for the inline-image end check
  const uint8_t* m_pBlockEnd = nullptr;
  RIRE_ContentParam m_ParamBuf[kOperandRingSize];
  int32_t m_ParamStart = 0;
  int32_t m_ParamCount = 0;
};

// Expands the inline-image abbreviations of keys and names, in place.
void ExpandInlineImageAbbreviations(RIRE_Dictionary* dictionary);
// The reverse, for writing an inline image: full keys and names become their abbreviations.
void AbbreviateInlineImageDict(RIRE_Dictionary* dictionary);
// The byte count read for an inline image's data before its EI is looked for (the unfiltered
// size its dictionary tells, colour spaces loaded through the document and the resources), or 0
// when that cannot be told and the data runs to the first EI. The writer sizes data by it too.
int32_t InlineImageSize(RIRE_Dictionary* dict, RIRE_Document* document, RIRE_Dictionary* resources);
// The first filter of an inline image's filter entry (a name or an array of names) with its
// parameters, and the last filter's name.
void FirstInlineFilter(RIRE_Dictionary* dict, CQV_ByteString& name, RIRE_Dictionary*& params);
CQV_ByteString LastInlineFilter(RIRE_Dictionary* dict);
// Whether a Flate-first inline image's data, decoded, settles where its EI stands: a decoder
// that cannot tell accepts, as does a decoded size equal to expected.
bool InlineFlateDataEndsHere(RIRE_Dictionary* dict, const uint8_t* data, uint32_t size, int32_t expected);

// Decodes a name's #xx escapes in place; returns the new length. Unlike the document layer's
// DecodeNameEscapes (whose HexDigitValue reads a non-digit as 0), a # not followed by two hex
// digits stays as written.
inline int32_t DecodeContentNameEscapes(char* bytes, int32_t length) {
  int32_t out = 0;
  for (int32_t i = 0; i < length; ++i) {
    const int32_t high =
        bytes[i] == '#' && i + 2 < length ? HexDigitOrNone(static_cast<uint8_t>(bytes[i + 1])) : -1;
    const int32_t low = high >= 0 ? HexDigitOrNone(static_cast<uint8_t>(bytes[i + 2])) : -1;
    if (low >= 0) {
      bytes[out++] = static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      bytes[out++] = bytes[i];
    }
  }
  return out;
}
