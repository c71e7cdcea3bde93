/*
 * Produces a stream's bytes as one contiguous block. A stream held in memory with nothing to
 * decode is lent out as it is; otherwise Load reads the stored bytes if needed, decrypts them when
 * there is a crypto handler, and runs the filter chain unless raw bytes were asked for. Load
 * begins with Clear, so one loader can serve several streams in turn, but pointers from the
 * earlier Load end there. m_bOwned records whether m_pData is freed here or belongs to the stream.
 */
#include "core/pdf/document/stream_loader.h"

#include "core/pdf/document/crypto_handler.h"
#include "core/pdf/document/pdf_dictionary.h"
#include "core/pdf/document/pdf_stream.h"
#include "core/pdf/document/stream_filter_decoding.h"
#include "core/runtime/binary_buffer.h"
#include "core/runtime/memory_manager.h"

RIRE_StreamLoader::~RIRE_StreamLoader() {
  Clear();
}

void RIRE_StreamLoader::Clear() {
  if (m_bOwned) CoreMemFree(m_pData);
  if (m_pSrcBuffer && m_pSrcBuffer != m_pData) CoreMemFree(m_pSrcBuffer);
  m_pData = nullptr;
  m_Size = 0;
  m_bOwned = 0;
  m_pSrcBuffer = nullptr;
  m_ImageDecoder.Empty();
  m_pImageParams = nullptr;
  m_pStream = nullptr;
}

bool RIRE_StreamLoader::Decrypt(const RIRE_Stream* stream, const uint8_t* source, uint64_t size,
                                uint8_t*& plain, uint32_t& plainSize) {
  plain = nullptr;
  plainSize = 0;
  if (size > UINT32_MAX) return false;
  RIRE_CryptoHandler* handler = stream->m_pCryptoHandler;
  const uint32_t wanted = handler->DecryptedSize(static_cast<uint32_t>(size));
  CQV_BinaryBuffer buffer;
  if (wanted > INT32_MAX || (wanted && !buffer.ExpandBuffer(static_cast<int32_t>(wanted)))) return false;
  void* context = handler->DecryptBegin(stream->m_ObjNum, stream->m_StreamWord);
  if (!context) return false;
  const bool stepped = handler->DecryptStep(context, source, static_cast<uint32_t>(size), buffer);
  // DecryptEnd runs even after a failed step because it also closes the context that DecryptBegin
  // opened; both results are tested afterwards.
  const bool ended = handler->DecryptEnd(context, buffer);
  if (!stepped || !ended) return false;
  plainSize = static_cast<uint32_t>(buffer.GetSize());
  plain = buffer.GetBuffer();
  // Without detaching, the local buffer's destructor would free the bytes just returned through
  // plain.
  buffer.DetachBuffer();
  return true;
}

int32_t RIRE_StreamLoader::Load(const RIRE_Object* object, int32_t raw, uint32_t estimatedSize,
                                int32_t imageFlag) {
  Clear();
  if (!object || object->m_Type != kPDFObjStream) return 0;
  const RIRE_Stream* stream = static_cast<const RIRE_Stream*>(object);
  m_pStream = stream;
  const RIRE_Dictionary* dictionary = stream->m_pDict;
  const bool hasFilter = dictionary && dictionary->HasKey("Filter");
  // The stream's own memory is lent without a copy, so m_bOwned stays 0 and the pointer is good
  // only while the stream keeps those bytes.
  if (stream->IsMemoryHeld() && (!hasFilter || raw)) {
    m_pData = stream->m_pData;
    m_Size = m_pData ? stream->m_Size : 0;
    return 1;
  }
  if (stream->m_Size < 1 || (stream->IsMemoryHeld() && !stream->m_pData)) return 1;

  const uint64_t size = stream->m_Size;
  const uint8_t* source = stream->IsMemoryHeld() ? stream->m_pData : nullptr;
  if (!source) {
    m_pSrcBuffer = static_cast<uint8_t*>(CoreMemAlloc(size, kCoreMemQuietFailure));
    if (!m_pSrcBuffer) return 0;
    if (!stream->ReadRaw(0, m_pSrcBuffer, size)) {
      CoreMemFree(m_pSrcBuffer);
      m_pSrcBuffer = nullptr;
      return 0;
    }
    source = m_pSrcBuffer;
  }
  uint64_t dataSize = size;
  if (stream->m_pCryptoHandler) {
    // Undecryptable data is reported, never handed out as if it were plain.
    uint8_t* plain = nullptr;
    uint32_t plainSize = 0;
    if (!Decrypt(stream, source, size, plain, plainSize)) {
      CoreMemFree(m_pSrcBuffer);
      m_pSrcBuffer = nullptr;
      return 0;
    }
    CoreMemFree(m_pSrcBuffer);
    m_pSrcBuffer = plain;
    source = plain;
    dataSize = plainSize;
  }

  const uint8_t* data = source;
  uint8_t* decoded = nullptr;
  if (hasFilter && !raw && dataSize <= UINT32_MAX) {
    uint32_t decodedSize = 0;
    RIRE_Dictionary* params = nullptr;
    if (DecodeStreamData(source, static_cast<uint32_t>(dataSize), dictionary, &decoded, &decodedSize,
                         &m_ImageDecoder, &params, estimatedSize, imageFlag)) {
      m_pImageParams = params;
      // If decoded stayed equal to memory lent by the stream, the ownership test below would claim
      // that memory and Clear would later free it.
      if (decoded == source) {
        decoded = nullptr;  // the chain stopped before decoding anything
      } else {
        data = decoded;
        dataSize = decodedSize;
      }
    } else {
      // The undecoded bytes are handed out after a failure, so a decoder name set along the way
      // must not describe them.
      m_ImageDecoder.Empty();
    }
  }
  if (data == m_pSrcBuffer) {
    m_pSrcBuffer = nullptr;  // handed out
    m_pData = const_cast<uint8_t*>(data);
    m_bOwned = 1;
  } else if (data == decoded) {
    CoreMemFree(m_pSrcBuffer);
    m_pSrcBuffer = nullptr;
    m_pData = decoded;
    m_bOwned = 1;
  } else {
    m_pData = const_cast<uint8_t*>(data);
    m_bOwned = 0;
  }
  m_Size = dataSize;
  return 1;
}

// Handing over clears m_pData and m_bOwned, so the destructor leaves the bytes alone and a second
// call returns null. Borrowed bytes are copied instead, and the loader keeps its pointer.
uint8_t* RIRE_StreamLoader::TakeData() {
  if (m_bOwned) {
    uint8_t* data = m_pData;
    m_pData = nullptr;
    m_bOwned = 0;
    return data;
  }
  if (!m_pData || !m_Size) return nullptr;
  uint8_t* copy = static_cast<uint8_t*>(CoreMemAlloc(m_Size, kCoreMemQuietFailure));
  if (copy) CoreMemCopy(copy, m_pData, static_cast<size_t>(m_Size));
  return copy;
}
