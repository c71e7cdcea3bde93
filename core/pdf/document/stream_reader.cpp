/*
 * Decodes a stream on demand, one raw block at a time. CreateStreamReader builds a linked chain of
 * filters, decryption first, and ReadFilteredBlock pushes raw blocks through it until the caller's
 * request is met, parking any surplus as pending output. A filter that stops part-way through its
 * input clears m_bReady; the chain functions then hand it the same bytes again, and no new raw
 * block is read until every filter is ready or one has failed. When the raw data runs out,
 * FilterChainFinish flushes the filters from head to tail. The file reader at the end uses a raw
 * reader and imitates seeking by rereading.
 */
#include "core/pdf/document/stream_reader.h"

#include "core/codec/codec_module_set.h"
#include "core/pdf/document/stream_filter_decoding.h"

#include "core/pdf/document/crypto_handler.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/runtime/memory_manager.h"

namespace {

// A single request larger than this is cut down; the caller reads again for the rest.
constexpr uint32_t kMaxRequest = 0x40000000;

// Packs the first four bytes of the name into one number, first byte highest, with zeros after a
// short name. "FlateDecode" gives the key of "Flat", and "Fl" gives 0x466C0000, which matches
// Key("Fl\0\0"). Names that share their first four bytes share a key.
uint32_t FilterKey(const CQV_ByteStringView& name) {
  uint8_t bytes[4] = {0, 0, 0, 0};
  const int32_t length = name.GetLength();
  for (int32_t i = 0; i < 4 && i < length; ++i) bytes[i] = static_cast<uint8_t>(name[i]);
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

// The array bound of 5 admits only literals of four characters plus the terminator, so shorter
// names must be padded with \0 by hand.
constexpr uint32_t Key(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 | static_cast<uint8_t>(text[3]);
}

// A null params is normal, as many filters carry no parameters; every setting then takes its
// default.
int32_t ParamInteger(const RIRE_Dictionary* params, const char* key, int32_t defaultValue) {
  return params ? params->GetInteger(key, defaultValue) : defaultValue;
}

// Hands out up to want bytes of out; what is left becomes the reader's pending output.
uint32_t HandOut(FilteredStreamReader* reader, RIRE_FilterOutput* output, uint8_t* buffer, uint32_t want) {
  // Takes over output: it is either parked in the reader or deleted, so the caller must not touch
  // it afterwards. With 20000 bytes in the buffer and want at 4096, 4096 are copied and the other
  // 15904 wait from position 4096.
  CQV_BinaryBuffer* out = &output->m_Buffer;
  uint32_t take = static_cast<uint32_t>(out->GetSize());
  if (take > want) take = want;
  if (take) CoreMemCopy(buffer, out->GetBuffer(), take);
  if (static_cast<uint32_t>(out->GetSize()) > take) {
    reader->m_pPending = output;
    reader->m_PendingPosition = take;
  } else {
    delete output;
  }
  return take;
}

}  // namespace

// ---- decryption filter ----------------------------------------------------------------------

RIRE_DecryptFilter::RIRE_DecryptFilter(RIRE_CryptoHandler* handler, uint32_t objNum, uint32_t genNum)
    : m_pHandler(handler), m_ObjNum(objNum), m_GenNum(genNum) {}

// A reader dropped before its end leaves the context open. DecryptEnd closes it, and whatever it
// still puts out goes into a scratch buffer and is discarded.
RIRE_DecryptFilter::~RIRE_DecryptFilter() {
  if (m_pContext) {
    CQV_BinaryBuffer scratch;
    m_pHandler->DecryptEnd(m_pContext, scratch);
  }
}

// The context is opened on the first call, so a filter that gets no input opens none. All input is
// taken at once, which is why m_bReady is left untouched here.
void RIRE_DecryptFilter::ProcessInput(const uint8_t* data, uint32_t length, CQV_BinaryBuffer& destination) {
  if (m_bEndOfData) return;
  if (!m_pContext) {
    m_pContext = m_pHandler ? m_pHandler->DecryptBegin(m_ObjNum, m_GenNum) : nullptr;
    if (!m_pContext) {
      m_bError = 1;
      m_bEndOfData = 1;
      return;
    }
  }
  if (length && !m_pHandler->DecryptStep(m_pContext, data, length, destination)) {
    m_bError = 1;
    ReportEndOfData(this, 0);
  }
}

void RIRE_DecryptFilter::FlushOutput(CQV_BinaryBuffer& destination) {
  if (m_pContext) {
    if (!m_pHandler->DecryptEnd(m_pContext, destination)) m_bError = 1;
    // Clearing the pointer keeps the destructor from ending the same context twice.
    m_pContext = nullptr;
  }
  m_bEndOfData = 1;
}

// ---- chain ----------------------------------------------------------------------------------

CQV_DataFilter* AppendFilter(CQV_DataFilter* chain, CQV_DataFilter* filter) {
  // The returned head must replace the caller's chain pointer, since an empty chain starts with
  // the new filter. A filter that already has a successor, such as Flate with its predictor, is
  // appended together with it.
  if (!chain) return filter;
  CQV_DataFilter* last = chain;
  while (last->m_pNextFilter) last = last->m_pNextFilter;
  last->m_pNextFilter = filter;
  return chain;
}

// Ready means that no filter from this one on still has unfinished input. An empty chain counts as
// ready.
bool IsChainReady(const CQV_DataFilter* filter) {
  for (; filter; filter = filter->m_pNextFilter)
    if (!filter->m_bReady) return false;
  return true;
}

bool ChainHasError(const CQV_DataFilter* filter) {
  for (; filter; filter = filter->m_pNextFilter)
    if (filter->m_bError) return true;
  return false;
}

// Called before each new raw block but not when a block is handed in again, so what a filter
// counts per block runs on through the resumed steps.
void ResetChain(CQV_DataFilter* filter) {
  for (; filter; filter = filter->m_pNextFilter) filter->ResetBlock();
}

// Passes one piece of input down the chain: each filter writes to its own m_OutputBuffer, which is
// the input of the next, and the last one writes to destination. One call lets a filter do at most
// one step, so callers repeat it with the same data while the chain is not ready.
void FilterChainInput(CQV_DataFilter* head, const uint8_t* data, uint32_t length,
                      CQV_BinaryBuffer& destination) {
  for (CQV_DataFilter* filter = head; filter; filter = filter->m_pNextFilter) {
    // Nothing more can come from an ended filter once all filters behind it have used up their
    // input.
    if (filter->m_bEndOfData && IsChainReady(filter)) return;
    if (!filter->m_pNextFilter) {
      if (!filter->m_bEndOfData) {
        // The full length is counted before the call; filters that may take less subtract it again
        // and add what they really used.
        filter->m_SourcePosition += length;
        filter->ProcessInput(data, length, destination);
      }
      return;
    }
    // A successor still working on earlier output gets that output again, unchanged.
    if (filter->m_pNextFilter->m_bReady) {
      // Clearing is allowed only because the successor is done with this buffer. An ended filter
      // still clears it, so its old output is not decoded a second time.
      filter->m_OutputBuffer.Clear();
      if (!filter->m_bEndOfData) {
        filter->m_SourcePosition += length;
        filter->ProcessInput(data, length, filter->m_OutputBuffer);
      }
    }
    data = filter->m_OutputBuffer.GetBuffer();
    length = static_cast<uint32_t>(filter->m_OutputBuffer.GetSize());
  }
}

// Flushes in chain order, because the last bytes of one filter are input for the next and must
// pass through before that one is flushed itself. The final m_bEndOfData marks let later reads see
// at once that the chain is finished.
void FilterChainFinish(CQV_DataFilter* head, CQV_BinaryBuffer& destination) {
  for (CQV_DataFilter* filter = head; filter; filter = filter->m_pNextFilter) {
    CQV_DataFilter* next = filter->m_pNextFilter;
    if (!next) {
      filter->FlushOutput(destination);
      filter->m_bEndOfData = 1;
      return;
    }
    if (next->m_bReady) {
      filter->m_OutputBuffer.Clear();
      filter->FlushOutput(filter->m_OutputBuffer);
      if (filter->m_OutputBuffer.GetSize() > 0) {
        const uint8_t* data = filter->m_OutputBuffer.GetBuffer();
        const uint32_t length = static_cast<uint32_t>(filter->m_OutputBuffer.GetSize());
        // The remaining filters get the tail as ordinary input; their own flush follows in later
        // turns of the loop.
        FilterChainInput(next, data, length, destination);
        // The last bytes are not left half used: a filter that stopped for its step size
        // gets the same input until it has taken all of it.
        while (!IsChainReady(next) && !ChainHasError(next)) FilterChainInput(next, data, length, destination);
      }
    }
    filter->m_bEndOfData = 1;
  }
}

// Chooses by the four-byte key, so long and short spellings such as "LZWDecode" and "LZW" meet in
// one branch. The result may be two linked filters, when a Flate or LZW filter has a predictor
// behind it, or null when the data is to pass undecoded. The caller owns it.
CQV_DataFilter* CreateFilterByName(const CQV_ByteStringView& name, const RIRE_Dictionary* params,
                                   int32_t width, int32_t height) {
  const uint32_t key = FilterKey(name);
  CQV_DataFilter* filter = nullptr;
  bool predictable = false;
  if (key == Key("Flat") || key == Key("Fl\0\0")) {
    filter = new RIRE_FlateFilter;
    predictable = true;
  } else if (key == Key("LZWD") || key == Key("LZW\0")) {
    filter = new RIRE_LzwFilter(ParamInteger(params, "EarlyChange", 1));
    predictable = true;
  } else if (key == Key("RunL")) {
    filter = new RIRE_RunLenFilter;
  } else if (key == Key("A85\0")) {
    filter = new RIRE_Ascii85Filter;
  } else if (key == Key("AHx\0")) {
    filter = new RIRE_AsciiHexFilter;
  } else if (key == Key("ASCI")) {
    // Both ASCII filters share the key "ASCI", so the full 14-character name tells them apart.
    if (name.GetLength() == 14 && CoreMemCompare(name.GetPtr(), "ASCIIHexDecode", 14) == 0)
      filter = new RIRE_AsciiHexFilter;
    else
      filter = new RIRE_Ascii85Filter;
  } else if (key == Key("CCIT")) {
    // A missing Columns means 1728, while an explicit 0 falls back to the image width. Rows falls
    // back to the image height when it is missing or not positive.
    int32_t columns = ParamInteger(params, "Columns", 1728);
    if (columns == 0) columns = width;
    int32_t rows = params ? params->GetInteger("Rows", 0) : 0;
    if (rows <= 0) rows = height;
    // Widths no fax row can have leave the data undecoded.
    if (columns >= 1 && columns <= 65535) {
      filter = new RIRE_FaxFilter(ParamInteger(params, "K", 0), ParamInteger(params, "EndOfLine", 0),
                                  ParamInteger(params, "EncodedByteAlign", 0),
                                  ParamInteger(params, "BlackIs1", 0), rows, columns);
    }
  } else if (key == Key("DCTD")) {
    // Without the engine's JPEG module the data passes undecoded.
    CCodec_ModuleSet* modules = GetStreamCodecModules();
    if (modules && modules->m_pJpegModule) filter = new RIRE_JpegFilter(modules->m_pJpegModule);
  }
  // Every other name selects no filter.
  if (!filter || !predictable) return filter;
  // Values below 2 mean no prediction, so no second filter is added.
  const int32_t predictor = ParamInteger(params, "Predictor", 1);
  if (predictor >= 2) {
    CQV_DataFilter* rows = new RIRE_PredictorFilter(predictor, ParamInteger(params, "Colors", 1),
                                                    ParamInteger(params, "BitsPerComponent", 8),
                                                    ParamInteger(params, "Columns", 1));
    if (!rows) {
      delete filter;
      return nullptr;
    }
    // The predictor undoes the row differences in the decompressed bytes, so it has to come after
    // the decompressor.
    filter->m_pNextFilter = rows;
  }
  return filter;
}

// Accepts Filter as a single name or as an array of names. DecodeParms counts only in the matching
// shape, a dictionary for a name and an array for an array; otherwise the filters run with their
// defaults.
CQV_DataFilter* CreateFilterChain(const RIRE_Dictionary* dictionary) {
  if (!dictionary) return nullptr;
  RIRE_Object* filter = dictionary->GetResolvedItem("Filter");
  if (!filter) return nullptr;
  const int32_t width = dictionary->GetInteger("Width");
  const int32_t height = dictionary->GetInteger("Height");
  RIRE_Object* params = dictionary->GetResolvedItem("DecodeParms");
  if (filter->m_Type == kPDFObjArray) {
    const RIRE_Array* names = static_cast<const RIRE_Array*>(filter);
    const RIRE_Array* paramList =
        params && params->m_Type == kPDFObjArray ? static_cast<RIRE_Array*>(params) : nullptr;
    CQV_DataFilter* chain = nullptr;
    for (int32_t i = 0; i < names->GetCount(); ++i) {
      // Parameters are looked up by the name's own index, so they stay paired even when an earlier
      // element was skipped.
      const RIRE_Dictionary* elementParams = paramList ? paramList->GetDict(i) : nullptr;
      RIRE_Object* element = names->GetResolvedItem(i);
      if (!element || element->m_Type != kPDFObjName) continue;
      CQV_DataFilter* next = CreateFilterByName(element->GetStringView(), elementParams, width, height);
      if (next) chain = AppendFilter(chain, next);
    }
    return chain;
  }
  if (filter->m_Type != kPDFObjName) return nullptr;
  const RIRE_Dictionary* single =
      params && params->m_Type == kPDFObjDictionary ? static_cast<RIRE_Dictionary*>(params) : nullptr;
  return CreateFilterByName(filter->GetStringView(), single, width, height);
}

// ---- reader ---------------------------------------------------------------------------------

FilteredStreamReader* CreateStreamReader(const RIRE_Stream* stream, int32_t raw) {
  if (!stream) return nullptr;
  FilteredStreamReader* reader =
      static_cast<FilteredStreamReader*>(CoreMemAlloc(sizeof(FilteredStreamReader), kCoreMemQuietFailure));
  if (!reader) return nullptr;
  // The struct comes from CoreMemAlloc without a constructor, so the pointers are set to null
  // before any step that can fail; ReleaseFilteredStreamReader frees them on those paths.
  reader->m_pStream = stream;
  reader->m_pChain = nullptr;
  reader->m_pPending = nullptr;
  reader->m_PendingPosition = 0;
  reader->m_NextRawOffset = 0;
  reader->m_pRawBlock = nullptr;
  reader->m_RawBlockLength = 0;
  // A small stream needs no full-size block: page content is often a few hundred bytes, and a
  // document may have a million of them.
  reader->m_BlockSize =
      stream->GetRawSize() < kRawBlockSize ? static_cast<uint32_t>(stream->GetRawSize()) : kRawBlockSize;
  reader->m_bReadFailed = 0;
  RIRE_CryptoHandler* handler = stream->GetCryptoHandler();
  if (handler) {
    const uint64_t size = stream->GetRawSize();
    // An encrypted stream is read in larger blocks, up to 0x104000 (1064960) bytes, or whole if it
    // is smaller.
    reader->m_BlockSize = size < kDecryptBlockLimit ? static_cast<uint32_t>(size) : kDecryptBlockLimit;
    RIRE_DecryptFilter* decrypt =
        new RIRE_DecryptFilter(handler, stream->GetObjNum(), stream->GetGeneration());
    if (!decrypt) {
      ReleaseFilteredStreamReader(reader);
      return nullptr;
    }
    decrypt->m_OutputBuffer.EstimateSize(static_cast<int32_t>(reader->m_BlockSize), 0);
    reader->m_pChain = decrypt;
  }
  // Decryption stays at the head because the encrypted bytes are the filtered ones; they must be
  // plain before the first decoder sees them.
  if (!raw) reader->m_pChain = AppendFilter(reader->m_pChain, CreateFilterChain(stream->GetDict()));
  // An empty stream still gets one byte, so a null result from the allocation can only mean
  // failure.
  const uint32_t blockBytes = reader->m_BlockSize ? reader->m_BlockSize : 1;
  reader->m_pRawBlock = static_cast<uint8_t*>(CoreMemAlloc(blockBytes, kCoreMemQuietFailure));
  if (!reader->m_pRawBlock) {
    ReleaseFilteredStreamReader(reader);
    return nullptr;
  }
  CoreMemSet(reader->m_pRawBlock, 0, blockBytes);
  return reader;
}

void ReleaseFilteredStreamReader(FilteredStreamReader* reader) {
  if (!reader) return;
  // Deleting the head frees the whole chain, as the base destructor deletes all successors.
  delete reader->m_pChain;
  delete reader->m_pPending;
  CoreMemFree(reader->m_pRawBlock);
  CoreMemFree(reader);
}

// Serves pending output first, then runs the chain until the request is met or the data ends. The
// result may be shorter than size without the data being at its end, so callers read until they
// get 0. A failed raw read is remembered and makes all later calls return 0.
uint32_t ReadFilteredBlock(FilteredStreamReader* reader, uint8_t* buffer, uint32_t size) {
  if (!reader || !buffer || !size || reader->m_bReadFailed) return 0;
  if (size > kMaxRequest) size = kMaxRequest;
  const RIRE_Stream* stream = reader->m_pStream;
  const uint64_t rawSize = stream->GetRawSize();
  CQV_DataFilter* head = reader->m_pChain;
  // With no filters the raw bytes go straight into the caller's buffer, without the block buffer.
  if (!head) {
    const uint64_t remaining = rawSize > reader->m_NextRawOffset ? rawSize - reader->m_NextRawOffset : 0;
    const uint32_t take = remaining < size ? static_cast<uint32_t>(remaining) : size;
    if (!take) return 0;
    if (!stream->ReadRaw(reader->m_NextRawOffset, buffer, take)) {
      reader->m_bReadFailed = 1;
      return 0;
    }
    reader->m_NextRawOffset += take;
    return take;
  }

  uint32_t delivered = 0;
  if (reader->m_pPending) {
    CQV_BinaryBuffer* pending = &reader->m_pPending->m_Buffer;
    uint32_t take = static_cast<uint32_t>(pending->GetSize()) - reader->m_PendingPosition;
    if (take > size) take = size;
    CoreMemCopy(buffer, pending->GetBuffer() + reader->m_PendingPosition, take);
    reader->m_PendingPosition += take;
    delivered = take;
    // Pending output is deleted once it is used up, so the slot is free when HandOut parks a new
    // surplus below.
    if (reader->m_PendingPosition >= static_cast<uint32_t>(pending->GetSize())) {
      delete reader->m_pPending;
      reader->m_pPending = nullptr;
      reader->m_PendingPosition = 0;
    }
    if (delivered == size) return delivered;
  }
  if (head->m_bEndOfData && IsChainReady(head)) return delivered;

  RIRE_FilterOutput* output = new RIRE_FilterOutput;
  if (!output) return delivered;
  CQV_BinaryBuffer* out = &output->m_Buffer;
  out->EstimateSize(kFilterStepSize, 0);
  const uint32_t want = size - delivered;
  for (;;) {
    if (head->m_bEndOfData && IsChainReady(head)) break;
    // A failed filter may stay unready, so an error also lets the next block in. The loop then
    // runs on to the end of the raw data instead of repeating one block forever.
    if (IsChainReady(head) || ChainHasError(head)) {
      const uint64_t remaining = rawSize > reader->m_NextRawOffset ? rawSize - reader->m_NextRawOffset : 0;
      const uint32_t take =
          remaining < reader->m_BlockSize ? static_cast<uint32_t>(remaining) : reader->m_BlockSize;
      if (!take) break;
      if (!stream->ReadRaw(reader->m_NextRawOffset, reader->m_pRawBlock, take)) {
        reader->m_bReadFailed = 1;
        delete output;
        return 0;
      }
      ResetChain(head);
      reader->m_NextRawOffset += take;
      reader->m_RawBlockLength = take;
      FilterChainInput(head, reader->m_pRawBlock, take, *out);
    } else {
      // Without a new block the chain gets nothing, unless its first filter stopped part-way
      // through the last block: then that block goes in again and the filter continues in it.
      FilterChainInput(head, reader->m_pRawBlock, head->m_bReady ? 0 : reader->m_RawBlockLength, *out);
    }
    // Filters deliver whole steps, so out can hold far more than want; HandOut keeps the rest for
    // the next call.
    if (static_cast<uint32_t>(out->GetSize()) >= want)
      return delivered + HandOut(reader, output, buffer + delivered, want);
  }
  // Reached when the head has ended or the raw data is used up. The flush may add the last bytes,
  // so it comes before the final hand-out.
  FilterChainFinish(head, *out);
  return delivered + HandOut(reader, output, buffer + delivered, want);
}

// ---- random-access raw reader ---------------------------------------------------------------

RIRE_FilebasedStreamFilter::RIRE_FilebasedStreamFilter(const RIRE_Stream* stream)
    : m_pStream(stream), m_pReader(CreateStreamReader(stream, 1)), m_Position(0) {}

RIRE_FilebasedStreamFilter::~RIRE_FilebasedStreamFilter() {
  ReleaseFilteredStreamReader(m_pReader);
}

// The destructor is private, so this is how a user gets rid of the object, which must have been
// created with new.
void RIRE_FilebasedStreamFilter::Release() {
  delete this;
}

int32_t RIRE_FilebasedStreamFilter::IsEOF() {
  return m_Position >= static_cast<uint64_t>(GetSize());
}

int64_t RIRE_FilebasedStreamFilter::GetSize() {
  if (!m_pReader || !m_pStream) return 0;
  return static_cast<int64_t>(m_pStream->GetRawSize());
}

// Repeats ReadFilteredBlock because one call can return less than asked. A result below size means
// the data ended or a read failed; m_Position moves by what was really read.
uint64_t RIRE_FilebasedStreamFilter::ReadBlock(void* buffer, uint64_t size) {
  if (!m_pReader || !buffer) return 0;
  uint8_t* target = static_cast<uint8_t*>(buffer);
  uint64_t done = 0;
  while (done < size) {
    const uint64_t left = size - done;
    const uint32_t ask = left > kMaxRequest ? kMaxRequest : static_cast<uint32_t>(left);
    const uint32_t got = ReadFilteredBlock(m_pReader, target + done, ask);
    if (!got) break;
    done += got;
  }
  m_Position += done;
  return done;
}

int32_t RIRE_FilebasedStreamFilter::ReadBlockAt(void* buffer, int64_t offset, uint64_t size) {
  if (!m_pReader || offset < 0) return 0;
  const uint64_t target = static_cast<uint64_t>(offset);
  // The chain cannot run backwards, so an earlier offset needs a new reader that starts at byte 0.
  // If that fails, m_pReader stays null and later reads return 0.
  if (target < m_Position) {
    ReleaseFilteredStreamReader(m_pReader);
    m_pReader = CreateStreamReader(m_pStream, 1);
    m_Position = 0;
    if (!m_pReader) return 0;
  }
  if (target > m_Position) {
    uint8_t* scratch = static_cast<uint8_t*>(CoreMemAlloc(kRawBlockSize, kCoreMemQuietFailure));
    if (!scratch) return 0;
    while (m_Position < target) {
      const uint64_t gap = target - m_Position;
      // Skipping forward means decrypting and discarding: a gap of 50000 bytes is read in steps of
      // 20480, 20480 and 9040.
      const uint64_t step = gap < kRawBlockSize ? gap : kRawBlockSize;
      // Data that ends before the offset leaves nothing to read there.
      if (ReadBlock(scratch, step) != step) {
        CoreMemFree(scratch);
        return 0;
      }
    }
    CoreMemFree(scratch);
  }
  return ReadBlock(buffer, size) > 0;
}
