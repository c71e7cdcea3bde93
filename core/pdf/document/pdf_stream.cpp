#include "core/pdf/document/pdf_stream.h"

#include <new>

#include "core/pdf/document/pdf_dictionary.h"
#include "core/runtime/memory_manager.h"

namespace {

// A generation read from a file could be all ones, which would pass for the memory-held mark
// and make the file reader be taken for a buffer; such a stream keeps the next lower value.
uint32_t FileMark(uint32_t generation) {
  return generation == kStreamMemoryHeld ? kStreamMemoryHeld - 1 : generation;
}

}  // namespace

RIRE_Stream::RIRE_Stream()
    : RIRE_Object(kPDFObjStream),
      m_StreamWord(kStreamMemoryHeld),
      m_pDict(nullptr),
      m_Size(0),
      m_pData(nullptr),
      m_bOwnsFile(0),
      m_FileOffset(0),
      m_pCryptoHandler(nullptr),
      m_bCompressOnWrite(1) {}

RIRE_Stream* RIRE_Stream::Create(uint8_t* data, uint64_t size, RIRE_Dictionary* dictionary) {
  void* record = RIRE_AllocObjectRecord(sizeof(RIRE_Stream));
  if (!record) return nullptr;
  RIRE_Stream* stream = new (record) RIRE_Stream();
  stream->m_pData = data;
  stream->m_Size = size;
  stream->AdoptDictionary(dictionary);
  return stream;
}

RIRE_Stream* RIRE_Stream::CreateFromFile(IQV_FileRead* file, RIRE_CryptoHandler* cryptoHandler,
                                         uint64_t offset, uint64_t size, RIRE_Dictionary* dictionary,
                                         uint32_t generation) {
  void* record = RIRE_AllocObjectRecord(sizeof(RIRE_Stream));
  if (!record) return nullptr;
  RIRE_Stream* stream = new (record) RIRE_Stream();
  stream->m_StreamWord = FileMark(generation);
  stream->m_pFile = file;
  stream->m_pCryptoHandler = cryptoHandler;
  stream->m_FileOffset = offset;
  stream->m_Size = size;
  stream->AdoptDictionary(dictionary);
  if (dictionary && !dictionary->HasKey("Length")) {
    dictionary->SetInteger64("Length", static_cast<int64_t>(size));
    stream->m_Modified = 0;  // a stream as read from the file is unchanged
  }
  return stream;
}

void RIRE_Stream::AdoptDictionary(RIRE_Dictionary* dictionary) {
  if (dictionary == m_pDict) return;
  RIRE_Object::Release(m_pDict);
  m_pDict = dictionary;
  if (dictionary) dictionary->m_pContainer = this;
}

void RIRE_Stream::FreeMemoryData() {
  if (IsMemoryHeld()) {
    CoreMemFree(m_pData);
    m_pData = nullptr;
  } else if (m_bOwnsFile && m_pFile) {
    // The stream is the reader's only owner: dropping it without release would leak it.
    m_pFile->Release();
    m_pFile = nullptr;
  }
}

void RIRE_Stream::DestroyData() {
  FreeMemoryData();
  RIRE_Object::Release(m_pDict);
  m_pDict = nullptr;
}

void RIRE_Stream::ResetData(RIRE_Dictionary* dictionary) {
  SetModified();
  if (dictionary) AdoptDictionary(dictionary);
  FreeMemoryData();
  m_StreamWord = 0;
  m_pFile = nullptr;
  m_pCryptoHandler = nullptr;
  m_FileOffset = 0;
}

int32_t RIRE_Stream::SetMemoryCopy(const uint8_t* data, uint64_t size, RIRE_Dictionary* dictionary) {
  ResetData(dictionary);
  uint8_t* buffer = nullptr;
  if (size) {
    buffer = static_cast<uint8_t*>(CoreMemAlloc(size, kCoreMemQuietFailure));
    if (!buffer) return 0;
    if (data) CoreMemCopy(buffer, data, static_cast<size_t>(size));
  }
  m_StreamWord = kStreamMemoryHeld;
  m_pData = buffer;
  m_Size = size;
  if (m_pDict) m_pDict->SetInteger64("Length", static_cast<int64_t>(size));
  return 1;
}

void RIRE_Stream::SetReader(IQV_FileRead* file, RIRE_Dictionary* dictionary) {
  ResetData(dictionary);
  m_pFile = file;
  m_FileOffset = 0;
  const int64_t size = file ? file->GetSize() : 0;
  m_Size = size > 0 ? static_cast<uint64_t>(size) : 0;
  if (m_pDict) m_pDict->SetInteger64("Length", static_cast<int64_t>(m_Size));
}

void RIRE_Stream::SetFileData(IQV_FileRead* file, uint64_t offset, uint64_t size, int32_t keepFilter,
                              int32_t ownsFile) {
  SetModified();
  if (IsMemoryHeld() || m_pFile != file) FreeMemoryData();
  m_StreamWord = 0;
  m_pCryptoHandler = nullptr;
  m_pFile = file;
  m_FileOffset = offset;
  m_Size = size;
  m_bOwnsFile = ownsFile;
  if (!m_pDict) AdoptDictionary(RIRE_Dictionary::Create());
  if (m_pDict) {
    m_pDict->SetInteger64("Length", static_cast<int64_t>(size));
    if (!keepFilter) {
      m_pDict->RemoveAt("Filter");
      m_pDict->RemoveAt("DecodeParms");
    }
  }
}

int32_t RIRE_Stream::SetMemoryData(uint8_t* data, uint64_t size, int32_t compressed, int32_t keepBuffer) {
  SetModified();
  uint8_t* buffer = data;
  if (!keepBuffer) {
    buffer = nullptr;
    if (size) {
      buffer = static_cast<uint8_t*>(CoreMemAlloc(size, kCoreMemQuietFailure));
      if (!buffer) return 0;
      if (data) CoreMemCopy(buffer, data, static_cast<size_t>(size));
    }
  }
  if (IsMemoryHeld() && m_pData == buffer) m_pData = nullptr;  // taking back its own buffer
  FreeMemoryData();
  m_StreamWord = kStreamMemoryHeld;
  m_pCryptoHandler = nullptr;
  m_pData = buffer;
  m_Size = size;
  if (!m_pDict) AdoptDictionary(RIRE_Dictionary::Create());
  if (m_pDict) {
    m_pDict->SetInteger64("Length", static_cast<int64_t>(size));
    if (!compressed) {
      m_pDict->RemoveAt("Filter");
      m_pDict->RemoveAt("DecodeParms");
    }
  }
  return 1;
}

void RIRE_Stream::RebindToFile(IQV_FileRead* file, RIRE_CryptoHandler* cryptoHandler, uint64_t offset,
                               RIRE_Dictionary* dictionary, uint32_t generation) {
  if (IsMemoryHeld() || m_pFile != file) FreeMemoryData();
  m_StreamWord = FileMark(generation);
  m_pFile = file;
  m_pCryptoHandler = cryptoHandler;
  m_FileOffset = offset;
  if (dictionary) AdoptDictionary(dictionary);
  if (m_pDict && m_pDict->HasKey("Length")) {
    const int64_t length = m_pDict->GetInteger64("Length");
    m_Size = length > 0 ? static_cast<uint64_t>(length) : 0;
  }
  m_bCompressOnWrite = 1;
}

int32_t RIRE_Stream::ReadRaw(uint64_t offset, uint8_t* buffer, uint64_t size) const {
  if (!size) return 1;
  if (!buffer) return 0;
  if (offset > m_Size || size > m_Size - offset) {
    CoreMemSet(buffer, 0, static_cast<size_t>(size));
    return 0;
  }
  if (IsMemoryHeld()) {
    if (!m_pData) {
      CoreMemSet(buffer, 0, static_cast<size_t>(size));
      return 0;
    }
    CoreMemCopy(buffer, m_pData + offset, static_cast<size_t>(size));
    return 1;
  }
  if (!m_pFile || m_FileOffset + offset < m_FileOffset ||
      !m_pFile->ReadBlockAt(buffer, static_cast<int64_t>(m_FileOffset + offset), size)) {
    // A failed read must not leave stale bytes behind for a caller that ignores the result.
    CoreMemSet(buffer, 0, static_cast<size_t>(size));
    return 0;
  }
  return 1;
}
