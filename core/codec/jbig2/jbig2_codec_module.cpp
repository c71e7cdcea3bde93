/*
 * Runs the JBIG2 decoder in one call or in steps and turns its results into what callers receive.
 * File decoding loads the whole input and gives the page's pixel block to the caller, while
 * embedded decoding composes straight into the caller's buffer and inverts it once at the very
 * end. In the stepwise form a context carries the decoder, source and destination from a start
 * call through ResumeDecode, and DestroyContext must end it. Decoders use the module's allocator
 * member to the last, so the module has to outlive its contexts.
 */
#include "core/codec/jbig2/jbig2_codec_module.h"

#include <cstring>

#include "core/codec/jbig2/jbig2_decoder.h"
#include "core/runtime/memory_manager.h"

namespace {

// Module statuses.
enum { kToBeContinued = 3, kFinished = 4, kError = -1, kNoFileBuffer = 5, kNoContext = 10 };

// Bitwise NOT of the whole 32-bit words of the rows; trailing bytes stay as they are.
void InvertWords(uint8_t* destination, uint32_t pitch, uint32_t height) {
  // A pitch of 8 and a height of 3 give 24 bytes, so 6 words; padding bits at the row ends are
  // inverted as well.
  const uint32_t words = uint32_t(uint64_t(pitch) * height) / 4;
  for (uint32_t i = 0; i < words; ++i) {
    uint32_t word;
    // memcpy moves the word because a byte buffer need not be aligned for uint32_t.
    std::memcpy(&word, destination + size_t(i) * 4, 4);
    word = ~word;
    std::memcpy(destination + size_t(i) * 4, &word, 4);
  }
}

// Returns a block the caller must free with CoreMemFree, or null when the file is empty, is longer
// than 32 bits can count, cannot be read or finds no memory. The size is written only on success.
uint8_t* ReadWholeFile(IQV_FileRead* file, uint32_t* size) {
  const int64_t length = file->GetSize();
  if (length <= 0 || length > int64_t(UINT32_MAX)) return nullptr;
  auto* buffer = static_cast<uint8_t*>(CoreMemAllocArray(uint64_t(length), 1, kCoreMemQuietFailure));
  if (!buffer) return nullptr;
  if (!file->ReadBlockAt(buffer, 0, uint64_t(length))) {
    CoreMemFree(buffer);
    return nullptr;
  }
  *size = uint32_t(length);
  return buffer;
}

// Clearing the ownership flag lets the bitmap object be deleted later while its pixels live on
// with the receiver.
void HandOut(CJBig2_Bitmap* bitmap, int32_t* width, int32_t* height, int32_t* pitch, uint8_t** buffer) {
  *width = bitmap->m_Width;
  *height = bitmap->m_Height;
  *pitch = bitmap->m_Stride;
  *buffer = bitmap->m_pData;
  bitmap->m_bOwnsData = 0;
}

}  // namespace

void* DUDO_Voro2Rodaduzav::Allocate(uint32_t size) {
  return size ? CoreMemAllocArray(size, 1, kCoreMemQuietFailure) : nullptr;
}

void* DUDO_Voro2Rodaduzav::AllocateArray(uint32_t count, uint32_t unit) {
  // Dividing first keeps the product from wrapping. With unit 4 the quotient is 1073741823, so
  // that count is refused and 1073741822 still passes with 4294967288 bytes.
  if (unit != 0 && count >= 0xFFFFFFFFu / unit) return nullptr;
  const uint32_t size = count * unit;
  return size ? CoreMemAllocArray(size, 1, kCoreMemQuietFailure) : nullptr;
}

void* DUDO_Voro2Rodaduzav::AllocateArray3(uint32_t a, uint32_t b, uint32_t c) {
  // The same test runs twice, first for b * c and then for a times that product; a zero factor
  // skips the division and ends in null.
  if (c != 0 && b >= 0xFFFFFFFFu / c) return nullptr;
  const uint32_t bc = b * c;
  if (bc != 0 && a >= 0xFFFFFFFFu / bc) return nullptr;
  const uint32_t size = a * bc;
  return size ? CoreMemAllocArray(size, 1, kCoreMemQuietFailure) : nullptr;
}

void* DUDO_Voro2Rodaduzav::Reallocate(void* block, uint32_t size) {
  // Size 0 returns null without touching the block, so the caller still owns it.
  if (!size) return nullptr;
  return CoreMemReallocArray(block, size, 1, kCoreMemQuietFailure);
}

void DUDO_Voro2Rodaduzav::Release(void* block) {
  if (block) CoreMemFree(block);
}

// Returns 1 with the page's pixels handed over, or 0 with the outputs unwritten. A set bit stays
// black here, because only the embedded paths invert.
int32_t CCodec_Jbig2Module::DecodeFile(IQV_FileRead* file, int32_t* width, int32_t* height, int32_t* pitch,
                                       uint8_t** buffer) {
  uint32_t size = 0;
  uint8_t* data = ReadWholeFile(file, &size);
  if (!data) return 0;
  CJBig2_Decoder* decoder =
      CJBig2_Decoder::Create(&m_Module, nullptr, 0, data, size, kJBig2FileHeaderPending, nullptr);
  if (!decoder) {
    CoreMemFree(data);
    return 0;
  }
  CJBig2_Bitmap* page = nullptr;
  const int32_t code = decoder->DecodeToNewBitmap(nullptr, &page);
  // The decoder goes before the file bytes it was created over.
  CJBig2_Decoder::Destroy(decoder);
  CoreMemFree(data);
  if (code != 0 || !page) {
    JBig2Delete(page);
    return 0;
  }
  HandOut(page, width, height, pitch, buffer);
  JBig2Delete(page);
  return 1;
}

int32_t CCodec_Jbig2Module::DecodeEmbedded(int32_t width, int32_t height, const uint8_t* source,
                                           uint32_t size, const uint8_t* globals, uint32_t globalsSize,
                                           uint8_t* destination, int32_t pitch) {
  // The buffer starts out all zero, so rows the stream never reaches have a defined value before
  // the inversion.
  std::memset(destination, 0, size_t(uint32_t(pitch) * uint32_t(height)));
  CJBig2_Decoder* decoder =
      CJBig2_Decoder::Create(&m_Module, globals, globalsSize, source, size, kJBig2Embedded, nullptr);
  if (!decoder) return 0;
  const int32_t code = decoder->DecodeIntoBuffer(destination, width, height, pitch, nullptr);
  CJBig2_Decoder::Destroy(decoder);
  if (code != 0) return 0;
  // The decoder marks black with 1 and the embedded caller gets black as 0: a byte 0x80 becomes
  // 0x7F. A failed decode returns earlier and is not inverted.
  InvertWords(destination, uint32_t(pitch), uint32_t(height));
  return 1;
}

CCodec_Jbig2Context* CCodec_Jbig2Module::CreateContext() {
  auto* context =
      static_cast<CCodec_Jbig2Context*>(CoreMemAlloc(sizeof(CCodec_Jbig2Context), kCoreMemQuietFailure));
  // DestroyContext may run on a context that was never started, so the decoder pointer and file
  // mode must begin as zero.
  if (context) std::memset(context, 0, sizeof(*context));
  return context;
}

int32_t CCodec_Jbig2Module::StartFileDecode(CCodec_Jbig2Context* context, IQV_FileRead* file, int32_t* width,
                                            int32_t* height, int32_t* pitch, uint8_t** buffer,
                                            IQV_PauseMonitor* pause) {
  if (!context) return kNoContext;
  context->m_bFileMode = 1;
  context->m_pPause = pause;
  uint32_t size = 0;
  uint8_t* data = ReadWholeFile(file, &size);
  // A file that reports bytes but gave no buffer is told apart from one that is empty.
  if (!data) return file->GetSize() > 0 ? kNoFileBuffer : kError;
  context->m_pSource = data;
  context->m_SourceSize = size;
  context->m_pDecoder =
      CJBig2_Decoder::Create(&m_Module, nullptr, 0, data, size, kJBig2FileHeaderPending, pause);
  if (!context->m_pDecoder) {
    CoreMemFree(data);
    // Cleared because DestroyContext frees m_pSource in file mode and would otherwise free it
    // twice.
    context->m_pSource = nullptr;
    return kError;
  }
  CJBig2_Bitmap* page = nullptr;
  const int32_t code = context->m_pDecoder->DecodeToNewBitmap(pause, &page);
  if (context->m_pDecoder->m_Status == kJBig2ToBeContinued) {
    // The decoder keeps composing into the pixels handed out; it keeps the bitmap object.
    if (CJBig2_Bitmap* current = context->m_pDecoder->m_pPageBitmap) {
      HandOut(current, width, height, pitch, buffer);
      context->m_pPageBitmap = current;
    }
    return kToBeContinued;
  }
  // The decoder stays in the context after success, which lets GetSegmentData still read its
  // segments; DestroyContext releases it with the file bytes.
  if (code == 0 && page) {
    HandOut(page, width, height, pitch, buffer);
    JBig2Delete(page);
    return kFinished;
  }
  JBig2Delete(page);
  CJBig2_Decoder::Destroy(context->m_pDecoder);
  context->m_pDecoder = nullptr;
  CoreMemFree(const_cast<uint8_t*>(context->m_pSource));
  context->m_pSource = nullptr;
  return kError;
}

int32_t CCodec_Jbig2Module::StartEmbeddedDecode(CCodec_Jbig2Context* context, int32_t width, int32_t height,
                                                const uint8_t* source, uint32_t size, const uint8_t* globals,
                                                uint32_t globalsSize, uint8_t* destination, int32_t pitch,
                                                IQV_PauseMonitor* pause, uint64_t reserved) {
  if (!context) return kNoContext;
  // ResumeDecode gets no buffer arguments, so the destination, pitch and height it needs at the
  // end are kept here. The destination must stay valid until decoding ends.
  context->m_Width = uint32_t(width);
  context->m_Height = uint32_t(height);
  context->m_pSource = source;
  context->m_SourceSize = size;
  context->m_pGlobals = globals;
  context->m_GlobalsSize = globalsSize;
  context->m_pDestination = destination;
  context->m_Pitch = uint32_t(pitch);
  context->m_Reserved = reserved;
  context->m_bFileMode = 0;
  context->m_pPause = pause;
  std::memset(destination, 0, size_t(uint32_t(pitch) * uint32_t(height)));
  context->m_pDecoder =
      CJBig2_Decoder::Create(&m_Module, globals, globalsSize, source, size, kJBig2Embedded, pause);
  if (!context->m_pDecoder) return kError;
  const int32_t code = context->m_pDecoder->DecodeIntoBuffer(destination, width, height, pitch, pause);
  if (context->m_pDecoder->m_Status != kJBig2Finished)
    return code != 0 ? kError : context->m_pDecoder->m_Status;
  if (code != 0) return kError;
  // Inverting waits for the finished page, since a paused decoder goes on composing with black as
  // 1 and a second inversion would undo the first.
  InvertWords(destination, uint32_t(pitch), uint32_t(height));
  return kFinished;
}

int32_t CCodec_Jbig2Module::ResumeDecode(CCodec_Jbig2Context* context, IQV_PauseMonitor* pause) {
  // Once a decode has finished the decoder is gone, so a further call ends here with kError.
  if (!context || !context->m_pDecoder) return kError;
  CJBig2_Decoder* decoder = context->m_pDecoder;
  const int32_t code = decoder->Resume(pause);
  if (decoder->m_Status != kJBig2Finished) return decoder->m_Status;
  // Destroying the decoder deletes the page bitmap object it kept; the pixels are the caller's.
  CJBig2_Decoder::Destroy(decoder);
  context->m_pDecoder = nullptr;
  context->m_pPageBitmap = nullptr;
  if (context->m_bFileMode) {
    if (code != 0) {
      CoreMemFree(const_cast<uint8_t*>(context->m_pSource));
      context->m_pSource = nullptr;
      return kError;
    }
    return kFinished;
  }
  if (code != 0) return kError;
  InvertWords(context->m_pDestination, context->m_Pitch, context->m_Height);
  return kFinished;
}

int32_t CCodec_Jbig2Module::GetSegmentData(CCodec_Jbig2Context* context, uint8_t** globals,
                                           uint32_t* globalsSize, uint8_t** all, uint32_t* allSize) {
  *globals = nullptr;
  *globalsSize = 0;
  *all = nullptr;
  *allSize = 0;
  // Needs the decoder still in the context; ResumeDecode drops it on finishing, after which this
  // returns 0 with empty outputs.
  if (!context || !context->m_pDecoder) return 0;
  return context->m_pDecoder->CollectSegmentBytes(globals, globalsSize, all, allSize);
}

void CCodec_Jbig2Module::DestroyContext(CCodec_Jbig2Context* context) {
  if (!context) return;
  CJBig2_Decoder::Destroy(context->m_pDecoder);
  // Only file mode owns its source bytes; in embedded mode they belong to the caller.
  if (context->m_bFileMode) CoreMemFree(const_cast<uint8_t*>(context->m_pSource));
  CoreMemFree(context);
}
