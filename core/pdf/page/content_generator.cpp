/*
 * Writes the objects of a page or form as PDF content operators and stores the result in its
 * content stream. GenerateContent does so in one go with a local buffer; Start followed by
 * repeated Continue calls uses m_Buffer, can pause between objects and can move large output to a
 * file. Both run ProcessPageObjects, which settles clip, text block and marks before
 * ProcessPageObject writes an object. The m_Last members mirror what the written operators have
 * put in force, so a Q between objects must be matched by releasing or restoring them. m_OpenQ
 * counts the q operators still open.
 */
#include "core/pdf/page/content_generator.h"

#include <cstring>

#include "core/pdf/document/document_editing.h"
#include "core/pdf/document/object_text.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_document.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/syntax_utilities.h"
#include "core/pdf/page/content_owner.h"
#include "core/pdf/page/page_objects.h"
#include "core/pdf/page/resource_naming.h"
#include "core/runtime/stream.h"
#include "core/runtime/text_number.h"

namespace {

// Room the content buffer starts with. It then grows by a quarter of what it holds (the byte
// buffer's own growth): in fixed steps a page of megabytes was copied once per step, a cost
// that grows with the square of the page's size.
constexpr int32_t kBufferInitialSize = 10240;
// Past this much collected content, and with an output file, the bytes go to the file.
constexpr int32_t kSpillSize = 0x4000000;

// Common prefix length of two mark stacks, items compared by identity.
int32_t CommonMarks(const RIRE_MarkStack& a, const RIRE_MarkStack& b) {
  // Stacks [A B C] and [A B D] give 2; an empty stack gives 0. Two separate entries with equal
  // tags do not match, so one sequence ends and another starts.
  const int32_t count = a.CountItems() < b.CountItems() ? a.CountItems() : b.CountItems();
  int32_t k = 0;
  while (k < count && a.GetItem(k) == b.GetItem(k)) ++k;
  return k;
}

bool SameStrokeMatrix(const RIRE_TextObject* text, const RIRE_TextParams* last) {
  const RIRE_TextParams* own = text->m_TextState.Get();
  // Without a record on one side the answer is true only if both are missing.
  if (!own || !last) return own == last;
  // A bitwise comparison: 0 and -0 count as different, which merely ends the text run early.
  return std::memcmp(own->m_CTM, last->m_CTM, sizeof(own->m_CTM)) == 0;
}

bool IdentityStroke(const RIRE_TextParams* params) {
  return !params || IdentityStrokeMatrix(params->m_CTM);
}

}  // namespace

// The values 2 4 1 2 have the determinant 2*2 - 4*1 = 0, so they count as identity and no cm is
// written for them.
bool IdentityStrokeMatrix(const float* ctm) {
  // A stroke matrix without inverse is not written either: nothing could place the text's
  // origin under it.
  return (ctm[0] == 1 && ctm[3] == 1) || ctm[0] * ctm[3] - ctm[1] * ctm[2] == 0;
}

// The content buffer.

RIRE_ContentBuffer& RIRE_ContentBuffer::operator<<(const CQV_ByteStringView& text) {
  // Nearly every piece is a few bytes that fit the room already there: copied here, the byte
  // buffer's append (and its growth check) is not worth a call per operand.
  const int32_t length = text.GetLength();
  if (length > 0 && text.GetPtr() && length <= m_AllocSize - m_DataSize) {
    std::memcpy(m_pBuffer + m_DataSize, text.GetPtr(), static_cast<size_t>(length));
    m_DataSize += length;
    return *this;
  }
  // The failure flag stays set, so a long chain of << needs no checks: the generator asks
  // HasFailed once at the end.
  if (length && !AppendBlock(text.GetPtr(), length)) m_bFailed = 1;
  return *this;
}

RIRE_ContentBuffer& RIRE_ContentBuffer::operator<<(int32_t value) {
  // The longest value, -2147483648, takes 11 characters. The length is passed along, so no
  // terminator is relied on.
  char text[16];
  const int32_t length = IntegerToText(text, value, kIntegerTextSigned);
  return *this << CQV_ByteStringView(text, length);
}

RIRE_ContentBuffer& RIRE_ContentBuffer::operator<<(float value) {
  char text[kFloatRoundTripTextSize];
  const int32_t length = FloatToRoundTripText(value, text);
  return *this << CQV_ByteStringView(text, length);
}

RIRE_ContentBuffer& RIRE_ContentBuffer::operator<<(const RIRE_ContentBuffer& other) {
  // Pieces built in a temporary buffer pass their failure on here; otherwise a truncated piece
  // would be stored as if it were whole.
  if (other.m_bFailed) m_bFailed = 1;
  return *this << other.GetByteView();
}

void RIRE_ContentBuffer::WriteMatrix(const CQV_Matrix& m) {
  *this << m.a << " " << m.b << " " << m.c << " " << m.d << " " << m.e << " " << m.f;
}

void RIRE_ContentBuffer::WriteName(const CQV_ByteStringView& name) {
  *this << "/" << EncodeNameEscapes(CQV_ByteString(name));
}

// Gives the value as it comes back from the text that operator<< writes, for calculations that
// must agree with the written number rather than the one in memory.
float WrittenFloat(float value) {
  char text[kFloatRoundTripTextSize];
  const int32_t length = FloatToRoundTripText(value, text);
  return TextToFloat(CQV_ByteStringView(text, length));
}

// Life cycle.

RIRE_ContentStreamWriter::RIRE_ContentStreamWriter(RIRE_Page* page) {
  Init(page, 0);
}

RIRE_ContentStreamWriter::RIRE_ContentStreamWriter(RIRE_FormContent* form) {
  Init(form, 1);
}

void RIRE_ContentStreamWriter::Init(RIRE_ContentOwner* holder, int32_t form) {
  m_pHolder = holder;
  m_bForm = form;
}

RIRE_ContentStreamWriter::~RIRE_ContentStreamWriter() {
  for (void* position = m_FullExtGStates.FirstPosition(); position;) {
    void* key = nullptr;
    void* value = nullptr;
    // The map holds plain pointers, so the names are deleted here. NextEntry moves the position on
    // before the value is deleted.
    m_FullExtGStates.NextEntry(position, key, value);
    delete static_cast<ExtGStateName*>(value);
  }
}

void RIRE_ContentStreamWriter::ResetStates() {
  // Releasing first makes MakeWritable start from a fresh default record instead of keeping values
  // of an earlier run.
  m_LastGraphState.Release();
  m_LastGraphState.MakeWritable();
  m_LastTextState.Release();
  m_LastTextState.MakeWritable();
  // A form starts from the default general state too: writing it in full would set alpha, soft
  // mask and blend mode back to their defaults and so undo what the form's user set around Do.
  m_LastGeneralState.Release();
  m_LastGeneralState.MakeWritable();
  m_LastColorState.Release();
  m_LastColorState.MakeWritable();
  m_OutputStart = 0;
  m_Position = m_pHolder->GetFirstObjectPosition();
}

// An empty record means that the state in force is unknown, unlike the defaults set by
// ResetStates. The clip is forgotten as well, so ProcessClipPath sets m_LastClipPath again after
// calling this.
void RIRE_ContentStreamWriter::ReleaseStates() {
  m_LastClipPath.Release();
  m_LastGraphState.Release();
  m_LastColorState.Release();
  m_LastTextState.Release();
  m_LastGeneralState.Release();
}

void RIRE_ContentStreamWriter::PushQ() {
  ++m_OpenQ;
}

void RIRE_ContentStreamWriter::PopQ() {
  if (m_OpenQ > 0) --m_OpenQ;
}

// Do applies the form's Matrix to its content, so the inverse is written first to cancel it. For
// [2 0 0 2 10 0] that is [0.5 0 0 0.5 -5 0]. The q after it is counted and closed with the others
// at the end.
void RIRE_ContentStreamWriter::WriteFormPrologue(RIRE_ContentBuffer& buffer) {
  RIRE_Dictionary* dict = m_pHolder->m_pDict;
  CQV_Matrix inverse;
  if (dict) inverse.SetInverse(dict->GetMatrix("Matrix"));
  buffer.WriteMatrix(inverse);
  buffer << " cm q ";
  PushQ();
}

int32_t RIRE_ContentStreamWriter::Start(IQV_FileStream* output) {
  if (!m_pHolder) return 0;
  const int32_t state = m_pHolder->GetParseState();
  // In these states the object list may be incomplete, and generating from it would replace the
  // content with only a part of it.
  if (state == kParseStateStopped || state == kParseStateFailed || state == kParseStateParsing) return 0;
  if (!m_bStarted) {
    ResetStates();
    m_bStarted = 1;
  }
  m_pOutputFile = output;
  // Bytes already in the file are not part of this content. This must follow ResetStates, which
  // sets m_OutputStart to 0.
  if (output) m_OutputStart = output->GetSize();
  m_Buffer.EstimateSize(kBufferInitialSize, 0);
  if (m_bForm) WriteFormPrologue(m_Buffer);
  return 1;
}

RIRE_Stream* RIRE_ContentStreamWriter::TargetStream() {
  if (m_bForm) return m_pHolder->m_pFormStream;
  return GetWritableContentStream(m_pHolder->m_pDocument, m_pHolder->m_pDict);
}

void RIRE_ContentStreamWriter::SpillToOutput(RIRE_ContentBuffer& buffer) {
  if (!m_pOutputFile || buffer.GetSize() == 0) return;
  // The buffer is emptied even if the write fails, so m_bFailed is what keeps Continue from
  // storing content with a gap.
  if (!m_pOutputFile->WriteBlock(buffer.GetBuffer(), static_cast<uint64_t>(buffer.GetSize()))) m_bFailed = 1;
  buffer.Clear();
}

bool RIRE_ContentStreamWriter::StoreFromOutputFile(RIRE_Stream* target) {
  const int64_t size = m_pOutputFile->GetSize();
  // Flushed before the stream is pointed at the file. With a start of 100 and a size of 700 the
  // stream covers 600 bytes from offset 100.
  if (!m_pOutputFile->Flush()) return false;
  target->SetFileData(m_pOutputFile, static_cast<uint64_t>(m_OutputStart),
                      static_cast<uint64_t>(size - m_OutputStart), 0, 0);
  return true;
}

int32_t RIRE_ContentStreamWriter::Continue(IRIRE_PauseHandler* pause) {
  if (!m_bStarted) {
    ReleaseStates();
    return kGenerateNotStarted;
  }
  ProcessPageObjects(m_Buffer, pause, 0);
  // A position that is still set means objects remain: the states are kept so that the next call
  // goes on from them.
  if (m_Position) return kGeneratePaused;
  ReleaseStates();
  if (m_bFailed || m_Buffer.HasFailed()) return kGenerateFailed;
  RIRE_Stream* target = TargetStream();
  if (!target) return kGenerateFailed;
  // Growth past m_OutputStart shows that content was spilled, so the stream refers to the file;
  // otherwise everything is still in m_Buffer.
  if (m_pOutputFile && m_pOutputFile->GetSize() > m_OutputStart) {
    if (!StoreFromOutputFile(target)) return kGenerateFailed;
  } else if (!target->SetMemoryData(m_Buffer.GetBuffer(), static_cast<uint64_t>(m_Buffer.GetSize()), 0, 0)) {
    return kGenerateFailed;
  }
  return kGenerateDone;
}

bool RIRE_ContentStreamWriter::GenerateContent() {
  if (!m_pHolder) return false;
  const int32_t state = m_pHolder->GetParseState();
  if (state == kParseStateStopped || state == kParseStateFailed || state == kParseStateParsing) return false;
  if (!m_bStarted) {
    ResetStates();
    m_bStarted = 1;
  }
  RIRE_ContentBuffer buffer;
  buffer.EstimateSize(kBufferInitialSize, 0);
  if (m_bForm) WriteFormPrologue(buffer);
  GenerateAll(buffer);
  ReleaseStates();
  if (m_bFailed || buffer.HasFailed()) return false;
  RIRE_Stream* target = TargetStream();
  if (!target) return false;
  uint8_t* data = buffer.GetBuffer();
  const int32_t size = buffer.GetSize();
  // The last argument hands the buffer to the stream. It is detached only after that succeeded, so
  // on failure the local buffer still frees it.
  if (!target->SetMemoryData(data, static_cast<uint64_t>(size), 0, data ? 1 : 0)) return false;
  if (data) buffer.DetachBuffer();
  return true;
}

void RIRE_ContentStreamWriter::GenerateAll(RIRE_ContentBuffer& buffer) {
  ProcessPageObjects(buffer, nullptr, 1);
}

// Objects in order.

void RIRE_ContentStreamWriter::ProcessPageObjects(RIRE_ContentBuffer& buffer, IRIRE_PauseHandler* pause,
                                                  int32_t fast) {
  if (!m_bStarted) {
    ResetStates();
    m_bStarted = 1;
  }
  while (m_Position) {
    RIRE_PageObject* object = static_cast<RIRE_PageObject*>(CQV_PointerList::GetAt(m_Position));
    // Moved on before the object is handled: TextRunHasMixedMarks relies on m_Position being the
    // object after the current one.
    m_Position = CQV_PointerList::GetNext(m_Position);
    if (!object) continue;
    // An image without area or source writes nothing; its marks and states must not be written
    // either, or the marked sequence comes back as an object of its own.
    if (object->m_Type == kPageObjectImage && !ImageDraws(static_cast<RIRE_ImageObject*>(object))) continue;
    const bool isText = object->m_Type == kPageObjectText;
    RIRE_TextObject* text = isText ? static_cast<RIRE_TextObject*>(object) : nullptr;
    if (!(object->m_ClipPath == m_LastClipPath)) {
      if (m_PreviousKind == kPageObjectText) {
        // The clip's operators cannot stand inside BT and ET, so an open text run ends first.
        // m_CurrentKind stays text, which tells ProcessClipPath to release the states that the
        // run's Q undid.
        CloseTextRun(buffer, object->m_ContentMark);
        m_PreviousKind = 0;
      }
      // The sequences this object is not in end before its clip: a clip text written inside one
      // would be read back as drawn there, and a sequence that held nothing else would no longer
      // read as empty.
      if (!m_bMarksClosed) CloseMarksBeyond(buffer, object->m_ContentMark);
      ProcessClipPath(buffer, object->m_ClipPath, fast);
    }
    bool continues = false;
    if (m_PreviousKind == kPageObjectText) {
      // A text joins the open BT only with the same block number and stroke matrix. Block -1 means
      // no block, so such a text gets a BT of its own.
      if (isText && SameStrokeMatrix(text, m_LastTextState.Get()) &&
          text->m_TextBlock == m_CurrentTextBlock && text->m_TextBlock != -1) {
        continues = true;
      } else {
        CloseTextRun(buffer, object->m_ContentMark);
        // The run's Q brought back the state from before its q, so these records no longer hold.
        // The clip was set outside that q and stays in force, so m_LastClipPath is kept.
        m_LastGraphState.Release();
        m_LastColorState.Release();
        m_LastTextState.Release();
        m_LastGeneralState.Release();
        m_PreviousKind = 0;
        m_CurrentKind = 0;
      }
    }
    if (!continues && isText) {
      // With mixed marks the new sequences open only after BT, so those this text is not in must
      // end here, ahead of the q.
      if (!m_bMarksClosed) CloseMarksBeyond(buffer, object->m_ContentMark);
      // Texts of one block share a BT. If their marks change along the way, sequences open and
      // close inside it; if not, one set of sequences encloses the whole block.
      m_bMarksInsideText = TextRunHasMixedMarks(text);
      if (!m_bMarksInsideText) ProcessContentMarks(buffer, object->m_ContentMark, fast);
      buffer << "q\n";
      PushQ();
      const RIRE_TextParams* params = text->m_TextState.Get();
      // The cm must come before BT, since it is not allowed inside a text object. The q above
      // keeps it from reaching later objects.
      if (!IdentityStroke(params)) {
        buffer << params->m_CTM[0] << " " << params->m_CTM[1] << " " << params->m_CTM[2] << " "
               << params->m_CTM[3] << " 0 0 cm\n";
      }
      BeginText(buffer);
    }
    m_CurrentKind = object->m_Type;
    if (isText) m_CurrentTextBlock = text->m_TextBlock;
    RIRE_ContentBuffer temporary;
    ProcessPageObject(temporary, object, 0, fast);
    buffer << temporary;
    m_PreviousKind = m_CurrentKind;
    if (buffer.GetSize() >= kSpillSize && m_pOutputFile) SpillToOutput(buffer);
    if (pause && pause->NeedToPauseNow()) return;
  }
  // Operators end in the reverse of the order they opened in: marks around the block end after ET,
  // marks inside it end before ET.
  if (m_CurrentKind == kPageObjectText && !m_bMarksInsideText) EndText(buffer);
  for (int32_t i = 0; i < m_LastContentMarks.CountItems(); ++i) buffer << "EMC ";
  if (m_CurrentKind == kPageObjectText && m_bMarksInsideText) EndText(buffer);
  m_bMarksInsideText = 0;
  // Closes what is still open, such as the q of the last clip or of the form prologue.
  while (m_OpenQ > 0) {
    buffer << "Q\n";
    PopQ();
  }
  // Once part of the content is in the file the rest must follow, because the stream then reads
  // from the file alone.
  if (m_pOutputFile && m_pOutputFile->GetSize() > m_OutputStart) SpillToOutput(buffer);
}

void RIRE_ContentStreamWriter::ProcessPageObject(RIRE_ContentBuffer& buffer, RIRE_PageObject* object,
                                                 int32_t inClipText, int32_t fast) {
  // A clip text is written as part of another object's clip, so it opens no sequences and leaves
  // m_LastContentMarks alone.
  if (!inClipText) ProcessContentMarks(buffer, object->m_ContentMark, fast);
  ProcessColorState(buffer, object->m_ColorState, fast);
  ProcessGraphState(buffer, object->m_GraphState);
  if (object->m_Type == kPageObjectText)
    ProcessTextState(buffer, static_cast<RIRE_TextObject*>(object), inClipText);
  // The cm pair around a mask's gs cancels only up to rounding, and what it leaves would tilt
  // every object after it by a hair; an object that is not text (whose block ends in a Q of
  // its own) is drawn with its general state inside a q/Q, after which the state before it is
  // in force again.
  const bool scoped = object->m_Type != kPageObjectText && WritesSoftMaskMatrix(object->m_GeneralState);
  RIRE_SharedHandle<RIRE_GeneralParams> outer;
  if (scoped) {
    // Keeps the state from before the q, to be put back once the Q has restored it in the output.
    // Colour and graph state were written ahead of the q, so their records stay valid.
    outer = m_LastGeneralState;
    buffer << "q ";
    PushQ();
  }
  ProcessGeneralState(buffer, object->m_GeneralState, fast);
  switch (object->m_Type) {
    case kPageObjectText:
      ProcessText(buffer, static_cast<RIRE_TextObject*>(object), inClipText);
      break;
    case kPageObjectPath:
      ProcessPath(buffer, static_cast<RIRE_PathObject*>(object));
      break;
    case kPageObjectImage:
      ProcessImage(buffer, static_cast<RIRE_ImageObject*>(object), fast);
      break;
    case kPageObjectShading:
      ProcessShading(buffer, static_cast<RIRE_ShadingObject*>(object), fast);
      break;
    case kPageObjectForm:
      ProcessForm(buffer, static_cast<RIRE_FormObject*>(object), fast);
      break;
    default:
      break;
  }
  if (scoped) {
    buffer << "Q\n";
    PopQ();
    m_LastGeneralState = outer;
  }
}

// Text blocks.

void RIRE_ContentStreamWriter::CloseMarksBeyond(RIRE_ContentBuffer& buffer, const RIRE_MarkStack& marks) {
  if (!m_LastContentMarks.CountItems()) return;
  const int32_t k = CommonMarks(m_LastContentMarks, marks);
  m_bMarksClosed = k < m_LastContentMarks.CountItems() ? 1 : 0;
  for (int32_t i = k; i < m_LastContentMarks.CountItems(); ++i) buffer << "EMC ";
}

// Marks around the run give ET, Q, EMC; marks inside it give EMC, ET, Q. Any other order would
// make sequences and text object overlap instead of nest.
void RIRE_ContentStreamWriter::CloseTextRun(RIRE_ContentBuffer& buffer, const RIRE_MarkStack& marks) {
  if (!m_bMarksInsideText) EndText(buffer);
  CloseMarksBeyond(buffer, marks);
  if (m_bMarksInsideText) {
    EndText(buffer);
    m_bMarksInsideText = 0;
  }
}

// BT resets the text matrix to identity, and the record follows. Clearing the font and size makes
// them differ from the next text's, so they are written again.
void RIRE_ContentStreamWriter::BeginText(RIRE_ContentBuffer& buffer) {
  m_TextPosX = 0;
  m_TextPosY = 0;
  buffer << "BT\n";
  if (m_LastTextState) {
    if (RIRE_TextParams* last = m_LastTextState.MakeWritable()) {
      last->SetFont(nullptr, nullptr, nullptr);
      last->m_FontSize = 0;
      last->m_Matrix[0] = 1;
      last->m_Matrix[1] = 0;
      last->m_Matrix[2] = 0;
      last->m_Matrix[3] = 1;
    }
  }
}

void RIRE_ContentStreamWriter::EndText(RIRE_ContentBuffer& buffer) {
  // The Q matches the q written ahead of BT for a drawn text. Clip texts have no such q and write
  // their ET directly.
  buffer << "ET\nQ\n";
  PopQ();
}

int32_t RIRE_ContentStreamWriter::TextRunHasMixedMarks(const RIRE_TextObject* text) const {
  if (!text || text->m_TextBlock == -1) return 0;
  const RIRE_MarkStack* previous = &text->m_ContentMark;
  int32_t count = 1;
  // Looks ahead to the end of the block, comparing neighbours. Marks A, A, B give 1; a block with
  // equal marks throughout gives 0.
  for (CQV_ListPosition position = m_Position; position; position = CQV_PointerList::GetNext(position)) {
    const RIRE_PageObject* next = static_cast<const RIRE_PageObject*>(CQV_PointerList::GetAt(position));
    if (!next || next->m_Type != kPageObjectText ||
        static_cast<const RIRE_TextObject*>(next)->m_TextBlock != text->m_TextBlock)
      break;
    ++count;
    if (!(next->m_ContentMark == *previous)) return 1;
    previous = &next->m_ContentMark;
  }
  return 0;
}

// Marked content.

void RIRE_ContentStreamWriter::ProcessContentMarks(RIRE_ContentBuffer& buffer, const RIRE_MarkStack& marks,
                                                   int32_t fast) {
  if (marks == m_LastContentMarks) return;
  const int32_t k = CommonMarks(m_LastContentMarks, marks);
  // The shared prefix stays open. If CloseMarksBeyond has already ended the rest, writing EMC
  // again would close sequences that should go on.
  if (!m_bMarksClosed)
    for (int32_t i = k; i < m_LastContentMarks.CountItems(); ++i) buffer << "EMC ";
  m_bMarksClosed = 0;
  for (int32_t i = k; i < marks.CountItems(); ++i) {
    const RIRE_MarkEntry* item = marks.GetItem(i);
    buffer.WriteName(item->m_Tag.AsView());
    buffer << " ";
    switch (item->m_ParamKind) {
      case kMarkParamPropertiesDict:
      case kMarkParamPropertiesArray: {
        const CQV_ByteString name = RealizeResource(m_pHolder, item->m_pParam, "Properties", nullptr, fast);
        // Without a resource name the properties cannot be referred to, so the sequence keeps its
        // tag alone. BMC still pairs with the later EMC.
        if (name.IsEmpty()) {
          buffer << "BMC ";
        } else {
          buffer.WriteName(name.AsView());
          buffer << " BDC ";
        }
        break;
      }
      case kMarkParamDirectDict:
        if (item->m_pParam) {
          RIRE_ContentBuffer serialized;
          WriteObjectText(serialized, item->m_pParam);
          buffer << serialized << " BDC ";
        } else {
          buffer << "BMC ";
        }
        break;
      case kMarkParamMCID: {
        int32_t mcid = 0;
        // The parameter may be a dictionary holding MCID or the number itself. Tag P with 5 gives
        // "/P <</MCID 5>> BDC ", and a missing parameter gives 0.
        if (item->m_pParam && item->m_pParam->GetType() == kPDFObjDictionary)
          mcid = static_cast<RIRE_Dictionary*>(item->m_pParam)->GetInteger("MCID");
        else if (item->m_pParam)
          mcid = item->m_pParam->GetInteger();
        buffer << "<</MCID " << mcid << ">> BDC ";
        break;
      }
      default:
        buffer << "BMC ";
        break;
    }
  }
  m_LastContentMarks = marks;
}

// Clips.

void RIRE_ContentStreamWriter::ProcessClipPath(RIRE_ContentBuffer& buffer, const RIRE_ClipPath& clip,
                                               int32_t fast) {
  if (clip == m_LastClipPath) return;
  RIRE_ContentBuffer local;
  bool releaseStates = false;
  if (m_CurrentKind == kPageObjectText) {
    m_CurrentKind = 0;
    releaseStates = true;
  }
  // Going back to no clip takes just the Q that ends the clip's q. It undoes the other states set
  // since then too, so they are all released.
  if (!clip && m_LastClipPath) {
    buffer << "Q ";
    PopQ();
    ReleaseStates();
    return;
  }
  if (m_LastClipPath) {
    // A new clip can only narrow the one in force, so the old one is dropped with Q before a fresh
    // q. One clip level is open at a time.
    local << "Q q ";
    PopQ();
    PushQ();
    ReleaseStates();
  } else {
    local << "q ";
    PushQ();
    if (releaseStates) ReleaseStates();
  }
  const RIRE_ClipRecord* record = clip.Get();
  for (int32_t i = 0; i < record->m_PathCount; ++i) {
    const CQV_PathData* path = record->m_pPaths[i].Get();
    if (!path || path->GetPointCount() == 0) {
      // An empty path must still clip: a lone moveto encloses no area, so what follows is hidden.
      // Skipping it would show that content instead.
      local << "0 0 m W n ";
      continue;
    }
    WritePathData(local, path);
    local << ((record->m_pTypes[i] & 3) == kClipWinding ? "W n\n" : "W* n\n");
  }
  if (record->m_TextCount > 0) {
    BeginText(local);
    const int32_t savedKind = m_CurrentKind;
    m_CurrentKind = kPageObjectText;
    // Mode 7 adds the glyphs to the clip without painting them; the clip takes effect at ET.
    local << "7 Tr ";
    for (int32_t i = 0; i < record->m_TextCount; ++i) {
      RIRE_TextObject* text = record->m_pTexts[i];
      if (!text) {
        // A null entry separates runs. Texts a, null, b give BT a ET BT b ET, while a null at the
        // end closes its run and opens no other.
        local << "ET\n";
        if (i + 1 < record->m_TextCount) BeginText(local);
        continue;
      }
      ProcessPageObject(local, text, 1, fast);
    }
    // A run the record does not end would leave its BT open for the rest of the content.
    if (record->m_pTexts[record->m_TextCount - 1]) local << "ET\n";
    m_CurrentKind = savedKind;
    // The rendering mode outlives ET, so the record must say 7, or a later text in another mode
    // could be taken as needing no Tr.
    if (RIRE_TextParams* last = m_LastTextState.MakeWritable()) last->m_TextMode = 7;
  }
  buffer << local;
  m_LastClipPath = clip;
}
