/*
 * Walks a GIF that is pushed in piece by piece, records where each frame's image data starts, and
 * later decodes one frame's rows from there. LoadFrameInfo has to run before LoadFrame, because
 * only the frames it has put in the array can be decoded. Input is committed one complete item at
 * a time; a short read goes back to the last commit and returns 2, so the same call can be
 * repeated with more input. LoadFrame returns to the recorded data through the client's position
 * callback, sends sub-blocks through the LZW decoder and hands out rows as they fill.
 */
#include "core/codec/gif_decoder.h"

#include <cstring>

#include "core/codec/gif_module.h"
#include "core/codec/image_attributes.h"
#include "core/runtime/memory_manager.h"

namespace {

constexpr char kOutOfMemory[] = "Out Of Memory";
constexpr char kNotGif[] = "Not A Gif Image";
constexpr char kNoHeader[] = "No Image Header Info";
constexpr char kRecordPosition[] = "Error Read Record Position Data";

// Appends size bytes to a core-allocated buffer.
bool AppendBytes(uint8_t** buffer, uint32_t* fill, const uint8_t* data, uint32_t size) {
  // The sum is made in 64 bits so that it cannot wrap before the allocator sees it.
  auto* grown = static_cast<uint8_t*>(CoreMemRealloc(*buffer, uint64_t(*fill) + size, kCoreMemQuietFailure));
  if (!grown) return false;
  CoreMemCopy(grown + *fill, data, size);
  *buffer = grown;
  *fill += size;
  return true;
}

// Interlaced rows: passes start at these rows and step by these counts.
constexpr int32_t kPassStart[4] = {0, 4, 2, 1};
// For a height of 10 the passes deliver rows 0 8, then 4, then 2 6, then 1 3 5 7 9.
constexpr int32_t kPassStep[4] = {8, 8, 4, 2};

}  // namespace

CCodec_GifDecoder::CCodec_GifDecoder(CCodec_GifModule* module, void* client, char* errorText)
    : m_pModule(module), m_pClient(client), m_pErrorText(errorText) {}

CCodec_GifDecoder::~CCodec_GifDecoder() {
  for (int32_t i = 0; i < m_FrameCount; ++i) {
    // The row buffer is non-null only for a frame whose decoding was left half way. The local
    // palette is not freed, since that buffer is the client's.
    CoreMemFree(m_pFrames[i]->m_pRow);
    CoreMemFree(m_pFrames[i]);
  }
  CoreMemFree(m_pFrames);
  for (int32_t i = 0; i < m_PlainTextCount; ++i) {
    CoreMemFree(m_pPlainTexts[i]->m_pText);
    CoreMemFree(m_pPlainTexts[i]);
  }
  CoreMemFree(m_pPlainTexts);
  CoreMemFree(m_pGlobalPalette);
  CoreMemFree(m_pComment);
  delete m_pLzw;
}

// Ends a call with 0. A null message keeps the text already in the buffer, as when the LZW decoder
// has written its own.
int32_t CCodec_GifDecoder::Fail(const char* message) {
  if (message) {
    std::strncpy(m_pErrorText, message, 255);
    // strncpy adds no terminator when the text fills all 255 bytes, so the last of the 256 is set
    // by hand.
    m_pErrorText[255] = 0;
  }
  m_Input.Rewind();
  return 0;
}

// The rewind matters because the repeated call reads the unfinished item again from its first
// byte.
int32_t CCodec_GifDecoder::NeedData() {
  m_Input.Rewind();
  return 2;
}

int32_t CCodec_GifDecoder::ReadHeader() {
  if (m_State != kHeader) return 1;
  const uint8_t* signature = m_Input.Read(6);
  // The signature is looked at after this second read, so bytes handed out by Read must stay in
  // place while more are read.
  const uint8_t* screen = signature ? m_Input.Read(7) : nullptr;
  if (!screen) return NeedData();
  if (std::memcmp(signature, "GIF", 3) != 0 || signature[3] != '8' || signature[5] != 'a')
    return Fail(kNotGif);
  const uint8_t flags = screen[4];
  if (flags & 0x80) {
    // The low three bits give the table size as a power of two: 0 means 2 entries, 7 means 256
    // entries or 768 bytes.
    const uint32_t entries = 2u << (flags & 7);
    const uint8_t* palette = m_Input.Read(entries * 3);
    // Nothing is committed yet, so the next try reads the signature and the screen fields again
    // along with the palette.
    if (!palette) return NeedData();
    uint8_t* copy = static_cast<uint8_t*>(CoreMemAlloc(entries * 3, kCoreMemQuietFailure));
    if (!copy) return Fail(kOutOfMemory);
    CoreMemCopy(copy, palette, entries * 3);
    CoreMemFree(m_pGlobalPalette);
    m_pGlobalPalette = copy;
    m_GlobalEntries = int32_t(entries);
  }
  m_ScreenWidth = PushReadLE16(screen);
  m_ScreenHeight = PushReadLE16(screen + 2);
  m_SortFlag = (flags >> 3) & 1;
  m_ColorResolution = (flags >> 4) & 7;
  m_BackgroundIndex = screen[5];
  m_PixelAspect = screen[6];
  // The commit and the new state go together: from here on ReadHeader returns 1 without touching
  // the input.
  m_Input.Commit();
  m_State = kNextBlock;
  return 1;
}

// Takes ownership of the frame only when it returns true. The capacity goes 8, 16, 32 and so on,
// so the array is not reallocated for each frame.
bool CCodec_GifDecoder::AppendFrame(CCodec_GifFrame* frame) {
  if (m_FrameCount == m_FrameCapacity) {
    const int32_t capacity = m_FrameCapacity ? m_FrameCapacity * 2 : 8;
    auto* grown = static_cast<CCodec_GifFrame**>(
        CoreMemRealloc(m_pFrames, uint64_t(capacity) * sizeof(CCodec_GifFrame*), kCoreMemQuietFailure));
    if (!grown) return false;
    m_pFrames = grown;
    m_FrameCapacity = capacity;
  }
  m_pFrames[m_FrameCount++] = frame;
  return true;
}

// Reads the descriptor, the optional local palette and the code size as one uncommitted item, so a
// shortage in any of them starts again at the descriptor. The client's callbacks come after the
// last read, so running short of data does not repeat them.
int32_t CCodec_GifDecoder::ReadImageDescriptor() {
  if (!m_ScreenWidth || !m_ScreenHeight) return Fail(kNoHeader);
  const uint8_t* descriptor = m_Input.Read(9);
  if (!descriptor) return NeedData();
  const uint16_t left = PushReadLE16(descriptor), top = PushReadLE16(descriptor + 2);
  const uint16_t width = PushReadLE16(descriptor + 4), height = PushReadLE16(descriptor + 6);
  const uint8_t flags = descriptor[8];
  // The sums are made in 32 bits: left 65535 plus width 2 gives 65537 and is refused, where 16
  // bits would wrap to 1. No message is written here.
  if (uint32_t(left) + width > m_ScreenWidth || uint32_t(top) + height > m_ScreenHeight) return Fail(nullptr);
  const uint8_t* palette = nullptr;
  uint32_t entries = 0;
  if (flags & 0x80) {
    entries = 2u << (flags & 7);
    palette = m_Input.Read(entries * 3);
    if (!palette) return NeedData();
  }
  const uint8_t* codeSize = m_Input.Read(1);
  if (!codeSize) return NeedData();
  uint32_t position = 0;
  if (m_pModule->RecordCurrentPositionCallback &&
      !m_pModule->RecordCurrentPositionCallback(m_pClient, &position))
    return Fail(kRecordPosition);
  auto* frame = static_cast<CCodec_GifFrame*>(CoreMemAlloc(sizeof(CCodec_GifFrame), kCoreMemQuietFailure));
  if (!frame) return Fail(kOutOfMemory);
  CoreMemSet(frame, 0, sizeof(*frame));
  // The frame is not appended yet, so m_FrameCount is the index it will get. If the client gives
  // no buffer, the palette is dropped and m_LocalEntries stays 0.
  if (palette && m_pModule->AskLocalPaletteBufferCallback) {
    frame->m_pLocalPalette =
        m_pModule->AskLocalPaletteBufferCallback(m_pClient, m_FrameCount, int32_t(entries * 3));
    if (frame->m_pLocalPalette) {
      CoreMemCopy(frame->m_pLocalPalette, palette, entries * 3);
      frame->m_LocalEntries = int32_t(entries);
    }
  }
  frame->m_Left = left;
  frame->m_Top = top;
  frame->m_Width = width;
  frame->m_Height = height;
  frame->m_Flags = flags;
  frame->m_CodeSize = *codeSize;
  // LoadFrame starts by reading a sub-block length, so this has to address the byte right after
  // the code size. Without a position callback the base is 0.
  frame->m_DataPosition = position + m_Input.FedOffset();
  frame->m_bHasControl = m_bPendingControl;
  frame->m_Control = m_PendingControl;
  if (!AppendFrame(frame)) {
    CoreMemFree(frame);
    return Fail(kOutOfMemory);
  }
  // A control belongs to one image or plain text only, so the mark is cleared once a frame has
  // taken it over; after a failure it is still pending.
  m_bPendingControl = 0;
  m_Input.Commit();
  return 1;
}

// Runs the block states until the trailer. The state and the frame array outlive the call, so a
// call after result 2 goes on where the last one stopped, and a call after the trailer just
// reports the count again. *frameCount is written only with result 1.
int32_t CCodec_GifDecoder::LoadFrameInfo(int32_t* frameCount) {
  if (m_State == kHeader) {
    const int32_t result = ReadHeader();
    if (result != 1) return result;
  }
  for (;;) {
    switch (m_State) {
      case kHeader:
      case kTrailer:
        if (frameCount) *frameCount = m_FrameCount;
        return 1;
      case kNextBlock: {
        if (!m_Input.Left()) {
          // The data has run out between blocks: the file is taken to end here.
          m_State = kTrailer;
          break;
        }
        // Read cannot return null here, as Left was just seen to be non-zero. A byte that is no
        // known introducer is consumed and the state stays the same, so the walk tries the byte
        // after it.
        const uint8_t introducer = *m_Input.Read(1);
        m_Input.Commit();
        if (introducer == 0x21)
          m_State = kExtensionLabel;
        else if (introducer == 0x2C)
          m_State = kImageDescriptor;
        else if (introducer == 0x3B)
          m_State = kTrailer;
        break;
      }
      case kExtensionLabel: {
        const uint8_t* label = m_Input.Read(1);
        if (!label) return NeedData();
        m_Input.Commit();
        // The label is read after its commit, so Commit must leave the bytes in place.
        if (*label == 0x01) {
          m_State = kPlainText;
        } else if (*label == 0xF9) {
          m_State = kControl;
        } else if (*label == 0xFE) {
          // Starting again at 0 makes a later comment replace an earlier one; the old block is
          // kept and resized by AppendBytes.
          m_CommentSize = 0;
          m_State = kComment;
        } else {
          m_State = kSkipSubBlocks;
        }
        break;
      }
      case kControl: {
        // Block size, flags, two delay bytes, transparent index and terminator: the terminator is
        // included, so the next state is kNextBlock and not a sub-block walk.
        const uint8_t* control = m_Input.Read(6);
        if (!control) return NeedData();
        m_PendingControl.m_Flags = control[1];
        m_PendingControl.m_Delay = PushReadLE16(control + 2);
        m_PendingControl.m_TransparentIndex = control[4];
        m_bPendingControl = 1;
        m_Input.Commit();
        m_State = kNextBlock;
        break;
      }
      case kPlainText: {
        // A size byte and 12 header bytes; the text follows in sub-blocks, which kPlainTextData
        // collects.
        const uint8_t* header = m_Input.Read(13);
        if (!header) return NeedData();
        auto* record = static_cast<CCodec_GifPlainText*>(
            CoreMemAlloc(sizeof(CCodec_GifPlainText), kCoreMemQuietFailure));
        auto* grown =
            record ? static_cast<CCodec_GifPlainText**>(CoreMemRealloc(
                         m_pPlainTexts, uint64_t(m_PlainTextCount + 1) * sizeof(void*), kCoreMemQuietFailure))
                   : nullptr;
        if (!grown) {
          CoreMemFree(record);
          return Fail(kOutOfMemory);
        }
        CoreMemSet(record, 0, sizeof(*record));
        CoreMemCopy(record->m_Header, header, 13);
        record->m_bHasControl = m_bPendingControl;
        record->m_Control = m_PendingControl;
        m_bPendingControl = 0;
        m_pPlainTexts = grown;
        m_pPlainTexts[m_PlainTextCount++] = record;
        m_Input.Commit();
        m_State = kPlainTextData;
        break;
      }
      case kComment:
      case kPlainTextData:
      case kSkipSubBlocks:
      case kSkipImageData: {
        const uint8_t* length = m_Input.Read(1);
        // A terminator has length 0, so Read(0) has to return a non-null pointer; null would be
        // taken for missing data.
        const uint8_t* data = length ? m_Input.Read(*length) : nullptr;
        if (!data) return NeedData();
        if (*length == 0) {
          m_Input.Commit();
          m_State = kNextBlock;
          break;
        }
        // Bytes are appended only when the whole sub-block is there, so a repeated call does not
        // store them twice.
        if (m_State == kComment && !AppendBytes(&m_pComment, &m_CommentSize, data, *length))
          return Fail(kOutOfMemory);
        if (m_State == kPlainTextData) {
          // The kPlainText state has just appended this record, so the count is at least 1.
          CCodec_GifPlainText* record = m_pPlainTexts[m_PlainTextCount - 1];
          if (!AppendBytes(&record->m_pText, &record->m_TextSize, data, *length)) return Fail(kOutOfMemory);
        }
        m_Input.Commit();
        break;
      }
      case kImageDescriptor: {
        const int32_t result = ReadImageDescriptor();
        if (result != 1) return result;
        m_State = kSkipImageData;
        break;
      }
    }
  }
}

// An index out of range gives all ones, which a caller must tell apart from the answer 1.
uint32_t CCodec_GifDecoder::FrameHasTransparency(int32_t frame) const {
  if (frame < 0 || frame >= m_FrameCount) return 0xFFFFFFFFu;
  const CCodec_GifFrame* record = m_pFrames[frame];
  return record->m_bHasControl && (record->m_Control.m_Flags & 1) ? 1 : 0;
}

// Moves frame->m_Row to the next row number, which jumps about when bit 0x40 marks the frame as
// interlaced. m_RowsDone counts deliveries instead, and so decides when the frame is complete.
void CCodec_GifDecoder::DeliverRow(CCodec_GifFrame* frame) {
  if (m_pModule->ReadScanlineCallback)
    m_pModule->ReadScanlineCallback(m_pClient, frame->m_Row, frame->m_pRow);
  ++m_RowsDone;
  m_Column = 0;
  if (!(frame->m_Flags & 0x40)) {
    ++frame->m_Row;
    return;
  }
  frame->m_Row += kPassStep[m_Pass];
  // This is a loop because low frames have passes without rows: with height 1, the start rows 4, 2
  // and 1 all lie past the end after row 0. Pass 3 is the last index of both tables.
  while (frame->m_Row >= frame->m_Height && m_Pass < 3) {
    ++m_Pass;
    frame->m_Row = kPassStart[m_Pass];
  }
}

// With m_DecodingFrame back at -1, the next LoadFrame starts from the beginning, even for the same
// frame.
void CCodec_GifDecoder::FinishFrame(CCodec_GifFrame* frame) {
  CoreMemFree(frame->m_pRow);
  frame->m_pRow = nullptr;
  m_DecodingFrame = -1;
}

// The first call for a frame sets up the row buffer, the input position and the LZW state. A
// repeat after result 2 finds its number in m_DecodingFrame and goes straight on decoding; another
// number abandons the frame in progress.
int32_t CCodec_GifDecoder::LoadFrame(int32_t frameNumber, CCodec_ImageAttributes* attributes) {
  if (frameNumber < 0 || frameNumber >= m_FrameCount) return 0;
  CCodec_GifFrame* frame = m_pFrames[frameNumber];
  // With sizes 2 to 8 each literal fits in a byte and the first codes are 3 to 9 bits wide.
  if (frame->m_CodeSize < 2 || frame->m_CodeSize > 8) return 0;
  if (m_DecodingFrame != frameNumber) {
    if (m_DecodingFrame >= 0) FinishFrame(m_pFrames[m_DecodingFrame]);
    CoreMemFree(frame->m_pRow);
    // A frame of width 0 still asks for one byte, so a null result can only mean that memory ran
    // out.
    frame->m_pRow =
        static_cast<uint8_t*>(CoreMemAlloc(frame->m_Width ? frame->m_Width : 1, kCoreMemQuietFailure));
    if (!frame->m_pRow) return Fail(kOutOfMemory);
    CoreMemSet(frame->m_pRow, 0, frame->m_Width);
    // Control flags of 0x09 give transparency from bit 0, no user input from bit 1 and disposal 2
    // from bits 2 to 4. A frame without a control reports -1 for transparency and 0 for the rest.
    const int32_t transparent =
        frame->m_bHasControl && (frame->m_Control.m_Flags & 1) ? frame->m_Control.m_TransparentIndex : -1;
    const int32_t delay = frame->m_bHasControl ? frame->m_Control.m_Delay : 0;
    const int32_t userInput = frame->m_bHasControl ? (frame->m_Control.m_Flags >> 1) & 1 : 0;
    const int32_t disposal = frame->m_bHasControl ? (frame->m_Control.m_Flags >> 2) & 7 : 0;
    const int32_t rect[4] = {frame->m_Left, frame->m_Top, frame->m_Left + frame->m_Width,
                             frame->m_Top + frame->m_Height};
    // The callback must leave the input at m_DataPosition, as decoding reads a sub-block length
    // next; without it no frame can be decoded. The right and bottom values in rect are one past
    // the frame.
    if (!m_pModule->InputRecordPositionCallback ||
        !m_pModule->InputRecordPositionCallback(m_pClient, frame->m_DataPosition, rect, frame->m_LocalEntries,
                                                frame->m_pLocalPalette, delay, userInput, transparent,
                                                disposal, (frame->m_Flags >> 6) & 1)) {
      FinishFrame(frame);
      return Fail(kRecordPosition);
    }
    if (!m_pLzw) m_pLzw = new CCodec_GifLzwDecoder(m_pErrorText);
    if (!m_pLzw) {
      FinishFrame(frame);
      return Fail(kOutOfMemory);
    }
    m_pLzw->Init(frame->m_CodeSize);
    frame->m_Row = 0;
    m_Pass = 0;
    m_RowsDone = 0;
    m_Column = 0;
    // Set last, so a failure above leaves no frame in progress.
    m_DecodingFrame = frameNumber;
  }
  const int32_t result = DecodeFrameData(frame);
  if (result == 1) {
    FinishFrame(frame);
    FillAttributes(frame, attributes);
  } else if (result == 0) {
    FinishFrame(frame);
  }
  return result;
}

// Fetches a sub-block whenever the LZW decoder has used up the last one. The column, the row count
// and the LZW state are members, so a return for more data can come in the middle of a row.
int32_t CCodec_GifDecoder::DecodeFrameData(CCodec_GifFrame* frame) {
  const int32_t height = frame->m_Height;
  while (m_RowsDone < height) {
    if (!m_pLzw->HasData()) {
      const uint8_t* length = m_Input.Read(1);
      const uint8_t* data = length ? m_Input.Read(*length) : nullptr;
      if (!data) return NeedData();
      m_Input.Commit();
      if (*length == 0) {
        // The data stops short: the rest of the frame is empty.
        CoreMemSet(frame->m_pRow + m_Column, 0, frame->m_Width - m_Column);
        DeliverRow(frame);
        // The buffer still holds the row just delivered, so it is cleared once before the missing
        // rows are sent.
        CoreMemSet(frame->m_pRow, 0, frame->m_Width);
        while (m_RowsDone < height) DeliverRow(frame);
        return 1;
      }
      // Feed copies the bytes, so the LZW decoder does not depend on the input block afterwards.
      m_pLzw->Feed(data, *length);
    }
    const CCodec_GifLzwDecoder::Result step = m_pLzw->Decode(frame->m_pRow, frame->m_Width, &m_Column);
    switch (step) {
      case CCodec_GifLzwDecoder::kOutputFull:
        DeliverRow(frame);
        break;
      case CCodec_GifLzwDecoder::kNeedData:
        break;
      case CCodec_GifLzwDecoder::kEnd:
        // A row the end code cut short is delivered; no empty row is made up after it.
        if (m_Column) {
          CoreMemSet(frame->m_pRow + m_Column, 0, frame->m_Width - m_Column);
          DeliverRow(frame);
        }
        return 1;
      case CCodec_GifLzwDecoder::kError:
        return Fail(nullptr);  // the message is set
    }
  }
  return 1;
}

void CCodec_GifDecoder::FillAttributes(const CCodec_GifFrame* frame,
                                       CCodec_ImageAttributes* attributes) const {
  if (!attributes) return;
  attributes->m_GifLeft = frame->m_Left;
  attributes->m_GifTop = frame->m_Top;
  attributes->m_PixelRatio = m_PixelAspect;
  // A length byte, the author, a 0x14 mark and 20 time bytes are expected; 22 is the total for an
  // empty author.
  if (m_CommentSize < 22) return;
  uint32_t authorLength = m_pComment[0];
  // A length that is too large is cut: in a 30-byte comment a length of 200 becomes 8, the mark is
  // looked for at index 9 and the time starts at 10.
  if (authorLength > m_CommentSize - 22) authorLength = m_CommentSize - 22;
  if (m_pComment[1 + authorLength] != 0x14) return;
  attributes->m_Author = CQV_ByteString(m_pComment + 1, int32_t(authorLength));
  CoreMemCopy(attributes->m_Time, m_pComment + 2 + authorLength, 20);
}
