// How a stream's data is made ready for writing: kept as stored, decoded, or compressed with
// Flate, together with the dictionary that describes the bytes finally written.
#pragma once

#include <cstdint>

class RIRE_Dictionary;
class RIRE_Stream;

struct RIRE_StreamPreparation {
  RIRE_StreamPreparation() = default;
  ~RIRE_StreamPreparation();
  RIRE_StreamPreparation(const RIRE_StreamPreparation&) = delete;
  RIRE_StreamPreparation& operator=(const RIRE_StreamPreparation&) = delete;

  // compressedInSource: the document's flag that the metadata stream was compressed.
  // False only when memory runs out or the stream's data cannot be read.
  bool Prepare(RIRE_Stream* stream, bool compress, bool compressedInSource, bool standardSecurity,
               bool isMetadata, bool encryptMetadata);
  // The dictionary to write, copied once on first change.
  RIRE_Dictionary* WritableDict();

  const uint8_t* m_pData = nullptr;
  uint32_t m_Size = 0;
  RIRE_Dictionary* m_pDict = nullptr;
  bool m_bDictCopied = false;
  uint8_t* m_pOwnedData = nullptr;
};
