/*
 * Implements the decoders that make up a filter chain: Flate, LZW, row predictors, ASCII85,
 * ASCIIHex, RunLength, JPEG and CCITT fax. Input arrives in arbitrary pieces, so each filter keeps
 * its state between ProcessInput calls and appends its output through Emit. Filters that limit
 * their output per step clear m_bReady when work is left and expect the same input again.
 * m_SourcePosition tracks the input used, and ReportEndOfData corrects it when the data ends
 * inside a piece. JPEG and fax cannot stop at any byte, so they collect unused input in a
 * RIRE_FilterInputTail.
 */
#include "core/pdf/document/streaming_filters.h"

#include "core/codec/codec_interfaces.h"
#include "core/codec/fax_codec.h"
#include "core/codec/flate_stream.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/text_number.h"

namespace {

// zlib's "no progress possible" result: the inflater wants more input.
constexpr int32_t kInflateNeedsInput = -5;
// A run of RunLength output this long since the last raw block is refused.
constexpr uint64_t kRunLengthStepLimit = 0x1400000;
constexpr uint32_t kLzwStackSize = 4000;

// Appends bytes; a buffer that cannot grow stops the filter rather than losing bytes silently.
void Emit(CQV_DataFilter* filter, CQV_BinaryBuffer& destination, const void* data, uint32_t length) {
  // After an error nothing more is appended, so the output ends at the point of failure and has no
  // gap in it.
  if (!length || filter->m_bError) return;
  if (length > INT32_MAX || !destination.AppendBlock(data, static_cast<int32_t>(length))) {
    filter->m_bError = 1;
    filter->m_bEndOfData = 1;
  }
}

// Besides the PDF white-space bytes, 128 and 255 are skipped too.
bool IsFilterWhitespace(uint8_t byte) {
  return byte == 0 || byte == 9 || byte == 10 || byte == 12 || byte == 13 || byte == 32 || byte == 128 ||
         byte == 255;
}

// Picks the neighbour closest to left + above - upperLeft; ties go to left, then above, as PNG
// requires. For left 100, above 50 and upperLeft 60 the estimate is 90, the distances are 10, 40
// and 30, and left wins. The sums need signed 32-bit values because the estimate can fall outside
// 0 to 255.
uint8_t Paeth(uint8_t left, uint8_t above, uint8_t upperLeft) {
  const int32_t p = left + above - upperLeft;
  const int32_t pa = p > left ? p - left : left - p;
  const int32_t pb = p > above ? p - above : above - p;
  const int32_t pc = p > upperLeft ? p - upperLeft : upperLeft - p;
  if (pa <= pb && pa <= pc) return left;
  if (pb <= pc) return above;
  return upperLeft;
}

}  // namespace

// ---- base -----------------------------------------------------------------------------------

CQV_DataFilter::CQV_DataFilter()
    : m_bEndOfData(0), m_SourcePosition(0), m_pNextFilter(nullptr), m_bReady(1), m_bError(0) {
  // A new filter starts ready, meaning that it owes no work on earlier input.
  m_OutputBuffer.EstimateSize(kFilterStepSize, 0);
}

CQV_DataFilter::~CQV_DataFilter() {
  // Chains can be long; unlink iteratively so destruction never recurses deeply.
  CQV_DataFilter* next = m_pNextFilter;
  // With its link cleared first, each deleted filter finds no successor of its own to delete.
  m_pNextFilter = nullptr;
  while (next) {
    CQV_DataFilter* after = next->m_pNextFilter;
    next->m_pNextFilter = nullptr;
    delete next;
    next = after;
  }
}

// Only the first report counts. The chain has already added the whole piece to m_SourcePosition,
// so the unused bytes are taken off again: if a 100-byte piece ends the data at its 40th byte,
// leftOver is 60 and the position grows by 40.
void ReportEndOfData(CQV_DataFilter* filter, uint32_t leftOver) {
  if (filter->m_bEndOfData) return;
  filter->m_SourcePosition = filter->m_SourcePosition >= leftOver ? filter->m_SourcePosition - leftOver : 0;
  filter->m_bEndOfData = 1;
}

// ---- Flate ----------------------------------------------------------------------------------

RIRE_FlateFilter::~RIRE_FlateFilter() {
  if (m_pContext) FlateInflateDestroy(m_pContext);
  CoreMemFree(m_pBlock);
}

void RIRE_FlateFilter::ProcessInput(const uint8_t* data, uint32_t length, CQV_BinaryBuffer& destination) {
  // The position is what the inflater reports as consumed, not what the chain handed in.
  m_SourcePosition -= length;
  if (m_bEndOfData) return;
  if (!m_pContext) {
    m_pContext = FlateInflateCreate(FlateAlloc, FlateFree);
    m_pBlock = static_cast<uint8_t*>(CoreMemAlloc(kFilterStepSize, kCoreMemQuietFailure));
    if (!m_pContext || !m_pBlock) {
      m_bError = 1;
      m_bEndOfData = 1;
      return;
    }
  }
  // The inflater's count is a running total, so the difference between two readings gives this
  // call's share.
  const uint32_t consumedBefore = FlateTotalIn(m_pContext);
  // When not ready, the inflater still points into the last input, which the chain hands in again
  // unchanged. Setting it anew would decode its beginning twice.
  if (m_bReady) FlateSetInput(m_pContext, data, length);
  int32_t result = 0;
  for (;;) {
    result = FlateInflateRead(m_pContext, m_pBlock, kFilterStepSize);
    const uint32_t produced = kFilterStepSize - FlateAvailableOut(m_pContext);
    Emit(this, destination, m_pBlock, produced);
    // A completely filled block may mean that more output is waiting, so the inflater is called
    // again; a partly filled one shows it has nothing more for this input.
    if (result != 0 || m_bError || produced < static_cast<uint32_t>(kFilterStepSize)) break;
  }
  m_SourcePosition += FlateTotalIn(m_pContext) - consumedBefore;
  // Unused input keeps the filter unready, and the chain then brings the same bytes back.
  m_bReady = FlateAvailableIn(m_pContext) == 0;
  if (result == 0 || result == kInflateNeedsInput) return;
  // End of the compressed data, or damage: what the inflater did not take is not ours.
  m_bReady = 1;
  ReportEndOfData(this, 0);
}

// ---- LZW ------------------------------------------------------------------------------------

void RIRE_LzwFilter::AddEntry(uint32_t prefix, uint8_t last) {
  if (m_EntryCount + m_EarlyChange == 4094) return;
  m_Entries[m_EntryCount++] = (prefix << 16) | last;
  const uint32_t level = m_EntryCount + m_EarlyChange;
  if (level == 254)
    m_CodeWidth = 10;
  else if (level == 766)
    m_CodeWidth = 11;
  else if (level == 1790)
    m_CodeWidth = 12;
}

// Walks from the last byte back to the first, so m_Stack holds the string reversed and its first
// byte lies on top. If entry 258 is 65 followed by 66, the stack becomes 66, 65, and callers emit
// it from the top down.
void RIRE_LzwFilter::BuildString(uint32_t code) {
  m_StackLength = 0;
  // Prefix chains always point to lower codes, so the walk ends; the stack bounds it anyway.
  while (code >= 258 && m_StackLength < kLzwStackSize) {
    const uint32_t entry = m_Entries[code - 258];
    m_Stack[m_StackLength++] = static_cast<uint8_t>(entry);
    code = entry >> 16;
  }
  if (m_StackLength < kLzwStackSize) m_Stack[m_StackLength++] = static_cast<uint8_t>(code);
}

// Returns false when decoding must stop: at the end code 257, at a string code with no code before
// it, or when the previous code is not in the table. Each code after the first also defines a new
// entry, the previous string plus the first byte of the current one.
bool RIRE_LzwFilter::HandleCode(uint32_t code, CQV_BinaryBuffer& destination) {
  if (code < 256) {
    const uint8_t byte = static_cast<uint8_t>(code);
    Emit(this, destination, &byte, 1);
    m_FirstByte = byte;
    if (m_PreviousCode != 0xFFFFFFFFu) AddEntry(m_PreviousCode, byte);
    m_PreviousCode = code;
    return true;
  }
  // Code 256 empties the table. The previous code is forgotten as well, because the next code has
  // nothing to extend.
  if (code == 256) {
    m_EntryCount = 0;
    m_PreviousCode = 0xFFFFFFFFu;
    m_CodeWidth = 9;
    return true;
  }
  if (code == 257 || m_PreviousCode == 0xFFFFFFFFu) return false;
  if (m_PreviousCode > 255 && m_PreviousCode >= m_EntryCount + 258) return false;
  // For example, code 65 followed directly by 258 meets an empty table: 65 is written, then 65
  // again as its own first byte, and AddEntry stores exactly that pair as 258.
  if (code >= m_EntryCount + 258) {
    // The code being defined right now: the previous string and its own first byte.
    BuildString(m_PreviousCode);
    const uint8_t first = m_Stack[m_StackLength - 1];
    for (uint32_t i = m_StackLength; i > 0; --i) Emit(this, destination, &m_Stack[i - 1], 1);
    Emit(this, destination, &first, 1);
    m_FirstByte = first;
  } else {
    BuildString(code);
    for (uint32_t i = m_StackLength; i > 0; --i) Emit(this, destination, &m_Stack[i - 1], 1);
    m_FirstByte = m_Stack[m_StackLength - 1];
  }
  // The entry is added after the output because m_FirstByte is known only once the current code
  // has been expanded.
  AddEntry(m_PreviousCode, m_FirstByte);
  m_PreviousCode = code;
  return true;
}

// Codes are packed highest bit first and cross byte borders, so leftover bits stay in m_BitBuffer
// until the next byte or the next call. From the bytes 0x80 0x0B the first nine bits give 256, the
// clear code, and seven bits remain.
void RIRE_LzwFilter::ProcessInput(const uint8_t* data, uint32_t length, CQV_BinaryBuffer& destination) {
  if (m_bEndOfData) return;
  for (uint32_t i = 0; i < length; ++i) {
    m_BitBuffer = (m_BitBuffer << 8) | data[i];
    m_BitCount += 8;
    while (m_BitCount >= m_CodeWidth) {
      // The width is read afresh for each code, since HandleCode may have just changed it.
      const uint32_t code = (m_BitBuffer >> (m_BitCount - m_CodeWidth)) & ((1u << m_CodeWidth) - 1);
      m_BitCount -= m_CodeWidth;
      m_BitBuffer &= (1u << m_BitCount) - 1;
      if (!HandleCode(code, destination) || m_bError) {
        ReportEndOfData(this, length - i - 1);
        return;
      }
    }
  }
}

// ---- predictor ------------------------------------------------------------------------------

RIRE_PredictorFilter::RIRE_PredictorFilter(int32_t predictor, int32_t colors, int32_t bitsPerComponent,
                                           int32_t columns)
    : m_bTiff(predictor < 10) {
  // Geometry that cannot describe a sane row stops the filter instead of overflowing.
  if (colors < 1 || colors > 256 || bitsPerComponent < 1 || bitsPerComponent > 16 || columns < 1 ||
      static_cast<uint64_t>(colors) * bitsPerComponent * columns > 0x7FFFFFF0ull) {
    // The filter then counts as ended from the start and takes no input, so m_RowLength is not
    // used.
    m_bError = 1;
    m_bEndOfData = 1;
    return;
  }
  // The distance to the left neighbour is in whole bytes and at least 1, even for 1-bit pixels.
  // Three 8-bit colours and 100 columns give 3 bytes per pixel and a row of 300 bytes, or 301 for
  // the PNG kinds, whose rows start with a byte naming the method.
  m_BytesPerPixel = (static_cast<uint32_t>(colors) * bitsPerComponent + 7) / 8;
  m_RowLength = static_cast<uint32_t>((static_cast<uint64_t>(colors) * bitsPerComponent * columns + 7) / 8) +
                (m_bTiff ? 0 : 1);
}

RIRE_PredictorFilter::~RIRE_PredictorFilter() {
  CoreMemFree(m_pCurrentRow);
  CoreMemFree(m_pPreviousRow);
}

// Undoes the prediction in place, so each step relies on the bytes to its left being restored
// already; the loops must run upwards. For PNG rows the method byte is not emitted, and a method
// other than 1 to 4 leaves the row as it is.
void RIRE_PredictorFilter::EmitRow(CQV_BinaryBuffer& destination) {
  uint8_t* row = m_pCurrentRow;
  const uint32_t bpp = m_BytesPerPixel;
  if (m_bTiff) {
    for (uint32_t i = bpp; i < m_RowLength; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - bpp]);
    Emit(this, destination, row, m_RowLength);
    ++m_RowsDone;
    return;
  }
  uint8_t* pixels = row + 1;
  const uint8_t* above = m_pPreviousRow + 1;
  const uint32_t count = m_RowLength - 1;
  switch (row[0]) {
    case 1:
      // The first pixel has no left neighbour and is already correct, so the loop starts at the
      // second.
      for (uint32_t i = bpp; i < count; ++i) pixels[i] = static_cast<uint8_t>(pixels[i] + pixels[i - bpp]);
      break;
    case 2:
      for (uint32_t i = 0; i < count; ++i) pixels[i] = static_cast<uint8_t>(pixels[i] + above[i]);
      break;
    case 3:
      for (uint32_t i = 0; i < count; ++i) {
        const uint32_t left = i >= bpp ? pixels[i - bpp] : 0;
        // The sum is kept in 32 bits, so its ninth bit survives the halving: 200 and 100 average
        // to 150.
        pixels[i] = static_cast<uint8_t>(pixels[i] + ((left + above[i]) >> 1));
      }
      break;
    case 4:
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t left = i >= bpp ? pixels[i - bpp] : 0;
        const uint8_t upperLeft = i >= bpp ? above[i - bpp] : 0;
        pixels[i] = static_cast<uint8_t>(pixels[i] + Paeth(left, above[i], upperLeft));
      }
      break;
    default:
      break;
  }
  Emit(this, destination, pixels, count);
  // This row is the row above for the next one.
  uint8_t* swap = m_pPreviousRow;
  // Swapping the pointers saves a copy. The old row above becomes the collecting buffer and is
  // overwritten by the next row.
  m_pPreviousRow = m_pCurrentRow;
  m_pCurrentRow = swap;
  ++m_RowsDone;
}

void RIRE_PredictorFilter::ProcessInput(const uint8_t* data, uint32_t length, CQV_BinaryBuffer& destination) {
  if (m_bEndOfData) return;
  // The buffers are allocated at the first input. The row above starts as zeros, because the first
  // row is predicted from nothing.
  if (!m_pCurrentRow) {
    m_pCurrentRow = static_cast<uint8_t*>(CoreMemAlloc(m_RowLength, kCoreMemQuietFailure));
    m_pPreviousRow = static_cast<uint8_t*>(CoreMemAlloc(m_RowLength, kCoreMemQuietFailure));
    if (!m_pCurrentRow || !m_pPreviousRow) {
      m_bError = 1;
      m_bEndOfData = 1;
      return;
    }
    CoreMemSet(m_pPreviousRow, 0, m_RowLength);
  }
  uint32_t position = 0;
  // Input pieces do not line up with rows, so an incomplete row waits in m_pCurrentRow, with
  // m_Collected bytes filled, until later input completes it.
  while (position < length && !m_bError) {
    uint32_t take = m_RowLength - m_Collected;
    if (take > length - position) take = length - position;
    CoreMemCopy(m_pCurrentRow + m_Collected, data + position, take);
    m_Collected += take;
    position += take;
    if (m_Collected == m_RowLength) {
      EmitRow(destination);
      m_Collected = 0;
    }
  }
}

// ---- ASCII85 --------------------------------------------------------------------------------

void RIRE_Ascii85Filter::ProcessInput(const uint8_t* data, uint32_t length, CQV_BinaryBuffer& destination) {
  if (m_bEndOfData) return;
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t byte = data[i];
    if (IsFilterWhitespace(byte)) continue;
    if (m_State == 0) {
      if (byte >= '!' && byte <= 'u') {
        m_State = 1;
        m_Digits = 1;
        m_Value = byte - '!';
      } else if (byte == 'z') {
        // A lone 'z' stands for four zero bytes and is accepted only between groups.
        static const uint8_t zeros[4] = {0, 0, 0, 0};
        Emit(this, destination, zeros, 4);
      } else if (byte == '~') {
        m_State = 2;
      }
    } else if (m_State == 1) {
      if (byte >= '!' && byte <= 'u') {
        // Five base-85 digits make four bytes: "87cUR" has the digits 23, 22, 66, 52 and 49, which
        // add up to 0x48656C6C, the text "Hell".
        m_Value = m_Value * 85 + (byte - '!');
        if (++m_Digits == 5) {
          const uint8_t out[4] = {static_cast<uint8_t>(m_Value >> 24), static_cast<uint8_t>(m_Value >> 16),
                                  static_cast<uint8_t>(m_Value >> 8), static_cast<uint8_t>(m_Value)};
          Emit(this, destination, out, 4);
          m_State = 0;
        }
      } else if (byte == '~') {
        if (m_Digits > 1) {
          uint32_t value = m_Value;
          // A short last group of n digits gives n - 1 bytes. Filling up with the highest digit,
          // 84, makes up for what the encoder cut off: "5l" gives 65, the letter A, while filling
          // with zeros would give 64. A single digit carries no full byte and is dropped.
          for (int32_t d = m_Digits; d < 5; ++d) value = value * 85 + 84;
          const uint8_t out[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                                  static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
          Emit(this, destination, out, static_cast<uint32_t>(m_Digits - 1));
        }
        m_State = 2;
      }
    } else if (byte == '>') {
      ReportEndOfData(this, length - i - 1);
      return;
    }
  }
}

// ---- ASCIIHex -------------------------------------------------------------------------------

void RIRE_AsciiHexFilter::ProcessInput(const uint8_t* data, uint32_t length, CQV_BinaryBuffer& destination) {
  if (m_bEndOfData) return;
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t byte = data[i];
    if (IsFilterWhitespace(byte)) continue;
    const int32_t value = HexDigitOrNone(byte);
    if (value < 0) {
      // An odd last digit is taken as if a 0 followed, so "7>" gives 0x70.
      if (m_bPending) {
        const uint8_t out = static_cast<uint8_t>(m_Nibble << 4);
        Emit(this, destination, &out, 1);
        m_bPending = 0;
      }
      ReportEndOfData(this, length - i - 1);
      return;
    }
    if (m_bPending) {
      const uint8_t out = static_cast<uint8_t>((m_Nibble << 4) | value);
      Emit(this, destination, &out, 1);
      m_bPending = 0;
    } else {
      m_Nibble = static_cast<uint8_t>(value);
      m_bPending = 1;
    }
  }
}

// ---- RunLength ------------------------------------------------------------------------------

void RIRE_RunLenFilter::ProcessInput(const uint8_t* data, uint32_t length, CQV_BinaryBuffer& destination) {
  m_SourcePosition -= length;
  if (m_bEndOfData || m_bError) {
    m_bReady = 1;
    return;
  }
  // A fresh input starts at its beginning; input handed in again continues where it stopped.
  if (m_bReady) m_InputPosition = 0;
  uint64_t producedHere = 0;
  uint32_t position = m_InputPosition;
  while (position < length) {
    // The count runs on over resumed steps of one raw block, which bounds how far a small block
    // can expand.
    if (m_ProducedSinceReset >= kRunLengthStepLimit) {
      m_bError = 1;
      break;
    }
    if (m_State == 0) {
      const uint8_t code = data[position++];
      if (code < 128) {
        m_State = 1;
        m_RunLeft = code + 1u;
      } else if (code > 128) {
        m_State = 2;
        m_RunLeft = 257u - code;
      } else {
        m_SourcePosition += position;
        m_InputPosition = position;
        ReportEndOfData(this, 0);
        m_bReady = 1;
        return;
      }
      continue;
    }
    uint32_t emitted;
    if (m_State == 1) {
      emitted = m_RunLeft;
      // A literal run may reach past this input; m_RunLeft keeps the rest for the next one.
      if (emitted > length - position) emitted = length - position;
      Emit(this, destination, data + position, emitted);
      position += emitted;
    } else {
      // 128 bytes are enough, because the smallest repeat code is 129 and gives 257 - 129 = 128.
      uint8_t run[128];
      emitted = m_RunLeft;
      CoreMemSet(run, data[position++], emitted);
      Emit(this, destination, run, emitted);
    }
    m_RunLeft -= emitted;
    if (!m_RunLeft) m_State = 0;
    producedHere += emitted;
    m_ProducedSinceReset += emitted;
    if (m_bError) break;
    if (producedHere >= static_cast<uint64_t>(kFilterStepSize)) break;
  }
  m_SourcePosition += position - m_InputPosition;
  m_InputPosition = position;
  // Unread input keeps the filter unready, so m_InputPosition is still valid when the same input
  // returns. An error counts as ready, so the input is not sent again.
  m_bReady = position >= length || m_bError;
}

// ---- held input -------------------------------------------------------------------------------

RIRE_FilterInputTail::~RIRE_FilterInputTail() {
  CoreMemFree(m_pData);
}

// Keeps the stored bytes intact on failure, as size and pointer change only after the allocation
// worked. Capacity doubles, or grows to the exact need if that is more: 1000 bytes added to a full
// 20480 make it 40960. The total is limited to 0x7FFFFFFF bytes.
bool RIRE_FilterInputTail::Append(const uint8_t* data, uint32_t length) {
  if (!length) return true;
  if (uint64_t(m_Size) + length > 0x7FFFFFFF) return false;
  if (m_Size + length > m_Capacity) {
    uint64_t capacity = uint64_t(m_Capacity) * 2;
    if (capacity < uint64_t(m_Size) + length) capacity = uint64_t(m_Size) + length;
    auto* grown = static_cast<uint8_t*>(CoreMemRealloc(m_pData, capacity, kCoreMemQuietFailure));
    if (!grown) return false;
    m_pData = grown;
    m_Capacity = uint32_t(capacity);
  }
  CoreMemCopy(m_pData + m_Size, data, length);
  m_Size += length;
  return true;
}

// Moves the remaining bytes to the front, so pointers taken from Data() before the call no longer
// match the content. The memory itself is kept for reuse.
void RIRE_FilterInputTail::Consume(uint32_t count) {
  if (count >= m_Size) {
    m_Size = 0;
    return;
  }
  CoreMemMove(m_pData, m_pData + count, m_Size - count);
  m_Size -= count;
}

// ---- JPEG -------------------------------------------------------------------------------------

RIRE_JpegFilter::~RIRE_JpegFilter() {
  if (m_pContext) m_pModule->Finish(m_pContext);
  CoreMemFree(m_pRow);
}

// Ends the filter and marks it ready, so the chain does not offer the rest of the input again. The
// unconsumed count moves the position back to the end of the image data.
void RIRE_JpegFilter::Stop(uint32_t unconsumed) {
  ReportEndOfData(this, unconsumed);
  m_bReady = 1;
}

// Whatever the module has not read stays at the front of the tail, to be offered again together
// with the next input.
void RIRE_JpegFilter::KeepUnconsumed() {
  const uint32_t left = m_pModule->GetAvailableInput(m_pContext, nullptr);
  m_Leftover.Consume(m_Leftover.Size() - left);
}

// Runs through header, start of decoding and rows, and can be left at any of them when input runs
// short. m_bHeaderRead, m_bStarted and m_RowsDone let the next call go on from there. The module's
// result codes differ by call: 2 asks for more input in all three, but 1 is the failure of
// ReadHeader, while StartScanline and ReadScanline fail with 0.
void RIRE_JpegFilter::ProcessInput(const uint8_t* data, uint32_t length, CQV_BinaryBuffer& destination) {
  // The position counts each byte once, also when the same input is handed in again.
  m_SourcePosition -= length;
  if (m_bEndOfData || m_bError) {
    m_bReady = 1;
    return;
  }
  // Input that comes back after a pause is already in the tail, so it is added only when the
  // filter was ready.
  if (m_bReady) {
    if (!m_Leftover.Append(data, length)) {
      m_bError = 1;
      Stop(0);
      return;
    }
    m_SourcePosition += length;
  }
  if (!m_pContext) m_pContext = m_pModule->Start();
  if (!m_pContext) {
    m_bError = 1;
    Stop(m_Leftover.Size());
    return;
  }
  // The tail may have moved or shrunk since the last call, so the module is given its current
  // address and size each time.
  m_pModule->Input(m_pContext, m_Leftover.Data(), m_Leftover.Size());
  m_bReady = 1;
  if (!m_bHeaderRead) {
    const int32_t result = m_pModule->ReadHeader(m_pContext, &m_Width, &m_Height, &m_Components, nullptr);
    if (result == 1) {
      Stop(m_pModule->GetAvailableInput(m_pContext, nullptr));
      return;
    }
    if (result == 2) {
      KeepUnconsumed();
      return;
    }
    m_bHeaderRead = 1;
  }
  if (!m_bStarted) {
    const int32_t result = m_pModule->StartScanline(m_pContext, 1);
    if (result == 0) {
      Stop(m_pModule->GetAvailableInput(m_pContext, nullptr));
      return;
    }
    if (result == 2) {
      KeepUnconsumed();
      return;
    }
    m_bStarted = 1;
    // The product is formed in 64 bits, so large dimensions are refused by the range check instead
    // of wrapping to a small row.
    const uint64_t rowLength = uint64_t(m_Components) * uint64_t(m_Width);
    m_pRow = rowLength && rowLength < 0x7FFFFFF0
                 ? static_cast<uint8_t*>(CoreMemAlloc(rowLength + 4, kCoreMemQuietFailure))
                 : nullptr;
    if (!m_pRow) {
      m_bError = 1;
      Stop(m_pModule->GetAvailableInput(m_pContext, nullptr));
      return;
    }
    m_RowLength = uint32_t(rowLength);
  }
  uint64_t produced = 0;
  while (m_RowsDone < m_Height) {
    const int32_t result = m_pModule->ReadScanline(m_pContext, m_pRow);
    if (result == 0) {
      Stop(m_pModule->GetAvailableInput(m_pContext, nullptr));
      return;
    }
    if (result == 2) break;
    Emit(this, destination, m_pRow, m_RowLength);
    if (m_bError) return;
    m_RowsDone++;
    produced += m_RowLength;
    // A step's worth of rows; the same input comes back and decoding goes on where it stopped.
    if (produced >= uint64_t(kFilterStepSize) && m_RowsDone < m_Height) {
      KeepUnconsumed();
      m_bReady = 0;
      return;
    }
  }
  // With all rows out, what remains in the tail belongs to whatever follows the image.
  if (m_RowsDone >= m_Height) {
    Stop(m_pModule->GetAvailableInput(m_pContext, nullptr));
    return;
  }
  KeepUnconsumed();
}

// ---- CCITT fax ----------------------------------------------------------------------------------

RIRE_FaxFilter::RIRE_FaxFilter(int32_t k, int32_t endOfLine, int32_t byteAlign, int32_t blackIs1,
                               int32_t rows, int32_t columns)
    : m_K(k),
      m_bEndOfLine(endOfLine),
      m_bByteAlign(byteAlign),
      m_bBlackIs1(blackIs1),
      m_Rows(rows),
      m_Columns(columns),
      m_RowLength(uint32_t(columns + 7) / 8) {}

RIRE_FaxFilter::~RIRE_FaxFilter() {
  CoreMemFree(m_pLine);
  CoreMemFree(m_pReference);
}

void RIRE_FaxFilter::ProcessInput(const uint8_t* data, uint32_t length, CQV_BinaryBuffer& destination) {
  m_SourcePosition -= length;
  if (m_bEndOfData || m_bError) {
    m_bReady = 1;
    return;
  }
  // Only new input is stored. After a pause the same bytes come in again, but they are already
  // held.
  if (m_bReady) {
    if (!m_Leftover.Append(data, length)) {
      m_bError = 1;
      ReportEndOfData(this, 0);
      return;
    }
    m_SourcePosition += length;
  }
  DecodeRows(destination, false);
}

// Rows held back for lack of input are decoded now, since no more will come.
void RIRE_FaxFilter::FlushOutput(CQV_BinaryBuffer& destination) {
  if (m_bEndOfData || m_bError) return;
  DecodeRows(destination, true);
}

// Decodes as many rows as the held input allows. The first reference row is set to 0xFF, which is
// white, because a two-dimensional first row is coded against an imaginary white one.
void RIRE_FaxFilter::DecodeRows(CQV_BinaryBuffer& destination, bool finishing) {
  m_bReady = 1;
  if (!m_pLine) {
    m_pLine = static_cast<uint8_t*>(CoreMemAlloc(m_RowLength, kCoreMemQuietFailure));
    m_pReference = static_cast<uint8_t*>(CoreMemAlloc(m_RowLength, kCoreMemQuietFailure));
    if (!m_pLine || !m_pReference) {
      m_bError = 1;
      ReportEndOfData(this, m_Leftover.Size());
      return;
    }
    CoreMemSet(m_pReference, 0xFF, m_RowLength);
  }
  const uint8_t* source = m_Leftover.Data();
  const int64_t bitSize = int64_t(m_Leftover.Size()) * 8;
  int64_t position = m_BitOffset;
  uint64_t produced = 0;
  bool stepFull = false;
  while (m_Rows <= 0 || m_RowsDone < m_Rows) {
    // Until the end of the data, at least 256 bits must be held before a row is tried, so that few
    // rows are started on input that stops in the middle.
    if (position >= bitSize || (!finishing && bitSize - position < 256)) break;
    const int64_t start = position;
    CoreMemSet(m_pLine, 0xFF, m_RowLength);
    bool ok = FaxSkipEndOfLine(source, bitSize, &position);
    if (ok) {
      // A negative m_K makes every row two-dimensional and 0 makes none. With a positive one, a
      // bit in front of each row decides: 1 means one-dimensional, 0 two-dimensional.
      bool twoDimensional = m_K < 0;
      if (m_K > 0) {
        ok = position < bitSize;
        if (ok) twoDimensional = !((source[position >> 3] >> (7 - (position & 7))) & 1);
        position++;
      }
      if (ok) {
        ok = twoDimensional ? FaxDecode2DRow(source, bitSize, &position, m_pLine, m_pReference, m_Columns)
                            : FaxDecode1DRow(source, bitSize, &position, m_pLine, m_Columns);
      }
      // The last row of the data needs no end-of-line code after it.
      if (ok && m_bEndOfLine)
        ok = FaxSkipEndOfLine(source, bitSize, &position) || (finishing && position >= bitSize);
      // Rounds up to the next byte border: bit 13 becomes 16, and 16 stays.
      if (ok && m_bByteAlign) position = (position + 7) & ~int64_t(7);
    }
    if (!ok) {
      // A row that failed may just be cut off, so the position goes back to its start and the row
      // is tried again with more input.
      position = start;
      break;
    }
    // The reference must be saved before the inversion below, as the next row is decoded against
    // the colours the codec itself uses.
    if (m_K != 0) CoreMemCopy(m_pReference, m_pLine, m_RowLength);
    if (m_bBlackIs1) {
      for (uint32_t i = 0; i < m_RowLength; ++i) m_pLine[i] = uint8_t(~m_pLine[i]);
    }
    Emit(this, destination, m_pLine, m_RowLength);
    if (m_bError) return;
    m_RowsDone++;
    produced += m_RowLength;
    // When finishing there is no later call to resume in, so the step limit does not apply.
    if (!finishing && produced >= uint64_t(kFilterStepSize)) {
      stepFull = true;
      break;
    }
  }
  const uint32_t usedBytes = uint32_t(position >> 3);
  // Rows can end inside a byte: at bit 45, five bytes are dropped and decoding resumes at bit 5 of
  // the byte now in front.
  m_BitOffset = uint32_t(position & 7);
  m_Leftover.Consume(usedBytes);
  if (m_Rows > 0 && m_RowsDone >= m_Rows) {
    // A byte used in part counts as consumed, so it is left out of the bytes given back.
    const uint32_t whole = m_BitOffset ? m_Leftover.Size() - 1 : m_Leftover.Size();
    ReportEndOfData(this, m_Leftover.Size() ? whole : 0);
    return;
  }
  // More rows are waiting in what is held: the same input comes back for them.
  if (stepFull) m_bReady = 0;
}
