// PDF streams: a dictionary plus data held in memory or read on demand from the PDF file. The
// stream word is the data-source mark: all ones means memory-held; any other value
// means file-held and is the generation that, with the object number, selects the decryption
// key.
#pragma once

#include <cstdint>

#include "core/pdf/document/pdf_object.h"
#include "core/runtime/stream.h"

class RIRE_CryptoHandler;

constexpr uint32_t kStreamMemoryHeld = 0xFFFFFFFFu;

class RIRE_Stream : public RIRE_Object {
 public:
  // Memory-held; takes over data (engine allocator) and the dictionary.
  static RIRE_Stream* Create(uint8_t* data, uint64_t size, RIRE_Dictionary* dictionary);
  // File-held with the generation as mark; adds "Length" when the dictionary lacks it.
  static RIRE_Stream* CreateFromFile(IQV_FileRead* file, RIRE_CryptoHandler* cryptoHandler, uint64_t offset,
                                     uint64_t size, RIRE_Dictionary* dictionary, uint32_t generation);

  RIRE_Dictionary* GetDict() const { return m_pDict; }
  uint64_t GetRawSize() const { return m_Size; }
  int32_t IsMemoryHeld() const { return m_StreamWord == kStreamMemoryHeld; }
  // Memory-held only: the data buffer (null otherwise).
  const uint8_t* GetMemoryData() const { return IsMemoryHeld() ? m_pData : nullptr; }
  IQV_FileRead* GetFile() const { return IsMemoryHeld() ? nullptr : m_pFile; }
  uint64_t GetFileOffset() const { return m_FileOffset; }
  RIRE_CryptoHandler* GetCryptoHandler() const { return m_pCryptoHandler; }
  uint32_t GetGeneration() const { return IsMemoryHeld() ? 0 : m_StreamWord; }

  void ResetData(RIRE_Dictionary* dictionary);
  int32_t SetMemoryCopy(const uint8_t* data, uint64_t size, RIRE_Dictionary* dictionary);
  void SetReader(IQV_FileRead* file, RIRE_Dictionary* dictionary);
  void SetFileData(IQV_FileRead* file, uint64_t offset, uint64_t size, int32_t keepFilter, int32_t ownsFile);
  int32_t SetMemoryData(uint8_t* data, uint64_t size, int32_t compressed, int32_t keepBuffer);
  // Binds a stream again to a re-opened file. The generation keeps the decryption key right.
  void RebindToFile(IQV_FileRead* file, RIRE_CryptoHandler* cryptoHandler, uint64_t offset,
                    RIRE_Dictionary* dictionary, uint32_t generation);
  // Reads size raw (stored) bytes at offset within the data. 0 when the range lies outside the
  // data or the file read fails.
  int32_t ReadRaw(uint64_t offset, uint8_t* buffer, uint64_t size) const;

  // Frees what the stream owns; called through RIRE_Object::Destroy.
  void DestroyData();

  // The data-source mark (see above).
  uint32_t m_StreamWord;
  RIRE_Dictionary* m_pDict;
  uint64_t m_Size;
  union {
    uint8_t* m_pData;
    IQV_FileRead* m_pFile;
  };
  int32_t m_bOwnsFile;
  uint64_t m_FileOffset;
  RIRE_CryptoHandler* m_pCryptoHandler;
  int32_t m_bCompressOnWrite;

 private:
  RIRE_Stream();
  void AdoptDictionary(RIRE_Dictionary* dictionary);
  void FreeMemoryData();
};
