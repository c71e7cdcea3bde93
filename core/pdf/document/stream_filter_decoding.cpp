/*
 * Turns the encoded bytes of a PDF stream or inline image into plain bytes, either with the text
 * and run-length decoders written here or by handing them to codec modules reached through one
 * file-wide pointer. DecodeStreamData runs a stream's filters in order, feeding each output to the
 * next, and stops at a filter it leaves to the caller; DecodeInlineImageData applies a single
 * filter. Fax and JPEG inline data first become a scanline decoder, which DrainLineDecoder empties
 * into one buffer and deletes. The pointer must be set before any codec-backed call: without it
 * decoding fails and compression leaves its outputs untouched.
 */
#include "core/pdf/document/stream_filter_decoding.h"

#include "core/codec/codec_interfaces.h"
#include "core/codec/codec_module_set.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_loader.h"
#include "core/runtime/memory_manager.h"
#include "core/runtime/text_number.h"

namespace {

// Borrowed: the setter only stores the address and nothing here frees it, so the set has to
// outlive every decode. There is no locking around it.
CCodec_ModuleSet* g_pStreamCodecModules = nullptr;

// Null both when no set is installed and when the set has no Flate module, so callers need a
// single test.
ICodec_FlateModule* FlateModule() {
  return g_pStreamCodecModules ? g_pStreamCodecModules->m_pFlateModule : nullptr;
}

// A request for 0 bytes is raised to 1, so a null result means failure and never just empty
// output. Run-length data holding only the end byte 128, for instance, decodes to 0 bytes in a
// real buffer.
uint8_t* AllocBytes(uint64_t size) {
  return static_cast<uint8_t*>(CoreMemAlloc(size ? size : 1, kCoreMemQuietFailure));
}

// Both passes of DecodeAscii85Block use this test. They must agree on which bytes are skipped, or
// the buffer sized by the first would not fit what the second writes.
bool IsAscii85Whitespace(uint8_t byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

// Values as read from the dictionary, not yet checked. Both users pass colors, bitsPerComponent
// and columns through CheckPredictorGeometry before the codec sees them.
struct PredictorParams {
  int32_t predictor;
  int32_t colors;
  int32_t bitsPerComponent;
  int32_t columns;
  int32_t earlyChange;
};

// A missing dictionary gives the same values as one with none of these keys: no predictor, one
// 8-bit component, one column, early change on.
PredictorParams ReadPredictorParams(const RIRE_Dictionary* params) {
  PredictorParams values{0, 1, 8, 1, 1};
  if (!params) return values;
  values.predictor = params->GetInteger("Predictor", 0);
  values.colors = params->GetInteger("Colors", 1);
  values.bitsPerComponent = params->GetInteger("BitsPerComponent", 8);
  values.columns = params->GetInteger("Columns", 1);
  values.earlyChange = params->GetInteger("EarlyChange", 1);
  return values;
}

bool NameIs(const CQV_ByteString& name, const char* full, const char* abbreviation) {
  return name == full || (abbreviation && name == abbreviation);
}

}  // namespace

void SetStreamCodecModules(CCodec_ModuleSet* modules) {
  g_pStreamCodecModules = modules;
}

CCodec_ModuleSet* GetStreamCodecModules() {
  return g_pStreamCodecModules;
}

// Works in two passes: the first finds where valid data ends and counts the z bytes to bound the
// output, the second decodes. The result counts the end marker too, so a caller can go on reading
// right after it.
uint32_t DecodeAscii85Block(const uint8_t* source, uint32_t size, uint8_t** out, uint32_t* outSize) {
  *out = nullptr;
  *outSize = 0;
  if (!source) return 0;
  uint32_t run = 0;
  uint64_t zeros = 0;
  // Stops at the first byte that is neither white space, z nor a digit from '!' to 'u'; the '~' of
  // the end marker is such a byte.
  for (; run < size; ++run) {
    const uint8_t byte = source[run];
    if (byte == 'z') {
      ++zeros;
    } else if (!IsAscii85Whitespace(byte) && (byte < '!' || byte > 'u')) {
      break;
    }
  }
  // Empty input, or input that starts with a stopping byte, is not a failure: the result is 0 and
  // out stays null. DecodeStreamData takes that as empty data.
  if (run == 0) return 0;
  // One byte z becomes four, hence 3 extra for each; any other byte yields at most one. The sum is
  // done in 64 bits and must fit the 32-bit output count.
  if (zeros >= (1u << 30) || run + 3 * zeros > UINT32_MAX) return kDecodeFailed;
  uint8_t* buffer = AllocBytes(run + 3 * zeros);
  if (!buffer) return kDecodeFailed;
  uint32_t count = 0;
  uint32_t value = 0;
  int32_t digits = 0;
  uint32_t position = 0;
  for (; position < size; ++position) {
    const uint8_t byte = source[position];
    if (IsAscii85Whitespace(byte)) continue;
    if (byte == 'z') {
      // z stands for a whole group of four zero bytes. Digits of a group still open at this point
      // are dropped.
      for (int32_t i = 0; i < 4; ++i) buffer[count++] = 0;
      value = 0;
      digits = 0;
    } else if (byte >= '!' && byte <= 'u') {
      // Five base-85 digits, most significant first, build one 32-bit value, which is then written
      // high byte first.
      value = value * 85 + (byte - 33);
      if (++digits == 5) {
        for (int32_t shift = 24; shift >= 0; shift -= 8)
          buffer[count++] = static_cast<uint8_t>(value >> shift);
        value = 0;
        digits = 0;
      }
    } else {
      ++position;  // the stopping byte counts as consumed
      break;
    }
  }
  if (digits > 0) {
    // A final group of n digits gives n - 1 bytes. Missing digits are filled with 84, the highest,
    // because the encoder's cut-off digits had rounded the value down. Digits 24 and 63 become
    // 1292118999, whose top byte is 0x4D; filling with 0 would give 1291504875 and top byte 0x4C.
    // A lone digit yields nothing.
    for (int32_t i = digits; i < 5; ++i) value = value * 85 + 84;
    for (int32_t i = 0; i < digits - 1; ++i) buffer[count++] = static_cast<uint8_t>(value >> (24 - 8 * i));
  }
  // The loop has already consumed the '~', so this takes the second half of the "~>" marker when
  // it is present.
  if (position < size && source[position] == '>') ++position;
  *out = buffer;
  *outSize = count;
  return position;
}

// Pairs hex digits into bytes, with high telling which half comes next. "4A7>" gives 4A 70 and the
// result 4, the '>' included.
uint32_t DecodeAsciiHexBlock(const uint8_t* source, uint32_t size, uint8_t** out, uint32_t* outSize) {
  *out = nullptr;
  *outSize = 0;
  // Two digits make a byte; the extra one leaves room for an unpaired last digit.
  uint8_t* buffer = AllocBytes(static_cast<uint64_t>(size) / 2 + 1);
  if (!buffer) return kDecodeFailed;
  uint32_t count = 0;
  bool high = true;
  uint32_t position = 0;
  for (; position < size; ++position) {
    const uint8_t byte = source[position];
    if (byte == '>') {  // end of data
      ++position;
      break;
    }
    const int32_t digit = HexDigitOrNone(byte);
    if (digit < 0) continue;  // white space and any other byte are skipped
    if (high) {
      // Assigns rather than ORs, which clears the low half of the uninitialised byte. The second
      // digit can then be ORed in, and a missing one reads as 0.
      buffer[count] = static_cast<uint8_t>(digit << 4);
    } else {
      buffer[count++] |= static_cast<uint8_t>(digit);
    }
    high = !high;
  }
  // An odd digit count leaves a byte half filled; it is kept, with 0 as its low digit.
  if (!high) ++count;
  *out = buffer;
  *outSize = count;
  return position;
}

// Walks the data once to add up the output size and again to write it, so both loops must read
// length bytes alike. 02 41 42 43 FE 58 80 copies three bytes, repeats 58 three times (257 - 254)
// and stops at 80: 6 bytes out, 7 consumed.
uint32_t DecodeRunLengthBlock(const uint8_t* source, uint32_t size, uint8_t** out, uint32_t* outSize) {
  *out = nullptr;
  *outSize = 0;
  uint64_t total = 0;
  // The index is 64 bits wide because a last run cut short moves it past size, which could wrap a
  // 32-bit one.
  for (uint64_t i = 0; i < size;) {
    const uint8_t length = source[i];
    if (length < 128) {
      total += length + 1u;
      i += length + 2u;
    } else if (length > 128) {
      total += 257u - length;
      i += 2;
    } else {
      break;
    }
    // Tested after every run, so oversized data is refused before anything is allocated.
    if (total > UINT32_MAX || total >= kRunLengthOutputLimit) return kDecodeFailed;
  }
  uint8_t* buffer = AllocBytes(total);
  if (!buffer) return kDecodeFailed;
  uint64_t count = 0;
  uint64_t i = 0;
  while (i < size) {
    const uint8_t length = source[i];
    if (length == 128) {
      ++i;
      break;
    }
    if (length < 128) {
      const uint64_t wanted = length + 1u;
      // A literal run cut off by the end of the source copies what is there and fills the rest
      // with zeros. The sizing pass counted the full run, so the output length must not shrink.
      const uint64_t available = size - i - 1 < wanted ? size - i - 1 : wanted;
      CoreMemCopy(buffer + count, source + i + 1, static_cast<size_t>(available));
      CoreMemSet(buffer + count + available, 0, static_cast<size_t>(wanted - available));
      count += wanted;
      i += length + 2u;
    } else {
      const uint8_t byte = i + 1 < size ? source[i + 1] : 0;
      CoreMemSet(buffer + count, byte, 257u - length);
      count += 257u - length;
      i += 2;
    }
  }
  *out = buffer;
  *outSize = static_cast<uint32_t>(count);
  // A truncated last run leaves i beyond the end, so the count is capped at size.
  return static_cast<uint32_t>(i < size ? i : size);
}

// Refuses negative values and rows too large for 32-bit arithmetic; zeros pass. The tighter bound
// on bits keeps bits + 7, the usual rounding up to bytes, within int32_t: at most 0x7FFFFFF8 + 7 =
// 0x7FFFFFFF. Four colors of 8 bits over 70,000,000 columns make 2,240,000,000 bits and are
// refused.
bool CheckPredictorGeometry(int32_t colors, int32_t bitsPerComponent, int32_t columns) {
  if (colors < 0 || bitsPerComponent < 0 || columns < 0) return false;
  const int64_t pixels = static_cast<int64_t>(colors) * columns;
  if (pixels > INT32_MAX) return false;
  const int64_t bits = pixels * bitsPerComponent;
  return bits <= INT32_MAX && bits < 0x7FFFFFF9;
}

// A nonzero lzw selects LZW, 0 Flate. The predictor is undone by the codec within the same call,
// so its output is final.
uint32_t DecodeFlateOrLzwBlock(int32_t lzw, const uint8_t* source, uint32_t size,
                               const RIRE_Dictionary* params, uint32_t estimatedSize, uint8_t** out,
                               uint32_t* outSize) {
  *out = nullptr;
  *outSize = 0;
  const PredictorParams values = ReadPredictorParams(params);
  if (!CheckPredictorGeometry(values.colors, values.bitsPerComponent, values.columns)) return kDecodeFailed;
  ICodec_FlateModule* flate = FlateModule();
  if (!flate || !source) return kDecodeFailed;
  const uint32_t consumed =
      flate->FlateOrLzwDecode(lzw, source, size, values.earlyChange, values.predictor, values.colors,
                              values.bitsPerComponent, values.columns, estimatedSize, out, outSize);
  if (consumed == kDecodeFailed) {
    // Whatever the codec left in out is released here, so on failure callers get null and have
    // nothing to free.
    CoreMemFree(*out);
    *out = nullptr;
    *outSize = 0;
  }
  return consumed;
}

// Returns null for unusable parameters, a missing module or a null source; DrainLineDecoder turns
// that null into kDecodeFailed.
ICodec_ScanlineDecoder* CreateFaxLineDecoder(const uint8_t* source, uint32_t size, int32_t width,
                                             int32_t height, int32_t bitsPerSample,
                                             const RIRE_Dictionary* params) {
  int32_t k = 0;
  int32_t endOfLine = 0;
  int32_t byteAlign = 0;
  int32_t blackIs1 = 0;
  // The width used when Columns is absent, which is the PDF default and not the image's own width.
  int32_t columns = 1728;
  int32_t rows = 0;
  if (params) {
    k = params->GetInteger("K", 0);
    endOfLine = params->GetInteger("EndOfLine", 0);
    byteAlign = params->GetInteger("EncodedByteAlign", 0);
    blackIs1 = params->GetInteger("BlackIs1", 0);
    columns = params->GetInteger("Columns", 1728);
    rows = params->GetInteger("Rows", 0);
    // An oversized Rows falls back to 0, the same as when the key is absent, whereas a negative
    // one is refused below.
    if (rows > 65535) rows = 0;
  }
  if (columns < 1 || columns > 65535 || rows < 0) return nullptr;
  ICodec_FaxModule* fax = g_pStreamCodecModules ? g_pStreamCodecModules->m_pFaxModule : nullptr;
  if (!fax || !source) return nullptr;
  return fax->CreateDecoder(source, size, width, height, k, endOfLine, byteAlign, blackIs1, columns, rows,
                            bitsPerSample);
}

// Two row layouts go to the codec: the caller's components and bitsPerComponent, and the
// predictor's own from params. Only the predictor's is checked here.
ICodec_ScanlineDecoder* CreateFlateLineDecoder(const uint8_t* source, uint32_t size, int32_t width,
                                               int32_t height, int32_t components, int32_t bitsPerComponent,
                                               const RIRE_Dictionary* params) {
  const PredictorParams values = ReadPredictorParams(params);
  if (!CheckPredictorGeometry(values.colors, values.bitsPerComponent, values.columns)) return nullptr;
  ICodec_FlateModule* flate = FlateModule();
  if (!flate) return nullptr;
  return flate->CreateDecoder(source, size, width, height, components, bitsPerComponent, values.predictor,
                              values.colors, values.bitsPerComponent, values.columns, 0);
}

bool DecodeStreamData(const uint8_t* source, uint32_t size, const RIRE_Dictionary* dictionary, uint8_t** out,
                      uint32_t* outSize, CQV_ByteString* imageDecoder, RIRE_Dictionary** imageParams,
                      uint32_t estimatedSize, int32_t imageFlag) {
  *out = nullptr;
  *outSize = 0;
  if (imageDecoder) imageDecoder->Empty();
  if (imageParams) *imageParams = nullptr;
  if (!dictionary) return false;
  // Filter may be one name or an array of names. An empty array applies nothing and returns true
  // with out set to the source.
  RIRE_Object* filter = dictionary->GetResolvedItem("Filter");
  if (!filter) return false;
  RIRE_Array* filterArray = nullptr;
  int32_t count = 1;
  if (filter->m_Type == kPDFObjArray) {
    filterArray = static_cast<RIRE_Array*>(filter);
    count = filterArray->GetCount();
  } else if (filter->m_Type != kPDFObjName) {
    return false;
  }
  RIRE_Array* paramsArray = filterArray ? dictionary->GetArray("DecodeParms") : nullptr;

  const uint8_t* current = source;
  uint32_t currentSize = size;
  // Tells a buffer that may be freed from the caller's source, which current points to until a
  // filter has produced output.
  uint8_t* owned = nullptr;  // the intermediate buffer made here, never the caller's source
  for (int32_t i = 0; i < count; ++i) {
    CQV_ByteString name = filterArray ? filterArray->GetString(i) : filter->GetString();
    RIRE_Dictionary* params =
        filterArray ? (paramsArray ? paramsArray->GetDict(i) : nullptr) : dictionary->GetDict("DecodeParms");
    // The estimate describes the end of the chain, so only the last filter receives it. With
    // imageFlag set, a last Flate, ASCIIHex or RunLength filter is left undone and reported; LZW
    // and ASCII85 are decoded regardless.
    const bool last = i == count - 1;
    uint8_t* decoded = nullptr;
    uint32_t decodedSize = 0;
    uint32_t result = 0;
    bool stop = false;
    if (NameIs(name, "FlateDecode", "Fl")) {
      if (imageFlag && last)
        stop = true;
      else
        result = DecodeFlateOrLzwBlock(0, current, currentSize, params, last ? estimatedSize : 0, &decoded,
                                       &decodedSize);
    } else if (NameIs(name, "LZWDecode", "LZW")) {
      result = DecodeFlateOrLzwBlock(1, current, currentSize, params, last ? estimatedSize : 0, &decoded,
                                     &decodedSize);
    } else if (NameIs(name, "ASCII85Decode", "A85")) {
      result = DecodeAscii85Block(current, currentSize, &decoded, &decodedSize);
    } else if (NameIs(name, "ASCIIHexDecode", "AHx")) {
      if (imageFlag && last)
        stop = true;
      else
        result = DecodeAsciiHexBlock(current, currentSize, &decoded, &decodedSize);
    } else if (NameIs(name, "RunLengthDecode", "RL")) {
      if (imageFlag && last)
        stop = true;
      else
        result = DecodeRunLengthBlock(current, currentSize, &decoded, &decodedSize);
    } else if (name == "DCT") {
      // The short form is reported under its full name, so callers can compare against one
      // spelling.
      name = "DCTDecode";
      stop = true;
    } else if (name == "CCF") {
      name = "CCITTFaxDecode";
      stop = true;
    } else if (name == "Crypt") {
      // Passes the data through unchanged, keeping current and owned as they are for the next
      // filter.
      continue;
    } else {
      // Any other name, such as JPXDecode or JBIG2Decode, ends the walk with the data as decoded
      // so far; later filters are not run.
      stop = true;
    }
    if (stop) {
      *out = const_cast<uint8_t*>(current);
      *outSize = currentSize;
      if (imageDecoder) *imageDecoder = name;
      if (imageParams) *imageParams = params;
      return true;
    }
    if (result == kDecodeFailed) {
      CoreMemFree(decoded);
      CoreMemFree(owned);
      return false;
    }
    // Only now may the previous buffer go, since the filter just run was reading from it.
    CoreMemFree(owned);
    owned = decoded;
    current = decoded;
    // A filter can succeed with a null buffer, as ASCII85 does on empty data; the size is then
    // forced to 0 to match.
    currentSize = decoded ? decodedSize : 0;
  }
  *out = const_cast<uint8_t*>(current);
  *outSize = currentSize;
  return true;
}

// Copies every row into one tightly packed buffer. The decoder is deleted on each path, so the
// caller must not touch it afterwards, even on failure.
uint32_t DrainLineDecoder(ICodec_ScanlineDecoder* decoder, uint8_t** out, uint32_t* outSize) {
  *out = nullptr;
  *outSize = 0;
  if (!decoder) return kDecodeFailed;
  const int64_t rowBits =
      static_cast<int64_t>(decoder->OutputWidth()) * decoder->ComponentCount() * decoder->BitsPerComponent();
  // Rows are rounded up to whole bytes: 10 one-bit pixels take 2 bytes.
  const int64_t rowSize = (rowBits + 7) / 8;
  const int32_t height = decoder->OutputHeight();
  // Dividing the limit instead of multiplying avoids an overflow in the test and holds the total
  // to 1 GiB. At height 1000, a row may have at most 1,073,741 bytes.
  if (height <= 0 || rowSize <= 0 || rowSize > 0x40000000 / height) {
    delete decoder;
    return kDecodeFailed;
  }
  const uint64_t total = static_cast<uint64_t>(rowSize) * static_cast<uint64_t>(height);
  uint8_t* buffer = AllocBytes(total);
  if (!buffer) {
    delete decoder;
    return kDecodeFailed;
  }
  // Rows the decoder cannot deliver stay zero rather than uninitialised.
  CoreMemSet(buffer, 0, static_cast<size_t>(total));
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* line = decoder->ReadScanline(row);
    if (!line) break;
    CoreMemCopy(buffer + static_cast<uint64_t>(row) * rowSize, line, static_cast<size_t>(rowSize));
  }
  // Must be read before the decoder is deleted.
  const uint32_t consumed = decoder->ConsumedInputSize();
  delete decoder;
  *out = buffer;
  *outSize = static_cast<uint32_t>(total);
  return consumed;
}

uint32_t DecodeInlineImageData(const uint8_t* source, uint32_t size, int32_t width, int32_t height,
                               const CQV_ByteString& filter, const RIRE_Dictionary* params, uint8_t** out,
                               uint32_t* outSize) {
  // Saved before outSize is cleared below. Callers therefore have to set *outSize before the call,
  // to 0 if they have no estimate.
  const uint32_t estimatedSize = *outSize;
  *out = nullptr;
  *outSize = 0;
  if (NameIs(filter, "CCITTFaxDecode", "CCF"))
    return DrainLineDecoder(CreateFaxLineDecoder(source, size, width, height, 1, params), out, outSize);
  if (NameIs(filter, "ASCII85Decode", "A85")) return DecodeAscii85Block(source, size, out, outSize);
  if (NameIs(filter, "ASCIIHexDecode", "AHx")) return DecodeAsciiHexBlock(source, size, out, outSize);
  if (NameIs(filter, "FlateDecode", "Fl"))
    return DecodeFlateOrLzwBlock(0, source, size, params, estimatedSize, out, outSize);
  if (NameIs(filter, "LZWDecode", "LZW"))
    return DecodeFlateOrLzwBlock(1, source, size, params, 0, out, outSize);
  if (NameIs(filter, "RunLengthDecode", "RL")) return DecodeRunLengthBlock(source, size, out, outSize);
  if (NameIs(filter, "DCTDecode", "DCT")) {
    ICodec_JpegModule* jpeg = g_pStreamCodecModules ? g_pStreamCodecModules->m_pJpegModule : nullptr;
    if (!jpeg) return kDecodeFailed;
    // A missing ColorTransform counts as 1.
    const int32_t colorTransform = params ? params->GetInteger("ColorTransform", 1) : 1;
    return DrainLineDecoder(jpeg->CreateDecoder(source, size, width, height, 0, colorTransform), out,
                            outSize);
  }
  if (NameIs(filter, "JPXDecode", "JPXDecode")) {
    // 8-bit samples in the code stream's own colour space, components interleaved.
    ICodec_JpxModule* jpx = g_pStreamCodecModules ? g_pStreamCodecModules->m_pJpxModule : nullptr;
    CCodec_JpxContext* context = jpx ? jpx->CreateDecoder(source, size, 0) : nullptr;
    if (!context) return kDecodeFailed;
    uint32_t w = 0, h = 0, components = 0, colours = 0;
    jpx->GetImageInfo(context, &w, &h, &components, &colours, nullptr);
    // One byte per sample, so a row is the width times the colour count, with no padding.
    const uint64_t pitch = static_cast<uint64_t>(w) * colours;
    uint8_t* buffer = pitch && h && pitch * h < 0x40000000 ? AllocBytes(pitch * h) : nullptr;
    if (!buffer || !jpx->Decode(context, buffer, static_cast<int32_t>(pitch), 1, nullptr)) {
      // The context belongs to this function, so it is destroyed on failure as well as after
      // success.
      CoreMemFree(buffer);
      jpx->DestroyDecoder(context);
      return kDecodeFailed;
    }
    jpx->DestroyDecoder(context);
    *out = buffer;
    *outSize = static_cast<uint32_t>(pitch * h);
    // All of the source is reported as used, since the codec is not asked where it stopped.
    return size;
  }
  return kDecodeFailed;
}

uint32_t DecodeJbig2ImageData(const uint8_t* source, uint32_t size, int32_t width, int32_t height,
                              const RIRE_Dictionary* params, uint8_t** out, uint32_t* outSize) {
  *out = nullptr;
  *outSize = 0;
  ICodec_Jbig2Module* jbig2 = g_pStreamCodecModules ? g_pStreamCodecModules->m_pJbig2Module : nullptr;
  // 0x7FFFFFE0 is the largest multiple of 32 in int32_t, so the width rounded up to whole words
  // still fits one.
  if (!jbig2 || !source || width <= 0 || height <= 0 || width > 0x7FFFFFE0) return kDecodeFailed;
  // The decoder composes whole 32-bit words, so it works on rows rounded up to 4 bytes.
  const uint64_t pitch = ((uint64_t(width) + 31) / 32) * 4;
  // The packed row that callers receive. For width 100, pitch is 16 bytes and rowSize 13.
  const uint64_t rowSize = (uint64_t(width) + 7) / 8;
  if (pitch * uint64_t(height) > 0x40000000) return kDecodeFailed;
  RIRE_StreamLoader globals;
  const RIRE_Stream* globalsStream = params ? params->GetStream("JBIG2Globals") : nullptr;
  // Globals that are named but cannot be loaded fail the image; having none is fine. The loader is
  // a local, so its data lasts through the decode call below.
  if (globalsStream && !globals.Load(globalsStream)) return kDecodeFailed;
  uint8_t* rows = AllocBytes(pitch * uint64_t(height));
  if (!rows) return kDecodeFailed;
  if (!jbig2->DecodeEmbedded(width, height, source, size, globals.GetData(), uint32_t(globals.GetSize()),
                             rows, int32_t(pitch))) {
    CoreMemFree(rows);
    return kDecodeFailed;
  }
  // Closes the gaps in place. Row 0 already lies right, and going upwards no row overwrites one
  // still to be moved. At width 100, row 1 moves from offset 16 to 13; those 13-byte ranges
  // overlap, hence a move and not a copy.
  if (rowSize != pitch)
    for (int32_t y = 1; y < height; ++y)
      CoreMemMove(rows + uint64_t(y) * rowSize, rows + uint64_t(y) * pitch, static_cast<size_t>(rowSize));
  *out = rows;
  *outSize = static_cast<uint32_t>(rowSize * uint64_t(height));
  return size;
}

// Reports no result, and without a Flate module it writes neither output. Callers should preset
// out and outSize to tell that case apart.
void FlateCompressBlock(const uint8_t* source, uint32_t size, uint8_t** out, uint32_t* outSize) {
  if (ICodec_FlateModule* flate = FlateModule()) flate->Encode(source, size, out, outSize);
}

// Passes the geometry on without CheckPredictorGeometry, so keeping it in range is up to the
// caller.
void FlateCompressBlockWithPredictor(const uint8_t* source, uint32_t size, int32_t predictor, int32_t colors,
                                     int32_t bitsPerComponent, int32_t columns, uint8_t** out,
                                     uint32_t* outSize) {
  if (ICodec_FlateModule* flate = FlateModule())
    flate->EncodeWithPredictor(source, size, predictor, colors, bitsPerComponent, columns, out, outSize);
}
