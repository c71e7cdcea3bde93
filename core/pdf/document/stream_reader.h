// Reading a PDF stream's data a block at a time: a chain of filters (decryption first, then the
// stream's Filter list) turns fixed-size blocks of raw bytes into decoded bytes on demand, so a
// large stream is read with bounded memory. RIRE_FilebasedStreamFilter offers a stream's raw
// (decrypted, still encoded) bytes as a random-access file reader.
#pragma once

#include <cstdint>

#include "core/pdf/document/streaming_filters.h"
#include "core/runtime/byte_string.h"
#include "core/runtime/stream.h"

class RIRE_CryptoHandler;
class RIRE_Dictionary;
class RIRE_Stream;

// Raw blocks of a plain stream; a decrypted stream reads up to kDecryptBlockLimit at once.
constexpr uint32_t kRawBlockSize = 20480;
constexpr uint32_t kDecryptBlockLimit = 0x104000;

class RIRE_DecryptFilter : public CQV_DataFilter {
 public:
  RIRE_DecryptFilter(RIRE_CryptoHandler* handler, uint32_t objNum, uint32_t genNum);
  ~RIRE_DecryptFilter() override;
  void ProcessInput(const uint8_t* data, uint32_t length, CQV_BinaryBuffer& destination) override;
  void FlushOutput(CQV_BinaryBuffer& destination) override;

 private:
  RIRE_CryptoHandler* m_pHandler;  // not owned
  void* m_pContext = nullptr;
  uint32_t m_ObjNum;
  uint32_t m_GenNum;
};

// An output buffer allocated as an engine object.
struct RIRE_FilterOutput : public CQV_Object {
  CQV_BinaryBuffer m_Buffer;
};

struct FilteredStreamReader {
  const RIRE_Stream* m_pStream;   // not owned
  CQV_DataFilter* m_pChain;       // owned, may be null
  RIRE_FilterOutput* m_pPending;  // owned, made on demand
  uint32_t m_PendingPosition;
  uint64_t m_NextRawOffset;
  uint8_t* m_pRawBlock;  // owned
  uint32_t m_RawBlockLength;
  uint32_t m_BlockSize;
  int32_t m_bReadFailed;
};

// Null for a null stream or when memory runs out. With raw set only decryption is applied.
FilteredStreamReader* CreateStreamReader(const RIRE_Stream* stream, int32_t raw);
// The decoded bytes delivered into buffer; 0 at the end or after a failed raw read.
uint32_t ReadFilteredBlock(FilteredStreamReader* reader, uint8_t* buffer, uint32_t size);
void ReleaseFilteredStreamReader(FilteredStreamReader* reader);

CQV_DataFilter* CreateFilterChain(const RIRE_Dictionary* dictionary);
CQV_DataFilter* CreateFilterByName(const CQV_ByteStringView& name, const RIRE_Dictionary* params,
                                   int32_t width, int32_t height);
// Returns the chain head (filter itself when chain is null).
CQV_DataFilter* AppendFilter(CQV_DataFilter* chain, CQV_DataFilter* filter);

void FilterChainInput(CQV_DataFilter* head, const uint8_t* data, uint32_t length,
                      CQV_BinaryBuffer& destination);
void FilterChainFinish(CQV_DataFilter* head, CQV_BinaryBuffer& destination);
bool IsChainReady(const CQV_DataFilter* filter);
bool ChainHasError(const CQV_DataFilter* filter);
void ResetChain(CQV_DataFilter* filter);

// The raw (decrypted, still filtered) bytes of a stream as a random-access reader.
class RIRE_FilebasedStreamFilter final : public IQV_FileRead, public CQV_Object {
 public:
  explicit RIRE_FilebasedStreamFilter(const RIRE_Stream* stream);

  // Destroys the reader, then the object.
  void Release() override;
  int32_t IsEOF() override;
  int64_t GetPosition() override { return static_cast<int64_t>(m_Position); }
  uint64_t ReadBlock(void* buffer, uint64_t size) override;
  int64_t GetSize() override;
  int32_t SetRange(int64_t, int64_t) override { return 0; }
  void ClearRange() override {}
  int32_t ReadBlockAt(void* buffer, int64_t offset, uint64_t size) override;

 private:
  ~RIRE_FilebasedStreamFilter();

  const RIRE_Stream* m_pStream;
  FilteredStreamReader* m_pReader;
  uint64_t m_Position;
};
