// The one way to read a stream's bytes: raw (decrypted, still filtered) or decoded through the
// stream's filter chain.
#pragma once

#include <cstdint>

#include "core/runtime/byte_string.h"

class RIRE_Object;
class RIRE_Stream;
class RIRE_Dictionary;

class RIRE_StreamLoader {
 public:
  RIRE_StreamLoader() = default;
  ~RIRE_StreamLoader();
  RIRE_StreamLoader(const RIRE_StreamLoader&) = delete;
  RIRE_StreamLoader& operator=(const RIRE_StreamLoader&) = delete;

  // 0 for a null object, a non-stream, a failed allocation or a failed read; a decoding failure
  // is not a failure (the undecoded bytes are given).
  int32_t Load(const RIRE_Object* stream, int32_t raw = 0, uint32_t estimatedSize = 0, int32_t imageFlag = 0);

  const uint8_t* GetData() const { return m_pData; }
  uint64_t GetSize() const { return m_Size; }
  // Bytes the caller then owns (engine allocator): owned bytes are handed over, otherwise a copy.
  uint8_t* TakeData();
  const CQV_ByteString& GetImageDecoder() const { return m_ImageDecoder; }
  RIRE_Dictionary* GetImageParams() const { return m_pImageParams; }
  const RIRE_Stream* GetStream() const { return m_pStream; }

 private:
  void Clear();
  static bool Decrypt(const RIRE_Stream* stream, const uint8_t* source, uint64_t size, uint8_t*& plain,
                      uint32_t& plainSize);

  uint8_t* m_pData = nullptr;
  uint64_t m_Size = 0;
  int32_t m_bOwned = 0;
  CQV_ByteString m_ImageDecoder;
  RIRE_Dictionary* m_pImageParams = nullptr;
  const RIRE_Stream* m_pStream = nullptr;
  uint8_t* m_pSrcBuffer = nullptr;
};
