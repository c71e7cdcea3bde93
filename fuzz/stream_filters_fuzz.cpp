// Runs the one-shot stream filter chain over arbitrary bytes and dictionaries. The first six
// bytes build the stream dictionary (filter names, their order and predictor parameters); the
// rest is the stream data, decoded through the chain, through the stream loader and as inline
// image data.
#include <cstdint>
#include <cstdlib>

#include "core/codec/codec_module_set.h"
#include "core/pdf/document/pdf_array.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_filter_decoding.h"
#include "core/pdf/document/stream_loader.h"
#include "core/runtime/memory_manager.h"

namespace {

constexpr size_t kHeader = 6;

// A fuzzed byte modulo the count picks the name, so 16 gives index 1, "Fl". Adding or reordering
// names changes what saved inputs decode as.
const char* const kFilters[] = {
    "FlateDecode",     "Fl", "LZWDecode", "LZW", "ASCII85Decode", "A85",       "AHx",   "ASCIIHexDecode",
    "RunLengthDecode", "RL", "DCT",       "CCF", "Crypt",         "JPXDecode", "NoSuch"};
constexpr int32_t kFilterCount = sizeof(kFilters) / sizeof(kFilters[0]);

// The fields share bits of the two bytes, so they don't vary independently. With a = 138 and b =
// 11, Predictor is 1, Colors 2, EarlyChange 1, BitsPerComponent 0 and Columns 2. The caller must
// hand the result to a container or release it.
RIRE_Dictionary* MakeParams(uint8_t a, uint8_t b) {
  // PDF defines no predictor -3 and no 0-bit component; both are here to reach the decoders'
  // handling of bad parameters.
  static const int32_t kPredictors[] = {1, 2, 10, 12, 15, -3};
  static const int32_t kBits[] = {1, 2, 4, 8, 16, 0};
  RIRE_Dictionary* params = RIRE_Dictionary::Create();
  params->SetInteger("Predictor", kPredictors[a % 6]);
  params->SetInteger("Colors", 1 + (a >> 3) % 4);
  params->SetInteger("BitsPerComponent", kBits[b % 6]);
  params->SetInteger("Columns", 1 + (b >> 3) % 64);
  params->SetInteger("EarlyChange", a >> 7);
  return params;
}

// header[0]: count (0: a single name) and image flag; header[1..3]: filter choices;
// header[4..5]: parameters of the first filter.
RIRE_Dictionary* MakeDictionary(const uint8_t* header, int32_t& imageFlag) {
  RIRE_Dictionary* dict = RIRE_Dictionary::Create();
  // At most 3, matching the three choice bytes header[1..3]. A header[0] of 0x83 gives three
  // filters with the image flag set.
  const int32_t count = header[0] % 4;
  imageFlag = (header[0] >> 7) & 1;
  if (count == 0) {
    dict->SetName("Filter", kFilters[header[1] % kFilterCount]);
    dict->SetAt("DecodeParms", MakeParams(header[4], header[5]));
    return dict;
  }
  RIRE_Array* filters = RIRE_Array::Create();
  RIRE_Array* params = RIRE_Array::Create();
  for (int32_t i = 0; i < count; ++i) {
    filters->AppendName(kFilters[header[1 + i] % kFilterCount]);
    // DecodeParms runs parallel to Filter, so the later filters get a null entry to keep the
    // positions aligned.
    if (i == 0)
      params->Append(MakeParams(header[4], header[5]));
    else
      params->Append(RIRE_Null::Create());
  }
  dict->SetAt("Filter", filters);
  dict->SetAt("DecodeParms", params);
  return dict;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CCodec_ModuleSet* modules = [] {
    CCodec_ModuleSet* set = CreateCodecModuleSet();
    SetStreamCodecModules(set);
    return set;
  }();
  (void)modules;
  // The cap also keeps the casts to uint32_t lossless. Exactly six bytes pass, giving an empty
  // body.
  if (size < kHeader || size > (1u << 20)) return 0;
  int32_t imageFlag = 0;
  RIRE_Dictionary* dict = MakeDictionary(data, imageFlag);
  const uint8_t* body = data + kHeader;
  const uint32_t bodySize = static_cast<uint32_t>(size - kHeader);

  uint8_t* out = nullptr;
  uint32_t outSize = 0;
  CQV_ByteString decoder;
  RIRE_Dictionary* params = nullptr;
  if (DecodeStreamData(body, bodySize, dict, &out, &outSize, &decoder, &params, 0, imageFlag)) {
    volatile uint8_t sink = 0;
    // Touches one byte in every 4096 of the reported size; volatile keeps the compiler from
    // dropping the reads.
    for (uint32_t i = 0; i < outSize; i += 4096) sink = sink + out[i];
    // The result can be the input buffer itself, which belongs to the fuzzer and must not be
    // freed.
    if (out != body) CoreMemFree(out);
  }

  uint8_t* copy = static_cast<uint8_t*>(CoreMemAlloc(bodySize ? bodySize : 1));
  CoreMemCopy(copy, body, bodySize);
  // From here copy and dict are cleaned up only through the release of the stream.
  RIRE_Stream* stream = RIRE_Stream::Create(copy, bodySize, dict);
  {
    // The inner scope destroys the loader before its stream is released.
    RIRE_StreamLoader loader;
    if (!loader.Load(stream, 0, 0, imageFlag)) std::abort();  // memory streams always load
    uint8_t* taken = loader.TakeData();
    CoreMemFree(taken);
  }
  RIRE_Object::Release(stream);

  uint32_t inlineSize = 0;
  uint8_t* inlineOut = nullptr;
  // Header bytes are reused: data[1] is again the filter, while data[2] and data[3], filter
  // choices above, become sizes from 1 to 32.
  const CQV_ByteString filter(kFilters[data[1] % kFilterCount]);
  RIRE_Dictionary* inlineParams = MakeParams(data[4], data[5]);
  DecodeInlineImageData(body, bodySize, 1 + data[2] % 32, 1 + data[3] % 32, filter, inlineParams, &inlineOut,
                        &inlineSize);
  CoreMemFree(inlineOut);
  RIRE_Object::Release(inlineParams);
  return 0;
}
