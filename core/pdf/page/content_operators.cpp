// The interpreter's set-up, its operand ring, the operator table and every operator that only
// changes state: graphic state, colour, path construction, clipping, text state and positioning.
#include "core/pdf/page/content_interpreter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/pdf/colour/color_space.h"
#include "core/pdf/colour/pattern.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_object.h"
#include "core/pdf/page/content_handlers.h"
#include "core/pdf/page/content_owner.h"
#include "core/pdf/page/four_byte_key.h"
#include "core/pdf/page/page_objects.h"
#include "core/runtime/memory_manager.h"

// Turns content stream operators into changes of the interpreter's current state. Operands are
// pushed into a ring as they are read; OnOperator then looks the keyword up in a sorted table and
// calls a handler, which reads its operands by distance from the newest one. Handlers write to
// m_pCurStates, which q and Q copy to and from m_StateStack, or to the point array of the path
// under construction. AllocBuffers supplies the working buffers and PrepareParse the state; until
// that state exists, operators are recognised but not run. Any change to the matrices behind text
// has to be followed by OnChangeTextMatrix, which refreshes the combined matrix held in the text
// state.
RIRE_ContentInterpreter::RIRE_ContentInterpreter() {}

// Operands go first because the ring owns the objects in its slots. The container array must still
// exist while CloseAllContainers runs, so it is freed only after that call.
RIRE_ContentInterpreter::~RIRE_ContentInterpreter() {
  ClearAllParams();
  if (m_pContainers) {
    CloseAllContainers();
    CoreMemFree(m_pContainers);
  }
  CoreMemFree(m_pAttached);
  CoreMemFree(m_pWord);
  CoreMemFree(m_pKey);
  CoreMemFree(m_pBlockBuffer);
  CoreMemFree(m_pPathPoints);
  // The inline dictionary is released only when the ownership flag is set; otherwise another
  // holder is responsible for it. The working dictionary has no such flag and is released whenever
  // it is present.
  if (m_pInlineDict && m_bInlineDictOwned) RIRE_Object::Release(m_pInlineDict);
  if (m_pWorkingDict) RIRE_Object::Release(m_pWorkingDict);
  // States saved by q without a matching Q are still on the stack here, and clip texts remain if
  // no ET consumed them.
  for (int32_t i = 0; i < m_StateStack.GetSize(); ++i) delete m_StateStack[i];
  for (int32_t i = 0; i < m_ClipTexts.GetSize(); ++i) delete m_ClipTexts[i];
  delete m_pCurStates;
  // The cached image is handed back through the document's page caches, keyed by its stream,
  // rather than deleted.
  if (m_pLastImage && m_pDocument && m_pDocument->GetPageCaches())
    m_pDocument->GetPageCaches()->ReleaseImage(m_pLastImageStream);
}

// Returns false if one of the buffers could not be had. Those already obtained stay in their
// members, where the destructor frees them. A nonzero small only lowers the size estimates of the
// two growing buffers; the fixed buffers keep their size.
bool RIRE_ContentInterpreter::AllocBuffers(int32_t small) {
  m_pContainers = static_cast<RIRE_Object**>(CoreMemAlloc(sizeof(RIRE_Object*) * kMaxContainerDepth));
  m_pAttached = static_cast<int32_t*>(CoreMemAlloc(sizeof(int32_t) * kMaxContainerDepth));
  m_pWord = static_cast<char*>(CoreMemAlloc(257));
  m_pKey = static_cast<char*>(CoreMemAlloc(257));
  m_pBlockBuffer = static_cast<uint8_t*>(CoreMemAlloc(kContentBlockSize));
  if (!m_pContainers || !m_pAttached || !m_pWord || !m_pKey || !m_pBlockBuffer) return false;
  CoreMemSet(m_pContainers, 0, sizeof(RIRE_Object*) * kMaxContainerDepth);
  CoreMemSet(m_pAttached, 0, sizeof(int32_t) * kMaxContainerDepth);
  CoreMemSet(m_pWord, 0, 257);
  CoreMemSet(m_pKey, 0, 257);
  CoreMemSet(m_pBlockBuffer, 0, kContentBlockSize);
  m_StringBuf.EstimateSize(small ? 256 : 1024, small ? 256 : 1024);
  m_InlineData.EstimateSize(small ? 100 : 20480, 0);
  return true;
}

// Resets the interpreter for one run of content. A null matrix, clip box or options pointer leaves
// the member as it was. callerState must not be this object's own m_pCurStates, because that is
// deleted before the copy is made.
void RIRE_ContentInterpreter::PrepareParse(RIRE_Document* document, RIRE_Dictionary* pageResources,
                                           RIRE_Dictionary* parentResources, const CQV_Matrix* contentMatrix,
                                           RIRE_ContentOwner* holder, RIRE_Dictionary* resources,
                                           const CQV_FloatRect* clipBox, const RIRE_ParseSettings* options,
                                           const RIRE_ContentState* callerState, int32_t level) {
  m_pDocument = document;
  m_pPageResources = pageResources;
  m_pParentResources = parentResources;
  if (contentMatrix) m_ContentMatrix = *contentMatrix;
  m_pHolder = holder;
  // The nearest resources win: the content's own, then the parent's, then the page's.
  m_pResources = resources ? resources : parentResources ? parentResources : pageResources;
  if (clipBox) m_ClipBox = *clipBox;
  if (options) m_Options = *options;
  m_Level = level;
  m_bColored = 0;
  for (float& value : m_Type3Data) value = 0;
  delete m_pCurStates;
  m_pCurStates = new RIRE_ContentState;
  if (!m_pCurStates) return;
  if (callerState) {
    m_pCurStates->Copy(*callerState);
  } else {
    // Without a caller's state to inherit, each of the four shared groups gets data of its own, so
    // that later reads through Get find something.
    m_pCurStates->m_GeneralState.MakeWritable();
    m_pCurStates->m_GraphState.MakeWritable();
    m_pCurStates->m_TextState.MakeWritable();
    m_pCurStates->m_ColorState.MakeWritable();
  }
  if (m_pAttached) CoreMemSet(m_pAttached, 0, sizeof(int32_t) * kMaxContainerDepth);
  m_ObjectLimit = -1;
}

// Operands.

RIRE_ContentParam* RIRE_ContentInterpreter::NewParam() {
  if (m_ParamCount < kOperandRingSize) {
    RIRE_ContentParam* param = &m_ParamBuf[(m_ParamStart + m_ParamCount) % kOperandRingSize];
    ++m_ParamCount;
    return param;
  }
  RIRE_ContentParam* oldest = &m_ParamBuf[m_ParamStart];
  // Type 0 slots own their object, so it has to be released before the slot is overwritten.
  if (oldest->m_Type == 0 && oldest->m_pObject) RIRE_Object::Release(oldest->m_pObject);
  m_ParamStart = (m_ParamStart + 1) % kOperandRingSize;
  return oldest;
}

// Index 0 is the newest operand, and higher indexes go back in time. With a start of 3 and a count
// of 2, index 0 is slot 4 and index 1 is slot 3. There is no range check here; the getters test
// the index first.
RIRE_ContentParam& RIRE_ContentInterpreter::ParamAt(int32_t index) {
  return m_ParamBuf[(m_ParamStart + m_ParamCount - 1 - index) % kOperandRingSize];
}

// Parses by hand into a type 2 operand, as an integer where possible and a double otherwise. For
// -12.5 the sign is noted, 12 is gathered, the dot sets scale to 1, and the 5 adds 5 * 0.1, giving
// -12.5. Text without digits yields 0.
void RIRE_ContentInterpreter::AddNumberParam(const char* text, int32_t length) {
  RIRE_ContentParam* param = NewParam();
  param->m_Type = 2;
  bool isInteger = true;
  for (int32_t i = 0; i < length; ++i)
    if (text[i] == '.') isInteger = false;
  // Digits after a sign in the middle (such as 3-4) end the number, as a reader of operands does.
  double value = 0;
  int32_t i = 0;
  // Each minus flips the sign, so --5 reads as 5, while plus signs change nothing.
  bool negative = false;
  while (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-' ? !negative : negative;
  // Doubles as a marker: 0 means no dot has been seen yet, and after the dot it is the weight of
  // the last digit read, 0.1, then 0.01 and so on.
  double scale = 0;
  for (; i < length; ++i) {
    const char c = text[i];
    if (c == '.') {
      // A second dot ends the number, so 1.2.3 reads as 1.2.
      if (scale != 0) break;
      scale = 1;
      continue;
    }
    if (c < '0' || c > '9') break;
    if (scale == 0) {
      value = value * 10 + (c - '0');
    } else {
      scale /= 10;
      value += (c - '0') * scale;
    }
  }
  if (negative) value = -value;
  // The range is tested before the cast because converting an out-of-range double to int32_t is
  // undefined. A whole number such as 3000000000 is therefore kept as a double.
  if (isInteger && value >= -2147483648.0 && value <= 2147483647.0) {
    param->m_Number.m_bInteger = 1;
    param->m_Number.m_Integer = static_cast<int32_t>(value);
  } else {
    param->m_Number.m_bInteger = 0;
    param->m_Number.m_Float = value;
  }
}

// Names of up to 32 bytes are stored inside the slot, which spares an allocation for the usual
// short resource name. Longer ones become a name object owned by the ring. In both cases # escapes
// are decoded, so A#20B ends up as the three characters A, space, B.
void RIRE_ContentInterpreter::AddNameParam(const char* bytes, int32_t length) {
  if (length < 33) {
    RIRE_ContentParam* param = NewParam();
    param->m_Type = 4;
    CoreMemCopy(param->m_Name.m_Buffer, bytes, static_cast<size_t>(length));
    // Decoding works in place on the copy and returns the new length; it is skipped when the name
    // has no # at all.
    param->m_Name.m_Length = std::memchr(bytes, '#', static_cast<size_t>(length))
                                 ? DecodeContentNameEscapes(param->m_Name.m_Buffer, length)
                                 : length;
    return;
  }
  char buffer[257];
  CoreMemCopy(buffer, bytes, static_cast<size_t>(length));
  const int32_t decoded = DecodeContentNameEscapes(buffer, length);
  RIRE_Name* name = RIRE_Name::Create(CQV_ByteStringView(buffer, decoded));
  // The object is made before a slot is claimed, so a failure here leaves the ring unchanged
  // instead of holding a half-filled operand.
  if (!name) return;
  RIRE_ContentParam* param = NewParam();
  param->m_Type = 0;
  param->m_pObject = name;
}

// The ring takes over the caller's reference and releases it when the operand is dropped or
// cleared.
void RIRE_ContentInterpreter::AddObjectParam(RIRE_Object* object) {
  RIRE_ContentParam* param = NewParam();
  param->m_Type = 0;
  param->m_pObject = object;
}

void RIRE_ContentInterpreter::ClearAllParams() {
  for (int32_t i = 0; i < m_ParamCount; ++i) {
    RIRE_ContentParam& param = m_ParamBuf[(m_ParamStart + i) % kOperandRingSize];
    if (param.m_Type == 0 && param.m_pObject) RIRE_Object::Release(param.m_pObject);
  }
  m_ParamStart = 0;
  m_ParamCount = 0;
}

float RIRE_ContentInterpreter::GetNumber(int32_t index) {
  return static_cast<float>(GetExactNumber(index));
}

// Converts with saturation: NaN gives 0, and values beyond the int32_t range give its nearest
// limit, since a plain cast would be undefined for them.
int32_t RIRE_ContentInterpreter::GetInteger(int32_t index) {
  const double number = GetExactNumber(index);
  if (number != number) return 0;
  if (number >= 2147483647.0) return INT32_MAX;
  if (number <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(number);
}

// The common route for GetNumber and GetInteger. A missing operand counts as 0, as does a name
// held in its slot, so handlers can read operands without checking how many there are.
double RIRE_ContentInterpreter::GetExactNumber(int32_t index) {
  if (index < 0 || index >= m_ParamCount) return 0;
  RIRE_ContentParam& param = ParamAt(index);
  if (param.m_Type == 2) return param.m_Number.m_bInteger ? param.m_Number.m_Integer : param.m_Number.m_Float;
  if (param.m_Type == 0 && param.m_pObject) return param.m_pObject->GetNumber();
  return 0;
}

// Gives the bytes of a name or object operand. A missing operand, or a number still held in its
// slot, gives an empty string.
CQV_ByteString RIRE_ContentInterpreter::GetString(int32_t index) {
  if (index < 0 || index >= m_ParamCount) return CQV_ByteString();
  RIRE_ContentParam& param = ParamAt(index);
  if (param.m_Type == 4) return CQV_ByteString(param.m_Name.m_Buffer, param.m_Name.m_Length);
  if (param.m_Type == 0 && param.m_pObject) return param.m_pObject->GetString();
  return CQV_ByteString();
}

// Returns an operand as an object, building one from an inline number or name on demand. The
// result belongs to the ring, so callers must not release it, and it is gone once the operands are
// cleared.
RIRE_Object* RIRE_ContentInterpreter::GetObject(int32_t index) {
  if (index < 0 || index >= m_ParamCount) return nullptr;
  RIRE_ContentParam& param = ParamAt(index);
  if (param.m_Type == 0) return param.m_pObject;
  RIRE_Object* object = nullptr;
  if (param.m_Type == 2) {
    object = param.m_Number.m_bInteger
                 ? static_cast<RIRE_Object*>(RIRE_Number::Create(param.m_Number.m_Integer))
                 : RIRE_Number::CreateFloat(static_cast<float>(param.m_Number.m_Float));
  } else if (param.m_Type == 4) {
    object = RIRE_Name::Create(CQV_ByteStringView(param.m_Name.m_Buffer, param.m_Name.m_Length));
  }
  if (!object) return nullptr;
  // The slot is rewritten as type 0 so that the new object is released with the ring and a second
  // call returns the same one. Later GetNumber calls go through the object, where a real has been
  // narrowed to float.
  param.m_Type = 0;
  param.m_pObject = object;
  return object;
}

// State operators.

namespace {

using Interp = RIRE_ContentInterpreter;

bool TextOnly(Interp* p) {
  return p->m_Options.m_bTextOnly != 0;
}

// Pushes a full copy of the current state. If the stack cannot grow, the copy is deleted and the
// operator has no effect.
void HandleSave(Interp* p) {
  RIRE_ContentState* copy = new RIRE_ContentState;
  if (!copy) return;
  copy->Copy(*p->m_pCurStates);
  if (!p->m_StateStack.Add(copy)) delete copy;
}

// Copies the top saved state into the existing current state, so m_pCurStates keeps its address. A
// Q without a matching q is ignored.
void HandleRestore(Interp* p) {
  const int32_t n = p->m_StateStack.GetSize();
  if (n == 0) return;
  RIRE_ContentState* last = p->m_StateStack[n - 1];
  p->m_pCurStates->Copy(*last);
  delete last;
  p->m_StateStack.SetSize(n - 1);
}

// Operands are read oldest first, so 2 0 0 2 10 20 cm gives m = {2, 0, 0, 2, 10, 20}. The new
// matrix is placed in front of the current one, in doubles, to keep rounding from building up over
// many nested cm operators.
void HandleConcat(Interp* p) {
  const double m[6] = {p->GetExactNumber(5), p->GetExactNumber(4), p->GetExactNumber(3),
                       p->GetExactNumber(2), p->GetExactNumber(1), p->GetExactNumber(0)};
  double ctm[6];
  MultiplyExactMatrices(m, p->m_pCurStates->m_ExactCTM, ctm);
  p->m_pCurStates->SetCTM(ctm);
  // The cached text matrix includes the CTM and would be stale without this.
  p->OnChangeTextMatrix();
}

// Shared graph data must be made writable before a change, or states saved by q could change along
// with it. The result may be null, which is why each caller tests it.
CQV_GraphStateData* Graph(Interp* p) {
  return p->m_pCurStates->m_GraphState.MakeWritable();
}

void HandleLineWidth(Interp* p) {
  if (CQV_GraphStateData* g = Graph(p)) g->m_LineWidth = p->GetNumber(0);
}
void HandleLineCap(Interp* p) {
  if (CQV_GraphStateData* g = Graph(p)) g->m_LineCap = p->GetInteger(0);
}
void HandleLineJoin(Interp* p) {
  if (CQV_GraphStateData* g = Graph(p)) g->m_LineJoin = p->GetInteger(0);
}
void HandleMiterLimit(Interp* p) {
  if (CQV_GraphStateData* g = Graph(p)) g->m_MiterLimit = p->GetNumber(0);
}
// The array is the second newest operand and the phase the newest. Anything but an array leaves
// the current dash alone.
void HandleDash(Interp* p) {
  if (TextOnly(p)) return;
  RIRE_Object* array = p->GetObject(1);
  if (!array || array->GetType() != kPDFObjArray) return;
  ApplyLineDash(p->m_pCurStates, static_cast<RIRE_Array*>(array), p->GetNumber(0), 1.0f);
}
void HandleFlat(Interp* p) {
  if (RIRE_GeneralParams* general = p->m_pCurStates->m_GeneralState.MakeWritable())
    general->m_Flatness = p->GetNumber(0);
}
// Serves operators that are known but have no effect here. Having them in the table lets
// OnOperator report them as handled.
void HandleNothing(Interp*) {}

// Sets a stock device space and its components together. The first component lies deepest in the
// ring: for 0.1 0.2 0.3 rg, values[0] comes from index 2 and is 0.1. count must not exceed the
// four values held here.
void SetDeviceColor(Interp* p, int32_t family, int32_t count, bool stroke) {
  float values[4];
  for (int32_t i = 0; i < count; ++i) values[i] = p->GetNumber(count - 1 - i);
  RIRE_ColorParams* colour = p->m_pCurStates->m_ColorState.MakeWritable();
  if (!colour) return;
  RIRE_ColorSpace* space = GetStockColorSpace(family);
  if (stroke)
    colour->SetStrokeColor(space, values, count);
  else
    colour->SetFillColor(space, values, count);
}

void HandleFillGray(Interp* p) {
  SetDeviceColor(p, kColorSpaceDeviceGray, 1, false);
}
void HandleStrokeGray(Interp* p) {
  SetDeviceColor(p, kColorSpaceDeviceGray, 1, true);
}
void HandleFillRGB(Interp* p) {
  SetDeviceColor(p, kColorSpaceDeviceRGB, 3, false);
}
void HandleStrokeRGB(Interp* p) {
  SetDeviceColor(p, kColorSpaceDeviceRGB, 3, true);
}
void HandleFillCMYK(Interp* p) {
  SetDeviceColor(p, kColorSpaceDeviceCMYK, 4, false);
}
void HandleStrokeCMYK(Interp* p) {
  SetDeviceColor(p, kColorSpaceDeviceCMYK, 4, true);
}

void SetColorSpaceOp(Interp* p, bool stroke) {
  if (TextOnly(p)) return;
  RIRE_ColorSpace* space = p->FindColorSpace(p->GetString(0));
  if (!space) return;
  if (!stroke && p->m_pDocument && p->m_pDocument->GetDocParser() &&
      (space->GetFamily() == kColorSpaceICCBased || space->GetFamily() == kColorSpaceDeviceN))
    p->m_pDocument->RaiseFileVersion(13);
  RIRE_ColorParams* colour = p->m_pCurStates->m_ColorState.MakeWritable();
  if (!colour) {
    // The space was not stored, so the cache reference gained by the lookup is returned here. Only
    // spaces that come from an array are released this way.
    if (space->GetArray() && p->m_pDocument)
      p->m_pDocument->GetPageCaches()->ReleaseColorSpace(space->GetArray());
    return;
  }
  RIRE_ColorValue& value = stroke ? colour->m_StrokeColor : colour->m_FillColor;
  value.SetColorSpace(space);
  uint32_t& rgb = stroke ? colour->m_StrokeRGB : colour->m_FillRGB;
  int32_t r, g, b;
  // Packs red into the lowest byte: r 255, g 128, b 0 becomes 0x80FF. 0xFFFFFFFF marks a colour
  // that could not be converted to RGB.
  rgb = value.GetRGB(r, g, b) ? static_cast<uint32_t>(r | (g << 8) | (b << 16)) : 0xFFFFFFFF;
}
void HandleFillSpace(Interp* p) {
  SetColorSpaceOp(p, false);
}
void HandleStrokeSpace(Interp* p) {
  SetColorSpaceOp(p, true);
}

// Shared by sc, SC, scn and SCN; only the last two accept a pattern. If the newest operand is a
// name, the numbers before it are the pattern's components: 0.5 /P1 scn passes the pattern and the
// single value 0.5.
void SetColorValues(Interp* p, bool stroke, bool allowPattern) {
  if (TextOnly(p)) return;
  const int32_t n = p->CountParams();
  if (n == 0 && allowPattern) return;
  RIRE_ColorParams* colour = p->m_pCurStates->m_ColorState.MakeWritable();
  if (!colour) return;
  // Sized for a full ring, which is as many operands as can be held at once.
  float values[kOperandRingSize];
  RIRE_Object* last = allowPattern ? p->GetObject(0) : nullptr;
  if (last && last->GetType() == kPDFObjName) {
    for (int32_t i = 0; i < n - 1; ++i) values[i] = p->GetNumber(n - 1 - i);
    RIRE_Pattern* pattern = p->FindPattern(last->GetStringView(), 0);
    // An unknown pattern leaves the previous colour in force.
    if (!pattern) return;
    if (stroke)
      colour->SetStrokePattern(pattern, values, n - 1);
    else
      colour->SetFillPattern(pattern, values, n - 1);
    return;
  }
  // GetObject may have turned the newest number into an object by now; GetNumber reads both forms.
  // No colour space is passed, since these operators give components only.
  for (int32_t i = 0; i < n; ++i) values[i] = p->GetNumber(n - 1 - i);
  if (stroke)
    colour->SetStrokeColor(nullptr, values, n);
  else
    colour->SetFillColor(nullptr, values, n);
}
void HandleSetFill(Interp* p) {
  SetColorValues(p, false, false);
}
void HandleSetStroke(Interp* p) {
  SetColorValues(p, true, false);
}
void HandleSetFillN(Interp* p) {
  SetColorValues(p, false, true);
}
void HandleSetStrokeN(Interp* p) {
  SetColorValues(p, true, true);
}

void HandleMoveTo(Interp* p) {
  if (TextOnly(p)) return;
  p->AddPathPoint(p->GetNumber(1), p->GetNumber(0), kPathMoveTo);
}
void HandleLineTo(Interp* p) {
  if (TextOnly(p)) return;
  p->AddPathPoint(p->GetNumber(1), p->GetNumber(0), kPathLineTo);
}
void HandleCurveTo(Interp* p) {
  if (TextOnly(p)) return;
  p->AddPathPoint(p->GetNumber(5), p->GetNumber(4), kPathBezierTo);
  p->AddPathPoint(p->GetNumber(3), p->GetNumber(2), kPathBezierTo);
  p->AddPathPoint(p->GetNumber(1), p->GetNumber(0), kPathBezierTo);
}
// The current point serves as the first control point, so only four operands are read.
void HandleCurveToV(Interp* p) {
  if (TextOnly(p)) return;
  p->AddPathPoint(p->m_PathCurrentX, p->m_PathCurrentY, kPathBezierTo);
  p->AddPathPoint(p->GetNumber(3), p->GetNumber(2), kPathBezierTo);
  p->AddPathPoint(p->GetNumber(1), p->GetNumber(0), kPathBezierTo);
}
// The end point is added twice, because it is also the second control point.
void HandleCurveToY(Interp* p) {
  if (TextOnly(p)) return;
  p->AddPathPoint(p->GetNumber(3), p->GetNumber(2), kPathBezierTo);
  p->AddPathPoint(p->GetNumber(1), p->GetNumber(0), kPathBezierTo);
  p->AddPathPoint(p->GetNumber(1), p->GetNumber(0), kPathBezierTo);
}
void HandleRect(Interp* p) {
  if (TextOnly(p)) return;
  p->AddPathRect(p->GetNumber(3), p->GetNumber(2), p->GetNumber(1), p->GetNumber(0));
}
void HandleClosePath(Interp* p) {
  if (TextOnly(p)) return;
  p->ClosePath();
}
// Only notes the winding rule; the path is not touched here, so points may still be added after W.
void HandleClip(Interp* p) {
  p->m_ClipType = kClipWinding;
}
void HandleEOClip(Interp* p) {
  p->m_ClipType = kClipEvenOdd;
}

// Starts a text object: the text matrix becomes the identity and both the position and the line
// start go to the origin. The holder's block count rises every time, its knockout counter only
// while text knockout is on.
void HandleBeginText(Interp* p) {
  RIRE_ContentOwner* holder = p->m_pHolder;
  if (holder) {
    ++holder->m_TextBlockCount;
    const RIRE_GeneralParams* general = p->m_pCurStates->m_GeneralState.Get();
    if (!holder->m_pKnockout) holder->m_pKnockout = new RIRE_KnockoutRecord;
    if (holder->m_pKnockout && general && general->m_TextKnockout) ++holder->m_pKnockout->m_Counter;
  }
  p->m_pCurStates->m_TextMatrix = CQV_Matrix();
  p->OnChangeTextMatrix();
  p->m_pCurStates->m_TextX = p->m_pCurStates->m_TextY = 0;
  p->m_pCurStates->m_TextLineX = p->m_pCurStates->m_TextLineY = 0;
}

// Settles the texts gathered for clipping, going by the render mode in force at ET. Modes 4 to 7
// add text to the clip, so the texts pass to the clip path; in other modes they are deleted.
void HandleEndText(Interp* p) {
  const int32_t count = p->m_ClipTexts.GetSize();
  if (count == 0) return;
  const RIRE_TextParams* text = p->m_pCurStates->m_TextState.Get();
  if (text && text->m_TextMode >= 4) {
    p->m_pCurStates->m_ClipPath.AppendClipTexts(p->m_ClipTexts.GetData(), count);
  } else {
    for (int32_t i = 0; i < count; ++i) delete p->m_ClipTexts[i];
  }
  // Emptying the list in both cases keeps the destructor from deleting the same texts again.
  p->m_ClipTexts.RemoveAll();
}

RIRE_TextParams* Text(Interp* p) {
  return p->m_pCurStates->m_TextState.MakeWritable();
}

void HandleCharSpace(Interp* p) {
  if (RIRE_TextParams* t = Text(p)) t->m_CharSpace = p->GetNumber(0);
}
void HandleWordSpace(Interp* p) {
  if (RIRE_TextParams* t = Text(p)) t->m_WordSpace = p->GetNumber(0);
}
// The operand is a percentage, so 50 Tz stores 0.5. The scale is part of the cached text matrix,
// which is therefore rebuilt.
void HandleHorzScale(Interp* p) {
  p->m_pCurStates->m_TextHorzScale = p->GetNumber(0) / 100;
  p->OnChangeTextMatrix();
}
void HandleLeading(Interp* p) {
  p->m_pCurStates->m_TextLeading = p->GetNumber(0);
}
void HandleRise(Interp* p) {
  p->m_pCurStates->m_TextRise = p->GetNumber(0);
}
void HandleRenderMode(Interp* p) {
  const int32_t mode = p->GetInteger(0);
  // Only the modes 0 to 7 exist; other values leave the mode as it was.
  if (mode < 0 || mode > 7) return;
  if (RIRE_TextParams* t = Text(p)) t->m_TextMode = mode;
}
void HandleSetFont(Interp* p) {
  RIRE_TextParams* t = Text(p);
  if (!t) return;
  // The size is applied even when the font cannot be found, in which case the previous font stays.
  t->m_FontSize = p->GetNumber(0);
  RIRE_Dictionary* fontDict = nullptr;
  RIRE_Font* font = p->FindFont(p->GetString(1), &fontDict);
  if (font) t->SetFont(font, p->m_pDocument, fontDict);
}

// Moves relative to the start of the line, not to where the last shown text ended, then puts the
// text position at the new line start.
void HandleMoveText(Interp* p) {
  RIRE_ContentState* s = p->m_pCurStates;
  s->m_TextLineX += p->GetNumber(1);
  s->m_TextLineY += p->GetNumber(0);
  s->m_TextX = s->m_TextLineX;
  s->m_TextY = s->m_TextLineY;
}
// From the origin, 10 -12 TD moves to (10, -12) and sets the leading to 12. A following T* then
// subtracts 12 and lands on (10, -24).
void HandleMoveTextSetLeading(Interp* p) {
  HandleMoveText(p);
  p->m_pCurStates->m_TextLeading = -p->GetNumber(0);
}
void HandleNextLine(Interp* p) {
  RIRE_ContentState* s = p->m_pCurStates;
  s->m_TextLineY -= s->m_TextLeading;
  s->m_TextX = s->m_TextLineX;
  s->m_TextY = s->m_TextLineY;
}
// Replaces the text matrix instead of multiplying into it. The offsets kept beside the matrix go
// back to 0, or earlier Td moves would be added to the new position.
void HandleTextMatrix(Interp* p) {
  RIRE_ContentState* s = p->m_pCurStates;
  s->m_TextMatrix = CQV_Matrix(p->GetNumber(5), p->GetNumber(4), p->GetNumber(3), p->GetNumber(2),
                               p->GetNumber(1), p->GetNumber(0));
  p->OnChangeTextMatrix();
  s->m_TextX = s->m_TextY = s->m_TextLineX = s->m_TextLineY = 0;
}

// d0 gives only the advance of a Type 3 glyph, and the glyph sets its own colours, hence the
// coloured flag.
void HandleGlyphWidth(Interp* p) {
  p->m_Type3Data[0] = p->GetNumber(1);
  p->m_Type3Data[1] = p->GetNumber(0);
  p->m_bColored = 1;
}
// d1 gives the advance and then the bounding box, stored in operand order. Such a glyph is a pure
// shape painted in the caller's colour, so the flag is cleared.
void HandleGlyphWidthBox(Interp* p) {
  for (int32_t i = 0; i < 6; ++i) p->m_Type3Data[i] = p->GetNumber(5 - i);
  p->m_bColored = 0;
}
void HandleBeginCompat(Interp* p) {
  ++p->m_CompatCount;
}
void HandleEndCompat(Interp* p) {
  // A stray EX must not take the count below zero, or the next BX would fail to open a
  // compatibility section.
  if (p->m_CompatCount > 0) --p->m_CompatCount;
}

// An operator with a count takes exactly that many operands. A wrong count stops the content,
// so whoever rewrites the page from its objects never drops the unread rest silently; Tz alone
// is merely skipped.
constexpr int8_t kAnyOperands = -1;
enum OnWrongCount : uint8_t { kStopContent, kSkipOperator };

struct OperatorEntry {
  int32_t key;
  void (*handler)(Interp*);
  int8_t operands;
  OnWrongCount onWrongCount;
};

struct NamedOperator {
  const char* name;
  void (*handler)(Interp*);
  int8_t operands = kAnyOperands;
  OnWrongCount onWrongCount = kStopContent;
};

// Rows may stand in any order, because OperatorTable sorts them by key. Rows without a count
// accept any number of operands, and their handlers read missing ones as 0.
const NamedOperator kOperators[] = {
    {"\"", HandleNextLineShowTextSpacing},
    {"'", HandleNextLineShowText},
    {"B", HandleFillStroke},
    {"B*", HandleEOFillStroke},
    {"BDC", HandleBeginMarkedDict},
    {"BI", HandleBeginImage},
    {"BMC", HandleBeginMarked},
    {"BT", HandleBeginText},
    {"BX", HandleBeginCompat},
    {"CS", HandleStrokeSpace},
    {"DP", HandleNothing},
    {"Do", HandleExecuteXObject},
    {"EI", HandleNothing},
    {"EMC", HandleEndMarked},
    {"ET", HandleEndText},
    {"EX", HandleEndCompat},
    {"F", HandleFill},
    {"G", HandleStrokeGray},
    {"ID", HandleNothing},
    {"J", HandleLineCap},
    {"K", HandleStrokeCMYK, 4},
    {"M", HandleMiterLimit},
    {"MP", HandleNothing},
    {"Q", HandleRestore},
    {"RG", HandleStrokeRGB, 3},
    {"S", HandleStroke},
    {"SC", HandleSetStroke},
    {"SCN", HandleSetStrokeN},
    {"T*", HandleNextLine},
    {"TD", HandleMoveTextSetLeading},
    {"TJ", HandleShowTextArray},
    {"TL", HandleLeading},
    {"Tc", HandleCharSpace},
    {"Td", HandleMoveText},
    {"Tf", HandleSetFont},
    {"Tj", HandleShowText},
    {"Tm", HandleTextMatrix},
    {"Tr", HandleRenderMode},
    {"Ts", HandleRise},
    {"Tw", HandleWordSpace},
    {"Tz", HandleHorzScale, 1, kSkipOperator},
    {"W", HandleClip},
    {"W*", HandleEOClip},
    {"b", HandleCloseFillStroke},
    {"b*", HandleCloseEOFillStroke},
    {"c", HandleCurveTo, 6},
    {"cm", HandleConcat},
    {"cs", HandleFillSpace},
    {"d", HandleDash},
    {"d0", HandleGlyphWidth},
    {"d1", HandleGlyphWidthBox},
    {"f", HandleFill},
    {"f*", HandleEOFill},
    {"g", HandleFillGray},
    {"gs", HandleExtGState},
    {"h", HandleClosePath},
    {"i", HandleFlat},
    {"j", HandleLineJoin},
    {"k", HandleFillCMYK, 4},
    {"l", HandleLineTo, 2},
    {"m", HandleMoveTo, 2},
    {"n", HandleEndPath},
    {"q", HandleSave},
    {"re", HandleRect},
    {"rg", HandleFillRGB, 3},
    {"ri", HandleNothing},
    {"s", HandleCloseStroke},
    {"sc", HandleSetFill},
    {"scn", HandleSetFillN},
    {"sh", HandleShading},
    {"v", HandleCurveToV},
    {"w", HandleLineWidth},
    {"y", HandleCurveToY},
};
constexpr int32_t kOperatorCount = sizeof(kOperators) / sizeof(kOperators[0]);
static_assert(kOperatorCount == 73, "the content operator table has 73 entries");

// Built once during static initialisation. Keys are compared as signed integers here and in
// OnOperator; the two must agree, or the binary search would miss entries.
struct OperatorTable {
  OperatorEntry entries[kOperatorCount];
  OperatorTable() {
    for (int32_t i = 0; i < kOperatorCount; ++i) {
      const NamedOperator& op = kOperators[i];
      entries[i] = {static_cast<int32_t>(FourByteKey(op.name)), op.handler, op.operands, op.onWrongCount};
    }
    std::sort(entries, entries + kOperatorCount,
              [](const OperatorEntry& a, const OperatorEntry& b) { return a.key < b.key; });
  }
};
const OperatorTable kOperatorTable;

}  // namespace

// Returns 1 when the keyword is dealt with and 0 when it is unknown. A wrong operand count still
// returns 1: 1 0 rg has two operands instead of three, so the handler is skipped and StopOnError
// is called.
int32_t RIRE_ContentInterpreter::OnOperator(const char* keyword, int32_t length) {
  const int32_t signedKey = static_cast<int32_t>(FourByteKey(keyword, length));
  int32_t low = 0, high = kOperatorCount - 1;
  while (low <= high) {
    const int32_t middle = (low + high) / 2;
    const int32_t k = kOperatorTable.entries[middle].key;
    if (k == signedKey) {
      const OperatorEntry& entry = kOperatorTable.entries[middle];
      if (!m_pCurStates) return 1;
      if (entry.operands != kAnyOperands && m_ParamCount != entry.operands) {
        if (entry.onWrongCount == kStopContent) StopOnError();
        return 1;
      }
      entry.handler(this);
      return 1;
    }
    if (k < signedKey)
      low = middle + 1;
    else
      high = middle - 1;
  }
  // Between BX and EX unknown operators are to be ignored, so they are reported as handled.
  return m_CompatCount > 0 ? 1 : 0;
}

// Combines horizontal scale, text matrix, CTM and content matrix, in that order, and caches the
// result in the text state. With 50 Tz, a CTM that scales by 2 and identities elsewhere, the
// stored values are 1, 0, 0, 2. Translation is left out.
void RIRE_ContentInterpreter::OnChangeTextMatrix() {
  RIRE_ContentState* s = m_pCurStates;
  CQV_Matrix m(s->m_TextHorzScale, 0, 0, 1, 0, 0);
  m.Concat(s->m_TextMatrix);
  m.Concat(s->m_CTM);
  m.Concat(m_ContentMatrix);
  RIRE_TextParams* text = s->m_TextState.MakeWritable();
  if (!text) return;
  text->m_Matrix[0] = m.a;
  // The stored order is a, c, b, d, so c comes before b.
  text->m_Matrix[1] = m.c;
  text->m_Matrix[2] = m.b;
  text->m_Matrix[3] = m.d;
}

// Path construction.

void RIRE_ContentInterpreter::AddPathPoint(float x, float y, uint32_t flag) {
  m_PathCurrentX = x;
  m_PathCurrentY = y;
  if (flag == kPathMoveTo) {
    m_PathStartX = x;
    m_PathStartY = y;
    // A move directly after a move replaces it, so 0 0 m 5 5 m 9 9 l stores only (5, 5) and (9,
    // 9).
    if (m_PathPointCount && m_pPathPoints[m_PathPointCount - 1].Type() == kPathMoveTo &&
        m_pPathPoints[m_PathPointCount - 1].m_Flag == kPathMoveTo) {
      m_pPathPoints[m_PathPointCount - 1].m_PointX = x;
      m_pPathPoints[m_PathPointCount - 1].m_PointY = y;
      return;
    }
  } else if (m_PathPointCount == 0) {
    return;
  }
  // Capacity goes 256, 512, 1024 and so on. The check against half of INT32_MAX keeps the doubling
  // from overflowing.
  if (m_PathPointCount >= m_PathAllocSize) {
    // Doubling: a path of a million points must not be copied a thousand times as it grows.
    if (m_PathAllocSize > INT32_MAX / 2) return;
    const int32_t newSize = m_PathAllocSize ? m_PathAllocSize * 2 : 256;
    CQV_PathPoint* grown = static_cast<CQV_PathPoint*>(
        CoreMemRealloc(m_pPathPoints, sizeof(CQV_PathPoint) * static_cast<uint64_t>(newSize)));
    // The result goes to a local first: if growing fails, the old array and its size remain valid
    // and only this point is lost.
    if (!grown) return;
    m_pPathPoints = grown;
    m_PathAllocSize = newSize;
  }
  m_pPathPoints[m_PathPointCount].m_PointX = x;
  m_pPathPoints[m_PathPointCount].m_PointY = y;
  m_pPathPoints[m_PathPointCount].m_Flag = flag;
  ++m_PathPointCount;
}

// 10 20 30 40 re yields (10, 20), (40, 20), (40, 60), (10, 60) and again (10, 20), the last one
// carrying the close flag. Negative widths or heights are kept as they come.
void RIRE_ContentInterpreter::AddPathRect(float x, float y, float w, float h) {
  AddPathPoint(x, y, kPathMoveTo);
  AddPathPoint(x + w, y, kPathLineTo);
  AddPathPoint(x + w, y + h, kPathLineTo);
  AddPathPoint(x, y + h, kPathLineTo);
  AddPathPoint(x, y, kPathLineTo | kPathCloseFigure);
}

// If the path is already back at its start, the last point just gets the close flag, which avoids
// a zero-length extra line. Otherwise a closing line to the start is added. A lone move also takes
// that second route, because the flag belongs on a drawn segment.
void RIRE_ContentInterpreter::ClosePath() {
  if (m_PathPointCount == 0) return;
  CQV_PathPoint& last = m_pPathPoints[m_PathPointCount - 1];
  if (m_PathStartX == m_PathCurrentX && m_PathStartY == m_PathCurrentY && last.Type() != kPathMoveTo) {
    last.m_Flag |= kPathCloseFigure;
    return;
  }
  AddPathPoint(m_PathStartX, m_PathStartY, kPathLineTo | kPathCloseFigure);
}
